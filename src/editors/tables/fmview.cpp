/*
 * Edits one materialized view: it loads the catalog facts into the page controls, turns what
 * changed into DDL lines and runs them in a transaction. ShowKindDefine fills the storage page,
 * and GetSourceCreate later compares that page with its saved values to write ALTER statements, or
 * writes the whole CREATE text for the source page. Compile takes its lines from the active page.
 * For the source page of an existing view it puts a drop before them and the result of
 * ReplayAfterRecreate after them, and that result has to be read while the old view still exists.
 * REFRESH and delete send their own statements without going through Compile.
 */
#include "editors/tables/fmview.h"

#include "editors/tables/fview.h"
#include "editors/tables/fview_columns.h"
#include "editors/tables/fview_text.h"

#include "controls/qostdctl.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "frames/rgrant.h"
#include "frames/rstorage.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Ends a statement as a list element of its own. Compile compares the last typed line with it.
const QString kEnd = QStringLiteral(";");

}  // namespace

// ---- Catalog statements ----

QString MViewDefinitionSQL() {
  // ShowKindDefine reads this result by position (2 is the tablespace name, 3 the TOAST table's
  // oid), so the order of the columns must stay. The tablespace is an outer join because
  // reltablespace is 0 for a view in the database's default tablespace; an inner join would lose
  // the whole row.
  return QStringLiteral(
      "SELECT       pg_catalog.pg_get_viewdef(CL.oid)     , CL.relispopulated     , TS.spcname     "
      ", "
      "CL.reltoastrelid FROM   pg_catalog.pg_class CL LEFT JOIN pg_catalog.pg_namespace   NS ON "
      "NS.oid = "
      "CL.relnamespace               LEFT JOIN pg_catalog.pg_tablespace  TS ON TS.oid = "
      "CL.reltablespace "
      "WHERE       NS.nspname = :SCHEMA  AND CL.relname = :NAME");
}

QString MViewCommentSQL() {
  return QStringLiteral("SELECT ") + CommentOf(QStringLiteral("C.oid"), "pg_class") +
         QStringLiteral(
             " FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace NS ON C.relnamespace = "
             "NS.oid WHERE "
             "C.relkind IN ('m') AND NS.nspname = :SCHEMA AND C.relname = :NAME");
}

// Built from the ordinary view's statement by exchanging the relation kind. If ViewColumnSQL spelt
// that condition differently, the replacement would match nothing and the statement would go on
// looking for ordinary views.
QString MViewColumnSQL() {
  QString sql = ViewColumnSQL();
  return sql.replace(QStringLiteral("CL.relkind = 'v'"), QStringLiteral("CL.relkind = 'm'"));
}

const TEditorValues TfrmMView::Values{ot::MView, QStringLiteral("MATERIALIZED VIEW"), 4,
                                      QStringLiteral("MATERIALIZED VIEW")};

// ---- Construction ----

TfrmMView::TfrmMView(TfrmObject* AOwner) : TqoViewForm(AOwner, Values) {
  // The data frame knows its editor by this name.
  setObjectName(QStringLiteral("frmMView"));
  CreateStandardActions();
  // Must exist before CreateCommandBar, which is given the pointer as it stands at that moment.
  // KindAction hands the same action to the base class.
  actSendCommand = NewAction("actSendCommand", QStringLiteral("最新(&A)"),
                             QStringLiteral("REFRESHコマンドを送信します。"), 63,
                             [this] { actSendCommandExecute(); });
  CreateOutputActions();
  CreateMenu({actCompile, actDelete});
  CreateCommandBar({actCompile, actOutput, actDelete, actRefresh, actSendCommand, actExit});
  CreateNamePanel({nfSchema, nfName});
  tabStorage = CreateViewPages("tabStorage", QStringLiteral("領域情報"));
  CreateDefinePage();
  fraStorage = new TfraStorage(this);
  PlaceFrame(tabStorage, fraStorage);
  LayOut();
  qryMView = NewDefineQuery("qryMView");
}

void TfrmMView::CreateDefinePage() {
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  QHBoxLayout* comment = CreateCommentRow(tabDefine);
  comment->setContentsMargins(4, 2, 4, 2);
  page->addLayout(comment);
  AddColumnGrid(page);
}

// The button is unchecked before it is disabled, because the user could no longer clear a check
// left on it.
void TfrmMView::PrepareKind() {
  // The rows of a materialized view are not edited.
  fraDataPage->fraData->btnUpdate->setChecked(false);
  fraDataPage->fraData->btnUpdate->setEnabled(false);
}

void TfrmMView::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          QIODevice& Stream, const QString& NewSchema,
                          const QString& NewObjectName) {
  WriteViewScript(AOwner, true, false, Schema, ObjectName, Stream, NewSchema, NewObjectName);
}

// The texts share the parameters :SCHEMA and :NAME. qryMView is created at the end of the
// constructor, so this cannot run earlier.
void TfrmMView::InitQueries() {
  qryMView->SQL.SetText(MViewDefinitionSQL());
  qryComment->SQL.SetText(MViewCommentSQL());
  qryColumn->SQL.SetText(MViewColumnSQL());
}

void TfrmMView::UpdateActions() {
  TqoViewForm::UpdateActions();
  // The pointer stays null until the constructor has made the action, hence the test. A view that
  // is still new has nothing to refresh.
  if (actSendCommand) actSendCommand->setEnabled(!IsNew());
}

// ---- Loading ----

void TfrmMView::ShowKindDefine() {
  fraStorage->Init(SchemaText(), NameText());
  if (!IsNew()) {
    OpenForObject(qryMView);
    if (!qryMView->IsEmpty()) {
      fraStorage->cmbTBS->setEditText(qryMView->Fields()[2]->AsString());
      TRadioGroup* target = fraStorage->rdoVacuumTarget;
      // A reltoastrelid of 0 means that there is no TOAST table. The selector holds one entry or
      // two, and the counts are tested so that a reload neither adds the second entry twice nor
      // deletes one that is absent: with oid 16412 the first load goes from one entry to two, and
      // the next load leaves it alone.
      if (qryMView->Fields()[3]->AsString() != u"0") {
        if (target->Count() == 1) target->AddItem(QStringLiteral("トーストテーブル"));
      } else if (target->Count() == 2) {
        target->DeleteItem(1);
        // The deleted entry may have been the selected one, so the selection goes back to the
        // first.
        target->SetItemIndex(0);
      }
    }
    qryMView->Close();
    fraStorage->ShowDefine();
  }
  // Comes last, for a new view too, so that the saved state is taken after the loaded values are
  // in the controls.
  fraStorage->Save();
}

// ---- DDL ----

void TfrmMView::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  // The source names are taken before the TCopyNames object exists. SchemaText() and NameText()
  // are read again after it for the names to write, so for a copy the two pairs can differ.
  const QString sourceSchema = SchemaText();
  const QString sourceName = NameText();
  const TCopyNames copy(cmbSchema, txtName, CopySchema, CopyView);
  const QString qualified = QualifiedName();

  // Text mode and the source page get the complete CREATE text. Every other case falls through to
  // the ALTER and COMMENT statements for what was changed.
  if (SourceMode == smText || SourceActive()) {
    // The definition and the stored options are read from the materialized view itself, also
    // for a copy.
    std::vector<TViewFacts> read = ReadViewFacts(Connection(), true, sourceSchema, {sourceName},
                                                 NamesSchema(SchemaText(), DdlOptionsOf(*this)));
    // The view can be gone by now. Only the display mode says so, but both cases leave through
    // Abort, so front() is never called on an empty list.
    if (read.empty()) {
      if (SourceMode == smShow) DefinitionNotFound();
      Abort();
    }
    TViewFacts view = std::move(read.front());
    // The query text and stored options stay as read, while names, tablespace, comment and columns
    // come from the controls, so edits that are not compiled yet already show in the text.
    view.Schema = SchemaText();
    view.Name = NameText();
    view.Tablespace = fraStorage->cmbTBS->currentText();
    view.Comment = txtComment->text();
    view.Columns = GridColumns();
    TDdlOptions options = DdlOptionsOf(*this);
    // The storage page writes its clauses under the same rule as its own.
    options.StorageClauses = SourceMode == smText ? ScriptOption.Storage : true;
    Lines << ViewCreateSource(view, options, false);
    return;
  }

  if (fraStorage->IsChanged(ptNormal)) fraStorage->GetSourceAlterV(Lines);
  if (fraStorage->cmbTBS->currentText() != fraStorage->cmbTBS->SaveValue)
    Lines << QStringLiteral("ALTER MATERIALIZED VIEW ") + qualified +
                 QStringLiteral(" SET TABLESPACE ") + Quote(fraStorage->cmbTBS->currentText())
          << kEnd;
  // No value means that the comment was not touched. An empty string is different: the user
  // cleared the comment, and that is a change to write.
  const std::optional<QString> comment =
      txtComment->IsChanged() ? std::optional(txtComment->text()) : std::nullopt;
  Lines << ViewCommentChangeLines(true, qualified, comment, ChangedColumnComments(),
                                  DdlOptionsOf(*this));
}

// Carries no CASCADE, so PostgreSQL refuses the drop while other objects, such as views, depend on
// this one. actDeleteExecute adds CASCADE when the user chose it, after trimming the leading
// blank.
QString TfrmMView::GetSourceDrop() const {
  return QStringLiteral(" DROP MATERIALIZED VIEW ") +
         GetSchemaPrefix(SchemaText(), DefaultSchema()) + FormName(*this, NameText());
}

// Collects the index scripts first and the grants second. It reads the live catalogs, so Compile
// calls it before the drop is run, and an exception here leaves the view as it was.
QStringList TfrmMView::ReplayAfterRecreate() {
  QStringList lines;
  TfrmObject* owner = Connection();
  TFDQuery q;
  q.SetConnection(owner->dbsMain);
  q.SQL.SetText(
      QStringLiteral("SELECT IN_.nspname, I.relname FROM pg_catalog.pg_index X JOIN "
                     "pg_catalog.pg_class I ON I.oid = X.indexrelid "
                     "JOIN pg_catalog.pg_namespace IN_ ON IN_.oid = I.relnamespace JOIN "
                     "pg_catalog.pg_class M ON M.oid = X.indrelid "
                     "JOIN pg_catalog.pg_namespace MN ON MN.oid = M.relnamespace WHERE MN.nspname "
                     "= :SCHEMA AND M.relname "
                     "= :NAME ORDER BY I.relname"));
  q.ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  q.ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
  q.Open();
  // The names are gathered and the query closed before OutputScript is called, so q is not open
  // while the scripts are made.
  QList<QPair<QString, QString>> indexes;
  for (; !q.Eof(); q.Next()) indexes.append({q.Fields()[0]->AsString(), q.Fields()[1]->AsString()});
  q.Close();
  for (const auto& [schema, name] : indexes) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool written =
        owner->OutputScript(ot::Index, schema, name, buffer, QString(), QString(), -1, QString());
    const QString text = ScriptBufferText(buffer.data());
    // An index without a script stops the whole compile, since going on would drop the index and
    // never make it again.
    if (!written || TrimBlanks(text).isEmpty())
      throw Exception(QStringLiteral("「") + name +
                      QStringLiteral("」のスクリプトを作成できないため、再作成できません。"));
    lines << SplitLines(text);
  }
  // The privileges given on the object, as its access list holds them.
  q.SQL.SetText(QStringLiteral(
      "SELECT au.rolname, pg_catalog.array_to_string(cl.relacl, E'\\r\\n') FROM "
      "pg_catalog.pg_class cl JOIN "
      "pg_catalog.pg_namespace na ON cl.relnamespace = na.oid LEFT JOIN pg_catalog.pg_roles au ON "
      "cl.relowner = au.oid "
      "WHERE na.nspname = :SCHEMA AND cl.relname = :NAME AND cl.relacl IS NOT NULL"));
  q.ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  q.ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
  q.Open();
  // No row comes back when the access list is null. The object then has only its default
  // privileges, and nothing needs replaying.
  if (!q.IsEmpty()) {
    const QString ownerRole = q.Fields()[0]->AsString();
    const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
    // Runs parallel to the letters below: the same index gives the privilege name and its
    // access-list letter. The search is case-sensitive, which keeps "d" (DELETE) apart from "D"
    // (TRUNCATE).
    const QStringList names = {QStringLiteral("DELETE"),     QStringLiteral("INSERT"),
                               QStringLiteral("REFERENCES"), QStringLiteral("SELECT"),
                               QStringLiteral("TRIGGER"),    QStringLiteral("TRUNCATE"),
                               QStringLiteral("UPDATE"),     QStringLiteral("MAINTAIN")};
    // MAINTAIN ("m", the right to refresh) is in the lists of PostgreSQL 17 and later only.
    const QString letters = QStringLiteral("daxrtDwm");
    for (const QString& item :
         q.Fields()[1]->AsString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      QString grantee, privileges;
      SplitAclItem(item, ownerRole, grantee, privileges);
      if (grantee == ownerRole) continue;  // the owner's own rights come with the object
      for (qsizetype i = 0; i < letters.size(); ++i) {
        const qsizetype at = privileges.indexOf(letters[i]);
        if (at < 0) continue;
        // A star after a letter marks the grant option. For "r*w", SELECT is found at 0 with a
        // star behind it and gets WITH GRANT OPTION, while UPDATE at 2 ends the text and is
        // granted plainly.
        const bool option = at + 1 < privileges.size() && privileges[at + 1] == u'*';
        // An empty grantee stands for everyone. PUBLIC is a keyword here and must stay unquoted,
        // or it would name a role.
        lines << QStringLiteral("GRANT ") + names[i] + QStringLiteral(" ON ") + qualified +
                     QStringLiteral(" TO ") +
                     (grantee.isEmpty() ? QStringLiteral("PUBLIC") : Quote(grantee)) +
                     (option ? QStringLiteral(" WITH GRANT OPTION") : QString())
              << kEnd;
      }
    }
  }
  q.Close();
  return lines;
}

// ---- Compile ----

void TfrmMView::Compile(QObject* Sender) {
  Q_UNUSED(Sender);
  PostActiveControl();
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  QWidget* page = ActivePage();
  if (page == tabStorage) {
    try {
      fraStorage->Check();
    } catch (...) {
      return;
    }
  }
  QStringList lines;
  // The define and storage pages share one generator, so compiling either writes the changes of
  // both. A page with no branch here leaves the list empty.
  if (page == tabDefine || page == tabStorage)
    GetSourceCreate(lines);
  else if (page == tabGrant)
    fraGrant->GetSource(lines);
  else if (SourceActive())
    lines = SourceLines();
  if (NothingToCompile(lines, MB_ICONWARNING)) return;
  const bool recreate = SourceActive() && !IsNew();
  // Only the source text of a new view skips the preview. Declining the preview ends the compile
  // before anything is read for the replay or run.
  if (!(IsNew() && SourceActive()) && !TfrmDDLPreview::ShowWindow(lines, SchemaText(), NameText()))
    return;
  TfrmObject* owner = Connection();
  const QString schema = SchemaText();
  const QString name = NameText();
  QStringList script;
  if (recreate) {
    // What the drop takes with it comes back after the new definition.
    const QStringList replay = ReplayAfterRecreate();
    script << GetSourceDrop() << kEnd << lines;
    // The typed text may end without its ";" line; the replay must not run on into it.
    QString last;
    // Looks backwards past blank lines: for "AS SELECT 1", ";", "" it finds ";" and adds nothing,
    // and for "AS SELECT 1" alone it adds the missing end.
    for (qsizetype i = lines.size() - 1; i >= 0 && last.isEmpty(); --i) last = lines[i].trimmed();
    if (last != kEnd) script << kEnd;
    script << replay;
  } else {
    script = lines;
  }
  // One element may hold several lines, so the list is joined and split again to give one line per
  // element.
  script = SplitLines(script.join(u'\n'));
  // Called while the old definition is still in the catalogs. A new view has no earlier source.
  if (!IsNew()) owner->SaveBeforeSource(schema, name, ObjType(), -1, QString());
  TFDConnection* connection = owner->dbsMain;
  // DDL is transactional in PostgreSQL: if an index or a grant fails after the drop, the rollback
  // brings back the old view with its rows.
  connection->StartTransaction();
  try {
    owner->ExecuteSQL(script, false);
    connection->Commit();
  } catch (const std::exception& e) {
    RunGuarded([connection] { connection->Rollback(); });
    ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
    return;
  }
  ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
  // The change is committed by now, so a failure in the steps from here on cannot undo it.
  RunGuarded([&] { owner->SaveAfterSource(schema, name, ObjType(), -1, QString()); });
  // Must precede the reload, because ShowKindDefine queries the catalogs only when the view is not
  // new.
  SetIsNew(false);
  BroadcastReload();
  RunGuarded([this] { ReloadPage(); });
}

QStringList TfrmMView::SkeletonLines(const QString& Schema, const QString& Name) const {
  return {QStringLiteral("CREATE MATERIALIZED VIEW ") + QuoteObjectName(Schema) + u'.' +
              QuoteObjectName(Name),
          QStringLiteral("AS SELECT")};
}

void TfrmMView::actSendCommandExecute() {
  if (IsNew()) return;
  bool noData = false;
  // The second button is the default, so pressing Enter does not start a refresh. WITH NO DATA
  // empties the view and leaves it unreadable until a later refresh fills it.
  if (ShowCheckMessageBox(QStringLiteral("REFRESHコマンドを送信しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                          {{QStringLiteral("WITH NO DATA オプション"), &noData}}) != IDYES)
    return;
  {
    // The inner block ends the wait cursor before the message box opens.
    const TWaitCursor wait;
    Connection()->ExecuteSQL(QStringLiteral("REFRESH MATERIALIZED VIEW ") + QualifiedName() +
                             (noData ? QStringLiteral(" WITH NO DATA") : QString()));
  }
  ShowMessageBox(QStringLiteral("REFRESHコマンドを送信しました。"), MB_ICONINFORMATION);
  // A refresh changes the rows only, so no other page needs reading again.
  if (ActivePage() == tabData) ReloadPage();
}

// ---- Delete, print ----

void TfrmMView::actDeleteExecute() {
  if (IsNew()) return;
  bool cascade = false;
  if (!ConfirmDelete(&cascade)) return;
  RunDelete(GetSourceDrop().trimmed() + (cascade ? QStringLiteral(" CASCADE") : QString()), true);
}

void TfrmMView::actPrintExecute() {
  // Does nothing while there are edits that are not compiled, or for a view that is still new.
  if (Modified() || IsNew()) return;
  TqoViewForm::actPrintExecute();
}
