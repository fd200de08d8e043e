/*
 * Shows, scripts, recreates and drops a synonym through one window whose fields double as query
 * parameters and as the source of the SQL text. Both ways in, Create and GetScript, fill the
 * queries first, then put schema and name into the fields, then run ShowDefine, which depends on
 * both. ShowDefine reads the target's schema, name and link, and keeps the kinds and identifiers
 * found under that name for actOpenExecute to use later. Compile goes the other way and turns the
 * fields, or the text on the source page, into statements. The IsNew and Modified states decide
 * which fields are open to editing and when the target can be opened.
 */
#include "editors/objects/fsynonym.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qosub_caption.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("SYNONYM");
// Compared case-sensitively with the schema text, both to tick the public box and to choose the
// form of the DROP statement.
const QString kPublic = QStringLiteral("public");

// The caption text of the synonym Schema.Name: schema "." name " @ " database "/" server ":"
// port.
QString SynonymCaption(TfrmObject* Owner, const QString& Schema, const QString& Name) {
  const auto param = [Owner](const char* name) {
    return Owner ? Owner->dbsMain->Params.Values(QLatin1String(name)) : QString();
  };
  const TRecParam rec =
      MakeRecParam(param("Server"), param("Database"), Schema, param("Port"), param("User_Name"),
                   param("Password"), Name, QString(), QString());
  // ChangedIsNew sets this text as the window title and Create looks for an open window by it, so
  // both must keep getting it from here.
  return kTitle + QStringLiteral(" - ") + FormatWindowCaption(rec, 4, false);
}

// The kinds the target look-up reads, in its order: code, head and condition.
struct TTargetKind {
  int Code;
  const char* Head;
  const char* Condition;
};
// TargetSQL joins these pieces as plain text, so the aliases in a condition (TblNsp, N, Nms and so
// on) must match the ones GetCatalogFromClause uses for the same code. The heads share two columns
// in the same order, because the parts are combined by UNION and ShowDefine reads them by
// position.
const TTargetKind kTargetKinds[] = {
    {ot::Table, "SELECT 'TABLE' AS \"OBJECT_TYPE\", TblInf.oid AS \"OBJECT_OID\" ",
     "AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME "},
    {ot::View, "SELECT 'VIEW' AS \"OBJECT_TYPE\", TblInf.oid AS \"OBJECT_OID\" ",
     "AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME "},
    {ot::Sequence, "SELECT 'SEQUENCE' AS \"OBJECT_TYPE\", C.oid AS \"OBJECT_OID\" ",
     "AND N.nspname = :SCHEMA AND C.relname = :TBLNAME "},
    {ot::Procedure, "SELECT 'PROCEDURE' AS \"OBJECT_TYPE\", Prc.oid AS \"OBJECT_OID\" ",
     "AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME "},
    {ot::Function, "SELECT 'FUNCTION' AS \"OBJECT_TYPE\", Prc.oid AS \"OBJECT_OID\" ",
     "AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME "},
    {ot::Type, "SELECT 'TYPE' AS \"OBJECT_TYPE\", T.oid AS \"OBJECT_OID\" ",
     "AND N.nspname = :SCHEMA AND T.typname = :TBLNAME "},
};

// These words must match the OBJECT_TYPE literals of the target look-up: ShowDefine shows a single
// result as the type only if it is found here.
const QStringList kTypeItems = {QStringLiteral("TABLE"),     QStringLiteral("VIEW"),
                                QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),
                                QStringLiteral("TYPE"),      QStringLiteral("SEQUENCE"),
                                QStringLiteral("SYNONYM")};

}  // namespace

const QString TfrmSynonym::SeveralTargets = QStringLiteral("(複数の参照先があります)");

// ---- Creation ----

TfrmSynonym::TfrmSynonym(TfrmObject* AOwner)
    : TqoObjectEditor(AOwner, kTitle, QStringLiteral("SYNONYM"), 11500, QSize(740, 320)) {
  setObjectName(QStringLiteral("frmSynonym"));
  // Both queries are still without text here. InitQueries supplies it and has to run before
  // ShowDefine opens them.
  qrySynonym = NewQuery("qrySynonym");
  qryObj = NewQuery("qryObj");
  CreateComponents();
}

void TfrmSynonym::CreateComponents() {
  // Every name field takes capitals, unless the name-case option keeps the case as typed.
  txtName->SetCharCase(ecUpperCase);
  actOpen = new QAction(QStringLiteral("参照(&O)"), this);
  actOpen->setObjectName(QStringLiteral("actOpen"));
  actOpen->setToolTip(QStringLiteral("シノニムの実態を表示します。"));
  actOpen->setStatusTip(actOpen->toolTip());
  if (frmMain) frmMain->SetImageIndex(actOpen, ot::Synonym);
  connect(actOpen, &QAction::triggered, this, Guarded([this](bool) { actOpenExecute(); }));
  tolCmd->insertAction(actDelete, actOpen);
  // The tool bar makes the button when the action is inserted, so the width can be set only after
  // that.
  if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actOpen)))
    button->setFixedWidth(78);
  mnuObject->insertAction(actDelete, actOpen);

  lblOwner = new QLabel(QStringLiteral("スキーマ"), pnlName);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbSchema = new TqoComboBox(pnlName);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->SetCharCase(ecUpperCase);
  cmbSchema->setMinimumWidth(140);
  lblOwner->setBuddy(cmbSchema);
  if (auto* row = qobject_cast<QHBoxLayout*>(pnlName->layout())) {
    row->insertWidget(0, lblOwner);
    row->insertWidget(1, cmbSchema, 1);
  }
  MoveNamePanelBelowToolBar();

  const auto combo = [this](const char* name, bool sorted) {
    auto* box = new TqoComboBox(tabDefine);
    box->setObjectName(QLatin1String(name));
    box->SetCharCase(ecUpperCase);
    box->setMinimumWidth(240);
    box->setMaxVisibleItems(20);
    if (sorted) box->setInsertPolicy(QComboBox::InsertAlphabetically);
    return box;
  };
  chkPublic = new TqoCheckBox(QStringLiteral("パブリック"), tabDefine);
  chkPublic->setObjectName(QStringLiteral("chkPublic"));
  cmbTableOwner = combo("cmbTableOwner", true);
  cmbType = combo("cmbType", false);
  cmbType->addItems(kTypeItems);
  // Adding items to an empty combo box selects the first one. Index -1 undoes that, so TABLE does
  // not appear as the type before a target is known.
  cmbType->setCurrentIndex(-1);
  cmbTableName = combo("cmbTableName", true);
  cmbDBLink = combo("cmbDBLink", true);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setVerticalSpacing(6);
  int row = 0;
  grid->addWidget(chkPublic, row++, 1);
  const auto line = [&](const char* name, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, tabDefine);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row++, 1, Qt::AlignLeft);
  };
  line("lblTableOwner", QStringLiteral("スキーマ"), cmbTableOwner);
  line("lblType", QStringLiteral("タイプ"), cmbType);
  line("lblTableName", QStringLiteral("オブジェクト"), cmbTableName);
  line("lblDBLink", QStringLiteral("ＤＢリンク"), cmbDBLink);
  grid->setColumnStretch(1, 1);
  // row is 5 here: the check box took row 0 and the four labelled fields rows 1 to 4. The stretch
  // goes to this empty row, so spare height gathers below the fields.
  grid->setRowStretch(row, 1);
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->addLayout(grid);

  const auto changed = [this](const QString&) { OnChange(); };
  // Text set by code raises this signal just as typing does, so OnChange also runs while
  // ShowDefine fills the fields.
  for (TqoComboBox* box : {cmbSchema, cmbTableOwner, cmbType, cmbTableName, cmbDBLink})
    connect(box, &QComboBox::currentTextChanged, this, Guarded(changed));
  connect(chkPublic, &TqoCheckBox::Click, this, Guarded([this] { chkPublicClick(); }));

  // The connections below capture this lambda by value, since the local variable is gone by the
  // time a list drops down.
  const auto schemas = [this](TqoComboBox* box) {
    if (!OwnerForm()) return;
    QStringList names;
    OwnerForm()->GetSchemaInfo(names, true);
    // Clearing the box also empties its edit text, so the text is kept and put back. The signals
    // are blocked meanwhile, because refilling a list must not count as an edit.
    const QString text = box->currentText();
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(names);
    box->setEditText(text);
  };
  connect(cmbSchema, &TqoComboBox::DropDown, this,
          Guarded([this, schemas] { schemas(cmbSchema); }));
  connect(cmbTableOwner, &TqoComboBox::DropDown, this,
          Guarded([this, schemas] { schemas(cmbTableOwner); }));
  connect(cmbTableName, &TqoComboBox::DropDown, this, Guarded([this] {
            TfrmObject* owner = OwnerForm();
            // The list is read for one kind at a time. With a blank type or SeveralTargets there
            // is no kind to ask for, and the list stays as it was.
            if (!owner || kTypeItems.indexOf(cmbType->currentText()) < 0) return;
            QString schema = cmbTableOwner->currentText();
            // The default schema stands in for a blank one in this look-up alone; the field itself
            // stays blank.
            if (schema.trimmed().isEmpty())
              schema = owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
            QStringList names;
            owner->GetObject(names, schema, cmbType->currentText());
            const QString text = cmbTableName->currentText();
            const QSignalBlocker blocker(cmbTableName);
            cmbTableName->clear();
            cmbTableName->addItems(names);
            cmbTableName->setEditText(text);
          }));
  connect(cmbDBLink, &TqoComboBox::DropDown, this, Guarded([this] {
            if (!OwnerForm()) return;
            QStringList names;
            OwnerForm()->GetDBLink(names);
            const QString text = cmbDBLink->currentText();
            const QSignalBlocker blocker(cmbDBLink);
            cmbDBLink->clear();
            cmbDBLink->addItems(names);
            cmbDBLink->setEditText(text);
          }));
}

TfrmSynonym* TfrmSynonym::Create(TfrmObject* AOwner, const QString& Schema,
                                 const QString& ObjectName, TOpenMode OpenMode,
                                 const QString& TableSchema, const QString& TableName,
                                 const QString& ObjectType) {
  // The check comes before the form is built, so an abort here leaves nothing to clean up.
  AbortIfWindowOpen<TfrmSynonym>(SynonymCaption(AOwner, Schema, ObjectName));
  // Owned here until the window is shown: if ShowDefine aborts because the synonym is not found,
  // the half-built form is destroyed.
  std::unique_ptr<TfrmSynonym> form(new TfrmSynonym(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetObjType(ot::Synonym);
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->chkPublic->setChecked(Schema == kPublic);
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  // Must come before ShowDefine, which reads the stored synonym only when IsNew is false.
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  // The proposal is filled in after ShowDefine because that call blanks the target fields. The
  // synonym takes its target's name: for table ORDERS in SALES, both the name and the object field
  // show ORDERS.
  if (form->IsNew()) {
    form->txtName->setText(TableName);
    form->cmbTableOwner->setEditText(TableSchema);
    form->cmbTableName->setEditText(TableName);
    form->cmbType->setEditText(ObjectType);
    // A synonym proposed for an object is a change waiting to be made.
    form->SetModified(!TableName.isEmpty());
    form->UpdateActions();
  }
  form->Show();
  return form.release();
}

// Reads the synonym through a form that is not shown, so the script comes from the same ShowDefine
// and GetSourceCreate as the window's own source text.
void TfrmSynonym::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                            QIODevice& Stream) {
  std::unique_ptr<TfrmSynonym> form(new TfrmSynonym(AOwner));
  form->InitForm();
  form->SetObjType(ot::Synonym);
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->chkPublic->setChecked(Schema == kPublic);
  // Has to be set before ShowDefine: it makes that call fill the source text although the
  // definition page is the current one, and keeps a missing synonym from raising a message box.
  form->SourceMode = smText;
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  WriteScript(form->SourceLines(), Stream);
  // The script is in the stream by now. Callers must not count on a normal return; the form is
  // freed on the way out.
  Abort();
}

// ---- Statements ----

QString TfrmSynonym::SynonymSQL() {
  // ShowDefine reads these columns by position: 0 is the target's schema, 1 its name, 2 the link.
  // The test on Nms.nspname drops rows without a namespace, so the LEFT JOIN gives the same rows
  // as an inner join.
  return QStringLiteral(
      "SELECT Syn.synobjschema, Syn.synobjname, Syn.synlink FROM pg_catalog.pg_synonym AS Syn "
      "LEFT JOIN pg_catalog.pg_namespace AS Nms ON  Syn.synnamespace =  Nms.oid WHERE Nms.nspname "
      "= :AOWNER "
      "AND Syn.synname = :ANAME");
}

// Builds one SELECT per kind and joins them, so a single query finds whatever bears the name. A
// table and a function with the same name give two rows. UNION merges identical rows, but
// overloads of a function have different oids and keep a row each.
QString TfrmSynonym::TargetSQL(int DBVer, bool IsEDB) {
  QStringList lines;
  for (const TTargetKind& kind : kTargetKinds) {
    QString from, where;
    // Only functions are told apart by the EnterpriseDB kind column here.
    GetCatalogFromClause(kind.Code, from, where, DBVer, kind.Code == ot::Function && IsEDB);
    lines << QLatin1String(kind.Head) + from + u' ' + where + u' ' + QLatin1String(kind.Condition) +
                 QStringLiteral("UNION ");
  }
  QString from, where;
  GetCatalogFromClause(ot::Synonym, from, where, DBVer, false);
  // This part ends the chain, so no UNION follows it. It covers a synonym that points to another
  // synonym, and it writes its own WHERE instead of using the one returned in where.
  lines << QStringLiteral("SELECT 'SYNONYM' AS \"OBJECT_TYPE\", Syn.oid AS \"OBJECT_OID\" ") +
               from + QStringLiteral(" WHERE Nms.nspname = :SCHEMA AND Syn.synname = :TBLNAME ");
  return lines.join(u'\n');
}

void TfrmSynonym::InitQueries() {
  qrySynonym->SQL.SetText(SynonymSQL());
  TfrmObject* owner = OwnerForm();
  // Without an owner, version 0 and false still give the query a text.
  qryObj->SQL.SetText(owner ? TargetSQL(owner->DBVer, owner->g_bPostgresPlus)
                            : TargetSQL(0, false));
}

QString TfrmSynonym::SchemaText() const {
  return cmbSchema->currentText();
}

// Works from the fields and not from the catalog, so it includes edits not yet compiled. The type
// field is left out because the statement identifies its target by schema, name and link.
QStringList TfrmSynonym::GetSourceCreate() const {
  TSynonymText text;
  text.Schema = SchemaText();
  text.Name = txtName->text();
  text.Public = chkPublic->isChecked();
  text.TargetSchema = cmbTableOwner->currentText();
  text.TargetName = cmbTableName->currentText();
  text.DBLink = cmbDBLink->currentText();
  TObjectTextOptions options = TextOptionsOf(this);
  options.Typed = IsNew();
  return SynonymCreateText(text, options);
}

QStringList SynonymCreateText(const TSynonymText& Text, const TObjectTextOptions& Options) {
  TObjectTextOptions own = Options;
  own.DefaultSchema = Text.Schema;
  // Quoting aside, and with the schema written out, target hr, emp and link rem give hr.emp@rem. A
  // link made of blanks counts as none and adds nothing.
  QString target = own.SchemaPrefix(Text.TargetSchema) + own.QuoteEdited(Text.TargetName);
  if (!Text.DBLink.trimmed().isEmpty()) target += u'@' + own.QuoteEdited(Text.DBLink);
  // The public form has no schema in front of the name. Text.Schema still matters there, as the
  // default schema when the target's prefix is made.
  const QString head = Text.Public
                           ? QStringLiteral("CREATE PUBLIC SYNONYM ") + own.QuoteEdited(Text.Name)
                           : QStringLiteral("CREATE SYNONYM ") + own.SchemaPrefix(Text.Schema) +
                                 own.QuoteEdited(Text.Name);
  return {head, QStringLiteral(" FOR ") + target, StatementEnd};
}

// Goes by the schema text, not by the check box. The whole statement must stay in the first
// element, because actDeleteExecute runs that element alone, without the terminator.
QStringList TfrmSynonym::GetSourceDrop() const {
  if (SchemaText() == kPublic)
    return {QStringLiteral("DROP PUBLIC SYNONYM ") + QuotedName(), StatementEnd};
  return {QStringLiteral("DROP SYNONYM ") + Quoted(SchemaText()) + u'.' + QuotedName(),
          StatementEnd};
}

// ---- Reading ----

void TfrmSynonym::ShowDefine() {
  TWaitCursor wait;
  // Runs on every way out, the Abort below included. Filling the fields counts as a change, so
  // Modified is cleared only after the last of them is set, and the actions are then updated to
  // match.
  struct TDone {
    TfrmSynonym* form;
    ~TDone() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } done{this};

  L_wObjType.clear();
  L_wObjOID.clear();
  // Blanked first so that nothing from an earlier read remains: a new synonym starts empty, and
  // the type stays blank when the look-up finds no object.
  for (TqoComboBox* box : {cmbTableOwner, cmbTableName, cmbDBLink, cmbType}) box->setEditText({});
  if (!IsNew()) {
    TQueryCloser closer(qrySynonym);
    qrySynonym->ParamByName(QStringLiteral("AOWNER")).SetAsString(SchemaText());
    qrySynonym->ParamByName(QStringLiteral("ANAME")).SetAsString(txtName->text());
    qrySynonym->Open();
    // No row means there is no synonym of that name in that schema. The message depends on the
    // mode, but the call aborts either way.
    if (qrySynonym->Eof()) {
      if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
      Abort();
    }
    cmbTableOwner->setEditText(qrySynonym->Fields()[0]->AsString());
    cmbTableName->setEditText(qrySynonym->Fields()[1]->AsString());
    cmbDBLink->setEditText(qrySynonym->Fields()[2]->AsString());
  }
  {
    TQueryCloser closer(qryObj);
    qryObj->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbTableOwner->currentText());
    qryObj->ParamByName(QStringLiteral("TBLNAME")).SetAsString(cmbTableName->currentText());
    qryObj->Open();
    for (; !qryObj->Eof(); qryObj->Next()) {
      // Both lists grow together, so an index into one is valid for the other.
      L_wObjType << qryObj->Fields()[0]->AsString();
      L_wObjOID << qryObj->Fields()[1]->AsString();
    }
  }
  // One row shows its kind. Several rows show SeveralTargets even if they are of one kind: two
  // overloads of a function give FUNCTION twice. No rows leave the type blank.
  if (L_wObjType.size() == 1 && kTypeItems.contains(L_wObjType.constFirst()))
    cmbType->setEditText(L_wObjType.constFirst());
  else if (L_wObjType.size() > 1)
    cmbType->setEditText(SeveralTargets);
  for (TqoComboBox* box : {cmbSchema, cmbTableOwner, cmbType, cmbTableName, cmbDBLink}) box->Save();
  chkPublic->Save();
  // Comes last because the text is built from the fields filled above.
  if (SourceActive() || SourceMode == smText) FillSource(GetSourceCreate());
}

// ---- Actions ----

void TfrmSynonym::UpdateActions() {
  TqoObjectEditor::UpdateActions();
  // The kinds and identifiers found belong to the target as it was read. After an edit the fields
  // could name another object, so opening waits until the two agree again.
  actOpen->setEnabled(!Modified() && !IsNew());
}

void TfrmSynonym::ChangedIsNew() {
  TqoObjectEditor::ChangedIsNew();
  if (!IsNew()) setWindowTitle(SynonymCaption(OwnerForm(), SchemaText(), txtName->text()));
  // The DROP statement is built from the current fields, so schema and public state are locked
  // once the synonym exists; otherwise a change would drop a different synonym.
  chkPublic->setEnabled(IsNew());
  cmbSchema->setEnabled(IsNew() && !chkPublic->isChecked());
  UpdateActions();
}

// Ticking the box forces the schema to "public". Clearing it brings in the connection's default
// schema, not the one entered before.
void TfrmSynonym::chkPublicClick() {
  cmbSchema->setEnabled(!chkPublic->isChecked() && IsNew());
  if (chkPublic->isChecked())
    cmbSchema->setEditText(kPublic);
  else if (OwnerForm())
    cmbSchema->setEditText(OwnerForm()->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")));
  OnChange();
}

void TfrmSynonym::Compile(QObject* /*Sender*/) {
  PostActiveControl();
  if (txtName->IsNull()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    Abort();
  }
  if (cmbSchema->IsNull()) {
    ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
    cmbSchema->setFocus();
    Abort();
  }
  // The target name is needed only when the statement is built from the fields. On the source page
  // the text itself is used.
  if (!SourceActive() && cmbTableName->IsNull()) {
    ShowMessageBox(QStringLiteral("オブジェクト名を入力して下さい。"), MB_ICONWARNING);
    cmbTableName->setFocus();
    Abort();
  }
  QStringList lines;
  // The generated CREATE has no OR REPLACE, so an existing synonym has to be dropped first. With
  // both built from the fields, the list holds two entries for the drop followed by three for the
  // create.
  if (!IsNew()) lines << GetSourceDrop();
  lines << (SourceActive() ? SourceLines() : GetSourceCreate());
  if (NothingToCompile(lines)) return;
  // A public synonym lives in the schema "public": the window reads it from there afterwards.
  ExecuteChange(lines, txtName->text(), ot::Synonym, {}, SchemaText(), [this] {
    if (chkPublic->isChecked()) cmbSchema->setEditText(kPublic);
  });
}

void TfrmSynonym::actOpenExecute() {
  // The kinds were looked up in the connected database, so they say nothing about an object behind
  // a link.
  if (!cmbDBLink->currentText().isEmpty()) {
    ShowMessageBox(QStringLiteral("データベースリンクを使用したシノニムについては、\r\n"
                                  "参照オブジェクトを開くことは出来ません。"),
                   MB_ICONWARNING);
    return;
  }
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // Opens one editor per row: a table and two overloads of a function make three. With no rows
  // nothing opens.
  for (qsizetype i = 0; i < L_wObjType.size(); ++i) {
    const int kind = NameToObjectType(L_wObjType.at(i));
    // Overloads share a name, so routines are told apart by oid; other kinds pass -1. An oid is an
    // unsigned 32-bit number, so it is parsed as one and its bits kept in the int: 3000000000
    // becomes -1294967296, where toInt would fail and give 0.
    const int oid =
        kind == ot::Procedure || kind == ot::Function ? int(L_wObjOID.value(i).toUInt()) : -1;
    owner->OpenObject(kind, cmbTableOwner->currentText(), cmbTableName->currentText(),
                      AppOption.OpenMode, false, 0, oid, QString());
  }
}

void TfrmSynonym::actDeleteExecute() {
  // The second button, No, is the default, so pressing Enter does not delete.
  if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  {
    // The block ends the wait cursor's life before the closing message is shown.
    TWaitCursor wait;
    TfrmObject* owner = OwnerForm();
    owner->ExecuteSQL(GetSourceDrop().constFirst());
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  SetModified(false);
  Close();
}
