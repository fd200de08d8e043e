/*
 * Carries the window of a schema object from its opening to its compile or delete, leaving the
 * type, the read and the source text to the derived class. ShowObject fills the name fields first
 * and then calls ShowDefine, because the reads and the frames take schema and name from those
 * fields. The name panel and the source page must therefore exist before it runs. A compile goes
 * through RunSourceText, whose result decides whether CompileDone may follow, and all statements
 * go out over the owner's connection.
 */
#include "editors/objects/qoprogeditor.h"
#include "editors/objects/objecttext.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/openpage.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QTabWidget>
#include <QToolButton>

TqoProgramEditor::TqoProgramEditor(TfrmObject* AOwner, const QString& SettingsKey)
    : TqoProgramForm(AOwner, SettingsKey) {}

TqoProgramEditor::~TqoProgramEditor() = default;

QString TqoProgramEditor::WindowCaption(TfrmObject* Owner, int Kind, const QString& Schema,
                                        const QString& Name, const QString& Arguments, int Mode) {
  return ObjectTypeToName(Kind) + QStringLiteral(" - ") +
         FormatWindowCaption(OwnerRecParam(Owner, Schema, Name, Arguments, QString()), Mode, false);
}

// FollowNameField calls this without Catalog, so the skeleton of a new object carries the name as
// typed, while its schema still follows the catalog rule.
QString TqoProgramEditor::QuotedObjectName(bool Catalog) const {
  // The schema is one the catalogs hold; only a new object's name is as the user typed it.
  const QString name = !Catalog && IsNew() ? QuoteName(this, NameText())
                                           : QuoteObjectName(NameText(), UseLowerName());
  return QuoteObjectName(SchemaText(), UseLowerName()) + u'.' + name;
}

// ---- Components ----

void TqoProgramEditor::CreateCommandBar(const std::function<void()>& AddOwn) {
  tolCmd = NewToolBar("tolCmd");
  btnCompile = tolCmd->AddButton(actCompile, "btnCompile");
  // The default argument is an empty function, and calling an empty std::function throws.
  if (AddOwn) AddOwn();
  btnDelete = tolCmd->AddButton(actDelete, "btnDelete");
  btnRollback = tolCmd->AddButton(actRefresh, "btnRollback");
  btnExit = tolCmd->AddButton(actExit, "btnExit");
}

void TqoProgramEditor::CreateGrantAndCrossPages() {
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  fraGrant = new TfraGrant(this);
  // This wraps the click handlers the frame holds at this moment, so it must come after the frame
  // is constructed; a handler assigned later would replace the wrapper.
  FollowGrantChanges(fraGrant);
  PlaceFrame(tabGrant, fraGrant);
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  fraCross = new TfraCross(this);
  PlaceFrame(tabCross, fraCross);
}

// ---- Opening and reading ----

void TqoProgramEditor::ShowObject(const QString& Schema, const QString& ObjectName,
                                  TOpenMode OpenMode) {
  CreateTaskButton();
  cmbSchema->setEditText(Schema);
  txtName->setText(ObjectName);
  // Without a data page the data mode opens the default page.
  SetInitialPage(OpenModePage(OpenMode, {DefaultPage(), tabSource, nullptr, tabCross, tabGrant}));
  // An empty name is what marks a new object. The flag has to be set before ShowDefine, since
  // captions, pages and quoting depend on it.
  SetIsNew(ObjectName.isEmpty());
  ShowDefine();
  Show();
}

// The body runs before the member wait_ is destroyed, so the hourglass stays until the commands
// are updated. The modified flag is cleared first so that UpdateActions sees the final state.
TqoProgramEditor::TReadScope::~TReadScope() {
  form_->SetModified(false);
  form_->UpdateActions();
}

void TqoProgramEditor::ShowSourceText() {
  txtSource->Lines().Clear();
  // The text is gathered in a local list, so a read that throws halfway puts no partial text into
  // the editor.
  QStringList lines;
  GetSourceCreate(lines);
  FillSource(lines);
}

void TqoProgramEditor::ShowPageFrames(int Oid, const QString& TypLst, const QString& DataType,
                                      const QString& CrossArguments, bool GrantAlways) {
  // A frame whose page is not active keeps its former content until a read takes place with that
  // page active.
  if (ActivePage() == tabGrant || GrantAlways)
    fraGrant->ShowData(SchemaText(), NameText(), Oid, TypLst, DataType);
  if (ActivePage() == tabCross)
    fraCross->ShowData(SchemaText(), NameText(), QString(), CrossArguments);
}

// ---- State ----

void TqoProgramEditor::ShowNewOrExisting(const QString& Caption, bool GrantPage) {
  const bool isNew = IsNew();
  ShowIsNew(ObjectTypeToName(ObjType()), Caption);
  SetPageVisible(tabGrant, !isNew && GrantPage);
  SetPageVisible(tabCross, !isNew);
  if (isNew) txtName->setFocus();
}

// An existing object opened on another page than the source leaves the focus where it is.
void TqoProgramEditor::FormShow() {
  if (IsNew())
    txtName->setFocus();
  else if (SourceActive())
    txtSource->setFocus();
}

// ---- Compile and delete ----

bool TqoProgramEditor::CheckNameAndSchema() {
  // Takes over the edit still open in the focused field, so that the checks below see the current
  // text. A name of blanks only counts as empty.
  PostActiveControl();
  if (TrimBlanks(NameText()).isEmpty()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    return false;
  }
  if (TrimBlanks(SchemaText()).isEmpty()) {
    ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
    cmbSchema->setFocus();
    return false;
  }
  return true;
}

bool TqoProgramEditor::RunSourceText(const QStringList& Drop) {
  return RunCompileScript(Drop + SourceLines(), int(Drop.size()));
}

void TqoProgramEditor::RestateIfFound(const QStringList& Restate, const QString& Found,
                                      const QStringList& Params) {
  // The edited text may have created the object under another name; Found then returns no row and
  // nothing is restated.
  if (Restate.isEmpty()) return;
  TfrmObject* owner = Connection();
  TFDQuery* found = owner->OpenSQL(Found, Params);
  const bool again = !found->IsEmpty();
  found->Close();
  if (again) owner->ExecuteSQL(Restate, false);
}

void TqoProgramEditor::SaveScriptBefore(int Oid) {
  if (!IsNew()) Connection()->SaveBeforeSource(SchemaText(), NameText(), ObjType(), Oid, QString());
}

void TqoProgramEditor::CompileDone(int Oid) {
  ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
  Connection()->SaveAfterSource(SchemaText(), NameText(), ObjType(), Oid, QString());
  SetModified(false);
  BroadcastReload();
}

bool TqoProgramEditor::AskDelete(bool* Cascade) {
  TCheckList checks;
  if (Cascade) checks << qMakePair(QStringLiteral("CASCADE オプション"), Cascade);
  return ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) == IDYES;
}

void TqoProgramEditor::DropAndClose(const QString& Statement, bool Broadcast) {
  {
    // The inner block ends the hourglass before the message appears. When the statement throws,
    // the lines below are skipped and the window stays open.
    const TWaitCursor wait;
    Connection()->ExecuteSQL(Statement);
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  // Cleared before Close, so the window of a dropped object no longer counts as changed when it
  // closes.
  SetModified(false);
  if (Broadcast) BroadcastReload();
  Close();
}

// ---- The name fields ----

void TqoProgramEditor::FollowNameField(QObject* Sender, const TSkeleton& Skeleton,
                                       const TRename& Rename) {
  QStringList lines = SourceLines();
  if (TrimBlanks(lines.join(QLatin1Char('\n'))).isEmpty()) {
    txtSource->Lines().SetText(Skeleton(QuotedObjectName()).join(QLatin1Char('\n')));
    return;
  }
  const QStringList before = lines;
  // SaveValue is the text from when the field was entered, so it gives the old name. A sender that
  // is neither field changes nothing.
  if (Sender == cmbSchema)
    Rename(lines, true, QuoteObjectName(cmbSchema->SaveValue, UseLowerName()),
           QuoteObjectName(SchemaText(), UseLowerName()));
  else if (Sender == txtName)
    Rename(lines, false, QuoteName(this, txtName->SaveValue), QuoteName(this, NameText()));
  // Lines are compared by index, so Rename must edit them in place and keep their number.
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i] != before[i]) txtSource->Lines().SetStrings(int(i), lines[i]);
}

// ---- Script output ----

void TqoProgramEditor::EndScript(const QStringList& Lines, QIODevice& Stream) {
  WriteScript(Lines, Stream);
  SetModified(false);
  // Abort leaves by an exception, so the writing and the cleared flag have to come before it.
  Abort();
}
