#include "editors/tables/fmview.h"

#include "editors/tables/fview.h"
#include "editors/tables/fview_columns.h"
#include "editors/tables/fview_text.h"
#include "editors/tables/openpage.h"
#include "editors/tables/scriptfacts.h"

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/qodatapage.h"
#include "editors/tables/qoobjreport.h"
#include "frames/fmemo.h"
#include "frames/rcross.h"
#include "frames/rdata.h"
#include "frames/rframes.h"
#include "frames/rgrant.h"
#include "frames/rstorage.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const QString kEnd = QStringLiteral(";");

}  // namespace

// ---- Catalog statements ----

QString MViewDefinitionSQL() {
  return QStringLiteral(
      "SELECT       pg_get_viewdef(CL.oid)     , CL.relispopulated     , TS.spcname     , "
      "CL.reltoastrelid FROM   pg_class CL LEFT JOIN pg_namespace   NS ON NS.oid = "
      "CL.relnamespace               LEFT JOIN pg_tablespace  TS ON TS.oid = CL.reltablespace "
      "WHERE       NS.nspname = :SCHEMA  AND CL.relname = :NAME");
}

QString MViewCommentSQL() {
  return QStringLiteral(
      "SELECT obj_description(C.oid, 'pg_class') FROM pg_class C LEFT JOIN pg_namespace NS ON "
      "C.relnamespace = NS.oid WHERE C.relkind IN ('m') AND NS.nspname = :SCHEMA AND C.relname = "
      ":NAME");
}

QString MViewColumnSQL() {
  QString sql = ViewColumnSQL();
  return sql.replace(QStringLiteral("CL.relkind = 'v'"), QStringLiteral("CL.relkind = 'm'"));
}

const TEditorValues TfrmMView::Values{ot::MView, QStringLiteral("MATERIALIZED VIEW"), 4,
                                      QStringLiteral("MATERIALIZED VIEW")};

// ---- Construction ----

TfrmMView::TfrmMView(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  // The data frame knows its editor by this name.
  setObjectName(QStringLiteral("frmMView"));
  resize(760, 560);
  CreateStandardActions();
  actSendCommand = NewAction("actSendCommand", QStringLiteral("最新(&A)"),
                             QStringLiteral("REFRESHコマンドを送信します。"), 63,
                             [this] { actSendCommandExecute(); });
  CreateOutputActions();
  CreateMenu({actCompile, actDelete});
  CreateCommandBar({actCompile, actOutput, actDelete, actRefresh, actSendCommand, actExit});
  CreateNamePanel({nfSchema, nfName});
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabData = AddPage("tabData", QStringLiteral("データ"));
  tabStorage = AddPage("tabStorage", QStringLiteral("領域情報"));
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  CreateDefinePage();
  fraDataPage = new TqoDataPage(this);
  fraDataPage->setObjectName(QStringLiteral("fraDataPage"));
  const auto place = [](QWidget* page, QWidget* frame) {
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(frame);
  };
  place(tabData, fraDataPage);
  fraStorage = new TfraStorage(this);
  place(tabStorage, fraStorage);
  fraGrant = new TfraGrant(this);
  place(tabGrant, fraGrant);
  fraCross = new TfraCross(this);
  place(tabCross, fraCross);
  LayOut();

  const auto query = [this](const char* name) {
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    return q;
  };
  qryMView = query("qryMView");
  qryComment = query("qryComment");
  qryColumn = query("qryColumn");

  connect(txtComment, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  OnControlExit(cmbSchema, [this] { SourceSkeleton(true); });
  OnControlExit(txtName, [this] { SourceSkeleton(false); });
}

void TfrmMView::CreateDefinePage() {
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* comment = new QHBoxLayout;
  comment->setContentsMargins(4, 2, 4, 2);
  comment->addWidget(new QLabel(QStringLiteral("コメント"), tabDefine));
  txtComment = new TqoStrEdit(tabDefine);
  txtComment->setObjectName(QStringLiteral("txtComment"));
  comment->addWidget(txtComment, 1);
  page->addLayout(comment);

  grdColumn = CreateViewColumnGrid(
      tabDefine, [this] { return Modified(); }, [this] { OnChange(); });
  page->addWidget(grdColumn, 1);
}

TfrmMView* TfrmMView::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                             TOpenMode OpenMode, int DefTopRecord) {
  AbortIfWindowOpen<TfrmMView>(ObjectCaption(AOwner, Values, Schema, QString(), ObjectName));
  std::unique_ptr<TfrmMView> form(new TfrmMView(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->FSavedSchema = Schema;
  form->FSavedName = ObjectName;
  form->fraDataPage->Setup(DefTopRecord, Schema, ObjectName);
  form->SetInitialPage(OpenModePage(
      OpenMode, {form->tabDefine, form->tabSource, form->tabData, form->tabCross, form->tabGrant}));
  // The rows of a materialized view are not edited.
  form->fraDataPage->fraData->btnUpdate->setChecked(false);
  form->fraDataPage->fraData->btnUpdate->setEnabled(false);
  form->SetIsNew(ObjectName.isEmpty());
  form->ReloadPage();
  form->SetReportList();
  form->Show();
  return form.release();
}

std::unique_ptr<TfrmMView> TfrmMView::CreateHidden(TfrmObject* AOwner, const QString& Schema,
                                                   const QString& ObjectName) {
  std::unique_ptr<TfrmMView> form(new TfrmMView(AOwner));
  form->InitForm();
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->SourceMode = smText;
  form->SetIsNew(false);
  return form;
}

void TfrmMView::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          QIODevice& Stream, const QString& NewSchema,
                          const QString& NewObjectName) {
  std::vector<TViewFacts> read;
  const TScriptFacts* store = TScriptFacts::Of(AOwner);
  if (const TViewFacts* view = store ? store->View(true, Schema, ObjectName) : nullptr)
    read.push_back(*view);
  else
    read = ReadViewFacts(AOwner, true, Schema, {ObjectName});
  if (!read.empty()) {
    TViewFacts& view = read.front();
    // A copy is written under its new names; the definition is the materialized view's own.
    if (!NewSchema.isEmpty() && !NewObjectName.isEmpty()) {
      view.Schema = NewSchema;
      view.Name = NewObjectName;
    }
    WriteScript(ViewCreateSource(view, ScriptDdlOptions(AOwner), false), Stream);
  }
  Abort();
}

void TfrmMView::InitQueries() {
  qryMView->SQL.SetText(MViewDefinitionSQL());
  qryComment->SQL.SetText(MViewCommentSQL());
  qryColumn->SQL.SetText(MViewColumnSQL());
}

// ---- New or existing ----

void TfrmMView::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  const bool exists = !IsNew();
  for (QWidget* page : {tabDefine, tabData, tabStorage, tabGrant, tabCross})
    SetPageVisible(page, exists);
  if (!exists) {
    SetInitialPage(tabSource);
    txtName->setFocus();
  }
  for (QAction* item : FReportItems)
    if (item->parent() == mnuObject) item->setEnabled(exists);
}

void TfrmMView::UpdateActions() {
  TqoTableForm::UpdateActions();
  if (actSendCommand) actSendCommand->setEnabled(!IsNew());
}

// ---- Loading ----

void TfrmMView::ShowDefine() {
  const TWaitCursor wait;
  struct TEnd {
    TfrmMView* form;
    ~TEnd() {
      for (TFDQuery* q : {form->qryMView, form->qryComment, form->qryColumn})
        RunGuarded([q] { q->Close(); });
      form->SetModified(false);
    }
  } end{this};
  fraStorage->Init(SchemaText(), NameText());
  const auto bind = [this](TFDQuery* q) {
    q->Close();
    q->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
    q->ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
    q->Open();
  };
  if (!IsNew()) {
    ReadColumns();
    QStringList names, types;
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
      if (grdColumn->Cells(vcName, row).isEmpty()) continue;
      names << grdColumn->Cells(vcName, row);
      types << grdColumn->Cells(vcType, row);
    }
    fraDataPage->RebuildConditions(names, types);
    {
      const QSignalBlocker block(txtComment);
      bind(qryComment);
      txtComment->setText(qryComment->IsEmpty() ? QString() : qryComment->Fields()[0]->AsString());
      qryComment->Close();
    }
    bind(qryMView);
    if (!qryMView->IsEmpty()) {
      fraStorage->cmbTBS->setEditText(qryMView->Fields()[2]->AsString());
      TRadioGroup* target = fraStorage->rdoVacuumTarget;
      if (qryMView->Fields()[3]->AsString() != u"0") {
        if (target->Count() == 1) target->AddItem(QStringLiteral("トーストテーブル"));
      } else if (target->Count() == 2) {
        target->DeleteItem(1);
        target->SetItemIndex(0);
      }
    }
    qryMView->Close();
    fraStorage->ShowDefine();
  }
  txtComment->Save();
  fraStorage->Save();
  grdColumn->Save();

  if ((SourceActive() || SourceMode == smText) && !IsNew()) {
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (SourceMode == smText) return;
  if (ActivePage() == tabGrant)
    fraGrant->ShowData(SchemaText(), NameText(), -1, QString(), QString());
  if (ActivePage() == tabCross) fraCross->ShowData(SchemaText(), NameText(), QString(), QString());
}

void TfrmMView::ReadColumns() {
  ReadViewColumns(grdColumn, qryColumn, SchemaText(), NameText());
}

// ---- DDL ----

QStringList TfrmMView::ScriptLines() {
  struct TScope {
    TfrmMView* form;
    TSourceMode mode;
    ~TScope() { form->SourceMode = mode; }
  } scope{this, SourceMode};
  SourceMode = smText;
  QStringList lines;
  GetSourceCreate(lines);
  return lines;
}

void TfrmMView::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  const QString sourceSchema = SchemaText();
  const QString sourceName = NameText();
  const TCopyNames copy(cmbSchema, txtName, CopySchema, CopyView);
  const QString qualified = GetSchemaPrefix(SchemaText(), DefaultSchema()) + Quote(NameText());

  if (SourceMode == smText || SourceActive()) {
    // The definition and the stored options are read from the materialized view itself, also
    // for a copy.
    std::vector<TViewFacts> read = ReadViewFacts(Connection(), true, sourceSchema, {sourceName});
    if (read.empty()) {
      if (SourceMode == smShow) DefinitionNotFound();
      Abort();
    }
    TViewFacts view = std::move(read.front());
    view.Schema = SchemaText();
    view.Name = NameText();
    view.Tablespace = fraStorage->cmbTBS->currentText();
    view.Comment = txtComment->text();
    view.Columns.clear();
    for (int row = 1; row < grdColumn->RowCount(); ++row)
      view.Columns.push_back({grdColumn->Cells(vcName, row), grdColumn->Cells(vcComment, row)});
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
  std::vector<TViewColumnFacts> changed;
  for (int row = 1; row < grdColumn->RowCount(); ++row)
    if (grdColumn->IsChangedCell(vcComment, row))
      changed.push_back({grdColumn->Cells(vcName, row), grdColumn->Cells(vcComment, row)});
  const std::optional<QString> comment =
      txtComment->IsChanged() ? std::optional(txtComment->text()) : std::nullopt;
  Lines << ViewCommentChangeLines(true, qualified, comment, changed, DdlOptionsOf(*this));
}

QString TfrmMView::GetSourceDrop() const {
  return QStringLiteral(" DROP MATERIALIZED VIEW ") +
         GetSchemaPrefix(SchemaText(), DefaultSchema()) + FormName(*this, NameText());
}

QStringList TfrmMView::ReplayAfterRecreate() {
  QStringList lines;
  TfrmObject* owner = Connection();
  TFDQuery q;
  q.SetConnection(owner->dbsMain);
  q.SQL.SetText(QStringLiteral(
      "SELECT IN_.nspname, I.relname FROM pg_index X JOIN pg_class I ON I.oid = X.indexrelid "
      "JOIN pg_namespace IN_ ON IN_.oid = I.relnamespace JOIN pg_class M ON M.oid = X.indrelid "
      "JOIN pg_namespace MN ON MN.oid = M.relnamespace WHERE MN.nspname = :SCHEMA AND M.relname "
      "= :NAME ORDER BY I.relname"));
  q.ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  q.ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
  q.Open();
  QList<QPair<QString, QString>> indexes;
  for (; !q.Eof(); q.Next()) indexes.append({q.Fields()[0]->AsString(), q.Fields()[1]->AsString()});
  q.Close();
  for (const auto& [schema, name] : indexes) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool written =
        owner->OutputScript(ot::Index, schema, name, buffer, QString(), QString(), -1, QString());
    const QString text = ScriptBufferText(buffer.data());
    if (!written || TrimBlanks(text).isEmpty())
      throw Exception(QStringLiteral("「") + name +
                      QStringLiteral("」のスクリプトを作成できないため、再作成できません。"));
    lines << SplitLines(text);
  }
  // The privileges given on the object, as its access list holds them.
  q.SQL.SetText(QStringLiteral(
      "SELECT au.rolname, array_to_string(cl.relacl, E'\\r\\n') FROM pg_class cl JOIN "
      "pg_namespace na ON cl.relnamespace = na.oid LEFT JOIN pg_roles au ON cl.relowner = au.oid "
      "WHERE na.nspname = :SCHEMA AND cl.relname = :NAME AND cl.relacl IS NOT NULL"));
  q.ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  q.ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
  q.Open();
  if (!q.IsEmpty()) {
    const QString ownerRole = q.Fields()[0]->AsString();
    const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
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
        const bool option = at + 1 < privileges.size() && privileges[at + 1] == u'*';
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
  if (page == tabDefine || page == tabStorage)
    GetSourceCreate(lines);
  else if (page == tabGrant)
    fraGrant->GetSource(lines);
  else if (SourceActive())
    lines = SourceLines();
  if (NothingToCompile(lines, MB_ICONWARNING)) return;
  const bool recreate = SourceActive() && !IsNew();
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
    for (qsizetype i = lines.size() - 1; i >= 0 && last.isEmpty(); --i) last = lines[i].trimmed();
    if (last != kEnd) script << kEnd;
    script << replay;
  } else {
    script = lines;
  }
  script = SplitLines(script.join(u'\n'));
  if (!IsNew()) owner->SaveBeforeSource(schema, name, ObjType(), -1, QString());
  TFDConnection* connection = owner->dbsMain;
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
  RunGuarded([&] { owner->SaveAfterSource(schema, name, ObjType(), -1, QString()); });
  SetIsNew(false);
  BroadcastReload();
  RunGuarded([this] { ReloadPage(); });
}

void TfrmMView::SourceSkeleton(bool Schema) {
  if (!IsNew()) return;
  const QString schema = SchemaText();
  const QString name = NameText();
  QStringList lines = SourceLines();
  if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
    if (!name.isEmpty())
      FillSource({QStringLiteral("CREATE MATERIALIZED VIEW ") + QuoteObjectName(schema) + u'.' +
                      QuoteObjectName(name),
                  QStringLiteral("AS SELECT")});
  } else {
    const QString before =
        Schema ? QuoteObjectName(FSavedSchema) + u'.' : u'.' + QuoteObjectName(FSavedName);
    const QString after = Schema ? QuoteObjectName(schema) + u'.' : u'.' + QuoteObjectName(name);
    for (QString& line : lines) {
      if (!line.contains(before)) continue;
      const qsizetype at = line.indexOf(before, 0, Qt::CaseInsensitive);
      line.replace(at, before.size(), after);
      FillSource(lines);
      break;
    }
  }
  FSavedSchema = schema;
  FSavedName = name;
}

void TfrmMView::actSendCommandExecute() {
  if (IsNew()) return;
  bool noData = false;
  if (ShowCheckMessageBox(QStringLiteral("REFRESHコマンドを送信しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                          {{QStringLiteral("WITH NO DATA オプション"), &noData}}) != IDYES)
    return;
  {
    const TWaitCursor wait;
    Connection()->ExecuteSQL(QStringLiteral("REFRESH MATERIALIZED VIEW ") +
                             GetSchemaPrefix(SchemaText(), DefaultSchema()) + Quote(NameText()) +
                             (noData ? QStringLiteral(" WITH NO DATA") : QString()));
  }
  ShowMessageBox(QStringLiteral("REFRESHコマンドを送信しました。"), MB_ICONINFORMATION);
  if (ActivePage() == tabData) ReloadPage();
}

// ---- Pages ----

void TfrmMView::pagObjectChange() {
  if (ActivePage() == tabData) fraDataPage->CloseConditionEditor();
  ShowDefine();
  if (ActivePage() == tabData) {
    SetModified(false);
    fraDataPage->OpenData();
  }
}

bool TfrmMView::FormCloseQuery() {
  RunGuarded([this] { fraDataPage->CloseData(); });
  return true;
}

void TfrmMView::resizeEvent(QResizeEvent* e) {
  TqoTableForm::resizeEvent(e);
  if (grdColumn) FitViewCommentColumn(this, grdColumn);
}

// ---- Delete, print, file ----

void TfrmMView::actDeleteExecute() {
  if (IsNew()) return;
  bool cascade = false;
  if (!ConfirmDelete(&cascade)) return;
  RunDelete(GetSourceDrop().trimmed() + (cascade ? QStringLiteral(" CASCADE") : QString()), true);
}

void TfrmMView::actPrintExecute() {
  if (Modified() || IsNew()) return;
  PrintLines(SchemaText() + u'.' + NameText(), [this] { return ScriptLines(); });
}

void TfrmMView::actSaveExecute() {
  SaveLinesToFile(SchemaText(), NameText(), ScriptLines());
}

// ---- Reports ----

void TfrmMView::SetReportList() {
  FReportItems = BuildReportItems(
      {mnuObject, popOutput}, {actCompile, actDelete, actSendCommand, actPrint, actSave},
      ObjReportNames({rtView}), IsNew(), [this](QAction* item) { ReportClick(item); });
}

void TfrmMView::ReportClick(QAction* Sender) {
  const QString report = Sender->text();
  RunObjReport(this, NameText(),
               [this, &report](const QString& file) { WriteExcelFile(report, file); });
}

TObjReportData TfrmMView::ReportData() {
  return ViewReportData(SchemaText(), txtComment->text(), NameText(), ScriptLines(), grdColumn);
}

void TfrmMView::WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet) {
  WriteObjReportSheetOf(
      RepName, false,
      [this](const TObjReportDef&) {
        TObjReportData data = ReportData();
        AddCrossItems(data, fraCross, SchemaText(), NameText());
        return data;
      },
      Sheet);
}

void TfrmMView::WriteExcelFile(const QString& RepName, const QString& FileName) {
  WriteObjReportFileOf(RepName, false, FileName, [this, &RepName](TExcelWorksheet& sheet) {
    WriteExcelSheet(RepName, sheet);
  });
}

void TfrmMView::GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                             const QString& ObjectName, const QString& Path) {
  std::unique_ptr<TfrmMView> form = CreateHidden(AOwner, Schema, ObjectName);
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  form->WriteExcelFile(RepName, ObjReportFileIn(Path, ObjectName));
  Abort();
}

void TfrmMView::GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                              const QString& ObjectName, const QVariant& Sheet) {
  std::unique_ptr<TfrmMView> form = CreateHidden(AOwner, Schema, ObjectName);
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  TExcelWorksheet sheet = Sheet.value<TExcelWorksheet>();
  form->WriteExcelSheet(RepName, sheet);
  Abort();
}
