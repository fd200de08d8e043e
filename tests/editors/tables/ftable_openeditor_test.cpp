// The table editor in the main window, driven with the keyboard and the mouse as a user does,
// with the default options, while a cell editor is open: the column grid's move buttons, the data
// page's insert command and the main window's select-all.
#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "tables_fixture.h"
#include "workspace/fmain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

class TableDataPage : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql("CREATE TABLE public.towns (id int PRIMARY KEY, name text);"
        "INSERT INTO public.towns VALUES (1, 'Kobe'), (2, 'Nara'), (3, 'Sendai');");
    form = qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", "towns", omData, false, 0, -1, QString()));
    ASSERT_NE(form, nullptr);
    frame = form->fraDataPage->fraData;
    grid = frame->grdData1;
    ASSERT_TRUE(frame->qryData->Active());
    form->MdiWindow()->resize(800, 500);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  }

  // Clicks a data cell (grid coordinates: column 1 is the first field, row 1 the first record).
  void click(int Col, int Row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(Col, Row).center());
  }
  // Types into the focused control.
  static void type(const QString& Text) { QTest::keyClicks(QApplication::focusWidget(), Text); }
  static void key(int Key, Qt::KeyboardModifiers Mods = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key), Mods);
  }
  // Clicks a cell and types a value into its editor, as the user edits a cell.
  void editCell(int Col, int Row, const QString& Text) {
    click(Col, Row);
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInGrid(); }, 5000));
    TDBGridInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->selectAll();
    type(Text);
    ASSERT_EQ(editor->text(), Text);
  }
  bool focusInGrid() const {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (w == grid) return true;
    return false;
  }
  TFDQuery* q() const { return frame->qryData; }
  // A value as the window's own connection sees it (when its changes are committed is the
  // option of automatic commit's matter, not this page's).
  QString seen(const QString& Sql) const {
    TFDQuery query;
    query.SetConnection(q()->Connection());
    query.SQL.SetText(Sql);
    query.Open();
    return query.Eof() ? QStringLiteral("<none>") : query.Fields()[0]->AsString();
  }

  TfrmTable* form = nullptr;
  TfraData* frame = nullptr;
  TqoDBGridV* grid = nullptr;
};

// 挿入 while a cell is being edited: the edited value is posted, the new record waits in the
// grid with the focus in it, and what is typed there becomes a row of the table.
TEST_F(TableDataPage, InsertWhileACellIsEditedAddsTheRecord) {
  editCell(2, 1, "Osaka");
  QTest::mouseClick(frame->btnIns, Qt::LeftButton);
  EXPECT_EQ(q()->State(), dsInsert);
  EXPECT_TRUE(focusInGrid());
  EXPECT_EQ(seen("SELECT name FROM public.towns WHERE id = 1"), "Osaka");

  // The new record takes what is typed into its cells and is posted on leaving it.
  click(1, grid->Row());
  type("4");
  key(Qt::Key_Tab);
  type("Kyoto");
  EXPECT_EQ(q()->State(), dsInsert);
  key(Qt::Key_Up);
  EXPECT_EQ(q()->State(), dsBrowse);
  EXPECT_EQ(seen("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM public.towns"),
            "1:Osaka,2:Nara,3:Sendai,4:Kyoto");
}

// すべて選択 while a cell is being edited: first the cell's text, then (with the whole text
// selected) every record; the edited value is posted on the way.
TEST_F(TableDataPage, SelectAllWhileACellIsEditedSelectsTheTextThenTheRecords) {
  for (const bool byMenu : {false, true}) {
    SCOPED_TRACE(byMenu ? "menu" : "keys");
    const QString value = byMenu ? "Akita" : "Osaka";
    editCell(2, 2, value);
    TDBGridInplaceEdit* editor = grid->InplaceEditor();
    editor->setCursorPosition(1);
    auto selectAll = [&] {
      if (byMenu)
        main->actEditSelectAll->trigger();
      else
        key(Qt::Key_A, Qt::ControlModifier);
    };
    selectAll();
    EXPECT_EQ(editor->selectedText(), value);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    selectAll();
    EXPECT_EQ(grid->SelectedRows()->Count(), 3);
    EXPECT_TRUE(focusInGrid());
    EXPECT_EQ(q()->State(), dsBrowse);
    EXPECT_EQ(seen("SELECT name FROM public.towns WHERE id = 2"), value);
    // A click on a cell starts afresh.
    click(1, 1);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
  }
}

// The column grid's move buttons while a cell of the moved column is being edited: the typed
// text stays with its own column, the neighbour keeps its name and default, and the re-creation
// that the new order needs runs with one column of each name and each column's rows.
class TableColumnMove : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.BackupData = true;  // the re-creation asks nothing
    sql("CREATE TABLE public.moved (id int PRIMARY KEY, name text DEFAULT 'n', qty int DEFAULT 1);"
        "INSERT INTO public.moved VALUES (1, 'a', 10), (2, 'b', 20);");
  }
};

TEST_F(TableColumnMove, TheEditedTextMovesWithItsColumn) {
  const struct {
    const char* what;
    int col, row;  // the cell typed into
    const char* typed;
    bool up;               // the button clicked
    QStringList names;     // the names afterwards, in grid order
    QStringList defaults;  // their defaults as the grid shows them
    const char* rows;      // the table's rows after the compile
    const char* serverDefaults;
  } cases[] = {
      {"name typed, moved up",
       colName,
       3,
       "amount",
       true,
       {"id", "amount", "name"},
       {"", "1", "'n'::text"},
       "1:10:a,2:20:b",
       "id=,amount=1,name='n'::text"},
      {"default typed, moved down",
       colDefault,
       2,
       "'m'",
       false,
       {"id", "qty", "name"},
       {"", "1", "'m'"},
       "1:10:a,2:20:b",
       "id=,qty=1,name='m'::text"},
      {"name typed, moved down",
       colName,
       2,
       "label",
       false,
       {"id", "qty", "label"},
       {"", "1", "'n'::text"},
       "1:10:a,2:20:b",
       "id=,qty=1,label='n'::text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sql("DROP TABLE public.moved;"
        "CREATE TABLE public.moved (id int PRIMARY KEY, name text DEFAULT 'n', qty int DEFAULT 1);"
        "INSERT INTO public.moved VALUES (1, 'a', 10), (2, 'b', 20);");
    QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", "moved", omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(form.isNull());
    form->MdiWindow()->resize(900, 600);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    TqoStringGrid* grid = form->grdColumn;

    // A click on the cell opens its editor with the text selected; typing replaces it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(c.col, c.row).center());
    ASSERT_TRUE(QTest::qWaitFor(
        [grid] { return grid->InplaceEditor() && grid->InplaceEditor()->hasFocus(); }, 5000));
    grid->InplaceEditor()->selectAll();
    QTest::keyClicks(grid->InplaceEditor(), QString::fromUtf8(c.typed));
    QAction* move = c.up ? form->actColUp : form->actColDown;
    ASSERT_TRUE(QTest::qWaitFor([move] { return move->isEnabled(); }, 5000));
    QTest::mouseClick(c.up ? form->btnColUp : form->btnColDown, Qt::LeftButton);

    QStringList names, defaults;
    for (int r = 1; r <= 3; ++r) {
      names << grid->Cells(colName, r);
      defaults << grid->Cells(colDefault, r);
    }
    // A grid that lost a column is not compiled.
    ASSERT_EQ(names, c.names) << names.join(',').toStdString();
    EXPECT_EQ(defaults, c.defaults) << defaults.join(',').toStdString();
    EXPECT_EQ(grid->Row(), c.up ? c.row - 1 : c.row + 1);  // the moved column stays current

    withPreview([&] { form->actCompile->trigger(); });
    const QString ddl = previewed.join('\n');
    // The table made again has each column once, in the new order, and each takes its rows.
    QStringList created;
    const int create = previewed.indexOf("CREATE TABLE public.moved");
    ASSERT_GE(create, 0) << ddl.toStdString();
    for (int i = create + 2; i < previewed.size() && previewed[i] != ")"; ++i)
      if (!previewed[i].trimmed().startsWith("CONSTRAINT"))
        created << previewed[i].trimmed().section(' ', 0, 0);
    EXPECT_EQ(created, c.names) << created.join(',').toStdString() << "\n" << ddl.toStdString();
    EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.moved'::regclass"
                   " AND attnum > 0 ORDER BY attnum"),
              c.names)
        << ddl.toStdString();
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws(':', id, " + c.names[1].toStdString() + ", " +
                     c.names[2].toStdString() + "), ',' ORDER BY id) FROM public.moved"),
              c.rows);
    EXPECT_EQ(scalar("SELECT string_agg(attname || '=' || coalesce(pg_get_expr(d.adbin, "
                     "d.adrelid), ''), ',' ORDER BY attnum) FROM pg_attribute a LEFT JOIN "
                     "pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                     "WHERE a.attrelid = 'public.moved'::regclass AND a.attnum > 0"),
              c.serverDefaults);
    if (!form.isNull()) {
      form->SetModified(false);
      form->Close();
    }
    settle();
  }
}

}  // namespace
