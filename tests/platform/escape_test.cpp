// Esc polling during a long loop: Esc is recorded, other input waits for the end of the loop,
// paint and timers go on, and a modal loop opened meanwhile still gets its input.
#include "platform/ui/escape.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class TPaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

class TEscCounter : public QObject {
 public:
  int escapes = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
      ++escapes;
    return false;
  }
};

void PostKey(QWidget* w, int key, const QString& text) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

struct TWindow {
  QWidget window;
  QLineEdit* edit = new QLineEdit;
  TPaintCounter* canvas = new TPaintCounter;
  TWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(canvas);
    canvas->setMinimumSize(50, 50);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST(EscapePolling, EscStopsTheLoopOtherInputWaitsPaintAndTimersRun) {
  TWindow w;
  TEscCounter escCounter;
  w.edit->installEventFilter(&escCounter);
  {
    TEscapeScope scope;
    ASSERT_TRUE(TEscapeScope::Active());
    PostKey(w.edit, Qt::Key_A, "a");
    PostKey(w.edit, Qt::Key_B, "b");
    QCoreApplication::postEvent(
        w.edit, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    const int paintsBefore = w.canvas->paints;
    w.canvas->update();

    EXPECT_FALSE(IsEscapePressed());
    EXPECT_TRUE(timerRan);
    EXPECT_GT(w.canvas->paints, paintsBefore);
    EXPECT_EQ(w.edit->text(), "");  // typed during the loop: held back

    PostKey(w.edit, Qt::Key_C, "c");
    PostKey(w.edit, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(IsEscapePressed());
    {
      // A nested loop of the same operation sees the same Esc, and ending it changes nothing.
      TEscapeScope inner;
      EXPECT_TRUE(IsEscapePressed());
    }
    EXPECT_TRUE(IsEscapePressed());
    EXPECT_EQ(w.edit->text(), "");
  }
  EXPECT_FALSE(TEscapeScope::Active());
  QCoreApplication::processEvents();
  // The held-back input arrives in its order: "a", "b", the click that puts the caret in front,
  // then "c". The Esc was used up by the loop.
  EXPECT_EQ(w.edit->text(), "cab");
  EXPECT_EQ(escCounter.escapes, 0);

  // A new operation starts without Esc.
  TEscapeScope next;
  EXPECT_FALSE(IsEscapePressed());
}

TEST(EscapePolling, WithoutAScopeEscCountsForOneCallAndInputIsReleased) {
  TWindow w;
  PostKey(w.edit, Qt::Key_X, "x");
  PostKey(w.edit, Qt::Key_Escape, "\x1b");
  EXPECT_TRUE(IsEscapePressed());
  EXPECT_FALSE(TEscapeScope::Active());
  QCoreApplication::processEvents();
  EXPECT_EQ(w.edit->text(), "x");
  EXPECT_FALSE(IsEscapePressed());
}

TEST(EscapePolling, ModalLoopOpenedDuringAPollGetsItsInput) {
  TWindow w;
  QString typedInModalLoop;
  // A timer that fires during the poll opens a modal loop (as an error message would) and the
  // user answers it by typing.
  QTimer::singleShot(0, [&] {
    QEventLoop modal;
    QTimer::singleShot(30, [&] { PostKey(w.edit, Qt::Key_Y, "y"); });
    QTimer::singleShot(80, &modal, &QEventLoop::quit);
    modal.exec();
    typedInModalLoop = w.edit->text();
  });
  TEscapeScope scope;
  EXPECT_FALSE(IsEscapePressed());
  EXPECT_EQ(typedInModalLoop, "y");
}
