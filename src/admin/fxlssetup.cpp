/*
 * Edits the spreadsheet report definitions, each kept as one .def file in the report folder and
 * shown as one tab. LoadReportList() makes the tabs from the files, and LoadReport() fills the
 * fields and the three section grids from the file of the current tab. User edits set FChanged,
 * which switches the actions between saving or reverting and adding or deleting; FLoading mutes
 * that tracking while the code itself fills the controls. SaveReport() checks the input, writes
 * the file under the entered name and removes the old file after a rename. Leaving a changed tab
 * or closing the window asks first whether to save.
 */
#include "admin/fxlssetup.h"

#include "admin/defeditor.h"
#include "admin/filefilters.h"
#include "admin/qodoc.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rframes.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qoxls.h"
#include "workspace/fmain.h"
#include "workspace/qoforms.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString kExtension = QStringLiteral(".def");
const QString kDefinition = QStringLiteral("XLSDEF");
const QString kLayoutWindow = QStringLiteral("XLSSETUP");
constexpr double kMissingVersion = 99.9;
// XML element names by section index, used for both reading and writing, so changing one makes
// existing definition files lose that section. They differ from the layout names below: section 1
// is BODY in the file but BODY1 in the stored column widths.
const char* const kSectionElements[3] = {"HEADER", "BODY", "BODY2"};
const char* const kSectionLayoutNames[3] = {"HEADER", "BODY1", "BODY2"};

// The items offered per type and section, in the order of the report-item table.
const std::vector<TqoRepData> kObjectHeader{rtObjectType, rtSchema};
const std::vector<TqoRepData> kObjectBody{rtSeq, rtObjectName, rtSchema, rtMaker, rtComment};
const std::vector<TqoRepData> kTableHeader{rtSchema,     rtComment, rtTableName, rtStorageType,
                                           rtTableSpace, rtCross,   rtCoverCross};
const std::vector<TqoRepData> kColumnBody{rtSeq,      rtComment,      rtColumnName,
                                          rtDataType, rtDataLength,   rtDataScale,
                                          rtNotNull,  rtDefaultValue, rtIsPrimaryKey};
const std::vector<TqoRepData> kConstraintBody{rtSeq, rtConstName, rtConstValue};
const std::vector<TqoRepData> kViewHeader{rtSchema,     rtComment,  rtCross,
                                          rtCoverCross, rtViewName, rtDDL};

// The types in the order of the type list.
const std::vector<TqoRepData> kTypes{rtObject, rtTable, rtView};

// True only for whole numbers above zero, with surrounding blanks ignored: " 12 " passes, while
// "0", "-3", "1.5" and an empty text fail. Value, when given, receives the parsed number, or 0 if
// the text is no number.
bool IsPositiveInteger(const QString& Text, int* Value = nullptr) {
  bool ok = false;
  const int v = Text.trimmed().toInt(&ok);
  if (Value) *Value = ok ? v : 0;
  return ok && v > 0;
}

// Gives 0 for text that is no number. SaveReport() calls it after CheckReport(), so the cells it
// reads there have already passed as positive integers.
int IntOfCell(const QString& Text) {
  bool ok = false;
  const int v = Text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace

// ---- items ----

QString TfrmXLSSetup::ItemLabel(const QString& Keyword) {
  // The second argument of FindReportItem() picks the table column to search: column 1 holds the
  // keyword written to the file, column 0 the label shown in the grid. ItemKeyword() is the
  // reverse way.
  return ReportItemTable[FindReportItem(Keyword, 1)][0];
}

QString TfrmXLSSetup::ItemKeyword(const QString& Label) {
  return ReportItemTable[FindReportItem(Label, 0)][1];
}

// The labels offered in the drop-down of one section. Section is 0 for the header, 1 for the first
// body and 2 for the second; the result is empty where the type has no such section, as for
// section 2 of objects and views, or when no type is chosen.
QStringList TfrmXLSSetup::SectionItems(int DataType, int Section) {
  const std::vector<TqoRepData>* items = nullptr;
  // DataType is also the index in the type combo box, so the order of kTypes has to match the
  // values of dtObject, dtTable and dtView.
  switch (DataType) {
    case dtObject:
      items = Section == 0 ? &kObjectHeader : Section == 1 ? &kObjectBody : nullptr;
      break;
    case dtTable:
      items = Section == 0 ? &kTableHeader : Section == 1 ? &kColumnBody : &kConstraintBody;
      break;
    case dtView:
      items = Section == 0 ? &kViewHeader : Section == 1 ? &kColumnBody : nullptr;
      break;
    default:
      break;
  }
  QStringList labels;
  if (items)
    for (TqoRepData item : *items) labels.append(ReportItemTable[item][0]);
  return labels;
}

// ---- construction ----

TfrmXLSSetup::TfrmXLSSetup(QWidget* AOwner) : QDialog(AOwner) {
  CreateComponents();
}

TfrmXLSSetup::~TfrmXLSSetup() = default;

// ProgramDataDir is joined without a separator and so has to end with one. The result ends with a
// slash too, which FileOfName() relies on when it appends the name.
QString TfrmXLSSetup::ReportFolder() {
  return ProgramDataDir + QStringLiteral("xlsdef/");
}

// Runs the editor modally and returns when it is closed. The layout is restored before the window
// shows and stored after exec(), while the form object still exists.
void TfrmXLSSetup::ShowWindow() {
  // Declared before the form, so its destructor runs after the form is gone, also when an
  // exception leaves the function. The main window's report list thus gets rebuilt after whatever
  // was saved, renamed or deleted here.
  struct TRebuild {
    ~TRebuild() {
      RunGuarded([] {
        if (frmMain) frmMain->SetReportList();
      });
    }
  } rebuild;
  auto form = std::make_unique<TfrmXLSSetup>(frmMain);
  form->LoadLayout();
  // A first file that cannot be loaded is reported, and the editor opens all the same so that
  // the definition can be replaced or deleted.
  RunGuarded([&] { form->LoadReportList(); });
  form->exec();
  form->SaveLayout();
}

// Builds one of the three alike sections and records its widgets in Sections[Index]. The handlers
// capture the index and look the section up again when they run. The group belongs to the dialog,
// and the tool bar, actions and grid belong to the group.
QGroupBox* TfrmXLSSetup::CreateSection(int Index, const char* GroupName, const char* Caption,
                                       const char* GridName, const char* ActionPrefix) {
  TSection& s = Sections[Index];
  s.Group = new QGroupBox(QString::fromUtf8(Caption), this);
  s.Group->setObjectName(QLatin1String(GroupName));
  s.Tools = new QToolBar(s.Group);
  s.Tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto makeAction = [&](QAction*& action, const char* suffix, const char* caption) {
    action = new QAction(QString::fromUtf8(caption), s.Group);
    action->setObjectName(QLatin1String(ActionPrefix) + QLatin1String(suffix));
    s.Tools->addAction(action);
  };
  makeAction(s.actAdd, "Add", "追加");
  makeAction(s.actDelete, "Delete", "削除");
  makeAction(s.actUp, "Up", "上に移動");
  makeAction(s.actDown, "Down", "下に移動");

  s.Grid = new TqoStringGrid(s.Group);
  s.Grid->setObjectName(QLatin1String(GridName));
  s.Grid->SetColCount(3);
  s.Grid->SetFixedCols(0);
  // One fixed title row and one empty row for new entries. The last row stays reserved for entry
  // everywhere in this class, so a grid without items still has two rows.
  s.Grid->SetRowCount(2);
  s.Grid->SetFixedRows(1);
  s.Grid->SetDefaultRowHeight(20);
  s.Grid->SetOptions(s.Grid->Options() + goEditing + goColSizing + goTabs);
  s.Grid->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
  s.Grid->SetColWidths(0, 40);
  s.Grid->SetColWidths(1, 40);
  s.Grid->SetColWidths(2, 150);
  s.Grid->SetEditStyles(2, geDropList);
  s.Grid->SetGridMode(geAccess);
  // The list is worked out each time it is asked for, from FLastType, so it follows a change of
  // the definition type without the grid being set up again.
  s.Grid->OnGetPickListitems = [this, Index](int ACol, int, QStringList& Items) {
    if (ACol == 2) Items = SectionItems(FLastType, Index);
  };
  s.Grid->OnSetEditText = [this, Index](TCustomGrid*, int, int ARow, const QString& Value) {
    TqoStringGrid* grid = Sections[Index].Grid;
    // A value entered in the empty last row opens a new empty row below it.
    if (ARow == grid->RowCount() - 1 && !Value.isEmpty()) grid->InsertRow(grid->RowCount());
    GridChanged();
    UpdateSectionActions(Index);
  };
  s.Grid->OnSelectCell = [this, Index](TCustomGrid*, int, int, bool&) {
    // The current row changes after this event: look again once it has.
    QMetaObject::invokeMethod(
        this, [this, Index] { UpdateSectionActions(Index); }, Qt::QueuedConnection);
  };

  connect(s.actAdd, &QAction::triggered, this, Guarded([this, Index](bool) { SectionAdd(Index); }));
  connect(s.actDelete, &QAction::triggered, this,
          Guarded([this, Index](bool) { SectionDelete(Index); }));
  connect(s.actUp, &QAction::triggered, this,
          Guarded([this, Index](bool) { SectionMove(Index, -1); }));
  connect(s.actDown, &QAction::triggered, this,
          Guarded([this, Index](bool) { SectionMove(Index, 1); }));

  auto* layout = new QVBoxLayout(s.Group);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  layout->addWidget(s.Tools);
  layout->addWidget(s.Grid, 1);
  return s.Group;
}

void TfrmXLSSetup::CreateComponents() {
  setObjectName(QStringLiteral("frmXLSSetup"));
  setWindowTitle(QStringLiteral("レポート定義"));
  setWindowIcon(frames::MainIcon(44));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  tolMain = defeditor::CreateToolBar(this);
  const auto makeAction = [this](QAction*& action, const char* name, const char* caption,
                                 const char* hint) {
    action = defeditor::AddAction(tolMain, name, caption, hint);
  };
  makeAction(actOk, "actOk", "登録(&C)", "レポート定義を登録します。");
  makeAction(actAdd, "actAdd", "追加(&A)", "レポートを追加します。");
  makeAction(actDelete, "actDelete", "削除(&D)", "選択中のレポートを削除します。");
  makeAction(actRefresh, "actRefresh", "戻す(&R)", "編集前の状態に戻します。");
  makeAction(actExit, "actExit", "終了(&X)", "編集を中断し画面を閉じます。");

  tabReport = new QTabBar(this);
  tabReport->setObjectName(QStringLiteral("tabReport"));
  tabReport->setExpanding(false);
  tabReport->setDrawBase(true);

  lblName = new QLabel(QStringLiteral("Excel定義名"), this);
  txtName = new TqoStrEdit(this);
  txtName->setObjectName(QStringLiteral("txtName"));
  lblName->setBuddy(txtName);
  lblXlsFile = new QLabel(QStringLiteral("フォームファイル"), this);
  txtXlsFile = new TqoStrEdit(this);
  txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
  lblXlsFile->setBuddy(txtXlsFile);
  btnXlsFile = new QToolButton(this);
  btnXlsFile->setObjectName(QStringLiteral("btnXlsFile"));
  btnXlsFile->setText(QStringLiteral("..."));
  lblBodyTop = new QLabel(QStringLiteral("明細開始位置"), this);
  txtBodyTop = new TqoNumEdit(this);
  txtBodyTop->setObjectName(QStringLiteral("txtBodyTop"));
  txtBodyTop->setMaxLength(5);
  txtBodyTop->setFixedWidth(60);
  lblBodyTop->setBuddy(txtBodyTop);
  lblBodyCount = new QLabel(QStringLiteral("明細行数"), this);
  txtBodyCount = new TqoNumEdit(this);
  txtBodyCount->setObjectName(QStringLiteral("txtBodyCount"));
  txtBodyCount->setMaxLength(5);
  txtBodyCount->setFixedWidth(60);
  lblBodyCount->setBuddy(txtBodyCount);
  lblDataType = new QLabel(QStringLiteral("定義タイプ"), this);
  cmbDataType = new TqoComboBox(this);
  cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
  cmbDataType->SetStyle(csDropDownList);
  // The position of each entry doubles as the data type value handed to TakeDataType() and
  // SectionItems(), so the entries must be added in the order of kTypes and not be sorted.
  for (TqoRepData type : kTypes) cmbDataType->addItem(ReportItemTable[type][0]);
  cmbDataType->setCurrentIndex(-1);
  lblDataType->setBuddy(cmbDataType);
  rdoOutputType = new TRadioGroup(QStringLiteral(" 複数データ出力時 "), this);
  rdoOutputType->setObjectName(QStringLiteral("rdoOutputType"));
  rdoOutputType->SetItems({QStringLiteral("別ファイル"), QStringLiteral("別シート")});
  rdoOutputType->SetColumns(2);

  // The indices 0, 1 and 2 are the same ones that select the XML element names, the layout names
  // and the item lists, so a section cannot change its number on its own.
  QGroupBox* header = CreateSection(0, "grpHeader", " 見出部 ", "grdHeaderCol", "actHeader");
  QGroupBox* body1 = CreateSection(1, "grpBody1", " 明細部1 ", "grdBodyCol1", "actBody1");
  QGroupBox* body2 = CreateSection(2, "grpBody2", " 明細部2 ", "grdBodyCol2", "actBody2");
  grdHeaderCol = Sections[0].Grid;
  grdBodyCol1 = Sections[1].Grid;
  grdBodyCol2 = Sections[2].Grid;

  auto* fields = new QGridLayout;
  fields->addWidget(lblName, 0, 0);
  fields->addWidget(txtName, 0, 1, 1, 3);
  fields->addWidget(lblXlsFile, 1, 0);
  auto* file = new QHBoxLayout;
  file->setSpacing(2);
  file->addWidget(txtXlsFile, 1);
  file->addWidget(btnXlsFile);
  fields->addLayout(file, 1, 1, 1, 3);
  fields->addWidget(lblBodyTop, 2, 0);
  fields->addWidget(txtBodyTop, 2, 1, Qt::AlignLeft);
  fields->addWidget(lblBodyCount, 2, 2);
  fields->addWidget(txtBodyCount, 2, 3, Qt::AlignLeft);
  fields->addWidget(lblDataType, 3, 0);
  fields->addWidget(cmbDataType, 3, 1, 1, 3, Qt::AlignLeft);
  fields->setColumnStretch(3, 1);
  auto* top = new QHBoxLayout;
  top->addLayout(fields, 1);
  top->addWidget(rdoOutputType, 0, Qt::AlignTop);

  // Header beside the two body sections, half the width each; the body sections half the height
  // each.
  auto* bodies = new QVBoxLayout;
  bodies->addWidget(body1, 1);
  bodies->addWidget(body2, 1);
  auto* sections = new QHBoxLayout;
  sections->addWidget(header, 1);
  sections->addLayout(bodies, 1);

  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pnlReport"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(6, 6, 6, 6);
  pageLayout->addLayout(top);
  pageLayout->addLayout(sections, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  layout->setSpacing(0);
  layout->addWidget(tolMain);
  layout->addWidget(tabReport);
  layout->addWidget(page, 1);
  // The default size. LoadLayout() falls back to the current geometry for values that are not
  // stored, so this has to be set before it runs.
  resize(760, 560);

  connect(actOk, &QAction::triggered, this, Guarded([this](bool) { actOkExecute(); }));
  connect(actAdd, &QAction::triggered, this, Guarded([this](bool) { actAddExecute(); }));
  connect(actDelete, &QAction::triggered, this, Guarded([this](bool) { actDeleteExecute(); }));
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { actRefreshExecute(); }));
  // Goes through close(), so that closeEvent() can ask about unsaved changes.
  connect(actExit, &QAction::triggered, this, [this](bool) { close(); });
  connect(btnXlsFile, &QToolButton::clicked, this, Guarded([this](bool) { btnXlsFileClick(); }));
  connect(tabReport, &QTabBar::currentChanged, this,
          Guarded([this](int index) { tabReportChange(index); }));
  // activated is emitted for a choice by the user and not for setCurrentIndex(), so LoadReport()
  // can set the type without this handler running; it calls TakeDataType() itself.
  connect(cmbDataType, &QComboBox::activated, this, Guarded([this](int) { cmbDataTypeSelect(); }));
  // textChanged is emitted for setText() as well, so loading also reaches Changed(), where
  // FLoading holds it back.
  for (TqoStrEdit* edit : {txtName, txtXlsFile, static_cast<TqoStrEdit*>(txtBodyTop),
                           static_cast<TqoStrEdit*>(txtBodyCount)})
    connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
  rdoOutputType->OnClick = [this] { Changed(); };
  // Ctrl+PageUp and Ctrl+PageDown move to the previous and the next tab.
  auto* prior = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
  // Changing the index here emits currentChanged like a click on a tab, so the question about
  // unsaved changes in tabReportChange() applies to the keys too.
  connect(prior, &QShortcut::activated, this, [this] {
    if (tabReport->currentIndex() > 0) tabReport->setCurrentIndex(tabReport->currentIndex() - 1);
  });
  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
  connect(next, &QShortcut::activated, this, [this] {
    if (tabReport->currentIndex() + 1 < tabReport->count())
      tabReport->setCurrentIndex(tabReport->currentIndex() + 1);
  });
  UpdateActions();
}

// ---- state ----

void TfrmXLSSetup::Changed() {
  if (FLoading) return;
  FChanged = true;
  UpdateActions();
}

// Turns FChanged on when a grid differs from its last Save(), but does not turn it off again:
// changes outside the grids share the flag, and an edit typed back by hand leaves it set.
void TfrmXLSSetup::GridChanged() {
  if (FLoading) return;
  for (const TSection& s : Sections)
    if (s.Grid->IsChanged()) {
      FChanged = true;
      break;
    }
  UpdateActions();
}

// With unsaved changes only saving and reverting are offered; without them only adding and
// deleting. actAddExecute() depends on this, because it loads an empty definition over the fields
// without asking.
void TfrmXLSSetup::UpdateActions() {
  actOk->setEnabled(FChanged);
  actAdd->setEnabled(!FChanged);
  actDelete->setEnabled(tabReport->currentIndex() >= 0 && !FChanged);
  actRefresh->setEnabled(FChanged);
  for (int i = 0; i < 3; ++i) UpdateSectionActions(i);
}

// Example with five rows and one fixed row: last is 4 and the items are in rows 1 to 3. Row 1 can
// move down but not up, row 3 up but not down, and on row 4, the entry row, all four actions are
// off. In a cleared grid the only row is the entry row, so the first item is made by typing.
void TfrmXLSSetup::UpdateSectionActions(int Index) {
  const TSection& s = Sections[Index];
  const int row = s.Grid->Row();
  const int last = s.Grid->RowCount() - 1;  // the empty row for new entries
  const int first = s.Grid->FixedRows();
  s.actAdd->setEnabled(row < last);
  s.actDelete->setEnabled(row < last);
  s.actUp->setEnabled(row > first && row < last);
  s.actDown->setEnabled(row < last - 1);
}

// ---- section actions ----

void TfrmXLSSetup::SectionAdd(int Index) {
  TqoStringGrid* grid = Sections[Index].Grid;
  const int row = grid->Row();
  if (row >= grid->RowCount() - 1) return;
  grid->InsertRow(row);
  grid->SetRow(row);
  // Scrolls up only if the new row lies above the visible part; otherwise the view stays where it
  // is.
  grid->SetTopRow(std::min(grid->TopRow(), row));
  FChanged = true;
  UpdateActions();
}

void TfrmXLSSetup::SectionDelete(int Index) {
  TqoStringGrid* grid = Sections[Index].Grid;
  const int row = grid->Row();
  // The entry row cannot be deleted, which keeps the rule that the last row is free for a new
  // item.
  if (row >= grid->RowCount() - 1) return;
  grid->DeleteRow(row);
  FChanged = true;
  UpdateActions();
}

// Delta is -1 for up and 1 for down. A target in the title row or at the entry row is refused:
// with last at 4, row 3 cannot move down, since 4 would put the empty row between the items.
void TfrmXLSSetup::SectionMove(int Index, int Delta) {
  TqoStringGrid* grid = Sections[Index].Grid;
  const int row = grid->Row();
  const int target = row + Delta;
  const int last = grid->RowCount() - 1;
  if (row >= last || target < grid->FixedRows() || target >= last) return;
  grid->MoveRow(row, target);
  grid->SetRow(target);
  if (target < grid->TopRow()) grid->SetTopRow(target);
  FChanged = true;
  UpdateActions();
}

// ---- loading ----

void TfrmXLSSetup::LoadReportList() {
  FLoading = true;
  // Resets the flag on every way out. If it stayed set, Changed() and tabReportChange() would
  // ignore the user from then on.
  struct TDone {
    TfrmXLSSetup* form;
    ~TDone() { form->FLoading = false; }
  } done{this};
  // Removing and adding tabs changes the current index; unblocked, each such change would start
  // tabReportChange() on a half-built list.
  const QSignalBlocker block(tabReport);
  while (tabReport->count() > 0) tabReport->removeTab(0);
  const QDir folder(ReportFolder());
  for (const QFileInfo& file :
       folder.entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::NoSort))
    tabReport->addTab(file.fileName().chopped(kExtension.size()));
  // Index -1 stands for no tab at all. LoadReport() then only empties the fields.
  tabReport->setCurrentIndex(tabReport->count() > 0 ? 0 : -1);
  FShownTab = tabReport->currentIndex();
  FLoading = false;
  LoadReport();
}

QString TfrmXLSSetup::FileOfName(const QString& Name) const {
  return ReportFolder() + Name + kExtension;
}

// Leaves the title row and one empty entry row, the state AppendItem() starts from.
void TfrmXLSSetup::ClearGrids() {
  for (const TSection& s : Sections) {
    s.Grid->Clear();
    s.Grid->SetRowCount(2);
  }
}

// Row and Col are the sheet position shown in the cells, not the place in the grid. The item is
// inserted before the entry row: in a cleared grid the first item goes to grid row 1 and pushes
// the empty row to 2, the next goes to row 2, so file order is kept.
void TfrmXLSSetup::AppendItem(TqoStringGrid* Grid, int Row, int Col, const QString& Label) {
  const int row = Grid->RowCount() - 1;
  Grid->InsertRow(row);
  Grid->SetCells(0, row, QString::number(Row));
  Grid->SetCells(1, row, QString::number(Col));
  Grid->SetCells(2, row, Label);
}

// Takes over a type chosen by the user or read from a file. Choosing the same type again keeps the
// rows; another type clears all three grids, because the items on offer depend on the type.
void TfrmXLSSetup::TakeDataType(int DataType) {
  if (DataType == FLastType) return;
  FChanged = true;
  ClearGrids();
  FLastType = DataType;
  if (txtName->text().isEmpty() && DataType >= 0) {
    // A new definition is named after its type, numbered when that name is taken.
    const QString label = cmbDataType->itemText(DataType);
    // Compares with the tab captions regardless of case, so a name that differs only in case
    // counts as taken. With tabs X and X1 present, a new definition of type label X becomes X2.
    auto taken = [this](const QString& name) {
      for (int i = 0; i < tabReport->count(); ++i)
        if (tabReport->tabText(i).compare(name, Qt::CaseInsensitive) == 0) return true;
      return false;
    };
    QString name = label;
    for (int n = 1; taken(name); ++n) name = label + QString::number(n);
    txtName->setText(name);
  }
  // The choice between separate files and separate sheets is not available for object lists.
  rdoOutputType->setEnabled(DataType != dtObject);
  UpdateActions();
}

void TfrmXLSSetup::cmbDataTypeSelect() {
  TakeDataType(cmbDataType->currentIndex());
}

// Resets every field first, so a tab without a file or a file without a definition shows an empty
// form, then fills it from the file. It ends with FChanged off and the grids marked as saved.
void TfrmXLSSetup::LoadReport() {
  // The destructor also runs when reading the file throws, so the form does not stay in the
  // loading state and the actions match what is shown.
  struct TLoading {
    TfrmXLSSetup* form;
    ~TLoading() {
      form->FLoading = false;
      form->UpdateActions();
    }
  } loading{this};
  FLoading = true;
  txtName->clear();
  txtXlsFile->clear();
  txtBodyTop->setText(QStringLiteral("0"));
  txtBodyCount->setText(QStringLiteral("0"));
  rdoOutputType->SetItemIndex(0);
  cmbDataType->setCurrentIndex(-1);
  FLastType = dtNone;
  ClearGrids();

  const int tab = tabReport->currentIndex();
  // A tab just made by actAddExecute() has an empty caption and therefore reads no file.
  const QString caption = tab >= 0 ? tabReport->tabText(tab) : QString();
  if (!caption.isEmpty()) {
    const QDomElement root = qodoc::ReadDocument(FileOfName(caption), kMissingVersion);
    for (QDomElement definition = root.firstChildElement(kDefinition); !definition.isNull();
         definition = definition.nextSiblingElement(kDefinition)) {
      // Must come before TakeDataType(), which gives a definition with an empty name one made from
      // its type.
      txtName->setText(caption);
      txtXlsFile->setText(definition.attribute(QStringLiteral("XLSFILE")));
      txtBodyTop->setText(
          QString::number(qodoc::IntAttribute(definition, QStringLiteral("BODYTOP"))));
      txtBodyCount->setText(
          QString::number(qodoc::IntAttribute(definition, QStringLiteral("BODYCOUNT"))));
      rdoOutputType->SetItemIndex(qodoc::IntAttribute(definition, QStringLiteral("OUTPUTTYPE")));
      // The type's label: a keyword that names no item is the object list, one that names an
      // item other than a type is no type.
      const TqoRepData item = FindReportItem(definition.attribute(QStringLiteral("TYPE")), 1);
      const auto found = std::find(kTypes.begin(), kTypes.end(), item);
      const int shown = found == kTypes.end() ? int(dtNone) : int(found - kTypes.begin());
      cmbDataType->setCurrentIndex(shown);
      // Clears the grids when the type differs, so it has to run before the items are appended. It
      // also sets FChanged, which is taken back at the end of the load.
      TakeDataType(shown);
      for (int i = 0; i < 3; ++i)
        for (QDomElement item = definition.firstChildElement(QLatin1String(kSectionElements[i]));
             !item.isNull(); item = item.nextSiblingElement(QLatin1String(kSectionElements[i])))
          AppendItem(Sections[i].Grid, qodoc::IntAttribute(item, QStringLiteral("ROW")),
                     qodoc::IntAttribute(item, QStringLiteral("COL")),
                     ItemLabel(item.attribute(QStringLiteral("NAME"))));
    }
  }
  // Empties the entry row, puts the cursor on the first row below the titles and calls Save(), so
  // that later IsChanged() calls compare with the state just loaded.
  for (const TSection& s : Sections) {
    const int last = s.Grid->RowCount() - 1;
    for (int c = 0; c < s.Grid->ColCount(); ++c) s.Grid->SetCells(c, last, QString());
    s.Grid->SetRow(s.Grid->FixedRows());
    s.Grid->Save();
  }
  // Repeated here because TakeDataType() returns early when no type was found, which would leave
  // the setting of the tab shown before.
  rdoOutputType->setEnabled(cmbDataType->currentIndex() != dtObject);
  // Remembers under which name the definition is stored. It is empty for a new one, which tells
  // SaveReport() that there is no old file to remove.
  FSavedName = txtName->text();
  FChanged = false;
}

// ---- saving ----

void TfrmXLSSetup::CheckReport() {
  // Abort() ends the whole check, not just this helper; the later code counts on that, since
  // SaveReport() uses the combo index to look up kTypes and -1 must not get there.
  auto fail = [this](const QString& text, QWidget* focus) {
    ShowMessageBox(text, MB_ICONWARNING);
    focus->setFocus();
    Abort();
  };
  if (cmbDataType->currentIndex() < 0)
    fail(FormatMessageText(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("定義タイプ")}),
         cmbDataType);
  if (txtName->text().trimmed().isEmpty())
    fail(FormatMessageText(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("Excel定義名")}),
         txtName);
  if (!IsPositiveInteger(txtBodyTop->text()))
    fail(QStringLiteral("行の指定が無効です。"), txtBodyTop);
  if (!IsPositiveInteger(txtBodyCount->text()))
    fail(QStringLiteral("行の指定が無効です。"), txtBodyCount);
  for (const TSection& s : Sections) {
    TqoStringGrid* grid = s.Grid;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
      // Rows without an item in the third column are passed over, the entry row among them, even
      // if a row or column number was typed there.
      if (grid->IsNull(2, r)) continue;
      for (int c = 0; c < 2; ++c)
        if (!IsPositiveInteger(grid->Cells(c, r))) {
          ShowMessageBox(c == 0 ? QStringLiteral("行の指定が無効です。")
                                : QStringLiteral("桁の指定が無効です。"),
                         MB_ICONWARNING);
          grid->setFocus();
          grid->FocusCell(c, r, true);
          Abort();
        }
    }
  }
}

// The order matters: check first, then write the new file, and only then delete the old one, so a
// failed write leaves the earlier definition on disk.
void TfrmXLSSetup::SaveReport() {
  CheckReport();
  const QString name = txtName->text().trimmed();
  const QString file = FileOfName(name);
  // The name is the file name: it must not lead into another folder.
  if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
    throw Exception(
        QStringLiteral("ファイル %1 に書き込めません（名前に \"/\" は使えません）。").arg(file));

  qodoc::TElement definition{kDefinition, {}, {}};
  // The type and the items are stored by keyword, not by the label on screen. The output type is
  // written as 1 for separate sheets and as 0 for anything else, no selection included.
  definition.Attribute(QStringLiteral("XLSFILE"), txtXlsFile->text())
      .Attribute(QStringLiteral("BODYTOP"), txtBodyTop->text().trimmed().toInt())
      .Attribute(QStringLiteral("BODYCOUNT"), txtBodyCount->text().trimmed().toInt())
      .Attribute(QStringLiteral("OUTPUTTYPE"), rdoOutputType->ItemIndex() == 1 ? 1 : 0)
      .Attribute(QStringLiteral("TYPE"),
                 ReportItemTable[kTypes[size_t(cmbDataType->currentIndex())]][1]);
  for (int i = 0; i < 3; ++i) {
    const TqoStringGrid* grid = Sections[i].Grid;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
      if (grid->IsNull(2, r)) continue;
      qodoc::TElement item{QLatin1String(kSectionElements[i]), {}, {}};
      item.Attribute(QStringLiteral("NAME"), ItemKeyword(grid->Cells(2, r)))
          .Attribute(QStringLiteral("ROW"), IntOfCell(grid->Cells(0, r)))
          .Attribute(QStringLiteral("COL"), IntOfCell(grid->Cells(1, r)));
      definition.Children.append(item);
    }
  }
  // The folder need not exist before the first save; mkpath() also succeeds when it is already
  // there.
  QDir().mkpath(ReportFolder());
  qodoc::WriteDocument(file, {definition});

  // Changing A to B writes B.def and then removes A.def. If only blanks around the name changed,
  // both trimmed names give the same path and the file is kept.
  const QString saved = FSavedName.trimmed();
  if (!saved.isEmpty() && FSavedName != txtName->text()) {
    // A rename: the file of the old name goes, unless it is the one just written.
    const QString old = FileOfName(saved);
    if (old != file && QFile::exists(old) && !QFile::remove(old))
      throw Exception(QStringLiteral("ファイル %1 を削除できません。").arg(old));
  }
  FSavedName = txtName->text();
  for (const TSection& s : Sections) s.Grid->Save();
  FChanged = false;
  UpdateActions();
}

// ---- actions ----

void TfrmXLSSetup::SelectTab(int Index) {
  const QSignalBlocker block(tabReport);
  tabReport->setCurrentIndex(Index);
  FShownTab = tabReport->currentIndex();
}

// The list is read again because the save may have added or renamed a file. Afterwards the first
// tab is shown, whichever one was saved.
void TfrmXLSSetup::actOkExecute() {
  SaveReport();
  LoadReportList();
}

void TfrmXLSSetup::actAddExecute() {
  // Adding the first tab to an empty bar makes it current and emits currentChanged, hence the
  // blocker around addTab().
  const int index = [this] {
    const QSignalBlocker block(tabReport);
    return tabReport->addTab(QString());
  }();
  SelectTab(index);
  LoadReport();
  // Set after LoadReport(), which turns it off. The new tab has no file yet, so it counts as
  // changed at once: it can be saved or reverted, and leaving it brings up the question.
  FChanged = true;
  UpdateActions();
  txtName->setFocus();
}

void TfrmXLSSetup::actDeleteExecute() {
  const int tab = tabReport->currentIndex();
  // Deleting is refused while changes are pending, which includes a tab just added that has no
  // file.
  if (tab < 0 || FChanged) return;
  if (ShowMessageFmt(QStringLiteral("この%sを削除しますか？"), {QStringLiteral("Excel定義")},
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  const QString file = FileOfName(tabReport->tabText(tab));
  QFile target(file);
  // A file that is already gone is no error; the reload below then simply drops its tab.
  if (target.exists() && !target.remove())
    throw Exception(
        QStringLiteral("ファイル %1 を削除できません（%2）。").arg(file, target.errorString()));
  LoadReportList();
}

void TfrmXLSSetup::actRefreshExecute() {
  if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  // Reloads everything from disk, so a tab that was added but not saved disappears as well.
  LoadReportList();
}

int TfrmXLSSetup::AskSave() {
  return ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"),
                        MB_YESNOCANCEL | MB_ICONQUESTION);
}

// The tab bar has already switched when this runs, while the fields still hold the data of
// FShownTab. Yes saves that data and reloads the list, which ends on the first tab and not on the
// clicked one; No drops it and loads the clicked tab; any other answer goes back.
void TfrmXLSSetup::tabReportChange(int Index) {
  if (FLoading) return;
  if (FChanged) {
    const int answer = AskSave();
    if (answer == IDYES) {
      try {
        SaveReport();
      } catch (...) {
        // A failed or aborted save returns to the tab whose data is still in the fields, so the
        // user can correct it. The exception is passed on to be reported by the caller.
        SelectTab(FShownTab);
        throw;
      }
      LoadReportList();
      return;
    }
    if (answer != IDNO) {
      SelectTab(FShownTab);
      return;
    }
  }
  FShownTab = Index;
  LoadReport();
}

void TfrmXLSSetup::btnXlsFileClick() {
  QFileDialog dialog(this, QStringLiteral("フォームファイルの選択"));
  dialog.setObjectName(QStringLiteral("dlgXlsFile"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(ReportFolder());
  // The spreadsheet writer of the program makes .xlsx workbooks.
  QString suffix = AppOption.ExcelExt.mid(1).toLower();
  // The suffix is the configured extension without its first character, in lower case: ".XLSX"
  // gives "xlsx". An empty setting falls back to "xlsx".
  dialog.setDefaultSuffix(suffix.isEmpty() ? QStringLiteral("xlsx") : suffix);
  dialog.setNameFilters(NameFilters(ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")));
  if (!txtXlsFile->text().isEmpty()) dialog.selectFile(txtXlsFile->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The absolute path is stored, and setting the text marks the definition as changed through
  // textChanged. A cancelled dialog leaves the field as it was.
  txtXlsFile->setText(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

// ---- layout ----

void TfrmXLSSetup::LoadLayout() {
  const QString key = TqoForm::WindowSettingsKey(kLayoutWindow);
  if (!AppRegistry->KeyExists(key) || !AppRegistry->OpenKey(key, false)) return;
  const QRect place = geometry();
  setGeometry(AppRegistry->GetInteger(QStringLiteral("Left"), place.left()),
              AppRegistry->GetInteger(QStringLiteral("Top"), place.top()),
              AppRegistry->GetInteger(QStringLiteral("Width"), place.width()),
              AppRegistry->GetInteger(QStringLiteral("Height"), place.height()));
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) {
      // The value name is the section name followed by the column index, so BODY12 is the third
      // column of the first body section. SaveLayout() has to build the names in the same way.
      const QString name = QLatin1String(kSectionLayoutNames[i]) + QString::number(c);
      Sections[i].Grid->SetColWidths(c,
                                     AppRegistry->GetInteger(name, Sections[i].Grid->ColWidths(c)));
    }
  AppRegistry->CloseKey();
}

void TfrmXLSSetup::SaveLayout() {
  if (!AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kLayoutWindow), true)) return;
  const QRect place = geometry();
  AppRegistry->WriteInteger(QStringLiteral("Left"), place.left());
  AppRegistry->WriteInteger(QStringLiteral("Top"), place.top());
  AppRegistry->WriteInteger(QStringLiteral("Width"), place.width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), place.height());
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c)
      AppRegistry->WriteInteger(QLatin1String(kSectionLayoutNames[i]) + QString::number(c),
                                Sections[i].Grid->ColWidths(c));
  AppRegistry->CloseKey();
}

// ---- closing ----

void TfrmXLSSetup::reject() {
  close();
}

// The last callback calls the base class reject() by name to end exec(). The override above would
// call close() again and come back to this event.
void TfrmXLSSetup::closeEvent(QCloseEvent* e) {
  defeditor::AnswerClose(
      e, FChanged, [this] { return AskSave(); }, [this] { SaveReport(); },
      [this] { QDialog::reject(); });
}
