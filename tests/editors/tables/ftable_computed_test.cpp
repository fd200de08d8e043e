// Computed (generated) columns in the table editor on the test server: the grid shows how a
// column keeps its values (STORED, or VIRTUAL from PostgreSQL 18), a new table or column takes
// either, a change the server can make in place is made by ALTER and any other by a new table
// that keeps the rows, and the data page never writes to a computed column.
#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "services/qosub_options.h"
#include "tables_fixture.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

class ComputedColumns : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.BackupData = true;
    AppOption.DefaultAutoQuote = false;
    closer = std::make_unique<TStoppedRunCloser>(main.get());
    // Stored columns on every server, virtual ones from 18 on.
    sql("CREATE TABLE public.item (id int PRIMARY KEY, a int,"
        " twice int GENERATED ALWAYS AS (a * 2) STORED" +
        std::string(virtual18() ? ", thrice int GENERATED ALWAYS AS (a * 3) VIRTUAL" : "") +
        ");"
        "INSERT INTO public.item (id, a) VALUES (1, 10), (2, NULL);");
  }

  void TearDown() override {
    // Every compile of a test went through: none stopped on an error.
    if (closer) {
      EXPECT_EQ(closer->logs, QStringList{});
    }
    closer.reset();
    TablesTest::TearDown();
  }

  static bool virtual18() { return serverMajor() >= 18; }
  std::unique_ptr<TStoppedRunCloser> closer;

  TfrmTable* open(const QString& name, TOpenMode mode = omDefine) {
    return qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", name, mode, false, 0, -1, QString()));
  }
  static int rowOf(TfrmTable* form, const QString& column) {
    for (int row = 1; row <= form->LastDataRow(); ++row)
      if (form->grdColumn->Cells(colName, row) == column) return row;
    ADD_FAILURE() << "no column " << column.toStdString();
    return 0;
  }
  // An edit of a cell as the user makes it, taken over when the user moves on.
  static void edit(TfrmTable* form, int col, int row, const QString& text) {
    form->grdColumn->FocusCell(col, row, true);
    TqoInplaceEditor* editor = form->grdColumn->InplaceEditor();
    if (editor && !editor->isHidden())
      editor->setText(text);
    else
      form->grdColumn->SetEditText(col, row, text);
    form->grdColumn->FocusCell(colComment, row, true);
  }
  static void setDefault(TfrmTable* form, const QString& column, const QString& text) {
    edit(form, colDefault, rowOf(form, column), text);
  }
  QString oid() const { return scalar("SELECT 'public.item'::regclass::oid"); }
  QString rowsNow() const {
    return scalar("SELECT string_agg(x::text, ' ' ORDER BY id) FROM public.item x");
  }
  QString generation(const std::string& column) const {
    return scalar(
        "SELECT attgenerated::text || ':' || pg_get_expr(adbin, adrelid) FROM pg_attribute "
        "JOIN pg_attrdef ON adrelid = attrelid AND adnum = attnum WHERE attrelid = "
        "'public.item'::regclass AND attname = '" +
        column + "'");
  }
};

TEST_F(ComputedColumns, TheGridShowsHowAColumnKeepsItsValuesAndTheScriptSaysSo) {
  QPointer<TfrmTable> form = open("item");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->grdColumn->Cells(colDefault, rowOf(form, "twice")),
            "GENERATED ALWAYS AS ((a * 2)) STORED");
  if (virtual18()) {
    EXPECT_EQ(form->grdColumn->Cells(colDefault, rowOf(form, "thrice")),
              "GENERATED ALWAYS AS ((a * 3)) VIRTUAL");
  }
  form->Close();

  // The script makes the same columns again.
  const QStringList text = script(ot::Table, "public", "item");
  sql("DROP TABLE public.item");
  sql(text.join('\n').toStdString());
  EXPECT_EQ(generation("twice"), "s:(a * 2)") << joined(text);
  if (virtual18()) {
    EXPECT_EQ(generation("thrice"), "v:(a * 3)") << joined(text);
  }
}

// A new expression of the same kind is ALTER's where the server has SET EXPRESSION (17); how a
// column keeps its values, or whether it is computed at all, only a new table changes. The rows
// stay either way.
TEST_F(ComputedColumns, AChangeIsMadeInPlaceWhereTheServerCanAndOtherwiseByANewTable) {
  const QString before = rowsNow();
  const QString table = oid();
  QPointer<TfrmTable> form = open("item");
  ASSERT_FALSE(form.isNull());
  setDefault(form, "twice", "GENERATED ALWAYS AS ((a * 20)) STORED");
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_FALSE(form->Modified()) << joined(previewed);
  EXPECT_EQ(generation("twice"), "s:(a * 20)") << joined(previewed);
  const bool inPlace = serverMajor() >= 17;
  EXPECT_EQ(previewed.join('\n').contains("SET EXPRESSION AS ((a * 20))"), inPlace)
      << joined(previewed);
  EXPECT_EQ(oid() == table, inPlace) << joined(previewed);
  EXPECT_EQ(scalar("SELECT twice FROM public.item WHERE id = 1"), "200");

  // A plain column becomes a computed one: a new table, with the other columns' rows.
  setDefault(form, "a", "GENERATED ALWAYS AS ((id + 5)) STORED");
  ASSERT_TRUE(form->IsRecreate());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);  // every change taken back
    form->actRefresh->trigger();
  }
  ASSERT_FALSE(form->Modified());
  if (virtual18()) {
    // Virtual to stored: a new table that computes and keeps the values.
    setDefault(form, "thrice", "GENERATED ALWAYS AS ((a * 3)) STORED");
    ASSERT_TRUE(form->IsRecreate());
    form->actCompile->trigger();
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(generation("thrice"), "s:(a * 3)");
    EXPECT_EQ(scalar("SELECT thrice FROM public.item WHERE id = 1"), "30");
    EXPECT_NE(oid(), table);
  }
  EXPECT_EQ(rowsNow().replace("200", "20"), before);
  form->Close();
}

// A new table and a new column take either kind as typed in the default cell.
TEST_F(ComputedColumns, ANewTableAndANewColumnTakeEitherKind) {
  QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
      window->OpenObject(ot::Table, "public", QString(), omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  form->txtName->setText("made");
  const QString kind = virtual18() ? "VIRTUAL" : "STORED";
  const QList<QStringList> columns = {{"a", "integer", ""},
                                      {"b", "integer", "GENERATED ALWAYS AS ((a + 1)) " + kind}};
  for (int i = 0; i < columns.size(); ++i) {
    edit(form, colName, i + 1, columns[i][0]);
    edit(form, colType, i + 1, columns[i][1]);
    if (!columns[i][2].isEmpty()) edit(form, colDefault, i + 1, columns[i][2]);
  }
  form->actCompile->trigger();
  EXPECT_FALSE(form->IsNew());
  EXPECT_EQ(scalar("SELECT attgenerated FROM pg_attribute WHERE attrelid = 'public.made'::regclass"
                   " AND attname = 'b'"),
            virtual18() ? "v" : "s");
  form->Close();

  form = open("item");
  ASSERT_FALSE(form.isNull());
  const int last = form->LastDataRow() + 1;
  edit(form, colName, last, "plus");
  edit(form, colType, last, "integer");
  edit(form, colDefault, last, "GENERATED ALWAYS AS ((a + 1)) " + kind);
  ASSERT_FALSE(form->IsRecreate());
  form->actCompile->trigger();
  EXPECT_EQ(scalar("SELECT plus FROM public.item WHERE id = 1"), "11");
  form->Close();
}

// The data page inserts and updates rows of a table with computed columns: what it writes are
// the other columns, and the server computes the rest.
TEST_F(ComputedColumns, TheDataPageWritesTheOtherColumnsOnly) {
  QPointer<TfrmTable> form = open("item", omData);
  ASSERT_FALSE(form.isNull());
  TfraData* frame = form->fraDataPage->fraData;
  TFDQuery* q = frame->qryData;
  ASSERT_TRUE(q->Active());
  EXPECT_TRUE(q->FieldByName("twice")->ReadOnly());
  if (virtual18()) {
    EXPECT_TRUE(q->FieldByName("thrice")->ReadOnly());
  }
  QApplication::setActiveWindow(form);

  frame->btnIns->click();
  q->FieldByName("id")->SetAsString("3");
  q->FieldByName("a")->SetAsString("7");
  QTest::keyClick(frame->grdData1, Qt::Key_Down);
  EXPECT_EQ(scalar("SELECT twice FROM public.item WHERE id = 3"), "14");

  for (q->First(); !q->Eof() && q->FieldByName("id")->AsInteger() != 1; q->Next()) {
  }
  ASSERT_FALSE(q->Eof());
  q->Edit();
  q->FieldByName("a")->SetAsString("5");
  q->Post();
  EXPECT_EQ(scalar("SELECT twice FROM public.item WHERE id = 1"), "10");
  if (virtual18()) {
    EXPECT_EQ(scalar("SELECT thrice FROM public.item WHERE id = 3"), "21");
  }
  form->Close();
}

}  // namespace
