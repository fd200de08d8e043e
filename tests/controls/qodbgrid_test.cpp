// The record grid over real query results: layout over the visible records only, editing and
// posting with the automatic-commit rule, read-only results, selection by keys and mouse, copy
// as tab-separated text, paste as new records, deletion, and its look.
#include "dbgridtest.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "support/prompts.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>

using dbgridtest::TUpdateToCommit;
using tvxtest::ScriptedPrompts;

namespace {

const char* const kItems =
    "CREATE TABLE item (id int PRIMARY KEY, name text, note varchar(20), qty int);"
    "INSERT INTO item SELECT g, 'name' || g, NULL, g * 10 FROM generate_series(1, 9) g;";

struct TItems : dbgridtest::TGridFixture<TqoDBGridV> {
  TItems() : TGridFixture(kItems) { Open("SELECT id, name, note, qty FROM item ORDER BY id"); }
};

}  // namespace

TEST(RecordGrid, ShowsFieldsAsColumnsAndOnlyTheVisibleRecords) {
  dbgridtest::TGridFixture<TqoDBGridV> t(
      "CREATE TABLE big AS SELECT g AS id, 'row ' || g AS label FROM generate_series(1, 100000) g;"
      "ALTER TABLE big ADD PRIMARY KEY (id);");
  int reads = 0;
  t.q.AfterOpen = [&](TDataSet* ds) {
    ds->FieldByName("label")->OnGetText = [&](TField*, QString&, bool) { ++reads; };
  };
  t.Open("SELECT id, label FROM big ORDER BY id");
  auto& g = t.grid;
  ASSERT_EQ(g.Columns()->Count(), 2);
  EXPECT_EQ(g.Columns()->State(), csDefault);
  EXPECT_EQ(g.Columns()->Items(1)->Title()->Caption(), "label");
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.ColWidths(0), 11);
  EXPECT_EQ(g.FieldCount(), 2);
  EXPECT_EQ(g.Fields(1), t.Field("label"));
  // Only the rows that fit are buffered: the grid has the title row plus the visible rows.
  const int visible = g.DataLink()->BufferCount();
  EXPECT_GT(visible, 3);
  EXPECT_LT(visible, 40);
  EXPECT_EQ(g.RowCount(), visible + 1);
  EXPECT_EQ(g.VisibleRowCount(), visible);

  // Painting reads the shown records only.
  QElapsedTimer timer;
  timer.start();
  reads = 0;
  g.grab();
  EXPECT_GT(reads, 0);
  EXPECT_LE(reads, 2 * visible);
  // Paging and the scroll bar move the data set, not the rows of the grid.
  for (int i = 0; i < 50; ++i) t.Key(Qt::Key_PageDown);
  EXPECT_EQ(t.q.RecNo(), 1 + 50 * visible);
  QScrollBar* bar = g.verticalScrollBar();
  EXPECT_EQ(bar->maximum(), 100000);
  EXPECT_EQ(bar->value(), t.q.RecNo());
  bar->setSliderPosition(77777);
  bar->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(t.q.RecNo(), 77777);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(t.q.RecNo(), 100000);
  EXPECT_EQ(g.Row(), g.RowCount() - 1);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(t.q.RecNo(), 100000 - visible);
  reads = 0;
  g.grab();
  EXPECT_LE(reads, 2 * visible);
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST(RecordGrid, EditedCellIsPostedWithTheAutomaticCommitOfTheOption) {
  TItems t;
  auto& g = t.grid;
  // The connection window sets the connection's automatic commit from the option; the grid
  // leaves it alone, whatever it handles.
  TUpdateToCommit on(true);
  QList<bool> autoCommitAtPost;
  t.q.BeforePost = [&](TDataSet*) { autoCommitAtPost << t.conn->TxOptions.AutoCommit; };
  t.conn->TxOptions.AutoCommit = true;

  t.Click(2, 2);  // name of record 2
  EXPECT_EQ(g.SelectedField(), t.Field("name"));
  EXPECT_EQ(g.SelectedIndex(), 1);
  EXPECT_TRUE(t.conn->TxOptions.AutoCommit);
  ASSERT_TRUE(g.InplaceEditor() && !g.InplaceEditor()->isHidden());
  t.Type(QStringLiteral("abc"));
  t.Commit(QStringLiteral("名前"));
  EXPECT_EQ(t.q.State(), dsEdit);
  EXPECT_EQ(t.Rows("SELECT name FROM item WHERE id = 2"), "name2");
  // Moving to another record stores the text and posts the record, committed at once.
  t.Key(Qt::Key_Down);
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.Rows("SELECT name FROM item WHERE id = 2"), "abc名前");
  EXPECT_EQ(autoCommitAtPost, QList<bool>({true}));
  EXPECT_TRUE(t.conn->TxOptions.AutoCommit);
  EXPECT_FALSE(t.conn->InTransaction());

  // With the option off the change waits in the transaction it began until the user commits
  // it; nothing begins after that.
  TUpdateToCommit off(false);
  t.conn->TxOptions.AutoCommit = false;
  t.Type(QStringLiteral("7"));
  t.Key(Qt::Key_Up);
  EXPECT_EQ(autoCommitAtPost, QList<bool>({true, false}));
  EXPECT_EQ(t.Rows("SELECT name FROM item WHERE id = 3"), "name3");
  EXPECT_TRUE(t.conn->InTransaction());
  t.conn->Commit();
  EXPECT_EQ(t.Rows("SELECT name FROM item WHERE id = 3"), "7");
  EXPECT_FALSE(t.conn->InTransaction());

  // The option on again: a mouse press that leaves the record posts it, committed at once.
  TUpdateToCommit onAgain(true);
  t.conn->TxOptions.AutoCommit = true;
  t.Type(QStringLiteral("8"));
  t.Click(2, 5);
  EXPECT_EQ(autoCommitAtPost, QList<bool>({true, false, true}));
  EXPECT_EQ(t.Rows("SELECT name FROM item WHERE id = 2"), "8");
  EXPECT_FALSE(t.conn->InTransaction());
}

TEST(RecordGrid, LookWithJapaneseData) {
  dbgridtest::TGridFixture<TqoDBGridV> t(
      "CREATE TABLE 社員 (番号 int PRIMARY KEY, 氏名 text, 部署 varchar(10), 入社日 date, 給与 "
      "numeric(9,0));"
      "INSERT INTO 社員 VALUES (1, '山田 太郎', '営業部', '2020-04-01', 320000),"
      " (2, '鈴木 花子', '開発部', '2019-10-01', 410000), (3, '佐藤 次郎', NULL, NULL, 285000),"
      " (4, 'タブ\tと\"引用符\"', '総務部', '2021-01-15', 300000);");
  t.grid.setFont(QFont(QStringLiteral("Noto Sans Mono CJK JP"), 10));
  t.Open("SELECT * FROM 社員 ORDER BY 番号");
  t.Click(1, 2);
  t.Click(3, 3, Qt::ShiftModifier);
  QApplication::processEvents();
  const QImage image = t.grid.grab().toImage();
  image.save("/tmp/qodbgrid_japanese.png");
  EXPECT_EQ(t.grid.SelectedRows()->Count(), 2);
  // Selected cells are highlighted; others are not.
  const QColor highlight = t.grid.palette().color(QPalette::Highlight);
  const QPoint inRange = t.grid.CellRect(2, 3).topLeft() + QPoint(1, 1) + t.grid.viewport()->pos();
  const QPoint outside = t.grid.CellRect(4, 3).topLeft() + QPoint(1, 1) + t.grid.viewport()->pos();
  EXPECT_EQ(image.pixelColor(inRange), highlight);
  EXPECT_NE(image.pixelColor(outside), highlight);
}

TEST(RecordGrid, ReadOnlyResultRefusesEditing) {
  dbgridtest::TGridFixture<TqoDBGridV> t(
      "CREATE TABLE item (id int PRIMARY KEY, name text);"
      "INSERT INTO item VALUES (1, 'one'), (2, 'two');"
      "CREATE VIEW item_view AS SELECT id, name FROM item;");
  t.Open("SELECT id, name FROM item_view ORDER BY id");
  ScriptedPrompts none;  // no question, no error
  auto& g = t.grid;
  t.Click(2, 1);
  ASSERT_TRUE(g.InplaceEditor() && !g.InplaceEditor()->isHidden());
  t.Type(QStringLiteral("xyz"));
  EXPECT_EQ(g.InplaceEditor()->text(), "one");
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_FALSE(g.CanEditModify());
  t.Key(Qt::Key_Insert);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  QApplication::clipboard()->setText("3\tthree\r\n");
  SendMessage(g.InplaceEditor(), WM_PASTE);
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.q.RecordCount(), 2);
  EXPECT_EQ(t.Rows("SELECT id, name FROM item ORDER BY id"), "1|one;2|two");
  // A grid set read-only refuses as well, on an editable result.
  t.Open("SELECT id, name FROM item ORDER BY id");
  g.SetReadOnly(true);
  t.Click(2, 2);
  t.Type(QStringLiteral("z"));
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_TRUE(g.Columns()->Items(1)->ReadOnly());
}

TEST(RecordGrid, KeysMoveBetweenFieldsAndRecordsAndEscUndoes) {
  TItems t;
  auto& g = t.grid;
  t.Click(2, 1);
  // Enter stores the text and goes to the next field; at the last field nothing moves.
  t.Type(QStringLiteral("n1"));
  t.Key(Qt::Key_Return);
  EXPECT_EQ(g.SelectedIndex(), 2);
  EXPECT_EQ(t.Field("name")->AsString(), "n1");
  t.Key(Qt::Key_Return);
  EXPECT_EQ(g.SelectedIndex(), 3);
  t.Key(Qt::Key_Return);
  EXPECT_EQ(g.SelectedIndex(), 3);
  // Esc first shows the field's text again, then cancels the record's changes.
  t.Type(QStringLiteral("99"));
  t.Key(Qt::Key_Escape);
  EXPECT_EQ(g.InplaceEditor()->text(), "10");
  EXPECT_EQ(t.q.State(), dsEdit);
  t.Key(Qt::Key_Escape);
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.Field("name")->AsString(), "name1");
  EXPECT_EQ(t.Rows("SELECT name FROM item WHERE id = 1"), "name1");
  // Tab wraps to the first field of the next record; Ctrl+End goes to the last record.
  t.Key(Qt::Key_Tab);
  EXPECT_EQ(t.q.RecNo(), 2);
  EXPECT_EQ(g.SelectedIndex(), 0);
  t.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(t.q.RecNo(), 9);
  // Down past the last record appends one; leaving it untouched cancels it again.
  t.Key(Qt::Key_Down);
  EXPECT_EQ(t.q.State(), dsInsert);
  EXPECT_EQ(t.q.RecordCount(), 10);
  t.Key(Qt::Key_Up);
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.q.RecordCount(), 9);
  EXPECT_EQ(t.Rows("SELECT count(*) FROM item"), "9");
  // Insert inserts a record that the server receives once it has values.
  t.Key(Qt::Key_Insert);
  EXPECT_EQ(t.q.State(), dsInsert);
  g.SetSelectedField(t.Field("id"));
  t.Type(QStringLiteral("42"));
  t.Key(Qt::Key_Tab);
  t.Commit(QStringLiteral("新しい"));
  t.Key(Qt::Key_Up);
  EXPECT_EQ(t.Rows("SELECT id, name, qty FROM item WHERE id = 42"), "42|新しい|<NULL>");
}

TEST(RecordGrid, SelectionByKeysAndMouse) {
  TItems t;
  auto& g = t.grid;
  TBookmarkList* rows = g.SelectedRows();
  t.Click(2, 2);  // record 2, column name
  // Shift+Down selects from the anchor; going back deselects again.
  t.Key(Qt::Key_Down, Qt::ShiftModifier);
  t.Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(rows->Count(), 3);
  t.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(rows->Count(), 2);
  // A plain move forgets the selection.
  t.Key(Qt::Key_Down);
  EXPECT_EQ(rows->Count(), 0);
  // Shift+click two rows below selects three records; Shift+Right widens the field range.
  t.Click(2, 2);
  t.Click(2, 4, Qt::ShiftModifier);
  EXPECT_EQ(rows->Count(), 3);
  EXPECT_EQ(t.q.RecNo(), 4);
  EXPECT_EQ(g.ColStart(), 1);
  EXPECT_EQ(g.ColEnd(), 1);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(rows->Count(), 3);
  EXPECT_EQ(g.ColStart(), 1);
  EXPECT_EQ(g.ColEnd(), 2);
  EXPECT_FALSE(SelectWholeRecords);
  // Ctrl+click adds a record and selects whole records.
  t.Click(3, 6, Qt::ControlModifier);
  EXPECT_EQ(rows->Count(), 4);
  EXPECT_TRUE(SelectWholeRecords);
  // A right press on the indicator keeps the selection for its menu.
  t.Click(0, 1, {}, Qt::RightButton);
  EXPECT_EQ(rows->Count(), 4);
  // A plain click on a data cell forgets it; a click on the indicator selects that record.
  t.Click(2, 1);
  EXPECT_EQ(rows->Count(), 0);
  t.Click(0, 3);
  EXPECT_EQ(rows->Count(), 1);
  EXPECT_TRUE(rows->CurrentRowSelected());
  EXPECT_TRUE(SelectWholeRecords);
}

TEST(RecordGrid, SelectedRecordsAreKeptInDataSetOrder) {
  TItems t;
  TBookmarkList* rows = t.grid.SelectedRows();
  for (int recNo : {5, 2, 9, 2}) {
    t.q.SetRecNo(recNo);
    rows->SetCurrentRowSelected(true);
  }
  ASSERT_EQ(rows->Count(), 3);
  QStringList ids;
  for (int i = 0; i < rows->Count(); ++i) {
    t.q.GotoBookmark(rows->Items(i));
    ids << t.Field("id")->AsString();
  }
  EXPECT_EQ(ids, QStringList({"2", "5", "9"}));
  t.q.SetRecNo(3);
  rows->SetCurrentRowSelected(false);  // not selected: nothing changes
  EXPECT_EQ(rows->Count(), 3);
  t.q.SetRecNo(5);
  EXPECT_TRUE(rows->CurrentRowSelected());
  EXPECT_EQ(rows->IndexOf(t.q.GetBookmark()), 1);

  // Deletion goes from the last to the first.
  QStringList deleted;
  t.q.BeforeDelete = [&](TDataSet* ds) { deleted << ds->FieldByName("id")->AsString(); };
  rows->Delete();
  EXPECT_EQ(deleted, QStringList({"9", "5", "2"}));
  EXPECT_EQ(rows->Count(), 0);
  EXPECT_EQ(t.Rows("SELECT string_agg(id::text, ',' ORDER BY id) FROM item"), "1,3,4,6,7,8");

  // A closed data set: selecting raises the grid's message.
  t.q.Close();
  try {
    rows->SetCurrentRowSelected(true);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("データセットは閉じているため, この操作は実行できません"));
  }
}

TEST(RecordGrid, CtrlDeleteAsksAndDeletesTheCurrentOrSelectedRecords) {
  TItems t;
  auto& g = t.grid;
  TUpdateToCommit on(true);
  QList<bool> autoCommitAtDelete;
  t.q.BeforeDelete = [&](TDataSet*) { autoCommitAtDelete << t.conn->TxOptions.AutoCommit; };
  {
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL).answer(IDOK);
    t.Click(2, 3);  // record 3
    t.Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(t.q.RecordCount(), 9);
    t.Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, QStringLiteral("レコードを削除しますか？"));
    EXPECT_EQ(t.Rows("SELECT count(*) FROM item WHERE id = 3"), "0");
  }
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    t.Click(0, 1);
    t.Click(0, 2, Qt::ControlModifier);
    ASSERT_EQ(g.SelectedRows()->Count(), 2);
    t.Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text,
              QStringLiteral("選択されたレコードをすべて削除してよいですか？"));
    EXPECT_EQ(t.Rows("SELECT string_agg(id::text, ',' ORDER BY id) FROM item"), "4,5,6,7,8,9");
    EXPECT_EQ(g.SelectedRows()->Count(), 0);
  }
  // The editor's clear request deletes the selected records without a question.
  ScriptedPrompts none;
  t.Click(0, 1);
  t.Click(0, 3, Qt::ShiftModifier);
  ASSERT_EQ(g.SelectedRows()->Count(), 3);
  g.ShowEditor();
  SendMessage(g.InplaceEditor(), WM_CLEAR);
  EXPECT_EQ(g.SelectedRows()->Count(), 0);
  EXPECT_EQ(t.Rows("SELECT string_agg(id::text, ',' ORDER BY id) FROM item"), "7,8,9");
  EXPECT_FALSE(t.q.ControlsDisabled());
  // The keyboard's deletions and the editor's ran with the option's automatic commit.
  EXPECT_EQ(autoCommitAtDelete, QList<bool>(6, true));
  EXPECT_TRUE(t.conn->TxOptions.AutoCommit);
  EXPECT_FALSE(t.conn->InTransaction());

  // With the option off (the connection held) the editor's deletions wait for the user's commit.
  TUpdateToCommit off(false);
  t.conn->TxOptions.AutoCommit = false;
  t.Click(0, 1);
  t.Click(0, 2, Qt::ShiftModifier);
  g.ShowEditor();
  SendMessage(g.InplaceEditor(), WM_CLEAR);
  EXPECT_EQ(t.q.RecordCount(), 1);
  EXPECT_EQ(t.Rows("SELECT string_agg(id::text, ',' ORDER BY id) FROM item"), "7,8,9");
  EXPECT_TRUE(t.conn->InTransaction());
  t.conn->Rollback();
  EXPECT_EQ(t.Rows("SELECT string_agg(id::text, ',' ORDER BY id) FROM item"), "7,8,9");
}

TEST(RecordGrid, CopyWritesTabSeparatedQuotedText) {
  dbgridtest::TGridFixture<TqoDBGridV> t(
      "CREATE TABLE c (id int PRIMARY KEY, a text, b text, d text);"
      "INSERT INTO c VALUES (1, 'plain', 'x', 'y'), (2, E'a\\tb', 'say \"hi\"', NULL),"
      " (3, E'line1\\r\\nline2', E'cr\\ronly', '');");
  t.Open("SELECT id, a, b, d FROM c ORDER BY id");
  auto& g = t.grid;
  QClipboard* clip = QApplication::clipboard();
  auto copy = [&] {
    clip->setText("-");
    SendMessage(QApplication::focusWidget(), WM_COPY);
    return clip->text();
  };
  // Without selected records: the current field's text, as it is.
  t.Click(2, 2);
  t.grid.SelectedRows()->Clear();
  EXPECT_EQ(copy(), QStringLiteral("a\tb"));
  // One whole record: one line without a line end.
  t.Click(0, 1);
  EXPECT_EQ(copy(), "1\tplain\tx\ty");
  // Three records: every line ends with CR LF; tabs, line breaks and quotes are quoted, the line
  // breaks kept as they are; NULL is nothing, the empty text a quoted empty value.
  t.Click(0, 3, Qt::ShiftModifier);
  EXPECT_EQ(copy(), QStringLiteral("1\tplain\tx\ty\r\n"
                                   "2\t\"a\tb\"\t\"say \"\"hi\"\"\"\t\r\n"
                                   "3\t\"line1\r\nline2\"\t\"cr\ronly\"\t\"\"\r\n"));
  // A field range, given either way round: the fields 1 to 3 of the selected records.
  SelectWholeRecords = false;
  g.SetColStart(3);
  g.SetColEnd(1);
  EXPECT_EQ(copy(), QStringLiteral("plain\tx\ty\r\n"
                                   "\"a\tb\"\t\"say \"\"hi\"\"\"\t\r\n"
                                   "\"line1\r\nline2\"\t\"cr\ronly\"\t\"\"\r\n"));
  // The data set is back where it was and its controls work.
  EXPECT_EQ(t.q.RecNo(), 3);
  EXPECT_FALSE(t.q.ControlsDisabled());
}

// A bytea is copied as the server's hex text, which the paste reads back into the same bytes: its
// raw bytes would put zero bytes and line ends on the clipboard and break the record apart.
TEST(RecordGrid, CopiedByteaIsHexTextThatPastesBackIntoTheSameBytes) {
  dbgridtest::TGridFixture<TqoDBGridV> t(
      "CREATE TABLE b (id int PRIMARY KEY, v bytea);"
      "INSERT INTO b VALUES (1, '\\x000a0d09ff41'), (2, NULL), (3, '');");
  t.Open("SELECT id, v FROM b ORDER BY id");
  QClipboard* clip = QApplication::clipboard();
  t.Click(0, 1);
  t.Click(0, 3, Qt::ShiftModifier);
  clip->setText("-");
  SendMessage(QApplication::focusWidget(), WM_COPY);
  const QString copied = clip->text();
  EXPECT_EQ(copied, QStringLiteral("1\t\\x000a0d09ff41\r\n2\t\r\n3\t\\x\r\n"));

  // The same lines pasted under other keys arrive as the same values.
  TUpdateToCommit on(true);
  QStringList lines = copied.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  for (QString& line : lines) line.prepend('1');
  const QString again = lines.join(QStringLiteral("\r\n"));
  t.Click(1, 1);
  t.grid.ShowEditor();
  clip->setText(again);
  SendMessage(t.grid.InplaceEditor(), WM_PASTE);
  EXPECT_EQ(t.Rows("SELECT a.id FROM b a JOIN b c ON c.id = a.id + 10 "
                   "WHERE a.v IS NOT DISTINCT FROM c.v ORDER BY a.id"),
            "1;2;3");
  t.Key(Qt::Key_Escape);
}

TEST(RecordGrid, PasteInsertsRecords) {
  dbgridtest::TGridFixture<TqoDBGridV> t(
      "CREATE TABLE p (id int PRIMARY KEY, name text, qty int DEFAULT 5);"
      "INSERT INTO p VALUES (1, 'one', 1);");
  t.Open("SELECT id, name, qty FROM p ORDER BY id");
  TUpdateToCommit on(true);
  auto& g = t.grid;
  QList<bool> autoCommitAtPost;
  t.q.BeforePost = [&](TDataSet*) { autoCommitAtPost << t.conn->TxOptions.AutoCommit; };
  auto paste = [&](const QString& text) {
    t.Click(2, 1);
    g.ShowEditor();
    QApplication::clipboard()->setText(text);
    SendMessage(g.InplaceEditor(), WM_PASTE);
  };
  // A text without tab and line end goes into the editor.
  paste("just text");
  EXPECT_EQ(g.InplaceEditor()->text(), "just text");
  t.Key(Qt::Key_Escape);
  t.Key(Qt::Key_Escape);
  EXPECT_EQ(t.q.State(), dsBrowse);

  // One line without a line end is one record; an empty record is left in insert mode.
  paste("10\tten");
  EXPECT_EQ(t.q.State(), dsInsert);
  EXPECT_TRUE(t.conn->TxOptions.AutoCommit);
  EXPECT_EQ(autoCommitAtPost, QList<bool>({true}));
  EXPECT_EQ(t.Rows("SELECT id, name, qty FROM p WHERE id = 10"), "10|ten|5");
  t.Key(Qt::Key_Up);  // leaving the empty record cancels it
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.q.RecordCount(), 2);

  paste(
      QStringLiteral("11\ta\r\n12\tb\r\n"
                     "13\t\"x\ty\"\r\n"
                     "14\t\"q\"\"r\"\r\n"
                     "15\tover\t7\textra\r\n"
                     "16\r\n"
                     "17\tlf\n"
                     "18\tcr\rx\n"
                     "19\t\"a\"\"\tb\"\t\"2\""));
  EXPECT_EQ(t.Rows("SELECT id, coalesce(name, '<null>'), qty FROM p WHERE id > 10 ORDER BY id"),
            "11|a|5;12|b|5;13|x\ty|5;14|q\"r|5;15|over|7;16|<null>|5;17|lf|5;18|cr\rx|5;"
            "19|a\"\tb|2");
  EXPECT_EQ(t.q.State(), dsInsert);
  EXPECT_FALSE(t.q.ControlsDisabled());
  t.Key(Qt::Key_Escape);

  // Lines from another system end in LF alone, also without any tab: each is a record, and a
  // final LF leaves no extra record behind.
  paste("3\n4\n5\n");
  EXPECT_EQ(t.Rows("SELECT id FROM p WHERE id BETWEEN 3 AND 5 ORDER BY id"), "3;4;5");
  EXPECT_EQ(t.q.State(), dsInsert);
  t.Key(Qt::Key_Escape);
  paste("6\tlf one\n7\tlf two\n");
  EXPECT_EQ(t.Rows("SELECT id, name FROM p WHERE id BETWEEN 6 AND 7 ORDER BY id"),
            "6|lf one;7|lf two");
  t.Key(Qt::Key_Escape);
  EXPECT_EQ(t.Rows("SELECT count(*) FROM p"), "16");

  // Nothing between the separators is NULL, whatever the field's kind, as the copy writes NULL;
  // a quoted empty value is the empty text of a type that has one, NULL for any other.
  paste("8\t\"\"\t\"\"\r\n9\t\t\r\n");
  EXPECT_EQ(t.Rows("SELECT id, coalesce(name, '<null>'), coalesce(qty::text, '<null>') FROM p"
                   " WHERE id IN (8, 9) ORDER BY id"),
            "8||<null>;9|<null>|<null>");
  t.Key(Qt::Key_Escape);

  // A value the field refuses stops the paste with the error; what was posted stays.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  paste("20\tok\r\nbad\tno\r\n21\tafter\r\n");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("bad"));
  EXPECT_EQ(t.Rows("SELECT id FROM p WHERE id >= 20 ORDER BY id"), "20");
  EXPECT_EQ(t.q.State(), dsInsert);
  EXPECT_FALSE(t.q.ControlsDisabled());
  EXPECT_TRUE(t.conn->TxOptions.AutoCommit);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(RecordGrid, CustomisedColumnsAndDefaultWidths) {
  TItems t;
  auto& g = t.grid;
  // The default width: DisplayWidth times the width of "0" plus 4, at least the title's.
  const QFontMetrics fm(g.font());
  TColumn* qty = g.Columns()->Items(3);
  t.Field("qty")->SetDisplayWidth(10);
  EXPECT_EQ(qty->Width(), std::max(fm.horizontalAdvance('0') * 10 + 4,
                                   QFontMetrics(g.TitleFont()).horizontalAdvance("qty") + 4));
  EXPECT_EQ(g.ColWidths(4), qty->Width());
  t.Field("qty")->SetDisplayLabel(QStringLiteral("とても長い見出しの数量"));
  EXPECT_EQ(
      qty->Width(),
      QFontMetrics(g.TitleFont()).horizontalAdvance(QStringLiteral("とても長い見出しの数量")) + 4);

  // Customised columns map by name; a name the data set lacks maps to no field.
  g.Columns()->SetState(csCustomized);
  EXPECT_EQ(g.Columns()->Count(), 4);
  g.Columns()->Items(2)->SetFieldName("missing");
  EXPECT_EQ(g.Columns()->Items(2)->Field(), nullptr);
  EXPECT_FALSE(g.DataLink()->DefaultFields());
  EXPECT_FALSE(g.ValidFieldIndex(2));
  EXPECT_EQ(g.Fields(3), t.Field("qty"));
  // Stored columns keep what the program assigns.
  TColumn* name = g.Columns()->Items(1);
  name->Title()->SetCaption(QStringLiteral("氏名"));
  name->SetWidth(150);
  EXPECT_EQ(g.ColWidths(2), 150);
  name->SetReadOnly(true);
  t.Click(2, 1);
  t.Type("x");
  EXPECT_EQ(t.q.State(), dsBrowse);
  // Back to the default state: one column per field again, captions from the fields.
  g.Columns()->SetState(csDefault);
  EXPECT_EQ(g.Columns()->Count(), 4);
  EXPECT_EQ(g.Columns()->Items(1)->Title()->Caption(), "name");
  EXPECT_TRUE(g.DataLink()->DefaultFields());
}

namespace {

struct TCountingGrid : TqoDBGridV {
  int layouts = 0;
  void ApplyLayout() override {
    ++layouts;
    TqoDBGridV::ApplyLayout();
  }
};

}  // namespace

TEST(RecordGrid, NestedLayoutChangesRebuildOnce) {
  TCountingGrid g;
  g.layouts = 0;
  g.LockLayout();
  g.LockLayout();
  g.Columns()->Add()->SetFieldName("a");
  g.Columns()->Add()->SetFieldName("b");
  g.UnlockLayout();
  EXPECT_EQ(g.layouts, 0);
  EXPECT_FALSE(g.TryLockLayout());
  g.UnlockLayout();
  EXPECT_EQ(g.layouts, 1);
  EXPECT_EQ(g.ColCount(), 3);
  g.RebuildLayout();
  EXPECT_EQ(g.layouts, 2);
}

TEST(RecordGrid, TextToHexOfBlobEditText) {
  EXPECT_EQ(TextToHex("AB", -1), "41004200");
  EXPECT_EQ(TextToHex(QStringLiteral("あ"), -1), "4230");
  EXPECT_EQ(TextToHex("AB", 3), "410042");
  EXPECT_EQ(TextToHex("A", 4), "41000000");
}

TEST(RecordGrid, ColumnsDraggedAndSizedByTheMouse) {
  TItems t;
  auto& g = t.grid;
  QStringList events;
  g.OnColumnMoved = [&](QObject*, int from, int to) {
    events << QStringLiteral("moved %1 %2").arg(from).arg(to);
  };
  g.OnTitleClick = [&](TColumn* c) { events << "title " + c->FieldName(); };
  g.OnCellClick = [&](TColumn* c) { events << "cell " + c->FieldName(); };
  // A click on a title is a title click; a click on a cell a cell click.
  t.Click(2, 0);
  t.Click(3, 2);
  EXPECT_EQ(events, QStringList({"title name", "cell note"}));
  events.clear();

  // Dragging the title of "id" onto "note" moves the column there.
  QWidget* vp = g.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, g.CellRect(1, 0).center());
  QTest::mouseMove(vp, g.CellRect(2, 0).center());
  QTest::mouseMove(vp, g.CellRect(3, 0).center());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, g.CellRect(3, 0).center());
  EXPECT_EQ(events, QStringList({"moved 0 2"}));
  QStringList names;
  for (int i = 0; i < g.Columns()->Count(); ++i) names << g.Columns()->Items(i)->FieldName();
  EXPECT_EQ(names, QStringList({"name", "note", "id", "qty"}));
  // The grid keeps that order when the data set is read again.
  t.q.Close();
  t.q.Open();
  names.clear();
  for (int i = 0; i < g.Columns()->Count(); ++i) names << g.Columns()->Items(i)->FieldName();
  EXPECT_EQ(names, QStringList({"name", "note", "id", "qty"}));
  // A copied field range follows the columns as shown.
  t.Click(1, 1);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  SelectWholeRecords = false;
  SendMessage(QApplication::focusWidget(), WM_COPY);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("name1\t\t1"));

  // Dragging the right border of a title sizes the column.
  events.clear();
  const QRect title = g.CellRect(1, 0);
  const QPoint border(title.right() + 1, title.center().y());
  QTest::mousePress(vp, Qt::LeftButton, {}, border);
  QTest::mouseMove(vp, border + QPoint(40, 0));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, border + QPoint(40, 0));
  EXPECT_EQ(g.Columns()->Items(0)->Width(), title.width() + 40);
  EXPECT_EQ(g.ColWidths(1), title.width() + 40);
  EXPECT_EQ(events, QStringList());  // no title click after sizing
}

TEST(RecordGrid, WheelExitAndReopening) {
  TItems t;
  auto& g = t.grid;
  t.Click(2, 1);
  // The wheel moves one record and forgets the selection.
  g.SelectedRows()->SetCurrentRowSelected(true);
  QWheelEvent wheel(QPointF(20, 40), g.viewport()->mapToGlobal(QPointF(20, 40)), {},
                    QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(g.viewport(), &wheel);
  EXPECT_EQ(t.q.RecNo(), 2);
  EXPECT_EQ(g.SelectedRows()->Count(), 0);

  // Leaving the grid cancels an untouched inserted record and stores a typed text.
  QLineEdit other;
  other.show();
  auto focusOther = [&] {
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.setFocus();
  };
  auto focusGrid = [&] {
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    g.setFocus();
  };
  focusGrid();
  t.Key(Qt::Key_Insert);
  ASSERT_EQ(t.q.State(), dsInsert);
  focusOther();
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.q.RecordCount(), 9);
  focusGrid();
  t.Type("typed");
  focusOther();
  EXPECT_EQ(t.q.State(), dsEdit);
  EXPECT_EQ(t.Field("name")->AsString(), "name2typed");
  t.q.Cancel();

  // The data set reopened with other fields while its controls were disabled.
  t.q.DisableControls();
  t.q.Close();
  t.q.Open("SELECT qty, id FROM item ORDER BY id DESC");
  t.q.EnableControls();
  QApplication::processEvents();
  ASSERT_EQ(g.Columns()->Count(), 2);
  EXPECT_EQ(g.Columns()->Items(0)->Field(), t.Field("qty"));
  EXPECT_EQ(g.ColCount(), 3);
  g.grab();
}

// What a cell's handler draws over the grid's own drawing of the cell, or over a part of the
// cell it filled with another colour, hides it wholly, as when the grid leaves the cell to the
// handler: a fill of the colour the cell shows already is left out only while the whole cell
// shows that colour and nothing else has been drawn in it.
TEST(RecordGrid, AHandlersTextOverWhatWasDrawnInTheCellHidesItWholly) {
  TItems t;
  const auto shot = [&](bool gridDrawsFirst, bool halfRed) {
    t.grid.OwnerDrawsCell = [gridDrawsFirst](const TField* Field) {
      return !gridDrawsFirst && Field->FieldName() == QLatin1String("name");
    };
    t.grid.OnDrawColumnCell = [&, halfRed](QObject*, const QRect& Rect, int, TColumn* Column,
                                           TGridDrawState) {
      if (Column->Index() != 1) return;
      if (halfRed) t.grid.FillCell(Rect.adjusted(0, 0, -Rect.width() / 2, 0), Qt::red);
      // The same brush as the grid's own: the text alone differs.
      t.grid.DrawCellText(Rect, 2, 2, QStringLiteral("88"), taRightJustify);
    };
    t.grid.viewport()->update();
    QApplication::processEvents();
    return t.grid.grab().toImage();
  };
  const QImage alone = shot(false, false);
  EXPECT_EQ(shot(true, false), alone) << "over the grid's own text";
  EXPECT_EQ(shot(false, true), alone) << "over a half of the cell filled red";
  EXPECT_EQ(shot(true, true), alone) << "over both";
  // The handler did draw: without it the cells show the names.
  t.grid.OnDrawColumnCell = nullptr;
  t.grid.OwnerDrawsCell = nullptr;
  t.grid.viewport()->update();
  QApplication::processEvents();
  EXPECT_NE(t.grid.grab().toImage(), alone);
}
