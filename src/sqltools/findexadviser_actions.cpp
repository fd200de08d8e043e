// The index adviser: the commands on a proposal (test, create, rename) and on an existing index
// (open, drop).
#include "sqltools/findexadviser.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "sqltools/findexadviser_nodes.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/sqlrun.h"
#include "workspace/waitcursor.h"

#include <QDateTime>
#include <QFileDialog>
#include <QLocale>

using namespace adviser;

namespace {

// Separates the sections of the saved test report; the rule is 80 dashes wide.
const QString kRule = QString(80, u'-');

// A figure of a plan as the run-time number format reads it; a text that is no number fails.
double PlanNumber(const QString& Text) {
  // The C locale reads "." as the decimal point whatever the user's locale is. The trim is needed
  // because FindRuntime leaves the blank after the figure in its value, as in "12.5 ".
  bool ok = false;
  const double value = QLocale::c().toDouble(Text.trimmed(), &ok);
  if (!ok) throw Exception(QStringLiteral("'%1' は有効な浮動小数点値ではありません。").arg(Text));
  return value;
}

// Rolls back one level of the connection's transactions after a failure that is already on its
// way to the user; a second failure (a lost connection) would only hide the first.
void RollbackAfterFailure(TFDConnection* Db) noexcept {
  try {
    Db->Rollback();
  } catch (const std::exception&) {
  }
}

}  // namespace

// ---- shared bits of the trees ----

namespace adviser {

// Doubles as a marker: PaintNode and MarkCreated recognise the placeholder under a table without
// indexes by this text together with its missing sub-items, so all of them must take it from here.
QString NoIndexText() {
  return QStringLiteral("(インデックスがありません)");
}

QString ColCountMessage() {
  return QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。");
}

// Colours a node by its state in sub-item 2: red for an unused index or the "no index"
// placeholder, gray for a proposal that exists already. In the other cases the invalid QVariant
// clears the role, so a node painted earlier falls back to the tree's own colour. Call it after
// the sub-items are set.
void PaintNode(TqoTreeNode* Node) {
  // value(2) gives an empty string when the node has fewer sub-items, as table nodes and the
  // placeholder do.
  const QString state = Node->SubItems().value(2);
  if (state == QStringLiteral("未使用") ||
      (Node->Level() == 1 && Node->SubItems().isEmpty() && Node->Text() == NoIndexText()))
    Node->setForeground(0, QColor(Qt::red));
  else if (state == QStringLiteral("作成済"))
    Node->setForeground(0, QColor(Qt::gray));
  else
    Node->setData(0, Qt::ForegroundRole, QVariant());
}

// Cuts the key part out of a pg_get_indexdef text, for indexes whose keys are expressions. The
// search for "(" starts at " USING ", so a parenthesis in a quoted index or table name before it
// does not count.
QString IndexKeyText(const QString& Definition) {
  const qsizetype usingAt = Definition.indexOf(QLatin1String(" USING "));
  const qsizetype open = usingAt < 0 ? -1 : Definition.indexOf(u'(', usingAt);
  return open < 0 ? Definition.mid(12) : Definition.mid(open + 1);
}

// Tells whether the server refused a command because an earlier one had already failed in the same
// transaction. RunPlan and PlanRows treat that case as an empty plan and not as an error of the
// statement.
bool IsAbortedTransactionError(const std::exception& e) {
  if (const auto* server = dynamic_cast<const EFDDBEngineException*>(&e))
    if (server->SQLState() == QLatin1String("25P02")) return true;
  // Without the SQLSTATE the message decides. The server words it in its own language, so both the
  // Japanese and the English text are tried.
  const auto* ex = dynamic_cast<const Exception*>(&e);
  if (!ex) return false;
  return ex->Message().contains(
             QStringLiteral("ERROR: 現在のトランザクションがアボートしました。"
                            "トランザクションブロックが終わるまでコマンドは無視されます")) ||
         ex->Message().contains(
             QStringLiteral("ERROR: current transaction is aborted, commands ignored until end "
                            "of transaction block"));
}

}  // namespace adviser

// ---- names in the generated SQL ----

QString TfrmIndexAdviser::TableReference(const TqoTreeNode* TableNode) const {
  // The table name was unquoted or lower-cased when the node was built, so it is quoted again
  // here. The schema is added just where the statement itself named one; otherwise the search path
  // finds the table as it does for the statement.
  const QString table = QuoteObjectName(TableNode->data(0, kTableRole).toString());
  if (!TableNode->data(0, kQualifiedRole).toBool()) return table;
  return QuoteObjectName(TableNode->data(0, kSchemaRole).toString()) + u'.' + table;
}

// Builds the column list from the names kept under kColumnsRole and not from the displayed text,
// because a quoted column name may itself contain a comma.
QString TfrmIndexAdviser::ColumnReference(const TqoTreeNode* Proposal) const {
  QStringList columns;
  for (const QString& column : Proposal->data(0, kColumnsRole).toStringList())
    columns << QuoteObjectName(column);
  return columns.join(u',');
}

// ---- test ----

QStringList TfrmIndexAdviser::PlanRows(bool IgnoreAbortedTransaction) {
  // Runs the plan that actTestExecute has put into FPlan and qryTest, and collects the first field
  // of each row as one plan line. With IgnoreAbortedTransaction an aborted transaction gives an
  // empty list, which the caller reports as a failed test; other errors are passed on.
  QStringList rows;
  try {
    FPlan.Run([this] { sqlrun::OpenQuery(OwnerForm(), qryTest, nullptr); });
    for (qryTest->First(); !qryTest->Eof(); qryTest->Next())
      rows << qryTest->Fields()[0]->AsString();
    qryTest->Close();
  } catch (const std::exception& e) {
    // The query is closed on the failure path too, before the caller rolls back the transaction it
    // ran in.
    qryTest->Close();
    if (!IgnoreAbortedTransaction || !IsAbortedTransactionError(e)) throw;
    rows.clear();
  }
  return rows;
}

// Measures the recorded statement without and with the proposed index and shows the difference in
// run time. The order is ANALYZE, first run, CREATE INDEX, second run, rollback. For "12.5 "
// before and "10.25 " after, the result reads "-2.25".
void TfrmIndexAdviser::actTestExecute() {
  TqoTreeNode* proposal = SelectedProposal();
  TfrmObject* owner = OwnerForm();
  if (!proposal || !owner) return;
  if (ShowMessageBox(
          QStringLiteral("作成前と作成後でコストを比較します。\r\n(インデックスを作成し、"
                         "比較後にインデックスを削除します。)\r\nよろしいですか？"),
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Both runs of another role's statement use the user's rights: only when the user agrees.
  if (!sqltools::ConfirmStatementRole(FRecorded->Role())) return;
  const TWaitCursor cursor;
  const QString table = TableReference(proposal->Parent());
  // Refreshes the planner's statistics ahead of the transaction opened below, so both runs are
  // planned from the same figures.
  owner->ExecuteSQL(QStringLiteral("ANALYZE ") + table);

  qryTest->Close();
  qryTest->ResourceOptions.ParamCreate = true;
  // The plan is kept in the member because PlanRows runs it twice; its text and parameters are set
  // once, so both runs get the same values.
  FPlan = PlanStatement();
  qryTest->SQL.SetText(FPlan.Text());
  CheckBind(qryTest->Params());

  // Both runs of the statement happen inside one transaction that is rolled back: the first
  // under a savepoint of its own, so that the second finds the data as the first did.
  TFDConnection* db = owner->dbsMain;
  QStringList before;
  QStringList after;
  db->StartTransaction();
  try {
    db->StartTransaction();
    try {
      before = PlanRows(false);
    } catch (...) {
      RollbackAfterFailure(db);
      throw;
    }
    // Undoes what the first run changed but keeps the outer transaction open for the index and the
    // second run.
    db->Rollback();
    // Created in the outer transaction, the index is seen by the second run and disappears with
    // the final rollback. Its name may have been typed by the user in actNameChangeExecute, hence
    // QuoteTypedName.
    owner->ExecuteSQL(QStringLiteral("CREATE INDEX ") + QuoteTypedName(proposal->Text()) +
                      QStringLiteral(" ON ") + table + u'(' + ColumnReference(proposal) + u')');
    after = PlanRows(true);
  } catch (...) {
    RollbackAfterFailure(db);
    throw;
  }
  // Takes back the index together with the changes of the second run; the plan rows are already
  // copied into the two lists.
  db->Rollback();
  FRecorded->MarkRan();

  if (after.isEmpty()) {
    ShowMessageBox(QStringLiteral("テスト結果の取得に失敗しました。"), MB_ICONWARNING);
    return;
  }
  QString beforeValue, beforeUnit, afterValue, afterUnit;
  FindRuntime(before, owner->DBVer, beforeValue, beforeUnit);
  FindRuntime(after, owner->DBVer, afterValue, afterUnit);
  // When a plan holds no run time, FindRuntime leaves the value empty and PlanNumber throws, so no
  // comparison is shown.
  const QString result = RuntimeDifference(PlanNumber(beforeValue), PlanNumber(afterValue));

  bool save = false;
  ShowCheckMessageBox(
      QStringLiteral(
          "               【テスト結果】               \r\n\r\n[インデックス作成前]　　") +
          beforeValue + beforeUnit + QStringLiteral("\r\n[インデックス作成後]　　") + afterValue +
          afterUnit + QStringLiteral("\r\n-------------------------------------------\r\n") +
          QStringLiteral("[　　　結果　　　]　　　") + result + beforeUnit,
      MB_ICONINFORMATION | MB_DEFBUTTON2, {{QStringLiteral("詳細情報を保存する。"), &save}});
  if (save) SaveTestReport(proposal, before, after, result, beforeUnit);
}

// Writes the statement, the index, both plans and the difference to a text file that the user
// picks. Cancelling the dialog writes nothing.
void TfrmIndexAdviser::SaveTestReport(const TqoTreeNode* Proposal, const QStringList& Before,
                                      const QStringList& After, const QString& Result,
                                      const QString& Unit) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("テキストファイル(*.txt)"), QStringLiteral("すべてのファイル(*.*)")});
  dialog.setDirectory(AppOption.FileDir.isEmpty() ? DocumentsDir : AppOption.FileDir);
  // The time stamp runs from year to second, so names proposed at different seconds differ and
  // sort by time.
  dialog.selectFile(QStringLiteral("Index_Adviser_") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
                    QStringLiteral(".txt"));
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  QStringList lines{QStringLiteral("[ SQL ]")};
  for (int i = 0; i < txtSQL->Lines().Count(); ++i) lines << txtSQL->Lines().Strings(i);
  lines << kRule << QStringLiteral("[ インデックス ]")
        << QStringLiteral("CREATE INDEX ") + QuoteTypedName(Proposal->Text()) +
               QStringLiteral(" ON ") + Proposal->Parent()->Text() + u'(' +
               Proposal->SubItems().value(1) + u')'
        << kRule << QStringLiteral("[ インデックス作成前 ]") << Before << kRule
        << QStringLiteral("[ インデックス作成後 ]") << After << kRule << QStringLiteral("[ 結果 ]")
        << QStringLiteral("Total runtime: ") + Result + u' ' + Unit;
  WriteTextFile(dialog.selectedFiles().constFirst(), JoinLines(lines), teSystem, false);
}

// ---- create and rename ----

void TfrmIndexAdviser::actCreateExecute() {
  // Shows the CREATE INDEX script for the selected proposal and runs it once the preview is
  // accepted. Unlike the test, nothing here rolls the index back.
  TqoTreeNode* proposal = SelectedProposal();
  TfrmObject* owner = OwnerForm();
  if (!proposal || !owner) return;
  const QString name = proposal->Text();
  QStringList script{QStringLiteral("CREATE INDEX ") + QuoteTypedName(name),
                     QStringLiteral("ON ") + TableReference(proposal->Parent()) + u'(' +
                         ColumnReference(proposal) + u')',
                     QStringLiteral(";")};
  if (TfrmDDLPreview::ShowWindow(
          script, owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), name)) {
    // No transaction of the window's own: the index is there once the statement has run. An
    // error stop of the execution window ends the command with its silent abort.
    try {
      TfrmDDLExec::ShowWindow(owner, script, false);
    } catch (...) {
      // WaitProc has to run on the failure path as well; the exception then goes on to the caller.
      TfrmDDLExec::WaitProc();
      throw;
    }
    TfrmDDLExec::WaitProc();
  }
  // The analysis is repeated after a cancelled preview too. It executes the statement again and
  // can clear both trees, so the proposal pointer must not be used after this call.
  actExecExecute(nullptr);
}

void TfrmIndexAdviser::actNameChangeExecute() {
  TqoTreeNode* proposal = SelectedProposal();
  if (!proposal) return;
  // Asks again while the name is blank; cancelling leaves the old one. The new name lives in the
  // tree node alone, where the test and create commands read it, and a new analysis replaces it.
  for (;;) {
    QString name = proposal->Text();
    if (!InputBoxCheck(QStringLiteral("インデックス名の変更"),
                       QStringLiteral("新しいインデックス名を入力して下さい。"), name, false, {}))
      return;
    if (!name.trimmed().isEmpty()) {
      proposal->SetText(name);
      return;
    }
  }
}

// ---- existing indexes ----

void TfrmIndexAdviser::mnuIndexOpenClick() {
  const TqoTreeNode* index = SelectedIndex();
  TfrmObject* owner = OwnerForm();
  // The function that opens the index window may be unset; the command then does nothing.
  if (!index || !owner || !Neighbours.frmIndex.Create) return;
  Neighbours.frmIndex.Create(owner, index->SubItems().value(3), index->Text(), AppOption.OpenMode,
                             QString());
}

// Drops the selected index after a question whose default button is No. An index that the analysed
// statement does not use gets a longer question, because other statements may still need it.
void TfrmIndexAdviser::mnuIndexDeleteClick() {
  const TqoTreeNode* index = SelectedIndex();
  TfrmObject* owner = OwnerForm();
  if (!index || !owner) return;
  const QString question = index->SubItems().value(2) == QStringLiteral("使用")
                               ? QStringLiteral("インデックスを削除しますか？")
                               : QStringLiteral(
                                     "このインデックスが他のSQLで使用される場合もありますが、\r\n"
                                     "インデックスを削除しますか？");
  if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  // Sub-item 3 holds the schema that the catalog reported, so the drop does not depend on the
  // search path. If it fails, the exception skips both the new analysis and the success message.
  owner->ExecuteSQL(QStringLiteral("DROP INDEX ") + QuoteObjectName(index->SubItems().value(3)) +
                    u'.' + QuoteObjectName(index->Text()));
  // Rebuilds the trees without the dropped index; the index pointer may be dead from here on.
  actExecExecute(nullptr);
  ShowMessageBox(QStringLiteral("インデックスが削除されました。"), MB_ICONINFORMATION);
}
