// The status bar: fixed panels, the last one taking the rest, texts shown as plain text, and no
// action hints over the panels.
#include "controls/qostsbar.h"

#include <gtest/gtest.h>

#include <QApplication>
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
  EXPECT_EQ(message->textFormat(), Qt::PlainText);

  // The hint of an action under the mouse reaches the main window as a status tip.
  QStatusTipEvent tip(QStringLiteral("閉じる"));
  QApplication::sendEvent(&window, &tip);
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->Text(), QStringLiteral("12 / 40 [ESC]キーを押すと処理を中断 <b>"));
}
