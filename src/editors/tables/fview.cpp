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
#include "frames/rexplan.h"
#include "frames/rframes.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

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

QString ViewDefinitionSQL() {
  return QStringLiteral(
      "SELECT definition FROM pg_views WHERE schemaname = :SCHEMA AND viewname = :NAME");
}

QString ViewCommentSQL() {
  return QStringLiteral(
      "SELECT D.description FROM pg_class C LEFT JOIN pg_namespace NS ON C.relnamespace = NS.oid "
      "LEFT JOIN pg_description D ON C.oid = D.objoid WHERE C.relkind IN ('v') AND D.objsubid = 0 "
      "AND NS.nspname = :SCHEMA AND C.relname = :NAME ORDER BY D.objsubid");
}

QString ViewOptionsSQL() {
  return QStringLiteral(
      "SELECT array_to_string( C.reloptions , E'\\r\\n' ) FROM pg_class C LEFT JOIN pg_namespace "
      "NS ON C.relnamespace = NS.oid WHERE C.relkind IN ('v') AND NS.nspname = :SCHEMA AND "
      "C.relname = :NAME ");
}

QString ViewColumnSQL() {
  return QStringLiteral(
      "SELECT       AT.attname    , format_type(AT.atttypid, null)    , "
      "format_type(AT.atttypid, AT.atttypmod)    , AU.rolname    , AT.atttypmod    , CASE WHEN "
      "AT.attnotnull = 'YES' THEN '1' ELSE '' END AS attnotnull    , NULL AS dft    , "
      "D.description FROM  pg_class CL LEFT JOIN pg_namespace NS ON NS.oid = CL.relnamespace     "
      "         LEFT JOIN pg_attribute AT ON AT.attrelid = CL.oid              LEFT JOIN pg_type "
      "TY ON TY.oid = AT.atttypid              LEFT JOIN pg_roles AU ON AU.oid = TY.typowner      "
      "        LEFT JOIN pg_description D ON D.objoid = CL.oid AND D.objsubid = AT.attnum WHERE   "
      "   CL.relkind = 'v'  AND AT.attnum > 0  AND AT.attisdropped = False  AND NS.nspname = "
      ":SCHEMA  AND CL.relname = :NAME ORDER BY AT.attnum");
}

const TEditorValues TfrmView::Values{ot::View, QStringLiteral("VIEW"), 4, QStringLiteral("VIEW")};

// ---- Construction ----

TfrmView::TfrmView(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  // The data frame knows its editor by this name.
  setObjectName(QStringLiteral("frmView"));
  resize(760, 560);
  CreateStandardActions();
  actDataGenerate = NewAction("actDataGenerate", QStringLiteral("生成(&W)"),
                              QStringLiteral("テーブルデータを自動生成します。"), 103,
                              [this] { actDataGenerateExecute(); });
  CreateOutputActions();
  CreateMenu({actCompile, actDelete, actDataGenerate, nullptr, actPrint, actSave});
  CreateCommandBar({actCompile, actDataGenerate, actOutput, actDelete, actRefresh, actExit});
  CreateNamePanel({nfSchema, nfName});
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabData = AddPage("tabData", QStringLiteral("データ"));
  tabExplan = AddPage("tabExplan", QStringLiteral("実行計画"));
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  CreateDefinePage();

  fraDataPage = new TqoDataPage(this);
  fraDataPage->setObjectName(QStringLiteral("fraDataPage"));
  auto* data = new QVBoxLayout(tabData);
  data->setContentsMargins(0, 0, 0, 0);
  data->addWidget(fraDataPage);
  splExplan = new QSplitter(Qt::Vertical, tabExplan);
  splExplan->setObjectName(QStringLiteral("splExplan"));
  fraExplan = new TfraExplan(this);
  splExplan->addWidget(fraExplan);
  auto* explan = new QVBoxLayout(tabExplan);
  explan->setContentsMargins(0, 0, 0, 0);
  explan->addWidget(splExplan);
  const auto place = [](QWidget* page, QWidget* frame) {
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(frame);
  };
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
  qryView = query("qryView");
  qryComment = query("qryComment");
  qryColumn = query("qryColumn");
  qryOptions = query("qryOptions");

  connect(txtComment, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  for (TqoComboBox* combo : {cmbSecurityBarrier, cmbCheckOption})
    connect(combo, &QComboBox::currentTextChanged, this,
            Guarded([this](const QString&) { OnChange(); }));
  // The skeleton of a new view follows its names.
  OnControlExit(cmbSchema, [this] { SourceSkeleton(true); });
  OnControlExit(txtName, [this] { SourceSkeleton(false); });
}

void TfrmView::CreateDefinePage() {
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  pnlFieldTop = new QWidget(tabDefine);
  pnlFieldTop->setObjectName(QStringLiteral("pnlFieldTop"));
  auto* top = new QVBoxLayout(pnlFieldTop);
  top->setContentsMargins(4, 2, 4, 2);
  top->setSpacing(2);
  auto* comment = new QHBoxLayout;
  comment->addWidget(new QLabel(QStringLiteral("コメント"), pnlFieldTop));
  txtComment = new TqoStrEdit(pnlFieldTop);
  txtComment->setObjectName(QStringLiteral("txtComment"));
  comment->addWidget(txtComment, 1);
  top->addLayout(comment);
  btnOptionOpener = new QPushButton(QStringLiteral("▼オプション"), pnlFieldTop);
  btnOptionOpener->setObjectName(QStringLiteral("btnOptionOpener"));
  btnOptionOpener->setFlat(true);
  auto* opener = new QHBoxLayout;
  opener->addWidget(btnOptionOpener);
  opener->addStretch(1);
  top->addLayout(opener);
  pnlOptions = new QWidget(pnlFieldTop);
  pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
  auto* options = new QHBoxLayout(pnlOptions);
  options->setContentsMargins(0, 0, 0, 0);
  const auto combo = [this, options](const char* name, const QString& label,
                                     const QStringList& items) {
    options->addWidget(new QLabel(label, pnlOptions));
    auto* box = new TqoComboBox(pnlOptions);
    box->setObjectName(QLatin1String(name));
    box->SetCharCase(ecLowerCase);
    box->addItems(items);
    box->setMinimumWidth(110);
    options->addWidget(box);
    return box;
  };
  cmbSecurityBarrier = combo("cmbSecurityBarrier", QStringLiteral("Security Barrier"),
                             {QString(), QStringLiteral("false"), QStringLiteral("true")});
  cmbCheckOption = combo("cmbCheckOption", QStringLiteral("Check Option"),
                         {QString(), QStringLiteral("cascaded"), QStringLiteral("local")});
  options->addStretch(1);
  top->addWidget(pnlOptions);
  pnlOptions->hide();
  page->addWidget(pnlFieldTop);
  connect(btnOptionOpener, &QPushButton::clicked, this,
          Guarded([this](bool) { btnOptionOpenerClick(); }));

  grdColumn = CreateViewColumnGrid(
      tabDefine, [this] { return Modified(); }, [this] { OnChange(); });
  page->addWidget(grdColumn, 1);
}

TfrmView* TfrmView::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, int DefTopRecord) {
  AbortIfWindowOpen<TfrmView>(ObjectCaption(AOwner, Values, Schema, QString(), ObjectName));
  std::unique_ptr<TfrmView> form(new TfrmView(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  const int version = AOwner->DBVer;
  form->actDataGenerate->setVisible(version >= 90300);
  form->L_bViewOptions.bEnable = version >= 90400;
  form->btnOptionOpener->setVisible(form->L_bViewOptions.bEnable);
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->FSavedSchema = Schema;
  form->FSavedName = ObjectName;
  form->fraDataPage->Setup(DefTopRecord, Schema, ObjectName);
  form->SetInitialPage(OpenModePage(
      OpenMode, {form->tabDefine, form->tabSource, form->tabData, form->tabCross, form->tabGrant}));
  form->SetIsNew(ObjectName.isEmpty());
  form->ReloadPage();
  form->SetReportList();
  form->Show();
  return form.release();
}

std::unique_ptr<TfrmView> TfrmView::CreateHidden(TfrmObject* AOwner, const QString& Schema,
                                                 const QString& ObjectName) {
  std::unique_ptr<TfrmView> form(new TfrmView(AOwner));
  form->InitForm();
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->SourceMode = smText;
  form->SetIsNew(false);
  return form;
}

void TfrmView::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                         QIODevice& Stream, const QString& NewSchema,
                         const QString& NewObjectName) {
  std::vector<TViewFacts> read;
  const TScriptFacts* store = TScriptFacts::Of(AOwner);
  if (const TViewFacts* view = store ? store->View(false, Schema, ObjectName) : nullptr)
    read.push_back(*view);
  else
    read = ReadViewFacts(AOwner, false, Schema, {ObjectName});
  if (!read.empty()) {
    TViewFacts& view = read.front();
    // A copy is written under its new names; the definition is the view's own.
    if (!NewSchema.isEmpty() && !NewObjectName.isEmpty()) {
      view.Schema = NewSchema;
      view.Name = NewObjectName;
    }
    WriteScript(ViewCreateSource(view, ScriptDdlOptions(AOwner), AOwner->DBVer >= 90400), Stream);
  }
  Abort();
}

void TfrmView::InitQueries() {
  qryView->SQL.SetText(ViewDefinitionSQL());
  qryComment->SQL.SetText(ViewCommentSQL());
  qryOptions->SQL.SetText(ViewOptionsSQL());
  qryColumn->SQL.SetText(ViewColumnSQL());
}

// ---- New or existing ----

void TfrmView::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  const bool exists = !IsNew();
  for (QWidget* page : {tabDefine, tabData, tabExplan, tabGrant, tabCross})
    SetPageVisible(page, exists);
  if (!exists) {
    SetInitialPage(tabSource);
    txtName->setFocus();
  }
  for (QAction* item : FReportItems)
    if (item->parent() == mnuObject) item->setEnabled(exists);
}

void TfrmView::UpdateActions() {
  TqoTableForm::UpdateActions();
  if (actDataGenerate)
    actDataGenerate->setEnabled(!IsNew() && bool(Neighbours.frmDataGenerate.ShowWindow));
}

// ---- Loading ----

void TfrmView::ShowDefine() {
  const TWaitCursor wait;
  struct TEnd {
    TfrmView* form;
    ~TEnd() {
      for (TFDQuery* q : {form->qryView, form->qryComment, form->qryColumn, form->qryOptions})
        RunGuarded([q] { q->Close(); });
      form->SetModified(false);
    }
  } end{this};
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
    bind(qryOptions);
    ReadViewOptions(qryOptions->IsEmpty() ? QString() : qryOptions->Fields()[0]->AsString());
    qryOptions->Close();
  }
  txtComment->Save();
  grdColumn->Save();
  cmbSecurityBarrier->Save();
  cmbCheckOption->Save();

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

void TfrmView::ReadColumns() {
  ReadViewColumns(grdColumn, qryColumn, SchemaText(), NameText());
}

void TfrmView::ReadViewOptions(const QString& Text) {
  if (!L_bViewOptions.bEnable) return;
  L_bViewOptions.bUseSecurityBarrier = false;
  L_bViewOptions.bUseCheckOption = false;
  const QSignalBlocker b1(cmbSecurityBarrier);
  const QSignalBlocker b2(cmbCheckOption);
  cmbSecurityBarrier->setEditText(QString());
  cmbCheckOption->setEditText(QString());
  FOtherOptions.clear();
  for (const QString& line : Text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")))) {
    const QString lower = line.toLower();
    const QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
    if (lower.contains(QStringLiteral("security_barrier"))) {
      L_bViewOptions.bUseSecurityBarrier = true;
      cmbSecurityBarrier->setEditText(value);
    } else if (lower.contains(QStringLiteral("check_option"))) {
      L_bViewOptions.bUseCheckOption = true;
      cmbCheckOption->setEditText(value);
    }
    // Every option in its stored order: those the window has no box for (security_invoker)
    // stay as they are.
    if (!line.trimmed().isEmpty()) FOtherOptions << line.trimmed();
  }
}

// ---- DDL ----

QStringList TfrmView::ScriptLines() {
  // Print, file and report take the script form, whatever page is shown.
  struct TScope {
    TfrmView* form;
    TSourceMode mode;
    ~TScope() { form->SourceMode = mode; }
  } scope{this, SourceMode};
  SourceMode = smText;
  QStringList lines;
  GetSourceCreate(lines);
  return lines;
}

void TfrmView::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  const QString sourceSchema = SchemaText();
  const QString sourceName = NameText();
  const TCopyNames copy(cmbSchema, txtName, CopySchema, CopyView);
  const QString qualified = GetSchemaPrefix(SchemaText(), DefaultSchema()) + Quote(NameText());

  if (SourceMode == smText || SourceActive()) {
    TViewFacts view;
    view.Schema = SchemaText();
    view.Name = NameText();
    // The definition is read from the view itself, also for a copy.
    qryView->Close();
    qryView->ParamByName(QStringLiteral("SCHEMA")).SetAsString(sourceSchema);
    qryView->ParamByName(QStringLiteral("NAME")).SetAsString(sourceName);
    qryView->Open();
    if (qryView->IsEmpty()) {
      qryView->Close();
      if (SourceMode == smShow) DefinitionNotFound();
      Abort();
    }
    view.Definition = ViewQueryText(qryView->Fields()[0]->AsString());
    qryView->Close();
    // The stored options in their order, the two the window shows with the boxes' values.
    for (const QString& option : FOtherOptions) {
      const QString name = option.section(u'=', 0, 0).trimmed().toLower();
      if (name == QLatin1String("security_barrier"))
        view.Options << name + u'=' + cmbSecurityBarrier->currentText().trimmed();
      else if (name == QLatin1String("check_option"))
        view.Options << name + u'=' + cmbCheckOption->currentText().trimmed();
      else
        view.Options << option;
    }
    view.Comment = txtComment->text();
    for (int row = 1; row < grdColumn->RowCount(); ++row)
      view.Columns.push_back({grdColumn->Cells(vcName, row), grdColumn->Cells(vcComment, row)});
    Lines << ViewCreateSource(view, DdlOptionsOf(*this), L_bViewOptions.bEnable);
    return;
  }

  if (txtComment->IsChanged())
    Lines << ViewCommentChangeLines(false, qualified, txtComment->text(), {}, DdlOptionsOf(*this));
  if (L_bViewOptions.bEnable) {
    const auto option = [&](TqoComboBox* combo, const QString& name) {
      if (!combo->IsChanged()) return;
      const QString value = combo->currentText().trimmed();
      Lines << QStringLiteral("ALTER VIEW ") + qualified +
                   (value.isEmpty() ? QStringLiteral(" RESET ( ") + name + QStringLiteral(" )")
                                    : QStringLiteral(" SET ( ") + name + QStringLiteral(" = ") +
                                          QuoteLiteral(value) + QStringLiteral(" )"))
            << kEnd;
    };
    option(cmbSecurityBarrier, QStringLiteral("security_barrier"));
    option(cmbCheckOption, QStringLiteral("check_option"));
  }
  std::vector<TViewColumnFacts> changed;
  for (int row = 1; row < grdColumn->RowCount(); ++row)
    if (grdColumn->IsChangedCell(vcComment, row))
      changed.push_back({grdColumn->Cells(vcName, row), grdColumn->Cells(vcComment, row)});
  Lines << ViewCommentChangeLines(false, qualified, std::nullopt, changed, DdlOptionsOf(*this));
}

// ---- Compile ----

void TfrmView::Compile(QObject* Sender) {
  Q_UNUSED(Sender);
  PostActiveControl();
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  QStringList lines;
  if (ActivePage() == tabDefine)
    GetSourceCreate(lines);
  else if (ActivePage() == tabGrant)
    fraGrant->GetSource(lines);
  else if (SourceActive())
    lines = SourceLines();
  if (TrimBlanks(lines.join(QStringLiteral("\r\n"))).isEmpty()) {
    fraDataPage->FShowFld.clear();
    NothingToCompile(lines, MB_ICONWARNING);
    return;
  }
  TChangeRoad road;
  road.Schema = SchemaText();
  road.Name = NameText();
  // The transaction stays open until the execution window has been closed.
  road.CommitAfterClose = true;
  road.WaitAfterFailure = true;
  road.AfterSuccess = [this] { fraDataPage->FShowFld.clear(); };
  RunChangeRoad(lines, road);
}

void TfrmView::SourceSkeleton(bool Schema) {
  if (!IsNew()) return;
  const QString schema = SchemaText();
  const QString name = NameText();
  QStringList lines = SourceLines();
  if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
    if (!name.isEmpty())
      FillSource({QStringLiteral("CREATE VIEW ") + QuoteObjectName(schema) + u'.' +
                      QuoteObjectName(name) + QStringLiteral(" AS"),
                  QStringLiteral("SELECT")});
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

void TfrmView::btnOptionOpenerClick() {
  const bool open = !pnlOptions->isVisible();
  pnlOptions->setVisible(open);
  btnOptionOpener->setText(open ? QStringLiteral("▲オプション") : QStringLiteral("▼オプション"));
}

void TfrmView::actDataGenerateExecute() {
  if (IsNew() || !Neighbours.frmDataGenerate.ShowWindow) return;
  Neighbours.frmDataGenerate.ShowWindow(Connection(), SchemaText(), NameText());
}

// ---- Pages ----

void TfrmView::pagObjectChange() {
  QWidget* page = ActivePage();
  if (page == tabData || page == tabExplan) fraDataPage->CloseConditionEditor();
  ShowDefine();
  if (page == tabData) {
    SetModified(false);
    fraDataPage->PlacePanelHome();
    fraDataPage->OpenData();
  } else if (page == tabExplan) {
    SetModified(false);
    fraDataPage->PlacePanel(splExplan);
    const QString sql = fraDataPage->MakeSelectSQL();
    fraExplan->SetSQL(sql);
    if (!sql.isEmpty()) fraExplan->ShowData();
  }
}

bool TfrmView::FormCloseQuery() {
  RunGuarded([this] { fraDataPage->CloseData(); });
  return true;
}

void TfrmView::resizeEvent(QResizeEvent* e) {
  TqoTableForm::resizeEvent(e);
  if (grdColumn) FitViewCommentColumn(this, grdColumn);
}

// ---- Delete, print, file ----

void TfrmView::actDeleteExecute() {
  if (IsNew()) return;
  if (!ConfirmDelete(nullptr)) return;
  RunDelete(QStringLiteral("DROP VIEW ") + FormName(*this, SchemaText()) + u'.' +
                FormName(*this, NameText()),
            true);
}

void TfrmView::actPrintExecute() {
  PrintLines(SchemaText() + u'.' + NameText(), [this] { return ScriptLines(); });
}

void TfrmView::actSaveExecute() {
  SaveLinesToFile(SchemaText(), NameText(), ScriptLines());
}

// ---- Reports ----

void TfrmView::SetReportList() {
  FReportItems = BuildReportItems(
      {mnuObject, popOutput}, {actCompile, actDelete, actDataGenerate, actPrint, actSave},
      ObjReportNames({rtView}), IsNew(), [this](QAction* item) { ReportClick(item); });
}

void TfrmView::ReportClick(QAction* Sender) {
  const QString report = Sender->text();
  RunObjReport(this, NameText(),
               [this, &report](const QString& file) { WriteExcelFile(report, file); });
}

TObjReportData TfrmView::ReportData() {
  return ViewReportData(SchemaText(), txtComment->text(), NameText(), ScriptLines(), grdColumn);
}

void TfrmView::WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet) {
  WriteObjReportSheetOf(
      RepName, false,
      [this](const TObjReportDef&) {
        TObjReportData data = ReportData();
        AddCrossItems(data, fraCross, SchemaText(), NameText());
        return data;
      },
      Sheet);
}

void TfrmView::WriteExcelFile(const QString& RepName, const QString& FileName) {
  WriteObjReportFileOf(RepName, false, FileName, [this, &RepName](TExcelWorksheet& sheet) {
    WriteExcelSheet(RepName, sheet);
  });
}

void TfrmView::GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                            const QString& ObjectName, const QString& Path) {
  std::unique_ptr<TfrmView> form = CreateHidden(AOwner, Schema, ObjectName);
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  form->WriteExcelFile(RepName, ObjReportFileIn(Path, ObjectName));
  Abort();
}

void TfrmView::GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                             const QString& ObjectName, const QVariant& Sheet) {
  std::unique_ptr<TfrmView> form = CreateHidden(AOwner, Schema, ObjectName);
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  TExcelWorksheet sheet = Sheet.value<TExcelWorksheet>();
  form->WriteExcelSheet(RepName, sheet);
  Abort();
}
