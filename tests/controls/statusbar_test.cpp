// The status bar: fixed panels, the last one taking the rest, texts shown as plain text, and no
// action hints over the panels.
#include "controls/qostsbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusTipEvent>
#include <QTest>

TEST(StatusBar, PanelsAndNoHints) {
  QMainWindow window;
  auto* bar = new TqoStatusBar;
  window.setStatusBar(bar);
  // The main window's panels: 100 right-aligned, 20 centred, then the message panel.
  bar->AddPanel(100, Qt::AlignRight);
  bar->AddPanel(20, Qt::AlignHCenter);
  TStatusPanel* message = bar->AddPanel(50);
  window.resize(600, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  ASSERT_EQ(bar->PanelCount(), 3);
  EXPECT_EQ(bar->Panel(2), message);
  EXPECT_EQ(bar->Panel(3), nullptr);
  EXPECT_EQ(bar->Panel(0)->width(), 100);
  EXPECT_EQ(bar->Panel(1)->width(), 20);
  EXPECT_GT(message->width(), 300);
  EXPECT_LT(bar->Panel(0)->x(), bar->Panel(1)->x());
  EXPECT_LT(bar->Panel(1)->x(), message->x());
  EXPECT_EQ(bar->Panel(0)->Alignment(), Qt::AlignRight);

  message->SetText(QStringLiteral("12 / 40 [ESC]キーを押すと処理を中断 <b>"));

  // The hint of an action under the mouse reaches the main window as a status tip.
  QStatusTipEvent tip(QStringLiteral("閉じる"));
  QApplication::sendEvent(&window, &tip);
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->Text(), QStringLiteral("12 / 40 [ESC]キーを押すと処理を中断 <b>"));
}

// What a panel says never sizes the bar: a loop writes a count at every step, and a message
// longer than the window must be clipped, not widen the window or make it relay out its bar.
TEST(StatusBar, APanelsTextNeverSizesTheWindow) {
  QMainWindow window;
  auto* bar = new TqoStatusBar;
  window.setStatusBar(bar);
  bar->AddPanel(100, Qt::AlignRight);
  TStatusPanel* message = bar->AddPanel(50);
  window.resize(400, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // As tall as a line of the program's own texts (Japanese ones fall back to another font).
  QLabel line(QStringLiteral("12 / 40 [ESC]キーを押すと処理を中断"));
  line.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  EXPECT_GE(message->sizeHint().height(), line.sizeHint().height());

  // Nothing is laid out again for a text: neither the bar nor the window hears of it.
  struct TLayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::LayoutRequest;
      return false;
    }
  } requests;
  window.installEventFilter(&requests);
  bar->installEventFilter(&requests);
  int paints = 0;
  QString painted;
  struct TPaints : QObject {
    TStatusPanel* panel;
    int& count;
    QString& text;
    TPaints(TStatusPanel* p, int& c, QString& t) : panel(p), count(c), text(t) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count, text = panel->Text();
      return false;
    }
  } paintsSeen(message, paints, painted);
  message->installEventFilter(&paintsSeen);

  const QSize minimum = window.minimumSizeHint();
  const QSize hint = message->sizeHint();
  const QString longText = QStringLiteral("長いメッセージ ").repeated(60);
  for (const QString& text :
       {longText, longText + QStringLiteral("\n二行目"), QStringLiteral("1 / 2"), QString()}) {
    message->SetText(text);
    QApplication::processEvents();
    EXPECT_EQ(message->sizeHint(), hint);
    EXPECT_EQ(window.minimumSizeHint(), minimum);
    EXPECT_EQ(window.width(), 400);
    EXPECT_EQ(message->Text(), text);
    EXPECT_EQ(painted, text) << "each text is painted";
  }
  for (int i = 0; i < 200; ++i) {
    message->SetText(QString::number(i) + QStringLiteral(" / 200 [ESC]キーを押すと処理を中断"));
    QApplication::processEvents();
  }
  EXPECT_EQ(requests.count, 0);
  EXPECT_GE(paints, 200);
}
