#include "editors/tables/fview.h"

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

enum TViewColumn { vcName, vcType, vcLength, vcComment, vcCount };

// The types whose modifier belongs to the type text rather than to the length column.
const QStringList kTimeTypes = {
    QStringLiteral("time with time zone"),         QStringLiteral("time with time zone[]"),
    QStringLiteral("time without time zone"),      QStringLiteral("time without time zone[]"),
    QStringLiteral("timestamp with time zone"),    QStringLiteral("timestamp with time zone[]"),
    QStringLiteral("timestamp without time zone"), QStringLiteral("timestamp without time zone[]")};

// Switches the name fields to the copy's names while the text is built, and back however it ends.
class TCopyNames {
 public:
  TCopyNames(TqoComboBox* Schema, TqoStrEdit* Name, const QString& CopySchema,
             const QString& CopyName)
      : schema_(Schema), name_(Name) {
    if (CopySchema.isEmpty() || CopyName.isEmpty()) return;
    active_ = true;
    oldSchema_ = schema_->currentText();
    oldName_ = name_->text();
    Set(CopySchema, CopyName);
  }
  ~TCopyNames() {
    if (active_) Set(oldSchema_, oldName_);
  }

 private:
  void Set(const QString& s, const QString& n) {
    const QSignalBlocker b1(schema_);
    const QSignalBlocker b2(name_);
    schema_->setEditText(s);
    name_->setText(n);
  }
  TqoComboBox* schema_;
  TqoStrEdit* name_;
  bool active_ = false;
  QString oldSchema_, oldName_;
};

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

  grdColumn = new TqoStringGrid(tabDefine);
  grdColumn->setObjectName(QStringLiteral("grdColumn"));
  grdColumn->SetColCount(vcCount);
  grdColumn->SetFixedCols(0);
  grdColumn->SetRowCount(2);
  grdColumn->SetFixedRows(1);
  grdColumn->SetDefaultRowHeight(20);
  grdColumn->SetOptions(grdColumn->Options() + goEditing + goColSizing);
  grdColumn->SetHeader({QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                        QStringLiteral("コメント")});
  grdColumn->SetColWidths(vcName, 180);
  grdColumn->SetColWidths(vcType, 100);
  grdColumn->SetColWidths(vcLength, 100);
  grdColumn->SetColWidths(vcComment, 200);
  grdColumn->SetGridMode(geAccess);
  grdColumn->SetEditStyles(vcComment, geEllipsis);
  // Only the comments are the user's to change.
  grdColumn->OnSelectCell = [this](TCustomGrid*, int ACol, int, bool&) {
    TGridOptions options = grdColumn->Options();
    if (ACol == vcComment)
      options += goEditing;
    else
      options -= goEditing;
    grdColumn->SetOptions(options);
  };
  grdColumn->OnSetEditText = [this](TCustomGrid*, int ACol, int ARow, const QString&) {
    if (Modified() || grdColumn->IsChangedCell(ACol, ARow)) OnChange();
  };
  grdColumn->OnEditButtonClick = [this](QObject*) {
    const int row = grdColumn->Row();
    if (grdColumn->Col() != vcComment) return;
    QString text = grdColumn->Cells(vcComment, row);
    bool isNull = false;
    if (TfrmMemo::ShowWindow(text, isNull, false, false) != 1) return;
    if (text == grdColumn->Cells(vcComment, row)) return;
    grdColumn->SetEditText(vcComment, row, text);
    grdColumn->InvalidateEditor();
  };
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
  QWidget* first = form->tabDefine;
  switch (OpenMode) {
    case omSource:
      first = form->tabSource;
      break;
    case omData:
      first = form->tabData;
      break;
    case omCross:
      first = form->tabCross;
      break;
    case omGrant:
      first = form->tabGrant;
      break;
    default:
      break;
  }
  form->SetInitialPage(first);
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
  std::unique_ptr<TfrmView> form = CreateHidden(AOwner, Schema, ObjectName);
  if (!NewSchema.isEmpty() && !NewObjectName.isEmpty()) {
    form->CopySchema = NewSchema;
    form->CopyView = NewObjectName;
  }
  form->L_bViewOptions.bEnable = AOwner->DBVer >= 90400;
  form->SetInitialPage(form->tabSource);
  form->ShowDefine();
  WriteScript(form->SourceLines(), Stream);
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
  // Long type names ("timestamp(2) with time zone") are shown whole: the type column grows
  // from its designed width to the longest one.
  int typeWidth = 100;
  for (int row = grdColumn->FixedRows(); row < grdColumn->RowCount(); ++row)
    typeWidth = qMax(
        typeWidth, grdColumn->fontMetrics().horizontalAdvance(grdColumn->Cells(vcType, row)) + 12);
  grdColumn->SetColWidths(vcType, qMin(typeWidth, 420));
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
  grdColumn->Clear();
  qryColumn->Close();
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryColumn->ParamByName(QStringLiteral("NAME")).SetAsString(NameText());
  qryColumn->Open();
  int row = 1;
  for (; !qryColumn->Eof(); qryColumn->Next(), ++row) {
    if (grdColumn->RowCount() <= row) grdColumn->SetRowCount(row + 1);
    const QString plain = qryColumn->Fields()[1]->AsString();
    const int typmod = qryColumn->Fields()[4]->AsInteger();
    QString type = plain;
    QString length;
    if (kTimeTypes.contains(plain)) {
      type = qryColumn->Fields()[2]->AsString();
    } else {
      if (IntervalTypeNames.contains(plain)) type = AppendIntervalFields(plain, typmod);
      length = FormatTypmod(plain, typmod);
    }
    grdColumn->SetCells(vcName, row, qryColumn->Fields()[0]->AsString());
    grdColumn->SetCells(vcType, row, type);
    grdColumn->SetCells(vcLength, row, length);
    grdColumn->SetCells(vcComment, row, qryColumn->Fields()[7]->AsString());
  }
  qryColumn->Close();
  grdColumn->SetRowCount(qMax(2, row));
}

void TfrmView::ReadViewOptions(const QString& Text) {
  if (!L_bViewOptions.bEnable) return;
  L_bViewOptions.bUseSecurityBarrier = false;
  L_bViewOptions.bUseCheckOption = false;
  const QSignalBlocker b1(cmbSecurityBarrier);
  const QSignalBlocker b2(cmbCheckOption);
  cmbSecurityBarrier->setEditText(QString());
  cmbCheckOption->setEditText(QString());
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
  const auto commentOnView = [&] {
    Lines << QStringLiteral("COMMENT ON VIEW ") + qualified + QStringLiteral(" IS ") +
                 QuoteLiteral(txtComment->text())
          << kEnd;
  };
  const auto commentOnColumn = [&](int row) {
    Lines << QStringLiteral("COMMENT ON COLUMN ") + qualified + u'.' +
                 Quote(grdColumn->Cells(vcName, row)) + QStringLiteral(" IS ") +
                 QuoteLiteral(grdColumn->Cells(vcComment, row))
          << kEnd;
  };

  if (SourceMode == smText || SourceActive()) {
    Lines << QStringLiteral("CREATE OR REPLACE VIEW ") + qualified;
    const bool columns = SourceMode == smText ? ScriptOption.ViewCol : AppOption.ShowColumnSource;
    if (columns) {
      QStringList names;
      for (int row = 1; row < grdColumn->RowCount(); ++row)
        if (!grdColumn->Cells(vcName, row).isEmpty()) names << Quote(grdColumn->Cells(vcName, row));
      QString line = QStringLiteral("    (");
      for (qsizetype i = 0; i < names.size(); ++i) {
        line += names[i] + u',';
        if (i + 1 < names.size() && line.size() > 70) {
          Lines << line;
          line = QStringLiteral("    ");
        }
      }
      if (!names.isEmpty()) Lines << line.chopped(1) + u')';
    }
    if (L_bViewOptions.bEnable &&
        (L_bViewOptions.bUseSecurityBarrier || L_bViewOptions.bUseCheckOption)) {
      Lines << QStringLiteral("WITH(");
      if (L_bViewOptions.bUseSecurityBarrier)
        Lines << QStringLiteral(" security_barrier = ") +
                     QuoteLiteral(cmbSecurityBarrier->currentText().trimmed());
      if (L_bViewOptions.bUseCheckOption)
        Lines << (L_bViewOptions.bUseSecurityBarrier ? QStringLiteral(" , ") : QString()) +
                     QStringLiteral(" check_option = ") +
                     QuoteLiteral(cmbCheckOption->currentText().trimmed());
      Lines << QStringLiteral(")");
    }
    Lines << QStringLiteral("AS");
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
    // The server's definition ends with its own ";": the line list ends the statement itself.
    QString definition = qryView->Fields()[0]->AsString();
    while (!definition.isEmpty() && definition.back().isSpace()) definition.chop(1);
    if (definition.endsWith(u';')) definition.chop(1);
    Lines << SplitLines(definition);
    qryView->Close();
    Lines << kEnd;
    if (!TrimBlanks(txtComment->text()).isEmpty()) commentOnView();
    for (int row = 1; row < grdColumn->RowCount(); ++row)
      if (!TrimBlanks(grdColumn->Cells(vcName, row)).isEmpty() &&
          !TrimBlanks(grdColumn->Cells(vcComment, row)).isEmpty())
        commentOnColumn(row);
    return;
  }

  if (txtComment->IsChanged()) commentOnView();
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
  for (int row = 1; row < grdColumn->RowCount(); ++row)
    if (!grdColumn->Cells(vcName, row).isEmpty() && grdColumn->IsChangedCell(vcComment, row))
      commentOnColumn(row);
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
  if (!grdColumn) return;
  // The grid has its new size only once the layout has run.
  QMetaObject::invokeMethod(
      this,
      [this] {
        const int used = grdColumn->ColWidths(vcName) + grdColumn->ColWidths(vcType) +
                         grdColumn->ColWidths(vcLength);
        grdColumn->SetColWidths(vcComment, qMax(60, grdColumn->viewport()->width() - used - 5));
      },
      Qt::QueuedConnection);
}

// ---- Delete, print, file ----

void TfrmView::actDeleteExecute() {
  if (IsNew()) return;
  if (!ConfirmDelete(nullptr)) return;
  RunDelete(QStringLiteral("DROP VIEW ") + Quote(SchemaText()) + u'.' + Quote(NameText()), true);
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
