// The index adviser: the analysis of one statement. Its plan (which marks the indexes it uses),
// the existing indexes of its tables and the proposals built from its conditions.
#include "sqltools/findexadviser.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_parser.h"
#include "services/qosub_script.h"
#include "services/qosub_sqlhistory.h"
#include "sqltools/findexadviser_nodes.h"
#include "workspace/fobject.h"
#include "workspace/sqlrun.h"
#include "workspace/waitcursor.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

using namespace adviser;

namespace {

const QString kNotAnalysable = QStringLiteral("この SQL を解析することが出来ません。");

// Turns the updates of a tree off for the length of an analysis.
class TSuspendUpdates {
 public:
  explicit TSuspendUpdates(QWidget* Widget) : widget_(Widget) { widget_->setUpdatesEnabled(false); }
  // The destructor turns updates back on however the analysis ends, by a return or by an
  // exception.
  ~TSuspendUpdates() { widget_->setUpdatesEnabled(true); }
  // A copy would turn the updates on again as soon as it was destroyed, while the analysis is
  // still filling the tree.
  TSuspendUpdates(const TSuspendUpdates&) = delete;
  TSuspendUpdates& operator=(const TSuspendUpdates&) = delete;

 private:
  QWidget* widget_;
};

// The position of the first "." of a dotted name that stands outside double quotes; -1 when
// none does.
qsizetype UnquotedDot(const QString& Name) {
  // A doubled quote inside a quoted name flips the flag twice and so leaves it as it was. For
  // "a.b".c with its quotes the result is 5, the dot after the closing quote.
  bool quoted = false;
  for (qsizetype i = 0; i < Name.size(); ++i) {
    if (Name[i] == u'"')
      quoted = !quoted;
    else if (Name[i] == u'.' && !quoted)
      return i;
  }
  return -1;
}

// The statement reader keeps the word AS of "FROM t AS x" with the table: the item is "t AS"
// with the alias "x".
QString WithoutAsKeyword(QString Name) {
  static const QRegularExpression trailingAs(QStringLiteral("\\s+[Aa][Ss]$"));
  // A name that ends in a quote is left alone, since an " as" before that quote belongs to the
  // name. An unquoted "t AS" becomes "t".
  if (!Name.endsWith(u'"')) Name.remove(trailingAs);
  return Name;
}

// One query of the analysis on Query, its ":name" parameters taking Values in the order of
// their first appearance.
TFDQuery* OpenCatalog(TFDQuery* Query, const QString& SQL, const QStringList& Values) {
  // The previous result is closed first because the callers share one query object. A caller must
  // therefore have read its rows before the next call, and closes the query when done.
  Query->Close();
  Query->ResourceOptions.ParamCreate = true;
  Query->SQL.SetText(SQL);
  TFDParams& params = Query->Params();
  // Values are bound by position, so their order must follow the parameters in the SQL text. The
  // loop stops at the shorter of the two lists.
  for (int i = 0; i < params.Count() && i < Values.size(); ++i) params[i].SetAsString(Values[i]);
  Query->Open();
  return Query;
}

// The platform's own exceptions carry their text as a QString; for other exceptions what() is read
// as UTF-8.
QString ErrorText(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace

// ---- texts of plans and statements ----

QString TfrmIndexAdviser::ExtractDQuote(const QString& S) {
  // Returns the name inside the leading pair of double quotes and ignores what follows the closing
  // one. A doubled quote stands for one quote: "a""b" on t gives a"b. Text that does not start
  // with a quote comes back unchanged.
  if (!S.startsWith(u'"')) return S;
  QString name;
  for (qsizetype i = 1; i < S.size(); ++i) {
    if (S[i] != u'"') {
      name += S[i];
    } else if (i + 1 < S.size() && S[i + 1] == u'"') {
      name += u'"';
      ++i;
    } else {
      break;
    }
  }
  return name;
}

// Brings a name from the statement into the form the catalog stores: a quoted name loses its
// quotes and keeps its case, an unquoted one is folded to lower case as PostgreSQL does. So
// Orders; becomes orders, while "Orders" stays Orders. The catalog queries compare names exactly
// and depend on this.
QString TfrmIndexAdviser::EraseStr(QString S) {
  if (S.endsWith(u';')) S.chop(1);
  return S.startsWith(u'"') ? ExtractDQuote(S) : S.toLower();
}

QStringList UsedIndexNames(const QStringList& PlanRows) {
  // Every scan that reaches an index names it: plain, index-only and bitmap scans, forward or
  // backward. The name is quoted in the plan when it needs quotes.
  static const QRegularExpression scan(
      QStringLiteral("(?:Index (?:Only )?Scan (?:Backward )?using |Bitmap Index Scan on )(.*)$"));
  QStringList names;
  for (const QString& row : PlanRows) {
    // A row such as "Index Scan using ix_a on t" captures "ix_a on t". An unquoted name ends at
    // the first blank; a quoted one may contain blanks and is read by ExtractDQuote. Rows without
    // an index scan are passed over.
    const QRegularExpressionMatch match = scan.match(row);
    if (!match.hasMatch()) continue;
    const QString rest = match.captured(1);
    const QString name = rest.startsWith(u'"') ? TfrmIndexAdviser::ExtractDQuote(rest)
                                               : rest.section(u' ', 0, 0).trimmed();
    if (!name.isEmpty()) names.append(name);
  }
  return names;
}

// Proposes one column list per starting column by rotating the columns, so that each column leads
// one index. For a, b, c and a limit of 2 the lists are (a, b), (b, c) and (c, a). The width never
// exceeds the number of columns; no columns or a limit below 1 give no list.
QList<QStringList> ProposedColumns(const QStringList& Columns, int Limit) {
  const qsizetype n = Columns.size();
  const qsizetype width = qMin<qsizetype>(qMax(Limit, 0), n);
  QList<QStringList> lists;
  for (qsizetype k = 0; k < n && width > 0; ++k) {
    QStringList list;
    for (qsizetype i = 0; i < width; ++i) list.append(Columns.at((k + i) % n));
    lists.append(list);
  }
  return lists;
}

// Reads the total time from a plan. In "Execution time: 0.045 ms" Value becomes "0.045 " and Unit
// " ms"; both keep the blank. Without a matching row both are cleared and the result is false.
bool FindRuntime(const QStringList& PlanRows, int DBVer, QString& Value, QString& Unit) {
  const QString label =
      DBVer >= 90400 ? QStringLiteral("Execution time: ") : QStringLiteral("Total runtime: ");
  // The search goes from the end, where the server puts the summary lines, and ignores case
  // because servers differ in how they capitalise the label.
  for (qsizetype i = PlanRows.size() - 1; i >= 0; --i) {
    const qsizetype at = PlanRows[i].toUpper().indexOf(label.toUpper());
    if (at < 0) continue;
    const QString rest = PlanRows[i].mid(at + label.size());
    const qsizetype blank = rest.indexOf(u' ');
    Value = blank < 0 ? rest : rest.left(blank + 1);
    Unit = blank < 0 ? QString() : rest.mid(blank);
    return true;
  }
  Value.clear();
  Unit.clear();
  return false;
}

QString RuntimeDifference(double Before, double After) {
  const auto number = [](double d) { return QString::number(d, 'g', 15); };
  if (Before > After) return u'-' + number(Before - After);
  if (Before < After) return u'+' + number(After - Before);
  return QStringLiteral(" ±0");
}

// Finds Word as a whole word, ignoring case, and returns its position counted from 1, or 0 when it
// is not there, so the result also serves as a condition. "INTO" in "SELECT a INTO b" gives 10.
// Blanks added at both ends let the first and last word match; line breaks, tabs and comment marks
// count as blanks.
int ContainsSqlWord(const QString& Word, const QString& Text) {
  QString s = u' ' + Text + u' ';
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (const char* blank : {"\r", "\n", "\t", "/*", "*/"})
    s.replace(QLatin1String(blank), QStringLiteral(" "));
  // An asterisk gets blanks on both sides so that a word written right next to it, as in
  // "SELECT*", is still found.
  s.replace(u'*', QStringLiteral(" * "));
  return int(s.toUpper().indexOf(u' ' + Word.toUpper() + u' ')) + 1;
}

// ---- the analysis ----

QString TfrmIndexAdviser::TTableItem::Text() const {
  return Qualified ? Schema + u'.' + Table : Table;
}

QString TfrmIndexAdviser::StatementText() const {
  // A selection in the editor takes precedence over the whole text, for the analysis as well as
  // for the test.
  return txtSQL->Selected() ? txtSQL->SelText() : txtSQL->Lines().Text();
}

// Puts EXPLAIN ANALYZE before the first statement, which makes the server execute it and report
// real times. The prefix covers a single statement, so the rest of the editor's text must stay
// out; callers run the plan inside a transaction they roll back.
fd::WrappedSql TfrmIndexAdviser::PlanStatement() const {
  fd::WrappedSql plan;
  plan.Own(QStringLiteral("EXPLAIN ANALYZE ")).User(FirstStatement(StatementText()));
  return plan;
}

// The first statement as lines, the one the plan runs; a selection too is split at its line
// breaks, so that a "--" comment in it ends with its own line.
QStringList TfrmIndexAdviser::StatementLines() const {
  QString text = FirstStatement(StatementText());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  // Splitting text that ends in a line break leaves an empty last element, which is not a line:
  // "a" followed by a break gives one line.
  if (!lines.isEmpty() && lines.constLast().isEmpty() && text.endsWith(u'\n')) lines.removeLast();
  return lines;
}

// Analyses the statement in the editor and refills both trees. It checks the column limit, parses
// and filters the statement, runs its plan, lists the existing indexes and then builds the
// proposals. A refusal or a failed plan returns before the trees are cleared, so the previous
// result stays visible.
void TfrmIndexAdviser::actExecExecute(QObject* /*Sender*/) {
  TfrmObject* owner = OwnerForm();
  const int limit = txtColCount->ValueInt();
  if (limit <= 0) {
    ShowMessageBox(ColCountMessage(), MB_ICONWARNING);
    txtColCount->setFocus();
    return;
  }
  if (!owner) return;
  const TWaitCursor cursor;

  // The statement goes into the history when the text has changed since the last analysis and the
  // history is switched on; clearing the flag below keeps a repeated analysis from recording it
  // again.
  if (txtSQL->Modified() && AppOption.SQLBuf > 0) {
    QStringList lines;
    for (int i = 0; i < txtSQL->Lines().Count(); ++i) lines << txtSQL->Lines().Strings(i);
    RecordSQLHistory(lines, owner->ConnectionText());
    FLog = 0;
  }
  txtSQL->SetModified(false);

  // What the adviser cannot analyse is refused before anything runs: the plan below really
  // executes the statement.
  QStringList lines = StatementLines();
  // Comments are removed from this copy for the parser and the word checks; PlanStatement reads
  // the editor again and keeps them.
  StripScriptComments(lines, true);
  const QString text = lines.join(u'\n');
  TqoParseList selectItems, tables, orderItems;
  QStringList conditions, groupItems, havingItems;
  QString viewName;
  int kind = sqltNone;
  if (!lines.isEmpty()) {
    try {
      kind =
          ParseStatement(text, selectItems, tables, orderItems, conditions, groupItems, havingItems,
                         QStringLiteral("この SQL を解析することは出来ません。"), viewName);
    } catch (const ESQLParseError& e) {
      ShowMessageBox(e.Message(), MB_OK | MB_ICONWARNING);
      return;
    }
  }
  const QString upper = text.toUpper();
  // The plan executes the statement, so SELECT, UPDATE and DELETE alone are let through. A SELECT
  // with INTO is refused because it would create a table. The words must stand alone: a column
  // called drop_date does not count as DROP.
  const bool analysable = !lines.isEmpty() &&
                          (kind == sqltSelect || kind == sqltUpdate || kind == sqltDelete) &&
                          !ContainsSqlWord(QStringLiteral("CREATE"), upper) &&
                          !ContainsSqlWord(QStringLiteral("DROP"), upper) &&
                          !ContainsSqlWord(QStringLiteral("INSERT"), upper) &&
                          !(ContainsSqlWord(QStringLiteral("SELECT"), upper) &&
                            ContainsSqlWord(QStringLiteral("INTO"), upper));
  if (!analysable) {
    ShowMessageBox(kNotAnalysable, MB_ICONWARNING);
    return;
  }

  qrySQL->Close();
  qrySQL->ResourceOptions.ParamCreate = true;
  // The member owns the plan for RunPlan, which is called once the parameters have their values
  // and the role is confirmed.
  FPlan = PlanStatement();
  qrySQL->SQL.SetText(FPlan.Text());
  CheckBind(qrySQL->Params());
  // Another role's statement runs with the user's rights: only when the user agrees, every time.
  const sqltools::TStatementRole role = FRecorded->Role();
  if (!sqltools::ConfirmStatementRole(role)) return;
  QStringList used;
  // The result is false when RunPlan has already shown the error, so nothing more is reported
  // here. The statement is marked as run in that case too.
  const bool planned = RunPlan(used);
  FRecorded->MarkRan();
  if (!planned) return;

  const TSuspendUpdates suspendIndex(lstIndex);
  const TSuspendUpdates suspendNewIndex(lstNewIndex);
  lstIndex->clear();
  lstNewIndex->clear();

  QList<TTableItem> items;
  for (int i = 0; i < tables.Count(); ++i)
    items.append(SplitTableItem(tables.ObjectName(i), tables.Alias(i)));
  // Existing indexes are listed before the proposals because MarkCreated and FreeIndexName look
  // them up in this tree.
  for (const TTableItem& item : items) {
    if (!TableExists(item)) continue;
    AddExistingIndexes(item, used);
  }
  lstIndex->expandAll();
  if (lstIndex->topLevelItemCount() == 0)
    ShowMessageBox(QStringLiteral("対象のテーブルが見つかりません。"), MB_ICONERROR);

  QList<TCondition> entries = ConditionEntries(conditions);
  // Branch numbers only rise along the list, so the last entry holds the highest; one more is the
  // number of branches.
  const int branches = entries.isEmpty() ? 0 : entries.constLast().FIndexNo + 1;
  // All tables share the same entries: AddProposals marks those it has used, so an earlier table
  // in the statement has the first claim on a condition.
  for (const TTableItem& item : items) AddProposals(item, entries, branches, limit);
  lstNewIndex->expandAll();
  UpdateActions();
}

// Executes the plan inside a transaction, always takes the changes back on success and returns the
// names of the indexes it used. A transaction that is already aborted counts as an empty plan with
// the result true, so the analysis goes on with the indexes shown as unused. Other errors are
// shown and give false.
bool TfrmIndexAdviser::RunPlan(QStringList& UsedIndexes) {
  TfrmObject* owner = OwnerForm();
  TFDConnection* db = owner->dbsMain;
  QStringList rows;
  bool started = false;
  try {
    // The statement really runs; whatever it changes goes with the rollback.
    db->StartTransaction();
    // Set after StartTransaction has succeeded, so the handlers below roll back just what was
    // opened here and leave a transaction of the user's alone.
    started = true;
    try {
      FPlan.Run([&] { sqlrun::OpenQuery(owner, qrySQL, nullptr); });
      for (qrySQL->First(); !qrySQL->Eof(); qrySQL->Next()) rows << qrySQL->Fields()[0]->AsString();
    } catch (const std::exception& e) {
      if (!IsAbortedTransactionError(e)) throw;
      rows.clear();
    }
    qrySQL->Close();
    // Cleared before the rollback so that a rollback which fails itself is not tried a second time
    // in the handlers.
    started = false;
    db->Rollback();
  } catch (const EAbort&) {
    // A silent abort is handled ahead of the general errors: it cleans up and passes on without a
    // message box.
    qrySQL->Close();
    if (started) db->Rollback();
    throw;
  } catch (const std::exception& e) {
    qrySQL->Close();
    // A transaction of the user's that has failed already refuses even the savepoint: the plan
    // then counts as empty, and the user's transaction is left for the user to end.
    if (!started && IsAbortedTransactionError(e)) {
      UsedIndexes.clear();
      return true;
    }
    if (started) {
      try {
        db->Rollback();
      } catch (const std::exception&) {
        // The connection is gone; the statement's own error says more.
      }
    }
    txtSQL->setFocus();
    ShowMessageBox(ErrorText(e), MB_ICONERROR);
    return false;
  }
  UsedIndexes = UsedIndexNames(rows);
  return true;
}

// Splits a table of the statement into schema and name in catalog form. Public.Orders AS gives the
// schema public and the table orders and counts as qualified; plain Orders takes the connection's
// default schema and is not qualified, which TableReference later respects.
TfrmIndexAdviser::TTableItem TfrmIndexAdviser::SplitTableItem(const QString& ObjectName,
                                                              const QString& Alias) const {
  TTableItem item;
  item.ObjectName = WithoutAsKeyword(ObjectName.trimmed());
  item.Alias = EraseStr(Alias);
  const qsizetype dot = UnquotedDot(item.ObjectName);
  if (dot < 0) {
    if (const TfrmObject* owner = OwnerForm())
      item.Schema = owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
    item.Table = EraseStr(item.ObjectName);
  } else {
    item.Qualified = true;
    item.Schema = EraseStr(item.ObjectName.left(dot));
    item.Table = EraseStr(item.ObjectName.mid(dot + 1));
  }
  return item;
}

// Looks for an ordinary table (relkind 'r') of exactly this schema and name. Views and names made
// up inside the statement, such as that of a subquery, are not found and get neither nodes nor
// proposals.
bool TfrmIndexAdviser::TableExists(const TTableItem& Item) {
  TFDQuery* q =
      OpenCatalog(qrySQL,
                  QStringLiteral(" SELECT c.relname \"tbl_name\" FROM pg_catalog.pg_class c LEFT "
                                 "JOIN pg_catalog.pg_namespace ns "
                                 "ON c.relnamespace = ns.oid WHERE 0 = 0 AND c.relkind = 'r' AND "
                                 "ns.nspname = :SCHEMA AND c.relname = :TBLNAME"),
                  {Item.Schema, Item.Table});
  const bool found = !q->IsEmpty();
  q->Close();
  return found;
}

void TfrmIndexAdviser::AddExistingIndexes(const TTableItem& Item, const QStringList& UsedIndexes) {
  // The table gets its node even when it has no index, so an empty top level in actExecExecute
  // means that no table was found.
  TqoTreeNode* table = TableNode(lstIndex, Item);
  struct TIndexRow {
    QString schema, name, definition;
    bool unique, expression;
  };
  // The rows are copied and the query is closed before the columns of each index are read, one
  // further query per index.
  QList<TIndexRow> indexes;
  TFDQuery* q = OpenCatalog(
      qrySQL,
      QStringLiteral(
          " SELECT N.nspname AS \"schema_name\", C.relname AS \"table_name\", I.indisunique, "
          "CASE WHEN I.indexprs IS null THEN ''  ELSE 'FUNCTION'  END AS \"isfunc\", "
          "pg_catalog.pg_get_indexdef(I.indexrelid) as \"indexdef\" FROM pg_catalog.pg_class C  "
          "LEFT JOIN "
          "pg_catalog.pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_catalog.pg_index I ON "
          "C.oid = "
          "I.indexrelid  LEFT JOIN pg_catalog.pg_am AM ON C.relam = AM.oid LEFT JOIN "
          "pg_catalog.pg_tablespace T ON "
          "C.reltablespace = T.oid LEFT JOIN pg_catalog.pg_class C2 ON I.indrelid = C2.oid WHERE 0 "
          "= 0 "
          "AND C.relkind = 'i' AND N.nspname = :SCHEMA AND C2.relname = :TBLNAME"),
      {Item.Schema, Item.Table});
  for (q->First(); !q->Eof(); q->Next())
    indexes.append(
        {q->FieldByName(QStringLiteral("schema_name"))->AsString(),
         q->FieldByName(QStringLiteral("table_name"))->AsString(),
         q->FieldByName(QStringLiteral("indexdef"))->AsString(),
         q->FieldByName(QStringLiteral("indisunique"))->AsBoolean(),
         q->FieldByName(QStringLiteral("isfunc"))->AsString() == QLatin1String("FUNCTION")});
  q->Close();
  if (indexes.isEmpty()) {
    TqoTreeNode* none = lstIndex->AddChild(table, NoIndexText());
    none->SetImageIndex(46);
    PaintNode(none);
    return;
  }
  TfrmObject* owner = OwnerForm();
  for (const TIndexRow& index : indexes) {
    QString parameters;
    // An expression has no table column to name, so its keys are taken from the index definition;
    // other indexes list their columns from the catalog.
    if (index.expression) {
      parameters = IndexKeyText(index.definition);
    } else {
      // An index has rows of its own in pg_attribute, and their attnum gives the order of the
      // columns within the index. That order matters: (a, b) and (b, a) are different indexes.
      TFDQuery* columns = owner->OpenSQL(
          QStringLiteral(
              "SELECT A.attname FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON "
              "C.relnamespace = "
              "N.oid LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid LEFT JOIN "
              "pg_catalog.pg_index I ON "
              "C.oid = I.indexrelid LEFT JOIN pg_catalog.pg_am AM ON C.relam = AM.oid LEFT JOIN "
              "pg_catalog.pg_tablespace T ON C.reltablespace = T.oid WHERE C.relkind = 'i' AND "
              "A.attnum > "
              "0 AND A.attisdropped = False AND N.nspname = :SCHEMA AND C.relname = :IDXNAME "
              "ORDER BY A.attnum"),
          {index.schema, index.name});
      QStringList names;
      for (columns->First(); !columns->Eof(); columns->Next())
        names << columns->Fields()[0]->AsString();
      columns->Close();
      // The separator must be the same as in AddProposals, because MarkCreated compares the two
      // lists as text.
      parameters = names.join(QStringLiteral(", "));
    }
    TqoTreeNode* node = lstIndex->AddChild(table, index.name);
    node->SetImageIndex(46);
    // Other methods read these by position: 0 is the kind, 1 the columns, 2 the state that
    // PaintNode colours and 3 the schema that the open and drop commands need.
    node->SetSubItems(
        {index.unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
         parameters,
         UsedIndexes.contains(index.name) ? QStringLiteral("使用") : QStringLiteral("未使用"),
         index.schema});
    PaintNode(node);
  }
}

// Turns the condition tokens of the parser into columns with an optional table name and the number
// of their OR branch. The tokens a, b, OR, c get the branches 0, 0, 1, 1, as the OR itself is
// entered under the new branch. One index cannot serve columns from two branches together, so
// AddProposals keeps them apart.
QList<TfrmIndexAdviser::TCondition> TfrmIndexAdviser::ConditionEntries(
    const QStringList& Tokens) const {
  QList<TCondition> entries;
  int branch = 0;
  for (const QString& token : Tokens) {
    if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0) ++branch;
    TCondition entry;
    entry.FIndexNo = branch;
    const qsizetype dot = UnquotedDot(token);
    if (dot < 0) {
      entry.FColumnName = EraseStr(token);
    } else {
      // The part before the dot may be an alias or a table name; AddProposals decides which.
      entry.FTableName = EraseStr(token.left(dot));
      entry.FColumnName = EraseStr(token.mid(dot + 1));
    }
    entries.append(entry);
  }
  return entries;
}

// Used for condition columns written without a table. The test attnum > 0 leaves out system
// columns such as ctid.
bool TfrmIndexAdviser::ColumnExists(const TTableItem& Item, const QString& Column) {
  TFDQuery* q = OpenCatalog(
      qrySQL,
      QStringLiteral(
          " SELECT ns.nspname, c.relname, a.attnum, a.attname FROM pg_catalog.pg_attribute a LEFT "
          "JOIN "
          "pg_catalog.pg_class c ON c.oid = a.attrelid LEFT JOIN pg_catalog.pg_namespace ns ON "
          "ns.oid = "
          "c.relnamespace WHERE 0 = 0 AND c.relkind = 'r' AND a.attnum > 0 AND ns.nspname = "
          ":SCHEMA_NAME AND c.relname = :TABLE_NAME AND a.attname = :COL_NAME ORDER BY "
          "ns.nspname ASC, c.relname ASC, a.attnum ASC"),
      {Item.Schema, Item.Table, Column});
  const bool found = !q->IsEmpty();
  q->Close();
  return found;
}

// Builds the proposals of one table, branch by branch: it gathers the condition columns that
// belong to the table and adds one node per rotation from ProposedColumns. With columns a and b in
// branch 0, c in branch 1 and a limit of 2, it proposes (a, b), (b, a) and (c).
void TfrmIndexAdviser::AddProposals(const TTableItem& Item, QList<TCondition>& Conditions,
                                    int Branches, int Limit) {
  if (!TableExists(Item)) return;
  for (int g = 0; g < Branches; ++g) {
    QStringList columns;
    for (TCondition& entry : Conditions) {
      // Skips entries without a column, those of other branches and those already claimed, either
      // here or by an earlier table.
      if (entry.FColumnName.trimmed().isEmpty() || entry.FIndexNo != g || entry.FFind) continue;
      bool mine = false;
      // Once a table has an alias, SQL accepts the alias alone as its qualifier, so the table name
      // is compared just when there is none. A column without a qualifier goes to the first table
      // in the statement that has it.
      if (!entry.FTableName.isEmpty())
        mine =
            Item.Alias.isEmpty() ? entry.FTableName == Item.Table : entry.FTableName == Item.Alias;
      else
        mine = ColumnExists(Item, entry.FColumnName);
      if (!mine) continue;
      entry.FFind = true;
      // A column used twice in a branch, as in a > 1 AND a < 9, must enter the index once.
      const bool held = std::any_of(columns.cbegin(), columns.cend(), [&](const QString& c) {
        return c.compare(entry.FColumnName, Qt::CaseInsensitive) == 0;
      });
      if (!held) columns.append(entry.FColumnName);
    }
    for (const QStringList& list : ProposedColumns(columns, Limit)) {
      const QString text = list.join(QStringLiteral(", "));
      TqoTreeNode* table = TableNode(lstNewIndex, Item);
      // The name is worked out before the node is added, so the new proposal cannot collide with
      // itself, while those added earlier are already seen.
      TqoTreeNode* proposal = lstNewIndex->AddChild(table, FreeIndexName(Item));
      proposal->SetImageIndex(46);
      proposal->SetSubItems({QStringLiteral("NONUNIQUE INDEX"), text});
      // The columns one by one, for the statement that creates the index.
      proposal->setData(0, kColumnsRole, list);
      // Sets the state and, for an existing index, its name; PaintNode has to follow because it
      // colours by that state.
      MarkCreated(proposal, Item, text);
      PaintNode(proposal);
    }
  }
}

// Finds a name that is free in the schema and in both trees by counting up: IDX_orders, then
// IDX_orders2, IDX_orders3 and so on.
QString TfrmIndexAdviser::FreeIndexName(const TTableItem& Item) {
  const auto taken = [this, &Item](const QString& Name) {
    // The trees are searched as well because earlier proposals are not in the catalog yet; without
    // this, two proposals for one table would get the same name. Level 1 holds the indexes, level
    // 0 the tables.
    for (const TqoTreeView* tree : {lstIndex, lstNewIndex})
      for (const TqoTreeNode* node : tree->Nodes())
        if (node->Level() == 1 && node->Text() == Name) return true;
    // Index names share one name space with the tables, views and sequences of the schema.
    TFDQuery* q = OpenCatalog(
        qrySQL,
        QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
                       "ns ON ns.oid = c.relnamespace WHERE ns.nspname = "
                       ":SCHEMA_NAME AND c.relname = :REL_NAME"),
        {Item.Schema, Name});
    const bool exists = !q->IsEmpty();
    q->Close();
    return exists;
  };
  const QString base = QStringLiteral("IDX_") + Item.Table;
  QString name = base;
  for (int n = 2; taken(name); ++n) name = base + QString::number(n);
  return name;
}

// Returns the node of a table. Among the proposals an existing node is reused, so a table joined
// to itself collects its proposals in one place; the list of existing indexes gets a new node for
// every call.
TqoTreeNode* TfrmIndexAdviser::TableNode(TqoTreeView* Tree, const TTableItem& Item) {
  const QString text = Item.Text();
  if (Tree == lstNewIndex)
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
      auto* node = static_cast<TqoTreeNode*>(Tree->topLevelItem(i));
      if (node->Text() == text) return node;
    }
  TqoTreeNode* node = Tree->AddChild(nullptr, text);
  node->SetImageIndex(45);
  // The display text cannot be split back reliably, so the parts are stored on their own;
  // TableReference builds the table name of the SQL from them.
  node->setData(0, kSchemaRole, Item.Schema);
  node->setData(0, kTableRole, Item.Table);
  node->setData(0, kQualifiedRole, Item.Qualified);
  return node;
}

// Checks whether an index with the same columns in the same order is already there. If so, the
// proposal takes over its name and kind and is marked as created; otherwise it is marked as not
// created.
void TfrmIndexAdviser::MarkCreated(TqoTreeNode* Proposal, const TTableItem& Item,
                                   const QString& Columns) {
  // The table's first node in the list of existing indexes.
  const QString text = Item.Text();
  for (int i = 0; i < lstIndex->topLevelItemCount(); ++i) {
    auto* table = static_cast<TqoTreeNode*>(lstIndex->topLevelItem(i));
    if (table->Text() != text) continue;
    for (int c = 0; c < table->Count(); ++c) {
      const TqoTreeNode* index = table->Item(c);
      // The placeholder is the sole child of a table without indexes, so there is nothing to
      // compare.
      if (index->Text() == NoIndexText() && index->SubItems().isEmpty()) break;
      if (index->SubItems().value(1) != Columns) continue;
      Proposal->SetText(index->Text());
      Proposal->SetSubItem(0, index->SubItems().value(0));
      Proposal->SetSubItem(2, QStringLiteral("作成済"));
      return;
    }
    // A table that occurs twice in the statement has two nodes with the same indexes, so looking
    // at the first is enough.
    break;
  }
  Proposal->SetSubItem(2, QStringLiteral("未作成"));
}
