// The run-time menus of the main window: user commands and reports from the definition files of
// the data folder, the maker's home pages; the shortcuts the connection windows copy.
#include "controls/qocomctrls.h"
#include "platform/ui/application.h"
#include "services/qosub_shortcutcode.h"
#include "services/qoxls.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/usercmd.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

// The property of a user-command item whose command runs in an SQL window.
const char* const kNeedsSQLWindow = "NeedsSQLWindow";

// The report kind of a definition: 0 the object-list report, otherwise its "OUTPUTTYPE" + 1
// (1 one workbook per object, 2 one workbook with a sheet per object). A definition that cannot
// be read, or whose type or output type cannot be, gives 0.
int ReportKind(const QString& File) {
  const std::optional<QDomElement> definition =
      ReadDefinition(File, QStringLiteral("XLSDEF"), 99.9);
  if (!definition || definition->isNull() || !definition->hasAttribute(QStringLiteral("TYPE")))
    return 0;
  // A keyword the report-item table does not know counts as the object list too.
  if (FindReportItem(definition->attribute(QStringLiteral("TYPE")), 1) == rtObject) return 0;
  const QString output = definition->attribute(QStringLiteral("OUTPUTTYPE")).trimmed();
  if (output.isEmpty()) return 1;
  bool ok = false;
  const int outputType = output.toInt(&ok);
  return ok ? outputType + 1 : 0;
}

// Removes the items in front of Separator.
void ClearItemsBefore(QMenu* Menu, QAction* Separator) {
  for (QAction* action : Menu->actions()) {
    if (action == Separator) break;
    Menu->removeAction(action);
    delete action;
  }
}

QList<QAction*> ItemsBefore(const QMenu* Menu, const QAction* Separator) {
  QList<QAction*> items;
  for (QAction* action : Menu->actions()) {
    if (action == Separator) break;
    items.append(action);
  }
  return items;
}

// The connection windows from the last multiple-document window to the first, or the other way.
QList<TfrmObject*> ConnectionWindows(QMdiArea* Area, bool LastFirst) {
  QList<TfrmObject*> forms;
  for (QMdiSubWindow* sub : Area->subWindowList(QMdiArea::CreationOrder))
    if (auto* form = qobject_cast<TfrmObject*>(sub->widget())) forms.append(form);
  if (LastFirst) std::reverse(forms.begin(), forms.end());
  return forms;
}

}  // namespace

void TfrmMain::SetCommandList() {
  ClearItemsBefore(mnuCommandMenu, mnuTB1);
  const QString folder = UserCommandFolder();
  QList<QPair<QString, int>> entries;
  for (const QString& name : DefinitionNames(folder, QStringLiteral(".cmd"))) {
    int seq = 0;
    const auto command = ReadDefinition(DefinitionFile(folder, name, QStringLiteral(".cmd")),
                                        QStringLiteral("USERCMD"), 0);
    if (command) seq = IntAttribute(*command, QStringLiteral("SEQ"));
    entries.append({name, seq});
  }
  for (const QString& name : OrderUserCommands(entries)) {
    auto* item = new QAction(name, mnuCommandMenu);
    const auto command = ReadDefinition(DefinitionFile(folder, name, QStringLiteral(".cmd")),
                                        QStringLiteral("USERCMD"), 0);
    if (command) {
      item->setShortcut(ShortCutFromCode(IntAttribute(*command, QStringLiteral("SHORTCUT"))));
      item->setData(IntAttribute(*command, QStringLiteral("SEQ")));
      item->setProperty(
          kNeedsSQLWindow,
          BoolOfText(command->attribute(QStringLiteral("SQLWINDOW"))).value_or(false));
    } else {
      item->setData(0);
    }
    mnuCommandMenu->insertAction(mnuTB1, item);
    connect(item, &QAction::triggered, this,
            Guarded([this, item](bool) { mnuUserCommandClick(item); }));
  }
  UpdateCommandItems();
  for (TfrmObject* form : ConnectionWindows(mdiMain_, true)) form->SetCommandList();
}

void TfrmMain::UpdateCommandItems() {
  // A command that runs in an SQL window needs that window in the program.
  const bool sqlWindow = Neighbours.frmSQL.Create && Neighbours.frmSQL.Execute;
  for (QAction* item : ItemsBefore(mnuCommandMenu, mnuTB1))
    item->setEnabled(sqlWindow || !CommandNeedsSQLWindow(item));
  for (TfrmObject* form : ConnectionWindows(mdiMain_, false))
    for (QAction* item : form->mnuCommand->actions())
      item->setEnabled(sqlWindow || !CommandNeedsSQLWindow(item));
}

bool TfrmMain::CommandNeedsSQLWindow(const QAction* Item) {
  return Item && Item->property(kNeedsSQLWindow).toBool();
}

void TfrmMain::SetReportList() {
  ClearItemsBefore(mnuReportMenu, mnuTB2);
  const QString folder = ReportFolder();
  for (const QString& name : DefinitionNames(folder, QStringLiteral(".def"))) {
    auto* item = new QAction(name, mnuReportMenu);
    item->setData(ReportKind(DefinitionFile(folder, name, QStringLiteral(".def"))));
    mnuReportMenu->insertAction(mnuTB2, item);
    connect(item, &QAction::triggered, this, Guarded([this, item](bool) { mnuReportClick(item); }));
  }
  actToolReportSetupUpdate();
  for (TfrmObject* form : ConnectionWindows(mdiMain_, true)) form->SetReportList();
}

QList<QAction*> TfrmMain::CommandItems() const {
  return ItemsBefore(mnuCommandMenu, mnuTB1);
}

QList<QAction*> TfrmMain::ReportItems() const {
  return ItemsBefore(mnuReportMenu, mnuTB2);
}

void TfrmMain::SetHomePage() {
  mnuHomePage->clear();
  QAction* const pages[] = {actHelpHomePageTop, actHelpHomePageTech, actHelpHomePageFAQ};
  for (int i = 0; i < 3; ++i)
    if (!HomePageAddresses.value(i).isEmpty()) mnuHomePage->addAction(pages[i]);
  UpdateFreeCommands();
}

void TfrmMain::SetShortCut() {
  for (TfrmObject* form : ConnectionWindows(mdiMain_, false)) form->SetShortCut();
}

void TfrmMain::mnuUserCommandClick(QAction* Sender) {
  TfrmObject* form = CurrentForm();
  if (!form) return;
  // Its rows are not to be walked beside another work's loop over them.
  CheckWindowFree(form);
  // The command has said what it had to say.
  try {
    form->UserCommandClick(Sender);
  } catch (...) {
  }
}

void TfrmMain::mnuReportClick(QAction* Sender) {
  TfrmObject* form = CurrentForm();
  if (!form) return;
  CheckWindowFree(form);
  try {
    form->ReportClick(Sender);
  } catch (...) {
  }
}

void TfrmMain::actToolReportSetupUpdate() {
  const TfrmObject* form = CurrentForm();
  const bool selection = form && form->lstObject->Selected();
  for (QAction* item : ReportItems())
    item->setEnabled(selection && ReportAvailable(item->data().toInt()));
}
