// The view editor on the test server: a view read into its controls, its script (options, column
// list, comments, copies), changes made in place, a new view from its skeleton, a failing change
// rolled back once the execution window is closed, and delete.
#include "editors/tables/fview.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "frames/rexplan.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "services/qosub_options.h"
#include "tables_fixture.h"
#include "workspace/neighbours.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>

using namespace tvxtest;

namespace {

const char* const kViews = R"SQL(
CREATE TABLE public.orders (id int, name text, stamp timestamp(2) with time zone,
                            price numeric(8,2));
CREATE VIEW public.v_orders WITH (security_barrier = true, check_option = local) AS
  SELECT id, name, stamp, price FROM public.orders WHERE id > 0;
COMMENT ON VIEW public.v_orders IS 'open orders';
COMMENT ON COLUMN public.v_orders.name IS 'it''s the name';
CREATE VIEW public.v_plain AS SELECT id FROM public.orders;
)SQL";

class ViewEditor : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.ShowColumnSource = false;
    ScriptOption.ViewCol = false;
    sql(kViews);
  }
  TfrmView* open(const QString& name, TOpenMode mode = omDefine) {
    return qobject_cast<TfrmView*>(
        window->OpenObject(ot::View, "public", name, mode, false, 0, -1, QString()));
  }
  // The view's query as the server gives it, without the ";" the server ends it with: the
  // script ends the statement with a line of its own. A script that names the view with its
  // schema names the tables with theirs, as an empty search path writes them (Qualified); one
  // that does not keeps the form of a session whose path finds the schema.
  QStringList definition(const std::string& view, bool Qualified = true) {
    QString text = QString::fromStdString(observer().scalar(
        std::string(Qualified ? "SET search_path = ''; " : "") +
        "SELECT definition FROM pg_catalog.pg_views WHERE viewname = '" + view + "'"));
    EXPECT_TRUE(text.endsWith(';'));
    text.chop(1);
    return SplitLines(text);
  }
  static QStringList row(TfrmView* form, int r) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << form->grdColumn->Cells(c, r);
    return cells;
  }
};

TEST_F(ViewEditor, AViewIsReadAndScriptedWithItsOptionsAndComments) {
  QPointer<TfrmView> form = open("v_orders");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(),
            "VIEW - public.v_orders @ " + database() + '/' + host() + ':' + port());
  EXPECT_EQ(form->txtComment->text(), "open orders");
  EXPECT_EQ(form->cmbSecurityBarrier->currentText(), "true");
  EXPECT_EQ(form->cmbCheckOption->currentText(), "local");
  EXPECT_EQ(row(form, 1), (QStringList{"id", "integer", "", ""}));
  EXPECT_EQ(row(form, 2), (QStringList{"name", "text", "", "it's the name"}));
  EXPECT_EQ(row(form, 3), (QStringList{"stamp", "timestamp(2) with time zone", "", ""}));
  EXPECT_EQ(row(form, 4), (QStringList{"price", "numeric", "8,2", ""}));
  // The type column shows the longest type whole.
  EXPECT_GE(form->grdColumn->ColWidths(1),
            form->grdColumn->fontMetrics().horizontalAdvance("timestamp(2) with time zone"));
  EXPECT_FALSE(form->Modified());
  form->btnOptionOpener->click();
  EXPECT_EQ(form->btnOptionOpener->text(), "▲オプション");
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_view.png");
  form->Close();

  const QStringList expected =
      QStringList{"CREATE OR REPLACE VIEW public.v_orders",
                  "WITH(",
                  " security_barrier = 'true'",
                  " ,  check_option = 'local'",
                  ")",
                  "AS"} +
      definition("v_orders") +
      QStringList{";", "COMMENT ON VIEW public.v_orders IS 'open orders'", ";",
                  "COMMENT ON COLUMN public.v_orders.name IS 'it''s the "
                  "name'",
                  ";"};
  const QStringList script = this->script(ot::View, "public", "v_orders");
  EXPECT_EQ(script, expected);
  // The script makes the view again as it was.
  sql("DROP VIEW public.v_orders;");
  sql(script.join('\n').toStdString());
  EXPECT_EQ(scalar("SELECT string_agg(o, ',' ORDER BY o) FROM pg_class, unnest(reloptions) o"
                   " WHERE relname = 'v_orders'"),
            "check_option=local,security_barrier=true");
  EXPECT_EQ(scalar("SELECT col_description('public.v_orders'::regclass, 2)"), "it's the name");

  // A plain view; the column list on request, broken after 70 characters, and a copy's name.
  EXPECT_EQ(this->script(ot::View, "public", "v_plain"),
            (QStringList{"CREATE OR REPLACE VIEW public.v_plain", "AS"} + definition("v_plain") +
             QStringList{";"}));
  // A script that leaves the schema out keeps the query as the session reads it.
  for (int owner : {1, 2}) {
    ScriptOption.Owner = owner;
    EXPECT_EQ(this->script(ot::View, "public", "v_plain"),
              (QStringList{"CREATE OR REPLACE VIEW v_plain", "AS"} + definition("v_plain", false) +
               QStringList{";"}))
        << owner;
  }
  ScriptOption.Owner = 0;
  sql("CREATE VIEW public.v_wide AS SELECT 1 AS aaaaaaaaaaaaaaaaaaaa, 2 AS bbbbbbbbbbbbbbbbbbbb,"
      " 3 AS cccccccccccccccccccc, 4 AS dddddddddddddddddddd, 5 AS eeeeeeeeeeeeeeeeeeee");
  ScriptOption.ViewCol = true;
  EXPECT_EQ(this->script(ot::View, "public", "v_wide").mid(0, 3),
            (QStringList{"CREATE OR REPLACE VIEW public.v_wide",
                         "    (aaaaaaaaaaaaaaaaaaaa,bbbbbbbbbbbbbbbbbbbb,cccccccccccccccccccc,"
                         "dddddddddddddddddddd,",
                         "    eeeeeeeeeeeeeeeeeeee)"}));
  ScriptOption.ViewCol = false;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_THROW(
      Neighbours.frmView.GetScript(window, "public", "v_plain", buffer, "public", "v_copy"),
      EAbort);
  const QStringList copy = SplitLines(DecodeText(buffer.data(), teUTF16LE));
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(copy[0], "CREATE OR REPLACE VIEW public.v_copy");
  EXPECT_TRUE(this->script(ot::View, "public", "no_such").isEmpty());
}

// A default of a view's column is no part of its query: the window's source text and the script
// set it after the view, and the text makes the view again with it.
TEST_F(ViewEditor, ColumnDefaultsFollowTheViewInTheWindowAndTheScript) {
  sql("CREATE VIEW public.v_defaults AS SELECT id, name, stamp FROM public.orders;"
      "ALTER VIEW public.v_defaults ALTER COLUMN name SET DEFAULT 'n''a';"
      "ALTER VIEW public.v_defaults ALTER COLUMN id SET DEFAULT 0;");
  const QStringList defaults = {
      "ALTER VIEW public.v_defaults ALTER COLUMN id SET DEFAULT 0", ";",
      "ALTER VIEW public.v_defaults ALTER COLUMN name SET DEFAULT 'n''a'::text", ";"};
  const QStringList expected = QStringList{"CREATE OR REPLACE VIEW public.v_defaults", "AS"} +
                               definition("v_defaults") + QStringList{";"} + defaults;
  const QStringList script = this->script(ot::View, "public", "v_defaults");
  EXPECT_EQ(script, expected);

  QPointer<TfrmView> form = open("v_defaults", omSource);
  ASSERT_FALSE(form.isNull());
  QStringList shown;
  for (int i = 0; i < form->txtSource->Lines().Count(); ++i)
    shown << form->txtSource->Lines().Strings(i);
  while (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
  EXPECT_EQ(shown, expected);
  form->Close();

  sql("DROP VIEW public.v_defaults;");
  sql(script.join('\n').toStdString());
  EXPECT_EQ(scalar("SELECT string_agg(pg_get_expr(adbin, adrelid), ' | ' ORDER BY adnum) "
                   "FROM pg_attrdef WHERE adrelid = 'public.v_defaults'::regclass"),
            "0 | 'n''a'::text");
}

TEST_F(ViewEditor, CommentsAndOptionsChangeInPlace) {
  TReloadCounter reloads(window);
  QPointer<TfrmView> form = open("v_orders");
  ASSERT_FALSE(form.isNull());
  form->cmbSecurityBarrier->setEditText("");
  form->cmbCheckOption->setEditText("cascaded");
  form->txtComment->setText("");
  form->grdColumn->SetEditText(3, 1, "key");
  EXPECT_TRUE(form->Modified());
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"COMMENT ON VIEW public.v_orders IS ''", ";",
                                    "ALTER VIEW public.v_orders RESET ( security_barrier )", ";",
                                    "ALTER VIEW public.v_orders SET ( check_option = 'cascaded' )",
                                    ";", "COMMENT ON COLUMN public.v_orders.id IS 'key'", ";"}));
  EXPECT_EQ(scalar("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname ="
                   " 'v_orders'"),
            "check_option=cascaded");
  EXPECT_EQ(scalar("SELECT obj_description('public.v_orders'::regclass, 'pg_class') IS NULL"), "t");
  EXPECT_EQ(scalar("SELECT col_description('public.v_orders'::regclass, 1)"), "key");
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(reloads.count, 1);
  EXPECT_EQ(form->cmbSecurityBarrier->currentText(), "");

  // A change taken back leaves nothing to run: the warning and no statement.
  form->txtComment->setText("x");
  form->txtComment->setText("");
  ASSERT_TRUE(form->actCompile->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "変更箇所が見つかりませんでした。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);

  // Before 9.4 there are no options to read or change.
  form->Close();
  window->DBVer = 90300;
  form = open("v_orders");
  EXPECT_FALSE(form->btnOptionOpener->isVisibleTo(form));
  EXPECT_EQ(this->script(ot::View, "public", "v_orders")[1], "AS");
}

TEST_F(ViewEditor, ANewViewFromItsSkeletonAndAFailedChangeRolledBack) {
  QPointer<TfrmView> form = open("");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "VIEW - 新規");
  EXPECT_FALSE(tabShown(form->pagObject, form->tabDefine));
  EXPECT_EQ(form->ActivePage(), form->tabSource);
  form->txtName->setText("v_new");
  form->SourceSkeleton(false);
  EXPECT_EQ(form->SourceLines(), (QStringList{"CREATE VIEW public.v_new AS", "SELECT"}));
  form->txtName->setText("v_new2");
  form->SourceSkeleton(false);
  EXPECT_EQ(form->SourceLines(), (QStringList{"CREATE VIEW public.v_new2 AS", "SELECT"}));
  form->txtSource->Lines().SetText("CREATE VIEW public.v_new2 AS\nSELECT id FROM public.orders;");
  form->actCompile->trigger();
  EXPECT_EQ(scalar("SELECT to_regclass('public.v_new2') IS NOT NULL"), "t");
  EXPECT_EQ(form->windowTitle(),
            "VIEW - public.v_new2 @ " + database() + '/' + host() + ':' + port());
  EXPECT_TRUE(tabShown(form->pagObject, form->tabDefine));
  EXPECT_EQ(row(form, 1), (QStringList{"id", "integer", "", ""}));

  // A failing statement: nothing is committed until the execution window is closed, then all
  // is rolled back.
  form->SetActivePage(form->tabSource);
  form->txtSource->Lines().SetText(
      "COMMENT ON VIEW public.v_new2 IS 'x';\nCREATE OR REPLACE VIEW public.v_new2 AS SELECT "
      "no_such FROM public.orders;");
  int closed = -1;
  QString during;
  QTimer::singleShot(300, [&] {
    during = scalar("SELECT count(*) FROM pg_description WHERE objoid = 'public.v_new2'::regclass");
    closed = closeExecutionWindows();
  });
  form->actCompile->trigger();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(during, "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_description WHERE objoid = 'public.v_new2'::regclass"),
            "0");
  EXPECT_TRUE(form->Modified());
  form->SetModified(false);
  form->Close();
}

TEST_F(ViewEditor, DeleteDropsTheViewAndClosesTheWindow) {
  TReloadCounter reloads(window);
  QPointer<TfrmView> form = open("v_plain");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  EXPECT_EQ(scalar("SELECT to_regclass('public.v_plain') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(isOpen(form));
}

// The data page reads its rows off the user-interface thread: the window goes on with its
// events meanwhile, and Esc asks the server to stop a read that takes long. The stop is the
// user's: the page says that the reading stopped, and no error comes up.
TEST_F(ViewEditor, TheDataPageReadsWhileTheWindowGoesOnAndEscStopsIt) {
  sql("CREATE VIEW public.v_slow AS SELECT 1 AS id, pg_sleep(30)::text AS slept;");
  // As soon as the server runs the view's statement, the user presses Esc. The check runs among
  // the window's events, so it runs only when the read leaves them running.
  bool pressed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (pressed || scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                          "current_database() AND state = 'active'"
                          " AND query LIKE '%v_slow%' AND pid <> pg_backend_pid()") == "0")
      return;
    // Esc goes to the connection's window, which the read holds while the view's window is
    // still being made: a wait holds the windows of its work only, and Esc elsewhere is another
    // window's.
    pressed = true;
    QWidget* focus = window->focusWidget();
    QCoreApplication::postEvent(focus ? focus : window,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  watch.start(0);
  ScriptedPrompts prompts;
  QElapsedTimer timer;
  timer.start();
  QPointer<TfrmView> form = open("v_slow", omData);
  watch.stop();
  EXPECT_TRUE(pressed);
  EXPECT_LT(timer.elapsed(), 15000);
  EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
  ASSERT_FALSE(form.isNull());
  const QLabel* note = form->fraDataPage->fraData->lblRead;
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "データの読み込みを中断しました。");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                   "state = 'active'"
                   " AND query LIKE '%v_slow%' AND pid <> pg_backend_pid()"),
            "0");
}

TEST_F(ViewEditor, TheRowsAndThePlanOfTheViewsQuery) {
  sql("INSERT INTO public.orders (id, name) VALUES (1, 'a'), (2, 'b'), (0, 'hidden');");
  QPointer<TfrmView> form = open("v_orders", omData);
  ASSERT_FALSE(form.isNull());
  TFDQuery* rows = form->fraDataPage->fraData->qryData;
  ASSERT_TRUE(rows->Active());
  EXPECT_EQ(rows->FieldCount(), 4);
  int count = 0;
  for (rows->First(); !rows->Eof(); rows->Next()) ++count;
  EXPECT_EQ(count, 2);
  // The plan page explains the same statement, with the condition panel above it.
  form->SetActivePage(form->tabExplan);
  EXPECT_GT(form->fraExplan->lstPlan->topLevelItemCount(), 0);
  EXPECT_EQ(form->splExplan->indexOf(form->fraDataPage->pnlWhere), 0);
  form->SetActivePage(form->tabData);
  EXPECT_NE(form->splExplan->indexOf(form->fraDataPage->pnlWhere), 0);
}

}  // namespace
