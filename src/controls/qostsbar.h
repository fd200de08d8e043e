#pragma once

#include <QFrame>
#include <QStatusBar>
#include <QVector>

// One panel of a TqoStatusBar: plain text (never read as markup) in a sunken frame.
// The panel paints its text itself rather than being a label: a label asks its window to lay
// itself out again at every change of text, and a loop that writes its count at every step of
// ten thousand would spend most of its time laying out the main window. The panel's size follows
// its width and font, never its text: a message longer than the bar is clipped rather than
// widening the window or making the bar taller.
class TStatusPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TStatusPanel(int width, Qt::Alignment alignment, QWidget* parent = nullptr);

  QString Text() const { return text_; }
  void SetText(const QString& value);
  int Width() const { return width_; }
  Qt::Alignment Alignment() const { return alignment_ & Qt::AlignHorizontal_Mask; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // Every SetText, whoever writes: the main window learns which window's text it is.
  void TextSet(const QString& Text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TqoStatusBar;
  int width_;
  Qt::Alignment alignment_;
  QString text_;
  mutable int lineHeight_ = -1;  // of a line of the program's texts in the panel's font
};

// The status bar of the main window and of the test-data window: fixed panels whose texts the
// windows write themselves; the last panel takes the rest of the width. Hints of actions and
// menu items are not shown in it.
class TqoStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit TqoStatusBar(QWidget* parent = nullptr);

  TStatusPanel* AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft);
  int PanelCount() const { return int(panels_.size()); }
  TStatusPanel* Panel(int index) const { return panels_.value(index); }

 private:
  QVector<TStatusPanel*> panels_;
};
