#pragma once

// What a window shows while it waits for its work (platform/ui/escape.h): a light veil over the
// window with the wait cursor, which takes the mouse, and in its corner how long the work has run
// and a button that stops it. The button is the only control of the window that works meanwhile.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

class TWaitCover : public QWidget {
 public:
  // Covers Host (a window's top widget) until it is destroyed; Stop runs on the button's click.
  TWaitCover(QWidget* Host, std::function<void()> Stop);
  ~TWaitCover() override;

  // The work was asked to stop; Closing: the window closes once it has.
  void SetStopping(bool Closing);
  // The work has ended; what it leads to waits for other work that runs on top of it.
  void SetFinished();
  // How far the work has come ("120 / 1000"), shown beside the time it has run.
  void SetProgress(const QString& Progress);

  QString Text() const;
  QPushButton* StopButton() const { return stop_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Place();
  void ShowElapsed();

  QWidget* host_;
  QFrame* panel_;
  QLabel* text_;
  QPushButton* stop_;
  QElapsedTimer elapsed_;
  QElapsedTimer shown_;
  QString progress_;
  QTimer tick_;
  bool stopping_ = false;
  bool finished_ = false;
};
