// The policy script on the test server: policies of every command, for a role and for PUBLIC,
// restrictive ones and commented ones, scripted, dropped and run again: the catalogs hold the
// same policies afterwards.
#include "editors/tables/fpolicy.h"
#include "platform/db/sqlscan.h"
#include "tables_fixture.h"

using namespace tvxtest;

namespace {

// The names and texts need care in quoting: a name with a blank and an apostrophe, one whose own
// quotes are part of it, a semicolon inside a literal and an apostrophe in a comment. The policy
// alls names no command, role or kind, so it takes the defaults: ALL, PUBLIC and permissive.
const char* const kPolicies = R"SQL(
CREATE ROLE tvx_policy_role NOLOGIN;
CREATE TABLE public.sec (id int, owner name, v text);
ALTER TABLE public.sec ENABLE ROW LEVEL SECURITY;
CREATE POLICY sel ON public.sec FOR SELECT USING (owner = current_user);
CREATE POLICY "ins a'b" ON public.sec FOR INSERT TO tvx_policy_role WITH CHECK (v <> 'a;b');
CREATE POLICY upd ON public.sec AS RESTRICTIVE FOR UPDATE TO tvx_policy_role
  USING (id > 0) WITH CHECK (id > 1);
CREATE POLICY del ON public.sec FOR DELETE USING (true);
CREATE POLICY alls ON public.sec USING (id <> 3) WITH CHECK (id <> 4);
COMMENT ON POLICY alls ON public.sec IS 'ポリシー''s';
CREATE POLICY """qt""" ON public.sec FOR SELECT USING (id > 5);
COMMENT ON POLICY """qt""" ON public.sec IS 'quoted';
)SQL";

// One line of text per policy, so that two states compare as string lists; del gives
// "del|d|true|PUBLIC|true||". Role oid 0 in polroles stands for PUBLIC, the roles are sorted so
// that their order doesn't count, and coalesce keeps a missing expression or comment from turning
// the whole line null.
const char* const kCatalog =
    "SELECT P.polname || '|' || P.polcmd::text || '|' || P.polpermissive::text || '|' ||"
    " array_to_string(ARRAY(SELECT CASE WHEN r = 0 THEN 'PUBLIC' ELSE r::regrole::text END"
    " FROM unnest(P.polroles) r ORDER BY 1), ',') || '|' ||"
    " coalesce(pg_get_expr(P.polqual, P.polrelid), '') || '|' ||"
    " coalesce(pg_get_expr(P.polwithcheck, P.polrelid), '') || '|' ||"
    " coalesce(obj_description(P.oid, 'pg_policy'), '')"
    " FROM pg_policy P WHERE P.polrelid = 'public.sec'::regclass ORDER BY P.polname";

class PolicyScript : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    // Roles belong to the whole server, not to one database: one left by a broken-off run would
    // make CREATE ROLE fail.
    sql("DROP ROLE IF EXISTS tvx_policy_role");
    sql(kPolicies);
  }
  void TearDown() override {
    // The table goes first, since the server refuses to drop a role that a policy still names.
    sql("DROP TABLE IF EXISTS public.sec; DROP ROLE IF EXISTS tvx_policy_role");
    TablesTest::TearDown();
  }
  // "qt" with its quotes is a name of its own, not the name qt.
  const QStringList names{"sel", "ins a'b", "upd", "del", "alls", "\"qt\""};
};

TEST_F(PolicyScript, EveryPolicyComesBackWhole) {
  const QStringList before = rows(kCatalog);
  ASSERT_EQ(before.size(), 6);
  QStringList all;
  for (const QString& name : names) all << script(ot::Policy, "public", name, "sec");
  const QString text = all.join(u'\n');
  EXPECT_TRUE(text.contains("AS RESTRICTIVE")) << text.toStdString();
  EXPECT_TRUE(text.contains("TO tvx_policy_role")) << text.toStdString();
  // The names need quoting here: "qt" with its quotes is written """qt""". Dropping a policy drops
  // its comment too, so only the script can bring it back.
  for (const QString& name : names)
    sql("DROP POLICY " + fd::QuoteIdent(name).toStdString() + " ON public.sec");
  ASSERT_TRUE(rows(kCatalog).isEmpty());
  sql(text.toStdString());
  EXPECT_EQ(rows(kCatalog), before);
}

}  // namespace
