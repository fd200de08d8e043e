/*
 * Shows the script output options in a dialog and keeps them in the global ScriptOption. Both
 * ShowWindow functions take the same path: ShowOption copies the options into the controls,
 * btnOkClick checks the entries and accepts, and SetOption writes the controls back. With a
 * connection the dialog also handles the name table of that database; without one those controls
 * are disabled and the stored names stay untouched. The names are lines of the form database=table
 * in ScriptOption.NameTable, read and written through static functions that the name table window
 * shares. Cancelling leaves the options as they were, apart from a name already stored by the name
 * table button.
 */
#include "datatools/fsoption.h"

#include "controls/qostdctl.h"
#include "datatools/fnametbl.h"
#include "datatools/transfer.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/scripthead.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kHelpContext = 20300;

// The position in this list is what InsertMode and GrantMode store, so reordering the items would
// change the meaning of options already set.
const QStringList kPlaceItems = {QStringLiteral("自身のスクリプトに追加"),
                                 QStringLiteral("別フォルダに出力"),
                                 QStringLiteral("別ファイルに出力")};

// Returns the index of the first line for the database, or -1. The name before the first equals
// sign is compared without regard to case, so "Sales=app.names" is found for "sales". Requiring
// the sign beyond position 0 skips lines without one and lines with an empty name.
qsizetype NameTableLine(const QString& Database) {
  const QStringList& lines = ScriptOption.NameTable;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const qsizetype eq = lines.at(i).indexOf(QLatin1Char('='));
    if (eq > 0 && lines.at(i).left(eq).compare(Database, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

// AParent only places the dialog; AOwner supplies the connection and may be null.
TfrmScriptOption::TfrmScriptOption(QWidget* AParent, TfrmObject* AOwner)
    : QDialog(AParent), FOwnerForm(AOwner) {
  setObjectName(QStringLiteral("frmScriptOption"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(this, kHelpContext);
  CreateComponents();
}

// Null when the dialog edits the options alone, so callers test the result before using the
// connection.
TfrmObject* TfrmScriptOption::OwnerForm() const {
  return FOwnerForm.data();
}

// The form for starting an output. ScriptPath and NameTable are written only when the dialog is
// accepted; on cancel the caller's strings keep their values.
bool TfrmScriptOption::ShowWindow(TfrmObject* AOwner, QString& ScriptPath, QString& NameTable) {
  std::unique_ptr<TfrmScriptOption> form(new TfrmScriptOption(AOwner, AOwner));
  form->setWindowTitle(QStringLiteral("スクリプト出力"));
  form->btnOk->setText(QStringLiteral("開始"));
  form->ShowOption();
  if (form->exec() != QDialog::Accepted) return false;
  // Must come before the path is read: SetOption may complete the folder in txtDir, and the caller
  // has to receive the completed text.
  form->SetOption();
  ScriptPath = form->txtDir->text();
  NameTable = form->cmbNameTable->currentText();
  return true;
}

// The form for editing options without a connection. Nothing is handed back but the answer; the
// values are in ScriptOption.
bool TfrmScriptOption::ShowWindow() {
  std::unique_ptr<TfrmScriptOption> form(new TfrmScriptOption(frmMain, nullptr));
  form->setWindowTitle(QStringLiteral("スクリプト出力オプション"));
  form->btnOk->setText(QStringLiteral("OK"));
  form->ShowOption();
  if (form->exec() != QDialog::Accepted) return false;
  form->SetOption();
  return true;
}

void TfrmScriptOption::CreateComponents() {
  grpFile = new QGroupBox(QStringLiteral(" 出力先 "), this);
  grpFile->setObjectName(QStringLiteral("grpFile"));
  chkOneScript = transfer::CreateCheckBox(
      grpFile, "chkOneScript", QStringLiteral("同時に出力するスクリプトを一つにまとめる"));
  chkDir = transfer::CreateCheckBox(grpFile, "chkDir",
                                    QStringLiteral("タイプに応じたサブフォルダを作成する"));
  lblNameTable = new QLabel(QStringLiteral("名前TBL"), grpFile);
  cmbNameTable = new TqoComboBox(grpFile);
  cmbNameTable->setObjectName(QStringLiteral("cmbNameTable"));
  cmbNameTable->setMaxVisibleItems(20);
  lblNameTable->setBuddy(cmbNameTable);
  btnNameTable = new QPushButton(QStringLiteral("設定"), grpFile);
  btnNameTable->setObjectName(QStringLiteral("btnNameTable"));
  lblDir = new QLabel(QStringLiteral("出力先"), grpFile);
  txtDir = new TqoStrEdit(grpFile);
  txtDir->setObjectName(QStringLiteral("txtDir"));
  lblDir->setBuddy(txtDir);
  btnDialog = new QToolButton(grpFile);
  btnDialog->setObjectName(QStringLiteral("btnDialog"));
  btnDialog->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  chkSameName = transfer::CreateCheckBox(
      grpFile, "chkSameName", QStringLiteral("すでに同じファイルが存在する場合は上書きする"));
  auto* fileGrid = new QGridLayout(grpFile);
  fileGrid->addWidget(chkOneScript, 0, 0, 1, 4);
  fileGrid->addWidget(chkDir, 1, 0, 1, 4);
  fileGrid->addWidget(lblNameTable, 2, 0);
  fileGrid->addWidget(cmbNameTable, 2, 1, 1, 2);
  fileGrid->addWidget(btnNameTable, 2, 3);
  fileGrid->addWidget(lblDir, 3, 0);
  fileGrid->addWidget(txtDir, 3, 1, 1, 2);
  fileGrid->addWidget(btnDialog, 3, 3);
  fileGrid->addWidget(chkSameName, 4, 0, 1, 4);
  fileGrid->setColumnStretch(1, 1);

  rdoOwner = new TRadioGroup(QStringLiteral(" スキーマ名の出力 "), this);
  rdoOwner->setObjectName(QStringLiteral("rdoOwner"));
  rdoOwner->SetItems({QStringLiteral("常に出力する"),
                      QStringLiteral("オブジェクト所有者と違うスキーマの場合に出力する"),
                      QStringLiteral("出力しない")});
  chkIndex = transfer::CreateCheckBox(
      this, "chkIndex", QStringLiteral("テーブルスクリプトに従属インデックスも追加する"));
  chkInsert = transfer::CreateCheckBox(
      this, "chkInsert", QStringLiteral("テーブルスクリプト出力時、データも出力(INSERT文)"));
  rdoInsert = new TRadioGroup(QString(), this);
  rdoInsert->setObjectName(QStringLiteral("rdoInsert"));
  rdoInsert->SetItems(kPlaceItems);
  rdoInsert->SetColumns(3);
  chkStorage = transfer::CreateCheckBox(this, "chkStorage",
                                        QStringLiteral("テーブルスクリプトに領域情報も追加する"));
  chkListViewCol = transfer::CreateCheckBox(
      this, "chkListViewCol", QStringLiteral("ビューのスクリプト出力時、項目名を出力する"));
  chkGrant =
      transfer::CreateCheckBox(this, "chkGrant", QStringLiteral("オブジェクト権限を出力する"));
  rdoGrant = new TRadioGroup(QString(), this);
  rdoGrant->setObjectName(QStringLiteral("rdoGrant"));
  rdoGrant->SetItems(kPlaceItems);
  rdoGrant->SetColumns(3);
  chkNullLine = transfer::CreateCheckBox(this, "chkNullLine", QStringLiteral("空白行を出力しない"));

  btnOk = new QPushButton(QStringLiteral("開始"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grpFile);
  layout->addWidget(rdoOwner);
  for (QWidget* control : QList<QWidget*>{chkIndex, chkInsert, rdoInsert, chkStorage,
                                          chkListViewCol, chkGrant, rdoGrant, chkNullLine})
    layout->addWidget(control);
  layout->addLayout(buttons);
  // The dialog keeps the size its layout asks for and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // A single output file and subfolders by type exclude each other, so ticking the first clears
  // the second before UpdateControls disables it.
  connect(chkOneScript, &TqoCheckBox::Click, this, [this] {
    if (chkOneScript->isChecked()) chkDir->setChecked(false);
    UpdateControls();
  });
  for (TqoCheckBox* box : {chkInsert, chkGrant})
    connect(box, &TqoCheckBox::Click, this, [this] { UpdateControls(); });
  // The settings button depends on whether a name is entered, so the controls are updated with
  // each change of the text.
  connect(cmbNameTable, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
  connect(cmbNameTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbNameTableDropDown(); }));
  // OK goes through the checks in btnOkClick and not straight to accept, so a refused entry leaves
  // the dialog open.
  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] { HelpContext(kHelpContext); });
  connect(btnDialog, &QToolButton::clicked, this, Guarded([this](bool) { btnDialogClick(); }));
  connect(btnNameTable, &QPushButton::clicked, this,
          Guarded([this](bool) { btnNameTableClick(); }));
}

QString TfrmScriptOption::Database() const {
  return OwnerForm() ? OwnerForm()->dbsMain->Params.Values(QStringLiteral("Database")) : QString();
}

// Returns what follows the first equals sign: in "sales=app.names" the sign is at 5, and the text
// from 6 on is "app.names". A database without a line gives an empty string.
QString TfrmScriptOption::NameTableOf(const QString& Database) {
  const qsizetype line = NameTableLine(Database);
  if (line < 0) return QString();
  const QString& text = ScriptOption.NameTable.at(line);
  return text.mid(text.indexOf(QLatin1Char('=')) + 1);
}

// Keeps one line per database: an existing line is replaced in place, otherwise a new one is
// appended. An empty Table means no name table, so the line is removed instead of being kept
// without a value.
void TfrmScriptOption::SetNameTableOf(const QString& Database, const QString& Table) {
  const qsizetype line = NameTableLine(Database);
  if (Table.isEmpty()) {
    if (line >= 0) ScriptOption.NameTable.removeAt(line);
    return;
  }
  const QString text = Database + QLatin1Char('=') + Table;
  if (line >= 0)
    ScriptOption.NameTable[line] = text;
  else
    ScriptOption.NameTable.append(text);
}

void TfrmScriptOption::ShowOption() {
  chkOneScript->setChecked(ScriptOption.OneScript);
  chkDir->setChecked(ScriptOption.Dir);
  txtDir->setText(ScriptOption.Path);
  chkSameName->setChecked(ScriptOption.SameName);
  // Names are stored per database, so without a connection there is none to look up.
  if (OwnerForm()) cmbNameTable->setEditText(NameTableOf(Database()));
  rdoOwner->SetItemIndex(ScriptOption.Owner);
  chkIndex->setChecked(ScriptOption.Index);
  chkInsert->setChecked(ScriptOption.Insert);
  rdoInsert->SetItemIndex(ScriptOption.InsertMode);
  chkStorage->setChecked(ScriptOption.Storage);
  chkListViewCol->setChecked(ScriptOption.ViewCol);
  chkGrant->setChecked(ScriptOption.Grant);
  rdoGrant->SetItemIndex(ScriptOption.GrantMode);
  chkNullLine->setChecked(ScriptOption.NullLine);
  // Called explicitly so that the enabled states match the loaded values before the dialog is
  // first shown.
  UpdateControls();
}

// Derives the enabled states from the current entries alone, so it can be called at any time and
// in any order. The state of cmbNameTable has a further effect: btnOkClick checks the name table
// only while that box is enabled.
void TfrmScriptOption::UpdateControls() {
  const bool owned = OwnerForm() != nullptr;
  const bool oneScript = chkOneScript->isChecked();
  chkDir->setEnabled(!oneScript);
  lblNameTable->setEnabled(owned);
  cmbNameTable->setEnabled(!oneScript && owned);
  btnNameTable->setEnabled(owned && !cmbNameTable->currentText().isEmpty());
  rdoInsert->setEnabled(chkInsert->isChecked());
  rdoGrant->setEnabled(chkGrant->isChecked());
}

// Runs after the dialog was accepted, so the entries have passed btnOkClick. The path is settled
// first because it goes both to the option and back to the box.
void TfrmScriptOption::SetOption() {
  QString path = txtDir->text();
  // With several files the path is a folder and gets a closing slash: "/tmp/sql" becomes
  // "/tmp/sql/". For a single script it is a file name and stays as typed.
  if (!chkOneScript->isChecked() && !path.endsWith(QLatin1Char('/'))) {
    // A cleared folder would send every script to the root of the file system.
    path = path.trimmed().isEmpty() ? DocumentsDir : path.trimmed() + QLatin1Char('/');
    txtDir->setText(path);
  }
  ScriptOption.OneScript = chkOneScript->isChecked();
  ScriptOption.Dir = chkDir->isChecked();
  ScriptOption.Path = path;
  ScriptOption.SameName = chkSameName->isChecked();
  // An emptied box removes the database's line. Without a connection the stored lines are left
  // alone.
  if (OwnerForm()) SetNameTableOf(Database(), cmbNameTable->currentText());
  ScriptOption.Owner = rdoOwner->ItemIndex();
  ScriptOption.Index = chkIndex->isChecked();
  ScriptOption.Insert = chkInsert->isChecked();
  ScriptOption.InsertMode = rdoInsert->ItemIndex();
  ScriptOption.Storage = chkStorage->isChecked();
  ScriptOption.ViewCol = chkListViewCol->isChecked();
  ScriptOption.Grant = chkGrant->isChecked();
  ScriptOption.GrantMode = rdoGrant->ItemIndex();
  ScriptOption.NullLine = chkNullLine->isChecked();
}

// Accepts the dialog only at the very end; each failed check shows its message, puts the focus on
// the field concerned and returns with the dialog still open.
void TfrmScriptOption::btnOkClick() {
  if (chkOneScript->isChecked()) {
    // One script is one file: a folder there is a wrong target, however writable it is.
    const QString message = OneScriptTargetRefusal(txtDir->text());
    if (!message.isEmpty()) {
      ShowMessageBox(message, MB_ICONWARNING);
      txtDir->setFocus();
      return;
    }
  }
  TfrmObject* owner = OwnerForm();
  const QString table = cmbNameTable->currentText();
  // The name is tested by selecting the four columns from it, so a missing table and a table with
  // other columns are both caught. The result is closed at once, as its rows are not needed.
  if (owner && cmbNameTable->isEnabled() && !table.isEmpty()) {
    const QString sql = QStringLiteral(" SELECT owner,       object_name,       object_type,") +
                        QStringLiteral("       script_name FROM   ") + QuoteTableReference(table);
    TFDConnection* connection = owner->dbsMain;
    // Inside the user's open transaction the probe runs under a savepoint, so that a failing
    // probe does not spoil the user's pending work.
    const bool guarded = connection->InTransaction();
    // PostgreSQL rejects further statements in a transaction after an error until a rollback.
    // Rolling back to the savepoint clears that state and keeps the user's earlier changes.
    // Outside a transaction no savepoint is needed, so none is started.
    try {
      if (guarded) connection->StartTransaction();
      owner->OpenSQL(sql)->Close();
      if (guarded) connection->Commit();
    } catch (const Exception& e) {
      // Runs guarded so that an error in the rollback does not keep the message about the table
      // name from being shown.
      if (guarded) RunGuarded([connection] { connection->Rollback(); });
      ShowMessageBox(QStringLiteral("名前TBL名が無効です。") + QStringLiteral("\r\n") + e.Message(),
                     MB_ICONWARNING);
      cmbNameTable->setFocus();
      return;
    }
  }
  accept();
}

// The box holds a file name or a folder depending on chkOneScript, and the matching chooser is
// opened.
void TfrmScriptOption::btnDialogClick() {
  if (chkOneScript->isChecked()) {
    QString name = txtDir->text();
    // A path left from folder mode ends in a slash and would name no file: "/tmp/sql/" becomes
    // "/tmp/sql". The shortened text goes into the box even if the chooser is then cancelled.
    if (name.endsWith(QLatin1Char('/'))) name.chop(1);
    txtDir->setText(name);
    if (transfer::ChooseSaveFile(
            this, name,
            {QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")}, true))
      txtDir->setText(name);
    return;
  }
  QString folder = txtDir->text();
  if (transfer::ChooseFolder(this, QStringLiteral("出力先を選択して下さい。"), folder))
    txtDir->setText(folder);
}

void TfrmScriptOption::btnNameTableClick() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // Stored before the window opens, because the window takes its table from the option and not
  // from this box. The name therefore stays recorded even if this dialog is cancelled afterwards.
  SetNameTableOf(Database(), cmbNameTable->currentText());
  TfrmNameTable::ShowWindow(owner);
  // The window may have named another table for the database.
  cmbNameTable->setEditText(NameTableOf(Database()));
}

// Offers the tables of the schema held in the connection's MetaDefSchema parameter, read again
// each time the list opens.
void TfrmScriptOption::cmbNameTableDropDown() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  QStringList tables;
  owner->GetObject(tables, owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")),
                   QStringLiteral("TABLE"));
  const QString text = cmbNameTable->currentText();
  // Clearing the list empties the text for a moment; with signals blocked, UpdateControls does not
  // react to that. The typed name is put back at the end, so the enabled states still fit.
  const QSignalBlocker block(cmbNameTable);
  cmbNameTable->clear();
  cmbNameTable->addItems(tables);
  cmbNameTable->setEditText(text);
}
