// Every hard value through the result-data frame as a user moves it: the grid's record copy
// pasted into another table's grid, and the frame's clipboard copy read back by the paste; each
// arrived value compared with its source on the server.
#include "platform/ui/messagebox.h"
#include "rdata_fixture.h"
#include "support/hardvalues.h"

#include <QClipboard>

#include <set>
#include <string>
#include <tuple>

namespace tvxtest {
namespace {

class DataFrameValues : public DataFrameTest {
 protected:
  void SetUp() override {
    DataFrameTest::SetUp();
    if (HasFailure()) return;
    exec(hardvalues::CreateSql("hv"));
    exec(hardvalues::CreateCopySql("hv", "pasted"));
  }

  // Selects every record of the vertical grid the way a user does: a click on the first
  // record's indicator, then Shift+Down to the last.
  void selectAllRecords() {
    click(0, 1);
    for (int i = 1; i < q()->RecordCount(); ++i) key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(frame->grdData1->SelectedRows()->Count(), q()->RecordCount());
  }

  // Pastes the clipboard's records into hv.pasted through its frame's record menu and leaves
  // the empty record the paste ends on.
  void pasteIntoCopy() {
    show("SELECT * FROM hv.pasted ORDER BY id", QStringLiteral("hv.pasted"));
    click(1, 1);
    ScriptedPrompts failures;
    frame->mnuPaste->trigger();
    ASSERT_EQ(failures.count(), 0) << failures.asked().value(0).Text.toStdString();
    key(Qt::Key_Escape);
    EXPECT_EQ(q()->State(), dsBrowse);
  }

  // The values that did not arrive as they were, written in one zone whatever the server's.
  std::vector<hardvalues::Difference> arrived() const {
    PgConn conn = db->connect();
    conn.exec("SET TimeZone = 'UTC'");
    return hardvalues::Compare(conn, "hv.hard_values", "hv.pasted");
  }
};

// The grid's own copy of whole records, pasted into a table of the same columns: every value
// arrives as it was (NULL and '' apart, CR LF kept, 1 MB of text, bytea with zero bytes, jsonb,
// enum and composite NULLs included).
TEST_F(DataFrameValues, GridCopyPastedIntoAnotherTableKeepsEveryValue) {
  makeHost(QStringLiteral("frmTable"));
  show("SELECT * FROM hv.hard_values ORDER BY id", QStringLiteral("hv.hard_values"));
  selectAllRecords();
  frame->mnuCopy->trigger();
  const QString copied = QApplication::clipboard()->text();
  // NULL is nothing between the separators, the empty text a quoted empty value.
  EXPECT_TRUE(copied.startsWith("1\tnull\t\t\t")) << copied.left(40).toStdString();
  EXPECT_TRUE(copied.contains("\r\n2\tempty\t\"\"\t")) << copied.left(200).toStdString();
  // A bytea is the server's hex text: its zero bytes and line ends never reach the clipboard.
  EXPECT_TRUE(copied.contains("\t\\x00ff000a0d09225c00\t")) << copied.toStdString().substr(0, 2000);

  pasteIntoCopy();
  const auto differences = arrived();
  EXPECT_TRUE(differences.empty()) << hardvalues::Describe(differences);
}

// The frame's copy of the whole result ("結果をクリップボードに出力する"), without titles, pasted
// into a table of the same columns: NULL and '' stay apart, line ends and every text, number,
// array, jsonb, enum and composite arrive as they were. What this copy writes in a form of its
// own arrives as that form reads back, and exactly so: a bytea is the server's hex text, which the
// paste reads back into the same bytes, and date-time values are written in the program's date and
// time formats (listed here by row, column and the text that arrives, in UTC), so that any other
// loss fails.
TEST_F(DataFrameValues, FrameCopyPastedIntoAnotherTableKeepsNullAndEveryText) {
  AppOption.PasteTitle = tmNone;
  makeHost(QStringLiteral("frmTable"));
  show("SELECT * FROM hv.hard_values ORDER BY id", QStringLiteral("hv.hard_values"));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  frame->btnCopy->click();
  ASSERT_EQ(prompts.asked().last().Text, "クリップボードに出力しました。");

  pasteIntoCopy();
  // Row, column, and the text of what arrives: the formats keep seconds (no fraction); the end
  // of a day (24:00:00) keeps the server's text, since the formats would make it the start of one.
  const std::set<std::tuple<int, std::string, std::string>> ownForm = {
      {hardvalues::kMicroseconds, "tstz", "2024-01-31 07:30:00+00"},
      {hardvalues::kMicroseconds, "ts", "2024-01-31 02:30:00"},
      {hardvalues::kMicroseconds, "tm", "23:59:59"},
      {hardvalues::kMilliseconds, "tstz", "2024-07-01 10:00:00+00"},
      {hardvalues::kMilliseconds, "tm", "12:34:56"},
  };
  std::set<std::tuple<int, std::string, std::string>> differing;
  for (const auto& d : arrived()) differing.insert({d.id, d.column, d.copy});
  EXPECT_EQ(differing, ownForm) << hardvalues::Describe(arrived());
  EXPECT_EQ(scalar("SELECT count(*) FROM hv.pasted"), QString::number(hardvalues::kRowCount));
}

}  // namespace
}  // namespace tvxtest
