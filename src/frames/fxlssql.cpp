// The Excel output options dialog of the result-data frame, and the pieces every workbook
// writer shares.
#include "frames/fxlssql.h"

#include "controls/qostdctl.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kHelpContext = 21400;
// The message in btnOkClick spells this limit out, so the two have to change together.
constexpr int kMaxRow = 65536;

const QString kAllFiles = QStringLiteral("すべてのファイル(*.*)|*.*");

// A path that ends in a separator has no file name part for QFileInfo, and the dialog would have
// nothing to preselect. "C:\out\" becomes "C:\out", which opens the parent folder with "out" as
// the name.
QString WithoutTrailingSeparator(QString Name) {
  while (Name.endsWith(u'\\') || Name.endsWith(u'/')) Name.chop(1);
  return Name;
}

// FileName goes in as the starting point and comes out as the choice. After a cancel it still
// holds what the caller passed, so callers can ignore it when the result is false.
bool RunFileDialog(QWidget* Parent, QString& FileName, bool Save) {
  QFileDialog dialog(Parent);
  dialog.setObjectName(Save ? QStringLiteral("dlgSave") : QStringLiteral("dlgOpen"));
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile accepts a name that does not exist yet, which a new workbook needs; ExistingFile
  // refuses one.
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(ExcelDialogFilters());
  dialog.setSizeGripEnabled(true);
  if (!FileName.isEmpty()) {
    const QFileInfo current(FileName);
    dialog.setDirectory(current.absolutePath());
    dialog.selectFile(current.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  return true;
}

}  // namespace

// ---- Shared by the workbook writers ----

QStringList DialogNameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(u'|');
  QStringList filters;
  // Takes the parts in pairs, and a last description without a pattern is dropped.
  // "Book(*.xls)|*.xls|All|*.*" gives "Book(*.xls)", which already names its pattern, and "All
  // (*.*)", which gets it appended.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& text = parts[i];
    const QString& pattern = parts[i + 1];
    // The dialog reads the patterns from the parentheses of the description.
    filters << (text.contains(u'(' + pattern + u')')
                    ? text
                    : text + QStringLiteral(" (") + pattern + u')');
  }
  return filters;
}

QStringList ExcelDialogFilters() {
  // Joining an empty ExcelFilter would put a "|" in front and shift the pairs by one, so that the
  // description of all files would be read as a pattern.
  return DialogNameFilters(ExcelFilter.isEmpty() ? kAllFiles : ExcelFilter + u'|' + kAllFiles);
}

bool ExcelSaveDialog(QWidget* Parent, QString& FileName) {
  return RunFileDialog(Parent, FileName, true);
}

bool ExcelOpenDialog(QWidget* Parent, QString& FileName) {
  return RunFileDialog(Parent, FileName, false);
}

void RememberExcelDir(const QString& FileName) {
  QString dir = QFileInfo(FileName).absolutePath();
  // A root folder such as "C:/" already ends in a slash, while "C:/out" does not. The check gives
  // both exactly one.
  if (!dir.endsWith(u'/')) dir += u'/';
  AppOption.ExcelDir = dir;
}

// The same message is accepted in two spellings, one with half-width and one with full-width
// katakana.
bool IsExcelMissing(const QString& Message) {
  return Message.contains(QStringLiteral("無効なｸﾗｽ文字列です")) ||
         Message.contains(QStringLiteral("無効なクラス文字列です"));
}

void ShowExcelMissing() {
  ShowMessageBox(QStringLiteral("Microsoft Excel が必要です。"), MB_OK | MB_ICONWARNING);
}

void SaveExcelWorkbook(TExcelApplication& Excel, const QString& FileName) {
  const QString folder = QFileInfo(FileName).absolutePath();
  // The folder is made before Excel is asked for anything, so a failure here leaves the workbook
  // open and unsaved. mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("フォルダーを作成できません: ") + folder);
  // With alerts on, Excel would stop SaveAs with its own question about an existing file.
  Excel.SetDisplayAlerts(false);
  Excel.ActiveWorkbook().SaveAs(FileName);
  Excel.SetDisplayAlerts(true);
}

// Overwrites whatever the clipboard held. A TClipboardKeeper in the caller's scope brings the
// former content back after the paste.
void PasteTextToExcel(TExcelRange Cell, const QString& Text, int SleepTime) {
  QApplication::clipboard()->setText(Text);
  // msleep takes an unsigned number, so a negative SleepTime would turn into an enormous wait;
  // zero and below skip it.
  if (SleepTime > 0) QThread::msleep(static_cast<unsigned long>(SleepTime));
  Cell.PasteSpecial();
}

// Excel drops the first apostrophe as its text mark, so "'abc" is sent as "''abc" and the cell
// shows "'abc". Other texts pass unchanged.
QString ExcelCellText(const QString& Text) {
  return Text.startsWith(u'\'') ? u'\'' + Text : Text;
}

// " -12.50 " is trimmed and becomes the number -12.5, and "007" becomes 7. "1,000", "1e5", ".5"
// and a whole number of 16 digits do not match and stay text, with their blanks. The limit of 15
// fits the 15 significant digits Excel keeps, beyond which a long key would lose its last digits.
QVariant ExcelTextValue(const QString& Text) {
  static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]+)?$"));
  if (number.match(Text.trimmed()).hasMatch()) return Text.trimmed().toDouble();
  return ExcelCellText(Text);
}

// Copies the bytes of each format at once, because the QMimeData belongs to the clipboard and may
// be gone as soon as something else is put there.
TClipboardKeeper::TClipboardKeeper() {
  if (const QMimeData* data = QApplication::clipboard()->mimeData())
    for (const QString& format : data->formats()) formats_.append({format, data->data(format)});
}

TClipboardKeeper::~TClipboardKeeper() {
  QClipboard* clipboard = QApplication::clipboard();
  // The clipboard was empty at the start, so it is emptied again; otherwise the last text pasted
  // to Excel would stay in it.
  if (formats_.isEmpty()) {
    clipboard->clear();
    return;
  }
  // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
  auto* data = new QMimeData;
  for (const auto& [format, bytes] : formats_) data->setData(format, bytes);
  clipboard->setMimeData(data);
}

// ---- TfrmXlsSQL ----

QStringList TfrmXlsSQL::ColumnLetters() {
  // The position in the list is the zero-based column number that ExcelLeft stores. Index 0 is
  // "A", 26 is "AA", and 255 gives 255 / 26 = 9 and 255 % 26 = 21, which is "IV".
  QStringList letters;
  for (int i = 0; i < 256; ++i) {
    QString name;
    if (i >= 26) name += QChar(u'A' + i / 26 - 1);
    name += QChar(u'A' + i % 26);
    letters << name;
  }
  return letters;
}

TfrmXlsSQL::TfrmXlsSQL(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmXlsSQL"));
  setWindowTitle(QStringLiteral("EXCEL出力(SQL結果)"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(this, kHelpContext);
  // The controls and their lists have to exist before the values below are set, since an index can
  // only be selected once the items are there.
  CreateComponents();

  txtSheet->setText(AppOption.ExcelSheet);
  txtFormFile->setText(AppOption.ExcelForm);
  rdoExcel->SetItemIndex(AppOption.ExcelMode);
  rdoExcelTitle->SetItemIndex(AppOption.ExcelTitle);
  chkRefresh->setChecked(AppOption.ExcelRefresh);
  // The option counts rows from 0 and the user from 1: a stored 4 is shown as 5, and btnOkClick
  // takes the 1 off again.
  txtRow->SetValueInt(AppOption.ExcelTop + 1);
  cmbColumn->setCurrentIndex(AppOption.ExcelLeft);
}

void TfrmXlsSQL::CreateComponents() {
  rdoExcel = new TRadioGroup(QStringLiteral("出力方向"), this);
  rdoExcel->setObjectName(QStringLiteral("rdoExcel"));
  // The position of an item is what ExcelMode stores, so a new order would change the meaning of
  // options already saved.
  rdoExcel->SetItems({QStringLiteral("縦方向"), QStringLiteral("横方向")});
  rdoExcel->SetColumns(2);

  lblSaveFile = new QLabel(QStringLiteral("保存ファイル名"), this);
  txtSaveFile = new TqoStrEdit(this);
  txtSaveFile->setObjectName(QStringLiteral("txtSaveFile"));
  lblSaveFile->setBuddy(txtSaveFile);
  btnSaveFile = new QPushButton(QStringLiteral("..."), this);
  btnSaveFile->setObjectName(QStringLiteral("btnSaveFile"));
  btnSaveFile->setFixedWidth(28);

  grpHomePosition = new QGroupBox(QStringLiteral("開始位置"), this);
  grpHomePosition->setObjectName(QStringLiteral("grpHomePosition"));
  lblColumn = new QLabel(QStringLiteral("桁"), grpHomePosition);
  cmbColumn = new TqoComboBox(grpHomePosition);
  cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
  cmbColumn->SetStyle(csDropDownList);
  cmbColumn->addItems(ColumnLetters());
  lblColumn->setBuddy(cmbColumn);
  lblRow = new QLabel(QStringLiteral("行"), grpHomePosition);
  txtRow = new TqoNumEdit(grpHomePosition);
  txtRow->setObjectName(QStringLiteral("txtRow"));
  txtRow->setFixedWidth(80);
  lblRow->setBuddy(txtRow);
  auto* position = new QHBoxLayout(grpHomePosition);
  position->addWidget(lblColumn);
  position->addWidget(cmbColumn);
  position->addSpacing(16);
  position->addWidget(lblRow);
  position->addWidget(txtRow);
  position->addStretch(1);

  lblSheet = new QLabel(QStringLiteral("シート名"), this);
  txtSheet = new TqoStrEdit(this);
  txtSheet->setObjectName(QStringLiteral("txtSheet"));
  lblSheet->setBuddy(txtSheet);
  lblFormFile = new QLabel(QStringLiteral("フォームファイル"), this);
  txtFormFile = new TqoStrEdit(this);
  txtFormFile->setObjectName(QStringLiteral("txtFormFile"));
  lblFormFile->setBuddy(txtFormFile);
  btnFormFile = new QPushButton(QStringLiteral("..."), this);
  btnFormFile->setObjectName(QStringLiteral("btnFormFile"));
  btnFormFile->setFixedWidth(28);

  chkRefresh = new TqoCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), this);
  chkRefresh->setObjectName(QStringLiteral("chkRefresh"));

  btnOk = new QPushButton(QStringLiteral("開始"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  rdoExcelTitle = new TRadioGroup(QStringLiteral(" 列タイトル出力 "), this);
  rdoExcelTitle->setObjectName(QStringLiteral("rdoExcelTitle"));
  // btnOkClick casts the chosen index to TTitleMode, so the items have to stay in the order of
  // that enumeration.
  rdoExcelTitle->SetItems({QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"),
                           QStringLiteral("出力しない")});
  rdoExcelTitle->SetColumns(3);

  auto* files = new QGridLayout;
  files->addWidget(lblSaveFile, 0, 0);
  files->addWidget(txtSaveFile, 0, 1);
  files->addWidget(btnSaveFile, 0, 2);
  files->addWidget(lblSheet, 1, 0);
  files->addWidget(txtSheet, 1, 1);
  files->addWidget(lblFormFile, 2, 0);
  files->addWidget(txtFormFile, 2, 1);
  files->addWidget(btnFormFile, 2, 2);
  files->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rdoExcel);
  layout->addLayout(files);
  layout->addWidget(grpHomePosition);
  layout->addWidget(rdoExcelTitle);
  layout->addWidget(chkRefresh);
  layout->addLayout(buttons);
  resize(460, sizeHint().height());

  connect(btnSaveFile, &QPushButton::clicked, this, Guarded([this](bool) { btnSaveFileClick(); }));
  connect(btnFormFile, &QPushButton::clicked, this, Guarded([this](bool) { btnFormFileClick(); }));
  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmXlsSQL::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmXlsSQL::btnSaveFileClick() {
  QString name = WithoutTrailingSeparator(txtSaveFile->text());
  if (!ExcelSaveDialog(this, name)) return;
  const QString ext = QFileInfo(name).suffix();
  const QString upper = (ext.isEmpty() ? QString() : u'.' + ext).trimmed().toUpper();
  // "book.xls" stays as it is, while "book" and "book.csv" get ExcelExt appended. The save dialog
  // asked its overwrite question about the name before this change; btnOkClick tests the final
  // name again.
  if (upper != QLatin1String(".XLSX") && upper != QLatin1String(".XLS")) name += AppOption.ExcelExt;
  txtSaveFile->setText(name);
}

void TfrmXlsSQL::btnFormFileClick() {
  QString name = WithoutTrailingSeparator(txtFormFile->text());
  if (ExcelOpenDialog(this, name)) txtFormFile->setText(name);
}

// The checks come first and each refusal returns before the first assignment, so the options are
// stored completely or not at all.
void TfrmXlsSQL::btnOkClick() {
  const int row = txtRow->ValueInt();
  if (row < 1 || row > kMaxRow) {
    ShowMessageBox(QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"),
                   MB_OK | MB_ICONWARNING);
    txtRow->setFocus();
    return;
  }
  const QString form = txtFormFile->text();
  // An empty field means an output without a template and passes.
  if (!form.isEmpty() && !QFileInfo::exists(form)) {
    ShowMessageBox(form + QStringLiteral(" が存在しません。"), MB_OK | MB_ICONWARNING);
    txtFormFile->setFocus();
    return;
  }
  const QString target = txtSaveFile->text();
  if (QFileInfo::exists(target) &&
      ShowMessageBox(target + QStringLiteral(" はすでに存在します。") + QStringLiteral("\r\n") +
                         QStringLiteral("上書きしますか？"),
                     MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES)
    return;
  AppOption.ExcelSheet = txtSheet->text();
  AppOption.ExcelForm = form;
  AppOption.ExcelMode = rdoExcel->ItemIndex();
  AppOption.ExcelTitle = static_cast<TTitleMode>(rdoExcelTitle->ItemIndex());
  AppOption.ExcelRefresh = chkRefresh->isChecked();
  AppOption.ExcelTop = row - 1;
  AppOption.ExcelLeft = cmbColumn->currentIndex();
  accept();
}
