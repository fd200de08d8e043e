// Select-all (the main window's command of Ctrl+A) in the result grid: in a cell being edited the
// first press selects the cell's text, the next posts the edit on its own record and selects
// every record, and the current record stays where it was (the walk over the records used to
// leave the grid on the last one, where the user's next keys went). Judged by the server's rows.
#include "rdata_fixture.h"

#include "controls/qodbgrid.h"
#include "workspace/fmain.h"

namespace tvxtest {
namespace {

class DataFrameSelectAll : public DataFrameTest {};

TEST_F(DataFrameSelectAll, TheSecondPressPostsTheEditOnItsRecordAndSelectsEveryRecordInPlace) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held transaction" : "automatic commit");
    AppOption.UpdateToCommit = !held;
    const QString value = held ? "xyz" : "abc";
    makeHost(QStringLiteral("frmTable"));
    show("SELECT \"id\", \"name\" FROM \"app\".\"items\" ORDER BY 1");
    TqoDBGridV* grid = frame->grdData1;

    // Record 2's name, typed over in its cell editor.
    click(2, 2);
    TDBGridInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, value);
    ASSERT_EQ(q()->State(), dsEdit);
    ASSERT_EQ(editor->text(), value);
    editor->setCursorPosition(1);

    main->actEditSelectAll->trigger();
    EXPECT_EQ(editor->selectedText(), value);
    EXPECT_EQ(q()->State(), dsEdit);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);

    main->actEditSelectAll->trigger();
    EXPECT_EQ(grid->SelectedRows()->Count(), 5);
    EXPECT_EQ(q()->State(), dsBrowse);
    // The walk over the records came back: the user is still on record 2.
    EXPECT_EQ(q()->RecNo(), 2);
    EXPECT_EQ(field("name")->AsString(), value);
    if (held) main->actDBCommit->trigger();
    // The edit went to its own record and nowhere else.
    EXPECT_EQ(scalar("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM app.items"
                     " WHERE name = '" +
                     value.toStdString() + "' OR id = 2"),
              "2:" + value);
  }
}

}  // namespace
}  // namespace tvxtest
