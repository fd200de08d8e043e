#include "admin/adminlist.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

void TRowColorDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  try {
    const QColor color = rowColor_(index.row());
    if (color.isValid()) option->palette.setColor(QPalette::Text, color);
  } catch (...) {
    // A row that cannot be coloured is drawn in the list's own colour.
  }
}

QWidget* AddConnectionPanel(QToolBar* Bar, const QString& Caption, QComboBox* Selector) {
  auto* panel = new QWidget(Bar);
  panel->setObjectName(QStringLiteral("pnlName"));
  auto* label = new QLabel(Caption, panel);
  label->setBuddy(Selector);
  Selector->setParent(panel);
  Selector->setEditable(false);
  Selector->setMinimumWidth(320);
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
  for (QAction* action : Bar->actions())
    if (auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(action)))
      button->setMinimumWidth(78);
}

void LoadWindowSize(TqoForm* Form, const QString& Window) {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(Window))) return;
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), Form->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), Form->height());
  AppRegistry->CloseKey();
  if (width > 0 && height > 0) Form->resize(width, height);
}

void SaveWindowSize(TqoForm* Form, const QString& Window) {
  if (!AppRegistry) return;
  if (QMdiSubWindow* sub = Form->MdiWindow(); sub && (sub->isMaximized() || sub->isMinimized()))
    return;
  if (!AppRegistry->OpenKey(TqoForm::WindowSettingsKey(Window), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), Form->width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), Form->height());
  AppRegistry->CloseKey();
}

void ReadFreshStatistics(TfrmObject* Connection) {
  TFDConnection* connection = Connection->dbsMain;
  // Outside a transaction every statement reads afresh; a failed one would refuse this too.
  if (!connection->InTransaction() || connection->TransactionFailed()) return;
  TFDQuery query;
  query.SetConnection(connection);
  query.UpdateOptions.ReadOnly = true;
  query.ExecSQL(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
}
