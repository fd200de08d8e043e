// The column chooser on a table of the test server: the columns split by the names passed, the
// moves between the lists, and what comes back after accepting or closing.
#include "editors/tables/ffldlist.h"
#include "controls/qostdctl.h"
#include "tables_fixture.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

class ColumnChooser : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql("CREATE TABLE public.items (id int, \"MixedCase\" text, dropped int, name text, note text);"
        "ALTER TABLE public.items DROP COLUMN dropped;");
  }

  // Opens the chooser on public.items with Fields and runs Act on it; the lists as shown first
  // are kept.
  void choose(QStringList& fields, const std::function<void(TfrmFieldList*)>& act) {
    whenModal([this, act](QWidget* dialog) {
      auto* form = qobject_cast<TfrmFieldList*>(dialog);
      ASSERT_NE(form, nullptr);
      caption = form->windowTitle();
      shownLeft = items(form->lstSelect);
      shownRight = items(form->lstAll);
      act(form);
    });
    TfrmFieldList::ShowWindow(window, "public", "items", fields);
  }
  static void select(QListWidget* list, const QStringList& names) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
  }

  QString caption;
  QStringList shownLeft, shownRight;
};

TEST_F(ColumnChooser, PassedNamesStartOnTheLeftAndMovesAppendToTheOtherList) {
  // Upper case and the quoted form find their columns; an unknown name is dropped on accepting.
  QStringList fields{"\"MixedCase\"", "gone", "NOTE"};
  choose(fields, [](TfrmFieldList* form) {
    select(form->lstAll, {"name"});
    form->btnAdd->click();
    select(form->lstSelect, {"MixedCase"});
    form->btnDel->click();
    EXPECT_EQ(items(form->lstSelect), (QStringList{"note", "name"}));
    EXPECT_EQ(items(form->lstAll), (QStringList{"id", "MixedCase"}));
    // Enter in the right list adds, Delete in the left list removes.
    select(form->lstAll, {"id"});
    QTest::keyClick(form->lstAll, Qt::Key_Return);
    select(form->lstSelect, {"note"});
    QTest::keyClick(form->lstSelect, Qt::Key_Delete);
    EXPECT_EQ(items(form->lstSelect), (QStringList{"name", "id"}));
    EXPECT_EQ(items(form->lstAll), (QStringList{"MixedCase", "note"}));
    form->grab().save("/tmp/tvx_fieldlist.png");
    form->btnSelect->click();
  });
  EXPECT_EQ(caption, "項目一覧 - public.items @ " + database() + '/' + host() + ':' + port());
  EXPECT_EQ(shownLeft, (QStringList{"MixedCase", "note"}));  // column order, not passed order
  EXPECT_EQ(shownRight, (QStringList{"id", "name"}));
  EXPECT_EQ(fields, (QStringList{"name", "id"}));
}

// The columns of a partitioned table are offered like those of any table.
TEST_F(ColumnChooser, APartitionedTableOffersItsColumns) {
  sql("CREATE TABLE public.parted (id int, day date, note text) PARTITION BY RANGE (day);");
  QStringList fields{"day"};
  QStringList left, right;
  whenModal([&](QWidget* dialog) {
    auto* form = qobject_cast<TfrmFieldList*>(dialog);
    ASSERT_NE(form, nullptr);
    left = items(form->lstSelect);
    right = items(form->lstAll);
    form->btnSelect->click();
  });
  TfrmFieldList::ShowWindow(window, "public", "parted", fields);
  EXPECT_EQ(left, QStringList{"day"});
  EXPECT_EQ(right, (QStringList{"id", "note"}));
  EXPECT_EQ(fields, QStringList{"day"});
}

TEST_F(ColumnChooser, NothingChosenOrClosedLeavesTheListAsItWas) {
  // Every column chosen already: the choice starts with all of them on the right.
  QStringList fields{"id", "MixedCase", "name", "note"};
  choose(fields, [](TfrmFieldList* form) { form->btnSelect->click(); });
  EXPECT_TRUE(shownLeft.isEmpty());
  EXPECT_EQ(shownRight, (QStringList{"id", "MixedCase", "name", "note"}));
  EXPECT_EQ(fields, (QStringList{"id", "MixedCase", "name", "note"}));

  fields = QStringList{"id"};
  choose(fields, [](TfrmFieldList* form) {
    form->btnAddAll->click();
    EXPECT_EQ(items(form->lstSelect), (QStringList{"id", "MixedCase", "name", "note"}));
    EXPECT_EQ(form->lstAll->count(), 0);
    form->btnExit->click();
  });
  EXPECT_EQ(fields, QStringList{"id"});

  choose(fields, [](TfrmFieldList* form) {
    form->btnDelAll->click();
    EXPECT_EQ(items(form->lstAll), (QStringList{"MixedCase", "name", "note", "id"}));
    form->btnSelect->click();
  });
  EXPECT_EQ(fields, QStringList{"id"});
}

}  // namespace
