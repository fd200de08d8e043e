// The editor data page on a small host editor: the SELECT statement built from the condition
// grid, the free condition and the sort cells, the quoting of conditions at a reload, the rows
// shown with the row limit, the condition history, the column choice and the panel's commands.
#include "editors/tables/qodatapage.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ffldlist.h"
#include "editors/tables/qotableform.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "tables_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace tvxtest;

namespace {

// A table or view editor reduced to its data page; its columns are read from the catalog.
class TDataHost : public TqoTableForm {
 public:
  // The kind decides both the caption word and the object name, so one class stands in for either
  // editor. The pages must exist before the layout is made, because the data page fills the whole
  // of the tab that AddPage returns.
  TDataHost(TfrmObject* owner, int kind)
      : TqoTableForm(owner, {kind, kind == ot::Table ? "TABLE" : "VIEW", 4, "DATAHOST"}) {
    setObjectName(kind == ot::Table ? "frmTableHost" : "frmViewHost");
    CreateStandardActions();
    CreateMenu({actCompile, actDelete});
    CreateCommandBar({actCompile, actDelete, actRefresh, actExit});
    CreateNamePanel({nfSchema, nfName});
    CreatePages();
    AddPage("tabDefine", "定義情報");
    tabData = AddPage("tabData", "データ");
    page = new TqoDataPage(this);
    auto* box = new QVBoxLayout(tabData);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    LayOut();
  }

  // Builds a host that already shows its data. The unique_ptr owns the form until the last step,
  // so an exception on the way deletes it; after release() the caller holds a plain pointer, which
  // the tests keep in a QPointer and never delete themselves. The names and Setup come before
  // ReloadPage because the column query reads the name fields. A top of 3 appears as "3" in the
  // row limit field.
  static TDataHost* Create(TfrmObject* owner, int kind, const QString& name, int top = 0) {
    auto form = std::make_unique<TDataHost>(owner, kind);
    form->InitForm();
    form->CreateTaskButton();
    form->cmbSchema->setEditText("public");
    form->txtName->setText(name);
    form->page->Setup(top, "public", name);
    form->SetIsNew(false);
    form->SetInitialPage(form->tabData);
    form->ReloadPage();
    form->Show();
    return form.release();
  }

  void ShowDefine() override {
    // Clears the modified mark on every way out, also when the catalog query throws, so that
    // filling the condition grid does not leave the form marked as changed.
    struct TEnd {
      TDataHost* form;
      ~TEnd() { form->SetModified(false); }
    } end{this};
    // Positive attnum leaves out the system columns, and attisdropped leaves out columns that are
    // gone but still have a catalog row. The NULL type modifier gives types without their length:
    // varchar(20) comes as "character varying".
    TFDQuery* q = Connection()->OpenSQL(
        "SELECT a.attname, format_type(a.atttypid, NULL) FROM pg_attribute a"
        " JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = :SCHEMA AND c.relname = :NAME AND a.attnum > 0"
        " AND NOT a.attisdropped ORDER BY a.attnum",
        {SchemaText(), NameText()});
    QStringList names, types;
    for (; !q->Eof(); q->Next()) {
      names << q->Fields()[0]->AsString();
      types << q->Fields()[1]->AsString();
    }
    q->Close();
    page->RebuildConditions(names, types);
  }

 protected:
  // The order matters on the data page: the cell editor is closed first, then the grid gets the
  // relation's present columns, and only then is the statement built and run. A column dropped
  // since the last load is therefore no longer asked for.
  void pagObjectChange() override {
    const bool data = ActivePage() == tabData;
    if (data) page->CloseConditionEditor();
    ShowDefine();
    if (data) page->OpenData();
  }

 public:
  TqoDataPage* page = nullptr;
};

class EditorDataPage : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so it has to be checked here
    // before the connection is used.
    if (HasFailure()) return;
    AppOption.WhereAutoQuote = true;
    AppOption.ShowWhereGrid = true;
    AppOption.CharacterSet = "UTF8";
    // Ten rows: names n1 to n10, and note is 'ev' for even ids and NULL for odd ones. "Code" has a
    // capital so that its quoting shows in conditions. The view depends on id and name, which
    // matters to a test that drops columns.
    sql("CREATE TABLE public.t (id int PRIMARY KEY, name varchar(20), \"Code\" text, note char(3));"
        "INSERT INTO public.t SELECT g, 'n' || g, 'c' || g, CASE WHEN g % 2 = 0 THEN 'ev' END"
        " FROM generate_series(1, 10) g;"
        "CREATE VIEW public.v AS SELECT id, name FROM public.t;");
  }

  // Fills the condition cells of one column's row.
  static void conditions(TqoDataPage* page, const QString& column, const QStringList& cells) {
    // Row 0 is the header and column 0 the column name, so cells[0] lands in grid column 1. A
    // short list leaves the remaining cells as they were, an empty one writes nothing, and an
    // unknown column is passed over silently.
    for (int row = 1; row < page->grdWhere->RowCount(); ++row)
      if (page->grdWhere->Cells(0, row) == column)
        for (int col = 0; col < cells.size(); ++col)
          page->grdWhere->SetCells(col + 1, row, cells[col]);
  }
  static QString cell(TqoDataPage* page, const QString& column, int col) {
    for (int row = 1; row < page->grdWhere->RowCount(); ++row)
      if (page->grdWhere->Cells(0, row) == column) return page->grdWhere->Cells(col, row);
    // A text no cell holds, so that a missing row is not taken for an empty cell.
    return "<no row>";
  }
  static void clearConditions(TqoDataPage* page) {
    // Columns 1 to 6 are equal, not equal, lower bound, upper bound, LIKE and sort. Column 0 keeps
    // the name by which the other helpers find the row.
    for (int row = 1; row < page->grdWhere->RowCount(); ++row)
      for (int col = 1; col <= 6; ++col) page->grdWhere->SetCells(col, row, QString());
    page->cmbWhere->setEditText(QString());
  }
  // Walks the query to its end and needs "id" among the columns shown.
  static QStringList shownIds(TqoDataPage* page) {
    QStringList ids;
    TFDQuery* q = page->fraData->qryData;
    for (q->First(); !q->Eof(); q->Next()) ids << q->FieldByName("id")->AsString();
    return ids;
  }
};

TEST_F(EditorDataPage, StatementFollowsTheConditionGridFreeConditionAndSortCells) {
  QPointer<TDataHost> host = TDataHost::Create(window, ot::Table, "t");
  TqoDataPage* page = host->page;
  const QString select = R"(SELECT "id", "name", "Code", "note" FROM "public"."t")";
  // The blanks in the expected texts count: a grid condition ends with one, so a free condition
  // after it is preceded by two. In the last case the line break before the closing bracket keeps
  // the "--" comment from swallowing the bracket.
  const struct {
    const char* column;
    QStringList cells;
    const char* free;
    QString expected;
  } cases[] = {
      {"id", {}, "", select},
      {"id", {"1", "2"}, "", select + " WHERE id = 1 AND id <> 2 "},
      {"id", {"", "", "1", "9"}, "", select + " WHERE id BETWEEN 1 AND 9 "},
      {"id", {"", "", "5"}, "", select + " WHERE id >= 5 "},
      {"id", {"", "", "", "5"}, "", select + " WHERE id <= 5 "},
      {"Code", {"", "", "", "", "'c%'"}, "", select + R"( WHERE "Code" LIKE 'c%' )"},
      {"id", {"1"}, "note IS NULL", select + " WHERE id = 1  AND (note IS NULL)"},
      {"id", {}, "note IS NULL", select + " WHERE (note IS NULL)"},
      {"id", {}, "id = 1 -- one", select + " WHERE (id = 1 -- one\n)"},
  };
  // One page serves all cases, so the cells of the previous case have to be emptied first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    clearConditions(page);
    conditions(page, c.column, c.cells);
    page->cmbWhere->setEditText(c.free);
    EXPECT_EQ(page->MakeSelectSQL(), c.expected);
  }

  // Sort cells: the numbers order the columns, DESC without a number comes first, other texts are
  // dropped; the cells are written anew with the positions.
  clearConditions(page);
  conditions(page, "id", {"", "", "", "", "", "2"});
  conditions(page, "name", {"", "", "", "", "", "1 desc"});
  conditions(page, "Code", {"", "", "", "", "", "x"});
  EXPECT_EQ(page->MakeSelectSQL(), select + R"( ORDER BY name DESC,id)");
  EXPECT_EQ(cell(page, "id", 6), "2");
  EXPECT_EQ(cell(page, "name", 6), "1 DESC");
  EXPECT_EQ(cell(page, "Code", 6), "");
  // The cells now read "1 DESC" for name and "2" for id. The bare Desc on note goes in front, so
  // note becomes 1, name moves to 2 and id to 3.
  conditions(page, "note", {"", "", "", "", "", "Desc"});
  EXPECT_EQ(page->MakeSelectSQL(), select + R"( ORDER BY note DESC,name DESC,id)");
  EXPECT_EQ(cell(page, "note", 6), "1 DESC");
  EXPECT_EQ(cell(page, "id", 6), "3");
}

TEST_F(EditorDataPage, CharacterConditionsAreQuotedAtTheNextLoad) {
  QPointer<TDataHost> table = TDataHost::Create(window, ot::Table, "t");
  TqoDataPage* page = table->page;
  // A value already in quotes stays as it is. The LIKE text n has no wildcard and becomes '%n%',
  // while e%v below brings its own and only gains the quotes.
  conditions(page, "name", {"n1", "'n2'", "", "", "n"});
  conditions(page, "note", {"", "", "", "", "e%v"});
  conditions(page, "Code", {"lower('C1')"});  // text is no character type of the list
  conditions(page, "id", {"5"});
  table->ReloadPage();
  EXPECT_EQ(cell(page, "name", 1), "'n1'");
  EXPECT_EQ(cell(page, "name", 2), "'n2'");
  EXPECT_EQ(cell(page, "name", 5), "'%n%'");
  EXPECT_EQ(cell(page, "note", 5), "'e%v'");
  EXPECT_EQ(cell(page, "Code", 1), "lower('C1')");
  EXPECT_EQ(cell(page, "id", 1), "5");

  // The view editors quote a LIKE text as it stands.
  QPointer<TDataHost> view = TDataHost::Create(window, ot::View, "v");
  conditions(view->page, "name", {"", "", "", "", "n"});
  view->ReloadPage();
  EXPECT_EQ(cell(view->page, "name", 5), "'n'");
}

TEST_F(EditorDataPage, RowsAreShownWithTheRowLimitAndTheConditionHistory) {
  QPointer<TDataHost> host = TDataHost::Create(window, ot::Table, "t", 3);
  TqoDataPage* page = host->page;
  EXPECT_EQ(page->txtRecord->text(), "3");
  EXPECT_TRUE(page->grdWhere->isVisibleTo(host));
  EXPECT_EQ(shownIds(page), (QStringList{"1", "2", "3"}));

  // Enter in the free condition reloads at once; the sort cell orders the rows.
  conditions(page, "id", {"", "", "", "", "", "desc"});
  page->cmbWhere->setEditText("note IS NOT NULL");
  QTest::keyClick(page->cmbWhere->lineEdit(), Qt::Key_Return);
  // Only even ids have a note, in descending order 10, 8, 6, 4, 2; the limit of 3 is applied after
  // sorting and keeps the first three.
  EXPECT_EQ(shownIds(page), (QStringList{"10", "8", "6"}));
  // The row limit is still 3 here but is not part of the statement text.
  EXPECT_EQ(page->fraData->SQL(),
            R"(SELECT "id", "name", "Code", "note" FROM "public"."t" WHERE (note IS NOT NULL))"
            R"( ORDER BY id DESC)");
  page->cmbWhere->setEditText("id < 3");
  page->btnExec->click();
  EXPECT_EQ(shownIds(page), (QStringList{"2", "1"}));

  // An empty limit shows every row; 0 is refused and nothing runs.
  page->txtRecord->setText("");
  QTest::keyClick(page->txtRecord, Qt::Key_Return);
  EXPECT_EQ(shownIds(page), (QStringList{"2", "1"}));
  // Two rows could not show that the limit is gone; without the condition all ten appear, more
  // than the earlier limit of 3.
  page->cmbWhere->setEditText("");
  page->btnExec->click();
  EXPECT_EQ(shownIds(page).size(), 10);
  page->txtRecord->setText("0");
  // Qt reports a focus widget only for an active window, and the check below needs one.
  QApplication::setActiveWindow(main.get());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QTest::keyClick(page->txtRecord, Qt::Key_Return);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "表示件数には1以上の整数を入力して下さい。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
  EXPECT_EQ(QApplication::focusWidget(), page->txtRecord);
  host->Close();
  ASSERT_TRUE(!isOpen(host));

  // The history of the object comes back newest first, each condition once.
  host = TDataHost::Create(window, ot::Table, "t");
  // "id < 3" was run more than once, yet it is listed once, and the run with an empty condition
  // left no entry.
  EXPECT_EQ(host->page->cmbWhere->count(), 2);
  EXPECT_EQ(host->page->cmbWhere->itemText(0), "id < 3");
  EXPECT_EQ(host->page->cmbWhere->itemText(1), "note IS NOT NULL");
  EXPECT_TRUE(host->page->cmbWhere->currentText().isEmpty());
  QTest::qWait(20);
  host->grab().save("/tmp/tvx_datapage.png");
}

TEST_F(EditorDataPage, ChosenColumnsFollowTheChooserAndTheTable) {
  QPointer<TDataHost> host = TDataHost::Create(window, ot::Table, "t");
  TqoDataPage* page = host->page;
  // Set up before the click, since the chooser is modal and the click does not return until the
  // handler has closed it.
  whenModal([](QWidget* dialog) {
    auto* chooser = qobject_cast<TfrmFieldList*>(dialog);
    ASSERT_NE(chooser, nullptr);
    chooser->btnDelAll->click();
    for (const char* name : {"note", "id"}) {
      // Without this the name added before could still be selected. Adding one at a time also
      // fixes the order, note before id, which differs from the table's.
      chooser->lstAll->clearSelection();
      chooser->lstAll->findItems(name, Qt::MatchExactly)[0]->setSelected(true);
      chooser->btnAdd->click();
    }
    chooser->btnSelect->click();
  });
  page->btnField->click();
  EXPECT_EQ(page->FShowFld, (QStringList{"note", "id"}));
  EXPECT_EQ(page->fraData->qryData->FieldCount(), 2);
  EXPECT_EQ(page->fraData->qryData->Fields()[0]->FieldName(), "note");

  // A chosen column that goes is forgotten; with none left every column is shown again.
  sql("DROP VIEW public.v; ALTER TABLE public.t DROP COLUMN note");
  // The view has to go because it uses id, and the server would refuse to drop that column later
  // on.
  host->ReloadPage();
  EXPECT_EQ(page->FShowFld, QStringList{"id"});
  sql("ALTER TABLE public.t DROP COLUMN id");
  host->ReloadPage();
  // The list is filled with the remaining columns rather than left empty.
  EXPECT_EQ(page->FShowFld, (QStringList{"name", "Code"}));
}

TEST_F(EditorDataPage, PanelCommandsClearCopyAndHideTheGrid) {
  QPointer<TDataHost> host = TDataHost::Create(window, ot::Table, "t");
  TqoDataPage* page = host->page;
  conditions(page, "id", {"1", "", "", "", "", "1"});
  ScriptedPrompts prompts;
  // Answers are used in the order of the prompts: OK for the clipboard message, No to the first
  // clearing, which must keep the cells, and Yes to the second.
  prompts.answer(IDOK).answer(IDNO).answer(IDYES);
  page->btnExecSQL->click();
  EXPECT_EQ(QApplication::clipboard()->text(),
            R"(SELECT "id", "name", "Code", "note" FROM "public"."t" WHERE id = 1  ORDER BY id)");
  EXPECT_EQ(prompts.asked()[0].Text,
            "指定した条件のSELECT文を、\r\nクリップボードに出力しました。");
  page->btnGrdWhereClear->click();
  EXPECT_EQ(cell(page, "id", 1), "1");
  page->btnGrdWhereClear->click();
  EXPECT_EQ(prompts.asked()[2].Text, "抽出条件・ソート順をクリアしますか？");
  EXPECT_EQ(prompts.asked()[2].Flags, MB_YESNO | MB_ICONQUESTION);
  for (int col = 1; col <= 6; ++col) EXPECT_EQ(cell(page, "id", col), "");
  EXPECT_EQ(cell(page, "id", 0), "id");

  // Hiding the grid takes its clear and copy buttons along, while the button that runs the query
  // stays.
  page->btnWhere->click();
  EXPECT_FALSE(page->grdWhere->isVisibleTo(host));
  EXPECT_FALSE(page->btnGrdWhereClear->isVisibleTo(host));
  EXPECT_FALSE(page->btnExecSQL->isVisibleTo(host));
  EXPECT_TRUE(page->btnExec->isVisibleTo(host));
}

}  // namespace
