// The main window's database commands on real connections: commit and rollback of the current
// connection, the commit-mode switch of the options dialog, and log-off.
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "workspace/controlbar.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace tvxtest {
namespace {

// The options dialog as far as the main window cares: automatic commit on or off.
class TOptionDialog : public QDialog {
 public:
  TOptionDialog() {
    setObjectName("frmOption");
    check = new QCheckBox("更新時に自動コミット", this);
    check->setChecked(AppOption.UpdateToCommit);
    (new QVBoxLayout(this))->addWidget(check);
  }
  QCheckBox* check;

  // Shows the dialog modally; OK writes the box into the option.
  static bool ShowWindow() {
    TOptionDialog dialog;
    if (dialog.exec() != QDialog::Accepted) return false;
    AppOption.UpdateToCommit = dialog.check->isChecked();
    return true;
  }
};

class MainDatabaseCommands : public ConnectionTest {
 protected:
  // Answers the next options dialog: ticks the box or not, then OK or Cancel.
  static void answerOptions(bool autoCommit, bool ok) {
    whenModal([autoCommit, ok](QWidget* dialog) {
      auto* options = static_cast<TOptionDialog*>(dialog);
      options->check->setChecked(autoCommit);
      ok ? options->accept() : options->reject();
    });
  }

  // Rows of the table "t" the test's own session sees.
  std::string committedRows() { return observer().scalar("SELECT count(*) FROM t"); }
};

TEST_F(MainDatabaseCommands, CommitAndRollbackEndTheCurrentTransactionOnly) {
  db->session().exec("CREATE TABLE t (id int)");
  AppOption.UpdateToCommit = false;
  TfrmObject* other = connect("public");
  TfrmObject* form = connect("public");
  ASSERT_EQ(main->CurrentForm(), form);
  other->ExecuteSQL("INSERT INTO t VALUES (1)");
  form->ExecuteSQL("INSERT INTO t VALUES (2)");
  ASSERT_TRUE(main->actDBCommit->isEnabled());

  main->actDBCommit->trigger();
  EXPECT_EQ(committedRows(), "1");  // the current connection's row only
  EXPECT_EQ(main->MessagePanel()->Text(), "現行データベース [ " + user() + " @ " + database() +
                                              " ] のトランザクションを COMMIT しました。");
  // Nothing begins before the next change; the other connection keeps its transaction.
  EXPECT_FALSE(form->dbsMain->InTransaction());
  EXPECT_TRUE(other->dbsMain->InTransaction());

  form->ExecuteSQL("INSERT INTO t VALUES (3)");
  EXPECT_TRUE(form->dbsMain->InTransaction());
  main->actDBRollback->trigger();
  EXPECT_EQ(main->MessagePanel()->Text(), "現行データベース [ " + user() + " @ " + database() +
                                              " ] のトランザクションを ROLLBACK しました。");
  EXPECT_FALSE(form->dbsMain->InTransaction());
  main->actDBCommit->trigger();
  EXPECT_EQ(committedRows(), "1");  // row 3 was rolled back
  EXPECT_FALSE(form->dbsMain->InTransaction());

  // A failing statement reaches the default handler and ends the command.
  form->dbsMain->Close();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  main->actDBRollback->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_EQ(main->MessagePanel()->Text(), "現行データベース [ " + user() + " @ " + database() +
                                              " ] のトランザクションを COMMIT しました。");
}

// Two connections of the same user, database, server and port show the same text: the window
// activated, or the owner of the object window activated, is the one the commands act on.
TEST_F(MainDatabaseCommands, TheActivatedOfTwoAlikeConnectionsIsTheCurrentOne) {
  db->session().exec("CREATE TABLE t (id int)");
  AppOption.UpdateToCommit = false;
  TfrmObject* first = connect("public");
  TfrmObject* second = connect("public");
  ASSERT_EQ(first->ConnectionText(), second->ConnectionText());
  first->ExecuteSQL("INSERT INTO t VALUES (1)");
  second->ExecuteSQL("INSERT INTO t VALUES (2)");

  main->MdiArea()->setActiveSubWindow(first->MdiWindow());
  EXPECT_EQ(main->CurrentForm(), first);
  main->actDBCommit->trigger();
  EXPECT_EQ(observer().scalar("SELECT string_agg(id::text, ',') FROM t"), "1");

  main->MdiArea()->setActiveSubWindow(second->MdiWindow());
  EXPECT_EQ(main->CurrentForm(), second);
  main->MdiArea()->setActiveSubWindow(first->MdiWindow());

  TTestForm* editor = open("editor of the second");
  editor->SetOwnerForm(second);
  main->MdiArea()->setActiveSubWindow(first->MdiWindow());
  main->MdiArea()->setActiveSubWindow(editor->MdiWindow());
  EXPECT_EQ(main->CurrentForm(), second);
  main->actDBCommit->trigger();
  EXPECT_EQ(observer().scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,2");
}

// The switch through a stand-in of the options dialog: what each connection's transaction holds
// is asked about (the real dialog's switch is tested with the administration windows).
TEST_F(MainDatabaseCommands, SwitchingAutomaticCommitEndsEachConnectionsTransactionAsAnswered) {
  db->session().exec("CREATE TABLE t (id int)");
  Neighbours.frmOption.ShowWindow = &TOptionDialog::ShowWindow;
  AppOption.UpdateToCommit = false;
  TfrmObject* first = connect("public");
  TfrmObject* second = connect("public");
  main->cmbDBNameChange();
  ASSERT_TRUE(main->actToolOption->isEnabled());
  first->ExecuteSQL("INSERT INTO t VALUES (1)");
  second->ExecuteSQL("INSERT INTO t VALUES (2)");

  // Unchanged or cancelled: nothing runs.
  answerOptions(false, true);
  main->actToolOption->trigger();
  answerOptions(true, false);
  main->actToolOption->trigger();
  EXPECT_EQ(committedRows(), "0");
  EXPECT_FALSE(AppOption.UpdateToCommit);

  // On: each connection's changes are asked about and commit as answered.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDYES);
    answerOptions(true, true);
    main->actToolOption->trigger();
    EXPECT_EQ(prompts.count(), 2);
  }
  EXPECT_TRUE(AppOption.UpdateToCommit);
  EXPECT_EQ(committedRows(), "2");
  EXPECT_FALSE(first->dbsMain->InTransaction());
  EXPECT_FALSE(second->dbsMain->InTransaction());

  // Off: nothing begins before the next change, which then waits for the user's commit.
  answerOptions(false, true);
  main->actToolOption->trigger();
  EXPECT_FALSE(first->dbsMain->InTransaction());
  EXPECT_FALSE(second->dbsMain->InTransaction());
  first->ExecuteSQL("INSERT INTO t VALUES (3)");
  EXPECT_TRUE(first->dbsMain->InTransaction());
  EXPECT_EQ(committedRows(), "2");
}

TEST_F(MainDatabaseCommands, AnActivatedConnectionFitsTheBarsToItsServersButtons) {
  main->mnuDispList->setChecked(true);
  TfrmObject* form = connect("public");
  EXPECT_TRUE(form->lstObject->ListStyle());  // the list style the display menu has chosen
  main->MdiArea()->setActiveSubWindow(nullptr);
  main->MdiArea()->setActiveSubWindow(form->MdiWindow());
  // PostgreSQL 15: materialized views, aggregates and procedures besides the nine others; no
  // database links.
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlNewObj).width(), 220 + 3 * 24);
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlAdmin).width(), 145);
  EXPECT_FALSE(main->btnNewPack->isVisible());
  EXPECT_FALSE(main->actAdminDBLink->isVisible());
}

TEST_F(MainDatabaseCommands, LogOffClosesTheCurrentConnectionWindowAfterItsWindows) {
  AppOption.UpdateToCommit = false;
  TfrmObject* keep = connect("public");
  TfrmObject* form = connect("public");
  TTestForm* editor = open("テーブル - t", form);
  editor->SetModified(true);
  main->cmbDBName->setCurrentIndex(1);

  // The modified editor is asked first; Cancel keeps both windows.
  ScriptedPrompts prompts;
  prompts.answer(IDCANCEL);
  main->actDBLogoff->trigger();
  settle();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ(main->cmbDBName->count(), 2);

  prompts.answer(IDNO);
  // Both windows have the same connection text: activation selects the first entry.
  main->cmbDBName->setCurrentIndex(1);
  main->actDBLogoff->trigger();
  settle();
  EXPECT_EQ(main->cmbDBName->count(), 1);
  EXPECT_EQ(main->CurrentForm(), keep);
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), 1);
}

}  // namespace
}  // namespace tvxtest
