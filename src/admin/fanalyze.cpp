/*
 * Runs ANALYZE from a modal dialog, either on one relation chosen in a field or on the rows
 * selected in the owner's object list. Prepare sets L_bOnly, and btnOkClick branches on it. The
 * one-relation path checks the name on the server and runs its statement on qryAnalyze, which
 * LoadColumns and TableExists share and close after each use. The list path sends its statements
 * through the owner instead. ShowModal blocks in a local event loop that hideEvent ends.
 */
#include "admin/fanalyze.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kFailed = QStringLiteral("統計情報の集計に失敗しました。");

// Decides both whether the row selected in the owner's list may preset the field and which
// selected rows AnalyzeSelected runs on.
bool AnalyzedKind(int Kind) {
  return Kind == ot::Table || Kind == ot::MView;
}

// The relation kinds ANALYZE takes besides plain tables, as the object list shows them as
// tables or materialized views: foreign tables from 9.2, materialized views from 9.3,
// partitioned tables from 10.
QString MoreRelkinds(const QString& Alias, int DBVer) {
  // The text begins with OR, so the caller must put it after a first condition inside the same
  // brackets. Alias c and version 90600 give " OR c.relkind = 'f' OR c.relkind = 'm'"; below 90200
  // it is empty.
  QString text;
  if (DBVer >= 90200) text += QStringLiteral(" OR ") + Alias + QStringLiteral(".relkind = 'f'");
  if (DBVer >= 90300) text += QStringLiteral(" OR ") + Alias + QStringLiteral(".relkind = 'm'");
  if (DBVer >= 100000) text += QStringLiteral(" OR ") + Alias + QStringLiteral(".relkind = 'p'");
  return text;
}

}  // namespace

void TfrmAnalyze::ShowWindow(TfrmObject* AOwner, const QString& i_sSchema,
                             const QString& i_sTable) {
  // The form belongs to this call: ShowModal returns once the window is hidden, and the pointer
  // then frees it. Closing must therefore hide the form and not delete it.
  auto form = std::make_unique<TfrmAnalyze>(AOwner);
  form->SetTaskCaption(form->windowTitle());
  form->Prepare(i_sSchema, i_sTable);
  form->ShowModal();
}

TfrmAnalyze::TfrmAnalyze(TfrmObject* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmAnalyze"));
  setWindowTitle(QStringLiteral("統計情報"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  CreateComponents();
  InitForm();
}

void TfrmAnalyze::CreateComponents() {
  lblMessage = new QLabel(QStringLiteral("統計情報を集計しますか。"), this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblTable = new QLabel(QStringLiteral("テーブル"), this);
  lblTable->setObjectName(QStringLiteral("lblTable"));
  cmbTableName = new TqoComboBox(this);
  cmbTableName->setObjectName(QStringLiteral("cmbTableName"));
  // The field also takes typed names, which is why AnalyzeOne asks the server whether the table
  // exists.
  cmbTableName->SetStyle(csDropDown);
  cmbTableName->SetCharCase(ecLowerCase);
  // Without this policy, pressing Enter would add the typed text to the list as if it were a table
  // of the schema.
  cmbTableName->setInsertPolicy(QComboBox::NoInsert);
  cmbTableName->setMaxVisibleItems(20);
  lblTable->setBuddy(cmbTableName);
  chkColumn = new TqoCheckBox(QStringLiteral("列を指定する"), this);
  chkColumn->setObjectName(QStringLiteral("chkColumn"));
  lstColumn = new TqoListView(this);
  lstColumn->setObjectName(QStringLiteral("lstColumn"));
  lstColumn->AddColumn(QStringLiteral("列"), 360);
  lstColumn->SetCheckboxes(true);
  lstColumn->SetMultiSelect(true);
  lstColumn->SetReadOnly(true);
  lstColumn->setEnabled(false);
  btnOk = new QPushButton(QStringLiteral("開始"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  qryAnalyze = new TFDQuery(this);
  qryAnalyze->setObjectName(QStringLiteral("qryAnalyze"));

  // The signal activated comes from the user's choice only, so filling and presetting the field in
  // Prepare reads no columns.
  connect(cmbTableName, &QComboBox::activated, this, Guarded([this](int) { LoadColumns(); }));
  connect(chkColumn, &QCheckBox::clicked, this, Guarded([this](bool) {
            lstColumn->setEnabled(chkColumn->isChecked());
            LoadColumns();
          }));
  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });

  auto* tableRow = new QHBoxLayout;
  tableRow->addWidget(lblTable);
  tableRow->addWidget(cmbTableName, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblMessage);
  layout->addLayout(tableRow);
  layout->addWidget(chkColumn);
  layout->addWidget(lstColumn, 1);
  layout->addLayout(buttons);
  resize(420, 400);
}

// LoadColumns reads attname alone. The length columns undo the server's type modifier: varchar(20)
// stores 24, less 4 gives 20; numeric(10,2) stores 655366, which gives 10 when divided by 65536
// and, less 4, a remainder of 2. Condition attnum > 0 leaves out the system columns. Views are
// accepted here, although TableExistsSQL does not take them.
QString TfrmAnalyze::ColumnSQL(int DBVer) {
  return QStringLiteral("SELECT A.attname, T.typname, A.atttypmod, ") +
         QStringLiteral(
             "CASE T.typname WHEN 'bit' THEN A.atttypmod WHEN 'varbit' THEN A.atttypmod WHEN "
             "'char' THEN A.atttypmod-4 ") +
         QStringLiteral(
             "WHEN 'bpchar' THEN A.atttypmod-4 WHEN 'varchar' THEN A.atttypmod-4 WHEN 'numeric' "
             "THEN A.atttypmod/65536 END AS col_length, ") +
         QStringLiteral(
             "CASE T.typname WHEN 'numeric' THEN (A.atttypmod-4)%65536 ELSE 0 END AS "
             "small_length, D.description ") +
         QStringLiteral(
             "FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = "
             "N.oid LEFT JOIN "
             "pg_catalog.pg_attribute A ON C.oid = A.attrelid LEFT JOIN pg_catalog.pg_type T ON "
             "A.atttypid = T.oid ") +
         CommentJoin(QStringLiteral("D"), QStringLiteral("A.attrelid"), "pg_class",
                     QStringLiteral("A.attnum")) +
         QStringLiteral("WHERE (C.relkind = 'r' OR C.relkind = 'v'") + MoreRelkinds("C", DBVer) +
         QStringLiteral(") AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0") +
         // A dropped column keeps its row under a made-up name; ANALYZE of it would fail.
         QStringLiteral(" AND NOT A.attisdropped ORDER BY A.attnum");
}

QString TfrmAnalyze::TableExistsSQL(int DBVer) {
  // The brackets around the relkind tests are needed because AND binds tighter than OR. Without
  // them the schema and name conditions would hold for the last alternative only, and other
  // relations would match.
  return QStringLiteral(
             "  SELECT relname, nspname FROM pg_catalog.pg_class c LEFT OUTER JOIN "
             "pg_catalog.pg_namespace ns ON ns.oid "
             "= c.relnamespace WHERE 0 = 0 AND (c.relkind = 'r'") +
         MoreRelkinds(QStringLiteral("c"), DBVer) + QStringLiteral(")") +
         QStringLiteral(" AND nspname = :SCHEMA_NAME") + QStringLiteral(" AND relname = :TBL_NAME");
}

void TfrmAnalyze::Prepare(const QString& i_sSchema, const QString& i_sTable) {
  L_sSchema = i_sSchema;
  // Either name is enough for the one-relation mode; only when both are empty does the dialog work
  // on the owner's selection.
  L_bOnly = !i_sSchema.isEmpty() || !i_sTable.isEmpty();
  if (!L_bOnly) {
    cmbTableName->clear();
    cmbTableName->setEditText(QStringLiteral("(複数選択)"));
    cmbTableName->setEnabled(false);
    chkColumn->setEnabled(false);
    return;
  }
  // The list must be filled before an entry can be selected. LoadTables leaves the first entry
  // chosen, so the branch below has to reset the index when the owner's selected row is no table
  // or materialized view.
  LoadTables();
  const TqoListItem* selected = OwnerForm() ? OwnerForm()->lstObject->Selected() : nullptr;
  if (selected && AnalyzedKind(selected->ImageIndex()))
    SelectComboItem(cmbTableName, i_sTable);
  else
    cmbTableName->setCurrentIndex(-1);
  // AnalyzeOne takes whatever text the field shows as the table name, so no text may remain when
  // no entry is chosen.
  if (cmbTableName->currentIndex() < 0) cmbTableName->setEditText(QString());
  cmbTableName->setEnabled(true);
  chkColumn->setEnabled(true);
}

void TfrmAnalyze::LoadTables() {
  TfrmObject* owner = OwnerForm();
  QStringList names;
  owner->GetObject(names, L_sSchema, QStringLiteral("TABLE"));
  if (owner->DBVer >= 90300) {
    QStringList views;
    owner->GetObject(views, L_sSchema, QStringLiteral("MATERIALIZED VIEW"));
    names << views;
  }
  // Sorting after both reads mixes materialized views among the tables in one alphabetical list.
  names.sort(Qt::CaseInsensitive);
  cmbTableName->clear();
  cmbTableName->addItems(names);
  cmbTableName->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void TfrmAnalyze::LoadColumns() {
  // The list is emptied before the checks, so unticking the box or clearing the name also removes
  // the old columns.
  lstColumn->ClearItems();
  const QString table = cmbTableName->currentText();
  if (table.isEmpty() || !chkColumn->isChecked() || !OwnerForm()) return;
  TWaitCursor cursor;
  // Closes the query on an exception too, so the next statement finds the shared qryAnalyze
  // closed.
  const auto tidy = qScopeGuard([this] { qryAnalyze->Close(); });
  qryAnalyze->SQL.SetText(ColumnSQL(OwnerForm()->DBVer));
  qryAnalyze->ParamByName(QStringLiteral("SCHEMA")).SetAsString(L_sSchema);
  qryAnalyze->ParamByName(QStringLiteral("TBLNAME")).SetAsString(table);
  qryAnalyze->Open();
  for (; !qryAnalyze->Eof(); qryAnalyze->Next())
    lstColumn->AddItem(qryAnalyze->FieldByName(QStringLiteral("attname"))->AsString());
}

bool TfrmAnalyze::TableExists() {
  const QString table = cmbTableName->currentText();
  const auto tidy = qScopeGuard([this] { qryAnalyze->Close(); });
  qryAnalyze->SQL.SetText(TableExistsSQL(OwnerForm()->DBVer));
  qryAnalyze->ParamByName(QStringLiteral("SCHEMA_NAME")).SetAsString(L_sSchema);
  qryAnalyze->ParamByName(QStringLiteral("TBL_NAME")).SetAsString(table);
  qryAnalyze->Open();
  // No row after Open means that the schema has no relation of that name and of a kind ANALYZE
  // takes.
  return !qryAnalyze->Eof() && qryAnalyze->FieldByName(QStringLiteral("relname"))
                                       ->AsString()
                                       .compare(table, Qt::CaseInsensitive) == 0;
}

void TfrmAnalyze::btnOkClick() {
  if (L_bOnly)
    AnalyzeOne();
  else
    AnalyzeSelected();
}

void TfrmAnalyze::AnalyzeOne() {
  // The checks run from cheap to costly, and each relies on Abort leaving the method: the
  // statement further down is built without testing again.
  if (cmbTableName->currentText().isEmpty()) {
    ShowMessageBox(QStringLiteral("テーブルを指定してください。"), MB_ICONWARNING);
    Abort();
  }
  if (!TableExists()) {
    ShowMessageBox(QStringLiteral("指定したテーブルは存在しません。"), MB_ICONWARNING);
    Abort();
  }
  QStringList columns;
  if (chkColumn->isChecked()) {
    for (int i = 0; i < lstColumn->ItemCount(); ++i)
      if (lstColumn->Item(i)->Checked()) columns << QuoteObjectName(lstColumn->Item(i)->Caption());
    // A ticked box without a ticked column must stop here. The statement below leaves out an empty
    // column list, and ANALYZE would then cover the whole table.
    if (columns.isEmpty()) {
      ShowMessageBox(QStringLiteral("列を指定してください。"), MB_ICONWARNING);
      Abort();
    }
  }
  // Schema, table and columns are quoted one by one, with the dot, brackets and commas added
  // outside, in the form ANALYZE schema.table (a,b).
  QString statement = QStringLiteral("ANALYZE ") + QuoteObjectName(L_sSchema) + QLatin1Char('.') +
                      QuoteObjectName(cmbTableName->currentText());
  if (!columns.isEmpty())
    statement += QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QLatin1Char(')');
  try {
    TWaitCursor cursor;
    qryAnalyze->ExecSQL(statement);
  } catch (const Exception& e) {
    ShowMessageBox(kFailed + QStringLiteral("\r\n") + e.Message(), MB_ICONWARNING);
    Abort();
  }
  // The window stays open after a success, so another table can be chosen; AnalyzeSelected closes
  // it instead.
  ShowMessageBox(QStringLiteral("統計情報の収集が完了しました。"), MB_ICONINFORMATION);
}

void TfrmAnalyze::AnalyzeSelected() {
  TfrmObject* owner = OwnerForm();
  // Counts only the rows ANALYZE ran on. Rows of other kinds are passed over silently, and a count
  // of 0 brings the request to choose a table.
  int count = 0;
  try {
    // The loop deselects every row it has visited; a failing row and the rows after it stay
    // selected.
    owner->SelectionLoop(true, [&](TqoListItem& Row) {
      const TObjectRow row = ObjectRowOf(Row);
      if (!AnalyzedKind(row.Kind)) return;
      owner->ExecuteSQL(QStringLiteral("ANALYZE ") + QuoteObjectName(row.Schema) +
                        QLatin1Char('.') + QuoteObjectName(row.Name));
      ++count;
    });
  } catch (const Exception& e) {
    ShowMessageBox(kFailed + QStringLiteral("\r\n") + e.Message(), MB_ICONWARNING);
    // Leaves before Close, so the window stays open and a new start goes on with what is still
    // selected. If the third of five tables fails, two are done and the next start begins with the
    // third.
    Abort();
  }
  if (count == 0)
    ShowMessageBox(QStringLiteral("テーブルを指定してください。"), MB_ICONWARNING);
  else
    ShowMessageBox(QStringLiteral("統計情報の収集が完了しました。"), MB_ICONINFORMATION);
  Close();
}

void TfrmAnalyze::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  QWidget::show();
  // Centres the window on the usable part of its screen. A 420 by 400 window in an area of 1920 by
  // 1040 at the origin moves to 959 - 209 = 750 and 519 - 199 = 320.
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  QEventLoop loop;
  FLoop = &loop;
  // The loop lives on this stack frame, so the pointer is cleared on every way out, including an
  // exception; hideEvent would otherwise quit a loop that is gone.
  const auto done = qScopeGuard([this] { FLoop = nullptr; });
  loop.exec(QEventLoop::DialogExec);
}

void TfrmAnalyze::FormClose(TCloseAction& Action) {
  // The modal loop ends when the window hides; its caller frees it.
  Action = caHide;
}

void TfrmAnalyze::hideEvent(QHideEvent* e) {
  TqoForm::hideEvent(e);
  // The form can exist without a running loop, as after Prepare alone, hence the test. Quitting on
  // hide covers every way of closing that hides the window.
  if (FLoop) FLoop->quit();
}
