#include "editors/objects/faggregate.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/fsample.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TfrmAggregate::TfrmAggregate(TfrmObject* AOwner)
    : TqoProgramForm(AOwner, QStringLiteral("AGGREGATE")) {
  setWindowTitle(QStringLiteral("AGGREGATE - 新規"));
  SetObjType(ot::Aggregate);
  SetHelpContext(this, 12300);
  CreateComponents();
}

TfrmAggregate::~TfrmAggregate() = default;

void TfrmAggregate::CreateComponents() {
  resize(680, 500);
  actCompile = NewAction("actCompile", QStringLiteral("作成(&C)"),
                         QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"), 15,
                         [this] { Compile(actCompile); });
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
  mnuObject = mnuMain->addMenu(QStringLiteral("AGGREGATE(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  mnuObject->addAction(actCompile);
  mnuObject->addAction(actDelete);

  tolCmd = NewToolBar("tolCmd");
  btnCompile = tolCmd->AddButton(actCompile, "btnCompile");
  btnDelete = tolCmd->AddButton(actDelete, "btnDelete");
  btnRollback = tolCmd->AddButton(actRefresh, "btnRollback");
  btnExit = tolCmd->AddButton(actExit, "btnExit");
  ToolBar1 = NewToolBar("ToolBar1");
  ToolBar1->AddWidget(CreateNamePanel(ToolBar1));
  btnSample = ToolBar1->AddButton(actSample, "btnSample", 0);
  btnSample->setToolButtonStyle(Qt::ToolButtonTextOnly);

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

  qryFunction = new TFDQuery(this);
  qryFunction->setObjectName(QStringLiteral("qryFunction"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(mnuMain);
  column->addWidget(tolCmd);
  column->addWidget(ToolBar1);
  column->addWidget(pagObject, 1);
}

// ---- Construction ----

void TfrmAggregate::ReadArguments(int OID) {
  if (GetFunctionArguments(quint32(OID), qryFunction, L_typArgInf, ServerVersion()))
    FormatArgumentList(L_typArgInf, 5, DefaultSchema(), L_strTypLst, UseLowerName());
}

TfrmAggregate* TfrmAggregate::Create(TfrmObject* AOwner, const QString& Schema,
                                     const QString& ObjectName, int ObjectType, TOpenMode OpenMode,
                                     int p_intOID) {
  std::unique_ptr<TfrmAggregate> form(new TfrmAggregate(AOwner));
  form->InitForm();
  if (!ObjectName.isEmpty()) form->ReadArguments(p_intOID);
  const QString caption =
      ObjectTypeToName(ObjectType) + QStringLiteral(" - ") +
      FormatWindowCaption(form->RecParam(Schema, ObjectName, form->L_strTypLst), 5, false);
  AbortIfWindowOpen<TfrmAggregate>(caption);

  form->CreateTaskButton();
  form->L_intOID = p_intOID;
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

void TfrmAggregate::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                              int ObjectType, QIODevice& Stream, int p_intOID) {
  std::unique_ptr<TfrmAggregate> form(new TfrmAggregate(AOwner));
  form->InitForm();
  form->L_intOID = p_intOID;
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->ReadArguments(p_intOID);
  form->SourceMode = smText;
  form->ShowDefine();
  QStringList lines;
  form->GetSourceCreate(lines);
  DeleteNullLines(lines);
  WriteScript(lines, Stream);
  form->SetModified(false);
  Abort();
}

// ---- Reading ----

void TfrmAggregate::ShowDefine() {
  const TWaitCursor wait;
  struct TEnd {
    TfrmAggregate* form;
    ~TEnd() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } end{this};
  if (!IsNew()) {
    const QList<TAggregateFacts> facts = ReadAggregateFacts(Connection(), {quint32(L_intOID)});
    if (facts.isEmpty()) {
      if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
      Abort();
    }
    FFacts = facts.front();
    L_recAgrInf = FFacts.Info;
    L_typArgInf = FFacts.Args;
  }
  if (SourceActive() || SourceMode == smText) {
    txtSource->Lines().Clear();
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (ActivePage() == tabGrant)
    fraGrant->ShowData(SchemaText(), NameText(), L_intOID, L_strTypLst, QString());
  if (ActivePage() == tabCross)
    fraCross->ShowData(SchemaText(), NameText(), QString(), L_strTypLst);
}

void TfrmAggregate::GetSourceCreate(QStringList& Lines) {
  if (IsNew()) return;
  TAggregateFacts facts = FFacts;
  facts.Info = L_recAgrInf;
  facts.Args = L_typArgInf;
  Lines << AggregateText(facts, TextOptionsOf(this));
}

QString TfrmAggregate::GetDropStatement() const {
  return AggregateDropStatement(QuoteName(this, SchemaText()) + u'.' + QuoteName(this, NameText()),
                                L_strTypLst);
}

// ---- State ----

QString TfrmAggregate::ObjectCaption() const {
  return ObjectTypeToName(ObjType()) + QStringLiteral(" - ") +
         FormatWindowCaption(RecParam(SchemaText(), NameText(), L_strTypLst), 5, false);
}

void TfrmAggregate::ChangedIsNew() {
  if (IsNew()) {
    setWindowTitle(ObjectTypeToName(ObjType()) + QStringLiteral(" - 新規"));
    SetTaskCaption(QStringLiteral("新規"));
  } else {
    setWindowTitle(ObjectCaption());
    SetTaskCaption(NameText());
  }
  pnlName->setEnabled(IsNew());
  SetPageVisible(tabGrant, !IsNew());
  SetPageVisible(tabCross, !IsNew());
  if (IsNew()) txtName->setFocus();
  UpdateActions();
}

void TfrmAggregate::UpdateActions() {
  actCompile->setEnabled(Modified() || SourceActive());
  actDelete->setEnabled(!IsNew());
}

void TfrmAggregate::FormShow() {
  if (IsNew())
    txtName->setFocus();
  else if (SourceActive())
    txtSource->setFocus();
}

// ---- Compile and delete ----

void TfrmAggregate::Compile(QObject* Sender) {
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
  if (!IsNew()) owner->SaveBeforeSource(schema, name, ObjType(), L_intOID, QString());
  const bool fromSource = SourceActive();
  if (fromSource) {
    // An aggregate cannot be replaced: the existing one is dropped in the same transaction.
    // What it had besides its text is taken before.
    const QStringList restate =
        IsNew() ? QStringList()
                : OwnerAndPrivilegeLines(owner, QStringLiteral("AGGREGATE"),
                                         QuoteCatalogName(schema, UseLowerName()) + u'.' +
                                             QuoteCatalogName(name, UseLowerName()) +
                                             AggregateArgumentText(L_typArgInf, UseLowerName()),
                                         FFacts.Owner, schema, name, QStringLiteral("AGGREGATE"),
                                         QString::number(quint32(L_intOID)));
    QStringList script;
    if (!IsNew()) script << GetDropStatement() << QStringLiteral(";");
    const int editorLine = int(script.size());
    script << SourceLines();
    if (!RunCompileScript(script, editorLine)) return;
    // The text made the aggregate again under its name and arguments: it gets back its owner
    // and privileges.
    if (!restate.isEmpty()) {
      TFDQuery* again = owner->OpenSQL(
          QStringLiteral("SELECT p.oid::int8 FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                         "p.pronamespace WHERE n.nspname = :SCHEMA AND p.proname = :NAME AND "
                         "pg_get_function_identity_arguments(p.oid) = :ARGS"),
          {schema, name, FFacts.IdentityArguments});
      const QString oid = again->IsEmpty() ? QString() : again->Fields()[0]->AsString();
      again->Close();
      if (!oid.isEmpty()) owner->ExecuteSQL(restate, false);
    }
  }
  QStringList privileges;
  fraGrant->GetSource(privileges);
  owner->ExecuteSQL(privileges, false);

  ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
  owner->SaveAfterSource(schema, name, ObjType(), L_intOID, QString());
  SetModified(false);
  BroadcastReload();
  if (fromSource) {
    // The aggregate may have a new oid and arguments: it is opened again to be edited further.
    Close();
    return;
  }
  ShowDefine();
}

void TfrmAggregate::actDeleteExecute() {
  bool cascade = false;
  const TCheckList checks{qMakePair(QStringLiteral("CASCADE オプション"), &cascade)};
  if (ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) != IDYES)
    return;
  {
    const TWaitCursor wait;
    Connection()->ExecuteSQL(GetDropStatement() + u' ' +
                             (cascade ? QStringLiteral(" CASCADE") : QString()));
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  SetModified(false);
  Close();
}

void TfrmAggregate::actSampleExecute() {
  TfrmSample::ShowWindowAgr(this, ObjType());
}

// ---- The name fields ----

void TfrmAggregate::txtNameExit(QObject* Sender) {
  QStringList lines = SourceLines();
  if (TrimBlanks(lines.join(QLatin1Char('\n'))).isEmpty()) {
    const QString name = QuoteName(this, SchemaText()) + u'.' + QuoteName(this, NameText());
    txtSource->Lines().SetText(AggregateSkeleton(name).join(QLatin1Char('\n')));
    return;
  }
  QString old, with;
  if (Sender == cmbSchema) {
    old = QuoteName(this, cmbSchema->SaveValue) + u'.';
    with = QuoteName(this, SchemaText()) + u'.';
  } else if (Sender == txtName) {
    old = u'.' + QuoteName(this, txtName->SaveValue);
    with = u'.' + QuoteName(this, NameText());
  } else {
    return;
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (!line.contains(QLatin1String("CREATE AGGREGATE")) || !line.contains(old)) continue;
    if (ReplaceFirstNoCase(line, old, with)) txtSource->Lines().SetStrings(int(i), line);
  }
}
