/*
 * Builds a find form, or with the flag a replace form, that searches nothing itself: clicks become
 * the signals Find and Replace, and the receiver can read the texts and the case box through the
 * getters. Cancelling only hides the form, so its texts are still there when it is shown again.
 * UpdateButtons follows every change of the search text.
 */
#include "workspace/finddialog.h"

#include "platform/ui/application.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* parent, bool Replace) : QDialog(parent), replace_(Replace) {
  setObjectName(Replace ? QStringLiteral("dlgReplace") : QStringLiteral("dlgFind"));
  setWindowTitle(Replace ? QStringLiteral("置換") : QStringLiteral("検索"));
  setModal(false);

  auto* fields = new QGridLayout;
  txtFind = new QLineEdit(this);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  auto* lblFind = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
  lblFind->setBuddy(txtFind);
  fields->addWidget(lblFind, 0, 0);
  fields->addWidget(txtFind, 0, 1);
  if (Replace) {
    txtReplace = new QLineEdit(this);
    txtReplace->setObjectName(QStringLiteral("txtReplace"));
    auto* lblReplace = new QLabel(QStringLiteral("置換後の文字列(&P):"), this);
    lblReplace->setBuddy(txtReplace);
    fields->addWidget(lblReplace, 1, 0);
    fields->addWidget(txtReplace, 1, 1);
  }
  chkMatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
  chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
  // rowCount() is the next free row here: 1 in the find form, 2 once the replacement text has
  // taken row 1.
  fields->addWidget(chkMatchCase, fields->rowCount(), 0, 1, 2);

  auto* buttons = new QVBoxLayout;
  auto button = [this, buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QLatin1String(name));
    // With auto-default on, Enter on a focused button would press that button; off, Enter stays
    // with the default one, btnFindNext.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  btnFindNext = button("btnFindNext", "次を検索(&F)");
  btnFindNext->setDefault(true);
  if (Replace) {
    btnReplace = button("btnReplace", "置換して次に(&R)");
    btnReplaceAll = button("btnReplaceAll", "すべて置換(&A)");
  }
  btnCancel = button("btnCancel", "キャンセル");
  buttons->addStretch(1);

  auto* row = new QHBoxLayout(this);
  row->addLayout(fields, 1);
  row->addLayout(buttons);

  connect(btnFindNext, &QPushButton::clicked, this, Guarded([this](bool) { emit Find(); }));
  if (Replace) {
    // The constructor's parameter Replace hides the signal of the same name, hence this->.
    connect(btnReplace, &QPushButton::clicked, this,
            Guarded([this](bool) { emit this->Replace(false); }));
    connect(btnReplaceAll, &QPushButton::clicked, this,
            Guarded([this](bool) { emit this->Replace(true); }));
  }
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);
  connect(txtFind, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
  resize(Replace ? 460 : 420, sizeHint().height());
}

QString TFindDialog::FindText() const {
  return txtFind->text();
}

void TFindDialog::SetFindText(const QString& Text) {
  txtFind->setText(Text);
  // With the preset text selected, the first key typed replaces it.
  txtFind->selectAll();
}

QString TFindDialog::ReplaceText() const {
  // The find form has no txtReplace, so it answers with an empty string.
  return txtReplace ? txtReplace->text() : QString();
}

bool TFindDialog::MatchCase() const {
  return chkMatchCase->isChecked();
}

void TFindDialog::UpdateButtons() {
  // Nothing to look for: the search buttons wait for a text.
  const bool any = !txtFind->text().isEmpty();
  // Blanks count as a text to look for. In the find form the two replace buttons are null and are
  // passed over.
  for (QPushButton* b : {btnFindNext, btnReplace, btnReplaceAll})
    if (b) b->setEnabled(any);
}
