/*
 * Drives the editor window of one stored procedure, function, package or type, from opening
 * through compiling to printing, saving and dropping. Create hands back a window that stays, while
 * GetScript uses a short-lived one just to collect the CREATE text. Both set the oid and the mode
 * before the text is asked for. The oid, argument types and signature kept as members describe the
 * object as it was read, and later commands rely on them, so Compile closes the window once the
 * signature differs. The text's modified flag decides whether Compile drops an existing type and
 * makes it again.
 */
#include "editors/objects/fsource.h"
#include "editors/objects/objecttext.h"

#include "controls/fprint.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/fsample.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_args.h"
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
#include <QToolButton>

#include <memory>

namespace {

// Only these two kinds can share a name and differ by arguments, so callers use this to decide
// whether argument types are read and go into the caption.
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
    : TqoProgramEditor(AOwner, QStringLiteral("SOURCE")) {
  setWindowTitle(QStringLiteral("SOURCE"));
  // The kind has to be set before CreateComponents, which reads it back for the object menu and
  // for showing the sample button.
  SetObjType(ObjectType);
  SetHelpContext(this, HelpContextOfKind(ObjectType));
  CreateComponents();
}

TfrmSource::~TfrmSource() = default;

void TfrmSource::CreateComponents() {
  resize(720, 520);
  // The actions come first: the menus and the command bar below take their pointers, which are
  // null until created here.
  CreateStandardActions();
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
  actSample =
      NewAction("actSample", QStringLiteral("サンプル"),
                QStringLiteral("サンプルコードを表示します。"), 99, [this] { actSampleExecute(); });

  CreateObjectMenu(ObjectTypeToName(ObjType()),
                   {actCompile, actDelete, nullptr, actPrint, actSave});

  popOutput = new QMenu(this);
  popOutput->setObjectName(QStringLiteral("popOutput"));
  popOutput->addAction(actPrint);
  popOutput->addAction(actSave);

  CreateCommandBar([this] {
    btnExec = tolCmd->AddButton(actExec, "btnExec");
    btnOutput = tolCmd->AddButton(actOutput, "btnOutput");
    btnOutput->setMenu(popOutput);
    // The arrow opens the menu by itself, while a click on the button triggers actOutput, whose
    // handler opens the same menu.
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
  });
  tolCmd->AddSeparator();
  tolCmd->AddWidget(CreateNamePanel(tolCmd));
  btnSep2 = tolCmd->AddSeparator("btnSep2");
  btnSample = tolCmd->AddButton(actSample, "btnSample", 0);
  btnSample->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The sample texts are those of the program kinds.
  btnSample->setVisible(HasSample(ObjType()));
  // The separator is hidden along with the button, or the bar would end in a separator with
  // nothing after it.
  btnSep2->setVisible(HasSample(ObjType()));

  CreatePages();
  AddPage("tabSource", QStringLiteral("ソース"));
  CreateGrantAndCrossPages();
  SetInitialPage(tabSource);

  qrySource = new TFDQuery(this);
  qrySource->setObjectName(QStringLiteral("qrySource"));
  // This query must exist before InitQueries runs, because Create reads the argument types through
  // it first.
  qryFunction = new TFDQuery(this);
  qryFunction->setObjectName(QStringLiteral("qryFunction"));
  LayOutFrame(tolCmd);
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
  // The pointer owns the window until release() at the end, so a step that throws in between
  // destroys the half-built window.
  std::unique_ptr<TfrmSource> form(new TfrmSource(AOwner, ObjectType));
  form->InitForm();
  // An empty name means a new object, which has no arguments to read yet.
  if (IsRoutine(ObjectType) && !ObjectName.isEmpty()) {
    FncArgArray args;
    if (GetFunctionArguments(quint32(p_intOID), form->qryFunction, args, form->ServerVersion()))
      FormatArgumentList(args, 5, form->DefaultSchema(), form->L_strTypLst, form->UseLowerName());
  }
  // The argument types had to be read before this, since they are part of a routine's caption:
  // f(integer) and f(text) count as two windows, not one. The test comes before the object is
  // loaded, so a duplicate costs no further reading.
  AbortIfWindowOpen<TfrmSource>(WindowCaption(AOwner, ObjectType, Schema, ObjectName,
                                              form->L_strTypLst, IsRoutine(ObjectType) ? 5 : 4));
  form->InitQueries();
  form->L_intOID = p_intOID;
  form->SourceMode = smShow;
  form->ShowObject(Schema, ObjectName, OpenMode);
  return form.release();
}

void TfrmSource::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           int ObjectType, QIODevice& Stream, int p_intOID) {
  // This form is never released and so goes away on leaving, normally or by an exception. There is
  // no test for an open window either, so a script can be written while the same object is being
  // edited.
  std::unique_ptr<TfrmSource> form(new TfrmSource(AOwner, ObjectType));
  form->InitForm();
  form->InitQueries();
  form->L_intOID = p_intOID;
  form->SourceMode = smText;
  // The schema and name are put straight into the fields, as ShowObject is not called here.
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  QStringList lines;
  form->GetSourceCreate(lines);
  form->EndScript(lines, Stream);
}

// ---- State ----

void TfrmSource::ChangedIsNew() {
  const bool routine = IsRoutine(ObjType());
  ShowNewOrExisting(WindowCaption(OwnerForm(), ObjType(), SchemaText(), NameText(),
                                  routine ? L_strTypLst : QString(), routine ? 5 : 4),
                    // Types have privileges of their own from 9.2 on.
                    !(ObjType() == ot::Type && ServerVersion() < 90200));
  UpdateActions();
}

void TfrmSource::UpdateActions() {
  // Running passes the oid and not the text, so edits that are not compiled would have no effect
  // on what runs. Deleting needs only an object that exists, whether its text was edited or not.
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
  TqoProgramEditor::OnChange();
  // A new name or schema changes what a compile creates, also of an unchanged type text.
  if (txtSource) txtSource->SetModified(true);
}

void TfrmSource::ShowDefine() {
  const TReadScope scope(this);
  ShowSourceText();
  // From 9.2 a type's privileges are read whatever page is shown.
  const bool typeGrants = ObjType() == ot::Type && ServerVersion() >= 90200;
  // Overloads are told apart by their argument types (procedures from 11 on).
  const bool edb = OwnerForm() && OwnerForm()->g_bPostgresPlus;
  // A procedure on server 10 without EDB gets an empty list here, on server 11 its argument types.
  const bool arguments = ObjType() == ot::Function ||
                         (ObjType() == ot::Procedure && (edb || ServerVersion() >= 110000));
  ShowPageFrames(L_intOID, L_strTypLst, L_strDataType, arguments ? L_strTypLst : QString(),
                 typeGrants);
}

quint32 TfrmSource::CodeAssistRoutineOid() const {
  // An oid has 32 unsigned bits but is held in an int: 3000000000 is stored as -1294967296, and
  // the cast gives it back. A negative member is therefore not a sign of a missing oid.
  return quint32(L_intOID);
}

// ---- Compile ----

void TfrmSource::Compile(QObject* Sender) {
  if (!CheckNameAndSchema()) return;
  TfrmObject* owner = Connection();
  const QString schema = SchemaText();
  const QString name = NameText();
  const bool isType = ObjType() == ot::Type;
  SaveScriptBefore(L_intOID);

  // A type cannot be replaced: an existing one is dropped first. Its text runs only when it
  // was changed.
  const bool recreate = isType && !IsNew() && txtSource->Modified();
  const QString object = QuotedObjectName(true);
  // What the dropped type had besides its text, taken before it is dropped.
  const QStringList restate =
      recreate ? OwnerAndPrivilegeLines(owner, QStringLiteral("TYPE"), object, FOwner, schema, name,
                                        QStringLiteral("TYPE"), QString())
               : QStringList();
  if (!isType || recreate) {
    // The DROP is handed over together with the text instead of being run on its own; otherwise a
    // text that fails would leave the type already gone.
    const QStringList drop =
        recreate ? QStringList{QStringLiteral("DROP TYPE ") + object, QStringLiteral(";")}
                 : QStringList();
    // On failure the text stays marked as modified, the window stays open and no privilege
    // statement is sent.
    if (!RunSourceText(drop)) return;
  }

  // A re-created type gets back its owner and privileges, when the text made it again under
  // its name; otherwise the privilege page's changes apply.
  if (recreate) {
    RestateIfFound(
        restate,
        QStringLiteral(
            "SELECT 1 FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = "
            "t.typnamespace WHERE n.nspname = :SCHEMA AND t.typname = :NAME"),
        {schema, name});
  } else {
    // For an existing type with unchanged text, this branch is all that is sent to the server.
    QStringList privileges;
    fraGrant->GetSource(privileges);
    owner->ExecuteSQL(privileges, false);
  }

  CompileDone(L_intOID);
  // Without this reset, the next compile would drop and make the type again although its text had
  // not changed since.
  txtSource->SetModified(false);
  if (IsNew()) {
    Close();
    return;
  }
  // Changing f(integer) to f(text) makes a second function on the server, while the oid and
  // argument types held here still mean the first. Going on would delete or run the wrong one.
  // Changes inside the body do not count, as the signature ends before it.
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
  // A procedure's DROP takes no CASCADE.
  if (!AskDelete(ObjType() != ot::Procedure ? &cascade : nullptr)) return;
  // The argument types are those read on opening, not those in the edited text, so the DROP names
  // the overload that the window was opened for.
  const QString sql = SourceDropStatement(ObjType(), QuotedObjectName(), L_strTypLst, cascade);
  if (!sql.isEmpty()) DropAndClose(sql, true);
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
  // Ends the print job also when PrintSource throws. It is declared after BeginPrint, so a job
  // that failed to begin is not ended. RunGuarded is needed because an exception leaving a
  // destructor terminates the program.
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
  // The extension is added after the name is cleaned; public and f suggest public.f.sql.
  dialog.selectFile(SanitizeFileName(SchemaText() + u'.' + NameText()) + QStringLiteral(".sql"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  txtSource->Lines().WriteBOM = false;
  txtSource->Lines().SaveToFile(path, int(GetFileEncoding()));
  ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
  // Set only after the file was written, so a cancelled dialog or a save that throws keeps the
  // former folder.
  AppOption.FileDir = QFileInfo(path).absolutePath() + u'/';
}

void TfrmSource::actSampleExecute() {
  TfrmSample::ShowWindow(this, ObjType());
}
