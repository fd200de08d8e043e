// Select-all (the main window's command of Ctrl+A) in the result grid: in a cell being edited it
// selects the cell's text, however often it is pressed, and the edit stays on its record, not
// posted; in a grid being browsed the press after the cell's text selects every record and the
// current record stays where it was. Judged by the server's row too.
#include "rdata_fixture.h"

#include "controls/qodbgrid.h"
#include "workspace/fmain.h"

namespace tvxtest {
namespace {

class DataFrameSelectAll : public DataFrameTest {};

TEST_F(DataFrameSelectAll, AnEditedCellSelectsItsTextAndABrowsedGridEveryRecordInPlace) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held transaction" : "automatic commit");
    AppOption.UpdateToCommit = !held;
    makeHost(QStringLiteral("frmTable"));
    show("SELECT \"id\", \"name\" FROM \"app\".\"items\" ORDER BY 1");
    TqoDBGridV* grid = frame->grdData1;

    // Record 2's name, typed over in its cell editor.
    click(2, 2);
    TDBGridInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClicks(editor, "abc");
    ASSERT_EQ(q()->State(), dsEdit);
    ASSERT_EQ(editor->text(), "abc");
    for (int press = 1; press <= 3; ++press) {
      SCOPED_TRACE(press);
      main->actEditSelectAll->trigger();
      EXPECT_EQ(editor->selectedText(), "abc");
      EXPECT_EQ(q()->RecNo(), 2);
      EXPECT_EQ(q()->State(), dsEdit);
      EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    }
    // Nothing was posted: the server's row is as it was, in every session.
    EXPECT_EQ(scalar("SELECT name FROM app.items WHERE id = 2"), "大阪");
    EXPECT_EQ(field("name")->AsString(), "大阪");  // the edit is still only in the cell

    // Esc gives the edit up; browsing, the press after the cell's text selects every record and
    // leaves record 2 current.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    ASSERT_EQ(q()->State(), dsBrowse);
    main->actEditSelectAll->trigger();
    main->actEditSelectAll->trigger();
    EXPECT_EQ(grid->SelectedRows()->Count(), 5);
    EXPECT_EQ(q()->RecNo(), 2);
    EXPECT_EQ(field("name")->AsString(), "大阪");
    EXPECT_EQ(scalar("SELECT name FROM app.items WHERE id = 2"), "大阪");
  }
}

}  // namespace
}  // namespace tvxtest
