// The table editors' ファイル保存 after the user set another search path on the connection: the
// file pins the empty path and names everything with its schema, so the server's texts in it
// (defaults, checks, generated columns, partition keys, index keys) must name with theirs what
// the user's path found, or the replay fails or reads other objects.
#include "controls/qostdctl.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "tables_fixture.h"
#include "workspace/fobject.h"

#include <QFile>
#include <QPointer>

using namespace tvxtest;

namespace {

const char* const kObjects = R"SQL(
CREATE SCHEMA app;
CREATE FUNCTION public.pf(i int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT i + 1';
CREATE DOMAIN public.dpos AS int CHECK (VALUE > 0);
CREATE TABLE app.t (
  id int PRIMARY KEY DEFAULT pf(1),
  n dpos CHECK (n < pf(100)),
  g int GENERATED ALWAYS AS (pf(id)) STORED
);
CREATE INDEX t_expr ON app.t (pf(n));
CREATE TABLE app.p (k int, v int DEFAULT pf(0)) PARTITION BY RANGE (pf(k));
)SQL";

class TableFileSave : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql(kObjects);
    // The user's own path, set on the window's connection as the SQL window sets it.
    window->ExecuteSQL(QStringLiteral("SET search_path TO app, public"));
  }

  // ファイル保存 of the editor into the file; the text written.
  std::string save(TqoTableForm* form) {
    const QString file = currentEnvironment().root() + "/saved.sql";
    QFile::remove(file);
    whenModal([&](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      files->findChild<QLineEdit*>("fileNameEdit")->setText(file);
      QMetaObject::invokeMethod(files, "accept");
    });
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actSave->trigger();
    EXPECT_EQ(prompts.count(), 1);
    QFile saved(file);
    EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
    return saved.readAll().toStdString();
  }

  // What the server holds of the object, to compare before and after a replay.
  std::string definitionOf(const std::string& sql) const { return observer().scalar(sql); }
};

// Each object is saved from its editor, dropped, and its file run again by a session whose path
// finds nothing of app or public: it must make the object as it was.
TEST_F(TableFileSave, ASavedFileReplaysWhateverPathTheUserHadSet) {
  struct Case {
    int Kind;
    const char* Name;
    const char* Drop;
    const char* Definition;  // what the server holds of the object, read with every schema named
  };
  const Case cases[] = {
      {ot::Index, "t_expr", "DROP INDEX app.t_expr",
       "SELECT pg_catalog.pg_get_indexdef('app.t_expr'::regclass)"},
      {ot::Table, "t", "DROP TABLE app.t",
       "SELECT pg_catalog.string_agg(A.attname || ' ' || pg_catalog.format_type(A.atttypid, "
       "A.atttypmod) || ' ' || coalesce(pg_catalog.pg_get_expr(D.adbin, D.adrelid), ''), ', ' "
       "ORDER BY A.attnum) || ' / ' || (SELECT pg_catalog.string_agg(pg_catalog."
       "pg_get_constraintdef(C.oid), ', ' ORDER BY C.conname) FROM pg_catalog.pg_constraint C "
       "WHERE C.conrelid = 'app.t'::regclass) FROM pg_catalog.pg_attribute A LEFT JOIN "
       "pg_catalog.pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum WHERE "
       "A.attrelid = 'app.t'::regclass AND A.attnum > 0 AND NOT A.attisdropped"},
      {ot::Table, "p", "DROP TABLE app.p",
       "SELECT pg_catalog.pg_get_partkeydef('app.p'::regclass) || ' / ' || "
       "pg_catalog.pg_get_expr(D.adbin, D.adrelid) FROM pg_catalog.pg_attrdef D WHERE D.adrelid "
       "= 'app.p'::regclass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Read where every schema is named: the same text whatever the session's path.
    PgConn reader = db->connect();
    reader.exec("SET search_path = ''");
    const std::string before = reader.scalar(c.Definition);
    ASSERT_FALSE(before.empty());

    QPointer<TqoTableForm> form = qobject_cast<TqoTableForm*>(
        window->OpenObject(c.Kind, "app", c.Name, omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(form.isNull());
    const std::string text = save(form);
    form->Close();
    settle();
    // The user's path is the connection's again.
    TFDQuery* path = window->OpenSQL(QStringLiteral("SHOW search_path"));
    EXPECT_EQ(path->Fields()[0]->AsString(), "app, public");
    path->Close();

    sql(c.Drop);
    PgConn replay = db->connect();
    replay.exec("SET search_path = pg_catalog");
    ASSERT_NO_THROW(replay.exec(text)) << text;
    EXPECT_EQ(reader.scalar(c.Definition), before) << text;
  }
}

}  // namespace
