// The statement statistics window against the real server: statements run on sessions of their
// own are listed with their figures, filtered by a search word and a user, explained, copied,
// written to a workbook and cleared; a database without the view gets no window.
#include "sqltools/fsqlcatch.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rexplan.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "sqltools/entrypoints.h"
#include "sqltools/findexadviser.h"
#include "sqltools/fsql.h"
#include "sqltools/fsqlcrud.h"
#include "sqltools/stmtstats.h"
#include "stmtstats_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolButton>

namespace tvxtest {
namespace {

class SqlCatch : public StatStatementsTest {
 protected:
  TfrmSQLCatch* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmSQLCatch*>(TfrmSQLCatch::Create(owner ? owner : form));
  }

  // The rows of the list: caption and sub items joined by "|".
  static QStringList rowsOf(const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
      out << (QStringList{list->Item(i)->Caption()} + list->Item(i)->SubItems()).join("|");
    return out;
  }

  static TqoListItem* rowWith(const TqoListView* list, const QString& statement) {
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->SubItem(4) == statement) return list->Item(i);
    return nullptr;
  }

  static QStringList statements(const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i) out << list->Item(i)->SubItem(4);
    return out;
  }

  int windowsOf(const QMetaObject& kind) const {
    int count = 0;
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
      if (sub->widget() && kind.cast(sub->widget())) ++count;
    return count;
  }

  QString qs(const std::string& s) const { return QString::fromStdString(s); }
};

TEST_F(SqlCatch, ListsTheRecordedStatementsOfTheDatabaseWithTheirFigures) {
  run({"CREATE TABLE orders (id int, note text)", "INSERT INTO orders VALUES (1, 'a'), (2, 'b')",
       "SELECT note FROM orders WHERE id = 1", "SELECT note FROM orders WHERE id = 2",
       "SELECT note FROM orders WHERE id = 3"});
  TfrmSQLCatch* window = open();
  EXPECT_EQ(window->windowTitle(), "SQLキャッチ - " + form->ConnectionText());
  EXPECT_EQ(window->cmbDBName->currentText(), form->ConnectionText());
  EXPECT_EQ(window->cmbUser->itemText(0), "(全て)");
  EXPECT_EQ(window->cmbUser->currentText(), user());

  const TqoListItem* select = rowWith(window->lstTrace, "SELECT note FROM orders WHERE id = $1");
  ASSERT_NE(select, nullptr) << rowsOf(window->lstTrace).join("\n").toStdString();
  EXPECT_EQ(select->Caption(), user());
  EXPECT_EQ(select->SubItem(0), database());
  EXPECT_EQ(select->SubItem(1), "3");
  EXPECT_EQ(select->SubItem(3), "2");  // rows: two ids were found
  // The view counts milliseconds; the list shows seconds with six decimals.
  // (total_time before PostgreSQL 13)
  const double ms = std::stod(observer().scalar(
      std::string(serverMajor() >= 13 ? "SELECT total_exec_time" : "SELECT total_time") +
      " FROM pg_stat_statements WHERE query = 'SELECT note FROM orders WHERE id = $1'"));
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{6}$").match(select->SubItem(2)).hasMatch())
      << select->SubItem(2).toStdString();
  EXPECT_NEAR(select->SubItem(2).toDouble(), ms / 1000, 1e-6);
  const TqoListItem* insert =
      rowWith(window->lstTrace, "INSERT INTO orders VALUES ($1, $2), ($3, $4)");
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->SubItem(3), "2");
  // Statements of other databases (the lock of this test ran in another one) stay out.
  for (int i = 0; i < window->lstTrace->ItemCount(); ++i)
    EXPECT_EQ(window->lstTrace->Item(i)->SubItem(0), database());

  window->lstTrace->Item(select->Index())->SetSelected(true);
  EXPECT_EQ(window->txtQuery->Lines().Text().trimmed(), "SELECT note FROM orders WHERE id = $1");
  EXPECT_TRUE(window->actExplan->isEnabled());
  EXPECT_TRUE(window->actCopy->isEnabled());
  screenshot(window, "sqltools_sqlcatch.png");
}

TEST_F(SqlCatch, SearchWordAndUserFilterTheList) {
  const std::string a = role(), ab = role("b");
  run({"CREATE TABLE orders (id int, note text)", "GRANT SELECT ON orders TO PUBLIC",
       "SELECT count(*) FROM orders"});
  as(a).exec("SELECT max(id) FROM orders");
  as(ab).exec("SELECT min(note) FROM orders");
  TfrmSQLCatch* window = open();

  struct Case {
    QString word, user;
    QStringList present, absent;
  };
  const QString count = "SELECT count(*) FROM orders", max = "SELECT max(id) FROM orders",
                min = "SELECT min(note) FROM orders";
  const Case cases[] = {
      {"", "(全て)", {count, max, min}, {}},
      // Any case, in the statement text.
      {"MAX(ID)", "(全て)", {max}, {count, min}},
      // In the user name: every statement of that user.
      {qs(ab).toUpper(), "(全て)", {min}, {count, max}},
      // The user is matched as part of a name: the longer name's statements come along.
      {"", qs(a), {max, min}, {count}},
      {"", qs(ab), {min}, {count, max}},
      {"count", user(), {count}, {max, min}},
      {"no such text", "(全て)", {}, {count, max, min}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.word + " / " + c.user).toStdString());
    window->LoadStatistics(c.word, c.user);
    const QStringList listed = statements(window->lstTrace);
    for (const QString& s : c.present) EXPECT_TRUE(listed.contains(s)) << s.toStdString();
    for (const QString& s : c.absent) EXPECT_FALSE(listed.contains(s)) << s.toStdString();
  }
  EXPECT_EQ(window->lstTrace->ItemCount(), 0);
  EXPECT_FALSE(window->actCopy->isEnabled());

  // Enter in the search box reads the list with the trimmed word and the user typed.
  window->Show();
  window->cmbUser->setEditText(qs(a));
  window->txtFind->setFocus();
  window->txtFind->setText("  min(  ");
  QTest::keyClick(window->txtFind, Qt::Key_Return);
  EXPECT_EQ(statements(window->lstTrace), QStringList{min});
}

// "%", "_" and "\" in the search word are the characters typed, not wildcards or escapes.
TEST_F(SqlCatch, SearchWordsAreFoundAsTyped) {
  const QStringList tables{"order_lines", "orderxlines", R"("50%")", R"("50x")", R"("a\b")", "ab"};
  for (const QString& table : tables) {
    run({"CREATE TABLE " + table.toStdString() + " (id int)"});
    run({"SELECT count(*) FROM " + table.toStdString()});
  }
  TfrmSQLCatch* window = open();
  const auto select = [](const QString& table) { return "SELECT count(*) FROM " + table; };
  struct Case {
    QString word, present, absent;
  };
  const Case cases[] = {
      {"FROM order_lines", select(tables[0]), select(tables[1])},
      {R"("50%")", select(tables[2]), select(tables[3])},
      {R"("a\b")", select(tables[4]), select(tables[5])},
  };
  for (const Case& c : cases) {
    window->LoadStatistics(c.word, "(全て)");
    const QStringList listed = statements(window->lstTrace);
    EXPECT_TRUE(listed.contains(c.present)) << c.word.toStdString();
    EXPECT_FALSE(listed.contains(c.absent)) << c.word.toStdString();
  }
}

TEST_F(SqlCatch, ClearingAsksFirstAndEmptiesTheRecordedFigures) {
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCatch* window = open();
  ASSERT_NE(rowWith(window->lstTrace, "SELECT count(*) FROM orders"), nullptr);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    window->actSQLClear->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "pg_stat_statementsの情報をクリアしますか？");
    EXPECT_EQ(prompts.asked()[0].Buttons.value(prompts.asked()[0].DefaultButton), IDNO);
    EXPECT_NE(rowWith(window->lstTrace, "SELECT count(*) FROM orders"), nullptr);
  }
  clearThrough(window->actSQLClear);
  EXPECT_EQ(rowWith(window->lstTrace, "SELECT count(*) FROM orders"), nullptr);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_stat_statements WHERE query = 'SELECT "
                              "count(*) FROM orders'"),
            "0");
}

// Before version 1.7 the extension's reset function had no arguments: it is called so.
TEST_F(SqlCatch, AnOlderExtensionIsClearedByItsResetWithoutArguments) {
  observer().exec("DROP EXTENSION pg_stat_statements");
  observer().exec("CREATE EXTENSION pg_stat_statements VERSION '1.4'");
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCatch* window = open();
  ASSERT_NE(rowWith(window->lstTrace, "SELECT count(*) FROM orders"), nullptr);
  clearThrough(window->actSQLClear);
  EXPECT_EQ(rowWith(window->lstTrace, "SELECT count(*) FROM orders"), nullptr);
}

// A reset function of the extension with an argument whose meaning is not known here is not
// called: a value for it could clear less than everything, or something else.
TEST_F(SqlCatch, AResetFunctionWithAnUnknownArgumentIsNotCalled) {
  const std::string own = observer().scalar(
      "SELECT p.oid::regprocedure FROM pg_proc p WHERE p.proname = 'pg_stat_statements_reset'");
  observer().exec("ALTER EXTENSION pg_stat_statements DROP FUNCTION " + own);
  observer().exec(
      "CREATE TABLE reset_calls (n int); CREATE FUNCTION public.pg_stat_statements_reset("
      "userid oid DEFAULT 0, scope text DEFAULT '') RETURNS void LANGUAGE sql AS "
      "'INSERT INTO public.reset_calls VALUES (1)';"
      " ALTER EXTENSION pg_stat_statements ADD FUNCTION public.pg_stat_statements_reset(oid, "
      "text)");
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCatch* window = open();
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  window->actSQLClear->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text,
            "pg_stat_statements_resetを呼び出せない為、\r\nクリアする事が出来ません。");
  EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Warning);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM reset_calls"), "0");
  EXPECT_NE(rowWith(window->lstTrace, "SELECT count(*) FROM orders"), nullptr);
}

TEST_F(SqlCatch, AClearingTheUserMayNotRunShowsTheServersError) {
  const std::string name = role();
  TfrmObject* limited = new TfrmObject(main.get(), host(), port(), database(), "public", qs(name),
                                       QStringLiteral("pw"));
  TfrmSQLCatch* window = open(limited);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  window->actSQLClear->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text,
            "エラーが発生しました。\r\nERROR: permission denied for "
            "function pg_stat_statements_reset");
  EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Error);
}

TEST(SqlCatchReset, TheFetchErrorsOfAVoidResultCountAsCleared) {
  const struct {
    const char* message;
    bool harmless;
  } cases[] = {
      {"ERROR: no binary output function available for type void", true},
      {"ERROR: 型voidにはバイナリ出力関数がありません", true},
      {"ERROR: cursor \"c1\" already exists", true},
      {"ERROR: カーソル\"c1\"はすでに存在します", true},
      {"ERROR: cursor \"c1\" does not exist", false},
      {"ERROR: permission denied for function pg_stat_statements_reset", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsHarmlessResetError(c.message), c.harmless) << c.message;
}

TEST_F(SqlCatch, WithoutTheViewNoWindowOpens) {
  // Both windows over the recorded statements refuse a database without the extension's view;
  // a view of that name that is no member of the extension counts as none.
  for (const char* change : {"DROP EXTENSION pg_stat_statements",
                             "CREATE VIEW public.pg_stat_statements AS SELECT 1 AS calls"}) {
    SCOPED_TRACE(change);
    observer().exec(change);
    for (const auto& create : {&TfrmSQLCatch::Create, &TfrmSQLCRUD::Create}) {
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      EXPECT_THROW(create(form), EAbort);
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text,
                "pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。");
      EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
    }
    QApplication::processEvents();
    EXPECT_EQ(windowsOf(TfrmSQLCatch::staticMetaObject), 0);
    EXPECT_EQ(windowsOf(TfrmSQLCRUD::staticMetaObject), 0);
  }
}

TEST_F(SqlCatch, OneWindowPerConnectionKeepingItsSize) {
  TfrmSQLCatch* first = open();
  EXPECT_THROW(open(), EAbort);
  EXPECT_EQ(windowsOf(TfrmSQLCatch::staticMetaObject), 1);
  EXPECT_EQ(main->MdiArea()->activeSubWindow(), first->MdiWindow());

  // A size the user chose, wider than the window opened with (a narrower one than the tool bar
  // needs would grow back to it).
  first->MdiWindow()->resize(first->MdiWindow()->width() + 60, 450);
  const QSize size = first->size();
  first->Close();
  settle();
  EXPECT_EQ(windowsOf(TfrmSQLCatch::staticMetaObject), 0);
  TfrmSQLCatch* again = open();
  EXPECT_EQ(again->size(), size);
}

TEST_F(SqlCatch, TheEntryPointsOpenBothWindows) {
  RegisterSqlTools();
  ASSERT_TRUE(Neighbours.frmSQLCatch.Create && Neighbours.frmSQLCRUD.Create);
  EXPECT_NE(qobject_cast<TfrmSQLCatch*>(Neighbours.frmSQLCatch.Create(form)), nullptr);
  EXPECT_NE(qobject_cast<TfrmSQLCRUD*>(Neighbours.frmSQLCRUD.Create(form)), nullptr);
}

TEST_F(SqlCatch, TheIndexAdviserGetsTheStatementAndRunsIt) {
  RegisterSqlTools();
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCatch* window = open();
  EXPECT_FALSE(window->actIndexAdviser->isEnabled());
  rowWith(window->lstTrace, "SELECT count(*) FROM orders")->SetSelected(true);
  ASSERT_TRUE(window->actIndexAdviser->isEnabled());
  window->actIndexAdviser->trigger();
  auto* adviser = qobject_cast<TfrmIndexAdviser*>(main->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(adviser, nullptr);
  EXPECT_EQ(adviser->txtSQL->Lines().Text().trimmed(), "SELECT count(*) FROM orders");
  // Analysed: the table's node, without indexes.
  ASSERT_EQ(adviser->lstIndex->topLevelItemCount(), 1);
  EXPECT_EQ(adviser->lstIndex->topLevelItem(0)->text(0), "orders");
  // The test's own statement: nothing to say about whose rights it runs with.
  EXPECT_FALSE(adviser->lblRole->isVisibleTo(adviser));
}

// A statement another role ran is that role's code: its plan evaluates an immutable function it
// calls, which gives the user it ran as. Whoever plans it (the superuser, a member of the role or
// not) is asked every time whether it may run with the user's own rights, No by default; No plans
// nothing, Yes plans it as the user, and the window says so. Running the text itself asks too.
TEST_F(SqlCatch, AnotherRolesStatementIsPlannedWithTheUsersRightsOnlyWhenTheUserAgrees) {
  const std::string owner = role("o"), viewer = role("v");
  observer().exec("GRANT pg_read_all_stats TO " + viewer + "; GRANT CREATE ON SCHEMA public TO " +
                  owner);
  const std::string statement = "SELECT id FROM public.owned WHERE id::text <> public.whose()";
  {
    PgConn c = as(owner);
    c.exec(
        "CREATE TABLE public.owned (id int); GRANT SELECT ON public.owned TO PUBLIC;"
        " CREATE FUNCTION public.whose() RETURNS text IMMUTABLE LANGUAGE sql"
        " AS 'SELECT current_user::text'");
    c.exec(statement);
  }
  const QString text = qs(statement);
  // The plan of the owner's statement from the list of Connection, the question answered with
  // Answer.
  const auto planOf = [&](TfrmObject* connection, int answer, QStringList& asked) -> TfrmSQL* {
    TfrmSQLCatch* window = open(connection);
    // Every user's statements.
    window->cmbUser->setCurrentIndex(0);
    window->Reload(nullptr);
    TqoListItem* row = rowWith(window->lstTrace, text);
    EXPECT_NE(row, nullptr);
    if (!row) return nullptr;
    EXPECT_EQ(row->Caption(), qs(owner));
    row->SetSelected(true);
    ScriptedPrompts prompts;
    prompts.answer(answer);
    window->actExplan->trigger();
    for (const auto& prompt : prompts.asked()) {
      asked << prompt.Text;
      EXPECT_EQ(prompt.Buttons.value(prompt.DefaultButton), IDNO);
    }
    delete window->MdiWindow();
    return qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  };
  const auto planText = [](TfrmSQL* sql) {
    QStringList lines;
    for (const TqoTreeNode* node : sql->fraExplan->lstPlan->Nodes()) lines << node->Text();
    return lines.join(u'\n');
  };

  auto* viewerWindow =
      new TfrmObject(main.get(), host(), port(), database(), "public", qs(viewer), "pw");
  const struct {
    const char* who;
    TfrmObject* connection;
    std::string user;
    const char* superuser;  // what the texts add to the user's name
  } users[] = {
      {"the superuser, a member of every role", form, user().toStdString(), "（スーパーユーザー）"},
      {"a user who is no member of the role", viewerWindow, viewer, ""}};
  for (const auto& u : users) {
    SCOPED_TRACE(u.who);
    const QString rights = "あなたの権限で、ユーザー「" + qs(u.user) + "」" + u.superuser;
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(answer);
      QStringList asked;
      TfrmSQL* sql = planOf(u.connection, answer, asked);
      ASSERT_NE(sql, nullptr);
      ASSERT_EQ(asked.size(), 1);
      EXPECT_EQ(asked[0], "ロール「" + qs(owner) +
                              "」が実行した SQL です。\r\nこのロールの権限ではなく、" + rights +
                              "として実行されます。\r\n実行計画の取得や解析だけでも、この SQL "
                              "が呼び出す関数は実行されます。\r\n実行してもよろしいですか？");
      if (answer == IDNO) {
        EXPECT_TRUE(sql->fraExplan->lstPlan->Nodes().isEmpty()) << planText(sql).toStdString();
        EXPECT_EQ(sql->lblRole->text(), "ロール「" + qs(owner) +
                                            "」が実行した SQL です。実行・実行計画・解析は、" +
                                            rights + "として行われます。");
      } else {
        // Planned as the user, not as the owner.
        EXPECT_TRUE(planText(sql).contains(qs("'" + u.user + "'"))) << planText(sql).toStdString();
        EXPECT_FALSE(planText(sql).contains(qs("'" + owner + "'"))) << planText(sql).toStdString();
        EXPECT_EQ(sql->lblRole->text(), "ロール「" + qs(owner) + "」が実行した SQL を、" + rights +
                                            "として実行しました。");
      }
      // Running the text itself, not its plan, asks again.
      sql->btnExplan->setChecked(false);
      sql->btnExplanClick();
      ScriptedPrompts prompts;
      prompts.answer(IDNO);
      sql->actExec->trigger();
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text, asked[0]);
      delete sql->MdiWindow();
    }
  }
}

TEST_F(SqlCatch, ExplainOpensAnSqlWindowShowingThePlan) {
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCatch* window = open();
  TqoListItem* row = rowWith(window->lstTrace, "SELECT count(*) FROM orders");
  ASSERT_NE(row, nullptr);
  row->SetSelected(true);
  window->actExplan->trigger();
  auto* sql = qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->txtSQL->Lines().Text().trimmed(), "SELECT count(*) FROM orders");
  EXPECT_TRUE(sql->btnExplan->isChecked());
  ASSERT_FALSE(sql->fraExplan->lstPlan->Nodes().isEmpty());
  EXPECT_EQ(sql->fraExplan->lstPlan->Nodes()[1]->Text(), "Aggregate");

  window->actSQLCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "SELECT count(*) FROM orders");
}

TEST_F(SqlCatch, CopyAndWorkbookPutEachStatementOnOneLine) {
  run({"CREATE TABLE orders (id int)", "SELECT id,\n  id AS same\nFROM orders"});
  TfrmSQLCatch* window = open();
  const QString statement = "SELECT id,\n  id AS same\nFROM orders";
  const TqoListItem* row = rowWith(window->lstTrace, statement);
  ASSERT_NE(row, nullptr);
  const QString expected =
      QStringList{user(),          database(), "1",
                  row->SubItem(2), "0",        "SELECT id,   id AS same FROM orders"}
          .join('\t');

  AppOption.PasteDialog = false;
  AppOption.PasteColumn = 0;
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actCopy->trigger();
    EXPECT_EQ(prompts.asked().value(0).Text, "クリップボードに出力しました。");
  }
  const QStringList lines = QApplication::clipboard()->text().split("\r\n");
  EXPECT_EQ(lines.size(), window->lstTrace->ItemCount() + 1);  // each line ends in CR LF
  EXPECT_TRUE(lines.contains(expected)) << QApplication::clipboard()->text().toStdString();

  // Esc stops the copy; the clipboard keeps what it held and nothing is reported.
  {
    QApplication::clipboard()->setText("untouched");
    ScriptedPrompts prompts;
    QCoreApplication::postEvent(window->lstTrace,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    window->actCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
    EXPECT_EQ(prompts.count(), 0);
  }

  const QString dir = currentEnvironment().root() + "/out/";
  AppOption.ExcelDir = dir;
  AppOption.ExcelExt = ".XLSX";
  QString proposed;
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->findChild<QLineEdit*>("fileNameEdit")->setText(dir + "catch.xlsx");
    QMetaObject::invokeMethod(files, "accept");
  });
  QDir().mkpath(dir);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actExcel->trigger();
    EXPECT_EQ(prompts.asked().value(0).Text, "ファイルに出力しました。");
  }
  EXPECT_EQ(proposed, "SQLCATCH.XLSX");
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(dir + "catch.xlsx").ActiveSheet();
  const QStringList captions = {"ﾕｰｻﾞｰ",        "ﾃﾞｰﾀﾍﾞｰｽ",       "実行回数",
                                "処理時間(秒)", "影響を受けた行", "SQL"};
  for (int c = 0; c < captions.size(); ++c)
    EXPECT_EQ(sheet.Cells(1, c + 1).Value().toString(), captions[c]);
  const int r = row->Index() + 2;
  EXPECT_EQ(sheet.Cells(r, 1).Value().toString(), user());
  EXPECT_EQ(sheet.Cells(r, 3).Value().typeId(), QMetaType::Double);
  EXPECT_EQ(sheet.Cells(r, 3).Value().toDouble(), 1);
  EXPECT_EQ(sheet.Cells(r, 6).Value().toString(), "SELECT id,   id AS same FROM orders");
  EXPECT_FALSE(sheet.Cells(window->lstTrace->ItemCount() + 2, 1).Value().isValid());
  excel.Quit();
}

}  // namespace
}  // namespace tvxtest
