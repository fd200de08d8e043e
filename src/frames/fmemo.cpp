/*
 * Lets the user edit one text in a modal window and hands the outcome back through the caller's
 * references. ShowWindow builds the dialog, fills its controls before the event loop starts and
 * reads them back only after OK. Both buttons and reject end in done with one of the two results,
 * so the caller sees 1 or 2. The note and the NULL box are part of the layout from the start and
 * are shown only on request.
 */
#include "frames/fmemo.h"

#include "controls/qomemo.h"
#include "frames/rframes.h"
#include "workspace/displayoptions.h"
#include "workspace/fddlwindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

const QString PlaceKey = QStringLiteral("\\GUI\\COMMENT");

// The modal results of the dialog's buttons.
constexpr int kOk = 1;
constexpr int kCancel = 2;

}  // namespace

TfrmMemo::TfrmMemo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMemo"));
  setWindowTitle(QStringLiteral("文字列の編集"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint |
                 Qt::WindowCloseButtonHint);

  // The text fills the window inside a margin of 5 pixels made of three thin panels.
  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setFixedHeight(5);
  pnlLeft = new QWidget(this);
  pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
  pnlLeft->setFixedWidth(5);
  pnlRight = new QWidget(this);
  pnlRight->setObjectName(QStringLiteral("pnlRight"));
  pnlRight->setFixedWidth(5);
  txtComment = new TqoMemo(this);
  txtComment->setObjectName(QStringLiteral("txtComment"));

  pnlButtom = new QWidget(this);
  pnlButtom->setObjectName(QStringLiteral("pnlButtom"));
  pnlButtom->setFixedHeight(37);
  pnlButtons = new QWidget(pnlButtom);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  chkNull = new QCheckBox(QStringLiteral("NULL"), pnlButtons);
  chkNull->setObjectName(QStringLiteral("chkNull"));
  btnOk = new QPushButton(QStringLiteral("OK"), pnlButtons);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), pnlButtons);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout(pnlButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(chkNull);
  buttons->addSpacing(8);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* bottom = new QHBoxLayout(pnlButtom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  bottom->addWidget(pnlButtons);
  bottom->addStretch(1);

  lblNote = new QLabel(this);
  lblNote->setObjectName(QStringLiteral("lblNote"));
  // Plain text keeps characters such as "<" in a note as they are, where the label would otherwise
  // try to detect rich text.
  lblNote->setTextFormat(Qt::PlainText);
  lblNote->setWordWrap(true);
  lblNote->hide();

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlTop, 0, 0, 1, 3);
  layout->addWidget(pnlLeft, 1, 0);
  layout->addWidget(txtComment, 1, 1);
  layout->addWidget(pnlRight, 1, 2);
  layout->addWidget(lblNote, 2, 1);
  layout->addWidget(pnlButtom, 3, 0, 1, 3);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(1, 1);
  resize(392, 266);

  connect(btnOk, &QPushButton::clicked, this, [this] { done(kOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(kCancel); });
}

// Escape and the window's close box arrive here. The inherited version would end the dialog with
// 0, which is neither of the two results.
void TfrmMemo::reject() {
  done(kCancel);
}

void TfrmMemo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The caret waits at the end of the text.
  const int rows = txtComment->Lines().Count();
  // Rows count from 0: with three lines, the last being "abc", the caret goes to row 2, column 3.
  // A text without lines has no row to go to.
  if (rows > 0)
    txtComment->SetRowIndex(rows - 1, int(txtComment->Lines().Strings(rows - 1).size()));
  txtComment->setFocus();
}

int TfrmMemo::ShowWindow(QString& AComment, bool& io_bNull, bool i_bNullShow, bool i_bReadOnly,
                         const QString& Note) {
  QWidget* main = frmMain;
  TfrmMemo form(main);
  // With OK disabled every way out gives kCancel, so a read-only call cannot change the caller's
  // text or NULL state.
  form.btnOk->setEnabled(!i_bReadOnly);
  form.setWindowIcon(frames::MainIcon(93));
  // This centring is only the starting place. It has to come before LoadWindowPlace, or it would
  // override the place kept from the last run.
  if (main) form.move(main->geometry().center() - form.rect().center());
  ddlwindow::LoadWindowPlace(&form, PlaceKey);
  ApplyDisplayOptions(form.txtComment);
  form.txtComment->Lines().SetText(AComment);
  form.txtComment->SetModified(false);
  form.chkNull->setChecked(io_bNull);
  form.chkNull->setVisible(i_bNullShow);
  form.lblNote->setText(Note);
  form.lblNote->setVisible(!Note.isEmpty());

  // Anything but kOk counts as a cancel, so that a result of 0 also reaches the caller as 2.
  const int result = form.exec() == kOk ? kOk : kCancel;
  if (result == kOk) {
    AComment = form.txtComment->Lines().Text();
    io_bNull = form.chkNull->isChecked();
  }
  ddlwindow::SaveWindowPlace(&form, PlaceKey);
  return result;
}
