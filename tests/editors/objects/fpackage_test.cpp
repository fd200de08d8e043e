// EnterpriseDB packages in the program source editor, read from catalogs simulated in the test
// database: the head and body text, script output, and the skeleton of a new package.
#include "programs_fixture.h"

#include <QFocusEvent>

using namespace tvxtest;

namespace {

// Packages are schemas with a parent schema; their sources come from two catalog functions. The
// parent is a function of the catalog's row (n.nspparent reads as nspparent(n) where the catalog
// has no such column) in a schema on the window connection's search path.
const char* const kPackages = R"SQL(
CREATE SCHEMA app;
CREATE SCHEMA pkg_a;
CREATE SCHEMA edbsim;
CREATE FUNCTION edbsim.nspparent(n pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS $$SELECT CASE WHEN n.nspname = 'pkg_a' THEN 'app'::regnamespace::oid ELSE 0::oid END$$;
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT E'CREATE OR REPLACE PACKAGE pkg_a IS\n  counter integer;\nEND pkg_a'$$;
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT E'CREATE OR REPLACE PACKAGE BODY pkg_a IS\r\n'
              '  PROCEDURE bump IS BEGIN counter := counter + 1; END;\r\nEND pkg_a'$$;
)SQL";

class PackageSource : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    sql(kPackages);
    window->dbsMain->ExecSQL("SET search_path = edbsim, pg_catalog, public");
  }
};

TEST_F(PackageSource, HeadAndBodyReadAsOneText) {
  QPointer<TfrmSource> form = openSource(ot::Package, "pkg_a", -1, omSource, "app");
  ASSERT_FALSE(form.isNull());
  const QStringList text = {"CREATE OR REPLACE PACKAGE app.pkg_a IS",
                            "  counter integer;",
                            "END pkg_a",
                            ";",
                            "",
                            "CREATE OR REPLACE PACKAGE BODY app.pkg_a IS",
                            "  PROCEDURE bump IS BEGIN counter := counter + 1; END;",
                            "END pkg_a",
                            ";"};
  EXPECT_EQ(lines(form->txtSource), text);
  EXPECT_TRUE(form->L_bPLPGSQL);
  EXPECT_EQ(form->L_intOID, scalar("SELECT 'pkg_a'::regnamespace::oid").toInt());
  EXPECT_TRUE(form->windowTitle().startsWith("PACKAGE - app.pkg_a @ "));
  EXPECT_EQ(form->L_sPreSignature, "APP.PKG_A");
  EXPECT_EQ(form->mnuObject->title(), "PACKAGE(&O)");

  // Script output without schemas: both CREATE lines lose it.
  ScriptOption.Owner = 2;
  QStringList scripted = text;
  scripted[0] = "CREATE OR REPLACE PACKAGE pkg_a IS";
  scripted[5] = "CREATE OR REPLACE PACKAGE BODY pkg_a IS";
  EXPECT_EQ(script(ot::Package, "app", "pkg_a"), scripted);
  // A package that is not there: no window, its message once.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_EQ(openSource(ot::Package, "pkg_b", -1, omSource, "app"), nullptr);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "定義情報を読み込めませんでした。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONERROR);
}

TEST_F(PackageSource, NewPackageSkeletonFollowsTheNameInHeadAndBody) {
  QPointer<TfrmSource> form = openSource(ot::Package, "", -1, omSource, "app");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "PACKAGE - 新規");
  const auto leaveWith = [](QLineEdit* edit, const QString& text) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &in);
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
  };
  leaveWith(form->txtName, "ledger");
  leaveWith(form->txtName, "journal");
  const QStringList text = lines(form->txtSource);
  EXPECT_EQ(text.filter("CREATE PACKAGE").size(), 2);
  EXPECT_EQ(text.value(0), "CREATE PACKAGE app.journal");
  EXPECT_TRUE(text.contains("CREATE PACKAGE BODY app.journal"));
  EXPECT_TRUE(text.filter("ledger").isEmpty());
}

}  // namespace
