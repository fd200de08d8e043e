#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace workspace {

// A button of the main window's task bar: one per multiple-document window. The buttons of the
// bar form one group of check-style buttons, so the pressed one marks the active window. The
// button's tag is its window.
class TTaskButton : public QToolButton {
  Q_OBJECT

 public:
  // Width of every task button.
  static constexpr int ButtonWidth = 104;

  explicit TTaskButton(QWidget* window, QWidget* parent = nullptr);

  QWidget* Window() const { return window_; }
  // Where a caption wider than the button is cut: at its end (the default), or in its middle for
  // a caption whose end matters as much as its start.
  void SetElideMode(Qt::TextElideMode Mode) { elide_ = Mode; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPointer<QWidget> window_;
  Qt::TextElideMode elide_ = Qt::ElideRight;
};

// Text cut to Room pixels as a task button shows it. With Qt::ElideMiddle a caption
// "database (role)" is cut in its database first (at its end) and keeps its role whole while
// the room allows; another text is cut where Mode says.
QString ElideButtonText(const QFontMetrics& Metrics, const QString& Text, Qt::TextElideMode Mode,
                        int Room);

// The caption of a connection window's button: its database and, in brackets, its role, so that
// two connections to one database as different roles are told apart ("shop (app)"). It keeps to
// the length of a connection window's caption (12 characters): a part too long for its share is
// cut with "…", the database at its end, the role in its middle (at least two characters of
// each end kept).
QString ConnectionButtonText(const QString& Database, const QString& Role);

// The row of task buttons; a new button goes after every existing one.
class TTaskBar : public QWidget {
  Q_OBJECT

 public:
  explicit TTaskBar(QWidget* parent = nullptr);

  void AddButton(TTaskButton* button);
  // The buttons from left to right.
  QList<TTaskButton*> Buttons() const;

 private:
  QHBoxLayout* layout_;
};

}  // namespace workspace
using workspace::ConnectionButtonText;
using workspace::ElideButtonText;
using workspace::TTaskBar;
using workspace::TTaskButton;

// A horizontal page scroller: shows its content in one row and, when the row is wider than the
// room it has, arrow buttons at both ends that scroll it.
class TPageScroller : public QWidget {
  Q_OBJECT

 public:
  explicit TPageScroller(QWidget* parent = nullptr);

  void SetContent(QWidget* content);
  QWidget* Content() const;
  // Scrolls to the right end of the content.
  void ScrollToEnd();
  int Position() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ScrollBy(int dx);
  void UpdateArrows();

  QScrollArea* area_;
  QToolButton* left_;
  QToolButton* right_;
};
