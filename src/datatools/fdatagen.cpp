/*
 * Builds and drives the window that sets up test data for a table: a column list, a panel that
 * edits the record of the selected column, and a second tab with a log and a result frame.
 * ShowWindow creates the form, Prepare fills it, and the first activation loads the saved
 * settings. The widgets are all made before ConnectEvents, which reads their pointers. Changes in
 * the panel go to PanelChanged, and FChanging is raised while code refills a list, so that this
 * does not count as a choice of the user's. Mode, read from three radio buttons, decides which
 * fields are enabled.
 */
#include "datatools/fdatagen.h"

#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/displayoptions.h"
#include "workspace/fddlwindow.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDateEdit>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Loading and saving the window size must use the same key, so both take it from here.
const QString kWindowKey = QStringLiteral("DATAGENERATE");

// Takes the icon from the main window's image list when there is one. Without it the same index is
// painted at 16 and 32 pixels, so the form can be built with no main window.
QIcon MainIcon(int index) {
  if (frmMain && frmMain->imgMain) return frmMain->imgMain->Icon(index);
  QIcon icon;
  for (int size : {16, 32}) icon.addPixmap(PaintMainImage(index, size));
  return icon;
}

// With no name given, the object name stays empty; that is enough for a label that no member
// refers to.
QLabel* Label(const QString& text, QWidget* parent, const char* name = nullptr) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Hands the widget back with its own type, so that making, naming and storing it in a member fit
// in one expression. The name is read as Latin-1, so keep it to ASCII.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The bar wraps the button in an action, and it is that action which governs whether the button is
// shown.
QToolButton* ToolButton(QToolBar* bar, const QString& text, int image, const char* name) {
  auto* button = Named(new QToolButton(bar), name);
  button->setText(text);
  button->setIcon(MainIcon(image));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setFixedWidth(78);
  bar->addWidget(button);
  return button;
}

// Nine digits allow at most 999,999,999, which fits a 32-bit int (up to 2,147,483,647); a tenth
// digit could overflow it.
TqoNumEdit* CountEdit(QWidget* parent, const char* name) {
  auto* edit = Named(new TqoNumEdit(parent), name);
  // Digits only: a "-" typed is dropped, so a negative entry becomes its absolute value.
  edit->SetAllowMinus(false);
  edit->setMaxLength(9);
  edit->setFixedWidth(80);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

// In Qt's formats MM is the month and mm the minute, so the case of the letters matters here and
// in TimePicker. A date set below the minimum is raised to it by the editor.
QDateEdit* DatePicker(QWidget* parent, const char* name) {
  auto* picker = Named(new QDateEdit(parent), name);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  picker->setMinimumDate(QDate(1753, 1, 1));
  return picker;
}

QTimeEdit* TimePicker(QWidget* parent, const char* name) {
  auto* picker = Named(new QTimeEdit(parent), name);
  picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return picker;
}

}  // namespace

// Only builds the form and connects it: no query runs here, and the schema and object name are
// merely stored until Prepare shows them. CreateComponents has to come first, since ConnectEvents
// uses the widgets it makes.
TfrmDataGenerate::TfrmDataGenerate(TfrmObject* AOwner, const QString& Schema,
                                   const QString& ObjectName)
    : TqoForm(AOwner), FOwner(AOwner), FSchema(Schema), FObjectName(ObjectName) {
  setObjectName(QStringLiteral("frmDataGenerate"));
  setWindowTitle(QStringLiteral("データ生成ツール"));
  // Qt::Window keeps the form a window of its own although it has a parent. The call replaces the
  // flags as a whole, so the title bar and its buttons have to be listed too.
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  setWindowIcon(MainIcon(103));
  SetHelpContext(this, 21200);
  CreateComponents();
  ConnectEvents();
  // The size of a first opening. It is set before Prepare reads the window settings, because
  // LoadWindowSettings falls back on the current size for a value that is not stored.
  resize(678, 687);
}

// A form that is closed has already been through FormClose, so FreeLinkQueries can run twice for
// the same form and has to allow for that. The call here serves a form that is destroyed without
// being closed, as when its connection window goes.
TfrmDataGenerate::~TfrmDataGenerate() {
  FreeLinkQueries();
}

void TfrmDataGenerate::ShowWindow(TfrmObject* AOwner, const QString& Schema,
                                  const QString& ObjectName) {
  // The unique_ptr holds the form until it is ready: when Prepare throws, the half-filled form is
  // deleted and the exception goes on to the caller.
  auto form = std::make_unique<TfrmDataGenerate>(AOwner, Schema, ObjectName);
  form->Prepare();
  // Not modal: a run of a million rows takes minutes, and meanwhile the other windows of the
  // program stay usable (the run holds its own window and its connection's). The window stays on
  // top of them and goes when it is closed, or with its connection window.
  if (frmMain) {
    // Centred on the main window.
    QRect place = form->frameGeometry();
    // Done after Prepare, which may have changed the size. For a main window of 1000 by 800 at
    // (100, 100) the centre is (599, 499), and a form of 678 by 687 then goes to (261, 156).
    place.moveCenter(frmMain->frameGeometry().center());
    form->move(place.topLeft());
  }
  // From here on no smart pointer owns the form: it is freed on closing, by the caFree of
  // FormClose, or together with its parent.
  TfrmDataGenerate* shown = form.release();
  // The timer below has the form as its context, so its call is dropped when the form is destroyed
  // first. Whether the timer or a real activation comes first does not matter, as FActivated lets
  // only one of them do the work.
  shown->show();
  // The first activation loads the last settings; offscreen a window may never be activated.
  QTimer::singleShot(0, shown, Guarded([shown] { shown->FormActivate(); }));
}

void TfrmDataGenerate::Prepare() {
  // The queries follow the owner's connection; the window settings are read.
  InitForm();
  cmbSchema->setEditText(FSchema);
  txtName->setText(FObjectName);
  // The parent table is first looked for in the table's own schema. Only the text is set; the list
  // itself is read when it is dropped down.
  cmbMasterSchema->setEditText(FSchema);
  pagGenerate->setCurrentWidget(tabOption);
  SetCatalogQueries();
  // The handlers are already connected, so a picker whose date changes here calls PanelChanged
  // before LoadColumns has run.
  const QDate today = QDate::currentDate();
  for (QDateEdit* picker : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt}) picker->setDate(today);
  for (QTimeEdit* picker : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
    picker->setTime(QTime(0, 0));
  LoadColumns();
  ApplyDisplayOptions(txtVariable);
  ApplyDisplayOptions(grdIn);
  grdIn->Clear();
  ddlwindow::ApplyPlainTextSettings(txtLog);
  // The properties are read, changed in two places and written back, so that what
  // ApplyDisplayOptions has just set stays as it is. This therefore has to come after that call.
  TEditorProp variable = txtVariable->Properties();
  variable.ShowRecNo = false;
  variable.ShowRuler = false;
  txtVariable->AssignProperties(variable);
  txtVariable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtVariable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- Components ----

void TfrmDataGenerate::CreateComponents() {
  tolCmd = Named(new QToolBar(this), "tolCmd");
  tolCmd->setIconSize(QSize(16, 16));
  btnExec = ToolButton(tolCmd, QStringLiteral("実行(&E)"), 28, "btnExec");
  btnTest = ToolButton(tolCmd, QStringLiteral("テスト(&T)"), 43, "btnTest");
  btnExit = ToolButton(tolCmd, QStringLiteral("終了(&X)"), 42, "btnExit");
  // While the rows are made it asks, as the close box does.
  SetCloseCommand(btnExit);
  tolCmd->addSeparator();
  pnlName = Named(new QWidget(tolCmd), "pnlName");
  cmbSchema = Named(new TqoComboBox(pnlName), "cmbSchema");
  cmbSchema->setMinimumWidth(120);
  txtName = Named(new TqoStrEdit(pnlName), "txtName");
  txtName->setMinimumWidth(180);
  auto* names = new QHBoxLayout(pnlName);
  names->setContentsMargins(6, 0, 6, 0);
  names->addWidget(Label(QStringLiteral("スキーマ"), pnlName, "lblSchema"));
  names->addWidget(cmbSchema);
  names->addSpacing(8);
  names->addWidget(Label(QStringLiteral("名前"), pnlName, "lblName"));
  names->addWidget(txtName, 1);
  // The table is fixed by the caller of ShowWindow, so its schema and name are shown but cannot be
  // edited. Disabling the panel disables both fields with it.
  pnlName->setEnabled(false);
  tolCmd->addWidget(pnlName);

  pagGenerate = Named(new QTabWidget(this), "pagGenerate");
  // Made without a parent, since addTab gives the pages to the tab widget, which owns them from
  // then on.
  tabOption = Named(new QWidget, "tabOption");
  tabLog = Named(new QWidget, "tabLog");
  pagGenerate->addTab(tabOption, QStringLiteral("オプション"));
  pagGenerate->addTab(tabLog, QStringLiteral(" 結果"));

  lstColumn = Named(new TqoListView(tabOption), "lstColumn");
  lstColumn->AddColumn(QStringLiteral("項目名"), 160);
  lstColumn->AddColumn(QStringLiteral("データ型"), 120);
  lstColumn->AddColumn(QStringLiteral("必須"), 40, Qt::AlignHCenter);
  lstColumn->AddColumn(QStringLiteral("設定値"), 140);
  lstColumn->AddColumn(QStringLiteral("パラメータ"), 200);
  lstColumn->SetReadOnly(true);
  // The panel below edits one record, so no more than one row may be selected at a time.
  lstColumn->SetMultiSelect(false);
  lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
  if (frmMain) lstColumn->SetSmallImages(frmMain->imgMain);

  auto* option = new QVBoxLayout(tabOption);
  option->setContentsMargins(4, 4, 4, 4);
  option->addWidget(CreateOptionGroup());
  // The stretch of 1 gives the list the height left over by the group above and the panel below,
  // so it is the list that grows with the window.
  option->addWidget(lstColumn, 1);
  option->addWidget(CreateSettingsPanel());

  txtLog = ddlwindow::CreateLog(tabLog);
  // The frame is made on the form and moves to tabLog when the layout there takes it in. The loop
  // further down hides toolbar actions rather than the buttons themselves, because a toolbar
  // decides through the action whether its widget is shown.
  fraData = new TfraData(this);
  fraData->hide();
  fraData->btnUpdate->setChecked(false);
  // The rows of a test are only looked at: no editing, output or paging of the frame's own.
  for (QToolButton* button :
       {fraData->btnUpdate, fraData->btnExcel, fraData->btnCopy, fraData->btnIns, fraData->btnDel})
    for (QAction* action : fraData->tolLeft->actions())
      if (fraData->tolLeft->widgetForAction(action) == button) action->setVisible(false);
  fraData->btnS1->setVisible(false);
  fraData->btnS2->setVisible(false);
  // The copy is gone once the test has ended: nothing may query it again.
  fraData->grdData1->OnTitleClick = [](TColumn*) {};
  fraData->grdData2->OnTitleClick = [](TRow*) {};
  fraData->grdData1->OnDblClick = [](QObject*) {};
  stsDatagen = Named(new TqoStatusBar(tabLog), "stsDatagen");
  stsDatagen->AddPanel(100, Qt::AlignRight);
  stsDatagen->AddPanel(20, Qt::AlignHCenter);
  // The hint stands in the last panel because that one takes the rest of the bar's width; the 50
  // given here would be too little for it.
  stsDatagen->AddPanel(50)->SetText(QStringLiteral("[ESC]キーを押すと処理を中断"));
  auto* log = new QVBoxLayout(tabLog);
  log->setContentsMargins(0, 0, 0, 0);
  log->setSpacing(0);
  // The log and the result frame have the same stretch: while the frame is hidden the log has the
  // whole height, and with both shown they would share it.
  log->addWidget(txtLog, 1);
  log->addWidget(fraData, 1);
  log->addWidget(stsDatagen);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(tolCmd);
  layout->addWidget(pagGenerate, 1);

  // Loops over the addresses of the members, so that the members themselves receive the new
  // queries. The form is their parent and deletes them.
  for (TFDQuery** query :
       {&qryColumn, &qryMaster, &qryConst1, &qryExec, &qryUpdRec, &qryGetCharSet})
    *query = new TFDQuery(this);
  qryColumn->setObjectName(QStringLiteral("qryColumn"));
  qryMaster->setObjectName(QStringLiteral("qryMaster"));
  qryConst1->setObjectName(QStringLiteral("qryConst1"));
  qryExec->setObjectName(QStringLiteral("qryExec"));
  qryUpdRec->setObjectName(QStringLiteral("qryUpdRec"));
  qryGetCharSet->setObjectName(QStringLiteral("qryGetCharSet"));
  // qryExec is left out of this list and so keeps its default options; a query added to the form
  // for reading only belongs in here.
  for (TFDQuery* query : {qryColumn, qryMaster, qryConst1, qryUpdRec, qryGetCharSet})
    query->UpdateOptions.ReadOnly = true;
}

// The three radio buttons share grpOption as parent, which is what makes Qt let go of one when
// another is checked. Moving one into a container of its own would allow two modes to be checked
// at once, while Mode reports just one.
QWidget* TfrmDataGenerate::CreateOptionGroup() {
  grpOption = Named(new QGroupBox(QStringLiteral(" データ生成方法 "), tabOption), "grpOption");
  rdoNormal = Named(new TqoRadioButton(QStringLiteral("通常のデータ生成"), grpOption), "rdoNormal");
  // Checked before the handlers are connected, so rdoNormalClick does not run here; FormActivate
  // calls it later to enable the right fields.
  rdoNormal->setChecked(true);
  lblCount = Label(QStringLiteral("作成件数"), grpOption, "lblCount");
  txtCount = CountEdit(grpOption, "txtCount");
  rdoMaster = Named(
      new TqoRadioButton(QStringLiteral("親テーブルのデータに従属するデータを作成"), grpOption),
      "rdoMaster");
  lblMasterTable = Label(QStringLiteral("親テーブル名"), grpOption, "lblMasterTable");
  cmbMasterSchema = Named(new TqoComboBox(grpOption), "cmbMasterSchema");
  cmbMasterSchema->setMinimumWidth(120);
  cmbMasterTable = Named(new TqoComboBox(grpOption), "cmbMasterTable");
  cmbMasterTable->setMinimumWidth(180);
  lblCountPer =
      Label(QStringLiteral("親テーブル１件あたりの子テーブルの件数"), grpOption, "lblCountPer");
  txtCountFrom = CountEdit(grpOption, "txtCountFrom");
  lblCountTo = Label(QStringLiteral("～"), grpOption, "lblCountTo");
  txtCountTo = CountEdit(grpOption, "txtCountTo");
  rdoUpdate = Named(
      new TqoRadioButton(QStringLiteral("既存データのUPDATE(※主キーのないテーブルには行えません)"),
                         grpOption),
      "rdoUpdate");
  lblWhere = Label(QStringLiteral("条件指定(WHERE句以降を記述)"), grpOption, "lblWhere");
  txtWhere = Named(new QPlainTextEdit(grpOption), "txtWhere");
  txtWhere->setFixedHeight(44);
  txtWhere->setLineWrapMode(QPlainTextEdit::NoWrap);
  lblWhereNote1 = Label(
      QStringLiteral("※マスクデータを作成する場合、該当項目の設定値を「固定値」、内容を'*****'など"
                     "とし、"),
      grpOption, "lblWhereNote1");
  lblWhereNote2 = Label(QStringLiteral("　その他の項目の設定値は「未指定」としてください。"),
                        grpOption, "lblWhereNote2");

  auto* grid = new QGridLayout(grpOption);
  grid->setContentsMargins(8, 4, 8, 6);
  grid->setVerticalSpacing(3);
  // Column 0 is an indent of 18 pixels. The radio buttons start in it, the fields of a mode start
  // in column 1, and so they stand set in under their button.
  grid->setColumnMinimumWidth(0, 18);
  grid->addWidget(rdoNormal, 0, 0, 1, 2);
  auto* count = new QHBoxLayout;
  count->addWidget(lblCount);
  count->addWidget(txtCount);
  count->addStretch(1);
  grid->addLayout(count, 0, 2);
  grid->addWidget(rdoMaster, 1, 0, 1, 3);
  grid->addWidget(lblMasterTable, 2, 1);
  auto* master = new QHBoxLayout;
  master->addWidget(cmbMasterSchema);
  master->addWidget(Label(QStringLiteral("."), grpOption));
  master->addWidget(cmbMasterTable, 1);
  grid->addLayout(master, 2, 2);
  grid->addWidget(lblCountPer, 3, 1);
  auto* per = new QHBoxLayout;
  per->addWidget(txtCountFrom);
  per->addWidget(lblCountTo);
  per->addWidget(txtCountTo);
  per->addStretch(1);
  grid->addLayout(per, 3, 2);
  grid->addWidget(rdoUpdate, 4, 0, 1, 3);
  grid->addWidget(lblWhere, 5, 1, Qt::AlignTop);
  grid->addWidget(txtWhere, 5, 2);
  grid->addWidget(lblWhereNote1, 6, 1, 1, 2);
  grid->addWidget(lblWhereNote2, 7, 1, 1, 2);
  grid->setColumnStretch(2, 1);
  return grpOption;
}

// The row with the kind of value and the NULL share stays in view, while the stack under it shows
// one page of settings at a time.
QWidget* TfrmDataGenerate::CreateSettingsPanel() {
  pnlBottom = Named(new QWidget(tabOption), "pnlBottom");
  lblSetType = Label(QStringLiteral("設定値"), pnlBottom, "lblSetType");
  cmbSetType = Named(new TqoComboBox(pnlBottom), "cmbSetType");
  cmbSetType->SetStyle(csDropDownList);
  cmbSetType->setMinimumWidth(140);
  lblNull = Label(QStringLiteral("NULL の割合(%)"), pnlBottom, "lblNull");
  txtNull = Named(new TqoNumEdit(pnlBottom), "txtNull");
  // Three digits are needed for 100, the top of the range of updNull.
  txtNull->setMaxLength(3);
  txtNull->setFixedWidth(40);
  txtNull->setAlignment(Qt::AlignRight);
  // A scroll bar made as low as the number field serves as its up and down arrows. ConnectEvents
  // carries its value over to txtNull.
  updNull = Named(new QScrollBar(Qt::Vertical, pnlBottom), "updNull");
  updNull->setRange(0, 100);
  // Up raises the share, as an up-down control does.
  updNull->setInvertedAppearance(true);
  // The call above turns the bar itself round; this one turns the mouse wheel and the keys round
  // as well, so that they agree with it.
  updNull->setInvertedControls(true);
  updNull->setFixedSize(16, txtNull->sizeHint().height());
  pagSetType = Named(new QStackedWidget(pnlBottom), "pagSetType");
  CreateSettingPages();

  auto* top = new QHBoxLayout;
  top->addWidget(lblSetType);
  top->addWidget(cmbSetType);
  top->addSpacing(16);
  top->addWidget(lblNull);
  top->addWidget(txtNull);
  top->addWidget(updNull);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(pnlBottom);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->addLayout(top);
  layout->addWidget(pagSetType);
  // Fixed, so that the grid and the memo on two of the pages cannot take height from the column
  // list.
  pagSetType->setFixedHeight(128);
  return pnlBottom;
}

void TfrmDataGenerate::CreateSettingPages() {
  // Makes an empty page and adds it to the stack. The order of the calls is the order of the
  // pages, and the first page added, tabNone, is the one the stack shows to begin with.
  auto page = [this](const char* name) {
    auto* w = Named(new QWidget(pagSetType), name);
    pagSetType->addWidget(w);
    return w;
  };
  tabNone = page("tabNone");

  tabNumber = page("tabNumber");
  lblNumFrom = Label(QStringLiteral("値範囲"), tabNumber, "lblNumFrom");
  txtNumFrom = Named(new TqoNumEdit(tabNumber), "txtNumFrom");
  lblNumTo = Label(QStringLiteral("～"), tabNumber, "lblNumTo");
  txtNumTo = Named(new TqoNumEdit(tabNumber), "txtNumTo");
  lblMarume = Label(QStringLiteral("増分値"), tabNumber, "lblMarume");
  txtMarume = Named(new TqoNumEdit(tabNumber), "txtMarume");
  // Unlike the row counts, a range may lie below zero, so these fields take a minus sign.
  for (TqoNumEdit* edit : {txtNumFrom, txtNumTo, txtMarume}) {
    edit->SetAllowMinus(true);
    edit->setFixedWidth(140);
    edit->setAlignment(Qt::AlignRight);
  }
  chkZeros =
      Named(new TqoCheckBox(QStringLiteral("全桁埋める ( 前ゼロを追加 )"), tabNumber), "chkZeros");
  chkPrefix = Named(new TqoCheckBox(QStringLiteral("接頭句をつける"), tabNumber), "chkPrefix");
  txtPrefix = Named(new TqoStrEdit(tabNumber), "txtPrefix");
  txtPrefix->setFixedWidth(140);
  auto* number = new QGridLayout(tabNumber);
  number->addWidget(lblNumFrom, 0, 0);
  number->addWidget(txtNumFrom, 0, 1);
  number->addWidget(lblNumTo, 0, 2);
  number->addWidget(txtNumTo, 0, 3);
  number->addWidget(lblMarume, 1, 0);
  number->addWidget(txtMarume, 1, 1);
  number->addWidget(chkZeros, 1, 2, 1, 3);
  number->addWidget(chkPrefix, 2, 0, 1, 2, Qt::AlignLeft);
  number->addWidget(txtPrefix, 2, 1);
  number->setColumnStretch(4, 1);
  number->setRowStretch(3, 1);

  tabStr = page("tabStr");
  lblStrType = Label(QStringLiteral("設定内容"), tabStr, "lblStrType");
  cmbStrType = Named(new TqoComboBox(tabStr), "cmbStrType");
  cmbStrType->SetStyle(csDropDownList);
  // Adding items to an empty combo box selects the first one. That is harmless here, as
  // currentIndexChanged is not yet connected to PanelChanged.
  cmbStrType->addItems(StrTypeNames());
  cmbStrType->setMinimumWidth(140);
  chkStrFull = Named(new TqoCheckBox(QStringLiteral("全桁埋める"), tabStr), "chkStrFull");
  lblStrDigit = Label(QStringLiteral("最大桁数"), tabStr, "lblStrDigit");
  txtStrDigit = Named(new TqoNumEdit(tabStr), "txtStrDigit");
  txtStrDigit->setFixedWidth(80);
  txtStrDigit->setAlignment(Qt::AlignRight);
  auto* str = new QGridLayout(tabStr);
  str->addWidget(lblStrType, 0, 0);
  str->addWidget(cmbStrType, 0, 1);
  str->addWidget(chkStrFull, 1, 1);
  str->addWidget(lblStrDigit, 2, 0);
  str->addWidget(txtStrDigit, 2, 1, Qt::AlignLeft);
  str->setColumnStretch(2, 1);
  str->setRowStretch(3, 1);

  // Lays out a from-to pair in one row and leaves the spare width to the column after it. With a
  // date and a time on either side, the first pair takes columns 0 and 1, the tilde 2, the second
  // pair 3 and 4, and column 5 stretches.
  auto range = [](QWidget* tab, QList<QWidget*> from, QLabel* tilde, QList<QWidget*> to) {
    auto* grid = new QGridLayout(tab);
    int column = 0;
    for (QWidget* w : from) grid->addWidget(w, 0, column++);
    grid->addWidget(tilde, 0, column++);
    for (QWidget* w : to) grid->addWidget(w, 0, column++);
    grid->setColumnStretch(column, 1);
    grid->setRowStretch(1, 1);
  };
  tabDate = page("tabDate");
  dtpFromDate = DatePicker(tabDate, "dtpFromDate");
  lblToDate = Label(QStringLiteral("～"), tabDate, "lblToDate");
  dtpToDate = DatePicker(tabDate, "dtpToDate");
  range(tabDate, {dtpFromDate}, lblToDate, {dtpToDate});
  tabTime = page("tabTime");
  dtpFromTime = TimePicker(tabTime, "dtpFromTime");
  lblToTime = Label(QStringLiteral("～"), tabTime, "lblToTime");
  dtpToTime = TimePicker(tabTime, "dtpToTime");
  range(tabTime, {dtpFromTime}, lblToTime, {dtpToTime});
  tabDtTm = page("tabDtTm");
  dtpFromDt = DatePicker(tabDtTm, "dtpFromDt");
  dtpFromTm = TimePicker(tabDtTm, "dtpFromTm");
  lblToDtTm = Label(QStringLiteral("～"), tabDtTm, "lblToDtTm");
  dtpToDt = DatePicker(tabDtTm, "dtpToDt");
  dtpToTm = TimePicker(tabDtTm, "dtpToTm");
  range(tabDtTm, {dtpFromDt, dtpFromTm}, lblToDtTm, {dtpToDt, dtpToTm});

  tabIn = page("tabIn");
  grdIn = Named(new TqoStringGrid(tabIn), "grdIn");
  grdIn->SetFixedCols(0);
  grdIn->SetFixedRows(0);
  grdIn->SetColCount(1);
  grdIn->SetRowCount(1);
  grdIn->SetOptions(grdIn->Options() + goEditing + goAlwaysShowEditor);
  // The filter watches the viewport and not the grid, because a scroll bar that appears narrows
  // the viewport while the grid keeps its size.
  grdIn->viewport()->installEventFilter(this);
  auto* in = new QVBoxLayout(tabIn);
  in->setContentsMargins(4, 2, 4, 2);
  in->addWidget(Label(QStringLiteral("項目にセットする値の一覧を作成して下さい。"), tabIn));
  in->addWidget(grdIn, 1);

  tabVariable = page("tabVariable");
  txtVariable = Named(new TqoMemo(tabVariable), "txtVariable");
  auto* variable = new QVBoxLayout(tabVariable);
  variable->setContentsMargins(4, 2, 4, 2);
  variable->setSpacing(1);
  variable->addWidget(
      Label(QStringLiteral("固定値・SELECT文・FUNCTION名を入力して下さい。"), tabVariable));
  variable->addWidget(txtVariable, 1);
  variable->addWidget(Label(QStringLiteral("※１ 文字型の固定値を指定する場合は、値をシングルク"
                                           "ォーテーション(')で囲む必要があります"),
                            tabVariable));
  variable->addWidget(
      Label(QStringLiteral("※２ SELECT 文を指定する場合は、文を ( ) で囲む必要があります。"),
            tabVariable));

  tabTemplate = page("tabTemplate");
  cmbTemplate1 = Named(new TqoComboBox(tabTemplate), "cmbTemplate1");
  cmbTemplate2 = Named(new TqoComboBox(tabTemplate), "cmbTemplate2");
  for (TqoComboBox* combo : {cmbTemplate1, cmbTemplate2}) {
    combo->SetStyle(csDropDownList);
    combo->setMinimumWidth(180);
  }
  txtTemplateSep = Named(new TqoStrEdit(tabTemplate), "txtTemplateSep");
  txtTemplateSep->setFixedWidth(60);
  auto* templ = new QGridLayout(tabTemplate);
  templ->addWidget(Label(QStringLiteral("テンプレート1"), tabTemplate), 0, 0);
  templ->addWidget(cmbTemplate1, 0, 1);
  templ->addWidget(Label(QStringLiteral("区切り文字"), tabTemplate), 1, 0);
  templ->addWidget(txtTemplateSep, 1, 1, Qt::AlignLeft);
  templ->addWidget(Label(QStringLiteral("テンプレート2"), tabTemplate), 2, 0);
  templ->addWidget(cmbTemplate2, 2, 1);
  templ->setColumnStretch(2, 1);
  templ->setRowStretch(3, 1);

  tabLinkColumn = page("tabLinkColumn");
  cmbLinkOwner = Named(new TqoComboBox(tabLinkColumn), "cmbLinkOwner");
  cmbLinkTable = Named(new TqoComboBox(tabLinkColumn), "cmbLinkTable");
  cmbLinkColumn = Named(new TqoComboBox(tabLinkColumn), "cmbLinkColumn");
  cmbLinkOwner->setMinimumWidth(120);
  cmbLinkTable->setMinimumWidth(180);
  cmbLinkColumn->setMinimumWidth(180);
  auto* link = new QGridLayout(tabLinkColumn);
  link->addWidget(Label(QStringLiteral("リンクテーブル名"), tabLinkColumn), 0, 0);
  link->addWidget(cmbLinkOwner, 0, 1);
  link->addWidget(Label(QStringLiteral("."), tabLinkColumn), 0, 2);
  link->addWidget(cmbLinkTable, 0, 3);
  link->addWidget(Label(QStringLiteral("項目名"), tabLinkColumn), 1, 0);
  link->addWidget(cmbLinkColumn, 1, 1, 1, 3, Qt::AlignLeft);
  link->setColumnStretch(4, 1);
  link->setRowStretch(2, 1);

  tabMasterColumn = page("tabMasterColumn");
  cmbColumn = Named(new TqoComboBox(tabMasterColumn), "cmbColumn");
  // Nothing can be typed here: the choice is limited to the names that cmbMasterTableSelect reads
  // for the parent table.
  cmbColumn->SetStyle(csDropDownList);
  cmbColumn->setMinimumWidth(180);
  auto* masterColumn = new QGridLayout(tabMasterColumn);
  masterColumn->addWidget(Label(QStringLiteral("項目名"), tabMasterColumn), 0, 0);
  masterColumn->addWidget(cmbColumn, 0, 1);
  masterColumn->setColumnStretch(2, 1);
  masterColumn->setRowStretch(1, 1);
}

// Has to run after CreateComponents and only once, or each handler would be called twice. An
// exception may not pass through Qt's signal delivery, so a new handler should be wrapped in
// Guarded like the others.
void TfrmDataGenerate::ConnectEvents() {
  connect(btnExec, &QToolButton::clicked, this, Guarded([this](bool) { btnExecClick(); }));
  connect(btnTest, &QToolButton::clicked, this, Guarded([this](bool) { btnTestClick(); }));
  connect(btnExit, &QToolButton::clicked, this, Guarded([this](bool) { btnExitClick(); }));
  // A change of mode sends toggled twice, from the button let go and from the one chosen. Only the
  // second passes the test, so rdoNormalClick runs once for each change.
  for (TqoRadioButton* radio : {rdoNormal, rdoMaster, rdoUpdate})
    connect(radio, &QRadioButton::toggled, this, Guarded([this](bool checked) {
              if (checked) rdoNormalClick();
            }));
  connect(cmbMasterSchema, &TqoComboBox::DropDown, this,
          Guarded([this] { cmbMasterSchemaDropDown(); }));
  connect(cmbMasterTable, &TqoComboBox::DropDown, this,
          Guarded([this] { cmbMasterTableDropDown(); }));
  // activated comes only from a choice of the user's. The drop-down handlers can therefore clear
  // and refill these lists without a query for the columns each time; cmbSetType below uses the
  // same signal.
  for (TqoComboBox* combo : {cmbMasterSchema, cmbMasterTable})
    connect(combo, &QComboBox::activated, this, Guarded([this](int) { cmbMasterTableSelect(); }));
  // The selection model is taken as it is now. Giving the list another model later would bring a
  // new selection model, and this connection would not follow.
  connect(lstColumn->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection&, const QItemSelection&) { lstColumnSelectItem(); }));
  connect(cmbSetType, &QComboBox::activated, this, Guarded([this](int) { cmbSetTypeSelect(); }));

  // Every control of the panel takes the panel over into the record.
  auto changed = Guarded([this](auto&&...) { PanelChanged(); });
  for (TqoNumEdit* edit : {txtNumFrom, txtNumTo, txtMarume})
    connect(edit, &QLineEdit::textChanged, this, changed);
  for (TqoStrEdit* edit : {txtPrefix, txtTemplateSep})
    connect(edit, &QLineEdit::textChanged, this, changed);
  for (TqoCheckBox* check : {chkZeros, chkPrefix, chkStrFull})
    connect(check, &TqoCheckBox::Click, this, changed);
  for (QDateEdit* picker : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt})
    connect(picker, &QDateEdit::dateChanged, this, changed);
  for (QTimeEdit* picker : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
    connect(picker, &QTimeEdit::timeChanged, this, changed);
  // Unlike activated, currentIndexChanged also comes when code refills a list, which is why
  // cmbMasterTableSelect raises FChanging while it fills cmbColumn.
  for (TqoComboBox* combo : {cmbTemplate1, cmbTemplate2, cmbColumn, cmbStrType})
    connect(combo, &QComboBox::currentIndexChanged, this, changed);
  // The text is watched instead of the index, since a name that is typed changes the text without
  // any entry being picked.
  for (TqoComboBox* combo : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
    connect(combo, &QComboBox::currentTextChanged, this, changed);
  connect(txtVariable, &QsciScintilla::textChanged, this, changed);
  // A lone 0 becomes an empty field. clear() sends textChanged again, so PanelChanged runs first
  // from the inner call, with the empty text, and once more from the outer one. Typing 10 passes
  // through "1" and "10" and is left alone.
  connect(txtStrDigit, &QLineEdit::textChanged, this, Guarded([this](const QString& text) {
            if (text == QLatin1String("0")) txtStrDigit->clear();
            PanelChanged();
          }));
  connect(txtNull, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { txtNullChange(); }));
  // Writes to the field only when it holds another number. When the bar goes from 30 to 31 the
  // field gets 31; when the field already says 31 it is not rewritten, so the two do not keep
  // setting each other and the cursor stays where it is.
  connect(updNull, &QScrollBar::valueChanged, this, Guarded([this](int value) {
            if (txtNull->ValueInt() != value) txtNull->SetValueInt(value);
            PanelChanged();
          }));
  grdIn->OnSetEditText = [this](TCustomGrid*, int ACol, int ARow, const QString&) {
    RunGuarded([&] { grdInSetEditText(ACol, ARow); });
  };
  connect(cmbLinkOwner, &TqoComboBox::DropDown, this, Guarded([this] { cmbLinkOwnerDropDown(); }));
  connect(cmbLinkTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbLinkTableDropDown(); }));
  connect(cmbLinkColumn, &TqoComboBox::DropDown, this,
          Guarded([this] { cmbLinkColumnDropDown(); }));
}

// ---- Window events ----

bool TfrmDataGenerate::eventFilter(QObject* watched, QEvent* e) {
  // The value list's one column is as wide as the grid.
  if (e->type() == QEvent::Resize && grdIn && watched == grdIn->viewport())
    grdIn->SetColWidths(0, std::max(grdIn->viewport()->width(), 16));
  // The resize is only observed; the base class still gets the event and decides whether it goes
  // on to the grid.
  return TqoForm::eventFilter(watched, e);
}

// Qt sends Show before the window is activated, so IsSJIS is set by FormShow before FormActivate
// loads the settings. Both run ahead of the base class's own handling.
bool TfrmDataGenerate::event(QEvent* e) {
  if (e->type() == QEvent::Show && !FActivated) RunGuarded([this] { FormShow(); });
  if (e->type() == QEvent::WindowActivate) RunGuarded([this] { FormActivate(); });
  return TqoForm::event(e);
}

// Asks the server for the encoding name of the connection's database. When no row comes back or
// the query fails, IsSJIS stays false and the window opens all the same.
void TfrmDataGenerate::FormShow() {
  IsSJIS = false;
  try {
    // A form hidden and shown again before its first activation comes through here again, so the
    // query is closed before its text is replaced.
    qryGetCharSet->Close();
    // datname holds the name as plain text in its exact case, so it is compared with a quoted
    // string and not written as an identifier.
    qryGetCharSet->SQL.SetText(QStringLiteral("SELECT pg_catalog.pg_encoding_to_char(encoding) "
                                              "FROM pg_catalog.pg_database WHERE datname = ") +
                               QuoteLiteral(FOwner->DBName));
    qryGetCharSet->Open();
    if (!qryGetCharSet->Eof()) IsSJIS = IsSJISEncoding(qryGetCharSet->Fields()[0]->AsString());
    qryGetCharSet->Close();
  } catch (const Exception&) {
    IsSJIS = false;
  }
}

void TfrmDataGenerate::FormActivate() {
  if (FActivated) return;
  // Set before the loading starts, so that an activation that arrives meanwhile, for instance
  // after a message box, does not load a second time. It also means that a load that fails is not
  // tried again.
  FActivated = true;
  LoadSettingFile();
  // When the settings leave the checked radio button as it was, no toggled signal has come, so the
  // fields are brought in line with the mode here.
  rdoNormalClick();
}

// Answers 1 for rows made under a parent table, 2 for an update of existing rows, and 0 for
// everything else, which is the normal mode.
int TfrmDataGenerate::Mode() const {
  if (rdoMaster->isChecked()) return 1;
  if (rdoUpdate->isChecked()) return 2;
  return 0;
}

// Serves all three radio buttons, in spite of its name: it enables the fields of the current mode
// and disables those of the other two, then refreshes the list, the parent's column names and the
// panel.
void TfrmDataGenerate::rdoNormalClick() {
  const int mode = Mode();
  // A braced list in a loop needs one element type, and a label and an edit differ, hence the
  // casts; the longer lists below name QList<QWidget*> for the same reason.
  for (QWidget* w : {static_cast<QWidget*>(lblCount), static_cast<QWidget*>(txtCount)})
    w->setEnabled(mode == 0);
  for (QWidget* w : QList<QWidget*>{lblMasterTable, cmbMasterSchema, cmbMasterTable, lblCountPer,
                                    txtCountFrom, lblCountTo, txtCountTo})
    w->setEnabled(mode == 1);
  for (QWidget* w : QList<QWidget*>{lblWhere, txtWhere, lblWhereNote1, lblWhereNote2})
    w->setEnabled(mode == 2);
  // Outside the parent mode a parent-table value shows as unset; its record keeps the kind.
  for (int i = 0; i < lstColumn->ItemCount(); ++i) {
    TqoListItem* item = lstColumn->Item(i);
    // The row number is not taken for the index into ColParams; the item itself is asked. A
    // negative answer has to be caught before the cast, since -1 as size_t would be a huge index.
    const int record = RecordOf(item);
    if (record >= 0 && ColParams[size_t(record)].SetType == stMaster)
      ItemTexts(item, ColParams[size_t(record)]);
  }
  // Comes before the panel is shown again, because cmbColumn can only select a name that is
  // already in its list.
  cmbMasterTableSelect();
  if (SelectedRecord() >= 0) lstColumnSelectItem();
}

// The names are read at each drop-down, so the list is current and opening the window costs no
// query for it. Clearing can empty the text as well, so it is kept and put back, even when it is
// not among the new names.
void TfrmDataGenerate::cmbMasterSchemaDropDown() {
  QStringList names;
  FOwner->GetSchemaInfo(names, false);
  const QString text = cmbMasterSchema->currentText();
  cmbMasterSchema->clear();
  cmbMasterSchema->addItems(names);
  cmbMasterSchema->setEditText(text);
}

// Lists the tables of the schema that cmbMasterSchema shows at this moment. The table name already
// entered stays, even after a change of schema.
void TfrmDataGenerate::cmbMasterTableDropDown() {
  QStringList names;
  FOwner->GetObject(names, cmbMasterSchema->currentText(), ObjectTypeToName(ot::Table));
  const QString text = cmbMasterTable->currentText();
  cmbMasterTable->clear();
  cmbMasterTable->addItems(names);
  cmbMasterTable->setEditText(text);
}

// Reads the parent table's column names and refills cmbColumn with them. Schema and table go in as
// parameters, so they need no quoting; when no row comes back, cmbColumn is left empty.
void TfrmDataGenerate::cmbMasterTableSelect() {
  qryColumn->Close();
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbMasterSchema->currentText());
  qryColumn->ParamByName(QStringLiteral("TBLNAME")).SetAsString(cmbMasterTable->currentText());
  qryColumn->Open();
  QStringList names;
  for (; !qryColumn->Eof(); qryColumn->Next()) names << qryColumn->Fields()[0]->AsString();
  qryColumn->Close();
  // Refilling the list is no choice of the user's: the panel's record stays as it is.
  const QString selected = cmbColumn->currentText();
  // The former value is put back at the end, not false, so that a caller that has raised the flag
  // itself still finds it raised.
  const bool changing = FChanging;
  FChanging = true;
  cmbColumn->clear();
  // Filling the empty list selects its first entry. With B chosen among A, B and C, the box would
  // now show A, so the next call goes back to the name remembered before clear().
  cmbColumn->addItems(names);
  SelectComboItem(cmbColumn, selected);
  FChanging = changing;
}

void TfrmDataGenerate::btnExitClick() {
  Close();
}

// caFree has the form deleted after closing, so a pointer to it must not be used from then on. The
// link queries are released right away and do not wait for the destructor.
void TfrmDataGenerate::FormClose(TCloseAction& Action) {
  Action = caFree;
  FreeLinkQueries();
}

// With no registry or no stored key the size stays as it is. The two values fall back one by one:
// with only a Width of 900 stored, a form of 678 by 687 becomes 900 by 687.
void TfrmDataGenerate::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(WindowSettingsKey(kWindowKey))) return;
  const int w = AppRegistry->GetInteger(QStringLiteral("Width"), width());
  const int h = AppRegistry->GetInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
  resize(w, h);
}

// A maximized or minimized window is skipped, since its size is not the one to open with next
// time; the size stored earlier then remains. The position is not stored, as ShowWindow centres
// the form on the main window.
void TfrmDataGenerate::SaveWindowSettings() {
  if (!AppRegistry || isMaximized() || isMinimized()) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(kWindowKey), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}
