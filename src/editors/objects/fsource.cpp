#include "editors/objects/fsource.h"
#include "editors/objects/objecttext.h"

#include "controls/fprint.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/fsample.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

bool IsRoutine(int Kind) {
  return Kind == ot::Procedure || Kind == ot::Function;
}

int HelpContextOfKind(int Kind) {
  switch (Kind) {
    case ot::Procedure:
      return 10800;
    case ot::Function:
      return 10900;
    case ot::Package:
      return 12500;
    case ot::Type:
      return 11000;
    default:
      return 0;
  }
}

bool HasSample(int Kind) {
  return Kind == ot::Procedure || Kind == ot::Function || Kind == ot::Package || Kind == ot::Type;
}

}  // namespace

TfrmSource::TfrmSource(TfrmObject* AOwner, int ObjectType)
    : TqoProgramForm(AOwner, QStringLiteral("SOURCE")) {
  setWindowTitle(QStringLiteral("SOURCE"));
  SetObjType(ObjectType);
  SetHelpContext(this, HelpContextOfKind(ObjectType));
  CreateComponents();
}

TfrmSource::~TfrmSource() = default;

void TfrmSource::CreateComponents() {
  resize(720, 520);
  actCompile = NewAction("actCompile", QStringLiteral("作成(&C)"),
                         QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"), 15,
                         [this] { Compile(actCompile); });
  actExec = NewAction("actExec", QStringLiteral("実行(&E)"),
                      QStringLiteral("プログラムを実行します。"), 28, [this] { actExecExecute(); });
  actOutput = NewAction("actOutput", QStringLiteral("出力(&P)"),
                        QStringLiteral("プログラムの内容を外部に出力します。"), 36,
                        [this] { actOutputExecute(); });
  actPrint = NewAction("actPrint", QStringLiteral("印刷(&P)"),
                       QStringLiteral("オブジェクトの情報を印刷します。"), 98,
                       [this] { actPrintExecute(); });
  actSave = NewAction("actSave", QStringLiteral("ファイル保存(&S)"),
                      QStringLiteral("プログラムソースをファイルに保存します。"), 18,
                      [this] { actSaveExecute(); });
  actDelete =
      NewAction("actDelete", QStringLiteral("削除(&D)"),
                QStringLiteral("オブジェクトを削除します。"), 41, [this] { actDeleteExecute(); });
  actRefresh = NewAction("actRefresh", QStringLiteral("戻す(&R)"),
                         QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16,
                         [this] { Reload(actRefresh); });
  actExit = NewAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42,
                      [this] { Close(); });
  actSample =
      NewAction("actSample", QStringLiteral("サンプル"),
                QStringLiteral("サンプルコードを表示します。"), 99, [this] { actSampleExecute(); });

  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  mnuMain->setNativeMenuBar(false);
  mnuObject = mnuMain->addMenu(ObjectTypeToName(ObjType()) + QStringLiteral("(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  mnuObject->addAction(actCompile);
  mnuObject->addAction(actDelete);
  mnuObject->addSeparator();
  mnuObject->addAction(actPrint);
  mnuObject->addAction(actSave);

  popOutput = new QMenu(this);
  popOutput->setObjectName(QStringLiteral("popOutput"));
  popOutput->addAction(actPrint);
  popOutput->addAction(actSave);

  tolCmd = NewToolBar("tolCmd");
  btnCompile = tolCmd->AddButton(actCompile, "btnCompile");
  btnExec = tolCmd->AddButton(actExec, "btnExec");
  btnOutput = tolCmd->AddButton(actOutput, "btnOutput");
  btnOutput->setMenu(popOutput);
  btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
  btnDelete = tolCmd->AddButton(actDelete, "btnDelete");
  btnRollback = tolCmd->AddButton(actRefresh, "btnRollback");
  btnExit = tolCmd->AddButton(actExit, "btnExit");
  tolCmd->AddSeparator();
  tolCmd->AddWidget(CreateNamePanel(tolCmd));
  btnSep2 = tolCmd->AddSeparator("btnSep2");
  btnSample = tolCmd->AddButton(actSample, "btnSample", 0);
  btnSample->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The sample texts are those of the program kinds.
  btnSample->setVisible(HasSample(ObjType()));
  btnSep2->setVisible(HasSample(ObjType()));

  CreatePages();
  AddPage("tabSource", QStringLiteral("ソース"));
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  fraGrant = new TfraGrant(this);
  FollowGrantChanges(fraGrant);
  auto* grantBox = new QVBoxLayout(tabGrant);
  grantBox->setContentsMargins(0, 0, 0, 0);
  grantBox->addWidget(fraGrant);
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  fraCross = new TfraCross(this);
  auto* crossBox = new QVBoxLayout(tabCross);
  crossBox->setContentsMargins(0, 0, 0, 0);
  crossBox->addWidget(fraCross);
  SetInitialPage(tabSource);

  qrySource = new TFDQuery(this);
  qrySource->setObjectName(QStringLiteral("qrySource"));
  qryFunction = new TFDQuery(this);
  qryFunction->setObjectName(QStringLiteral("qryFunction"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(mnuMain);
  column->addWidget(tolCmd);
  column->addWidget(pagObject, 1);
}

QString SourceDropStatement(int Kind, const QString& Object, const QString& TypLst, bool Cascade) {
  const QString option = Cascade ? QStringLiteral(" CASCADE") : QString();
  switch (Kind) {
    case ot::Procedure:
      // By its argument types, so that one of several overloads can go; without CASCADE.
      return QStringLiteral("DROP PROCEDURE ") + Object + u'(' + TypLst + u')';
    case ot::Function:
      // The argument list holds quoted names already; quoting it again would turn a
      // schema-qualified type into one name that does not exist.
      return QStringLiteral("DROP FUNCTION ") + Object + u'(' + TypLst + QStringLiteral(") ") +
             option;
    case ot::Package:
      // The server's DROP PACKAGE has no CASCADE.
      return QStringLiteral("DROP PACKAGE ") + Object;
    case ot::Type:
      return QStringLiteral("DROP TYPE ") + Object + option;
    default:
      return QString();
  }
}

// ---- Construction ----

TfrmSource* TfrmSource::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                               int ObjectType, TOpenMode OpenMode, int p_intOID) {
  std::unique_ptr<TfrmSource> form(new TfrmSource(AOwner, ObjectType));
  form->InitForm();
  if (IsRoutine(ObjectType) && !ObjectName.isEmpty()) {
    FncArgArray args;
    if (GetFunctionArguments(quint32(p_intOID), form->qryFunction, args, form->ServerVersion()))
      FormatArgumentList(args, 5, form->DefaultSchema(), form->L_strTypLst, form->UseLowerName());
  }
  const int mode = IsRoutine(ObjectType) ? 5 : 4;
  const QString caption =
      ObjectTypeToName(ObjectType) + QStringLiteral(" - ") +
      FormatWindowCaption(form->RecParam(Schema, ObjectName, form->L_strTypLst), mode, false);
  AbortIfWindowOpen<TfrmSource>(caption);

  form->CreateTaskButton();
  form->InitQueries();
  form->L_intOID = p_intOID;
  form->SourceMode = smShow;
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  switch (OpenMode) {
    case omCross:
      form->SetInitialPage(form->tabCross);
      break;
    case omGrant:
      form->SetInitialPage(form->tabGrant);
      break;
    default:
      form->SetInitialPage(form->tabSource);
      break;
  }
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  form->Show();
  return form.release();
}

void TfrmSource::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           int ObjectType, QIODevice& Stream, int p_intOID) {
  std::unique_ptr<TfrmSource> form(new TfrmSource(AOwner, ObjectType));
  form->InitForm();
  form->InitQueries();
  form->L_intOID = p_intOID;
  form->SourceMode = smText;
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  QStringList lines;
  form->GetSourceCreate(lines);
  DeleteNullLines(lines);
  WriteScript(lines, Stream);
  form->SetModified(false);
  Abort();
}

// ---- State ----

QString TfrmSource::ObjectCaption() const {
  const bool routine = IsRoutine(ObjType());
  return ObjectTypeToName(ObjType()) + QStringLiteral(" - ") +
         FormatWindowCaption(RecParam(SchemaText(), NameText(), routine ? L_strTypLst : QString()),
                             routine ? 5 : 4, false);
}

void TfrmSource::ChangedIsNew() {
  if (IsNew()) {
    setWindowTitle(ObjectTypeToName(ObjType()) + QStringLiteral(" - 新規"));
    SetTaskCaption(QStringLiteral("新規"));
  } else {
    setWindowTitle(ObjectCaption());
    SetTaskCaption(NameText());
  }
  pnlName->setEnabled(IsNew());
  // Types have privileges of their own from 9.2 on.
  SetPageVisible(tabGrant, !IsNew() && !(ObjType() == ot::Type && ServerVersion() < 90200));
  SetPageVisible(tabCross, !IsNew());
  if (IsNew()) txtName->setFocus();
  UpdateActions();
}

void TfrmSource::UpdateActions() {
  const bool asRead = !Modified() && !IsNew();
  const int kind = ObjType();
  actExec->setEnabled(asRead && (IsRoutine(kind) || kind == ot::Package) &&
                      bool(Neighbours.frmExecProc.Create));
  actOutput->setEnabled(asRead);
  actPrint->setEnabled(asRead);
  actSave->setEnabled(asRead);
  actDelete->setEnabled(!IsNew());
}

void TfrmSource::OnChange() {
  TqoProgramForm::OnChange();
  // A new name or schema changes what a compile creates, also of an unchanged type text.
  if (txtSource) txtSource->SetModified(true);
}

void TfrmSource::ShowDefine() {
  const TWaitCursor wait;
  struct TEnd {
    TfrmSource* form;
    ~TEnd() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } end{this};
  txtSource->Lines().Clear();
  QStringList lines;
  GetSourceCreate(lines);
  FillSource(lines);
  const bool typeGrants = ObjType() == ot::Type && ServerVersion() >= 90200;
  if (ActivePage() == tabGrant || typeGrants)
    fraGrant->ShowData(SchemaText(), NameText(), L_intOID, L_strTypLst, L_strDataType);
  if (ActivePage() == tabCross) {
    TfrmObject* owner = Connection();
    const bool arguments =
        ObjType() == ot::Function ||
        (ObjType() == ot::Procedure && (owner->g_bPostgresPlus || owner->DBVer >= 110000));
    fraCross->ShowData(SchemaText(), NameText(), QString(), arguments ? L_strTypLst : QString());
  }
}

quint32 TfrmSource::CodeAssistRoutineOid() const {
  return quint32(L_intOID);
}

void TfrmSource::FormShow() {
  if (IsNew())
    txtName->setFocus();
  else if (!NameText().isEmpty() && SourceActive())
    txtSource->setFocus();
}

// ---- Compile ----

void TfrmSource::Compile(QObject* Sender) {
  PostActiveControl();
  if (TrimBlanks(NameText()).isEmpty()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    return;
  }
  if (TrimBlanks(SchemaText()).isEmpty()) {
    ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
    cmbSchema->setFocus();
    return;
  }
  TfrmObject* owner = Connection();
  const QString schema = SchemaText();
  const QString name = NameText();
  const bool isType = ObjType() == ot::Type;
  if (!IsNew()) owner->SaveBeforeSource(schema, name, ObjType(), L_intOID, QString());

  // A type cannot be replaced: an existing one is dropped first. Its text runs only when it
  // was changed.
  const bool recreate = isType && !IsNew() && txtSource->Modified();
  const QString object =
      QuoteCatalogName(schema, UseLowerName()) + u'.' + QuoteCatalogName(name, UseLowerName());
  // What the dropped type had besides its text, taken before it is dropped.
  const QStringList restate =
      recreate ? OwnerAndPrivilegeLines(owner, QStringLiteral("TYPE"), object, FOwner, schema, name,
                                        QStringLiteral("TYPE"), QString())
               : QStringList();
  if (!isType || recreate) {
    QStringList script;
    if (recreate) script << QStringLiteral("DROP TYPE ") + object << QStringLiteral(";");
    const int editorLine = int(script.size());
    script << SourceLines();
    if (!RunCompileScript(script, editorLine)) return;
  }

  // A re-created type gets back its owner and privileges, when the text made it again under
  // its name; otherwise the privilege page's changes apply.
  QStringList privileges;
  if (recreate) {
    TFDQuery* found = owner->OpenSQL(
        QStringLiteral("SELECT 1 FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                       "WHERE n.nspname = :SCHEMA AND t.typname = :NAME"),
        {schema, name});
    if (!found->IsEmpty()) privileges = restate;
    found->Close();
  } else {
    fraGrant->GetSource(privileges);
  }
  owner->ExecuteSQL(privileges, false);

  ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
  owner->SaveAfterSource(schema, name, ObjType(), L_intOID, QString());
  SetModified(false);
  txtSource->SetModified(false);
  BroadcastReload();
  if (IsNew()) {
    Close();
    return;
  }
  if (getSignature() != L_sPreSignature) {
    ShowMessageBox(
        QStringLiteral("プログラム名または引数、戻り値情報が変更されたため、画面を閉じます。"
                       "編集する場合は再度開きなおしてください。"),
        MB_ICONINFORMATION);
    Close();
    return;
  }
  UpdateActions();
}

// ---- Commands ----

void TfrmSource::actDeleteExecute() {
  bool cascade = false;
  TCheckList checks;
  if (ObjType() != ot::Procedure)
    checks << qMakePair(QStringLiteral("CASCADE オプション"), &cascade);
  if (ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) != IDYES)
    return;
  const QString sql = SourceDropStatement(
      ObjType(), QuoteName(this, SchemaText()) + u'.' + QuoteName(this, NameText()), L_strTypLst,
      cascade);
  if (sql.isEmpty()) return;
  {
    const TWaitCursor wait;
    Connection()->ExecuteSQL(sql);
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  SetModified(false);
  BroadcastReload();
  Close();
}

void TfrmSource::actExecExecute() {
  if (!Neighbours.frmExecProc.Create) return;
  Neighbours.frmExecProc.Create(Connection(), SchemaText(), NameText(), ObjType(), L_intOID,
                                L_bPLPGSQL);
}

void TfrmSource::actOutputExecute() {
  btnOutput->showMenu();
}

void TfrmSource::actPrintExecute() {
  TfrmPrint::ShowWindow(SchemaText() + u'.' + NameText(), [this] { PrintSourceText(); });
}

void TfrmSource::PrintSourceText() {
  TfrmPrint::BeginPrint();
  struct TEnd {
    ~TEnd() {
      RunGuarded([] { TfrmPrint::EndPrint(); });
    }
  } end;
  TfrmPrint::PrintSource(SchemaText() + u'.' + NameText(), SourceLines(), true);
}

void TfrmSource::actSaveExecute() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")});
  const QString folder = AppOption.FileDir.isEmpty() ? DocumentsDir : AppOption.FileDir;
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.selectFile(SanitizeFileName(SchemaText() + u'.' + NameText()) + QStringLiteral(".sql"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  txtSource->Lines().WriteBOM = false;
  txtSource->Lines().SaveToFile(path, int(GetFileEncoding()));
  ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
  AppOption.FileDir = QFileInfo(path).absolutePath() + u'/';
}

void TfrmSource::actSampleExecute() {
  TfrmSample::ShowWindow(this, ObjType());
}
