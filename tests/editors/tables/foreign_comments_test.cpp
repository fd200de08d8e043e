// Comments kept in pg_description under another catalog with the same object id as a view, a
// materialized view or a table, or under another column number, are no comments of theirs: the
// editors show each object's own comment (or none), one row per column, and a table made anew
// copies each column once.
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qoviewform.h"
#include "support/prompts.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"

#include <QPointer>

using namespace tvxtest;

namespace {

// Rows planted straight into the catalog by the superuser: objoid the relation's oid, classoid
// another catalog's. A type and a routine never have the oid of a relation, so that no object
// of those catalogs owns them.
const char* const kPlanted = R"SQL(
CREATE TABLE public.orders (id int, name text, price numeric);
CREATE VIEW public.v_said AS SELECT id, name, price FROM public.orders;
COMMENT ON VIEW public.v_said IS 'the view';
COMMENT ON COLUMN public.v_said.name IS 'the name';
CREATE VIEW public.v_silent AS SELECT id, name FROM public.orders;
CREATE MATERIALIZED VIEW public.m_said AS SELECT id, name FROM public.orders;
COMMENT ON COLUMN public.m_said.id IS 'the id';
INSERT INTO pg_catalog.pg_description
  SELECT C.oid, K.catalog, S.subid, K.catalog::text || ' ' || S.subid
  FROM pg_catalog.pg_class C,
       (VALUES ('pg_catalog.pg_type'::regclass), ('pg_catalog.pg_proc'::regclass)) K(catalog),
       generate_series(0, 3) S(subid)
  WHERE C.oid IN ('public.v_said'::regclass, 'public.v_silent'::regclass,
                  'public.m_said'::regclass);
)SQL";

class ForeignComments : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.ShowColumnSource = false;
    sql(kPlanted);
  }
  // The rows of a column grid as "name|comment", up to its last row with a name.
  static QStringList columns(TqoStringGrid* grid, int commentColumn) {
    QStringList out;
    for (int row = 1; row < grid->RowCount() && !grid->Cells(0, row).isEmpty(); ++row)
      out << grid->Cells(0, row) + '|' + grid->Cells(commentColumn, row);
    return out;
  }
};

TEST_F(ForeignComments, ViewsShowTheirOwnCommentsOnly) {
  const struct {
    int kind;
    const char* name;
    const char* comment;
    QStringList columns;
  } cases[] = {
      {ot::View, "v_said", "the view", {"id|", "name|the name", "price|"}},
      {ot::View, "v_silent", "", {"id|", "name|"}},
      {ot::MView, "m_said", "", {"id|the id", "name|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TqoViewForm> form = qobject_cast<TqoViewForm*>(
        window->OpenObject(c.kind, "public", c.name, omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->txtComment->text(), QString::fromUtf8(c.comment));
    EXPECT_EQ(columns(form->grdColumn, 3), c.columns);
    form->Close();
    settle();
  }
}

// A table made anew (a column moved, its rows kept) copies its rows by the list of its columns:
// a comment under another catalog with the table's oid and a column's number, or a type of the
// name information_schema gives a column's type in another schema, must not name a column twice.
TEST_F(ForeignComments, ATableMadeAnewCopiesEachColumnOnce) {
  AppOption.BackupData = true;
  AppOption.DefaultAutoQuote = false;
  sql("CREATE TABLE public.kept (id int NOT NULL PRIMARY KEY, code text, qty int);"
      "INSERT INTO public.kept VALUES (1, 'a', 10), (2, 'b', 20);"
      "INSERT INTO pg_catalog.pg_description VALUES"
      "  ('public.kept'::regclass, 'pg_catalog.pg_proc'::regclass, 2, 'planted'),"
      "  ('public.kept'::regclass, 'pg_catalog.pg_type'::regclass, 2, 'planted');"
      "CREATE SCHEMA other; CREATE DOMAIN other.integer AS bigint;");
  QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
      window->OpenObject(ot::Table, "public", "kept", omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  form->grdColumn->FocusCell(colName, 3, true);
  form->UpdateActions();
  form->actColUp->trigger();
  ASSERT_TRUE(form->IsRecreate());
  // A failed run goes to its end and its window closes: the log tells what failed.
  ScriptedPrompts prompts;
  const QStringList log = RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  EXPECT_EQ(prompts.count(), 0) << prompts.asked().value(0).Text.toStdString();
  EXPECT_FALSE(log.join('\n').contains(QStringLiteral("《エラー》"))) << joined(log);
  EXPECT_FALSE(form && form->Modified()) << "the compile did not go through";
  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.kept'::regclass"
                 " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            (QStringList{"id", "qty", "code"}));
  EXPECT_EQ(scalar("SELECT string_agg(id || ':' || code || ':' || qty, ',' ORDER BY id)"
                   " FROM public.kept"),
            "1:a:10,2:b:20");
  if (form) {
    form->SetModified(false);
    form->Close();
  }
}

}  // namespace
