// The database-link editor and the database-link list on simulated EnterpriseDB catalogs:
// reading links, the statements of new and changed links, the refusals, the connection test, and
// the list's tabs, opening, dropping and script files.
#include "editors/objects/fdblink.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "edb_fixture.h"
#include "editors/objects/fdblinklist.h"
#include "platform/exceptions.h"
#include "services/qosub_tooloptions.h"
#include "workspace/scripthead.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

using namespace tvxtest;

class DatabaseLinks : public EnterpriseDBTest {
 protected:
  void SetUp() override {
    EnterpriseDBTest::SetUp();
    if (HasFailure()) return;
    sql(R"SQL(
      INSERT INTO pg_catalog.edb_dblink
        SELECT l.id, l.name, r.oid, l.pub, l.kind, l.remote, l.conn
        FROM (VALUES (92001, 'lnk_oci', current_user, false, 0, 'SCOTT', '//ora:1521/orcl'),
                     (92002, 'lnk_pg', current_user, true, 1, 'remote', 'host=far dbname=sales'),
                     (92003, 'lnk_bob', 'tvx_bob', false, 1, 'bob', 'host=bob'))
             AS l(id, name, owner, pub, kind, remote, conn)
        JOIN pg_roles r ON r.rolname = l.owner;
    )SQL");
  }
  TfrmDBLink* open(const QString& owner, const QString& name, TDbLinkKind kind = ptOci,
                   bool isPublic = false) {
    return TfrmDBLink::Create(window, owner, name, kind, isPublic, omDefine);
  }
  QString caption(const QString& owner, const QString& name) const {
    return "DATABASE LINK - " + owner + "." + name + " @ " + database() + "/" + host() + ":" +
           port();
  }
};

// ---- The editor ----

TEST_F(DatabaseLinks, ReadsALinkWithoutItsPasswordAndWritesItsScript) {
  TfrmDBLink* form = open(user(), "lnk_oci");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), caption(user(), "lnk_oci"));
  EXPECT_EQ(form->cmbOwner->currentText(), user());
  EXPECT_FALSE(form->cmbOwner->isEnabled());
  EXPECT_FALSE(form->chkPublic->isChecked());
  EXPECT_TRUE(form->rdoOci->isChecked());
  EXPECT_EQ(form->txtUser->text(), "SCOTT");
  EXPECT_EQ(form->txtUsing->text(), "//ora:1521/orcl");
  EXPECT_EQ(form->txtPassword->text(), TfrmDBLink::PasswordPlaceholder);
  EXPECT_FALSE(form->Modified());
  EXPECT_TRUE(form->actOpen->isEnabled());
  EXPECT_EQ(form->mnuObject->title(), "DATABASE LINK(&O)");
  form->MdiWindow()->resize(760, 360);
  shot(form, "dblink");
  EXPECT_THROW(open(user(), "lnk_oci"), EAbort);

  // The script never carries a password, nor the blanks that stand for it in the window: it
  // says so, and its IDENTIFIED BY stays empty so that a replay stops there.
  ScriptedPrompts none;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_THROW(TfrmDBLink::GetScript(window, user(), "lnk_pg", ptLibpq, true, buffer), EAbort);
  EXPECT_EQ(ScriptBufferText(buffer.data()),
            "-- パスワードは読み出せないため IDENTIFIED BY の後に入力してください。\n"
            "CREATE PUBLIC DATABASE LINK lnk_pg\nCONNECT TO remote\nIDENTIFIED BY\n"
            "USING LIBPQ'host=far dbname=sales'\n;\n");
  // A link looked for with the wrong public flag is not there.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(open(user(), "lnk_pg", ptLibpq, false), EAbort);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "定義情報を読み込めませんでした。");
}

TEST_F(DatabaseLinks, ANewLinkProposesTheTemplateOfItsKind) {
  TfrmDBLink* form = open(user(), QString(), ptLibpq);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "DATABASE LINK - 新規");
  EXPECT_TRUE(form->rdoLibpq->isChecked());
  EXPECT_EQ(form->txtUsing->text(), TfrmDBLink::LibpqTemplate);
  EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabSource)));
  EXPECT_FALSE(form->actOpen->isEnabled());
  // Switching kinds swaps a template, never text the user typed.
  form->rdoOci->click();
  EXPECT_TRUE(form->rdoOci->isChecked());
  EXPECT_EQ(form->txtUsing->text(), TfrmDBLink::OciTemplate);
  EXPECT_TRUE(form->Modified());
  form->txtUsing->setText("//db:1521/prod");
  form->rdoLibpq->click();
  EXPECT_EQ(form->txtUsing->text(), "//db:1521/prod");
  form->rdoOci->click();

  // Names take capitals; the password keeps the case it is typed in.
  QTest::keyClicks(form->txtName, "link1");
  QTest::keyClicks(form->txtUser, "scott");
  QTest::keyClicks(form->txtPassword, "Ti'ger");
  EXPECT_EQ(form->txtName->text(), "LINK1");
  EXPECT_EQ(form->txtPassword->text(), "Ti'ger");
  EXPECT_EQ(form->GetSourceCreate(),
            (QStringList{"CREATE DATABASE LINK \"LINK1\"", "CONNECT TO \"SCOTT\"",
                         "IDENTIFIED BY 'Ti''ger'", "USING OCI'//db:1521/prod'", ";"}));
  // The preview shows the statement with the password masked.
  EXPECT_EQ(previewOf([&] { form->Compile(nullptr); }),
            (QStringList{"CREATE DATABASE LINK \"LINK1\"", "CONNECT TO \"SCOTT\"",
                         "IDENTIFIED BY '********'", "USING OCI'//db:1521/prod'", ";"}));
  form->chkPublic->click();
  EXPECT_EQ(form->GetSourceCreate().constFirst(), "CREATE PUBLIC DATABASE LINK \"LINK1\"");

  // The refusals, in their order.
  form->txtUsing->clear();
  refused([&] { form->Compile(nullptr); }, "接続情報を入力して下さい。");
  form->txtPassword->setText("   ");
  refused([&] { form->Compile(nullptr); }, "接続先パスワードを入力して下さい。");
  form->txtUser->clear();
  refused([&] { form->Compile(nullptr); }, "接続先ユーザーIDを入力して下さい。");
  form->txtName->clear();
  refused([&] { form->Compile(nullptr); }, "名前を入力して下さい。");
}

TEST_F(DatabaseLinks, AChangeDropsAndCreatesAndOnlyOwnLinksChange) {
  TfrmDBLink* form = open(user(), "lnk_pg", ptLibpq, true);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->chkPublic->isChecked());
  EXPECT_TRUE(form->rdoLibpq->isChecked());
  // Compiled unchanged from the source page, the link would be re-created with a password
  // nobody typed: the empty IDENTIFIED BY asks for it, and nothing runs.
  form->pagObject->setCurrentWidget(form->tabSource);
  EXPECT_TRUE(form->txtSource->Lines().Text().contains("\nIDENTIFIED BY\n"))
      << form->txtSource->Lines().Text().toStdString();
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->Compile(nullptr);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "パスワード（IDENTIFIED BY句）を入力してください。");
  }
  form->pagObject->setCurrentWidget(form->tabDefine);
  // Read back, the password is none: a change from the definition page asks for it again.
  form->txtUsing->setText("host=near dbname=sales");
  refused([&] { form->Compile(nullptr); }, "接続先パスワードを入力して下さい。");
  form->txtPassword->setText("pw");
  // The drop follows the link as read; both run in one transaction after the preview.
  form->chkPublic->click();
  EXPECT_EQ(previewOf([&] { form->Compile(nullptr); }),
            (QStringList{"DROP PUBLIC DATABASE LINK lnk_pg", ";", "CREATE DATABASE LINK lnk_pg",
                         "CONNECT TO remote", "IDENTIFIED BY '********'",
                         "USING LIBPQ'host=near dbname=sales'", ";"}));

  // Another user's link opens and may be tested, but not changed.
  TfrmDBLink* bob = open("tvx_bob", "lnk_bob", ptLibpq);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->txtUser->text(), "bob");
  bob->txtPassword->setText("pw");
  refused([&] { bob->Compile(nullptr); }, "他ユーザー所有のデータベースリンクは変更できません。");
}

TEST_F(DatabaseLinks, TheConnectionTestReportsTheServersAnswer) {
  TfrmDBLink* form = open(user(), "lnk_pg", ptLibpq, true);
  ASSERT_NE(form, nullptr);
  // A plain PostgreSQL server knows no links: the test fails with the server's text, and a
  // transaction the connection holds stays usable.
  window->ExecuteSQL("BEGIN");  // held, as without automatic commit
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actOpen->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.startsWith(
      "下記エラーにより接続に失敗しました。\r\n\r\nERROR: syntax error at or near \"@\""))
      << describe(prompts.asked()[0]);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_FALSE(window->dbsMain->TransactionFailed());
  window->dbsMain->Rollback();
}

// ---- The list ----

class DatabaseLinkList : public DatabaseLinks {
 protected:
  TfrmDBLinkList* openList() {
    return static_cast<TfrmDBLinkList*>(TfrmDBLinkList::Create(window));
  }
  static void select(TfrmDBLinkList* list, const QStringList& captions) {
    list->lstObject->clearSelection();
    for (const QString& caption : captions)
      for (int i = 0; i < list->lstObject->ItemCount(); ++i)
        if (list->lstObject->Item(i)->Caption() == caption)
          list->lstObject->Item(i)->SetSelected(true);
  }
  static QStringList selected(TfrmDBLinkList* list) {
    QStringList out;
    for (const TqoListItem* row : list->lstObject->SelectedItems()) out << row->Caption();
    return out;
  }
  static QStringList rows(TfrmDBLinkList* list) {
    QStringList out;
    for (int i = 0; i < list->lstObject->ItemCount(); ++i)
      out << list->lstObject->Item(i)->Caption() + "|" +
                 list->lstObject->Item(i)->SubItems().join("|");
    return out;
  }
};

TEST_F(DatabaseLinkList, ListsTheLinksOfEachKind) {
  TfrmDBLinkList* list = openList();
  EXPECT_EQ(list->windowTitle(), "データベースリンク情報 - " + window->ConnectionText());
  EXPECT_EQ(list->lstObject->ColumnCount(), 5);
  EXPECT_EQ(list->lstObject->ColumnCaption(4), "接続先データベース");
  EXPECT_EQ(rows(list), QStringList{"lnk_oci|" + user() + "|False|SCOTT|//ora:1521/orcl|92001|0"});
  EXPECT_FALSE(list->actOpen->isEnabled());
  list->MdiWindow()->resize(920, 260);
  shot(list, "dblinklist");
  list->pagDBLinkList->setCurrentWidget(list->tabLibpq);
  EXPECT_EQ(list->lstObject->parentWidget(), list->tabLibpq);
  EXPECT_EQ(rows(list),
            (QStringList{"lnk_bob|tvx_bob|False|bob|host=bob|92003|1",
                         "lnk_pg|" + user() + "|True|remote|host=far dbname=sales|92002|1"}));
  EXPECT_EQ(TfrmDBLinkList::DropStatement("lnk_pg", true), "DROP PUBLIC DATABASE LINK lnk_pg");
  EXPECT_EQ(TfrmDBLinkList::DropStatement("Lnk", false), "DROP DATABASE LINK \"Lnk\"");
  EXPECT_THROW(openList(), EAbort);
}

TEST_F(DatabaseLinkList, OpensTheSelectedLinksAndNewOnes) {
  TfrmDBLinkList* list = openList();
  list->pagDBLinkList->setCurrentWidget(list->tabLibpq);
  select(list, {"lnk_bob", "lnk_pg"});
  list->actOpen->trigger();
  EXPECT_TRUE(selected(list).isEmpty());
  auto* bob = main->FindWindow<TfrmDBLink>(caption("tvx_bob", "lnk_bob"), false);
  auto* pg = main->FindWindow<TfrmDBLink>(caption(user(), "lnk_pg"), false);
  ASSERT_NE(bob, nullptr);
  ASSERT_NE(pg, nullptr);
  EXPECT_TRUE(pg->chkPublic->isChecked());
  // An open one ends the loop at its row: the rows after it stay selected.
  select(list, {"lnk_bob", "lnk_pg"});
  list->lstObject->setFocus();
  QTest::keyClick(list->lstObject, Qt::Key_Return);
  EXPECT_EQ(selected(list), (QStringList{"lnk_bob", "lnk_pg"}));
  // A new link of the tab's kind, owned by the log-on user.
  list->actNew->trigger();
  auto* created = main->FindWindow<TfrmDBLink>("DATABASE LINK - 新規", false);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->rdoLibpq->isChecked());
  EXPECT_EQ(created->cmbOwner->currentText(), user());
}

TEST_F(DatabaseLinkList, DropFailuresFollowTheIgnoreOption) {
  TfrmDBLinkList* list = openList();
  list->pagDBLinkList->setCurrentWidget(list->tabLibpq);
  // A plain PostgreSQL server refuses every drop of a link. Two failing rows with the box
  // checked: one pass, both stay, and the closing message follows.
  AppOption.DelErr = false;
  select(list, {"lnk_bob", "lnk_pg"});
  list->lstObject->setFocus();
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true}).answer(IDOK);
    QTest::keyClick(list->lstObject, Qt::Key_Delete);
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Checks.size(), 1);
    EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "削除時のエラーを無視する");
    EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  }
  EXPECT_TRUE(AppOption.DelErr);
  EXPECT_EQ(selected(list), (QStringList{"lnk_bob", "lnk_pg"}));
  // One failing row: its error, no closing message.
  select(list, {"lnk_pg"});
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  list->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked()[1].Text.contains("syntax error")) << describe(prompts.asked()[1]);
  EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Error);
}

TEST_F(DatabaseLinkList, ScriptFilesAndTheConnectionSelector) {
  QTemporaryDir dir;
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString&) {
    path = dir.path() + "/";
    return true;
  };
  ScriptOption = TScriptOption();
  ScriptOption.Dir = true;
  ScriptOption.Grant = true;
  ScriptOption.GrantMode = 1;
  QPointer<TfrmDBLinkList> list = openList();
  select(list, {"lnk_oci"});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    list->actScript->trigger();
    EXPECT_EQ(prompts.asked().value(0).Text, "スクリプトが出力されました。");
  }
  QFile file(dir.path() + "/DATABASE LINK/lnk_oci.SQL");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            JoinLines(ScriptFileHead(teUTF8)) +
                "-- パスワードは読み出せないため IDENTIFIED BY の後に入力してください。\n"
                "CREATE DATABASE LINK lnk_oci\nCONNECT TO \"SCOTT\"\nIDENTIFIED BY\n"
                "USING OCI'//ora:1521/orcl'\n;\n");
  // Links carry no privileges: no privilege file is written for them.
  EXPECT_FALSE(QFile::exists(dir.path() + "/GRANT/lnk_oci.SQL"));

  // The list closes with its connection.
  window->MdiWindow()->close();
  settle();
  EXPECT_TRUE(list.isNull());
}

}  // namespace
