#include "admin/fproject.h"

#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "workspace/fobject.h"
#include "workspace/fobject_browse.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <memory>

TfrmProject::TfrmProject(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmProject"));
  setWindowTitle(QStringLiteral("表示スキーマ設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(this, 21300);

  lblUserList = new QLabel(QStringLiteral("表示するスキーマ"), this);
  lblUserList->setObjectName(QStringLiteral("lblUserList"));
  lblUserList->setAlignment(Qt::AlignRight | Qt::AlignTop);
  chkUserList = new QListWidget(this);
  chkUserList->setObjectName(QStringLiteral("chkUserList"));
  chkUserList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lblUserList->setBuddy(chkUserList);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QGridLayout(this);
  layout->addWidget(lblUserList, 0, 0);
  layout->addWidget(chkUserList, 0, 1);
  layout->addLayout(buttons, 1, 0, 1, 2);
  setFixedSize(360, 320);

  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click on a line toggles its box, as a check list does.
  connect(chkUserList, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
}

bool TfrmProject::ShowWindow(TfrmObject* AOwner, const QString& /*ProjectName*/) {
  auto form = std::make_unique<TfrmProject>(AOwner);
  QStringList schemas;
  AOwner->GetSchemaInfo(schemas, true);
  for (const QString& name : schemas) {
    auto* item = new QListWidgetItem(name, form->chkUserList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  const QString database = AOwner->dbsMain->Params.Values(QStringLiteral("Database"));
  form->LoadSchemaFilter(database);
  if (form->exec() != QDialog::Accepted) return false;
  form->SaveSchemaFilter(database);
  return true;
}

void TfrmProject::LoadSchemaFilter(const QString& Database) {
  for (const QString& name : ReadConfiguredSchemas(Database)) {
    // The list's own search: exact text, any letter case.
    const QList<QListWidgetItem*> found = chkUserList->findItems(name, Qt::MatchFixedString);
    if (!found.isEmpty()) found.first()->setCheckState(Qt::Checked);
  }
}

void TfrmProject::SaveSchemaFilter(const QString& Database) {
  QString text;
  for (int i = 0; i < chkUserList->count(); ++i)
    if (chkUserList->item(i)->checkState() == Qt::Checked)
      text += chkUserList->item(i)->text() + QStringLiteral("\r\n");
  if (!AppRegistry->OpenKey(ObjectTreeKey(Database), true)) return;
  AppRegistry->WriteString(QStringLiteral("Schema"), text);
  AppRegistry->CloseKey();
}

void TfrmProject::btnOkClick() {
  for (int i = 0; i < chkUserList->count(); ++i)
    if (chkUserList->item(i)->checkState() == Qt::Checked) {
      accept();
      return;
    }
  ShowMessageBox(QStringLiteral("所属するスキーマを最低一つは選択して下さい。"), MB_ICONWARNING);
  chkUserList->setFocus();
}
