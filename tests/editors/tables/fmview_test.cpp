// The materialized-view editor on the test server: its script with and without data, REFRESH,
// a tablespace moved in place, the source page re-creating it with its indexes and privileges, a
// new one from its skeleton, and delete with CASCADE.
#include "editors/tables/fmview.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rstorage.h"
#include "platform/exceptions.h"
#include "services/qosub_options.h"
#include "tables_fixture.h"

#include <QTest>

using namespace tvxtest;

namespace {

const char* const kMViews = R"SQL(
CREATE TABLE public.orders (id int, name text);
INSERT INTO public.orders VALUES (1, 'a'), (2, 'b');
CREATE MATERIALIZED VIEW public.m_orders AS SELECT id, name FROM public.orders WITH NO DATA;
COMMENT ON MATERIALIZED VIEW public.m_orders IS 'snapshot';
CREATE INDEX m_orders_id ON public.m_orders (id);
GRANT SELECT ON public.m_orders TO tvx_bob;
)SQL";

class MViewEditor : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.ShowStorageSource = false;
    ScriptOption.Storage = false;
    ScriptOption.ViewCol = false;
    sql(kMViews);
  }
  TfrmMView* open(const QString& name, TOpenMode mode = omDefine) {
    return qobject_cast<TfrmMView*>(
        window->OpenObject(ot::MView, "public", name, mode, false, 0, -1, QString()));
  }
  // The query as a script that names the view with its schema writes it: with the schemas of
  // what it uses, as an empty search path gives them.
  QStringList definition() {
    QString text = QString::fromStdString(
                       observer().scalar("SET search_path = ''; "
                                         "SELECT pg_get_viewdef('public.m_orders'::regclass)"))
                       .trimmed();
    text.chop(1);
    return SplitLines(text);
  }
};

// The columns are shown as the view editor shows them: a time type whole with its precision, a
// length apart, and the type column as wide as its longest type.
TEST_F(MViewEditor, ColumnsShowTheirTypesWhole) {
  sql("CREATE MATERIALIZED VIEW public.m_types AS SELECT now()::timestamptz(2) AS ts,"
      " 'x'::varchar(10) AS v, 1.5::numeric(8,2) AS n");
  QPointer<TfrmMView> form = open("m_types");
  ASSERT_TRUE(form);
  const auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < 3; ++c) cells << form->grdColumn->Cells(c, r);
    return cells;
  };
  EXPECT_EQ(row(1), (QStringList{"ts", "timestamp(2) with time zone", ""}));
  EXPECT_EQ(row(2), (QStringList{"v", "character varying", "10"}));
  EXPECT_EQ(row(3), (QStringList{"n", "numeric", "8,2"}));
  EXPECT_GE(form->grdColumn->ColWidths(1),
            form->grdColumn->fontMetrics().horizontalAdvance("timestamp(2) with time zone"));
  form->close();
}

TEST_F(MViewEditor, ScriptsWithAndWithoutDataAndRefresh) {
  const QStringList tail{"COMMENT ON MATERIALIZED VIEW public.m_orders IS 'snapshot'", ";"};
  EXPECT_EQ(script(ot::MView, "public", "m_orders"),
            (QStringList{"CREATE MATERIALIZED VIEW public.m_orders", "AS"} + definition() +
             QStringList{"WITH NO DATA", ";"} + tail));

  QPointer<TfrmMView> form = open("m_orders");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->txtComment->text(), "snapshot");
  EXPECT_EQ(form->grdColumn->Cells(0, 2), "name");
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_mview.png");
  ScriptedPrompts prompts;
  prompts.answer(IDYES, {false}).answer(IDOK);
  form->actSendCommand->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "REFRESHコマンドを送信しますか？");
  EXPECT_EQ(prompts.asked()[1].Text, "REFRESHコマンドを送信しました。");
  EXPECT_EQ(scalar("SELECT count(*) FROM public.m_orders"), "2");
  EXPECT_EQ(script(ot::MView, "public", "m_orders"),
            (QStringList{"CREATE MATERIALIZED VIEW public.m_orders", "AS"} + definition() +
             QStringList{";"} + tail));
}

TEST_F(MViewEditor, TablespaceInPlaceAndTheSourcePageRecreatesWithIndexesAndGrants) {
  const QString ts = tablespace();
  QPointer<TfrmMView> form = open("m_orders");
  ASSERT_FALSE(form.isNull());
  form->SetActivePage(form->tabStorage);
  form->fraStorage->cmbTBS->setEditText(ts);
  ASSERT_TRUE(form->Modified());
  form->UpdateActions();
  ASSERT_TRUE(form->actCompile->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed,
            (QStringList{"ALTER MATERIALIZED VIEW public.m_orders SET TABLESPACE " + ts, ";"}));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "コンパイルは正常に終了しました。");
  EXPECT_EQ(scalar("SELECT t.spcname FROM pg_class c JOIN pg_tablespace t ON t.oid ="
                   " c.reltablespace WHERE c.relname = 'm_orders'"),
            ts);

  // An unchanged source page still drops and creates it; its index and grants come back, the right
  // to refresh it (MAINTAIN, from PostgreSQL 17 on) among them.
  if (serverMajor() >= 17) sql("GRANT MAINTAIN ON public.m_orders TO tvx_alice WITH GRANT OPTION");
  form->SetActivePage(form->tabSource);
  const QString before = scalar("SELECT 'public.m_orders'::regclass::oid");
  prompts.answer(IDOK);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_FALSE(previewed.join('\n').contains("DROP")) << joined(previewed);
  EXPECT_NE(scalar("SELECT 'public.m_orders'::regclass::oid"), before);
  EXPECT_EQ(scalar("SELECT pg_get_indexdef('public.m_orders_id'::regclass)"),
            "CREATE INDEX m_orders_id ON public.m_orders USING btree (id)");
  EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_bob', 'public.m_orders', 'SELECT')"), "t");
  if (serverMajor() >= 17) {
    EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_alice', 'public.m_orders', 'MAINTAIN WITH "
                     "GRANT OPTION')"),
              "t");
  }
  EXPECT_EQ(scalar("SELECT obj_description('public.m_orders'::regclass, 'pg_class')"), "snapshot");

  // A failing text leaves it as it was, with the server's message.
  form->txtSource->Lines().SetText("CREATE MATERIALIZED VIEW public.m_orders AS SELECT no_such");
  prompts.answer(IDOK);
  withPreview([&] { form->actCompile->trigger(); });
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_TRUE(prompts.asked()[2].Text.contains("no_such")) << prompts.asked()[2].Text.toStdString();
  EXPECT_EQ(prompts.asked()[2].Flags, MB_ICONERROR);
  EXPECT_EQ(scalar("SELECT to_regclass('public.m_orders_id') IS NOT NULL"), "t");
  form->SetModified(false);
}

TEST_F(MViewEditor, ANewOneFromItsSkeletonAndDeleteWithCascade) {
  QPointer<TfrmMView> form = open("");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "MATERIALIZED VIEW - 新規");
  form->txtName->setText("m_new");
  form->SourceSkeleton(false);
  EXPECT_EQ(form->SourceLines(),
            (QStringList{"CREATE MATERIALIZED VIEW public.m_new", "AS SELECT"}));
  form->txtSource->Lines().SetText("CREATE MATERIALIZED VIEW public.m_new AS SELECT 1 AS one");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();  // no preview for a new one
  EXPECT_EQ(scalar("SELECT one FROM public.m_new"), "1");
  EXPECT_EQ(form->windowTitle(),
            "MATERIALIZED VIEW - public.m_new @ " + database() + '/' + host() + ':' + port());
  sql("CREATE VIEW public.v_on_m AS SELECT one FROM public.m_new");
  prompts.answer(IDYES, {true}).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトを削除しますか？");
  EXPECT_EQ(scalar("SELECT to_regclass('public.m_new') IS NULL AND to_regclass('public.v_on_m')"
                   " IS NULL"),
            "t");
  EXPECT_FALSE(isOpen(form));
}

}  // namespace
