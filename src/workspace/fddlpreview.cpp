/*
 * Puts generated SQL before the user and tells the caller whether to go ahead. ShowWindow is the
 * way in: it either answers at once or builds a modal dialog on the stack, fills its log, and
 * turns the way the dialog ended into the result. The constructor settles the caption and the name
 * parts, which ProposedFileName later joins for btnSaveClick. No statement is run here; that is
 * left to the caller after a true result.
 */
#include "workspace/fddlpreview.h"

#include "controls/qomemo.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/textfile.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "workspace/displayoptions.h"
#include "workspace/fddlwindow.h"
#include "workspace/fmain.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The index rebuild of the connection window passes this as its object name.
const QString IndexRebuildName = QStringLiteral("インデックスの断片化解消");

const QString PlaceKey = QStringLiteral("\\GUI\\SQLPREVIEW");

}  // namespace

TfrmDDLPreview::TfrmDDLPreview(const QString& Schema, const QString& ObjName, QWidget* parent)
    : QDialog(parent), FSchema(Schema), FObjName(ObjName) {
  setObjectName(QStringLiteral("frmDDLPreview"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ddlwindow::WindowIcon());
  SetHelpContext(this, 50800);

  if (ObjName == IndexRebuildName) {
    // Only the stored name changes, so the caption below still shows the full ObjName. With an
    // empty Schema the proposed file name then becomes "script.sql".
    FObjName = QStringLiteral("script");
    setWindowTitle(ObjName + QStringLiteral("を実行"));
  } else if (!Schema.isEmpty()) {
    setWindowTitle(Schema + QLatin1Char('.') + ObjName + QStringLiteral(" のコンパイル"));
  } else {
    setWindowTitle(ObjName + QStringLiteral(" のコンパイル"));
  }

  txtLog = ddlwindow::CreateLog(this);

  btnOK = new QPushButton(QStringLiteral("開始(&E)"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnSave = new QPushButton(QStringLiteral("&SQL出力"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSave);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(txtLog, 1);
  layout->addLayout(buttons);
  resize(592, 366);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Saving neither accepts nor rejects the dialog, so the user can write the file and still start
  // or cancel afterwards.
  connect(btnSave, &QPushButton::clicked, this, Guarded([this](bool) { btnSaveClick(); }));
}

bool TfrmDDLPreview::ShowWindow(QStringList& ASQL, const QString& Schema, const QString& ObjName) {
  if (!AppOption.ShowDDL) return true;

  TfrmDDLPreview form(Schema, ObjName, frmMain);
  form.LoadWindowPlace();
  ApplyDisplayOptions(form.txtLog);
  form.txtLog->Lines().SetText(ASQL.join(QLatin1Char('\n')));
  form.txtLog->SetModified(false);

  // Esc and the title bar's close button end exec() as Rejected, like the cancel button, so the
  // caller gets false. The place is saved on either outcome, while the form still exists.
  const bool ok = form.exec() == QDialog::Accepted;
  form.SaveWindowPlace();
  return ok;
}

QString TfrmDDLPreview::ProposedFileName() const {
  // Schema and object are joined before the cleaning, so "s" and "a/b" go in as the single text
  // "s.a/b" and the result is one path component.
  const QString name = FSchema.isEmpty() ? FObjName : FSchema + QLatin1Char('.') + FObjName;
  // A name is not a path: a "/" in a schema or object name must not propose another folder.
  return ddlwindow::FileNamePart(name) + QStringLiteral(".sql");
}

void TfrmDDLPreview::btnSaveClick() {
  QFileDialog dialog(this, QStringLiteral("SQL文の保存"));
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")});
  // Added only when the user types a name without a suffix; the proposed name already ends in
  // ".sql".
  dialog.setDefaultSuffix(QStringLiteral("SQL"));
  dialog.setDirectory(DocumentsDir.isEmpty() ? QDir::homePath() : DocumentsDir);
  dialog.selectFile(ProposedFileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  // The memo is read-only, so this text is the list ShowWindow joined with line feeds. The
  // completion message follows only if the write returns without throwing.
  WriteTextFile(dialog.selectedFiles().constFirst(), txtLog->Lines().Text(), GetFileEncoding(),
                true);
  ShowMessageBox(QStringLiteral("SQL文の保存が完了しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmDDLPreview::LoadWindowPlace() {
  ddlwindow::LoadWindowPlace(this, PlaceKey);
}

void TfrmDDLPreview::SaveWindowPlace() {
  ddlwindow::SaveWindowPlace(this, PlaceKey);
}
