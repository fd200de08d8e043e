// The server information window against the real server: databases and their details, the
// parameter list with its search and categories, session and server-wide changes read back,
// postgresql.auto.conf and the version facts.
#include "admin/fdb.h"
#include "admin_fixture.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

#include <QAction>
#include <QListWidget>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

namespace tvxtest {
namespace {

// Drives the server information window over a live connection and checks what it shows against
// facts read from the server. A test calls open(), which connects once and keeps the form. From
// then on show() asks the window's own session, where a session-level change is visible, while
// observer() and adminSession() look from outside. The list helpers read columns and find
// parameters by name, since filtering and reloading change what the rows hold. One test changes a
// server-wide setting and puts it back when it ends.
class ServerInfo : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
  }

  // Connects only on the first call. A later call reuses the same form and so asks for a second
  // window of the same connection. show() uses the form without a check and therefore needs an
  // earlier open().
  TfrmDB* open() {
    if (!form) form = connect();
    return static_cast<TfrmDB*>(TfrmDB::Create(form));
  }

  // A fact of the window's own connection.
  QString show(const QString& sql) {
    // Only the first field of the first row counts, so the statement must return a row. The text
    // is taken before Close, and booleans come back as words such as "False".
    TFDQuery* query = form->OpenSQL(sql);
    const QString value = query->Fields()[0]->AsString();
    query->Close();
    return value;
  }

  // A negative subItem reads the caption, and 0 is the column right after it. In the parameter
  // list the caption is the row number, 0 the name, 1 the type, 2 the value and 5 the category.
  static QStringList column(const TqoListView* list, int subItem) {
    QStringList values;
    for (int i = 0; i < list->ItemCount(); ++i)
      values << (subItem < 0 ? list->Item(i)->Caption() : list->Item(i)->SubItem(subItem));
    return values;
  }

  // Matches the exact name and returns null when the current filter leaves the parameter out.
  // Callers look the row up again after a change instead of keeping an earlier pointer.
  static TqoListItem* parameter(const TfrmDB* window, const QString& name) {
    for (int i = 0; i < window->lstParameter->ItemCount(); ++i)
      if (window->lstParameter->Item(i)->SubItem(0) == name) return window->lstParameter->Item(i);
    return nullptr;
  }

  // The old selection is cleared first so that the actions see just this row. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  static void selectParameter(TfrmDB* window, const QString& name) {
    TqoListItem* row = parameter(window, name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    window->lstParameter->clearSelection();
    row->SetSelected(true);
  }

  // Null until the first open(). GoogleTest builds a new fixture for each test, so no connection
  // is carried over from one test to the next.
  TfrmObject* form = nullptr;
};

// Needs no connection. Categories are cut at " / ", so the two "Client Connection Defaults / ..."
// entries merge into one, and the entry for everything comes first. The numbers have PostgreSQL's
// server_version_num form: 140000 is version 14, which still has datlastsysoid, and 150000 is
// version 15, which does not.
TEST(ServerInfoStatements, CategoriesAndTheVersionsDetails) {
  EXPECT_EQ(
      TfrmDB::CategoryItems({"Autovacuum", "Client Connection Defaults / Locale and Formatting",
                             "Client Connection Defaults / Statement Behavior", "File Locations"}),
      QStringList({"(全て)", "Autovacuum", "Client Connection Defaults", "File Locations"}));
  EXPECT_TRUE(TfrmDB::DatabaseDetailSQL(140000).contains(" db.datconnlimit, db.datlastsysoid,"));
  EXPECT_FALSE(TfrmDB::DatabaseDetailSQL(150000).contains("datlastsysoid"));
}

TEST_F(ServerInfo, DatabasesOfTheServerWithTheDetailsOfTheChosenOne) {
  TfrmDB* window = open();
  // The form already has its window, so a second one is refused with EAbort, and the test carries
  // on with the first.
  EXPECT_THROW(open(), EAbort);
  EXPECT_EQ(window->windowTitle(), "サーバ情報 - " + form->ConnectionText());
  EXPECT_EQ(window->pagDB->currentWidget(), window->tabDB);

  TqoTreeNode* root = window->lstDbList->Nodes().front();
  EXPECT_EQ(root->Text(), "サーバ(" + host() + ")");
  QStringList children;
  for (int i = 0; i < root->Count(); ++i) children << root->Item(i)->Text();
  EXPECT_TRUE(children.contains(database()) && children.contains("postgres"));
  // A standard server has template1, so its absence shows that the tree does not simply list all
  // of pg_database.
  EXPECT_FALSE(children.contains("template1"));
  ASSERT_NE(window->lstDbList->Selected(), nullptr);
  EXPECT_EQ(window->lstDbList->Selected()->Text(), database());

  // These facts come through the observer's session. current_database() gives the right row there
  // only while the observer is connected to the same database as the window.
  const auto fact = [&](const std::string& sql) {
    return QString::fromStdString(observer().scalar(sql));
  };
  // All nine rows: the last system OID, which a server of 15 no longer keeps, stays empty there.
  EXPECT_EQ(column(window->lstDbInfo, -1),
            QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(
      column(window->lstDbInfo, 0),
      QStringList({"データベース名", "OID", "所有者", "デフォルトテーブル空間", "エンコーディング",
                   "コーレーション", "文字型", "接続制限数", "データベース最終のシステムOID"}));
  // "-1" is PostgreSQL's value for no connection limit. From version 15 on, the last value is
  // expected to be empty while its row remains.
  EXPECT_EQ(
      column(window->lstDbInfo, 1),
      QStringList(
          {database(), fact("SELECT oid FROM pg_database WHERE datname = current_database()"),
           user(), "pg_default",
           fact("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = "
                "current_database()"),
           fact("SELECT datcollate FROM pg_database WHERE datname = current_database()"),
           fact("SELECT datctype FROM pg_database WHERE datname = current_database()"), "-1",
           serverMajor() < 15
               ? fact("SELECT datlastsysoid FROM pg_database WHERE datname = current_database()")
               : QString()}));
  screenshot(window, "tvx-db-databases.png");

  // Another database, then the server itself, which has no details.
  for (int i = 0; i < root->Count(); ++i)
    if (root->Item(i)->Text() == "postgres") window->lstDbList->SetSelected(root->Item(i));
  EXPECT_EQ(window->lstDbInfo->Item(0)->SubItem(1), "postgres");
  // The root stands for the server and not for a database, so choosing it must also clear the rows
  // left by "postgres".
  window->lstDbList->SetSelected(root);
  EXPECT_EQ(window->lstDbInfo->ItemCount(), 0);
}

TEST_F(ServerInfo, ParametersFoundByTextAndCategory) {
  TfrmDB* window = open();
  window->pagDB->setCurrentWidget(window->tabParam);

  // Everything, by name, numbered from "  1".
  QStringList all;
  // The server sorts the names in the window's own session, so both lists come from the same role
  // and the same collation.
  TFDQuery* names = form->OpenSQL("SELECT name FROM pg_settings ORDER BY name");
  for (; !names->Eof(); names->Next()) all << names->Fields()[0]->AsString();
  names->Close();
  EXPECT_EQ(column(window->lstParameter, 0), all);
  // Numbers are padded to three places, giving "  1" at index 0 and "100" at index 99.
  EXPECT_EQ(window->lstParameter->Item(0)->Caption(), "  1");
  EXPECT_EQ(window->lstParameter->Item(99)->Caption(), "100");
  EXPECT_EQ(window->cmbCategory->itemText(0), "(全て)");
  EXPECT_EQ(window->cmbCategory->findText("Client Connection Defaults / Locale and Formatting"),
            -1);
  // Index 0 is the entry for everything, so a real category must be found at 1 or later.
  EXPECT_GE(window->cmbCategory->findText("Client Connection Defaults"), 1);
  screenshot(window, "tvx-db-parameters.png");

  // A text found in any column, without regard to case; Enter in the search box reads again.
  window->txtFind->setText("WORK_MEM");
  QTest::keyClick(window->txtFind, Qt::Key_Return);
  const QStringList found = column(window->lstParameter, 0);
  EXPECT_TRUE(found.contains("work_mem") && found.contains("maintenance_work_mem"));
  EXPECT_FALSE(found.contains("shared_buffers"));
  EXPECT_EQ(window->lstParameter->Item(0)->Caption(), "  1");

  // A category: every parameter whose category holds the chosen part.
  window->txtFind->clear();
  window->cmbCategory->setCurrentIndex(window->cmbCategory->findText("Resource Usage"));
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // sent by hand to start the search.
  emit window->cmbCategory->activated(window->cmbCategory->currentIndex());
  const QStringList categories = column(window->lstParameter, 5);
  ASSERT_FALSE(categories.isEmpty());
  EXPECT_TRUE(column(window->lstParameter, 0).contains("work_mem"));
  // Equal sizes mean that no row fell outside the category. The check for an empty list above
  // keeps 0 == 0 from passing.
  EXPECT_EQ(categories.filter("Resource Usage").size(), categories.size());
  // Typed in lower case, the part still matches. PostgreSQL 18 files the autovacuum settings
  // under "Vacuuming / Automatic Vacuuming", the earlier servers under "Autovacuum".
  const bool vacuuming = serverMajor() >= 18;
  window->cmbCategory->setEditText(vacuuming ? "automatic vacuuming" : "autovacuum");
  QTest::keyClick(window->cmbCategory->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(column(window->lstParameter, 0).contains("autovacuum_naptime"));
  EXPECT_EQ(column(window->lstParameter, 5)
                .filter(vacuuming ? "Automatic Vacuuming" : "Autovacuum")
                .size(),
            window->lstParameter->ItemCount());

  // Ctrl+C on this page copies the selected row's number, name, type and value.
  selectParameter(window, "autovacuum_naptime");
  const TqoListItem* row = window->lstParameter->Selected();
  ASSERT_NE(row, nullptr);
  // A known text is put in first, so that whatever was left on the clipboard cannot pass for the
  // copied row.
  QApplication::clipboard()->setText("before");
  window->lstParameter->setFocus();
  QTest::keyClick(window->lstParameter, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), row->Caption() + "\tautovacuum_naptime\tinteger\t" + row->SubItem(2));
  // Elsewhere the key is not the window's.
  window->pagDB->setCurrentWidget(window->tabVersion);
  QApplication::clipboard()->setText("before");
  EXPECT_FALSE(window->CopyParameterRow());
  EXPECT_EQ(clipboard(), "before");
}

TEST_F(ServerInfo, SessionChangeSendsTheValueAsALiteralAndReadsAgain) {
  TfrmDB* window = open();
  window->pagDB->setCurrentWidget(window->tabParam);
  ScriptedPrompts prompts;

  // A parameter of the server's start cannot be changed for the session.
  selectParameter(window, "max_connections");
  EXPECT_FALSE(window->actChangeParam->isEnabled());
  // A double click is a separate way to the change prompt, so it is tried as well as the state of
  // the action.
  emit window->lstParameter->doubleClicked(window->lstParameter->currentIndex());
  EXPECT_EQ(prompts.count(), 0);

  selectParameter(window, "work_mem");
  ASSERT_TRUE(window->actChangeParam->isEnabled());
  const QString before = show("SHOW work_mem");
  // The answer carries a new value together with Cancel, which shows that the button decides and
  // not the text.
  prompts.answerInput(IDCANCEL, "1MB");
  window->lstParameter->setFocus();
  QTest::keyClick(window->lstParameter, Qt::Key_Return);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Caption, ApplicationTitle());
  EXPECT_EQ(prompts.asked()[0].Text, "work_memの値を変更します。");
  EXPECT_EQ(prompts.asked()[0].Input, parameter(window, "work_mem")->SubItem(2));
  EXPECT_EQ(show("SHOW work_mem"), before);

  prompts.answerInput(IDOK, "8MB");
  window->actChangeParam->trigger();
  EXPECT_EQ(show("SHOW work_mem"), "8MB");
  // SHOW adds a unit, but the list holds the bare setting counted in kB: 8 MB is 8 * 1024 = 8192.
  EXPECT_EQ(parameter(window, "work_mem")->SubItem(2), "8192");

  // Quotes and a colon in the value arrive as typed.
  selectParameter(window, "application_name");
  // Unless it is doubled, the quote would end the SQL literal early, and ":mine" has the form of a
  // query parameter.
  prompts.answerInput(IDOK, "it's :mine");
  window->actChangeParamExecute();
  EXPECT_EQ(show("SHOW application_name"), "it's :mine");
}

TEST_F(ServerInfo, ServerWideChangesReloadTheConfigurationAndAreUndone) {
  // The connection holds a transaction: the server refuses ALTER SYSTEM inside one, so the
  // statement goes its own way and the pending work stays.
  AppOption.UpdateToCommit = false;
  // ALTER SYSTEM outlives the session and the test database, so the guard undoes it on every way
  // out, including a failed ASSERT. RESET only edits the file, and the reload after it puts the
  // old value into effect.
  const auto restore = qScopeGuard([] {
    const PgConn& admin = adminSession();
    admin.exec("ALTER SYSTEM RESET log_min_duration_statement");
    admin.exec("SELECT pg_reload_conf()");
  });
  // Asked in another session, so a change made merely for the window's session would not be seen
  // here.
  const auto serverValue = [] {
    return QString::fromStdString(adminSession().scalar("SHOW log_min_duration_statement"));
  };
  const QString original = serverValue();
  TfrmDB* window = open();
  window->pagDB->setCurrentWidget(window->tabParam);
  selectParameter(window, "log_min_duration_statement");
  ASSERT_TRUE(window->actAlterSystem->isVisible() && window->actAlterSystem->isEnabled());

  ScriptedPrompts prompts;
  prompts.answerInput(IDOK, "12345");
  window->actAlterSystem->trigger();
  ASSERT_EQ(prompts.count(), 1);
  // A reload only signals the server processes, and each session picks up the value a little
  // later, hence the polling for up to five seconds. SHOW adds the unit: 12345 is no whole number
  // of seconds and reads "12345ms", while 2000 ms reads "2s".
  EXPECT_TRUE(QTest::qWaitFor([&] { return serverValue() == "12345ms"; }, 5000));
  window->pagDB->setCurrentWidget(window->tabAutoConf);
  EXPECT_TRUE(
      window->txtAutoConfData->Lines().Text().contains("log_min_duration_statement = '12345'"));
  screenshot(window, "tvx-db-autoconf.png");

  // Back to the default, one parameter.
  window->pagDB->setCurrentWidget(window->tabParam);
  selectParameter(window, "log_min_duration_statement");
  // The refusal comes first and must leave 12345ms standing. Only the second round, answered with
  // yes, removes the setting.
  prompts.answer(IDNO);
  window->actAlterSystemReset->trigger();
  EXPECT_EQ(prompts.asked()[1].Text,
            "log_min_duration_statement の\r\nALTER SYSTEM 設定を削除しますか？");
  EXPECT_EQ(serverValue(), "12345ms");
  prompts.answer(IDYES);
  window->actAlterSystemReset->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return serverValue() == original; }, 5000));

  // All of them.
  selectParameter(window, "log_min_duration_statement");
  prompts.answerInput(IDOK, "2s");
  window->actAlterSystemExecute();
  EXPECT_TRUE(QTest::qWaitFor([&] { return serverValue() == "2s"; }, 5000));
  prompts.answer(IDYES);
  window->actAlterSystemResetAll->trigger();
  EXPECT_EQ(prompts.asked().back().Text, "全ての ALTER SYSTEM 設定を削除しますか？");
  EXPECT_TRUE(QTest::qWaitFor([&] { return serverValue() == original; }, 5000));
  window->pagDB->setCurrentWidget(window->tabAutoConf);
  EXPECT_FALSE(window->txtAutoConfData->Lines().Text().contains("log_min_duration_statement"));
  // The window's own connection still holds its transaction.
  EXPECT_EQ(show("SELECT now() = statement_timestamp()"), "False");
}

TEST_F(ServerInfo, VersionLinesNameTheServersFiles) {
  TfrmDB* window = open();
  window->pagDB->setCurrentWidget(window->tabVersion);
  ASSERT_EQ(window->lstVersion->count(), 10);
  const auto line = [&](int i) { return window->lstVersion->item(i)->text(); };
  EXPECT_TRUE(
      line(0).startsWith("バージョン      ：PostgreSQL " + QString::number(serverMajor()) + "."))
      << line(0).toStdString();
  EXPECT_EQ(line(1), "");
  // Only the century of the start time is checked, since the rest differs from run to run.
  EXPECT_TRUE(line(2).startsWith("サーバの起動時刻：20"));
  EXPECT_EQ(line(5), "Dataディレクトリ：" + show("SHOW data_directory"));
  EXPECT_EQ(line(6), "構成設定ファイル：" + show("SHOW config_file"));
  EXPECT_EQ(line(7), "接続設定ファイル：" + show("SHOW hba_file"));
  EXPECT_EQ(line(8), "UserMapファイル ：" + show("SHOW ident_file"));
  // external_pid_file is empty by default, in which case the line is expected to end with its
  // label.
  EXPECT_EQ(line(9), "拡張設定ファイル：" + show("SHOW external_pid_file"));
  screenshot(window, "tvx-db-version.png");
}

}  // namespace
}  // namespace tvxtest
