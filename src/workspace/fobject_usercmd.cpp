// The connection window's copies of the user-command and report menus, running a user command on
// the selected objects, and the shortcuts it takes from the main window.
#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/usercmd.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QMenu>

namespace {

// Copies of the main window's items. Their shortcuts are shown, not registered: the main window's
// items answer those keys for the current connection, which is this window while it is active.
void CopyItems(QMenu* Menu, const QList<QAction*>& Items, bool WithTag,
               const std::function<void(QAction*)>& Click) {
  for (QAction* action : Menu->actions()) {
    Menu->removeAction(action);
    if (action->parent() == Menu) delete action;
  }
  for (const QAction* item : Items) {
    auto* copy = new QAction(item->text(), Menu);
    copy->setShortcut(item->shortcut());
    copy->setShortcutContext(Qt::WidgetShortcut);
    if (WithTag) {
      // Whether a report can run at all; the menu itself follows the selection.
      copy->setData(item->data());
      copy->setEnabled(ReportAvailable(item->data().toInt()));
    } else {
      copy->setEnabled(item->isEnabled());
    }
    copy->setProperty("NeedsSQLWindow", TfrmMain::CommandNeedsSQLWindow(item));
    Menu->addAction(copy);
    QObject::connect(copy, &QAction::triggered, Menu,
                     Guarded([Click, copy](bool) { Click(copy); }));
  }
}

bool SQLWindowAvailable() {
  return Neighbours.frmSQL.Create && Neighbours.frmSQL.Execute;
}

}  // namespace

void TfrmObject::SetCommandList() {
  CopyItems(mnuCommand, frmMain ? frmMain->CommandItems() : QList<QAction*>(), false,
            [this](QAction* item) { UserCommandClick(item); });
}

void TfrmObject::SetReportList() {
  CopyItems(mnuReport, frmMain ? frmMain->ReportItems() : QList<QAction*>(), true,
            [this](QAction* item) { ReportClick(item); });
}

void TfrmObject::SetShortCut() {
  if (!frmMain) return;
  const struct {
    QAction* own;
    const QAction* main;
  } pairs[] = {
      {actNew, frmMain->actNew},
      {actDelete, frmMain->actEditDelete},
      {actRename, frmMain->actEditRename},
      {actOpen, frmMain->actOpen},
      {actOpenDefine, frmMain->actOpenDefine},
      {actOpenSource, frmMain->actOpenSource},
      {actOpenData, frmMain->actOpenData},
      {actOpenDataTop, frmMain->actOpenDataTop},
      {actExec, frmMain->actExec},
      {actScript, frmMain->actScript},
      {actPrint, frmMain->actPrint},
      {actSynonym, frmMain->actSynonym},
      {actCross, frmMain->actCross},
      {actMatrix, frmMain->actMatrix},
      {actGrant, frmMain->actGrant},
      {actAnalyze, frmMain->actAnalyze},
      {actGrep, frmMain->actGrep},
      {actExport, frmMain->actExport},
      {actLoad, frmMain->actLoad},
  };
  for (const auto& pair : pairs) pair.own->setShortcut(pair.main->shortcut());
}

// ---- User commands ----

void TfrmObject::GetCommandValue(const QString& AName, bool& Dialog, bool& SQLWindow, bool& Error,
                                 QString& SQL) {
  const QString folder = UserCommandFolder();
  const std::optional<QDomElement> command = ReadDefinition(
      DefinitionFile(folder, AName, QStringLiteral(".cmd")), QStringLiteral("USERCMD"), 99.9);
  if (!command) Abort();
  if (command->isNull()) return;
  const struct {
    const char* name;
    bool& value;
  } flags[] = {{"DIALOG", Dialog}, {"SQLWINDOW", SQLWindow}, {"ERROR", Error}};
  for (const auto& flag : flags) {
    if (!command->hasAttribute(QLatin1String(flag.name))) continue;
    const std::optional<bool> value = BoolOfText(command->attribute(QLatin1String(flag.name)));
    if (!value) Abort();
    flag.value = *value;
  }
  if (command->hasAttribute(QStringLiteral("SQL"))) SQL = command->attribute(QStringLiteral("SQL"));
}

bool TfrmObject::RunUserCommand(const QString& Text, bool SQLWindow, bool Error) {
  if (SQLWindow) {
    // The SQL window shows its own result and errors.
    TqoForm* window = Neighbours.frmSQL.Create(this);
    Neighbours.frmSQL.Execute(window, Text);
    return true;
  }
  // Inside the user's transaction the connection runs each command under a savepoint of its own,
  // so that a failing one neither takes the commands before it along nor leaves the
  // transaction unusable.
  try {
    ExecuteSQL(Text);
    return true;
  } catch (const Exception& e) {
    if (!Error) {
      const TWaitCursor arrow(Qt::ArrowCursor);
      ShowMessageBox(e.Message() + QStringLiteral("\n\n") + Text, MB_OK | MB_ICONERROR);
    }
    return false;
  }
}

void TfrmObject::UserCommandClick(QObject* Sender) {
  const auto* item = qobject_cast<const QAction*>(Sender);
  if (!item || !item->isVisible()) return;
  const QString name = item->text();
  bool dialog = false;
  bool sqlWindow = false;
  bool error = false;
  QString sql;
  GetCommandValue(name, dialog, sqlWindow, error, sql);
  if (dialog && ShowMessageBox(name + QStringLiteral(" を実行しますか？"),
                               MB_YESNO | MB_ICONQUESTION) != IDYES)
    Abort();
  // A command for the SQL window needs that window in the program (its menu item is disabled).
  if (sqlWindow && !SQLWindowAvailable()) return;

  const TWaitCursor wait;
  // However the command ends: the default status text, the list's change handler, the cursor.
  struct TEnd {
    TfrmObject& form;
    ~TEnd() {
      --form.FObjectChangeHold;
      // The status text and the menu states follow the rows left selected.
      RunGuarded([this] { form.lstObjectChange(); });
    }
  } end{*this};
  ++FObjectChangeHold;
  const auto done = [] {
    const TWaitCursor arrow(Qt::ArrowCursor);
    ShowMessageBox(QStringLiteral("コマンドを実行しました。"), MB_OK | MB_ICONINFORMATION);
  };

  if (!sql.contains(QLatin1Char('&'))) {
    const bool succeeded = RunUserCommand(sql, sqlWindow, error);
    if (!sqlWindow && (succeeded || error)) done();
    return;
  }

  if (lstObject->SelCount() == 0) return;
  const TEscapeScope escape;
  // The rows done leave the selection in groups: one by one they would cost the square of
  // their number.
  const TDeselectBatch deselect(lstObject);
  const int total = lstObject->SelCount();
  int count = 0;
  for (int i = NextSelectedRow(-1); i >= 0; i = NextSelectedRow(i)) {
    if (IsEscapePressed()) break;
    TqoListItem* row = lstObject->Item(i);
    row->MakeVisible();
    if (frmMain) frmMain->SetLoopMessage(++count, total);
    // The kind as SQL names it, as every action of the program reads the row: a partitioned
    // table or a partition shows its own type text in the list, and is a TABLE to a statement.
    QStringList subItems = row->SubItems();
    if (subItems.size() > 1) subItems[1] = ObjectRowOf(*row).TypeName;
    const QString text = ExpandUserCommand(sql, row->Caption(), subItems);
    if (RunUserCommand(text, sqlWindow, error)) {
      // The row may be gone when a window the command opened had the list read again.
      if (i < lstObject->ItemCount()) lstObject->Item(i)->SetSelected(false);
    } else if (!error) {
      return;  // reported with its text; the rows not run stay selected
    }
  }
  if (!sqlWindow) done();
}
