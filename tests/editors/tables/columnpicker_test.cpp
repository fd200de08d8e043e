// The column picker of the key and index editors, without a server: which buttons it has, what
// the mouse and keys run, and how columns move between its lists.
#include "editors/tables/columnpicker.h"

#include "controls/qostdctl.h"

#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A picker whose handlers move columns as the editors do and count their calls.
struct TPicked {
  // Owns the widgets made by CreateColumnPicker. It is declared first and so destroyed last, after
  // the picker struct that points to them.
  QWidget parent;
  TColumnPicker picker;
  QStringList calls;

  explicit TPicked(bool all) {
    // The handlers capture this and read picker only when they run, so they can be built before
    // picker is assigned below. For the same reason a TPicked must stay where it was constructed.
    TColumnPickerHandlers handlers{
        [this] {
          calls << "add";
          AddSelectedColumns(picker.TableColumns, picker.IndexColumns);
        },
        [this] {
          calls << "del";
          RemoveSelectedColumns(picker.IndexColumns);
        }};
    if (all) {
      handlers.AddAll = [this] {
        calls << "addall";
        AddColumns(ListItems(picker.TableColumns), picker.IndexColumns);
      };
      handlers.DelAll = [this] {
        calls << "delall";
        picker.IndexColumns->clear();
      };
    }
    picker = CreateColumnPicker(&parent, handlers);
    picker.TableColumns->addItems({"id", "code", "region"});
  }

  // Sets the whole selection: rows not in names are deselected, so nothing carries over from an
  // earlier step.
  static void select(QListWidget* list, const QStringList& names) {
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setSelected(names.contains(list->item(i)->text()));
  }
};

TEST(ColumnPicker, AllColumnButtonsOnlyWithTheirHandlers) {
  for (const bool all : {false, true}) {
    TPicked p(all);
    EXPECT_EQ(p.picker.TableColumns->objectName(), "lstTabCol");
    EXPECT_EQ(p.picker.IndexColumns->objectName(), "lstIdxCol");
    ASSERT_NE(p.picker.Add, nullptr);
    ASSERT_NE(p.picker.Del, nullptr);
    EXPECT_EQ(p.picker.AddAll != nullptr, all);
    EXPECT_EQ(p.picker.DelAll != nullptr, all);
    // Counting the tool buttons under the parent also catches one that was created but not
    // returned in the picker.
    EXPECT_EQ(p.parent.findChildren<QToolButton*>().size(), all ? 4 : 2);
    // Without the two handlers AddAll and DelAll are null, so the clicks below must be skipped.
    if (!all) continue;
    p.picker.AddAll->click();
    EXPECT_EQ(ListItems(p.picker.IndexColumns), (QStringList{"id", "code", "region"}));
    p.picker.DelAll->click();
    EXPECT_TRUE(ListItems(p.picker.IndexColumns).isEmpty());
    EXPECT_EQ(p.calls, (QStringList{"addall", "delall"}));
  }
}

TEST(ColumnPicker, ButtonsMouseAndKeysMoveTheSelectedColumns) {
  TPicked p(false);
  TPicked::select(p.picker.TableColumns, {"region", "id"});
  p.picker.Add->click();
  // Table order, each column once however often it is added.
  EXPECT_EQ(ListItems(p.picker.IndexColumns), (QStringList{"id", "region"}));
  // "region" and "id" are still selected, so both keys run the add handler again: calls grows by
  // two while the list stays the same.
  QTest::keyClick(p.picker.TableColumns, Qt::Key_Return);
  QTest::keyClick(p.picker.TableColumns, Qt::Key_Enter);
  EXPECT_EQ(ListItems(p.picker.IndexColumns), (QStringList{"id", "region"}));

  TPicked::select(p.picker.TableColumns, {"code"});
  // The handler moves the selection, not the item passed with the signal, so "code" is selected
  // first.
  emit p.picker.TableColumns->itemDoubleClicked(p.picker.TableColumns->item(1));
  EXPECT_EQ(ListItems(p.picker.IndexColumns), (QStringList{"id", "region", "code"}));

  TPicked::select(p.picker.IndexColumns, {"id"});
  QTest::keyClick(p.picker.IndexColumns, Qt::Key_Delete);
  EXPECT_EQ(ListItems(p.picker.IndexColumns), (QStringList{"region", "code"}));
  TPicked::select(p.picker.IndexColumns, {"code"});
  emit p.picker.IndexColumns->itemDoubleClicked(p.picker.IndexColumns->item(1));
  TPicked::select(p.picker.IndexColumns, {"region"});
  p.picker.Del->click();
  EXPECT_TRUE(ListItems(p.picker.IndexColumns).isEmpty());
  // Delete on the left and Enter on the right run nothing.
  QTest::keyClick(p.picker.TableColumns, Qt::Key_Delete);
  QTest::keyClick(p.picker.IndexColumns, Qt::Key_Return);
  // Four adds: the button, Return, Enter and the double click. Three removals: Delete, the double
  // click and the button. The last two keys left no entry.
  EXPECT_EQ(p.calls, (QStringList{"add", "add", "add", "add", "del", "del", "del"}));
}

TEST(ColumnPicker, MovesTellWhetherAnythingChanged) {
  QListWidget from, to;
  // Later steps need two rows selected at once, which single selection would not allow.
  for (QListWidget* list : {&from, &to}) list->setSelectionMode(QAbstractItemView::MultiSelection);
  from.addItems({"a", "b"});
  to.addItem("a");
  EXPECT_FALSE(AddSelectedColumns(&from, &to));  // nothing selected
  from.item(0)->setSelected(true);
  EXPECT_FALSE(AddSelectedColumns(&from, &to));  // already there
  from.item(1)->setSelected(true);
  // "a" is still selected and is skipped as a duplicate; "b" is new, and one added column is
  // enough for true.
  EXPECT_TRUE(AddSelectedColumns(&from, &to));
  EXPECT_EQ(ListItems(&to), (QStringList{"a", "b"}));
  EXPECT_FALSE(AddColumns({"b", "a"}, &to));
  // Duplicates within the given names count too: the first "c" is added, the second is not.
  EXPECT_TRUE(AddColumns({"c", "c"}, &to));
  EXPECT_EQ(ListItems(&to), (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(RemoveSelectedColumns(&to));
  to.item(0)->setSelected(true);
  to.item(2)->setSelected(true);
  // Rows 0 and 2 go in one call. Taking out row 0 shifts the later rows up, yet "c" must go and
  // "b" must stay.
  EXPECT_TRUE(RemoveSelectedColumns(&to));
  EXPECT_EQ(ListItems(&to), (QStringList{"b"}));
}

}  // namespace
