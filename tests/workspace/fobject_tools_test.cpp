// The connection window's commands that open tool windows of other parts of the program: what
// each passes, and that each waits for its window to be in the build.
#include "controls/qostdctl.h"
#include "object_actions_fixture.h"
#include "platform/exceptions.h"
#include "support/prompts.h"
#include "workspace/flogon.h"

#include <QAction>

namespace tvxtest {
namespace {

class ToolWindows : public ObjectActionsTest {
 protected:
  // Each slot records its call as "<window> <arguments>".
  void registerWindows() {
    const auto create = [this](const char* name) {
      return [this, name](TfrmObject* owner) -> TqoForm* {
        EXPECT_EQ(owner, form);
        calls << name;
        if (abortNext) {
          abortNext = false;
          Abort();  // a window of that kind was open already and came to the front
        }
        return nullptr;
      };
    };
    Neighbours.frmMatrix.Create = create("matrix");
    Neighbours.frmGrant.Create = create("grant");
    Neighbours.frmComment.Create = create("comment");
    Neighbours.frmUserList.Create = create("users");
    Neighbours.frmStorage.Create = create("storage");
    Neighbours.frmSession.Create = create("sessions");
    Neighbours.frmLock.Create = create("locks");
    Neighbours.frmDB.Create = create("server");
    Neighbours.frmPerform.Create = create("performance");
    Neighbours.frmDBLinkList.Create = create("dblinks");
    Neighbours.frmAnalyze.ShowWindow = [this](TfrmObject* owner, const QString& s,
                                              const QString& t) {
      EXPECT_EQ(owner, form);
      calls << "analyze " + s + "|" + t;
    };
    Neighbours.frmExp.ShowWindow = [this](TfrmObject* owner, int mode, const QString& s,
                                          const QString& t) {
      EXPECT_EQ(owner, form);
      calls << QString("backup %1 %2|%3").arg(mode).arg(s, t);
    };
    Neighbours.frmLoader.ShowWindow = [this](TfrmObject* owner, const QString& s,
                                             const QString& t) {
      EXPECT_EQ(owner, form);
      calls << "load " + s + "|" + t;
    };
  }

  void popupOn(std::initializer_list<const char*> path) {
    if (path.size() == 0)
      form->lstTree->SetSelected(form->lstTree->Nodes().front());
    else
      ASSERT_NO_FATAL_FAILURE(selectNode(path));
    form->popTreePopup();
  }

  bool abortNext = false;
};

TEST_F(ToolWindows, CommandsPassTheirArgumentsOnceTheirWindowsAreThere) {
  connectAndListAll();
  const QList<QAction*> listCommands = {form->actMatrix,  form->actGrant,  form->actAnalyze,
                                        form->actComment, form->actExport, form->actLoad};
  const QList<QAction*> treeCommands = {form->actUser,    form->actStorage,  form->actSession,
                                        form->actLock,    form->actDatabase, form->actPerform,
                                        form->actDBExport};
  // Without their windows in this build the commands stay disabled.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function}}));
  for (QAction* action : listCommands)
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  ASSERT_NO_FATAL_FAILURE(popupOn({}));
  for (QAction* action : treeCommands)
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();

  registerWindows();
  ASSERT_NO_FATAL_FAILURE(popupOn({}));
  // The database-link list is offered on EnterpriseDB servers.
  form->g_bPostgresPlus = true;
  form->popTreePopup();
  form->g_bPostgresPlus = false;
  for (QAction* action : treeCommands + QList<QAction*>{form->actDBLink}) {
    ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    action->trigger();
  }
  ASSERT_NO_FATAL_FAILURE(popupOn({"app"}));
  form->actDBExport->trigger();
  EXPECT_EQ(calls, (QStringList{"users", "storage", "sessions", "locks", "server", "performance",
                                "backup 0 |", "dblinks", "backup 1 app|"}));

  // The selected objects: one table is named to the statistics, several are left to the window.
  calls.clear();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"orders", ot::Table}}));
  form->actAnalyze->trigger();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"orders", ot::Table}, {"lines", ot::Table}}));
  form->actAnalyze->trigger();
  // The tables of the backup and the loader, line by line in list order.
  form->actExport->trigger();
  form->actLoad->trigger();
  form->actMatrix->trigger();
  form->actGrant->trigger();
  // An open window comes to the front instead: no message.
  ScriptedPrompts none;
  abortNext = true;
  form->actMatrix->trigger();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function}}));
  form->actComment->trigger();
  EXPECT_EQ(calls, (QStringList{"analyze app|orders", "analyze |",
                                "backup 2 app\r\napp\r\n|lines\r\norders\r\n",
                                "load app\r\napp\r\n|lines\r\norders\r\n", "matrix", "grant",
                                "matrix", "comment"}));
  // They work on the selection, which they leave as it was.
  EXPECT_EQ(selectedCaptions(), QStringList{"calc"});
}

TEST_F(ToolWindows, LogOnFromASchemaNodeOpensTheDialogForThatSchema) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(popupOn({"public"}));
  ASSERT_TRUE(form->actLogon->isVisible());
  ASSERT_TRUE(form->actLogon->isEnabled());
  whenModal([this](QWidget* w) {
    auto* logon = qobject_cast<TfrmLogon*>(w);
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->txtHost->text(), host());
    EXPECT_EQ(logon->txtPort->text(), port());
    EXPECT_EQ(logon->txtDatabase->text(), database());
    EXPECT_EQ(logon->txtSchema->text(), "public");
    EXPECT_EQ(logon->txtUserID->text(), user());
    EXPECT_TRUE(logon->txtPassword->text().isEmpty());
    logon->reject();
  });
  form->actLogon->trigger();
}

// A connection made from a connection string logs on again through it: the string (without its
// password) and the TLS settings come back in the dialog, with the server the session reached.
TEST_F(ToolWindows, LogOnAgainFromAConnectionStringTakesTheSameWay) {
  const QString uri =
      "postgresql://" + user() + ":" + password() + "@" + host() + ":" + port() + "/" + database();
  const fd::TTlsSettings tls{"prefer", "/nonexistent/root.crt", "", ""};
  form = new TfrmObject(main.get(), QString(), QString(), uri, "app", QString(), QString(), tls);
  ASSERT_NO_FATAL_FAILURE(popupOn({"public"}));
  whenModal([&](QWidget* w) {
    auto* logon = qobject_cast<TfrmLogon*>(w);
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->txtDatabase->text(),
              "postgresql://" + user() + "@" + host() + ":" + port() + "/" + database());
    EXPECT_EQ(logon->txtHost->text(), host());
    EXPECT_EQ(logon->txtPort->text(), port());
    EXPECT_EQ(logon->txtUserID->text(), user());
    EXPECT_EQ(logon->txtSchema->text(), "public");
    EXPECT_TRUE(logon->txtPassword->text().isEmpty());
    EXPECT_EQ(logon->TlsSettings(), tls);
    logon->reject();
  });
  form->actLogon->trigger();
}

}  // namespace
}  // namespace tvxtest
