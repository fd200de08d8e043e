/*
 * Checks how a radio group reports its choice: OnClick fires when the chosen index changes,
 * whether the program or the mouse changed it, and stays quiet when deleting another item merely
 * shifts that index.
 */
#include "platform/ui/radiogroup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace {

TEST(RadioGroup, ChoosingAnItemRaisesOnClickOnce) {
  TRadioGroup group("対象");
  group.SetColumns(2);
  group.SetItems({"テーブル", "トーストテーブル"});
  // Each event records the index seen inside the handler, so the list proves the order of events
  // and that ItemIndex is already updated when OnClick runs.
  QList<int> clicks;
  group.OnClick = [&] { clicks << group.ItemIndex(); };
  EXPECT_EQ(group.ItemIndex(), -1);

  group.SetItemIndex(0);                               // by the program
  QTest::mouseClick(group.Button(1), Qt::LeftButton);  // by the user
  group.SetItemIndex(1);                               // no change, no event
  group.SetItemIndex(7);                               // outside the items: none chosen
  EXPECT_EQ(clicks, (QList<int>{0, 1, -1}));
  for (int i = 0; i < group.Count(); ++i)
    EXPECT_FALSE(static_cast<QAbstractButton*>(group.Button(i))->isChecked());
}

TEST(RadioGroup, DeletingItemsKeepsTheChoiceWhereItCan) {
  TRadioGroup group;
  group.SetItems({"a", "b", "c"});
  group.SetItemIndex(2);
  int clicks = 0;
  group.OnClick = [&] { ++clicks; };
  // With "c" chosen at 2, removing "a" only renumbers it to 1, so no event is due.
  group.DeleteItem(0);  // the chosen item moves up
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(static_cast<QAbstractButton*>(group.Button(1))->isChecked());
  group.DeleteItem(1);  // the chosen item goes
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(clicks, 1);
  group.AddItem("d");
  EXPECT_EQ(group.Items(), (QStringList{"b", "d"}));
  EXPECT_EQ(group.IndexOf("d"), 1);
}

}  // namespace
