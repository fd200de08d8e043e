/*
 * Lets the user tick entries of a name list and hands the ticks back as booleans; nothing is
 * deleted here. The constructor adds one row per name in the order given, and ShowWindow reads the
 * rows back in the same order, so position alone ties a mark to its name.
 */
#include "admin/fstatlist.h"

#include "admin/fperform.h"
#include "platform/ui/icons.h"
#include "workspace/fmain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

bool TfrmStatList::ShowWindow(TfrmPerform* AOwner, const QStringList& S, QList<bool>& Marks) {
  auto form = std::make_unique<TfrmStatList>(AOwner, S);
  // After a cancel Marks still holds what the caller put in, so it means something only when the
  // result is true.
  if (form->exec() != QDialog::Accepted) return false;
  Marks.clear();
  // With three names and only the second ticked, Marks becomes false, true, false.
  for (int i = 0; i < form->lstLog->count(); ++i)
    Marks << (form->lstLog->item(i)->checkState() == Qt::Checked);
  return true;
}

TfrmStatList::TfrmStatList(TfrmPerform* AOwner, const QStringList& S) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmStatList"));
  setWindowTitle(QStringLiteral("データベース統計履歴の削除"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  if (frmMain && frmMain->imgMain) setWindowIcon(frmMain->imgMain->Icon(86));

  lblMessage = new QLabel(
      QStringLiteral("削除したい履歴にチェックを入れ、削除ボタンを押してください。"), this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lstLog = new QListWidget(this);
  lstLog->setObjectName(QStringLiteral("lstLog"));
  for (const QString& name : S) {
    // Passing lstLog as the parent appends the item and gives the list its ownership. Without an
    // owner window the raw file name is shown.
    auto* item = new QListWidgetItem(AOwner ? AOwner->FileNameToDate(name) : name, lstLog);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  btnDelete = new QPushButton(QStringLiteral("削除(&D)"), this);
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  btnClose = new QPushButton(QStringLiteral("閉じる(&X)"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // Return pressed outside the buttons rejects the dialog instead of confirming a deletion.
  btnClose->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnDelete);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblMessage);
  layout->addWidget(lstLog, 1);
  layout->addLayout(buttons);
  resize(380, 320);

  connect(btnDelete, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmStatList::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (frmMain) move(frmMain->geometry().center() - rect().center());
}
