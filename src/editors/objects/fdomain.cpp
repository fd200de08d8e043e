#include "editors/objects/fdomain.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/fsource.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <memory>

TfrmDomain::TfrmDomain(TfrmObject* AOwner) : TqoProgramEditor(AOwner, QStringLiteral("DOMAIN")) {
  setWindowTitle(QStringLiteral("DOMAIN - 新規"));
  SetObjType(ot::Domain);
  // A domain is a type: the help of the types covers it.
  SetHelpContext(this, 11000);
  CreateComponents();
}

TfrmDomain::~TfrmDomain() = default;

void TfrmDomain::CreateComponents() {
  resize(720, 520);
  CreateStandardActions();
  CreateObjectMenu(ObjectTypeToName(ot::Domain), {actCompile, actDelete});
  CreateCommandBar();
  tolCmd->AddSeparator();
  tolCmd->AddWidget(CreateNamePanel(tolCmd));
  CreatePages();
  AddPage("tabSource", QStringLiteral("ソース"));
  CreateGrantAndCrossPages();
  SetInitialPage(tabSource);
  LayOutFrame(tolCmd);
}

// ---- Construction ----

TfrmDomain* TfrmDomain::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                               TOpenMode OpenMode) {
  std::unique_ptr<TfrmDomain> form(new TfrmDomain(AOwner));
  form->InitForm();
  AbortIfWindowOpen<TfrmDomain>(
      WindowCaption(AOwner, ot::Domain, Schema, ObjectName, QString(), 4));
  form->SourceMode = smShow;
  form->ShowObject(Schema, ObjectName, OpenMode);
  return form.release();
}

void TfrmDomain::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           QIODevice& Stream) {
  std::unique_ptr<TfrmDomain> form(new TfrmDomain(AOwner));
  form->InitForm();
  form->SourceMode = smText;
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  QStringList lines;
  form->GetSourceCreate(lines);
  form->EndScript(lines, Stream);
}

// ---- State ----

void TfrmDomain::ChangedIsNew() {
  // Domains have privileges of their own from 9.2 on.
  ShowNewOrExisting(WindowCaption(OwnerForm(), ot::Domain, SchemaText(), NameText(), QString(), 4),
                    ServerVersion() >= 90200);
  UpdateActions();
}

void TfrmDomain::UpdateActions() {
  actDelete->setEnabled(!IsNew());
}

void TfrmDomain::ShowDefine() {
  const TReadScope scope(this);
  ShowSourceText();
  ShowPageFrames(int(FOid), QString(), QString(), QString());
}

void TfrmDomain::GetSourceCreate(QStringList& Lines) {
  FReadText.clear();
  if (IsNew()) return;
  const TWaitCursor wait;
  const QList<TDomainFacts> facts = ReadDomainFacts(Connection(), {SchemaText()}, {NameText()});
  if (facts.isEmpty()) {
    if (SourceMode == smShow)
      ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
    Abort();
  }
  TDomainFacts domain = facts.front();
  FOid = domain.Oid;
  // The window's text states the privileges too; script output leaves them to its own option.
  if (SourceMode == smShow)
    domain.Privileges =
        OwnerAndPrivilegeLines(Connection(), QString(), QString(), QString(), domain.Schema,
                               domain.Name, ObjectTypeToName(ot::Domain), QString());
  Lines << DomainText(domain, TextOptionsOf(this));
  FReadText = Lines;
}

// ---- The name fields ----

void TfrmDomain::txtNameExit(QObject* Sender) {
  FollowNameField(
      Sender, [](const QString& name) { return DomainSkeleton(name); },
      [](QStringList& lines, bool schema, const QString& old, const QString& with) {
        if (schema)
          FollowSchemaRename(lines, old, with);
        else
          FollowNameRename(lines, old, with, false);
      });
}

// ---- Compile ----

QStringList TfrmDomain::Dependents() const {
  TFDQuery* query = Connection()->OpenSQL(
      QStringLiteral(
          "SELECT pg_catalog.pg_describe_object(classid, objid, objsubid) FROM "
          "pg_catalog.pg_depend "
          "WHERE refclassid = CAST('pg_catalog.pg_type' AS pg_catalog.regclass)::pg_catalog.oid "
          "AND refobjid = "
          "CAST(:OID AS oid) AND deptype = 'n' ORDER BY 1"),
      {QString::number(FOid)});
  QStringList users;
  for (; !query->Eof(); query->Next()) users << query->Fields()[0]->AsString();
  query->Close();
  return users;
}

bool TfrmDomain::SourceStatements(QStringList& Lines, TDomainDefinition& Now) {
  const QStringList text = SourceLines();
  QString error;
  if (IsNew()) {
    // A new domain is the text itself; its name comes from it when it can be read.
    Lines << text;
    if (!ParseDomainText(text, Now, error)) Now = TDomainDefinition();
    return true;
  }
  if (!txtSource->Modified()) return true;
  TDomainDefinition read;
  if (!ParseDomainText(FReadText, read, error)) {
    ShowMessageBox(error, MB_ICONERROR);
    return false;
  }
  if (!ParseDomainText(text, Now, error)) {
    ShowMessageBox(error, MB_ICONWARNING);
    txtSource->setFocus();
    return false;
  }
  if (!DomainNeedsRecreate(read, Now)) {
    Lines << DomainAlterText(read, Now, ServerVersion());
    return true;
  }
  // The base type and the collation cannot be altered: the domain is made anew, which the
  // columns, domains and routines that use it would not survive.
  const QStringList users = Dependents();
  if (!users.isEmpty()) {
    ShowMessageBox(QStringLiteral("基本データ型と照合順序を変えるにはドメインを作成し直しますが、"
                                  "次のオブジェクトが使用しているため作成し直せません。\n") +
                       users.mid(0, 20).join(u'\n') +
                       (users.size() > 20 ? QStringLiteral("\n...") : QString()),
                   MB_ICONWARNING);
    return false;
  }
  if (ShowMessageBox(QStringLiteral("基本データ型または照合順序が変更されたため、ドメインを削除して"
                                    "作成し直します。よろしいですか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return false;
  Lines << QStringLiteral("DROP DOMAIN ") + QuotedObjectName(true) << QStringLiteral(";") << text;
  return true;
}

void TfrmDomain::Compile(QObject* Sender) {
  Q_UNUSED(Sender);
  if (!CheckNameAndSchema()) return;
  QStringList lines;
  TDomainDefinition now;
  if (ActivePage() == tabGrant)
    fraGrant->GetSource(lines);
  else if (!SourceStatements(lines, now))
    return;
  if (NothingToCompile(lines)) return;

  if (!TfrmDDLPreview::ShowWindow(lines, SchemaText(), NameText())) return;
  TfrmObject* owner = Connection();
  SaveScriptBefore(int(FOid));
  TFDConnection* connection = owner->dbsMain;
  connection->StartTransaction();
  try {
    // Only a clean run is committed: a failed statement leaves the domain as it was.
    CommitCleanRun(connection, [&] { return TfrmDDLExec::ShowWindow(owner, lines, true); });
  } catch (...) {
    // The execution window shows the errors of the run; anything else is shown as it is.
    HandleCurrentException();
    return;
  }
  // The domain is what the text named: a rename or a new domain follows it.
  if (!now.Name.isEmpty()) {
    txtName->setText(now.Name);
    if (!now.Schema.isEmpty()) cmbSchema->setEditText(now.Schema);
  }
  RunGuarded([&] { owner->SaveAfterSource(SchemaText(), NameText(), ot::Domain, -1, QString()); });
  SetModified(false);
  BroadcastReload();
  if (IsNew() && now.Name.isEmpty()) {
    // A text whose domain cannot be told: nothing to show again.
    Close();
    TfrmDDLExec::WaitProc();
    return;
  }
  SetIsNew(false);
  RunGuarded([this] { ShowDefine(); });
  TfrmDDLExec::WaitProc();
}

// ---- Commands ----

void TfrmDomain::actDeleteExecute() {
  bool cascade = false;
  if (!AskDelete(&cascade)) return;
  DropAndClose(QStringLiteral("DROP DOMAIN ") + QuotedObjectName(true) +
                   (cascade ? QStringLiteral(" CASCADE") : QString()),
               true);
}
