/*
 * Builds the tool bar, menu and layout shared by windows that choose their own connection, and
 * stores their size in the settings. CreateCommandBar has to run before LayOutWindow, which puts
 * the tolCmd made there into the layout. A choice in cmbDBName changes the owner form and then
 * reloads; a changed connection list refreshes the selector or closes the window. ReadOwner sets
 * the captions first and then hands the owner to the caller's Fill.
 */
#include "workspace/selectorwindow.h"

#include "controls/commandtoolbar.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_globals.h"
#include "workspace/connselector.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QWidget* AddConnectionPanel(QToolBar* Bar, const QString& Caption, QComboBox* Selector) {
  auto* panel = new QWidget(Bar);
  panel->setObjectName(QStringLiteral("pnlName"));
  auto* label = new QLabel(Caption, panel);
  label->setBuddy(Selector);
  Selector->setParent(panel);
  Selector->setEditable(false);
  Selector->setMinimumWidth(320);
  // With this policy the width hint does not follow the entries, so a long connection name cannot
  // widen the tool bar; the minimum of 320 pixels sets the lower limit.
  Selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(4);
  layout->addWidget(label);
  layout->addWidget(Selector, 1);
  Bar->addWidget(panel);
  return panel;
}

void SetToolButtonWidths(QToolBar* Bar) {
  // Separators and embedded widgets are no QToolButton and are passed over. Actions added to the
  // bar after this call keep their natural width.
  for (QAction* action : Bar->actions())
    if (auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(action)))
      button->setMinimumWidth(78);
}

void LoadWindowSize(TqoForm* Form, const QString& Window) {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(Window))) return;
  // The present size is the default, so a missing value leaves that dimension as it is. A stored
  // width or height of zero or less discards both: 800 by 0 resizes nothing.
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), Form->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), Form->height());
  AppRegistry->CloseKey();
  if (width > 0 && height > 0) Form->resize(width, height);
}

void SaveWindowSize(TqoForm* Form, const QString& Window) {
  if (!AppRegistry) return;
  // The size of a maximised or minimised window is not the one to restore, so the stored values
  // stay. A form without an MDI window is saved.
  if (QMdiSubWindow* sub = Form->MdiWindow(); sub && (sub->isMaximized() || sub->isMinimized()))
    return;
  if (!AppRegistry->OpenKey(TqoForm::WindowSettingsKey(Window), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), Form->width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), Form->height());
  AppRegistry->CloseKey();
}

TqoSelectorForm::TqoSelectorForm(QWidget* AOwner, const QString& Title, const QString& WindowKey,
                                 const QString& ObjectName, int HelpContext)
    : TqoForm(AOwner), title_(Title), windowKey_(WindowKey) {
  setObjectName(ObjectName);
  setWindowTitle(Title);
  SetHelpContext(this, HelpContext);
}

QWidget* TqoSelectorForm::CreateCommandBar(const QList<QAction*>& Actions,
                                           const QString& PanelCaption) {
  tolCmd = NewCommandToolBar(this, "tolCmd");
  for (QAction* action : Actions) tolCmd->addAction(action);
  SetToolButtonWidths(tolCmd);
  cmbDBName = new QComboBox(this);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  QWidget* panel = AddConnectionPanel(tolCmd, PanelCaption, cmbDBName);
  // activated comes from the user's choice alone, not from code that fills the list or sets its
  // index, so refreshing the entries starts no reload.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  return panel;
}

void TqoSelectorForm::CreateObjectMenu(const QString& Caption, QMenuBar*& Bar, QMenu*& Menu) {
  Bar = new QMenuBar(this);
  Bar->setObjectName(QStringLiteral("mnuTool"));
  Bar->setNativeMenuBar(false);
  Menu = Bar->addMenu(Caption);
  Menu->setObjectName(QStringLiteral("mnuObject"));
}

QVBoxLayout* TqoSelectorForm::LayOutWindow(QMenuBar* Menu) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (Menu) layout->setMenuBar(Menu);
  layout->addWidget(tolCmd);
  return layout;
}

void TqoSelectorForm::ShowConnection(const TfrmObject* Owner) {
  setWindowTitle(ConnectionCaption(title_, Owner));
  SetTaskCaption(ConnectionTaskCaption(title_, Owner));
}

void TqoSelectorForm::ReadOwner(const std::function<void(TfrmObject* Owner)>& Fill) {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // The wait cursor lasts until the function returns, also when Fill throws.
  const TWaitCursor wait;
  ShowConnection(owner);
  Fill(owner);
}

void TqoSelectorForm::cmbDBNameChange() {
  SetOwnerForm(SelectedConnection(cmbDBName));
  Reload(cmbDBName);
}

void TqoSelectorForm::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionList(cmbDBName)) Close();
}

void TqoSelectorForm::LoadWindowSettings() {
  LoadWindowSize(this, windowKey_);
}

void TqoSelectorForm::SaveWindowSettings() {
  SaveWindowSize(this, windowKey_);
}
