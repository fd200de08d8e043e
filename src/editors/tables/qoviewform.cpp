/*
 * Carries the work that view and materialized-view editors share: building the pages, loading an
 * object from the catalogs and turning it into source text, printouts, files and Excel reports.
 * Open takes a window through names, page choice, SetIsNew and ReloadPage, while LoadHidden goes
 * straight to ShowDefine for a report without a window. Script text comes from ScriptLines, which
 * asks the kind's GetSourceCreate under a temporary SourceMode. WriteViewScript uses no form and
 * works from facts, either held by TScriptFacts or read on the spot. A kind must have made its
 * comment field and column grid before ShowDefine runs, since both are used there unchecked.
 */
#include "editors/tables/qoviewform.h"

#include "editors/tables/fview_columns.h"
#include "editors/tables/qodatapage.h"
#include "editors/tables/qoobjreport.h"
#include "editors/tables/scriptfacts.h"
#include "frames/openpage.h"

#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/scripthead.h"
#include "workspace/waitcursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>

TqoViewForm::TqoViewForm(TfrmObject* AOwner, const TEditorValues& Values)
    : TqoTableForm(AOwner, Values) {
  resize(760, 560);
}

// ---- Construction ----

QWidget* TqoViewForm::CreateViewPages(const char* KindPage, const QString& KindCaption) {
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabData = AddPage("tabData", QStringLiteral("データ"));
  // Kept in FKindPage so that ChangedIsNew can hide the page for a new object, and returned so
  // that the kind can put its controls on it.
  FKindPage = AddPage(KindPage, KindCaption);
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  tabCross = AddPage("tabCross", QStringLiteral("相関"));

  fraDataPage = new TqoDataPage(this);
  fraDataPage->setObjectName(QStringLiteral("fraDataPage"));
  PlaceFrame(tabData, fraDataPage);
  fraGrant = new TfraGrant(this);
  PlaceFrame(tabGrant, fraGrant);
  fraCross = new TfraCross(this);
  PlaceFrame(tabCross, fraCross);

  qryComment = NewDefineQuery("qryComment");
  qryColumn = NewDefineQuery("qryColumn");
  // The skeleton of a new object follows its names.
  OnControlExit(cmbSchema, [this] { SourceSkeleton(true); });
  // The flag tells which half of the qualified name was left: true patches the part before the
  // dot, false the part after it.
  OnControlExit(txtName, [this] { SourceSkeleton(false); });
  return FKindPage;
}

QHBoxLayout* TqoViewForm::CreateCommentRow(QWidget* Parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("コメント"), Parent));
  txtComment = new TqoStrEdit(Parent);
  txtComment->setObjectName(QStringLiteral("txtComment"));
  row->addWidget(txtComment, 1);
  connect(txtComment, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  return row;
}

void TqoViewForm::AddColumnGrid(QVBoxLayout* Page) {
  grdColumn = CreateViewColumnGrid(
      tabDefine, [this] { return Modified(); }, [this] { OnChange(); });
  Page->addWidget(grdColumn, 1);
}

TFDQuery* TqoViewForm::NewDefineQuery(const char* Name) {
  auto* query = new TFDQuery(this);
  query->setObjectName(QLatin1String(Name));
  // ShowDefine closes the queries of this list when it ends; one created without this method would
  // stay open after a load.
  FDefineQueries << query;
  return query;
}

// ---- Opening ----

void TqoViewForm::Open(const QString& Schema, const QString& ObjectName, TOpenMode OpenMode,
                       int DefTopRecord) {
  InitForm();
  CreateTaskButton();
  PrepareKind();
  InitQueries();
  // The names go in before SetIsNew and ReloadPage, because the catalog queries take their
  // parameters from these two fields.
  cmbSchema->setEditText(Schema);
  txtName->setText(ObjectName);
  FSavedSchema = Schema;
  FSavedName = ObjectName;
  fraDataPage->Setup(DefTopRecord, Schema, ObjectName);
  SetInitialPage(OpenModePage(OpenMode, {tabDefine, tabSource, tabData, tabCross, tabGrant}));
  // An empty ObjectName means a new object. ChangedIsNew then replaces the page chosen just above
  // with the source page, so this call has to follow SetInitialPage.
  SetIsNew(ObjectName.isEmpty());
  ReloadPage();
  // Passes IsNew() on, so it must come after SetIsNew. During that first ChangedIsNew the list
  // FReportItems is still empty.
  SetReportList();
  Show();
}

void TqoViewForm::LoadHidden(const QString& Schema, const QString& ObjectName) {
  InitForm();
  InitQueries();
  cmbSchema->setEditText(Schema);
  txtName->setText(ObjectName);
  // Text mode makes ShowDefine fill the source although its page is not shown, and return before
  // it loads the privilege and dependency frames. Nothing sets the mode back, as both callers
  // abort after one report.
  SourceMode = smText;
  SetIsNew(false);
  SetInitialPage(tabDefine);
  ShowDefine();
}

void TqoViewForm::WriteViewScript(TfrmObject* AOwner, bool Materialized, bool OptionsEnabled,
                                  const QString& Schema, const QString& ObjectName,
                                  QIODevice& Stream, const QString& NewSchema,
                                  const QString& NewObjectName) {
  const TDdlOptions options = ScriptDdlOptions(AOwner);
  // A copy is written under its new names; the definition is the object's own.
  const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
  // The store's entry is const and shared, so it is copied before the renaming below. Without a
  // store, or without this view in it, the catalogs are read now, and the schema the script will
  // carry decides in which form. If nothing is found, Stream stays untouched and Abort still ends
  // the call.
  std::vector<TViewFacts> read;
  const TScriptFacts* store = TScriptFacts::Of(AOwner);
  if (const TViewFacts* view = store ? store->View(Materialized, Schema, ObjectName) : nullptr)
    read.push_back(*view);
  else
    read = ReadViewFacts(AOwner, Materialized, Schema, {ObjectName},
                         NamesSchema(copy ? NewSchema : Schema, options));
  if (!read.empty()) {
    TViewFacts& view = read.front();
    if (copy) {
      view.Schema = NewSchema;
      view.Name = NewObjectName;
    }
    WriteScript(ViewCreateSource(view, options, OptionsEnabled), Stream);
  }
  Abort();
}

// ---- New or existing ----

void TqoViewForm::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  const bool exists = !IsNew();
  // A new object has only its source page.
  for (QWidget* page : {tabDefine, tabData, FKindPage, tabGrant, tabCross})
    SetPageVisible(page, exists);
  if (!exists) {
    SetInitialPage(tabSource);
    txtName->setFocus();
  }
  // Only the items under mnuObject are switched. Those under popOutput need no handling, since
  // UpdateActions disables the output command for a new object.
  for (QAction* item : FReportItems)
    if (item->parent() == mnuObject) item->setEnabled(exists);
}

// ---- Loading ----

void TqoViewForm::OpenForObject(TFDQuery* Query) {
  // Closed first, so that a query left open by an earlier load runs again with the new parameter
  // values.
  Query->Close();
  Query->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  Query->ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
  Query->Open();
}

void TqoViewForm::ShowDefine() {
  const TWaitCursor wait;
  // Runs on every way out, the early return in text mode and an exception included. Each Close has
  // its own RunGuarded, because an exception leaving a destructor would end the program. The
  // modified mark is cleared last, so that filling the controls does not count as an edit.
  struct TEnd {
    TqoViewForm* form;
    ~TEnd() {
      for (TFDQuery* q : form->FDefineQueries) RunGuarded([q] { q->Close(); });
      form->SetModified(false);
    }
  } end{this};
  if (!IsNew()) {
    ReadColumns();
    QStringList names, types;
    // Row 0 is the heading. A row without a name is skipped in both lists, so names[i] and
    // types[i] describe the same column.
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
      if (grdColumn->Cells(vcName, row).isEmpty()) continue;
      names << grdColumn->Cells(vcName, row);
      types << grdColumn->Cells(vcType, row);
    }
    fraDataPage->RebuildConditions(names, types);
    {
      // Without the blocker setText would fire textChanged and run OnChange as if the user had
      // typed. An object without a comment row gets an empty text.
      const QSignalBlocker block(txtComment);
      OpenForObject(qryComment);
      txtComment->setText(qryComment->IsEmpty() ? QString() : qryComment->Fields()[0]->AsString());
      qryComment->Close();
    }
  }
  ShowKindDefine();
  // The baselines are taken once all values are in place. Taken earlier, they would make loaded
  // values look like changes of the user.
  txtComment->Save();
  grdColumn->Save();

  // The text is built only when it is visible or asked for by text mode. A new object's source is
  // left alone, since it holds what the user typed.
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

void TqoViewForm::ReadColumns() {
  ReadViewColumns(grdColumn, qryColumn, SchemaText(), NameText());
}

// ---- DDL ----

QString TqoViewForm::QualifiedName() const {
  return GetSchemaPrefix(SchemaText(), DefaultSchema()) + Quote(NameText());
}

std::vector<TViewColumnFacts> TqoViewForm::GridColumns() const {
  std::vector<TViewColumnFacts> columns;
  for (int row = 1; row < grdColumn->RowCount(); ++row)
    columns.push_back({grdColumn->Cells(vcName, row), grdColumn->Cells(vcComment, row)});
  return columns;
}

// Depends on the baseline that grdColumn->Save() set at the end of the load. A comment the user
// emptied is returned with an empty text, not left out.
std::vector<TViewColumnFacts> TqoViewForm::ChangedColumnComments() const {
  std::vector<TViewColumnFacts> changed;
  for (int row = 1; row < grdColumn->RowCount(); ++row)
    if (grdColumn->IsChangedCell(vcComment, row))
      changed.push_back({grdColumn->Cells(vcName, row), grdColumn->Cells(vcComment, row)});
  return changed;
}

QStringList TqoViewForm::ScriptLines() {
  // The destructor restores the mode even when GetSourceCreate throws. Without smText,
  // GetSourceCreate could answer with the changes of the definition page instead of the whole
  // script.
  struct TScope {
    TqoViewForm* form;
    TSourceMode mode;
    ~TScope() { form->SourceMode = mode; }
  } scope{this, SourceMode};
  SourceMode = smText;
  QStringList lines;
  GetSourceCreate(lines);
  return lines;
}

void TqoViewForm::SourceSkeleton(bool Schema) {
  if (!IsNew()) return;
  const QString schema = SchemaText();
  const QString name = NameText();
  QStringList lines = SourceLines();
  if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
    // As long as no name is given the source stays empty, even if the schema has been chosen.
    if (!name.isEmpty()) FillSource(SkeletonLines(schema, name));
  } else {
    // The dot is part of the searched text. With plain names, changing v1 to v2 searches for ".v1"
    // and turns "public.v1" into "public.v2"; the loop stops after the first line it patches, so
    // later lines keep the old name.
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
  // Stored even when no line matched, so the next exit searches for the names entered last.
  FSavedSchema = schema;
  FSavedName = name;
}

// ---- Pages ----

void TqoViewForm::pagObjectChange() {
  const bool data = ActivePage() == tabData;
  // ShowDefine rebuilds the conditions from the columns, so their editor is closed before it and
  // the rows are opened after it.
  if (data) fraDataPage->CloseConditionEditor();
  ShowDefine();
  if (data) {
    SetModified(false);
    fraDataPage->PlacePanelHome();
    fraDataPage->OpenData();
  }
}

bool TqoViewForm::FormCloseQuery() {
  // The answer is true whatever CloseData does, so trouble with the data does not hold the window
  // open.
  RunGuarded([this] { fraDataPage->CloseData(); });
  return true;
}

void TqoViewForm::resizeEvent(QResizeEvent* e) {
  TqoTableForm::resizeEvent(e);
  // grdColumn is null until AddColumnGrid has run, and a resize before that has no column to fit.
  if (grdColumn) FitViewCommentColumn(this, grdColumn);
}

// ---- Print, file ----

void TqoViewForm::actPrintExecute() {
  // ScriptLines goes in as a function, so the text is built when PrintLines asks for it.
  PrintLines(SchemaText() + u'.' + NameText(), [this] { return ScriptLines(); });
}

void TqoViewForm::actSaveExecute() {
  // The text is the script output's: the names it writes without their schema are found by the
  // path the script output sets, and the server writes them under that path.
  const std::optional<QString> pinned =
      ScriptPathSchema(ScriptOption.Owner, DefaultSchema(), SchemaText());
  QStringList lines;
  {
    // The read scope covers the building of the text alone and ends with this block, before the
    // save dialog opens.
    const TScriptReadScope read(Connection()->dbsMain, pinned, SchemaText());
    lines = ScriptLines();
  }
  SaveLinesToFile(SchemaText(), NameText(), lines, pinned);
  // A file without schemas is meant for another schema, where a name the server wrote with this
  // schema still reads this schema's object.
  if (!pinned && NamesWithSchema(lines.join(u'\n'), SchemaText()))
    ShowMessageBox(
        PinnedViewsWarning() + QStringLiteral("\r\n    ") + SchemaText() + u'.' + NameText(),
        MB_ICONWARNING);
}

// ---- Reports ----

void TqoViewForm::SetReportList() {
  FReportItems = BuildReportItems(
      {mnuObject, popOutput}, {actCompile, actDelete, KindAction(), actPrint, actSave},
      ObjReportNames({rtView}), IsNew(), [this](QAction* item) { ReportClick(item); });
}

void TqoViewForm::ReportClick(QAction* Sender) {
  const QString report = Sender->text();
  // The lambda holds report by reference, so it may be called only while ReportClick is still
  // running.
  RunObjReport(this, NameText(),
               [this, &report](const QString& file) { WriteExcelFile(report, file); });
}

TObjReportData TqoViewForm::ReportData() {
  return ViewReportData(SchemaText(), txtComment->text(), NameText(), ScriptLines(), grdColumn);
}

void TqoViewForm::WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet) {
  WriteObjReportSheetOf(
      RepName, false,
      [this](const TObjReportDef&) {
        // The dependencies are added here by name, because ShowDefine loads fraCross only while
        // its page is shown and never in text mode.
        TObjReportData data = ReportData();
        AddCrossItems(data, fraCross, SchemaText(), NameText());
        return data;
      },
      Sheet);
}

void TqoViewForm::WriteExcelFile(const QString& RepName, const QString& FileName) {
  WriteObjReportFileOf(RepName, false, FileName, [this, &RepName](TExcelWorksheet& sheet) {
    WriteExcelSheet(RepName, sheet);
  });
}

void TqoViewForm::WriteHiddenReportFile(const QString& RepName, const QString& Schema,
                                        const QString& ObjectName, const QString& Path) {
  LoadHidden(Schema, ObjectName);
  WriteExcelFile(RepName, ObjReportFileIn(Path, ObjectName));
  Abort();
}

void TqoViewForm::WriteHiddenReportSheet(const QString& RepName, const QString& Schema,
                                         const QString& ObjectName, const QVariant& Sheet) {
  LoadHidden(Schema, ObjectName);
  // QVariant::value gives a default-constructed worksheet when Sheet holds nothing that converts
  // to one, so the caller has to pass a TExcelWorksheet.
  TExcelWorksheet sheet = Sheet.value<TExcelWorksheet>();
  WriteExcelSheet(RepName, sheet);
  Abort();
}
