// A connection window on a database of the test's own with the SQL tools registered and the
// debugger extension installed, and helpers that open the stored-program runner, type values
// into its argument tree and read what a run left behind.
#pragma once

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_options.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fdebug.h"
#include "sqltools/fexecprc.h"
#include "support/prompts.h"
#include "workspace/connection_fixture.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <string>

namespace tvxtest {

// Saves a picture of a window under /tmp for a look at it.
inline void screenshot(QWidget* window, const QString& file) {
  QWidget* target = window;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) target = sub;
  target->grab().save("/tmp/" + file);
}

// Edits a value cell of the variable grid as the user does: Enter opens the editor, the value
// is typed, Enter closes it.
inline void editDebuggerVariable(TfrmDebug* debug, const QString& name, const QString& value) {
  TqoStringGrid* grid = debug->grdVariable;
  int row = -1;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(0, r) == name) row = r;
  ASSERT_GT(row, 0) << name.toStdString();
  debug->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(debug));
  grid->setFocus();
  grid->SetRow(row);
  grid->SetCol(2);
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_TRUE(grid->EditorMode());
  ASSERT_NE(grid->InplaceEditor(), nullptr);
  grid->InplaceEditor()->selectAll();
  QTest::keyClicks(grid->InplaceEditor(), value);
  QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
}

class ExecProcTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    // A debugger test that goes wrong fails within this time instead of waiting for the server.
    const PgConn& admin = adminSession();
    admin.exec("ALTER DATABASE " + db->name() + " SET statement_timeout = '30s'");
    RegisterSqlTools();
    AppOption.KeepAliveInterval = 0;
    // Names are quoted only where they need it.
    AppOption.UseLowerName = false;
    // The runner itself needs nothing more; the debugger needs the server's extension, which
    // only some builds have (the Debian server does, the other majors' builds do not).
    if (DebuggerAvailable()) sql("CREATE EXTENSION pldbgapi");
    window = connect(QStringLiteral("public"));
    ASSERT_NE(window, nullptr);
  }

  void TearDown() override {
    // A runner still in a debug run ends it before the connection window goes.
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
      if (auto* runner = qobject_cast<TfrmExecProc*>(sub->widget())) delete runner;
    settle();
    ConnectionTest::TearDown();
  }

  // The server can debug PL/pgSQL: the pldbgapi extension is installed and its library preloaded.
  static bool DebuggerAvailable() {
    static const bool available =
        extensionAvailable("pldbgapi") && libraryPreloaded("plugin_debugger");
    return available;
  }

  void sql(const std::string& statements) const { observer().exec(statements); }
  QString scalar(const std::string& query) const {
    return QString::fromStdString(observer().scalar(query));
  }
  int oidOf(const std::string& signature) const {
    return scalar("SELECT '" + signature + "'::regprocedure::oid").toInt();
  }

  // The runner as the connection window opens it.
  TfrmExecProc* open(const std::string& signature, int kind = ot::Function,
                     const QString& schema = QStringLiteral("public")) {
    const QString name =
        QString::fromStdString(signature.substr(0, signature.find('('))).section(u'.', -1);
    return TfrmExecProc::Create(window, schema, name, kind, oidOf(signature), true);
  }

  // The node at a path of names ("p" or "p.x").
  static TqoTreeNode* node(TfrmExecProc* form, const QString& path) {
    const QStringList parts = path.split(u'.');
    for (TqoTreeNode* n : form->lstParam->Nodes()) {
      QStringList names{n->Text()};
      for (TqoTreeNode* p = n->Parent(); p; p = p->Parent()) names.prepend(p->Text());
      if (names == parts) return n;
    }
    return nullptr;
  }

  // Selects a node and types its value into the value edit, as the user does.
  static void type(TfrmExecProc* form, const QString& path, const QString& value) {
    TqoTreeNode* n = node(form, path);
    ASSERT_NE(n, nullptr) << path.toStdString();
    form->lstParam->setCurrentItem(n);
    ASSERT_TRUE(form->txtParam->isVisible()) << path.toStdString();
    form->txtParam->selectAll();
    form->txtParam->insert(value);
  }

  // The rows of the tree: name, type, value, composite flag, array flag, image.
  static QStringList tree(TfrmExecProc* form) {
    QStringList rows;
    for (TqoTreeNode* n : form->lstParam->Nodes())
      rows << QString(n->Level(), u' ') + n->Text() + u'|' + n->SubItems().join(u'|') + u'|' +
                  QString::number(n->ImageIndex());
    return rows;
  }

  // The call the runner builds, once the value being typed has gone into its node.
  static QString callText(TfrmExecProc* form) {
    form->lstParam->setCurrentItem(nullptr);
    form->BuildCallText();
    return form->qryExec->SQL.Text();
  }

  static QStringList output(TfrmExecProc* form) {
    return form->txtOutput->Lines().Text().split(u'\n');
  }

  TfrmObject* window = nullptr;
};

}  // namespace tvxtest
