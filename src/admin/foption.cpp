/*
 * Runs the modal options dialog: it copies the global AppOption and FormatOption into controls,
 * lets the user edit them, and writes them back after OK. ShowWindow drives the order: the
 * constructor builds and connects the controls, LoadOptions fills them, FormatChange draws the SQL
 * preview, btnOkClick checks the numbers, and SaveOptions stores the result and updates the open
 * database forms. Most fields travel through one table of control and member pairs shared by
 * loading and saving, while values that need conversion are handled by hand in both. The formatter
 * preview works on a copy of FormatOption, so trying out choices leaves the stored format alone.
 */
#include "admin/foption.h"

#include "admin/filefilters.h"
#include "admin/screenfonts.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_format.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kHelpContext = 50100;
// Point size of a font sample while its size field holds something other than a positive whole
// number.
constexpr int kDefaultSampleSize = 10;

// A number field shows its value as digits, 0 included.
void ShowNumber(TqoNumEdit* Edit, int Value) {
  Edit->setText(QString::number(Value));
}

// The item of a list or radio group; a stored value outside the items leaves the field as it is.
void TakeIndex(int Index, int& Field) {
  if (Index >= 0) Field = Index;
}

// A folder field as the options keep it: ending in "/". A field without one is trimmed first
// and given one; an empty field becomes "/".
// A folder field as its option keeps it: ending in "/". A field left empty stands for the
// option's default folder, which it then shows: "/" alone would send the output to the root of
// the file system.
QString FolderOf(TqoStrEdit* Field, QString TqoOption::*Option) {
  // The emptiness test runs on the trimmed text, so a field of blanks also gets the default
  // folder. "D:/out" becomes "D:/out/", and "D:/out/" stays as typed. The result is written into
  // the field as well as returned, so control and option agree.
  const QString text = Field->text().trimmed();
  if (text.isEmpty())
    Field->setText(DefaultFolderOption(Option));
  else if (!Field->text().endsWith(QLatin1Char('/')))
    Field->setText(text + QLatin1Char('/'));
  return Field->text();
}

}  // namespace

TfrmOption::TfrmOption(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmOption"));
  setWindowTitle(QStringLiteral("オプション"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetHelpContext(this, kHelpContext);
  // Null when there is no main form or it has no current form; ShowObjectKinds then treats the
  // server version as unknown and shows every kind.
  OwnerForm = frmMain ? frmMain->CurrentForm() : nullptr;

  // The pages come first because the layout, the font lists and ConnectEvents below all use the
  // controls on them.
  CreatePages();
  btnOk = new QPushButton(QStringLiteral("OK"), this);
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
  layout->addWidget(pagOption, 1);
  layout->addLayout(buttons);
  setFixedSize(720, 640);

  // The font lists hold the screen's fonts in name order.
  QStringList fonts =
      ScreenFontNames({AppOption.DiagramFontName, AppOption.GridFontName, AppOption.DataFontName});
  fonts.sort(Qt::CaseInsensitive);
  for (QListWidget* list : {lstDiagramFontName, lstGridFontName, lstDataFontName})
    list->addItems(fonts);
  // Filling the lists and setting visibility come before ConnectEvents, so the handlers connected
  // there do not run during this setup.
  ShowObjectKinds();
  ConnectEvents();
}

TfrmOption::~TfrmOption() {
  lstShortCutExit();
}

void TfrmOption::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The chosen fonts in sight.
  for (QListWidget* list : {lstDiagramFontName, lstGridFontName, lstDataFontName})
    if (QListWidgetItem* item = list->currentItem())
      list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// Text for the preview only: it is passed to FormatSQL and never sent to a server. It holds a
// comment, a block, a column list, commas, AND conditions and several clauses, so that the format
// choices have something to act on.
QString TfrmOption::SampleSQL() {
  return QStringLiteral(
      "/* 表示サンプル */\r\n"
      "BEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE S01.COL01 = "
      "S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS NOT NULL "
      "ORDER BY COL1, COL2 DESC; END;");
}

// Returns true only after OK has passed its checks and the options are stored; on Cancel
// SaveOptions is skipped. FormatChange is called once after LoadOptions because the preview must
// reflect the complete set of loaded choices, whichever change events fired while they were being
// loaded.
bool TfrmOption::ShowWindow() {
  TfrmOption form(frmMain);
  form.pagOption->setCurrentWidget(form.tabObject);
  form.LoadOptions();
  form.FormatChange();
  if (form.exec() != QDialog::Accepted) return false;
  form.SaveOptions();
  return true;
}

// Hiding a button does not change its checked state, and LoadOptions and SaveOptions still handle
// it, so the setting for a hidden kind survives an OK. Version 90300 hides only the aggregates,
// 90200 hides both kinds, and 90400 hides neither.
void TfrmOption::ShowObjectKinds() {
  // Servers before 9.4 have no aggregates in the tree, before 9.3 no materialized views.
  const bool old = OwnerForm && OwnerForm->DBVer < 90400;
  btnAgrg->setVisible(!old);
  // OwnerForm is dereferenced only when old is true, which already implies that it is not null.
  btnMView->setVisible(!old || OwnerForm->DBVer >= 90300);
}

void TfrmOption::ConnectEvents() {
  // OK goes to btnOkClick and not straight to accept, so the dialog closes as accepted only when
  // the number checks have passed.
  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [](bool) { HelpContext(kHelpContext); });

  connect(chkFind, &TqoCheckBox::Click, this,
          [this] { chkFindAuto->setEnabled(chkFind->isChecked()); });
  connect(chkBeforeSource, &TqoCheckBox::Click, this, [this] { EnableSourceGroups(); });
  connect(chkAfterSource, &TqoCheckBox::Click, this, [this] { EnableSourceGroups(); });

  // Ties a font list and its size field to the sample label they change. The handlers capture it
  // by value, because the entries of the loop's list are gone by the time a signal arrives.
  struct TFont {
    QListWidget* list;
    TqoNumEdit* size;
    QLabel* sample;
  };
  for (const TFont& f : {TFont{lstDiagramFontName, txtDiagramFontSize, pnlDiagramSample},
                         TFont{lstGridFontName, txtGridFontSize, pnlGridSample},
                         TFont{lstDataFontName, txtDataFontSize, pnlDataSample}}) {
    connect(f.list, &QListWidget::itemClicked, this,
            [this, f](QListWidgetItem*) { FontClick(f.list, f.sample); });
    connect(f.size, &QLineEdit::editingFinished, this,
            [this, f] { FontSizeExit(f.size, f.sample); });
  }

  // These six groups shape the formatted SQL, so a click on one redraws the preview. The indent
  // field goes through txtIndentChange instead, which filters out edits that leave the number
  // unchanged.
  for (TRadioGroup* group :
       {rdoItemReturn, rdoReserveTran, rdoItemTran, rdoCommaPos, rdoAndPos, rdoReservePos})
    group->OnClick = [this] { RunGuarded([this] { FormatChange(); }); };
  connect(txtIndent, &QLineEdit::textChanged, this, [this] { txtIndentChange(); });

  // Shared by the four output folder buttons. Each handler keeps its own copy, since this local
  // ends with ConnectEvents.
  const QString outputTitle = QStringLiteral("出力先を選択して下さい。");
  for (const auto& [button, field] :
       {std::pair{btnBeforeSource, txtBeforeSource}, std::pair{btnAfterSource, txtAfterSource},
        std::pair{btnExcelDir, txtExcelDir}, std::pair{btnFileDir, txtFileDir}})
    connect(button, &QToolButton::clicked, this,
            Guarded([this, field, outputTitle](bool) { SelectFolder(field, outputTitle); }));
  connect(btnTempDir, &QToolButton::clicked, this, Guarded([this](bool) {
            SelectFolder(txtTempDir, QStringLiteral("作業ファイル作成先を選択して下さい。"));
          }));
  connect(btnFormSQL, &QToolButton::clicked, this,
          Guarded([this](bool) { SelectTemplate(txtFormSQL); }));
  connect(btnFormMatrix, &QToolButton::clicked, this,
          Guarded([this](bool) { SelectTemplate(txtFormMatrix); }));

  // Events of the shortcut list now reach this dialog's eventFilter before the list itself handles
  // them.
  lstShortCut->installEventFilter(this);
}

// ---- records and controls ----

namespace {

// The controls that edit one field each, as pairs of control and field.
struct TBindings {
  std::vector<std::pair<TqoCheckBox*, bool TqoOption::*>> Checks;
  std::vector<std::pair<QToolButton*, bool TqoOption::*>> Kinds;
  std::vector<std::pair<TqoNumEdit*, int TqoOption::*>> Numbers;
  std::vector<std::pair<TRadioGroup*, int TqoOption::*>> Radios;
  std::vector<std::pair<TqoStrEdit*, QString TqoOption::*>> Folders;
  std::vector<std::pair<TqoStrEdit*, QString TqoOption::*>> Files;
};

// A plain option needs just one row here to be both loaded and saved. Options that need an offset,
// an enum cast or a fallback are absent and must be added to LoadOptions and SaveOptions alike.
TBindings Bindings(const TfrmOption& f) {
  TBindings b;
  b.Checks = {
      {f.chkData, &TqoOption::TreeData},
      {f.chkRowSelect, &TqoOption::RowSelect},
      {f.chkDelErr, &TqoOption::DelErr},
      {f.chkFind, &TqoOption::Find},
      {f.chkFindAuto, &TqoOption::FindAuto},
      {f.chkProgress, &TqoOption::Progress},
      {f.chkUserFirst, &TqoOption::UserFirst},
      {f.chkShowDDL, &TqoOption::ShowDDL},
      {f.chkShowStorageSource, &TqoOption::ShowStorageSource},
      {f.chkShowColumnSource, &TqoOption::ShowColumnSource},
      {f.chkCloseDDL, &TqoOption::CloseDDL},
      {f.chkBeforeSource, &TqoOption::SaveBeforeSrc},
      {f.chkBeforeSrcDialog, &TqoOption::SaveBeforeSrcDialog},
      {f.chkBeforeSrcRenum, &TqoOption::SaveBeforeSrcRenum},
      {f.chkBeforeSrcHead, &TqoOption::SaveBeforeSrcHead},
      {f.chkAfterSource, &TqoOption::SaveAfterSrc},
      {f.chkAfterSrcDialog, &TqoOption::SaveAfterSrcDialog},
      {f.chkAfterSrcRenum, &TqoOption::SaveAfterSrcRenum},
      {f.chkAfterSrcHead, &TqoOption::SaveAfterSrcHead},
      {f.chkBackupData, &TqoOption::BackupData},
      {f.chkDefaultAutoQuote, &TqoOption::DefaultAutoQuote},
      {f.chkUsePartial, &TqoOption::UsePartial},
      {f.chkShowWhereGrid, &TqoOption::ShowWhereGrid},
      {f.chkWhereAutoQuote, &TqoOption::WhereAutoQuote},
      {f.chkUpdateMode, &TqoOption::UpdateMode},
      {f.chkAddStripe, &TqoOption::AddStripe},
      {f.chkExcelDialog, &TqoOption::ExcelDialog},
      {f.chkExcelRefresh, &TqoOption::ExcelRefresh},
      {f.chkPasteDialog, &TqoOption::PasteDialog},
      {f.chkUseUpperName, &TqoOption::UseLowerName},
      {f.chkCodeAssist, &TqoOption::CodeAssist},
      {f.chkUpdateToCommit, &TqoOption::UpdateToCommit},
  };
  b.Kinds = {
      {f.btnTable, &TqoOption::ShowTable},   {f.btnIndex, &TqoOption::ShowIndex},
      {f.btnView, &TqoOption::ShowView},     {f.btnProc, &TqoOption::ShowProc},
      {f.btnFunc, &TqoOption::ShowFunc},     {f.btnPack, &TqoOption::ShowPack},
      {f.btnType, &TqoOption::ShowType},     {f.btnTrigger, &TqoOption::ShowTrigger},
      {f.btnSeq, &TqoOption::ShowSeq},       {f.btnSynonym, &TqoOption::ShowSynonym},
      {f.btnMView, &TqoOption::ShowMView},   {f.btnConst, &TqoOption::ShowConst},
      {f.btnRule, &TqoOption::ShowRule},     {f.btnAgrg, &TqoOption::ShowAgrg},
      {f.btnDomain, &TqoOption::ShowDomain},
  };
  b.Numbers = {
      {f.txtDiagramFontSize, &TqoOption::DiagramFontSize},
      {f.txtGridFontSize, &TqoOption::GridFontSize},
      {f.txtSQLBuf, &TqoOption::SQLBuf},
      {f.txtDataFontSize, &TqoOption::DataFontSize},
      {f.txtDataColWidthH, &TqoOption::DataColWidthH},
      {f.txtDataColWidthV, &TqoOption::DataColWidthV},
      {f.txtDefTopRecord, &TqoOption::DefTopRecord},
      {f.txtMatrixRow, &TqoOption::ExcelMatrixRow},
      {f.txtMatrixCol, &TqoOption::ExcelMatrixCol},
      {f.txtCrossLevel, &TqoOption::CrossLevel},
      {f.txtDataGenCommit, &TqoOption::DataGenCommit},
  };
  b.Radios = {
      {f.rdoSort, &TqoOption::TreeSort},
      {f.rdoDataShowMode, &TqoOption::DataShowMode},
      {f.rdoExcel, &TqoOption::ExcelMode},
      {f.rdoPasteColumn, &TqoOption::PasteColumn},
  };
  b.Folders = {
      {f.txtBeforeSource, &TqoOption::SaveBeforeSrcDir},
      {f.txtAfterSource, &TqoOption::SaveAfterSrcDir},
      {f.txtExcelDir, &TqoOption::ExcelDir},
      {f.txtFileDir, &TqoOption::FileDir},
      {f.txtTempDir, &TqoOption::TempDir},
  };
  b.Files = {
      {f.txtFormSQL, &TqoOption::ExcelForm},
      {f.txtFormMatrix, &TqoOption::ExcelFormMatrix},
  };
  return b;
}

}  // namespace

// Expects the font lists to be filled and the events connected, since it selects fonts in the
// lists and relies on the Click handlers to enable dependent controls.
void TfrmOption::LoadOptions() {
  TqoOption& o = AppOption;
  const TBindings b = Bindings(*this);
  for (const auto& [box, field] : b.Checks) {
    box->setChecked(o.*field);
    // Each box's click handler runs also when its state stays as it was.
    emit box->Click();
  }
  for (const auto& [button, field] : b.Kinds) button->setChecked(o.*field);
  for (const auto& [edit, field] : b.Numbers) ShowNumber(edit, o.*field);
  for (const auto& [group, field] : b.Radios) group->SetItemIndex(o.*field);
  for (const auto& [edit, field] : b.Folders) edit->setText(o.*field);
  for (const auto& [edit, field] : b.Files) edit->setText(o.*field);
  // A mode above 2 has no matching item and selects nothing; SaveOptions then sees index -1 and
  // keeps the stored mode.
  cmbOpenMode->setCurrentIndex(int(o.OpenMode) <= 2 ? int(o.OpenMode) : -1);
  rdoExcelTitle->SetItemIndex(int(o.ExcelTitle));
  rdoPasteTitle->SetItemIndex(int(o.PasteTitle));
  cmbDateFormat->setEditText(o.DateFormat);
  cmbTimeFormat->setEditText(o.TimeDelphi);
  // The option counts rows from 0 and the field from 1: a stored 0 is shown as 1, and SaveOptions
  // subtracts the 1 again.
  ShowNumber(txtSQLTop, o.ExcelTop + 1);
  cmbSQLLeft->setCurrentIndex(o.ExcelLeft);
  cmbEncoding->setCurrentIndex(o.Encoding);
  LoadFont(lstDiagramFontName, txtDiagramFontSize, pnlDiagramSample, o.DiagramFontName,
           o.DiagramFontSize);
  LoadFont(lstGridFontName, txtGridFontSize, pnlGridSample, o.GridFontName, o.GridFontSize);
  LoadFont(lstDataFontName, txtDataFontSize, pnlDataSample, o.DataFontName, o.DataFontSize);

  const TFormatOption& fo = FormatOption;
  // Setting the text can fire txtIndentChange at once. PreIndent is then set to the loaded number,
  // so that later edits are compared with it.
  ShowNumber(txtIndent, fo.Indent);
  PreIndent = txtIndent->ValueInt();
  rdoItemReturn->SetItemIndex(fo.ItemReturn);
  rdoReserveTran->SetItemIndex(fo.ReserveTrans);
  rdoItemTran->SetItemIndex(fo.ItemTrans);
  rdoCommaPos->SetItemIndex(fo.CommaPos);
  rdoAndPos->SetItemIndex(fo.AndPos);
  rdoReservePos->SetItemIndex(fo.ReservePos);

  // Remembers the sort order at load time, so SaveOptions can tell whether the trees of the open
  // forms must be switched.
  FTreeSort = o.TreeSort;
  LoadShortCuts();
}

// Must run only after btnOkClick has accepted the numbers, because it stores them without checking
// again. Values are written straight into the global options, and disabled or hidden controls are
// saved like the others.
void TfrmOption::SaveOptions() {
  TqoOption& o = AppOption;
  const TBindings b = Bindings(*this);
  for (const auto& [box, field] : b.Checks) o.*field = box->isChecked();
  for (const auto& [button, field] : b.Kinds) o.*field = button->isChecked();
  for (const auto& [edit, field] : b.Numbers) o.*field = edit->ValueInt();
  for (const auto& [group, field] : b.Radios) TakeIndex(group->ItemIndex(), o.*field);
  // FolderOf may rewrite the field, and it does so even when the box that enables the folder is
  // off, so an empty folder is stored as its default.
  for (const auto& [edit, field] : b.Folders) o.*field = FolderOf(edit, field);
  for (const auto& [edit, field] : b.Files) o.*field = edit->text();
  if (cmbOpenMode->currentIndex() >= 0) o.OpenMode = TOpenMode(cmbOpenMode->currentIndex());
  if (rdoExcelTitle->ItemIndex() >= 0) o.ExcelTitle = TTitleMode(rdoExcelTitle->ItemIndex());
  if (rdoPasteTitle->ItemIndex() >= 0) o.PasteTitle = TTitleMode(rdoPasteTitle->ItemIndex());
  o.DateFormat = cmbDateFormat->currentText();
  o.TimeDelphi = cmbTimeFormat->currentText();
  // Back to counting from 0; the range check on OK limits the stored value to 0 through 65534.
  o.ExcelTop = txtSQLTop->ValueInt() - 1;
  TakeIndex(cmbSQLLeft->currentIndex(), o.ExcelLeft);
  TakeIndex(cmbEncoding->currentIndex(), o.Encoding);
  // A font name is taken only when one is chosen in its list.
  if (QListWidgetItem* item = lstDiagramFontName->currentItem()) o.DiagramFontName = item->text();
  if (QListWidgetItem* item = lstGridFontName->currentItem()) o.GridFontName = item->text();
  if (QListWidgetItem* item = lstDataFontName->currentItem()) o.DataFontName = item->text();

  // The same function feeds the preview, so the stored format is the one the user last saw applied
  // to the sample.
  const TFormatOption format = DialogFormat();
  FormatOption = format;

  // Derived from TimeDelphi, so it has to follow the assignment from cmbTimeFormat above;
  // otherwise the two formats would disagree.
  o.TimeOracle = TimeDelphiToOracle(o.TimeDelphi);

  SaveShortCuts();

  // Brings the open forms in line with the new options. An entry of the database list may have no
  // form and is skipped.
  if (frmMain)
    for (int i = 0; i < frmMain->cmbDBName->count(); ++i) {
      TfrmObject* form = frmMain->DBFormAt(i);
      if (!form) continue;
      // Only a changed sort order touches the tree. setChecked does not emit clicked, so the click
      // handler is called directly.
      if (o.TreeSort != FTreeSort) {
        QToolButton* button = o.TreeSort == 0 ? form->btnTree1 : form->btnTree2;
        button->setChecked(true);
        form->btnTreeClick(button);
      }
      form->ApplyListOptions();
    }

  // Short and long variants get the same format, so code using either one shows dates and times as
  // chosen here.
  FormatSettings.ShortDateFormat = o.DateFormat;
  FormatSettings.LongDateFormat = o.DateFormat;
  FormatSettings.ShortTimeFormat = o.TimeDelphi;
  FormatSettings.LongTimeFormat = o.TimeDelphi;
}

// Stops at the first bad number and leaves the dialog open with that field in focus.
void TfrmOption::btnOkClick() {
  // The page is switched first so the field is visible, and the focus is set after the message box
  // has closed. The checks rely on Abort leaving btnOkClick: if it returned, the later checks and
  // finally accept would still run.
  auto fail = [this](QWidget* page, const QString& text, QWidget* field) {
    pagOption->setCurrentWidget(page);
    ShowMessageBox(text, MB_ICONWARNING);
    field->setFocus();
    Abort();
  };
  if (txtDataFontSize->ValueInt() == 0)
    fail(tabData, QStringLiteral("サイズ(pt)は1以上の整数で入力して下さい。"), txtDataFontSize);
  if (txtDiagramFontSize->ValueInt() == 0)
    fail(tabSQL, QStringLiteral("ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"),
         txtDiagramFontSize);
  if (txtGridFontSize->ValueInt() == 0)
    fail(tabSQL, QStringLiteral("グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"),
         txtGridFontSize);
  if (txtDefTopRecord->ValueInt() <= 0)
    fail(tabData,
         QStringLiteral("件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"),
         txtDefTopRecord);
  const int top = txtSQLTop->ValueInt();
  if (top < 1 || top > 65535)
    fail(tabOutput, QStringLiteral("開始行は1から65535までの整数で入力して下さい。"), txtSQLTop);
  const int rows = txtMatrixRow->ValueInt();
  if (rows < 1 || rows > 65535)
    fail(tabOutput, QStringLiteral("頁行数は1から65535までの整数で入力して下さい。"), txtMatrixRow);
  const int cols = txtMatrixCol->ValueInt();
  if (cols < 1 || cols > 255)
    fail(tabOutput, QStringLiteral("桁数は1から255までの整数で入力して下さい。"), txtMatrixCol);
  accept();
}

// ---- formatter preview ----

TFormatOption TfrmOption::DialogFormat() const {
  // Starting from the stored format means a group with no choice keeps its stored value.
  TFormatOption format = FormatOption;
  format.Indent = txtIndent->ValueInt();
  TakeIndex(rdoItemReturn->ItemIndex(), format.ItemReturn);
  TakeIndex(rdoReserveTran->ItemIndex(), format.ReserveTrans);
  TakeIndex(rdoItemTran->ItemIndex(), format.ItemTrans);
  TakeIndex(rdoCommaPos->ItemIndex(), format.CommaPos);
  TakeIndex(rdoAndPos->ItemIndex(), format.AndPos);
  TakeIndex(rdoReservePos->ItemIndex(), format.ReservePos);
  return format;
}

void TfrmOption::FormatChange() {
  // The formatter runs on the dialog's choices; the options themselves change only on OK.
  const bool oneByOne = rdoItemReturn->ItemIndex() == 0;
  rdoCommaPos->setEnabled(oneByOne);
  rdoAndPos->setEnabled(oneByOne);
  txtFormat->setPlainText(FormatSQL(SampleSQL(), DialogFormat()));
}

void TfrmOption::txtIndentChange() {
  const QString text = txtIndent->text();
  if (text.contains(QLatin1Char('.'))) {
    // Only whole numbers: a typed decimal point goes at once.
    const int cursor = txtIndent->cursorPosition();
    // This setText fires textChanged and re-enters the method with the cleaned text, so the nested
    // call has already handled the number and the outer one just returns. Typing a point inside
    // "25" gives "2.5" with the cursor at 2; it becomes "25" with the cursor at 1.
    txtIndent->setText(QString(text).remove(QLatin1Char('.')));
    txtIndent->setCursorPosition(std::max(0, cursor - 1));
    return;
  }
  const int indent = txtIndent->ValueInt();
  // Edits that leave the number the same, such as a leading zero, do not run the formatter again.
  if (indent == PreIndent) return;
  PreIndent = indent;
  RunGuarded([this] { FormatChange(); });
}

// ---- fonts ----

void TfrmOption::LoadFont(QListWidget* List, TqoNumEdit* Size, QLabel* Sample, const QString& Name,
                          int PointSize) {
  // If the stored font is not in the list, nothing is selected and SaveOptions keeps the old name.
  // The sample is still given that name, and Qt picks a substitute if it has no such font.
  const QList<QListWidgetItem*> found = List->findItems(Name, Qt::MatchExactly);
  if (found.isEmpty()) {
    List->setCurrentRow(-1);
    List->clearSelection();
  } else {
    List->setCurrentItem(found.first());
    List->scrollToItem(found.first());
  }
  ShowNumber(Size, PointSize);
  QFont font = Sample->font();
  font.setFamily(Name);
  // QFont accepts only point sizes above 0, so for other values the sample keeps its current size.
  if (PointSize > 0) font.setPointSize(PointSize);
  Sample->setFont(font);
}

void TfrmOption::FontClick(QListWidget* List, QLabel* Sample) {
  QListWidgetItem* item = List->currentItem();
  if (!item) return;
  QFont font = Sample->font();
  font.setFamily(item->text());
  Sample->setFont(font);
}

// An empty field gets back the size the sample currently uses. Other text is left as typed even
// when it is unusable: "0" draws the sample at 10 points while the field still shows 0, which
// btnOkClick then rejects.
void TfrmOption::FontSizeExit(TqoNumEdit* Size, QLabel* Sample) {
  QFont font = Sample->font();
  const QString text = Size->text().trimmed();
  if (text.isEmpty()) {
    ShowNumber(Size, font.pointSize());
    return;
  }
  bool ok = false;
  const int size = text.toInt(&ok);
  font.setPointSize(ok && size > 0 ? size : kDefaultSampleSize);
  Sample->setFont(font);
}

// ---- folders and files ----

void TfrmOption::EnableSourceGroups() {
  const bool before = chkBeforeSource->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblBeforeSource, txtBeforeSource, btnBeforeSource,
                                       chkBeforeSrcDialog, chkBeforeSrcRenum, chkBeforeSrcHead})
    w->setEnabled(before);
  const bool after = chkAfterSource->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblAfterSource, txtAfterSource, btnAfterSource,
                                       chkAfterSrcDialog, chkAfterSrcRenum, chkAfterSrcHead})
    w->setEnabled(after);
}

void TfrmOption::SelectFolder(TqoStrEdit* Field, const QString& Title) {
  QFileDialog dialog(this, Title);
  dialog.setObjectName(QStringLiteral("dlgFolder"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(Field->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString folder = dialog.selectedFiles().constFirst();
  // Gives the folder the ending that FolderOf expects: "D:/work" becomes "D:/work/", while a root
  // such as "/" already has it.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  Field->setText(folder);
}

void TfrmOption::SelectTemplate(TqoStrEdit* Field) {
  // Trailing slashes would leave QFileInfo without a file name to preselect. The trimmed path goes
  // back into the field before the dialog opens, so it stays even if the user cancels.
  QString file = Field->text();
  while (file.endsWith(QLatin1Char('/'))) file.chop(1);
  Field->setText(file);
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgTemplate"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(NameFilters(ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")));
  if (!file.isEmpty()) {
    const QFileInfo info(file);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Field->setText(dialog.selectedFiles().constFirst());
}
