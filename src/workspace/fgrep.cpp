/*
 * Asks what to search for and where, and hands the answers back through reference arguments.
 * ShowWindow runs the whole exchange: it builds the form on the stack, presets it, waits in exec()
 * and copies the values out only after an acceptance. btnOkClick stands between the start button
 * and accept(), so an empty text never reaches the caller.
 */
#include "workspace/fgrep.h"

#include "controls/qostdctl.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "workspace/fmain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmGrep::TfrmGrep(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmGrep"));
  setWindowTitle(QStringLiteral("GREP"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  SetHelpContext(this, 21100);

  lblGrepWord = new QLabel(QStringLiteral("検索文字列"), this);
  lblGrepWord->setObjectName(QStringLiteral("lblGrepWord"));
  txtGrepWord = new TqoStrEdit(this);
  txtGrepWord->setObjectName(QStringLiteral("txtGrepWord"));
  lblGrepWord->setBuddy(txtGrepWord);

  rdoObject = new TRadioGroup(QStringLiteral(" 対象オブジェクト "), this);
  rdoObject->setObjectName(QStringLiteral("rdoObject"));
  // TGrepMode numbers these items by position and ShowWindow passes the bare index on, so a change
  // of order or count here needs the same change in the enum and in the range check.
  rdoObject->SetItems({QStringLiteral("現在選択中のオブジェクト"),
                       QStringLiteral("現在一覧表示されているオブジェクト"),
                       QStringLiteral("現在選択中のスキーマ、タイプで再検索したオブジェクト"),
                       QStringLiteral("全てのオブジェクト")});

  chkCharCase = new TqoCheckBox(QStringLiteral("大文字小文字を区別する"), this);
  chkCharCase->setObjectName(QStringLiteral("chkCharCase"));
  chkCharCase->setChecked(false);

  btnOk = new QPushButton(QStringLiteral("開始"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* word = new QHBoxLayout;
  word->addWidget(lblGrepWord);
  word->addWidget(txtGrepWord, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkCharCase);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  layout->addLayout(word);
  layout->addWidget(rdoObject, 1);
  layout->addLayout(buttons);
  setFixedSize(392, 193);

  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGrep::btnOkClick() {
  // Trimming serves this test alone: " abc " passes and goes to the caller with its blanks.
  if (txtGrepWord->text().trimmed().isEmpty()) {
    ShowMessageBox(QStringLiteral("検索する文字列を指定して下さい。"), MB_OK | MB_ICONWARNING);
    txtGrepWord->setFocus();
    return;
  }
  accept();
}

bool TfrmGrep::ShowWindow(QString& GrepWord, int& Mode, bool& CharCase) {
  TfrmGrep form(frmMain);
  form.txtGrepWord->setText(GrepWord);
  // A Mode outside 0 to 3, such as -1 or 7, selects the first item.
  form.rdoObject->SetItemIndex(Mode >= gmSelected && Mode <= gmAll ? Mode : gmSelected);
  // The constructor has fixed the size, so the centre is known before showing: on a 1920 x 1040
  // area at the origin, (959, 519) minus (195, 96) gives (764, 423).
  if (const QScreen* screen = form.screen())
    form.move(screen->availableGeometry().center() - form.rect().center());
  form.txtGrepWord->setFocus();
  if (form.exec() != QDialog::Accepted) return false;

  GrepWord = form.txtGrepWord->text();
  Mode = form.rdoObject->ItemIndex();
  CharCase = form.chkCharCase->isChecked();
  if (!CharCase) GrepWord = QLocale().toUpper(GrepWord);
  return true;
}
