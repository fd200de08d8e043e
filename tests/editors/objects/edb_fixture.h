// The EnterpriseDB catalogs of synonyms and database links, simulated in the test database so
// that the reading code runs for real: the tables stand in pg_catalog, where the statements
// name them. Their DDL (CREATE SYNONYM, CREATE DATABASE LINK) exists only on EnterpriseDB servers
// and is checked as text.
#pragma once

#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "security_fixture.h"
#include "services/qosub_tooloptions.h"
#include "support/prompts.h"
#include "workspace/fddlpreview.h"
#include "workspace/neighbours.h"

#include <QPointer>
#include <QPushButton>

namespace tvxtest {

// Packages are namespaces with a parent and routines carry their kind in protype: columns the
// catalog here lacks, read as functions of the catalog's row (the program names them with the
// catalog's alias, n.nspparent, which the server takes for nspparent(n) where no column is), in
// a schema on the window connection's search path.
inline const char* const kEnterpriseDBCatalogs = R"SQL(
CREATE SCHEMA edbsim;
CREATE FUNCTION edbsim.nspparent(pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS 'SELECT 0::oid';
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION edbsim.protype(p pg_catalog.pg_proc) RETURNS "char" LANGUAGE sql
  AS $$SELECT CASE p.prokind WHEN 'p' THEN '1' ELSE '0' END::"char"$$;
-- Before 13 only the server's start allows it (the sandbox does).
SELECT set_config('allow_system_table_mods', 'on', false)
  WHERE current_setting('allow_system_table_mods') <> 'on';
CREATE TABLE pg_catalog.pg_synonym (oid oid, synname name, synnamespace oid, synowner oid,
                                    synobjschema name, synobjname name, synlink text);
CREATE TABLE pg_catalog.edb_dblink (oid oid, lnkname name, lnkowner oid, lnkispublic boolean,
                                    lnktype smallint, lnkuser name, lnkconnstr text);
)SQL";

class EnterpriseDBTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (HasFailure()) return;
    sql(kEnterpriseDBCatalogs);
    window->g_bPostgresPlus = true;
    window->dbsMain->ExecSQL("SET search_path = edbsim, pg_catalog, public");
  }

  // The lines the preview of the next compile shows; the preview is cancelled, so nothing runs.
  QStringList previewOf(const std::function<void()>& compile) {
    AppOption.ShowDDL = true;
    QStringList shown;
    whenModal([&](QWidget* dialog) {
      auto* preview = qobject_cast<TfrmDDLPreview*>(dialog);
      ASSERT_NE(preview, nullptr);
      for (int i = 0; i < preview->txtLog->Lines().Count(); ++i)
        shown << preview->txtLog->Lines()[i];
      preview->btnCancel->click();
    });
    compile();
    AppOption.ShowDDL = false;
    return shown;
  }

  static QStringList lines(const TqoMemo* memo) {
    QStringList out;
    for (int i = 0; i < memo->Lines().Count(); ++i) out << memo->Lines()[i];
    return out;
  }

  // The script the connection window writes for one object of a schema.
  QString scriptOf(int kind, const QString& schema, const QString& name) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(
        window->OutputScript(kind, schema, name, buffer, QString(), QString(), -1, QString()));
    return ScriptBufferText(buffer.data());
  }

  // A refused command: exactly one warning with Text, then a silent abort.
  template <class F>
  static void refused(F&& command, const QString& text) {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(command(), EAbort) << text.toStdString();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, text);
    EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  }
};

}  // namespace tvxtest
