/*
 * Drives the window that shows, compiles, scripts and drops one aggregate. Opening and scripting
 * read the argument list first, then ShowDefine loads the catalog facts from which GetSourceCreate
 * builds the CREATE text. The formatted list L_strTypLst goes into both the caption and the DROP
 * statement, so it must be filled before either is built. Compiling from the source page drops and
 * recreates the aggregate; otherwise only privilege changes run and the aggregate stays in place.
 */
#include "editors/objects/faggregate.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/fsample.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Builds the controls only; Create and GetScript call InitForm next, before they read or show
// anything.
TfrmAggregate::TfrmAggregate(TfrmObject* AOwner)
    : TqoProgramEditor(AOwner, QStringLiteral("AGGREGATE")) {
  setWindowTitle(QStringLiteral("AGGREGATE - 新規"));
  SetObjType(ot::Aggregate);
  SetHelpContext(this, 12300);
  CreateComponents();
}

TfrmAggregate::~TfrmAggregate() = default;

void TfrmAggregate::CreateComponents() {
  resize(680, 500);
  CreateStandardActions();
  actSample =
      NewAction("actSample", QStringLiteral("サンプル"),
                QStringLiteral("サンプルコードを表示します。"), 99, [this] { actSampleExecute(); });
  CreateObjectMenu(QStringLiteral("AGGREGATE"), {actCompile, actDelete});
  CreateCommandBar();
  ToolBar1 = NewToolBar("ToolBar1");
  ToolBar1->AddWidget(CreateNamePanel(ToolBar1));
  btnSample = ToolBar1->AddButton(actSample, "btnSample", 0);
  btnSample->setToolButtonStyle(Qt::ToolButtonTextOnly);

  CreatePages();
  AddPage("tabSource", QStringLiteral("ソース"));
  CreateGrantAndCrossPages();
  SetInitialPage(tabSource);

  qryFunction = new TFDQuery(this);
  qryFunction->setObjectName(QStringLiteral("qryFunction"));
  // The insertion below casts layout() unchecked, so the window must have its vertical box layout
  // by then; index 1 makes the bar the second item.
  LayOutFrame(tolCmd);
  // The name panel and the sample button stand on a bar of their own below the commands.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, ToolBar1);
}

// ---- Construction ----

void TfrmAggregate::ReadArguments(int OID) {
  // The oid is unsigned but travels as an int, so the cast restores large values: 3000000000
  // arrives as -1294967296 and becomes 3000000000 again. If the arguments cannot be read,
  // L_strTypLst keeps its previous text.
  if (GetFunctionArguments(quint32(OID), qryFunction, L_typArgInf, ServerVersion()))
    FormatArgumentList(L_typArgInf, 5, DefaultSchema(), L_strTypLst, UseLowerName());
}

// The arguments are read before the search for an open window because the caption includes them,
// which tells overloads of one name apart. The unique_ptr deletes the new form if any step aborts;
// ownership passes to the caller only at the end.
TfrmAggregate* TfrmAggregate::Create(TfrmObject* AOwner, const QString& Schema,
                                     const QString& ObjectName, int ObjectType, TOpenMode OpenMode,
                                     int p_intOID) {
  std::unique_ptr<TfrmAggregate> form(new TfrmAggregate(AOwner));
  form->InitForm();
  if (!ObjectName.isEmpty()) form->ReadArguments(p_intOID);
  AbortIfWindowOpen<TfrmAggregate>(
      WindowCaption(AOwner, ObjectType, Schema, ObjectName, form->L_strTypLst, 5));
  form->L_intOID = p_intOID;
  form->ShowObject(Schema, ObjectName, OpenMode);
  return form.release();
}

// Uses a window that is never shown as the reader. SourceMode must be smText before ShowDefine, so
// that the text is prepared whichever page is active and a failed read aborts without a message
// box.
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
  form->EndScript(lines, Stream);
}

// ---- Reading ----

void TfrmAggregate::ShowDefine() {
  const TReadScope scope(this);
  if (!IsNew()) {
    const QList<TAggregateFacts> facts = ReadAggregateFacts(Connection(), {quint32(L_intOID)});
    if (facts.isEmpty()) {
      if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
      Abort();
    }
    // FFacts keeps the owner and identity arguments that Compile needs later, while the two L_
    // fields hold working copies of the attributes and arguments.
    FFacts = facts.front();
    L_recAgrInf = FFacts.Info;
    L_typArgInf = FFacts.Args;
  }
  if (SourceActive() || SourceMode == smText) ShowSourceText();
  ShowPageFrames(L_intOID, L_strTypLst, QString(), L_strTypLst);
}

// Lays the working attributes and arguments over a copy of the facts, so FFacts itself stays as it
// was read.
void TfrmAggregate::GetSourceCreate(QStringList& Lines) {
  if (IsNew()) return;
  TAggregateFacts facts = FFacts;
  facts.Info = L_recAgrInf;
  facts.Args = L_typArgInf;
  Lines << AggregateText(facts, TextOptionsOf(this));
}

QString TfrmAggregate::GetDropStatement() const {
  return AggregateDropStatement(QuotedObjectName(), L_strTypLst);
}

// ---- State ----

void TfrmAggregate::ChangedIsNew() {
  // Passes the same pieces as Create does, since the search for an already open window goes by
  // caption.
  ShowNewOrExisting(
      WindowCaption(OwnerForm(), ObjType(), SchemaText(), NameText(), L_strTypLst, 5));
  UpdateActions();
}

// ---- Compile and delete ----

void TfrmAggregate::Compile(QObject* Sender) {
  if (!CheckNameAndSchema()) return;
  TfrmObject* owner = Connection();
  const QString schema = SchemaText();
  const QString name = NameText();
  // Comes before the drop, while an existing aggregate can still be read by this oid.
  SaveScriptBefore(L_intOID);
  const bool fromSource = SourceActive();
  if (fromSource) {
    // An aggregate cannot be replaced: the existing one is dropped in the same transaction.
    // What it had besides its text is taken before.
    const QStringList restate =
        IsNew() ? QStringList()
                : OwnerAndPrivilegeLines(
                      owner, QStringLiteral("AGGREGATE"),
                      QuotedObjectName(true) + AggregateArgumentText(L_typArgInf, UseLowerName()),
                      FFacts.Owner, schema, name, QStringLiteral("AGGREGATE"),
                      QString::number(quint32(L_intOID)));
    // A new aggregate has nothing to drop, so the list stays empty and only the text runs.
    const QStringList drop =
        IsNew() ? QStringList() : QStringList{GetDropStatement(), QStringLiteral(";")};
    // On failure nothing further happens: no privileges are run and the window stays open with its
    // text. After success the lookup compares the identity arguments read earlier, so a text
    // edited from (integer) to (bigint) does not match and the old owner and privileges are not
    // restated.
    if (!RunSourceText(drop)) return;
    // The text made the aggregate again under its name and arguments: it gets back its owner
    // and privileges.
    RestateIfFound(
        restate,
        QStringLiteral("SELECT p.oid::int8 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace "
                       "n ON n.oid = "
                       "p.pronamespace WHERE n.nspname = :SCHEMA AND p.proname = :NAME "
                       "AND pg_catalog.pg_get_function_identity_arguments(p.oid) = :ARGS"),
        {schema, name, FFacts.IdentityArguments});
  }
  QStringList privileges;
  fraGrant->GetSource(privileges);
  // Runs whether or not the source was compiled, so privilege changes can be applied from another
  // page without recreating the aggregate.
  owner->ExecuteSQL(privileges, false);

  CompileDone(L_intOID);
  if (fromSource) {
    // The aggregate may have a new oid and arguments: it is opened again to be edited further.
    Close();
    return;
  }
  // Reached only when no source text ran: the oid is unchanged, so the definition can be read
  // again in place.
  ShowDefine();
}

void TfrmAggregate::actDeleteExecute() {
  // AskDelete hands back the cascade choice through the pointer. Without CASCADE, PostgreSQL
  // refuses the drop while other objects depend on the aggregate.
  bool cascade = false;
  if (!AskDelete(&cascade)) return;
  // The connection windows' lists are not told.
  DropAndClose(GetDropStatement() + u' ' + (cascade ? QStringLiteral(" CASCADE") : QString()),
               false);
}

void TfrmAggregate::actSampleExecute() {
  TfrmSample::ShowWindowAgr(this, ObjType());
}

// ---- The name fields ----

void TfrmAggregate::txtNameExit(QObject* Sender) {
  // The two functions supply the aggregate-specific parts: the skeleton for a new text, and the
  // rename that turns "s.old_sum" into "s.new_sum" in its CREATE AGGREGATE line.
  FollowNameField(Sender, AggregateSkeleton, FollowAggregateRename);
}
