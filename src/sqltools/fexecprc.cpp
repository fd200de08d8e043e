/*
 * Shows the arguments of a stored procedure, function or package member as a tree in which the
 * user types the values for a call. Create builds the window, hands it the schema, name and oid,
 * and has LoadArguments fill the tree: ReadArguments turns catalogue rows into argument records,
 * asking GetArgTypeInfo about each type oid, and FillTree makes nodes from them. A typed value is
 * kept in its node's sub items; one edit, txtParam, is laid over the selected node's value column,
 * and FPreNode points to the node it works for. The schema, name and sub program controls double
 * as query parameters, so they must be filled before the arguments are read. While a debug run is
 * on, its worker uses this window's queries, so the run has to end before the window does.
 */
#include "sqltools/fexecprc.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_catalog.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "sqltools/fdebug.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("ストアドプログラム実行 - ");
const QString kSettings = QStringLiteral("EXECPROC");

// Sections of the argument header; sub item i shows under section i + 1.
constexpr int kSectionValue = 2;
// Positions in the list that FillTree gives to SetSubItems: type text, value, composite flag,
// array flag. The two flags at 2 and 3 are the texts "-1" for yes and "0" for no, and code
// compares them as text.
constexpr int kSubType = 0;
constexpr int kSubValue = 1;

// Extra facts of a node for the call text.
constexpr int kModeRole = Qt::UserRole + 20;     // "VARIADIC", "TABLE", ...
constexpr int kDefaultRole = Qt::UserRole + 21;  // an input argument with a default

// Empty text gives no rows, where split alone would return one empty row and a routine without
// arguments would seem to have one. Empty rows inside the text are kept, so that rows of the type,
// mode and name lists still match by position.
QStringList SplitRows(const QString& Text) {
  if (Text.isEmpty()) return {};
  // The two-character break stands first in the pattern: "23\r\n25" then gives the two rows 23 and
  // 25, and no empty row between them.
  return Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// One line per array element: the separator of the argument arrays read from the catalogue.
const QString kLineSeparator = QStringLiteral("E'\\r\\n'");

// Turns a mode letter of pg_proc.proargmodes into the text shown and compared elsewhere. An
// unknown or absent letter gives an empty text, which ReadArguments counts as an input when it
// hands out the defaults.
QString ModeName(const QString& Letter) {
  if (Letter == u"i") return QStringLiteral("IN");
  if (Letter == u"o") return QStringLiteral("OUT");
  if (Letter == u"b") return QStringLiteral("IN/OUT");
  if (Letter == u"v") return QStringLiteral("VARIADIC");
  if (Letter == u"t") return QStringLiteral("TABLE");
  return QString();
}

// Images of the main image list by argument mode. The columns of a table function are results
// of the call like OUT arguments and take the output image.
int ModeImage(const QString& Mode) {
  if (Mode == u"OUT" || Mode == u"TABLE") return 81;
  if (Mode == u"IN/OUT") return 82;
  return 80;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfrmExecProc* TfrmExecProc::Create(TfrmObject* AOwner, const QString& Schema,
                                   const QString& ObjectName, int ObjectType, int p_intOID,
                                   bool p_bPLPGSQL) {
  // A package body is handled as its package, so the later tests, here and on FObjType, need to
  // know just the one kind.
  const int kind = ObjectType == ot::PackageBody ? ot::Package : ObjectType;
  const TFDConnectionDefParams& p = AOwner->dbsMain->Params;
  // Held by a unique_ptr until the end: when a catalogue read or another step below throws, the
  // half-built window is destroyed. The release at the end hands the caller a bare pointer.
  std::unique_ptr<TfrmExecProc> form(new TfrmExecProc(AOwner, kind));
  QString caption;
  if (kind == ot::Procedure || kind == ot::Function) {
    // Overloads share schema and name, so the argument type names go into the caption data too.
    form->L_strTypLst = form->GetArgumentTypeList(p_intOID);
    caption = FormatWindowCaption(
        MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                     Schema, p.Values(QStringLiteral("Port")),
                     p.Values(QStringLiteral("User_Name")), p.Values(QStringLiteral("Password")),
                     ObjectName, form->L_strTypLst, QString()),
        5, false);
  } else {
    caption = FormatWindowCaption(
        MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                     Schema, p.Values(QStringLiteral("Port")),
                     p.Values(QStringLiteral("User_Name")), p.Values(QStringLiteral("Password")),
                     ObjectName, QString(), QString()),
        4, false);
  }
  // The caption must be complete, prefix included, before the check for an open window, which is
  // given this text. The check comes before the window is set up and its arguments are read, so
  // none of that is done for nothing.
  caption = kTitle + caption;
  AbortIfWindowOpen<TfrmExecProc>(caption);

  form->CreateTaskButton();
  form->SetWindowImage(28);
  form->setWindowTitle(caption);
  // The oid, schema and name have to be in place before LoadSubPrograms and LoadArguments run:
  // both read them back from this field and these controls as query parameters.
  form->L_intOID = p_intOID;
  form->SetTaskCaption(ObjectName);
  form->cmbSchema->addItem(Schema);
  form->cmbSchema->setCurrentIndex(0);
  form->txtName->setText(ObjectName);

  form->pnlSubProgram->setVisible(kind == ot::Package);
  // A package needs its sub programs listed and one of them current before LoadArguments, which
  // reads the arguments of the current one. Setting the index from code does not emit activated,
  // so the arguments are read once, by the call below.
  if (kind == ot::Package) {
    form->LoadSubPrograms();
    if (form->cmbSubProgram->count() > 0) form->cmbSubProgram->setCurrentIndex(0);
  }
  form->LoadArguments();
  form->actDebug->setEnabled(p_bPLPGSQL);
  form->Show();
  return form.release();
}

// Builds the window without contents; the catalogue reads are left to Create, which first sets
// what they depend on.
TfrmExecProc::TfrmExecProc(TfrmObject* AOwner, int ObjectType) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmExecProc"));
  setWindowTitle(QStringLiteral("ストアドプログラム実行"));
  SetHelpContext(this, 20100);
  FObjType = ObjectType;
  CreateComponents();
  resize(620, 460);
  InitForm();
}

TfrmExecProc::~TfrmExecProc() {
  // The base class hides the window and its controls on its way out; what they report then must
  // not reach this part of the window, which is gone by that time.
  hedParam->disconnect(this);
  lstParam->disconnect(this);
  // OnScroll is a plain callback and no signal, so the disconnect above does not reach it. Left in
  // place, a late scroll of the tree would call PlaceValueEdit on a window that is already half
  // destroyed.
  lstParam->OnScroll = nullptr;
  // The worker uses this window's queries and the owner's background connection: it ends first,
  // and the run with it, without messages.
  if (!Debugging()) return;
  // The order matters: the worker is stopped first, then the debugger window goes, and the
  // connections that the two use are closed last. Failures are dropped here because an exception
  // that leaves a destructor ends the program.
  try {
    StopWorker();
    delete FDebug.data();
    CloseBackgroundConnections();
  } catch (...) {
  }
  // The main window is disabled during a debug run. This stands after the try block so that it is
  // enabled again even when the clean-up above failed; otherwise the user could not get back to
  // it.
  if (frmMain) frmMain->setEnabled(true);
}

void TfrmExecProc::CreateComponents() {
  const auto action = [this](const char* name, const QString& text, int image, auto handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (frmMain) frmMain->SetImageIndex(a, image);
    connect(a, &QAction::triggered, this, Guarded([handler](bool) { handler(); }));
    return a;
  };
  actExec = action("actExec", QStringLiteral("実行(&E)"), 28, [this] { actExecExecute(); });
  actDebug = action("actDebug", QStringLiteral("&DEBUG"), 43, [this] { actDebugExecute(); });
  actExit = action("actExit", QStringLiteral("終了(&X)"), 42, [this] { Close(); });
  // While the call runs it asks, as the close box does.
  SetCloseCommand(actExit);

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addAction(actExec);
  tolCmd->addAction(actDebug);
  tolCmd->addAction(actExit);

  // Schema and name are shown, not edited.
  pnlName = new QWidget(this);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* names = new QHBoxLayout(pnlName);
  names->setContentsMargins(6, 4, 6, 4);
  cmbSchema = new TqoComboBox(pnlName);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->setMinimumWidth(140);
  txtName = new TqoStrEdit(pnlName);
  txtName->setObjectName(QStringLiteral("txtName"));
  names->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlName));
  names->addWidget(cmbSchema);
  names->addSpacing(8);
  names->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
  names->addWidget(txtName, 1);
  // The catalogue reads take schema and name from these two controls. With the panel disabled the
  // user cannot change them away from the routine whose oid the window holds.
  pnlName->setEnabled(false);

  pnlSubProgram = new QWidget(this);
  pnlSubProgram->setObjectName(QStringLiteral("pnlSubProgram"));
  auto* sub = new QHBoxLayout(pnlSubProgram);
  sub->setContentsMargins(6, 0, 6, 4);
  cmbSubProgram = new TqoComboBox(pnlSubProgram);
  cmbSubProgram->setObjectName(QStringLiteral("cmbSubProgram"));
  cmbSubProgram->SetStyle(csDropDownList);
  sub->addWidget(new QLabel(QStringLiteral("サブプログラム"), pnlSubProgram));
  sub->addWidget(cmbSubProgram, 1);
  // activated comes from the user's choice and not from clear, addItem or setCurrentIndex, so
  // LoadSubPrograms can refill the list without an argument read for each item.
  connect(cmbSubProgram, &QComboBox::activated, this,
          Guarded([this](int) { cmbSubProgramChange(); }));

  // Has to come before the splitter is filled, since it creates pnlParam.
  CreateParamTree();

  txtOutput = new TqoMemo(this);
  txtOutput->setObjectName(QStringLiteral("txtOutput"));
  txtOutput->SetReadOnly(true);
  txtOutput->Lines().SetText(QStringLiteral("【 デバッグ情報 】"));

  splOutput = new QSplitter(Qt::Vertical, this);
  splOutput->setObjectName(QStringLiteral("splOutput"));
  splOutput->setChildrenCollapsible(false);
  splOutput->addWidget(pnlParam);
  splOutput->addWidget(txtOutput);
  // Extra height goes to the tree while the output keeps its own. The window settings follow the
  // same idea and store the output height alone; they also rely on the tree being pane 0 and the
  // output pane 1.
  splOutput->setStretchFactor(0, 1);
  splOutput->setStretchFactor(1, 0);
  splOutput->setSizes({300, 120});

  qryExec = new TFDQuery(this);
  qryExec->setObjectName(QStringLiteral("qryExec"));
  qryExec->ResourceOptions.ParamCreate = false;
  // The call runs the user's routine: its work waits for the user's commit like any other.
  qryExec->ResourceOptions.UsersWork = true;
  qryDebug = new TFDQuery(this);
  qryDebug->setObjectName(QStringLiteral("qryDebug"));
  qryArgs = new TFDQuery(this);
  qryArgs->setObjectName(QStringLiteral("qryArgs"));
  qryType = new TFDQuery(this);
  qryType->setObjectName(QStringLiteral("qryType"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pnlName);
  layout->addWidget(pnlSubProgram);
  layout->addWidget(splOutput, 1);
}

void TfrmExecProc::CreateParamTree() {
  pnlParam = new QWidget(this);
  pnlParam->setObjectName(QStringLiteral("pnlParam"));
  auto* box = new QVBoxLayout(pnlParam);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  hedParam = new THeaderControl(pnlParam);
  hedParam->setObjectName(QStringLiteral("hedParam"));
  hedParam->AddSection(QStringLiteral("名前"), 200);
  hedParam->AddSection(QStringLiteral("タイプ"), 110);
  hedParam->AddSection(QStringLiteral("値"), 200);
  hedParam->AddSection(QStringLiteral("タイプ型"), 0);
  hedParam->AddSection(QStringLiteral("配列型"), 0);
  // Sections 3 and 4 belong to sub items 2 and 3, the composite and array flags. They are data for
  // the code, so their columns are not shown.
  hedParam->setSectionHidden(3, true);
  hedParam->setSectionHidden(4, true);
  lstParam = new TqoTreeView(pnlParam);
  lstParam->setObjectName(QStringLiteral("lstParam"));
  lstParam->SetHeaderControl(hedParam);
  // The tree's own in-place editor stays off; values are typed in txtParam, which writes them back
  // through StoreEditedValue.
  lstParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (frmMain) lstParam->SetImages(frmMain->imgMain);
  // The selected node in white on the menu highlight colour, also when the tree has no focus.
  QPalette palette = lstParam->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  lstParam->setPalette(palette);
  box->addWidget(hedParam);
  box->addWidget(lstParam, 1);

  // The value edit lies over the value column of the selected node.
  txtParam = new TqoStrEdit(pnlParam);
  txtParam->setObjectName(QStringLiteral("txtParam"));
  txtParam->WantTabs = true;
  txtParam->WantArrow = false;
  txtParam->WantReturns = false;
  txtParam->hide();

  connect(lstParam, &QTreeWidget::currentItemChanged, this,
          Guarded([this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            // The previous item that the signal offers is left out: FPreNode already names the
            // node being edited, and unlike the signal's item it is null when the node left behind
            // was a composite. The cast relies on the nodes being made by AddChild. A null current
            // item stays null and hides the edit.
            lstParamChange(static_cast<TqoTreeNode*>(current));
          }));
  // The edit is a sibling of the tree and not part of it, so nothing moves it along by itself. It
  // is placed again on scrolling, on a changed section width or header geometry, and, through the
  // event filter, when the panel is resized.
  lstParam->OnScroll = [this] { PlaceValueEdit(); };
  connect(hedParam, &QHeaderView::sectionResized, this, [this] { PlaceValueEdit(); });
  connect(hedParam, &QHeaderView::geometriesChanged, this, [this] { PlaceValueEdit(); });
  pnlParam->installEventFilter(this);
  lstParam->installEventFilter(this);
}

void TfrmExecProc::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  // The rest runs for the first show alone. The edit is placed again at its end because an earlier
  // placing may have used sizes from before the layout was applied.
  if (!FFirstShow) return;
  FFirstShow = false;
  for (QAction* a : tolCmd->actions())
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(a)))
      button->setMinimumWidth(78);
  PlaceValueEdit();
}

bool TfrmExecProc::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pnlParam && e->type() == QEvent::Resize) PlaceValueEdit();
  // Entering the tree hands the focus on to the value edit when it shows.
  if (watched == lstParam && e->type() == QEvent::FocusIn && txtParam->isVisible())
    txtParam->setFocus();
  return TqoForm::eventFilter(watched, e);
}

void TfrmExecProc::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  QWidget* focus = focusWidget();
  if (focus == txtParam || focus == lstParam) {
    // Shift+Tab usually arrives as Key_Backtab, but Tab with the Shift modifier is taken as well.
    // This has to be decided before the test for a plain Tab below, which does not look at Shift
    // and would move forward.
    const bool back = Key == Qt::Key_Backtab || (Key == Qt::Key_Tab && (Shift & Qt::ShiftModifier));
    if (Key == Qt::Key_Up || back) {
      SelectNeighbour(-1);
      Key = 0;
      return;
    }
    if (Key == Qt::Key_Down || Key == Qt::Key_Tab) {
      SelectNeighbour(1);
      Key = 0;
      return;
    }
  }
  TqoForm::FormKeyDown(Key, Shift);
}

// ---------------------------------------------------------------------------------------------
// Value editing

void TfrmExecProc::StoreEditedValue() {
  // FPreNode is the node the edit works for: none for a composite node or without a selection.
  if (FPreNode) FPreNode->SetSubItem(kSubValue, txtParam->text());
}

void TfrmExecProc::lstParamChange(TqoTreeNode* Node) {
  // Must run while FPreNode still names the old node. After the switch, the text typed for the old
  // argument would be written into the new one.
  StoreEditedValue();
  FPreNode = nullptr;
  // Sub item 2 holds the composite flag. A composite argument takes no value of its own, its field
  // nodes do; FPreNode stays null for it, so a later store or placing does nothing.
  if (!Node || Node->SubItems().value(2) == u"-1") {
    txtParam->hide();
    return;
  }
  FPreNode = Node;
  txtParam->setText(Node->SubItems().value(kSubValue));
  // Shown first and placed afterwards: PlaceValueEdit has the last word on visibility and hides
  // the edit again when the node lies outside the view.
  txtParam->show();
  PlaceValueEdit();
  txtParam->setFocus();
  txtParam->selectAll();
  hedParam->raise();
}

void TfrmExecProc::PlaceValueEdit() {
  if (!FPreNode) return;
  const QRect node = lstParam->visualItemRect(FPreNode);
  // visualItemRect counts from the tree's viewport, while the edit is a child of pnlParam, so both
  // offsets are added. With the tree at 24, its viewport 1 further down and the node at 40, the
  // edit goes to 65.
  const int top = lstParam->geometry().top() + lstParam->viewport()->geometry().top() + node.top();
  const int left = hedParam->SectionLeft(kSectionValue) + 2;
  // The right edge stops at the viewport, so the edit does not cover a vertical scroll bar. With
  // the initial section widths the value column runs from 310 to 510: in a viewport 400 wide the
  // edit goes from 312 to 400 and is 88 wide. In one 300 wide the difference is -12, and the width
  // becomes 0.
  const int right = std::min(lstParam->viewport()->width(), hedParam->SectionRight(kSectionValue));
  txtParam->setGeometry(left, top, std::max(0, right - left), node.height());
  // A node scrolled out of the tree's view takes the edit along, out of sight.
  txtParam->setVisible(node.isValid() && node.bottom() >= 0 &&
                       node.top() < lstParam->viewport()->height());
  // The edit of a node that is half scrolled out at the top reaches into the header's area. Raised
  // above its sibling, the header stays readable.
  hedParam->raise();
}

void TfrmExecProc::SelectNeighbour(int Step) {
  const QList<TqoTreeNode*> nodes = lstParam->Nodes();
  // Besides having nothing to select, an empty list would give clamp an upper bound of -1 below
  // its lower bound of 0, which is undefined.
  if (nodes.isEmpty()) return;
  const int at = nodes.indexOf(lstParam->Selected());
  // Without a selection either direction starts at the first node. Otherwise the ends hold and do
  // not wrap around: with three nodes, a step of 1 from index 2 gives 3, which is clamped back to
  // 2.
  const int next = at < 0 ? 0 : std::clamp(at + Step, 0, int(nodes.size()) - 1);
  lstParam->SetSelected(nodes[next]);
  // Making the node current raises currentItemChanged, and through it lstParamChange stores the
  // old value and moves the edit. At an end of the list the node is current already, so no signal
  // comes and the typed text stays as it is.
  lstParam->setCurrentItem(nodes[next]);
}

// ---------------------------------------------------------------------------------------------
// Catalogue reads

QString TfrmExecProc::GetArgumentTypeList(int OID) {
  qryArgs->Close();
  // pg_proc leaves proallargtypes null when all arguments are plain inputs; proargtypes is the
  // full list then. In other cases proargtypes would lack the output arguments.
  qryArgs->SQL.SetText(QStringList{
      QStringLiteral("SELECT  CASE"), QStringLiteral("          WHEN proallargtypes IS NULL"),
      QStringLiteral("            THEN  pg_catalog.array_to_string(proargtypes, ") +
          kLineSeparator + QStringLiteral(")"),
      QStringLiteral("          ELSE    pg_catalog.array_to_string(proallargtypes, ") +
          kLineSeparator + QStringLiteral(")"),
      QStringLiteral("        END AS AryType"), QStringLiteral("FROM    pg_catalog.pg_proc"),
      QStringLiteral("WHERE   oid = :OID")}
                           .join(u' '));
  // An oid is an unsigned 32-bit number kept in an int here. The cast restores the upper half of
  // the range: -1294967296 becomes 3000000000.
  qryArgs->ParamByName(QStringLiteral("OID")).SetAsLargeInt(quint32(OID));
  const auto close = qScopeGuard([this] { qryArgs->Close(); });
  qryArgs->Open();
  if (qryArgs->Eof()) return QString();
  const QStringList oids = SplitRows(qryArgs->Fields()[0]->AsString());
  qryArgs->Close();
  QStringList names;
  qryType->Close();
  qryType->SQL.SetText(
      QStringLiteral("SELECT  oid ,        typname FROM    pg_catalog.pg_type WHERE   oid = :OID"));
  // One lookup for each oid keeps the argument order and repeats: the rows 23, 25, 23 give
  // "int4,text,int4". An oid without a pg_type row adds no name.
  for (const QString& oid : oids) {
    qryType->ParamByName(QStringLiteral("OID")).SetAsString(oid.trimmed());
    qryType->Open();
    if (!qryType->Eof()) names << qryType->FieldByName(QStringLiteral("typname"))->AsString();
    qryType->Close();
  }
  return names.join(u',');
}

void TfrmExecProc::LoadSubPrograms() {
  TfrmObject* owner = OwnerForm();
  cmbSubProgram->clear();
  // FSubProgramKeys runs parallel to the combo box: key i belongs to item i. The two must be
  // cleared and filled together.
  FSubProgramKeys.clear();
  qryArgs->Close();
  qryArgs->SQL.SetText(
      QStringLiteral(" SELECT") + QStringLiteral(" ele.eltname") +
      QStringLiteral(" , ele.eltdatatype::VARCHAR") + QStringLiteral(" , ele.argtypes::VARCHAR") +
      QStringLiteral(" FROM") + QStringLiteral(" ") + GetPackageElementSQL(owner->DBVer) +
      QStringLiteral(" ele") + QStringLiteral(" LEFT JOIN ") + GetPackageCatalogSQL(owner->DBVer) +
      QStringLiteral(" pkg ON ele.packageoid = pkg.oid") +
      QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace nsp ON pkg.pkgnamespace = nsp.oid") +
      QStringLiteral(" WHERE 0 = 0") + QStringLiteral(" AND eltclass <> 'V'") +
      QStringLiteral(" AND pkgname = :PKG_NAME") +
      QStringLiteral(" AND nsp.nspname = :SCHEMA_NAME") + QStringLiteral(" ORDER BY") +
      QStringLiteral(" 1"));
  qryArgs->ParamByName(QStringLiteral("PKG_NAME")).SetAsString(txtName->text());
  qryArgs->ParamByName(QStringLiteral("SCHEMA_NAME")).SetAsString(cmbSchema->currentText());
  const auto close = qScopeGuard([this] { qryArgs->Close(); });
  qryArgs->Open();
  for (; !qryArgs->Eof(); qryArgs->Next()) {
    cmbSubProgram->addItem(qryArgs->Fields()[0]->AsString());
    // Overloads appear in the list under the same name, and the key tells them apart: the return
    // type oid, a comma, and the argument type oids. A function returning 23 with arguments 25 and
    // 23 has the key "23,25 23". ReadArguments builds the same text in its query, so the form must
    // be changed in both places or in neither.
    FSubProgramKeys << qryArgs->Fields()[1]->AsString() + u',' + qryArgs->Fields()[2]->AsString();
  }
}

QString TfrmExecProc::SubProgramKey() const {
  // With no item chosen the index is -1 and value() gives an empty text. A real key contains at
  // least the comma, so the query matches nothing and the tree stays empty.
  return FSubProgramKeys.value(cmbSubProgram->currentIndex());
}

void TfrmExecProc::cmbSubProgramChange() {
  if (cmbSubProgram->count() > 0) LoadArguments();
}

bool TfrmExecProc::GetArgTypeInfo(quint32 OID, QString& TypeName, bool& IsArray, TItemInf& Items,
                                  bool& HasRows) {
  // The results are cleared first because ReadArguments passes the same variables for one argument
  // after another; after an early return they would still describe the previous one.
  TypeName.clear();
  IsArray = false;
  Items.clear();
  HasRows = false;
  qryType->Close();
  // An array type names its element type in typelem. For int4[] the result is the element name
  // int4 with the flag 1; for text typelem is 0, so it keeps its own name with the flag 0. The
  // brackets are added again by FillTree.
  qryType->SQL.SetText(QStringList{
      QStringLiteral("SELECT  CASE"),
      QStringLiteral("          WHEN TypM.typelem = 0::pg_catalog.oid THEN TypM.typname"),
      QStringLiteral("          ELSE TypS.typname"), QStringLiteral("        END         AS TypNm"),
      QStringLiteral(",        CASE"),
      QStringLiteral("          WHEN TypM.typelem = 0::pg_catalog.oid THEN 0"),
      QStringLiteral("          ELSE 1"), QStringLiteral("        END         AS ArrayFlg"),
      QStringLiteral("FROM    pg_catalog.pg_type     AS TypM"),
      QStringLiteral("LEFT JOIN pg_catalog.pg_type   AS TypS"),
      QStringLiteral("  ON  TypM.typelem  = TypS.oid"),
      QStringLiteral("WHERE   TypM.oid    = :OID")}
                           .join(u' '));
  qryType->ParamByName(QStringLiteral("OID")).SetAsLargeInt(OID);
  const auto close = qScopeGuard([this] { qryType->Close(); });
  qryType->Open();
  if (qryType->Eof()) return false;
  TypeName = qryType->FieldByName(QStringLiteral("TypNm"))->AsString();
  IsArray = qryType->FieldByName(QStringLiteral("ArrayFlg"))->AsInteger() != 0;
  qryType->Close();
  if (TypeName.isEmpty()) return true;

  TfrmObject* owner = OwnerForm();
  QString from, where;
  // The clauses from this call must define the aliases T, C and N that the text below uses. The
  // WHERE part may come back blank, so the next condition starts with WHERE or AND accordingly.
  GetCatalogFromClause(ot::Type, from, where, owner->DBVer, owner->g_bPostgresPlus);
  // Dropped attributes stay in the catalogue and are no fields; the fields go in attribute
  // order, the order of the row constructor.
  qryType->SQL.SetText(QStringList{
      QStringLiteral("SELECT  Att.attnum"), QStringLiteral(",        Att.attname"),
      QStringLiteral(",        Att.atttypid"), QStringLiteral(",        CASE"),
      QStringLiteral("          WHEN T.typtype   = 'e'  THEN T.typtype"),
      QStringLiteral("          WHEN T.typtype   = 'r'  THEN T.typtype"),
      QStringLiteral("          WHEN T.typtype   = 'p'  THEN T.typtype"),
      QStringLiteral("          ELSE C.relkind"),
      QStringLiteral("        END               AS TypKind"), from,
      QStringLiteral("LEFT JOIN pg_catalog.pg_attribute    AS Att"),
      QStringLiteral("  ON  C.oid             = Att.attrelid"),
      QStringLiteral("  AND Att.attnum        > 0"), QStringLiteral("  AND NOT Att.attisdropped"),
      where,
      (where.trimmed().isEmpty() ? QStringLiteral("WHERE") : QStringLiteral("AND")) +
          QStringLiteral(" N.nspname         = :OWNER"),
      QStringLiteral("AND   T.typname         = :TYPNM"), QStringLiteral("ORDER BY Att.attnum")}
                           .join(u' '));
  // The fields are looked up by type name within the window's schema. For a routine in public,
  // int4 of pg_catalog gives no rows, and the argument is then one plain value.
  qryType->ParamByName(QStringLiteral("OWNER")).SetAsString(cmbSchema->currentText());
  qryType->ParamByName(QStringLiteral("TYPNM")).SetAsString(TypeName);
  qryType->Open();
  // Taken before the loop, which runs the query to its end. True does not mean composite: through
  // the LEFT JOIN a type without attributes can still give a row with empty attribute columns, so
  // FillTree looks at TypKind too.
  HasRows = !qryType->Eof();
  const TEscapeScope escape;
  for (; !qryType->Eof(); qryType->Next()) {
    // Escape ends the reading early; the fields read so far are kept and the call still counts as
    // a success.
    if (IsEscapePressed()) break;
    TItemInfDtl item;
    item.intOID = quint32(qryType->FieldByName(QStringLiteral("atttypid"))->AsLargeInt());
    item.strItemNm = qryType->FieldByName(QStringLiteral("attname"))->AsString();
    item.strTypKind = qryType->FieldByName(QStringLiteral("TypKind"))->AsString();
    Items << item;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The argument tree

void TfrmExecProc::LoadArguments() {
  txtParam->hide();
  // Clearing the tree deletes its nodes. A pointer kept here would dangle, and the next
  // StoreEditedValue or PlaceValueEdit would use it.
  FPreNode = nullptr;
  // Without the block, currentItemChanged could start lstParamChange while nodes are being deleted
  // and added. The guard lifts the block again when a catalogue read throws.
  lstParam->blockSignals(true);
  const TWaitCursor wait;
  const auto restore = qScopeGuard([this] { lstParam->blockSignals(false); });
  lstParam->clear();
  // Unknown until ReadArguments finds the package member; it stays -1 for a routine outside a
  // package and when nothing is found.
  FSubObjType = -1;
  FillTree(ReadArguments());
}

QList<RecArgInf> TfrmExecProc::ReadArguments() {
  TfrmObject* owner = OwnerForm();
  const bool package = FObjType == ot::Package;
  qryArgs->Close();
  if (!package) {
    qryArgs->SQL.SetText(QStringList{
        QStringLiteral("SELECT  Prc.proname"), QStringLiteral(",        Prc.pronargs"),
        QStringLiteral(",        Prc.pronargdefaults"), QStringLiteral(",        Prc.prorettype"),
        QStringLiteral(",        CASE"),
        QStringLiteral("          WHEN Prc.proallargtypes IS NULL THEN "
                       "pg_catalog.array_to_string(Prc.proargtypes, ") +
            kLineSeparator + QStringLiteral(")"),
        QStringLiteral("          ELSE pg_catalog.array_to_string(Prc.proallargtypes, ") +
            kLineSeparator + QStringLiteral(")"),
        QStringLiteral("        END AS ArgType"),
        QStringLiteral(",        pg_catalog.array_to_string(Prc.proargmodes, ") + kLineSeparator +
            QStringLiteral(") AS proargmodes"),
        QStringLiteral(",        pg_catalog.array_to_string(Prc.proargnames, ") + kLineSeparator +
            QStringLiteral(") AS proargnames"),
        QStringLiteral("FROM    pg_catalog.pg_proc         AS Prc"),
        QStringLiteral("LEFT JOIN pg_catalog.pg_namespace  AS Nms"),
        QStringLiteral("  ON  Prc.pronamespace  = Nms.oid"),
        QStringLiteral("WHERE   Nms.nspname   = :OWNER"),
        QStringLiteral("AND     Prc.proname   = :FNCNM"),
        QStringLiteral("AND     Prc.oid       = :OIDNO"), QStringLiteral("ORDER"),
        QStringLiteral("BY      Prc.proname")}
                             .join(u' '));
    qryArgs->ParamByName(QStringLiteral("OWNER")).SetAsString(cmbSchema->currentText());
    qryArgs->ParamByName(QStringLiteral("FNCNM")).SetAsString(txtName->text());
    qryArgs->ParamByName(QStringLiteral("OIDNO")).SetAsLargeInt(quint32(L_intOID));
  } else {
    const auto q = [](const char* name) {
      return QStringLiteral("\"%1\"").arg(QLatin1String(name));
    };
    // Gives package members the facts that the other branch reads for plain routines, under fixed
    // names that are read by name below. org_argtypes keeps the unsplit argument list for the
    // comparison with the sub program key, while argtypes has one line for each argument.
    const QString derived =
        QStringLiteral(" ( SELECT") + QStringLiteral(" oid AS ") + q("eltoid") +
        QStringLiteral(", pronamespace AS ") + q("packageoid") + QStringLiteral(", proname AS ") +
        q("eltname") + QStringLiteral(", pg_proc.proaccess AS ") + q("visibility") +
        QStringLiteral(", DECODE(pg_proc.protype,'0','F','1','P' ) AS ") + q("eltclass") +
        QStringLiteral(", prorettype AS ") + q("eltdatatype") + QStringLiteral(", pronargs AS ") +
        q("nargs") + QStringLiteral(", pronargdefaults AS ") + q("argdefnum") +
        QStringLiteral(", proargtypes AS ") + q("org_argtypes") +
        QStringLiteral(
            ", CASE WHEN proallargtypes IS NULL THEN pg_catalog.array_to_string(proargtypes, ") +
        kLineSeparator + QStringLiteral(") ELSE pg_catalog.array_to_string(proallargtypes, ") +
        kLineSeparator + QStringLiteral(") END AS ") + q("argtypes") +
        QStringLiteral(", pg_catalog.array_to_string(proargmodes, ") + kLineSeparator +
        QStringLiteral(") AS ") + q("argmodes") +
        QStringLiteral(", pg_catalog.array_to_string(proargnames, ") + kLineSeparator +
        QStringLiteral(") AS ") + q("argnames") +
        QStringLiteral(
            " FROM pg_catalog.pg_proc WHERE pg_proc.pronamespace IN (SELECT oid FROM "
            "pg_catalog.pg_namespace "
            "WHERE pg_namespace.nspparent != 0::pg_catalog.oid) ) AS ") +
        q("edb_pkg_prc");
    qryArgs->SQL.SetText(
        QStringLiteral(" SELECT nsp.nspname, pkg.pkgname, ") + q("edb_pkg_prc") +
        QStringLiteral(".* FROM") + derived + QStringLiteral(" LEFT JOIN ") +
        GetPackageCatalogSQL(owner->DBVer) + QStringLiteral(" pkg ON ") + q("edb_pkg_prc") +
        QStringLiteral(".") + q("packageoid") + QStringLiteral(" = pkg.oid") +
        QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace nsp ON pkg.pkgnamespace = nsp.oid") +
        QStringLiteral(" WHERE") + QStringLiteral(" nsp.nspname = :SCHEMA_NAME") +
        QStringLiteral(" AND pkg.pkgname = :PACKAGE_NAME") + QStringLiteral(" AND ") +
        q("edb_pkg_prc") + QStringLiteral(".") + q("eltname") +
        QStringLiteral(" = :SUB_PROGRAM_NAME") + QStringLiteral(" AND ") + q("edb_pkg_prc") +
        QStringLiteral(".") + q("eltdatatype") + QStringLiteral("::pg_catalog.text || ',' || ") +
        q("edb_pkg_prc") + QStringLiteral(".") + q("org_argtypes") +
        QStringLiteral("::pg_catalog.text = :SUB_PROGRAM_KEY"));
    qryArgs->ParamByName(QStringLiteral("SCHEMA_NAME")).SetAsString(cmbSchema->currentText());
    qryArgs->ParamByName(QStringLiteral("PACKAGE_NAME")).SetAsString(txtName->text());
    qryArgs->ParamByName(QStringLiteral("SUB_PROGRAM_NAME"))
        .SetAsString(cmbSubProgram->currentText());
    qryArgs->ParamByName(QStringLiteral("SUB_PROGRAM_KEY")).SetAsString(SubProgramKey());
  }

  const auto close = qScopeGuard([this] { qryArgs->Close(); });
  qryArgs->Open();
  QString retType, argTypes, argModes, argNames;
  int defaults = 0;
  // Tells a routine that was not found from one without arguments. The first returns an empty
  // list; the second, if it is a function, still gets its RESULT entry.
  bool any = false;
  {
    const TEscapeScope escape;
    for (; !qryArgs->Eof(); qryArgs->Next()) {
      if (IsEscapePressed()) break;
      if (!package) {
        // Read by position, so the numbers must follow the SELECT list above: 0 is the name and 1
        // the argument count, which is not used here.
        defaults = qryArgs->Fields()[2]->AsInteger();
        retType = qryArgs->Fields()[3]->AsString();
        argTypes = qryArgs->Fields()[4]->AsString();
        argModes = qryArgs->Fields()[5]->AsString();
        argNames = qryArgs->Fields()[6]->AsString();
      } else {
        if (!any)
          FSubObjType = qryArgs->FieldByName(QStringLiteral("eltclass"))->AsString() == u"F"
                            ? NameToObjectType(QStringLiteral("FUNCTION"))
                            : NameToObjectType(QStringLiteral("PROCEDURE"));
        defaults = qryArgs->FieldByName(QStringLiteral("argdefnum"))->AsInteger();
        retType = qryArgs->FieldByName(QStringLiteral("eltdatatype"))->AsString();
        argTypes = qryArgs->FieldByName(QStringLiteral("argtypes"))->AsString();
        argModes = qryArgs->FieldByName(QStringLiteral("argmodes"))->AsString();
        argNames = qryArgs->FieldByName(QStringLiteral("argnames"))->AsString();
      }
      any = true;
    }
  }
  qryArgs->Close();
  QList<RecArgInf> entries;
  if (!any) return entries;

  const bool function = package ? FSubObjType == ot::Function : FObjType == ot::Function;
  TItemInf items;
  bool hasRows = false;
  if (function) {
    RecArgInf result;
    result.blnRtn = true;
    result.strArgNm = QStringLiteral("RESULT");
    result.strArgMode = QStringLiteral("OUT");
    // The answer is not checked: for an unknown oid, or the 0 that toUInt gives for unreadable
    // text, the type name and fields stay empty and the entry is listed all the same.
    GetArgTypeInfo(retType.toUInt(), result.strArgTyp, result.blnArray, items, hasRows);
    result.blnType = hasRows;
    for (const TItemInfDtl& item : items) {
      RecArgDtl field;
      field.strArgNm = item.strItemNm;
      field.strTypKind = item.strTypKind;
      // Types are opened one level deep. The fields of a field's own type land here and are
      // dropped, so a composite inside a composite is shown as a single value.
      TItemInf none;
      bool rows = false;
      GetArgTypeInfo(item.intOID, field.strArgTyp, field.blnArray, none, rows);
      result.recDtl << field;
    }
    entries << result;
  }
  const QStringList types = SplitRows(argTypes);
  const QStringList modes = SplitRows(argModes);
  const QStringList names = SplitRows(argNames);
  // The type list sets the number of arguments; modes and names are matched to it by index, and
  // value(i) gives an empty text where a list is shorter.
  for (int i = 0; i < types.size(); ++i) {
    RecArgInf arg;
    // An argument without a name is shown by its position, counted from 1: with the names a,
    // empty, c the second becomes $2.
    arg.strArgNm = !argNames.isEmpty() && !names.value(i).isEmpty() ? names.value(i)
                                                                    : u'$' + QString::number(i + 1);
    GetArgTypeInfo(types[i].trimmed().toUInt(), arg.strArgTyp, arg.blnArray, items, hasRows);
    arg.blnType = hasRows;
    // proargmodes is null in pg_proc when all arguments are inputs, which leaves the list empty.
    arg.strArgMode = modes.isEmpty() ? QStringLiteral("IN") : ModeName(modes.value(i).trimmed());
    for (const TItemInfDtl& item : items) {
      RecArgDtl field;
      field.strArgNm = item.strItemNm;
      field.strTypKind = item.strTypKind;
      TItemInf none;
      bool rows = false;
      GetArgTypeInfo(item.intOID, field.strArgTyp, field.blnArray, none, rows);
      arg.recDtl << field;
    }
    entries << arg;
  }
  // The last `defaults` input arguments have defaults.
  for (auto it = entries.rbegin(); it != entries.rend() && defaults > 0; ++it) {
    // PostgreSQL wants every input argument after one with a default to have a default too, which
    // is why counting from the back finds them. With one default and the arguments a IN, b IN, c
    // OUT, the loop passes over c, marks b and stops before a.
    if (it->blnRtn) continue;
    const QString& mode = it->strArgMode;
    if (mode == u"IN" || mode == u"IN/OUT" || mode == u"VARIADIC" || mode.isEmpty()) {
      it->blnDefault = true;
      --defaults;
    }
  }
  return entries;
}

void TfrmExecProc::FillTree(const QList<RecArgInf>& Args) {
  const auto flag = [](bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); };
  const auto typeText = [](const QString& type, bool array) {
    return array ? type + QStringLiteral("[]") : type;
  };
  for (const RecArgInf& arg : Args) {
    TqoTreeNode* node = lstParam->AddChild(nullptr, arg.strArgNm);
    // The result node has no children and carries neither the mode nor the default role, which
    // belong to arguments.
    if (arg.blnRtn) {
      node->SetImageIndex(79);
      node->SetSubItems({typeText(arg.strArgTyp, arg.blnArray), QString(), flag(arg.blnType),
                         flag(arg.blnArray)});
      continue;
    }
    // Relation kind c is a composite type made on its own. The row type of a table has another
    // kind and stays one node with one value. The test for an empty list must come before first(),
    // which may not be called on one.
    const bool composite =
        arg.blnType && !arg.recDtl.isEmpty() && arg.recDtl.first().strTypKind == u"c";
    const int image = ModeImage(arg.strArgMode);
    node->SetImageIndex(image);
    node->SetSubItems(
        {typeText(arg.strArgTyp, arg.blnArray), QString(), flag(composite), flag(arg.blnArray)});
    // Set on the argument node alone; code that starts from a field node has to go to its parent
    // for the mode and the default.
    node->setData(0, kModeRole, arg.strArgMode);
    node->setData(0, kDefaultRole, arg.blnDefault);
    if (!composite) continue;
    for (const RecArgDtl& field : arg.recDtl) {
      TqoTreeNode* child = lstParam->AddChild(node, field.strArgNm);
      child->SetImageIndex(image);
      // A field is never marked composite, whatever its type, so lstParamChange offers the edit
      // for it.
      child->SetSubItems({typeText(field.strArgTyp, field.blnArray), QString(), flag(false),
                          flag(field.blnArray)});
    }
  }
  // Besides showing the fields at once, this lets PlaceValueEdit work on them: a node under a
  // collapsed parent has no valid rectangle, and its edit would be hidden.
  lstParam->expandAll();
}

// ---------------------------------------------------------------------------------------------
// Window settings and closing

void TfrmExecProc::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(WindowSettingsKey(kSettings))) return;
  // The current size is the fallback, so a missing entry changes nothing. For the output height -1
  // means not stored, and the splitter keeps its initial split.
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  const int output = AppRegistry->GetInteger(QStringLiteral("OutputHeight"), -1);
  AppRegistry->CloseKey();
  if (width > 0 && height > 0) resize(width, height);
  if (output > 0) {
    // The stored height is taken out of the present total: with panes of 300 and 120 and a stored
    // 200, the tree gets 220 and the output 200. A stored 500 exceeds the total of 420, and the
    // tree is given 1 instead of a negative size.
    const int total = splOutput->sizes().value(0) + splOutput->sizes().value(1);
    splOutput->setSizes({std::max(1, total - output), output});
  }
}

void TfrmExecProc::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // A maximized or minimized window does not have its normal size, and storing that would spoil
  // the next opening. The output height below is stored in any state.
  if (!sub || (!sub->isMaximized() && !sub->isMinimized())) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->WriteInteger(QStringLiteral("OutputHeight"), txtOutput->height());
  AppRegistry->CloseKey();
}

bool TfrmExecProc::FormCloseQuery() {
  // A debug run ends before its window goes: the worker uses this window's queries.
  if (Debugging()) EndExecSQL(this);
  // The answer is yes in both cases; a close can be stopped here only by an exception out of
  // EndExecSQL.
  return true;
}
