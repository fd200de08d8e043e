/*
 * Loads one PostgreSQL view into the boxes and grid of its editor and turns what the user changed
 * back into SQL. InitQueries gives the queries their statements, ShowKindDefine reads the stored
 * options, and ReadViewOptions spreads them over the two boxes and FOtherOptions. GetSourceCreate
 * builds from that state either a whole CREATE text or only the statements for what has changed,
 * and Compile hands the active page's text to RunChangeRoad. PrepareKind has to set
 * L_bViewOptions.bEnable before options are read, because ReadViewOptions returns at once without
 * it.
 */
#include "editors/tables/fview.h"

#include "editors/tables/fview_columns.h"
#include "editors/tables/fview_text.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "editors/tables/qodatapage.h"
#include "frames/rexplan.h"
#include "frames/rgrant.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_searchpath.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

#include <optional>

namespace {

// Appended as a list entry of its own, so the semicolon stands on a separate line after each ALTER
// VIEW.
const QString kEnd = QStringLiteral(";");

}  // namespace

// ---- Catalog statements ----

QString ViewDefinitionSQL() {
  // pg_views holds plain views only, so a materialized view gives no row. The server renders the
  // definition anew for each read, and the session's search path decides which names in it carry a
  // schema; GetSourceCreate makes use of that.
  return QStringLiteral(
      "SELECT definition FROM pg_catalog.pg_views WHERE schemaname = :SCHEMA AND viewname = :NAME");
}

// The test on NS.nspname drops rows without a namespace, so the LEFT JOIN acts as an inner one
// here.
QString ViewCommentSQL() {
  return QStringLiteral("SELECT ") + CommentOf(QStringLiteral("C.oid"), "pg_class") +
         QStringLiteral(
             " FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace NS ON C.relnamespace = "
             "NS.oid WHERE "
             "C.relkind IN ('v') AND NS.nspname = :SCHEMA AND C.relname = :NAME");
}

// Joins the reloptions array into one text with an option per line, for example
// "security_barrier=true" and "check_option=local" parted by CR LF. ReadViewOptions splits it at
// the same breaks. A view without options still gives a row, with NULL in it.
QString ViewOptionsSQL() {
  return QStringLiteral(
      "SELECT pg_catalog.array_to_string( C.reloptions , E'\\r\\n' ) FROM pg_catalog.pg_class C "
      "LEFT JOIN "
      "pg_catalog.pg_namespace "
      "NS ON C.relnamespace = NS.oid WHERE C.relkind IN ('v') AND NS.nspname = :SCHEMA AND "
      "C.relname = :NAME ");
}

// ReadViewColumns takes the fields by position: 0 the name, 1 the type without its modifier, 2 the
// type with it, 4 the raw modifier and 7 the comment. Adding or moving a column in this list means
// changing those numbers too. The attnum test leaves out system columns, and the attisdropped test
// the entries that dropped columns leave behind in pg_attribute.
QString ViewColumnSQL() {
  return QStringLiteral(
             "SELECT AT.attname, pg_catalog.format_type(AT.atttypid, null), "
             "pg_catalog.format_type(AT.atttypid, AT.atttypmod), AU.rolname, AT.atttypmod, "
             "CASE WHEN AT.attnotnull = 'YES' THEN '1' ELSE '' END AS attnotnull, NULL AS dft, "
             "D.description FROM pg_catalog.pg_class CL LEFT JOIN pg_catalog.pg_namespace NS ON "
             "NS.oid = "
             "CL.relnamespace LEFT JOIN pg_catalog.pg_attribute AT ON AT.attrelid = CL.oid LEFT "
             "JOIN pg_catalog.pg_type "
             "TY ON TY.oid = AT.atttypid LEFT JOIN pg_catalog.pg_roles AU ON AU.oid = "
             "TY.typowner") +
         CommentJoin(QStringLiteral("D"), QStringLiteral("CL.oid"), "pg_class",
                     QStringLiteral("AT.attnum")) +
         QStringLiteral(
             "WHERE CL.relkind = 'v' AND AT.attnum > 0 AND AT.attisdropped = False AND "
             "NS.nspname = :SCHEMA AND CL.relname = :NAME ORDER BY AT.attnum");
}

const TEditorValues TfrmView::Values{ot::View, QStringLiteral("VIEW"), 4, QStringLiteral("VIEW")};

// ---- Construction ----

TfrmView::TfrmView(TfrmObject* AOwner) : TqoViewForm(AOwner, Values) {
  // The data frame knows its editor by this name.
  setObjectName(QStringLiteral("frmView"));
  CreateStandardActions();
  actDataGenerate = NewAction("actDataGenerate", QStringLiteral("生成(&W)"),
                              QStringLiteral("テーブルデータを自動生成します。"), 103,
                              [this] { actDataGenerateExecute(); });
  CreateOutputActions();
  // The menu and the command bar take the action pointers as they are at this moment, so
  // actDataGenerate has to be made before both calls.
  CreateMenu({actCompile, actDelete, actDataGenerate, nullptr, actPrint, actSave});
  CreateCommandBar({actCompile, actDataGenerate, actOutput, actDelete, actRefresh, actExit});
  CreateNamePanel({nfSchema, nfName});
  tabExplan = CreateViewPages("tabExplan", QStringLiteral("実行計画"));
  CreateDefinePage();

  // The splitter starts with the plan frame alone; pagObjectChange places the condition panel in
  // it when the page is opened.
  splExplan = new QSplitter(Qt::Vertical, tabExplan);
  splExplan->setObjectName(QStringLiteral("splExplan"));
  fraExplan = new TfraExplan(this);
  splExplan->addWidget(fraExplan);
  PlaceFrame(tabExplan, splExplan);
  LayOut();

  qryView = NewDefineQuery("qryView");
  qryOptions = NewDefineQuery("qryOptions");
  // Runs after CreateDefinePage, which makes the two boxes. The signal also fires when code sets
  // the text, which is why ReadViewOptions blocks it while loading.
  for (TqoComboBox* combo : {cmbSecurityBarrier, cmbCheckOption})
    connect(combo, &QComboBox::currentTextChanged, this,
            Guarded([this](const QString&) { OnChange(); }));
}

// Lays out the definition page from top to bottom: comment row, option opener, option panel,
// column grid. It uses tabDefine as parent and layout owner, so that page must exist before the
// call.
void TfrmView::CreateDefinePage() {
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  pnlFieldTop = new QWidget(tabDefine);
  pnlFieldTop->setObjectName(QStringLiteral("pnlFieldTop"));
  auto* top = new QVBoxLayout(pnlFieldTop);
  top->setContentsMargins(4, 2, 4, 2);
  top->setSpacing(2);
  top->addLayout(CreateCommentRow(pnlFieldTop));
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
  // Makes one labelled option box and returns it for the member to keep. The order of the calls is
  // the order on the screen.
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
  // The empty first item stands for an option that is not set; choosing it makes GetSourceCreate
  // write a RESET instead of a SET.
  cmbSecurityBarrier = combo("cmbSecurityBarrier", QStringLiteral("Security Barrier"),
                             {QString(), QStringLiteral("false"), QStringLiteral("true")});
  cmbCheckOption = combo("cmbCheckOption", QStringLiteral("Check Option"),
                         {QString(), QStringLiteral("cascaded"), QStringLiteral("local")});
  options->addStretch(1);
  top->addWidget(pnlOptions);
  // Starts closed, in step with the "▼" caption given above; btnOptionOpenerClick changes both
  // together.
  pnlOptions->hide();
  page->addWidget(pnlFieldTop);
  connect(btnOptionOpener, &QPushButton::clicked, this,
          Guarded([this](bool) { btnOptionOpenerClick(); }));
  AddColumnGrid(page);
}

void TfrmView::PrepareKind() {
  const int version = ServerVersion();
  // From 9.3 on PostgreSQL lets simple views take inserts directly, and 9.4 brought check_option.
  // A 9.3 server (90300) therefore shows the generate action but not the option panel's opener.
  actDataGenerate->setVisible(version >= 90300);
  L_bViewOptions.bEnable = version >= 90400;
  btnOptionOpener->setVisible(L_bViewOptions.bEnable);
}

// Works without an editor window, so there is no L_bViewOptions to ask; the version bound 90400 is
// repeated here and must stay equal to the one in PrepareKind.
void TfrmView::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                         QIODevice& Stream, const QString& NewSchema,
                         const QString& NewObjectName) {
  WriteViewScript(AOwner, false, AOwner->DBVer >= 90400, Schema, ObjectName, Stream, NewSchema,
                  NewObjectName);
}

void TfrmView::InitQueries() {
  qryView->SQL.SetText(ViewDefinitionSQL());
  qryComment->SQL.SetText(ViewCommentSQL());
  qryOptions->SQL.SetText(ViewOptionsSQL());
  qryColumn->SQL.SetText(ViewColumnSQL());
}

void TfrmView::UpdateActions() {
  TqoViewForm::UpdateActions();
  // The pointer is null until the constructor has made the action, hence the test. The action also
  // needs a stored view and a ShowWindow callable that has been set.
  if (actDataGenerate)
    actDataGenerate->setEnabled(!IsNew() && bool(Neighbours.frmDataGenerate.ShowWindow));
}

// ---- Loading ----

void TfrmView::ShowKindDefine() {
  if (!IsNew()) {
    OpenForObject(qryOptions);
    // No row and an empty option text are treated alike: both boxes are cleared and FOtherOptions
    // becomes empty.
    ReadViewOptions(qryOptions->IsEmpty() ? QString() : qryOptions->Fields()[0]->AsString());
    qryOptions->Close();
  }
  // Done after the boxes are filled, and for a new view too. GetSourceCreate asks the same boxes
  // IsChanged, so saving before the load would make stored values look like the user's edits.
  cmbSecurityBarrier->Save();
  cmbCheckOption->Save();
}

// Resets the flags, boxes and list first, so nothing of a formerly read view remains, then goes
// through the text line by line. On a server without view options it leaves everything untouched.
void TfrmView::ReadViewOptions(const QString& Text) {
  if (!L_bViewOptions.bEnable) return;
  L_bViewOptions.bUseSecurityBarrier = false;
  L_bViewOptions.bUseCheckOption = false;
  // Without the blockers, filling the boxes would reach OnChange as if the user had typed.
  const QSignalBlocker b1(cmbSecurityBarrier);
  const QSignalBlocker b2(cmbCheckOption);
  cmbSecurityBarrier->setEditText(QString());
  cmbCheckOption->setEditText(QString());
  FOtherOptions.clear();
  for (const QString& line : Text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")))) {
    const QString lower = line.toLower();
    // Takes what follows the first "=": in "check_option=local" the sign is at 12, so the value
    // starts at 13 and is "local". Without a sign indexOf gives -1 and the whole line is the
    // value.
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

void TfrmView::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  // Read before TCopyNames may put the copy's names into the same boxes. From there on SchemaText,
  // NameText and QualifiedName give the target, while these two still give the view to read from.
  const QString sourceSchema = SchemaText();
  const QString sourceName = NameText();
  const TCopyNames copy(cmbSchema, txtName, CopySchema, CopyView);
  const QString qualified = QualifiedName();

  // The whole text is built for the source page and for text mode; otherwise the method falls
  // through to the statements for single changes.
  if (SourceMode == smText || SourceActive()) {
    TViewFacts view;
    view.Schema = SchemaText();
    view.Name = NameText();
    // The definition is read from the view itself, also for a copy; under an empty search path
    // when the text names the view with its schema, so that the query names what it uses with
    // theirs.
    {
      // The optional lives only inside this block, so the search path is emptied for this one
      // query and no longer. With it empty, a table orders of schema sales appears in the
      // definition as sales.orders.
      std::optional<TEmptySearchPath> empty;
      if (NamesSchema(view.Schema, DdlOptionsOf(*this))) empty.emplace(qryView->Connection());
      qryView->Close();
      qryView->ParamByName(QStringLiteral("SCHEMA")).SetAsString(sourceSchema);
      qryView->ParamByName(QStringLiteral("NAME")).SetAsString(sourceName);
      qryView->Open();
      if (!qryView->IsEmpty()) view.Definition = ViewQueryText(qryView->Fields()[0]->AsString());
      qryView->Close();
    }
    // Without a definition there is nothing to build a CREATE text from; only the show mode tells
    // the user so before stopping.
    if (view.Definition.isEmpty()) {
      if (SourceMode == smShow) DefinitionNotFound();
      Abort();
    }
    // The stored options in their order, the two the window shows with the boxes' values.
    for (const QString& option : FOtherOptions) {
      // Compares the exact name before the "=". With "security_barrier=true" and
      // "security_invoker=on" stored and the first box at "false", the result is
      // "security_barrier=false" followed by "security_invoker=on".
      const QString name = option.section(u'=', 0, 0).trimmed().toLower();
      if (name == QLatin1String("security_barrier"))
        view.Options << name + u'=' + cmbSecurityBarrier->currentText().trimmed();
      else if (name == QLatin1String("check_option"))
        view.Options << name + u'=' + cmbCheckOption->currentText().trimmed();
      else
        view.Options << option;
    }
    view.Comment = txtComment->text();
    view.Columns = GridColumns();
    // The columns' defaults, which the grid does not show, as the script output reads them.
    const std::vector<TViewFacts> read =
        ReadViewFacts(Connection(), false, sourceSchema, {sourceName},
                      NamesSchema(view.Schema, DdlOptionsOf(*this)));
    // Matched by name, which is unique within a view. A grid column without a stored counterpart
    // keeps the Default it came with.
    if (!read.empty())
      for (TViewColumnFacts& column : view.Columns)
        for (const TViewColumnFacts& stored : read.front().Columns)
          if (stored.Name == column.Name) column.Default = stored.Default;
    Lines << ViewCreateSource(view, DdlOptionsOf(*this), L_bViewOptions.bEnable);
    return;
  }

  // The view's own comment goes first, the option changes next and the column comments last,
  // through a second call that passes no view comment.
  if (txtComment->IsChanged())
    Lines << ViewCommentChangeLines(false, qualified, txtComment->text(), {}, DdlOptionsOf(*this));
  if (L_bViewOptions.bEnable) {
    // Writes nothing for an untouched box. Choosing "local" gives SET ( check_option = ... ) with
    // the value as a quoted literal; emptying the box gives RESET ( check_option ), which removes
    // the option from the view.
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
  Lines << ViewCommentChangeLines(false, qualified, std::nullopt, ChangedColumnComments(),
                                  DdlOptionsOf(*this));
}

// ---- Compile ----

void TfrmView::Compile(QObject* Sender) {
  Q_UNUSED(Sender);
  // Comes first because everything below reads the controls.
  PostActiveControl();
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  QStringList lines;
  // The active page decides what is sent. On a page that is none of these three, lines stays empty
  // and the method ends at the check below.
  if (ActivePage() == tabDefine)
    GetSourceCreate(lines);
  else if (ActivePage() == tabGrant)
    fraGrant->GetSource(lines);
  else if (SourceActive())
    lines = SourceLines();
  // Joined and trimmed, so that a list holding nothing but blank lines counts as empty too.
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
  // Runs later than this method's own lines, and drops the data page's FShowFld only when the
  // change went through.
  road.AfterSuccess = [this] { fraDataPage->FShowFld.clear(); };
  RunChangeRoad(lines, road);
}

// Ends at the bare SELECT, leaving the query to be typed below it.
QStringList TfrmView::SkeletonLines(const QString& Schema, const QString& Name) const {
  return {QStringLiteral("CREATE VIEW ") + QuoteObjectName(Schema) + u'.' + QuoteObjectName(Name) +
              QStringLiteral(" AS"),
          QStringLiteral("SELECT")};
}

void TfrmView::btnOptionOpenerClick() {
  const bool open = !pnlOptions->isVisible();
  pnlOptions->setVisible(open);
  btnOptionOpener->setText(open ? QStringLiteral("▲オプション") : QStringLiteral("▼オプション"));
}

void TfrmView::actDataGenerateExecute() {
  // Repeats the test of UpdateActions, since calling a ShowWindow that is not set would fail.
  if (IsNew() || !Neighbours.frmDataGenerate.ShowWindow) return;
  Neighbours.frmDataGenerate.ShowWindow(Connection(), SchemaText(), NameText());
}

// ---- Pages ----

void TfrmView::pagObjectChange() {
  // The base class never hears of a change to the plan page, so whatever that page needs has to be
  // done below.
  if (ActivePage() != tabExplan) {
    TqoViewForm::pagObjectChange();
    return;
  }
  // Closed before MakeSelectSQL builds the query from the data page further down.
  fraDataPage->CloseConditionEditor();
  ShowDefine();
  SetModified(false);
  fraDataPage->PlacePanel(splExplan);
  const QString sql = fraDataPage->MakeSelectSQL();
  // An empty query is still handed over, so the frame does not keep the former one, but no plan is
  // requested for it.
  fraExplan->SetSQL(sql);
  if (!sql.isEmpty()) fraExplan->ShowData();
}

// ---- Delete ----

void TfrmView::actDeleteExecute() {
  if (IsNew()) return;
  if (!ConfirmDelete(nullptr)) return;
  // The text built here has no CASCADE; PostgreSQL refuses such a DROP VIEW while other objects
  // depend on the view.
  RunDelete(QStringLiteral("DROP VIEW ") + FormName(*this, SchemaText()) + u'.' +
                FormName(*this, NameText()),
            true);
}
