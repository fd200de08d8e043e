// Script constructors for the tests of the commands that write, print, search and paste the
// scripts of objects. The editors that write them in the program live in later libraries; these
// read the catalogs of the owner's connection and write a plain script the way an editor does:
// DDL lines, a line ";" after each statement, the text through WriteScriptText, a silent abort
// at the end, an error for an object that is not there.
#pragma once

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QRegularExpression>
#include <QStringList>

namespace tvxtest {

// The rows of a catalog statement on the owner's main connection, NULL as empty text.
inline QList<QStringList> catalogRows(TfrmObject* owner, const QString& sql,
                                      const QStringList& values) {
  TFDQuery q;
  q.SetConnection(owner->dbsMain);
  q.UpdateOptions.ReadOnly = true;
  q.SQL.SetText(sql);
  // Values are matched to parameters by position, so callers list them in the order the parameters
  // appear in the statement; a list that is too short binds an empty string instead of failing on
  // the index.
  for (int i = 0; i < q.Params().Count(); ++i) q.Params()[i].SetAsString(values.value(i));
  q.Open();
  QList<QStringList> rows;
  for (; !q.Eof(); q.Next()) {
    QStringList row;
    // Each field is taken as text, which is why the writers below compare boolean columns with
    // "True".
    for (int i = 0; i < q.Fields().Count(); ++i) row << q.Fields()[i]->AsString();
    rows << row;
  }
  q.Close();
  return rows;
}

// Each part is quoted on its own before joining, so a dot inside a name stays within that name.
inline QString qualified(const QString& schema, const QString& name) {
  return QuoteObjectName(schema) + "." + QuoteObjectName(name);
}

// Writes the lines, each followed by a line break, and ends as a script constructor ends.
[[noreturn]] inline void writeScript(QIODevice& stream, const QStringList& lines) {
  // The join puts breaks only between lines, so the last line needs its own.
  WriteScriptText(stream, lines.join("\n") + "\n");
  // Abort leaves by exception, so no writer that ends in writeScript comes back to its caller;
  // writeType and the routine slot rely on this in place of a return.
  Abort();
}

// Gives the oid as text, ready to bind to the next statement. A schema holds one relation of a
// given name, so the first row is the only one; what serves just to word the error.
inline QString relationOid(TfrmObject* owner, const QString& schema, const QString& name,
                           const char* what) {
  const auto rows = catalogRows(owner,
                                "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                "c.relnamespace WHERE n.nspname = :S AND c.relname = :N",
                                {schema, name});
  if (rows.isEmpty())
    throw Exception(QString("%1 %2 が見つかりません").arg(what, qualified(schema, name)));
  return rows[0][0];
}

// Multi-line text of the catalog as lines, without its closing ";".
inline QStringList definitionLines(QString text) {
  // Trimming comes first so that a ";" followed by a line break is still the last character:
  // "SELECT 1;\n" becomes "SELECT 1". Callers then add ";" as a line of its own.
  text = text.trimmed();
  if (text.endsWith(';')) text.chop(1);
  return text.split('\n');
}

// ns and nn rename the created table, each on its own: s "app", n "t", empty ns and nn "t2" give
// app.t2. The catalog is still read under s and n.
inline void writeTable(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream,
                       const QString& ns, const QString& nn, bool withIndexes) {
  const QString oid = relationOid(o, s, n, "テーブル");
  QStringList items;
  // Positive attnum leaves out the system columns, and attisdropped those that were dropped but
  // keep their catalog row. format_type puts the modifier back, as in numeric(10,2).
  for (const QStringList& c :
       catalogRows(o,
                   "SELECT attname, format_type(atttypid, atttypmod), attnotnull FROM pg_attribute "
                   "WHERE attrelid = :OID AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                   {oid}))
    items << "    " + QuoteObjectName(c[0]) + " " + c[1] + (c[2] == "True" ? " NOT NULL" : "");
  // Constraints join the same list as the columns, so the comma loop below treats both alike;
  // sorting by name keeps the output stable.
  for (const QStringList& c : catalogRows(o,
                                          "SELECT conname, pg_get_constraintdef(oid) FROM "
                                          "pg_constraint WHERE conrelid = :OID AND contype IN "
                                          "('p', 'u') ORDER BY conname",
                                          {oid}))
    items << "    CONSTRAINT " + QuoteObjectName(c[0]) + " " + c[1];
  QStringList lines{"CREATE TABLE " + qualified(ns.isEmpty() ? s : ns, nn.isEmpty() ? n : nn), "("};
  // Every item but the last takes a comma: three items get two.
  for (int i = 0; i < items.size(); ++i) lines << items[i] + (i + 1 < items.size() ? "," : "");
  lines << ")"
        << ";";
  if (withIndexes) {
    // Indexes that a constraint points at are skipped: the one behind a primary key or unique
    // constraint is already created by its CONSTRAINT line and would otherwise be made twice.
    for (const QStringList& i :
         catalogRows(o,
                     "SELECT c.relname, x.indisunique, pg_get_indexdef(x.indexrelid) FROM "
                     "pg_index x JOIN pg_class c ON c.oid = x.indexrelid WHERE x.indrelid = :OID "
                     "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = "
                     "x.indexrelid) ORDER BY 1",
                     {oid})) {
      // "UNIQUE " brings its own space, so a plain index gets no double one. The tail is cut from
      // the server's definition, the + 1 skipping the leading blank: "CREATE INDEX i ON app.t
      // USING btree (id)" yields "USING btree (id)".
      lines << QString("CREATE %1INDEX %2")
                   .arg(i[1] == "True" ? "UNIQUE " : "", QuoteObjectName(i[0]))
            << "ON " + qualified(s, n) << i[2].mid(i[2].indexOf(" USING ") + 1) << ";";
    }
  }
  writeScript(stream, lines);
}

inline void writeView(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream,
                      const QString& ns, const QString& nn) {
  const QString oid = relationOid(o, s, n, "ビュー");
  // The cast selects the overload that takes an oid; another one takes a view name as text.
  const auto def = catalogRows(o, "SELECT pg_get_viewdef(:OID::oid, true)", {oid});
  writeScript(
      stream,
      QStringList{"CREATE VIEW " + qualified(ns.isEmpty() ? s : ns, nn.isEmpty() ? n : nn), "AS"} +
          definitionLines(def[0][0]) + QStringList{";"});
}

inline void writeIndex(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream) {
  const QString oid = relationOid(o, s, n, "インデックス");
  // The lookup above has already thrown if the index does not exist, so there is a row to read
  // here.
  writeScript(stream, {catalogRows(o, "SELECT pg_get_indexdef(:OID::oid)", {oid})[0][0], ";"});
}

// Oids are unsigned 32-bit numbers, while the caller passes an int: one above 2147483647 arrives
// negative and is turned back by quint32, -2 becoming 4294967294.
inline void writeRoutine(TfrmObject* o, int oid, QIODevice& stream) {
  // Selecting from pg_proc makes an unknown oid return no rows, which the check below turns into a
  // readable error.
  const auto def =
      catalogRows(o, "SELECT pg_get_functiondef(oid) FROM pg_proc WHERE oid = :OID::oid",
                  {QString::number(quint32(oid))});
  if (def.isEmpty()) throw Exception(QString("ルーチン %1 が見つかりません").arg(quint32(oid)));
  writeScript(stream, definitionLines(def[0][0]) + QStringList{";"});
}

// Enum types with their labels; any other type by its name alone.
inline void writeType(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream) {
  const auto types = catalogRows(o,
                                 "SELECT t.oid, t.typtype FROM pg_type t JOIN pg_namespace x ON "
                                 "x.oid = t.typnamespace WHERE x.nspname = :S AND t.typname = :N",
                                 {s, n});
  if (types.isEmpty()) throw Exception("タイプ " + qualified(s, n) + " が見つかりません");
  // No else is needed, as writeScript does not return.
  if (types[0][1] != "e") writeScript(stream, {"CREATE TYPE " + qualified(s, n), ";"});
  QStringList values;
  // enumsortorder is the order in which the labels compare, which can differ from the order they
  // were added in. The server quotes them, so the labels a and it's become ('a', 'it''s').
  for (const QStringList& l : catalogRows(o,
                                          "SELECT quote_literal(enumlabel) FROM pg_enum WHERE "
                                          "enumtypid = :OID::oid ORDER BY enumsortorder",
                                          {types[0][0]}))
    values << l[0];
  writeScript(stream,
              {"CREATE TYPE " + qualified(s, n) + " AS ENUM", "(" + values.join(", ") + ")", ";"});
}

inline void writeTrigger(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream,
                         const QString& table) {
  // A trigger name is unique only within its table, so the table is part of the lookup. regclass
  // parses its text as an identifier, hence the quoted name; a table that does not exist fails in
  // the cast, before the check below.
  const auto def = catalogRows(o,
                               "SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = :N "
                               "AND tgrelid = :T::regclass",
                               {n, qualified(s, table)});
  if (def.isEmpty()) throw Exception("トリガー " + qualified(s, n) + " が見つかりません");
  // The first group is the timing and events, the second all that follows the table: "CREATE
  // TRIGGER tr BEFORE INSERT ON app.t FOR EACH ROW EXECUTE FUNCTION app.f()" gives "BEFORE INSERT"
  // and "FOR EACH ROW EXECUTE FUNCTION app.f()".
  static const QRegularExpression parts("^CREATE TRIGGER \\S+ (.*?) ON \\S+ (.*)$");
  const QRegularExpressionMatch m = parts.match(def[0][0]);
  // The pattern is anchored, so a definition starting with CREATE CONSTRAINT TRIGGER ends here,
  // with its text in the message.
  if (!m.hasMatch()) throw Exception("トリガーの定義を読めません: " + def[0][0]);
  writeScript(stream, {"CREATE TRIGGER " + QuoteObjectName(n), m.captured(1),
                       "ON " + qualified(s, table), m.captured(2), ";"});
}

inline void writeRule(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream,
                      const QString& table) {
  // Like triggers, rules are named per table, so both names are needed to find one.
  const auto def = catalogRows(o,
                               "SELECT pg_get_ruledef(oid, true) FROM pg_rewrite WHERE rulename "
                               "= :N AND ev_class = :T::regclass",
                               {n, qualified(s, table)});
  if (def.isEmpty()) throw Exception("ルール " + qualified(s, n) + " が見つかりません");
  QStringList lines = definitionLines(def[0][0]);
  // The pretty-printed form indents its continuation lines; the script has them flush left.
  for (QString& line : lines) line = line.trimmed();
  writeScript(stream, lines + QStringList{";"});
}

inline void writeSequence(TfrmObject* o, const QString& s, const QString& n, QIODevice& stream) {
  // pg_sequences is keyed by schema and name, so no oid lookup comes first.
  const auto seq = catalogRows(o,
                               "SELECT increment_by, start_value FROM pg_sequences WHERE "
                               "schemaname = :S AND sequencename = :N",
                               {s, n});
  if (seq.isEmpty()) throw Exception("シーケンス " + qualified(s, n) + " が見つかりません");
  writeScript(stream, {"CREATE SEQUENCE " + qualified(s, n), "INCREMENT BY " + seq[0][0],
                       "START WITH " + seq[0][1], ";"});
}

// Registers the writers above as the script constructors of their kinds.
inline void registerScriptWriters() {
  // Neighbours is shared by the whole process, so these assignments stay in force until a slot is
  // set again. Each writer's parameters must fit those of its slot.
  Neighbours.frmTable.GetScript = writeTable;
  Neighbours.frmView.GetScript = writeView;
  Neighbours.frmIndex.GetScript = writeIndex;
  // One slot serves types and routines: types are found by name, routines by oid, since overloads
  // share a name.
  Neighbours.frmSource.GetScript = [](TfrmObject* o, const QString& s, const QString& n, int kind,
                                      QIODevice& stream, int oid) {
    // writeType ends by exception on every path, so control does not fall through to writeRoutine.
    if (kind == ot::Type) writeType(o, s, n, stream);
    writeRoutine(o, oid, stream);
  };
  Neighbours.frmTrigger.GetScript = writeTrigger;
  Neighbours.frmRule.GetScript = writeRule;
  Neighbours.frmSeq.GetScript = writeSequence;
}

}  // namespace tvxtest
