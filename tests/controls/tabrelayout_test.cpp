// A tab widget whose page lays itself out anew paints again only what changed on the page; what
// the tab widget itself places (its tab bar, its corner widgets, its pages) still follows every
// change of them.
#include "controls/tabrelayout.h"
#include "support/paintcount.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a tab widget of one page: a list above a note that is hidden at first, and a
// button beside them that nothing changes.
struct TabsWithANote {
  QWidget window;
  QTabWidget* tabs = new QTabWidget(&window);
  QWidget* page = new QWidget;
  QPushButton* still = new QPushButton(QStringLiteral("まだ"), page);
  QListWidget* list = new QListWidget(page);
  QLabel* note = new QLabel(page);
  tvxtest::TPaintCount paints;

  TabsWithANote() {
    auto* column = new QVBoxLayout(page);
    column->addWidget(still);
    column->addWidget(list, 1);
    column->addWidget(note);
    note->setWordWrap(true);
    note->hide();
    for (int i = 0; i < 50; ++i) list->addItem(QString::number(i));
    tabs->addTab(page, QStringLiteral("結果"));
    TTabRelayoutFilter::Install(tabs);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(tabs);
    window.resize(800, 600);
    for (QWidget* w : std::initializer_list<QWidget*>{tabs, still, note}) paints.Watch(w);
    paints.Watch(list->viewport());
  }

  // Shows the window and waits for its first paint.
  bool Show() {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    return QTest::qWaitFor([&] { return paints.Of(still) > 0; });
  }
};

TEST(TabRelayout, ANoteShownOnAPagePaintsTheNoteAndWhatMovedNotTheWholePage) {
  TabsWithANote t;
  ASSERT_TRUE(t.Show());
  const int listHeight = t.list->height();
  t.paints.Clear();

  // The note comes: the list gives it room, and the page is laid out anew.
  t.note->setText(QStringLiteral("結果の続きはまだ読み込んでいません。"));
  t.note->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.paints.Of(t.note) > 0; }));
  QApplication::processEvents();
  EXPECT_LT(t.list->height(), listHeight);
  EXPECT_GT(t.paints.Of(t.list->viewport()), 0);
  EXPECT_EQ(t.list->geometry().bottom() + 1 + t.page->layout()->spacing(), t.note->y());
  // Neither the button that stayed where it was nor the tab widget's face behind it.
  const QRect still(t.still->mapTo(t.tabs, QPoint(0, 0)), t.still->size());
  EXPECT_EQ(t.paints.Of(t.still), 0);
  EXPECT_FALSE(t.paints.Painted(t.tabs).intersects(still));

  // The same once the note goes and comes again with another text.
  t.note->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.list->height() == listHeight; }));
  t.paints.Clear();
  t.note->setText(QStringLiteral("結果は 200 行目までで打ち切られました。"));
  t.note->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.paints.Of(t.note) > 0; }));
  QApplication::processEvents();
  EXPECT_EQ(t.paints.Of(t.still), 0);
  EXPECT_FALSE(t.paints.Painted(t.tabs).intersects(still));
}

TEST(TabRelayout, WhatTheTabWidgetPlacesFollowsEveryChange) {
  TabsWithANote t;
  auto* corner = new QLabel(QStringLiteral("x"));
  t.tabs->setCornerWidget(corner, Qt::TopRightCorner);
  ASSERT_TRUE(t.Show());
  const QRect pageBefore = t.page->geometry();

  // A longer corner text: the corner widget is placed anew at its new width.
  const int cornerWidth = corner->width();
  corner->setText(QStringLiteral("とても長い隅の説明文とても長い隅の説明文"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return corner->width() > cornerWidth; }));
  EXPECT_EQ(corner->geometry().right(), t.tabs->width() - 1);

  // A longer tab text and another tab: the tab bar grows to hold them.
  const int barWidth = t.tabs->tabBar()->width();
  t.tabs->setTabText(0, QStringLiteral("結果の長い名前の付いたページ"));
  t.tabs->addTab(new QWidget, QStringLiteral("結果2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.tabs->tabBar()->width() > barWidth; }));

  // The tab widget made smaller: its page follows.
  t.window.resize(600, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.page->width() < pageBefore.width(); }));
  EXPECT_LT(t.page->height(), pageBefore.height());
}

}  // namespace
