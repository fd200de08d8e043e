// Deleting, renaming and rebuilding objects straight from the connection window's list, each
// statement run on a real server and its outcome read back from the catalogs.
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "object_actions_fixture.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "support/prompts.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tvxtest {
namespace {

const QString kDeleted = QStringLiteral("オブジェクトが削除されました。");
const QString kRebuilt = QStringLiteral("再構築が完了しました。");

class ListChanges : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    AppOption.UseLowerName = false;
    AppOption.DelErr = false;
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
  }

  std::string scalar(const std::string& sql) const { return observer().scalar(sql); }
  bool exists(const std::string& regclass) const {
    return scalar("SELECT to_regclass('" + regclass + "') IS NOT NULL") == "t";
  }
  QStringList captions() const {
    QStringList all;
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      all << form->lstObject->Item(i)->Caption();
    return all;
  }
};

TEST_F(ListChanges, DeleteDropsEachKindWithItsStatement) {
  observer().exec(
      "CREATE TABLE app.d_tab (id int, CONSTRAINT d_uq UNIQUE (id));"
      "CREATE INDEX d_idx ON app.d_tab (id);"
      "CREATE TRIGGER d_trg AFTER INSERT ON app.d_tab FOR EACH ROW EXECUTE FUNCTION app.tf();"
      "CREATE RULE d_rule AS ON UPDATE TO app.d_tab DO INSTEAD NOTHING;"
      "CREATE TABLE app.\"D Tab2\" (x int);"
      "CREATE VIEW app.d_view AS SELECT 1 AS one;"
      "CREATE FUNCTION app.d_fn(a int, b text) RETURNS int LANGUAGE sql AS 'SELECT a';"
      "CREATE FUNCTION app.d_fn(a int) RETURNS int LANGUAGE sql AS 'SELECT a';"
      "CREATE PROCEDURE app.d_proc(x int) LANGUAGE sql AS 'SELECT 1';"
      "CREATE TYPE app.d_type AS ENUM ('a');"
      "CREATE SEQUENCE app.d_seq;"
      "CREATE DOMAIN app.d_dom AS int CHECK (VALUE > 0);"
      "CREATE MATERIALIZED VIEW app.d_mv AS SELECT 1 AS one;"
      "CREATE AGGREGATE app.d_agg(int) (sfunc = int4pl, stype = int);"
      // An aggregate without arguments is named d_agg0(*): d_agg0() is a syntax error.
      "CREATE AGGREGATE app.d_agg0(*) (sfunc = int8inc, stype = int8, initcond = '0')");
  connectAndListAll();
  // One of the two overloads of d_fn: the one with two arguments.
  TqoListItem* overload = nullptr;
  for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
    TqoListItem* item = form->lstObject->Item(i);
    if (item->Caption() == "d_fn" && item->SubItem(12).contains(",")) overload = item;
  }
  ASSERT_NE(overload, nullptr);
  ASSERT_NO_FATAL_FAILURE(selectRows({{"d_uq", ot::Constraint},
                                      {"d_idx", ot::Index},
                                      {"d_trg", ot::Trigger},
                                      {"d_rule", ot::Rule},
                                      {"D Tab2", ot::Table},
                                      {"d_view", ot::View},
                                      {"d_proc", ot::Procedure},
                                      {"d_type", ot::Type},
                                      {"d_seq", ot::Sequence},
                                      {"d_dom", ot::Domain},
                                      {"d_mv", ot::MView},
                                      {"d_agg", ot::Aggregate},
                                      {"d_agg0", ot::Aggregate}}));
  overload->SetSelected(true);
  const int listed = form->lstObject->ItemCount();
  ASSERT_TRUE(form->actDelete->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();

  ASSERT_EQ(prompts.count(), 2);
  const TPrompt& question = prompts.asked()[0];
  EXPECT_EQ(question.Text, "オブジェクトを削除しますか？");
  EXPECT_EQ(question.Icon, TPromptIcon::Question);
  EXPECT_EQ(question.Buttons, (QList<int>{IDYES, IDNO}));
  EXPECT_EQ(question.DefaultButton, 1);
  ASSERT_EQ(question.Checks.size(), 2);
  EXPECT_EQ(question.Checks[0].Caption, "削除時のエラーを無視する");
  EXPECT_FALSE(question.Checks[0].Checked);
  EXPECT_EQ(question.Checks[1].Caption, "CASCADE オプション");
  EXPECT_FALSE(question.Checks[1].Checked);
  EXPECT_EQ(prompts.asked()[1].Text, kDeleted);

  EXPECT_EQ(form->lstObject->ItemCount(), listed - 14);
  EXPECT_EQ(form->lstObject->SelCount(), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_constraint WHERE conname = 'd_uq'"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_trigger WHERE tgname = 'd_trg'"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_rewrite WHERE rulename = 'd_rule'"), "0");
  for (const char* relation :
       {"app.d_idx", "app.\"D Tab2\"", "app.d_view", "app.d_seq", "app.d_mv"})
    EXPECT_FALSE(exists(relation)) << relation;
  EXPECT_EQ(scalar("SELECT string_agg(proname || '/' || pronargs, ',' ORDER BY proname) FROM "
                   "pg_proc WHERE pronamespace = 'app'::regnamespace AND proname LIKE 'd\\_%'"),
            "d_fn/1");
  EXPECT_EQ(scalar("SELECT to_regtype('app.d_type') IS NULL"), "t");
  EXPECT_EQ(scalar("SELECT to_regtype('app.d_dom') IS NULL"), "t");
  // The table the dropped objects belonged to stays.
  EXPECT_TRUE(exists("app.d_tab"));
}

TEST_F(ListChanges, DeleteTriesAgainWhatFailedBecauseOfObjectsDroppedLater) {
  observer().exec(
      "CREATE TABLE app.t_base (id int);"
      "CREATE VIEW app.v_top AS SELECT id FROM app.t_base;"
      "CREATE TABLE app.t_kept (id int);"
      "CREATE VIEW app.v_kept AS SELECT id FROM app.t_kept;"
      "CREATE TABLE app.t_kept2 (id int);"
      "CREATE VIEW app.v_kept2 AS SELECT id FROM app.t_kept2");
  connectAndListAll();
  // The table comes first and fails while its view is there; the second walk drops it.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"t_base", ot::Table}, {"v_top", ot::View}}));
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true, false}).answer(IDOK);
    form->actDelete->trigger();
    EXPECT_EQ(prompts.asked().back().Text, kDeleted);
  }
  EXPECT_FALSE(exists("app.t_base"));
  EXPECT_FALSE(exists("app.v_top"));
  EXPECT_TRUE(AppOption.DelErr);  // the box's state is kept in the option

  // Two that both fail: one walk, the closing message, both stay selected.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"t_kept", ot::Table}, {"t_kept2", ot::Table}}));
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[0].Checks[0].Checked);  // from the option
    EXPECT_EQ(prompts.asked()[1].Text, kDeleted);
  }
  EXPECT_EQ(selectedCaptions(), (QStringList{"t_kept", "t_kept2"}));

  // Without the option the first failure ends the command with the server's error.
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"t_kept", ot::Table}, {"t_kept2", ot::Table}, {"v_kept2", ot::View}}));
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {false, false}).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("cannot drop table t_kept"))
        << describe(prompts.asked()[1]);
  }
  EXPECT_FALSE(AppOption.DelErr);
  EXPECT_EQ(selectedCaptions(), (QStringList{"t_kept", "t_kept2", "v_kept2"}));
  EXPECT_TRUE(exists("app.v_kept2"));

  // A single row that fails reports its error whatever the option says; No deletes nothing.
  AppOption.DelErr = true;
  ASSERT_NO_FATAL_FAILURE(selectRows({{"t_kept", ot::Table}}));
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {false}).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("cannot drop table t_kept"));
    prompts.answer(IDNO);
    form->actDelete->trigger();
  }
  EXPECT_TRUE(exists("app.t_kept"));

  // CASCADE, offered for a table, reaches the function's statement too.
  observer().exec(
      "CREATE FUNCTION app.f_dep() RETURNS int LANGUAGE sql AS 'SELECT 1';"
      "CREATE VIEW app.v_dep AS SELECT app.f_dep() AS x");
  form->ShowObject(false);
  ASSERT_NO_FATAL_FAILURE(selectRows({{"f_dep", ot::Function}, {"t_kept", ot::Table}}));
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {false, true}).answer(IDOK);
    form->actDelete->trigger();
    EXPECT_EQ(prompts.asked().back().Text, kDeleted);
  }
  EXPECT_FALSE(exists("app.v_dep"));
  EXPECT_FALSE(exists("app.v_kept"));
  EXPECT_FALSE(exists("app.t_kept"));
}

TEST_F(ListChanges, DeleteInsideAHeldTransactionTakesBackOnlyTheFailedStatement) {
  AppOption.UpdateToCommit = false;
  AppOption.DelErr = true;
  observer().exec(
      "CREATE TABLE app.t_base (id int);"
      "CREATE VIEW app.v_top AS SELECT id FROM app.t_base");
  connectAndListAll();
  // Listing began nothing; the first drop begins the user's transaction.
  ASSERT_FALSE(form->dbsMain->InTransaction());
  ASSERT_NO_FATAL_FAILURE(selectRows({{"t_base", ot::Table}, {"v_top", ot::View}}));
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  EXPECT_EQ(prompts.asked().back().Text, kDeleted);
  EXPECT_TRUE(selectedCaptions().isEmpty());
  // Both drops wait in the held transaction, which still works, for the user's commit.
  EXPECT_TRUE(exists("app.t_base"));
  ASSERT_TRUE(form->dbsMain->InTransaction());
  EXPECT_FALSE(form->dbsMain->TransactionFailed());
  form->ExecuteSQL("COMMIT");
  EXPECT_FALSE(exists("app.t_base"));
  EXPECT_FALSE(exists("app.v_top"));
}

TEST_F(ListChanges, DeletingTablesPickedAmongTheirIndexesCostsTheSameEachAndEscLeavesTheRest) {
  // The tables of a schema picked in its node's list between their keys and indexes: as many
  // runs of rows as tables. The walk takes each out of the list when it is dropped; the
  // selection's work for each must not grow with the tables selected.
  createTableSchemas({12, 120, 6});
  connectAndListAll();
  const auto tablesIn = [this](int tables) {
    return scalar(
        "SELECT count(*) FROM pg_catalog.pg_class WHERE relkind = 'r' AND "
        "relnamespace = 's" +
        std::to_string(tables) + "'::pg_catalog.regnamespace");
  };

  qint64 work[2] = {0, 0};
  int k = 0;
  for (const int tables : {12, 120}) {
    TCountingSelection* counting = pickTablesOf(tables);
    ASSERT_NE(counting, nullptr);
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, kDeleted);
    work[k++] = counting->work;
    // The list was shown and painted as the walk went: what the user sees is part of the work.
    EXPECT_GT(counting->paints, 0);
    EXPECT_EQ(form->lstObject->SelCount(), 0);
    EXPECT_TRUE(counting->selectedRows(0).isEmpty());
    EXPECT_EQ(tablesIn(tables), "0");
  }
  // Ten times the tables: at most ten times the work; the square of their number would be a
  // hundred times.
  EXPECT_LE(work[1], 10 * work[0]) << work[0] << " then " << work[1];

  // Esc while the second table goes: the two dropped leave the list, the closing message comes,
  // and the tables not reached are still selected, in the list and in its selection model.
  TCountingSelection* counting = pickTablesOf(6);
  ASSERT_NE(counting, nullptr);
  const QMetaObject::Connection stop =
      QObject::connect(main->MessagePanel(), &TStatusPanel::TextSet, [this](const QString& text) {
        if (text.startsWith("2 / 6"))
          QCoreApplication::postEvent(
              form->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, kDeleted);
  }
  QObject::disconnect(stop);
  EXPECT_EQ(tablesIn(6), "4");
  EXPECT_EQ(selectedCaptions(), (QStringList{"t_3", "t_4", "t_5", "t_6"}));
  EXPECT_EQ(counting->selectedRows(0).size(), 4);
  EXPECT_EQ(statusText(),
            QString("%1個中 4個のオブジェクトを選択中。").arg(form->lstObject->ItemCount()));
}

TEST_F(ListChanges, RenameRunsTheStatementOfEachKind) {
  observer().exec(
      "CREATE TABLE app.r_tab (id int, CONSTRAINT r_con UNIQUE (id));"
      "CREATE INDEX r_idx ON app.r_tab (id);"
      "CREATE FUNCTION app.r_fn(a int) RETURNS int LANGUAGE sql AS 'SELECT a';"
      "CREATE FUNCTION app.r_fn(a text) RETURNS text LANGUAGE sql AS 'SELECT a';"
      "CREATE PROCEDURE app.r_pr(a int) LANGUAGE sql AS 'SELECT a';"
      "CREATE PROCEDURE app.r_pr(a text) LANGUAGE sql AS 'SELECT a';"
      "CREATE TYPE app.r_type AS ENUM ('a');"
      "CREATE DOMAIN app.r_dom AS int;"
      "CREATE MATERIALIZED VIEW app.r_mv AS SELECT 1 AS one;"
      "CREATE AGGREGATE app.r_agg(int) (sfunc = int4pl, stype = int);"
      "CREATE AGGREGATE app.r_agg0(*) (sfunc = int8inc, stype = int8, initcond = '0')");
  connectAndListAll();
  TqoListItem* intOverload = nullptr;
  TqoListItem* intProcedure = nullptr;
  for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
    TqoListItem* item = form->lstObject->Item(i);
    if (item->SubItem(12).contains("text")) continue;
    if (item->Caption() == "r_fn") intOverload = item;
    if (item->Caption() == "r_pr") intProcedure = item;
  }
  ASSERT_NE(intOverload, nullptr);
  ASSERT_NE(intProcedure, nullptr);

  // A user edits the caption: F2, the new text, Enter. Without UseLowerName it goes in lower
  // case.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines", ot::Table}}));
  ASSERT_TRUE(form->actRename->isEnabled());
  form->lstObject->setFocus();
  QTest::keyClick(form->lstObject, Qt::Key_F2);
  ASSERT_TRUE(form->lstObject->IsEditing());
  auto* editor = form->lstObject->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "NewLines");
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor commits once the key has been handled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->lstObject->IsEditing(); }, 2000));
  ASSERT_NE(row("newlines", ot::Table), nullptr);
  EXPECT_TRUE(exists("app.newlines"));
  EXPECT_TRUE(form->lstObject->ReadOnly());

  // The other kinds, as the committed caption reaches the window.
  struct Case {
    const char* caption;
    int kind;
    const char* typed;
    std::string check;
  };
  const Case cases[] = {
      {"r_idx", ot::Index, "r_idx2", "SELECT to_regclass('app.r_idx2') IS NOT NULL"},
      {"v_orders", ot::View, "v2", "SELECT to_regclass('app.v2') IS NOT NULL"},
      {"proc", ot::Procedure, "proc2", "SELECT to_regprocedure('app.proc2()') IS NOT NULL"},
      {"r_type", ot::Type, "r_type2", "SELECT to_regtype('app.r_type2') IS NOT NULL"},
      {"r_dom", ot::Domain, "r_dom2", "SELECT to_regtype('app.r_dom2') IS NOT NULL"},
      {"trg", ot::Trigger, "trg2", "SELECT count(*) = 1 FROM pg_trigger WHERE tgname = 'trg2'"},
      {"seq", ot::Sequence, "seq2", "SELECT to_regclass('app.seq2') IS NOT NULL"},
      {"r_mv", ot::MView, "r_mv2", "SELECT to_regclass('app.r_mv2') IS NOT NULL"},
      {"r_con", ot::Constraint, "r_con2",
       "SELECT count(*) = 1 FROM pg_constraint WHERE conname = 'r_con2'"},
      {"r_agg", ot::Aggregate, "r_agg2", "SELECT to_regprocedure('app.r_agg2(int)') IS NOT NULL"},
      {"r_agg0", ot::Aggregate, "r_agg02",
       "SELECT to_regprocedure('app.r_agg02()') IS NOT NULL AND "
       "to_regprocedure('app.r_agg0()') IS NULL"},
  };
  const auto rename = [&](TqoListItem* item, const QString& text) {
    const QModelIndex index = form->lstObject->model()->index(item->Index(), 0);
    form->lstObject->model()->setData(index, text, Qt::EditRole);
  };
  for (const Case& c : cases) {
    TqoListItem* item = row(c.caption, c.kind);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(form->lstObjectEditing(*item)) << c.caption;
    rename(item, c.typed);
    EXPECT_EQ(item->Caption(), c.typed);
    EXPECT_EQ(scalar(c.check), "t") << c.caption;
  }
  // A function or a procedure by its arguments: only that overload.
  rename(intOverload, "R_Fn2");
  EXPECT_EQ(scalar("SELECT to_regprocedure('app.r_fn2(int)') IS NOT NULL AND "
                   "to_regprocedure('app.r_fn(text)') IS NOT NULL"),
            "t");
  rename(intProcedure, "r_pr2");
  EXPECT_EQ(intProcedure->Caption(), "r_pr2");
  EXPECT_EQ(scalar("SELECT to_regprocedure('app.r_pr2(int)') IS NOT NULL AND "
                   "to_regprocedure('app.r_pr(text)') IS NOT NULL"),
            "t");
  // With UseLowerName the case stays, and the name is quoted.
  AppOption.UseLowerName = true;
  rename(row("r_tab", ot::Table), "R Tab");
  EXPECT_TRUE(exists("app.\"R Tab\""));
}

TEST_F(ListChanges, RenameIsRefusedWhereItCannotRunAndUndoneOnErrors) {
  connectAndListAll();
  // A table outside the log-on schema, a rule and a package cannot be renamed here.
  TqoListItem* other = form->lstObject->AddItem("elsewhere");
  other->SetImageIndex(ot::Table);
  other->SetSubItems({"public", "TABLE"});
  EXPECT_FALSE(form->lstObjectEditing(*other));
  EXPECT_FALSE(form->lstObjectEditing(*row("r_lines", ot::Rule)));
  form->DBVer = 90100;
  EXPECT_FALSE(form->lstObjectEditing(*row("orders_pkey", ot::Constraint)));
  form->DBVer = 150000;
  EXPECT_TRUE(form->lstObjectEditing(*row("orders_pkey", ot::Constraint)));
  form->lstObject->clearSelection();
  other->SetSelected(true);
  form->actRename->trigger();
  EXPECT_FALSE(form->lstObject->IsEditing());

  // A name that is taken: the caption comes back, the server's error is shown.
  TqoListItem* lines = row("lines", ot::Table);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->lstObject->model()->setData(form->lstObject->model()->index(lines->Index(), 0), "orders",
                                    Qt::EditRole);
  EXPECT_EQ(lines->Caption(), "lines");
  QTest::qWait(20);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("already exists")) << describe(prompts.asked()[0]);
  EXPECT_TRUE(exists("app.lines"));
}

TEST_F(ListChanges, RebuildRunsOneScriptOrThePreviewAndTheLog) {
  observer().exec("CREATE INDEX lines_id_idx ON app.lines (id)");
  connectAndListAll();
  // Each rebuild gives the index a new file.
  const auto files = [&] {
    return QStringList{QString::fromStdString(scalar("SELECT relfilenode FROM pg_class WHERE oid = "
                                                     "'app.orders_pkey'::regclass")),
                       QString::fromStdString(scalar("SELECT relfilenode FROM pg_class WHERE oid = "
                                                     "'app.lines_id_idx'::regclass"))};
  };
  const QStringList before = files();

  // ShowDDL off: one script; several indexes offer to ignore errors.
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"lines_id_idx", ot::Index}, {"orders", ot::Table}, {"orders_pkey", ot::Index}}));
  ASSERT_TRUE(form->actIndexFragment->isEnabled());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actIndexFragment->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, "インデックス再構築を行いますか？");
    ASSERT_EQ(prompts.asked()[0].Checks.size(), 1);
    EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "エラーを無視する");
    EXPECT_EQ(prompts.asked()[1].Text, kRebuilt);
  }
  const QStringList once = files();
  EXPECT_NE(once[0], before[0]);
  EXPECT_NE(once[1], before[1]);
  EXPECT_TRUE(selectedCaptions().isEmpty());

  // ShowDDL on: the preview shows the statements, the log runs them.
  AppOption.ShowDDL = true;
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines_id_idx", ot::Index}, {"orders_pkey", ot::Index}}));
  QStringList shown;
  whenModal([&](QWidget* w) {
    auto* preview = qobject_cast<TfrmDDLPreview*>(w);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), "インデックスの断片化解消を実行");
    EXPECT_EQ(preview->ProposedFileName(), "script.sql");
    shown = SplitLines(preview->txtLog->Lines().Text());
    preview->btnOK->click();
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actIndexFragment->trigger();
    EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
    EXPECT_EQ(prompts.asked().back().Text, kRebuilt);
  }
  EXPECT_EQ(shown, (QStringList{"REINDEX INDEX app.lines_id_idx", ";",
                                "REINDEX INDEX app.orders_pkey", ";"}));
  EXPECT_NE(files()[0], once[0]);
  EXPECT_NE(files()[1], once[1]);
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);

  // A failing statement: reported unless ignored; ignored, the other indexes are still rebuilt.
  AppOption.ShowDDL = false;
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines_id_idx", ot::Index}, {"orders_pkey", ot::Index}}));
  observer().exec("DROP INDEX app.lines_id_idx");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {false}).answer(IDOK).answer(IDOK);
    form->actIndexFragment->trigger();
    ASSERT_EQ(prompts.count(), 3);
    EXPECT_EQ(prompts.asked()[1].Text, "再構築に失敗しました。");
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Warning);
    EXPECT_TRUE(prompts.asked()[2].Text.contains("lines_id_idx")) << describe(prompts.asked()[2]);
  }
  const std::string pkey = scalar("SELECT relfilenode FROM pg_class WHERE relname = 'orders_pkey'");
  form->ShowObject(false);
  TqoListItem* gone = form->lstObject->AddItem("lines_id_idx");
  gone->SetImageIndex(ot::Index);
  gone->SetSubItems({"app", "INDEX"});
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines_id_idx", ot::Index}, {"orders_pkey", ot::Index}}));
  {
    // Ignored: the other index is still rebuilt, and the failure is reported, never a success.
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true}).answer(IDOK);
    form->actIndexFragment->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Warning);
    EXPECT_TRUE(prompts.asked()[1].Text.startsWith("再構築に失敗しました。\n\napp.lines_id_idx: "))
        << describe(prompts.asked()[1]);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("does not exist")) << describe(prompts.asked()[1]);
  }
  EXPECT_NE(scalar("SELECT relfilenode FROM pg_class WHERE relname = 'orders_pkey'"), pkey);

  // With the preview, a run the user lets go on past the failure ends with the failure too.
  AppOption.ShowDDL = true;
  form->ShowObject(false);
  TqoListItem* goneAgain = form->lstObject->AddItem("lines_id_idx");
  goneAgain->SetImageIndex(ot::Index);
  goneAgain->SetSubItems({"app", "INDEX"});
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines_id_idx", ot::Index}, {"orders_pkey", ot::Index}}));
  whenModal([](QWidget* w) { qobject_cast<TfrmDDLPreview*>(w)->btnOK->click(); });
  // The user unticks "stop at an error" as the log comes up, and closes it after the run.
  QTimer closer;
  struct TGoOn : QObject {
    QTimer* closer = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (auto* log = qobject_cast<TfrmDDLExec*>(watched); log && event->type() == QEvent::Show) {
        log->chkErrorStop->setChecked(false);
        closer->disconnect();
        QObject::connect(closer, &QTimer::timeout, log, [log] {
          // Closed once the run has ended: a close while a statement is still logged asks
          // whether to stop the run.
          if (log->isVisible() && log->btnCancel->text() == "終了(&X)") log->close();
        });
        closer->start(20);
      }
      return false;
    }
  } goOn;
  goOn.closer = &closer;
  qApp->installEventFilter(&goOn);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actIndexFragment->trigger();
    qApp->removeEventFilter(&goOn);
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "再構築に失敗しました。");
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Warning);
  }
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
}

}  // namespace
}  // namespace tvxtest
