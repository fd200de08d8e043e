/*
 * Reads triggers from the PostgreSQL catalogs into TTriggerFacts and writes such facts back as the
 * DDL that creates the trigger again. Both readers build one SELECT that differs only in its
 * condition, run it through ReadCatalogRows and decode the text rows by position. The writer
 * touches no connection: it depends only on the facts and options passed in, so facts changed
 * after loading work as well as freshly read ones. The reader by name can add a second,
 * schema-qualified reading of the WHEN condition, which the writer may use instead of the plain
 * one.
 */
#include "editors/tables/ftrigger_text.h"

#include "editors/tables/ftrigger.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Bits of pg_trigger.tgtype. A row-level BEFORE INSERT OR UPDATE trigger is stored as 1 + 2 + 4 +
// 16 = 23. There is no bit for AFTER: it is the absence of both kTypeBefore and kTypeInstead.
constexpr int kTypeRow = 1 << 0;
constexpr int kTypeBefore = 1 << 1;
constexpr int kTypeInsert = 1 << 2;
constexpr int kTypeDelete = 1 << 3;
constexpr int kTypeUpdate = 1 << 4;
constexpr int kTypeTruncate = 1 << 5;
constexpr int kTypeInstead = 1 << 6;

}  // namespace

// Builds the script as a list of lines. The clauses follow the fixed order of the CREATE TRIGGER
// grammar, so moving one of these blocks gives a statement the server rejects.
QStringList TriggerCreateSource(const TTriggerFacts& Trigger, const TDdlOptions& Options) {
  QStringList source;
  const QString table = SchemaPrefix(Trigger.Schema, Options) + QuoteName(Trigger.Table, Options);
  // Servers before 9.1 know no INSTEAD OF, no constraint trigger and none of its clauses.
  const bool modern = Options.ServerVersion >= 90100;
  source << (Trigger.Constraint && modern ? QStringLiteral("CREATE CONSTRAINT TRIGGER ")
                                          : QStringLiteral("CREATE TRIGGER ")) +
                QuoteName(Trigger.Name, Options);
  QString line = Trigger.Timing.isEmpty() || (!modern && Trigger.Timing == u"INSTEAD OF")
                     ? QString()
                     : Trigger.Timing + u' ';
  // Each later event puts OR in front only if an earlier one was written. AFTER with insert,
  // delete and truncate gives "AFTER INSERT OR DELETE OR TRUNCATE ".
  if (Trigger.Insert) line += QStringLiteral("INSERT ");
  if (Trigger.Delete)
    line += (Trigger.Insert ? QStringLiteral("OR ") : QString()) + QStringLiteral("DELETE ");
  if (Trigger.Update) {
    if (Trigger.Insert || Trigger.Delete) line += QStringLiteral("OR ");
    line += QStringLiteral("UPDATE ");
    // A ready-made column text goes in as it stands and wins over the list, whose names are quoted
    // here. With both empty there is no OF, and the trigger reacts to an update of any column.
    const QString columns = !Trigger.UpdateOfText.isEmpty()
                                ? Trigger.UpdateOfText
                                : QuoteNames(Trigger.UpdateColumns, Options);
    if (!columns.isEmpty()) line += QStringLiteral("OF ") + columns + u' ';
  }
  if (Trigger.Truncate) {
    if (Trigger.Insert || Trigger.Delete || Trigger.Update) line += QStringLiteral("OR ");
    line += QStringLiteral("TRUNCATE ");
  }
  source << line;
  source << QStringLiteral("ON ") + table;
  if (modern && !Trigger.RefTable.isEmpty())
    source << QStringLiteral("FROM ") + QuoteName(Trigger.RefSchema, Options) + u'.' +
                  QuoteName(Trigger.RefTable, Options);
  if (modern && Trigger.Deferrable) {
    source << QStringLiteral("DEFERRABLE ");
    // Nested because INITIALLY DEFERRED is valid only for a deferrable trigger; Deferred without
    // Deferrable writes nothing.
    if (Trigger.Deferred) source << QStringLiteral("INITIALLY DEFERRED");
  }
  if (!Trigger.OldTable.isEmpty() || !Trigger.NewTable.isEmpty()) {
    QString referencing = QStringLiteral("REFERENCING");
    if (!Trigger.OldTable.isEmpty())
      referencing += QStringLiteral(" OLD TABLE AS ") + QuoteName(Trigger.OldTable, Options);
    if (!Trigger.NewTable.isEmpty())
      referencing += QStringLiteral(" NEW TABLE AS ") + QuoteName(Trigger.NewTable, Options);
    source << referencing;
  }
  if (Trigger.Row) source << QStringLiteral("FOR EACH ROW");
  // No parentheses are added around the condition: TriggerWhenText already delivers it with its
  // own.
  if (!Trigger.When.isEmpty())
    source << QStringLiteral("WHEN ") + TextOrQualified(NamesSchema(Trigger.Schema, Options),
                                                        Trigger.When, Trigger.QualifiedWhen);
  // The argument text is taken verbatim, so it must already be valid SQL. Only when it is empty
  // are the stored arguments quoted one by one and joined with commas.
  QString arguments = Trigger.ArgumentsText;
  if (arguments.isEmpty()) {
    QStringList quoted;
    for (const QString& argument : Trigger.Arguments) quoted << QuoteLiteral(argument);
    arguments = quoted.join(QStringLiteral(", "));
  }
  // The PROCEDURE spelling is accepted by old and new servers alike, while EXECUTE FUNCTION exists
  // only from 11.
  source << QStringLiteral("EXECUTE PROCEDURE ") + QuoteName(Trigger.FunctionSchema, Options) +
                u'.' + QuoteName(Trigger.Function, Options) + u'(' + arguments + u')';
  source << QStringLiteral(";");
  // A trigger that does not fire as created keeps its state.
  const QString state = FiringStateAction(Trigger.Enabled, QStringLiteral("TRIGGER"));
  if (!state.isEmpty())
    source << QStringLiteral("ALTER TABLE ") + table + u' ' + state + u' ' +
                  QuoteName(Trigger.Name, Options)
           << QStringLiteral(";");
  // The table belongs in the object name because a trigger name is unique only within its table.
  AppendComment(source,
                QStringLiteral("TRIGGER ") + QuoteName(Trigger.Name, Options) +
                    QStringLiteral(" ON ") + table,
                Trigger.Comment);
  return source;
}

namespace {

// The select list is a contract with TriggerFactsOf, which reads columns 0 to 18 by index. The
// NULL pair for older servers keeps the later positions in place. Condition is pasted in as SQL
// text, so values belong in parameters.
QString TriggerFactsSQL(const QString& Condition, int ServerVersion) {
  // Transition tables exist from 10.
  const QString transition = ServerVersion >= 100000
                                 ? QStringLiteral(" TrgInf.tgoldtable, TrgInf.tgnewtable,")
                                 : QStringLiteral(" NULL::name, NULL::name,");
  // The LEFT JOINs keep triggers that have no referenced table. The arguments travel as hex
  // because they contain zero bytes, and the UPDATE OF columns as JSON in tgattr order, so names
  // with commas or quotes survive.
  return QStringLiteral(
             "SELECT TblNms.nspname, TblInf.relname, TblInf.oid, TrgInf.tgname, TrgInf.tgtype,"
             " TrgInf.tgconstraint <> 0::pg_catalog.oid, RefTblNms.nspname, RefTblInf.relname,"
             " TrgInf.tgdeferrable, TrgInf.tginitdeferred, "
             "pg_catalog.pg_get_triggerdef(TrgInf.oid, True),"
             " FncNms.nspname, FncInf.proname, '\\x' || pg_catalog.encode(TrgInf.tgargs, 'hex'),"
             " TrgInf.tgenabled,") +
         transition + QStringLiteral(" ") + CommentOf(QStringLiteral("TrgInf.oid"), "pg_trigger") +
         QStringLiteral(
             ","
             " pg_catalog.array_to_json(ARRAY(SELECT A.attname FROM "
             "pg_catalog.unnest(TrgInf.tgattr)"
             " WITH ORDINALITY AS K(n, i) JOIN pg_catalog.pg_attribute A ON A.attrelid = "
             "TrgInf.tgrelid"
             " AND A.attnum = K.n ORDER BY K.i))::text"
             " FROM pg_catalog.pg_trigger AS TrgInf JOIN pg_catalog.pg_class AS TblInf ON "
             "TrgInf.tgrelid = TblInf.oid"
             " JOIN pg_catalog.pg_namespace AS TblNms ON TblInf.relnamespace = TblNms.oid"
             " LEFT JOIN pg_catalog.pg_class AS RefTblInf ON TrgInf.tgconstrrelid = RefTblInf.oid"
             " LEFT JOIN pg_catalog.pg_namespace AS RefTblNms ON RefTblInf.relnamespace = "
             "RefTblNms.oid"
             " LEFT JOIN pg_catalog.pg_proc AS FncInf ON TrgInf.tgfoid = FncInf.oid"
             " LEFT JOIN pg_catalog.pg_namespace AS FncNms ON FncInf.pronamespace = FncNms.oid"
             " WHERE ") +
         Condition + QStringLiteral(" ORDER BY TblNms.nspname, TblInf.relname, TrgInf.tgname");
}

// Expects all 19 columns in every row and booleans as the text "True"; any other spelling counts
// as false.
std::vector<TTriggerFacts> TriggerFactsOf(const std::vector<QStringList>& Rows) {
  std::vector<TTriggerFacts> out;
  out.reserve(Rows.size());
  for (const QStringList& row : Rows) {
    TTriggerFacts t;
    t.Schema = row[0];
    t.Table = row[1];
    t.TableOid = row[2];
    t.Name = row[3];
    const int type = row[4].toInt();
    t.Timing = type & kTypeBefore    ? QStringLiteral("BEFORE")
               : type & kTypeInstead ? QStringLiteral("INSTEAD OF")
                                     : QStringLiteral("AFTER");
    t.Insert = type & kTypeInsert;
    t.Update = type & kTypeUpdate;
    t.Delete = type & kTypeDelete;
    t.Truncate = type & kTypeTruncate;
    t.Row = type & kTypeRow;
    t.Constraint = row[5] == QLatin1String("True");
    t.RefSchema = row[6];
    t.RefTable = row[7];
    t.Deferrable = row[8] == QLatin1String("True");
    t.Deferred = row[9] == QLatin1String("True");
    t.When = TriggerWhenText(row[10]);
    t.FunctionSchema = row[11];
    t.Function = row[12];
    t.Arguments = TriggerArguments(row[13]);
    // An empty state falls back to 'O', the state of a newly created trigger, and avoids indexing
    // an empty string.
    t.Enabled = row[14].isEmpty() ? QChar(u'O') : row[14][0];
    t.OldTable = row[15];
    t.NewTable = row[16];
    t.Comment = row[17];
    for (const QJsonValue& v : QJsonDocument::fromJson(row[18].toUtf8()).array())
      t.UpdateColumns << v.toString();
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Tables and Names are parallel lists paired by position: {a, b} with {t1, t2} finds t1 on a and
// t2 on b, but not t2 on a. Pairs without a match are simply absent, and the result is sorted by
// table and trigger name, so callers can't rely on the input order.
std::vector<TTriggerFacts> ReadTriggerFacts(TfrmObject* Owner, const QString& Schema,
                                            const QStringList& Tables, const QStringList& Names,
                                            bool Qualified) {
  if (Names.isEmpty()) return {};
  const QString sql = TriggerFactsSQL(
      QStringLiteral("TblNms.nspname = :SCHEMA AND (TblInf.relname, TrgInf.tgname) IN (SELECT"
                     " * FROM unnest(CAST(:TABLES AS text[]), CAST(:NAMES AS text[])))"),
      Owner ? Owner->DBVer : 0);
  const QStringList params{Schema, TextArrayLiteral(Tables), TextArrayLiteral(Names)};
  std::vector<TTriggerFacts> triggers = TriggerFactsOf(ReadCatalogRows(Owner, sql, params));
  // Runs the same query again for qualified names and takes over only the WHEN text. Rows are
  // matched by table oid and trigger name; the separator keeps oid 1 with name "23" apart from oid
  // 12 with name "3".
  if (Qualified && !triggers.empty())
    MergeQualified(
        triggers, TriggerFactsOf(ReadQualifiedCatalogRows(Owner, sql, params)),
        [](const TTriggerFacts& f) { return f.TableOid + QChar(0x1F) + f.Name; },
        [](TTriggerFacts& f, const TTriggerFacts& q) {
          f.QualifiedWhen = QualifiedWhereDifferent(f.When, q.When);
        });
  return triggers;
}

// Reads all triggers of the given tables except internal ones, such as those the server creates
// for foreign keys. QualifiedWhen is not filled in here.
std::vector<TTriggerFacts> ReadTableTriggerFacts(TfrmObject* Owner, const QStringList& TableOids) {
  if (TableOids.isEmpty()) return {};
  return TriggerFactsOf(ReadCatalogRows(
      Owner,
      TriggerFactsSQL(
          QStringLiteral(
              "TrgInf.tgrelid = ANY (CAST(:TABLES AS oid[])) AND NOT TrgInf.tgisinternal"),
          Owner ? Owner->DBVer : 0),
      {TextArrayLiteral(TableOids)}));
}
