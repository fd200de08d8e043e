#include "workspace/fobject_scriptplan.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/jobs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <set>
#include <tuple>

namespace {

// ---- Where each kind stands in a dump ----

enum TPhase {
  kTypes = 10,
  kSequences = 20,
  kTables = 30,
  kRoutines = 40,
  kAggregates = 45,
  kViews = 50,
  kIndexes = 60,
  kConstraints = 70,
  kForeignKeys = 75,
  kTriggers = 80,
  kRules = 90,
  kSecurity = 95,
  kOthers = 100,
};

int PhaseOf(int Kind, bool ForeignKey) {
  switch (Kind) {
    case ot::Type:
    case ot::Domain:
      return kTypes;
    case ot::Sequence:
      return kSequences;
    case ot::Table:
      return kTables;
    case ot::Function:
    case ot::Procedure:
    case ot::Package:
      return kRoutines;
    case ot::Aggregate:
      return kAggregates;
    case ot::View:
    case ot::MView:
      return kViews;
    case ot::Index:
      return kIndexes;
    case ot::Constraint:
      return ForeignKey ? kForeignKeys : kConstraints;
    case ot::Trigger:
      return kTriggers;
    case ot::Rule:
      return kRules;
    case ot::Policy:
      return kSecurity;
    default:
      return kOthers;
  }
}

// ---- The objects of the rows ----

// The rows of parallel arrays, each bound as one parameter: a column per array (its element
// type, parameter name and column name), the row's number first as ord. Taken apart by unnest:
// an element of an array of texts found by its subscript costs a walk over the elements before
// it, which over thousands of rows would cost the square of their number. Servers before 9.4
// have no unnest of several arrays.
struct TArrayColumn {
  const char* Type;
  const char* Param;
  const char* Column;
};

QString RowsOfArrays(int DBVer, std::initializer_list<TArrayColumn> Columns) {
  QStringList arrays, unnests, names, subscripts;
  for (const TArrayColumn& c : Columns) {
    arrays
        << QStringLiteral("CAST(:%1 AS %2[])").arg(QLatin1String(c.Param), QLatin1String(c.Type));
    unnests << QStringLiteral("pg_catalog.unnest(%1)").arg(arrays.last());
    names << QLatin1String(c.Column);
    subscripts
        << QStringLiteral("a%1[i] AS %2").arg(subscripts.size()).arg(QLatin1String(c.Column));
  }
  if (DBVer >= 90400)
    return QStringLiteral("SELECT * FROM ROWS FROM (%1) WITH ORDINALITY AS u(%2, ord)")
        .arg(unnests.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
  QStringList aliased;
  for (int i = 0; i < arrays.size(); ++i) aliased << arrays[i] + QStringLiteral(" AS a%1").arg(i);
  return QStringLiteral(
             "SELECT i AS ord, %1 FROM (SELECT %2) AS arg, pg_catalog.generate_subscripts(arg.a0, "
             "1) AS i")
      .arg(subscripts.join(QStringLiteral(", ")), aliased.join(QStringLiteral(", ")));
}

// The ancestors of a partition's index, constraint or trigger: what the server made it for.
QString Ancestors(const char* Catalog, const char* Parent, const char* Object) {
  return QStringLiteral(
             "ARRAY(WITH RECURSIVE up(oid) AS (SELECT %2 FROM pg_catalog.%1 WHERE oid = %3 AND %2 "
             "<> "
             "0::pg_catalog.oid "
             "UNION ALL SELECT p.%2 FROM pg_catalog.%1 AS p JOIN up ON p.oid = up.oid WHERE p.%2 "
             "<> "
             "0::pg_catalog.oid) "
             "SELECT oid FROM up)")
      .arg(QLatin1String(Catalog), QLatin1String(Parent), QLatin1String(Object));
}

// Each row's object in the catalogs, by the columns: the row's number, 0 for the row's object
// or 1 for an index its table holds, the catalog and oid of the object, the table it belongs
// to, its ancestors, a flag (an index: it backs a key, unique or exclusion constraint; a
// constraint: it is a foreign key), its name and, for a table, the number of its foreign keys.
QString IdentifySQL(int DBVer, bool TableIndexes) {
  const QString none = QStringLiteral("CAST('{}' AS oid[])");
  const QString indexAncestors = QStringLiteral(
      "ARRAY(WITH RECURSIVE up(oid) AS (SELECT inhparent FROM pg_catalog.pg_inherits "
      "WHERE "
      "inhrelid = "
      "c.oid UNION ALL SELECT h.inhparent FROM pg_catalog.pg_inherits AS h JOIN up ON "
      "h.inhrelid = "
      "up.oid) "
      "SELECT oid FROM up)");
  QString sql = QStringLiteral("WITH r AS (") +
                RowsOfArrays(DBVer, {{"int", "KINDS", "kind"},
                                     {"text", "SCHEMAS", "nsp"},
                                     {"text", "NAMES", "name"},
                                     {"text", "TABLES", "tbl"},
                                     {"oid", "OIDS", "fn"}}) +
                QStringLiteral(
                    "), rn AS (SELECT r.*, ns.oid AS nspoid FROM r JOIN "
                    "pg_catalog.pg_namespace AS ns ON "
                    "ns.nspname = r.nsp) ");
  // Relations.
  sql +=
      QStringLiteral(
          "SELECT rn.ord, 0, CAST('pg_catalog.pg_class' AS "
          "pg_catalog.regclass)::pg_catalog.oid, c.oid, "
          "COALESCE(x.indrelid, 0), CASE WHEN x.indexrelid IS NULL THEN %1 ELSE %2 END, "
          "x.indexrelid IS NOT NULL AND EXISTS (SELECT 1 FROM pg_catalog.pg_constraint AS k WHERE "
          "k.conindid = c.oid AND k.conrelid = x.indrelid AND k.contype IN ('p', 'u', 'x')), "
          "c.relname::text, (SELECT pg_catalog.count(*) FROM pg_catalog.pg_constraint AS f WHERE "
          "f.conrelid = c.oid AND f.contype = 'f')::pg_catalog.int4 "
          "FROM rn JOIN pg_catalog.pg_class AS c ON c.relnamespace = rn.nspoid AND c.relname = "
          "rn.name "
          "LEFT JOIN pg_catalog.pg_index AS x ON x.indexrelid = c.oid "
          "WHERE rn.kind IN (%3, %4, %5, %6, %7) ")
          .arg(none, indexAncestors)
          .arg(ot::Table)
          .arg(ot::Index)
          .arg(ot::View)
          .arg(ot::Sequence)
          .arg(ot::MView);
  // The indexes a table's script holds: those that back no constraint of the table.
  if (TableIndexes)
    sql += QStringLiteral(
               "UNION ALL SELECT rn.ord, 1, CAST('pg_catalog.pg_class' AS "
               "pg_catalog.regclass)::pg_catalog.oid, c.oid, x.indrelid, "
               "%1, false, c.relname::text, 0 "
               "FROM rn JOIN pg_catalog.pg_class AS tb ON tb.relnamespace = rn.nspoid AND "
               "tb.relname = "
               "rn.name JOIN pg_catalog.pg_index AS x ON x.indrelid = tb.oid JOIN "
               "pg_catalog.pg_class AS c ON c.oid = "
               "x.indexrelid WHERE rn.kind = %2 AND NOT EXISTS (SELECT 1 FROM "
               "pg_catalog.pg_constraint AS k "
               "WHERE k.conindid = c.oid AND k.conrelid = tb.oid AND k.contype IN ('p', 'u', "
               "'x')) ")
               .arg(indexAncestors)
               .arg(ot::Table);
  // Routines, by their oid.
  sql += QStringLiteral(
             "UNION ALL SELECT r.ord, 0, CAST('pg_catalog.pg_proc' AS "
             "pg_catalog.regclass)::pg_catalog.oid, p.oid, 0, %1, false, "
             "p.proname::text, 0 FROM r JOIN pg_catalog.pg_proc AS p ON p.oid = r.fn "
             "WHERE r.kind IN (%2, %3, %4) ")
             .arg(none)
             .arg(ot::Function)
             .arg(ot::Procedure)
             .arg(ot::Aggregate);
  sql += QStringLiteral(
             "UNION ALL SELECT rn.ord, 0, CAST('pg_catalog.pg_type' AS "
             "pg_catalog.regclass)::pg_catalog.oid, y.oid, 0, %1, false, "
             "y.typname::text, 0 FROM rn JOIN pg_catalog.pg_type AS y ON y.typnamespace = "
             "rn.nspoid AND "
             "y.typname = rn.name WHERE rn.kind IN (%2, %3) ")
             .arg(none)
             .arg(ot::Type)
             .arg(ot::Domain);
  // Triggers, constraints and rules of their table; the triggers and constraints the server
  // makes on partitions know their parents from PostgreSQL 13 and 11 on.
  sql += QStringLiteral(
             "UNION ALL SELECT rn.ord, 0, CAST('pg_catalog.pg_trigger' AS "
             "pg_catalog.regclass)::pg_catalog.oid, g.oid, g.tgrelid, "
             "%1, false, g.tgname::text, 0 FROM rn JOIN pg_catalog.pg_class AS c ON c.relnamespace "
             "= rn.nspoid "
             "AND c.relname = rn.tbl JOIN pg_catalog.pg_trigger AS g ON g.tgrelid = c.oid AND "
             "g.tgname = "
             "rn.name WHERE rn.kind = %2 ")
             .arg(DBVer >= 130000 ? Ancestors("pg_trigger", "tgparentid", "g.oid") : none)
             .arg(ot::Trigger);
  sql += QStringLiteral(
             "UNION ALL SELECT rn.ord, 0, CAST('pg_catalog.pg_constraint' AS "
             "pg_catalog.regclass)::pg_catalog.oid, k.oid, "
             "k.conrelid, %1, k.contype = 'f', k.conname::text, 0 FROM rn JOIN "
             "pg_catalog.pg_constraint AS k "
             "ON k.connamespace = rn.nspoid AND k.conname = rn.name LEFT JOIN pg_catalog.pg_class "
             "AS c ON "
             "c.oid = k.conrelid WHERE rn.kind = %2 AND COALESCE(c.relname::text, '') = "
             "COALESCE(rn.tbl, '') ")
             .arg(DBVer >= 110000 ? Ancestors("pg_constraint", "conparentid", "k.oid") : none)
             .arg(ot::Constraint);
  sql += QStringLiteral(
             "UNION ALL SELECT rn.ord, 0, CAST('pg_catalog.pg_rewrite' AS "
             "pg_catalog.regclass)::pg_catalog.oid, w.oid, "
             "w.ev_class, %1, false, w.rulename::text, 0 FROM rn JOIN pg_catalog.pg_class AS c ON "
             "c.relnamespace = rn.nspoid AND c.relname = rn.tbl JOIN pg_catalog.pg_rewrite AS w ON "
             "w.ev_class = c.oid AND w.rulename = rn.name WHERE rn.kind = %2 ")
             .arg(none)
             .arg(ot::Rule);
  return sql + QStringLiteral("ORDER BY 1, 2, 8");
}

// What each node of the plan makes and what that needs. A node stands for what its script
// makes: a relation with its row type, its column defaults, its checks and keys and what the
// server made with them (its role 'c'); a table's foreign keys ('f'); a table's policies ('s');
// any other object with what the server made for it (a type's array, the functions of a range
// type, a view's rule). The rows: 1, the node and an object it makes; 0, the node and an
// object that one needs. A sequence needs no column that owns it (a serial's: the table's script
// gives it to its column), except that of an identity column: that table makes the sequence, and
// what the sequence's row writes (its privileges) comes after it. (The objects are matched up by
// the caller: a join of the made objects with themselves defeats the planner's estimates of the
// recursive part.) A domain's node makes its checks as well: their expressions call functions the
// domain must come after.
QString DependencySQL(int DBVer) {
  const QString policies =
      DBVer >= 90500
          ? QStringLiteral(
                "UNION ALL SELECT r.node, CAST('pg_catalog.pg_policy' AS "
                "pg_catalog.regclass)::pg_catalog.oid, p.oid "
                "FROM roots AS r JOIN pg_catalog.pg_policy AS p ON p.polrelid = r.objid "
                "WHERE r.role = 's' ")
          : QString();
  return QStringLiteral("WITH RECURSIVE roots AS (") +
         RowsOfArrays(DBVer, {{"int", "NODES", "node"},
                              {"oid", "CLASSES", "classid"},
                              {"oid", "OBJIDS", "objid"},
                              {"text", "ROLES", "role"}}) +
         QStringLiteral(
             "), "
             "members AS (SELECT node, classid, objid FROM roots WHERE role = 'c' "
             "UNION ALL SELECT r.node, CAST('pg_catalog.pg_attrdef' AS "
             "pg_catalog.regclass)::pg_catalog.oid, d.oid FROM roots AS r "
             "JOIN pg_catalog.pg_attrdef AS d ON d.adrelid = r.objid WHERE r.role = 'c' "
             "AND "
             "r.classid = "
             "CAST('pg_catalog.pg_class' AS pg_catalog.regclass)::pg_catalog.oid "
             "UNION ALL SELECT r.node, CAST('pg_catalog.pg_constraint' AS "
             "pg_catalog.regclass)::pg_catalog.oid, k.oid FROM roots "
             "AS r JOIN pg_catalog.pg_constraint AS k ON k.conrelid = r.objid AND "
             "r.classid = "
             "CAST('pg_catalog.pg_class' AS pg_catalog.regclass)::pg_catalog.oid WHERE (r.role = "
             "'c' AND k.contype <> 'f') OR (r.role "
             "= 'f' AND k.contype = 'f') "
             "UNION ALL SELECT r.node, CAST('pg_catalog.pg_constraint' AS "
             "pg_catalog.regclass)::pg_catalog.oid, k.oid FROM roots "
             "AS r JOIN pg_catalog.pg_constraint AS k ON k.contypid = r.objid AND "
             "r.classid = "
             "CAST('pg_catalog.pg_type' AS pg_catalog.regclass)::pg_catalog.oid WHERE r.role = 'c' "
             "%1), "
             "made(node, classid, objid) AS (SELECT node, classid, objid FROM members "
             "UNION SELECT m.node, d.classid, d.objid FROM made AS m JOIN "
             "pg_catalog.pg_depend AS "
             "d ON "
             "d.refclassid = m.classid AND d.refobjid = m.objid AND d.deptype = 'i') "
             "SELECT 1, node, classid, objid FROM made "
             "UNION ALL SELECT DISTINCT 0, a.node, d.refclassid, d.refobjid FROM made AS a "
             "JOIN pg_catalog.pg_depend AS d ON d.classid = a.classid AND d.objid = "
             "a.objid "
             "WHERE d.deptype <> 'e' AND NOT (d.deptype = 'a' AND d.classid = "
             "CAST('pg_catalog.pg_class' AS pg_catalog.regclass)::pg_catalog.oid AND d.refobjsubid "
             "<> 0 AND EXISTS (SELECT 1 FROM "
             "pg_catalog.pg_class AS s WHERE s.oid = d.objid AND s.relkind = 'S'))")
             .arg(policies);
}

QList<quint32> OidList(const QString& ArrayText) {
  QList<quint32> oids;
  QString text = ArrayText.trimmed();
  if (text.startsWith(u'{')) text = text.mid(1);
  if (text.endsWith(u'}')) text.chop(1);
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) oids << part.toUInt();
  return oids;
}

QString NumberArray(const QList<quint32>& Values) {
  QStringList texts;
  for (quint32 v : Values) texts << QString::number(v);
  return u'{' + texts.join(u',') + u'}';
}

// An object of the catalogs as the identifying statement found it.
struct TFound {
  size_t Row = 0;
  bool OfTable = false;  // an index the row's table holds
  quint32 ClassId = 0;
  quint32 ObjId = 0;
  quint32 RelId = 0;
  QList<quint32> Ancestors;
  bool Flag = false;
  QString Name;
  int ForeignKeys = 0;  // a table's
};

// A node of the plan: a step with what the dependency statement reads of it.
struct TNode {
  TScriptStep Step;
  TOrderNode Order;
  quint32 ClassId = 0;  // 0: not found in the catalogs
  quint32 ObjId = 0;
  char Role = 'c';
};

}  // namespace

void MatchMakers(std::vector<std::pair<quint64, size_t>> Made,
                 std::vector<std::pair<quint64, size_t>> Needed,
                 std::vector<std::pair<size_t, size_t>>& After) {
  std::sort(Made.begin(), Made.end());
  std::sort(Needed.begin(), Needed.end());
  auto maker = Made.cbegin();
  for (const auto& [object, node] : Needed) {
    jobs::GiveTurn();
    while (maker != Made.cend() && maker->first < object) ++maker;
    auto end = maker;
    bool own = false;
    for (; end != Made.cend() && end->first == object; ++end) own = own || end->second == node;
    // A node that makes the object itself waits for no other maker of it: a table makes its
    // identity column's sequence, which the sequence's own row (its privileges) makes as well,
    // and that row must follow the table.
    if (own) continue;
    for (auto m = maker; m != end; ++m) After.emplace_back(node, m->second);
  }
}

std::vector<size_t> DependencyOrder(const std::vector<TOrderNode>& Nodes,
                                    const std::vector<std::pair<size_t, size_t>>& After,
                                    size_t* Steps) {
  size_t steps = 0;
  const size_t n = Nodes.size();
  std::vector<std::vector<size_t>> followers(n);
  std::vector<size_t> waiting(n, 0);
  for (const auto& [node, before] : After) {
    ++steps;
    if (node >= n || before >= n || node == before) continue;
    followers[before].push_back(node);
    ++waiting[node];
  }
  using TKey = std::tuple<int, int, size_t>;
  const auto key = [&](size_t i) { return TKey{Nodes[i].Phase, Nodes[i].Position, i}; };
  const auto before = [&steps](const TKey& a, const TKey& b) {
    ++steps;
    return a < b;
  };
  std::set<TKey, decltype(before)> ready(before), left(before);
  for (size_t i = 0; i < n; ++i) {
    left.insert(key(i));
    if (waiting[i] == 0) ready.insert(key(i));
  }
  std::vector<size_t> order;
  order.reserve(n);
  while (!left.empty()) {
    jobs::GiveTurn();
    // Nothing ready: the rest waits in a cycle, which the first of them breaks.
    const TKey next = ready.empty() ? *left.begin() : *ready.begin();
    const size_t i = std::get<2>(next);
    ready.erase(next);
    left.erase(next);
    order.push_back(i);
    for (size_t follower : followers[i]) {
      ++steps;
      if (waiting[follower] > 0 && --waiting[follower] == 0 && left.count(key(follower)))
        ready.insert(key(follower));
    }
  }
  if (Steps) *Steps = steps;
  return order;
}

TScriptPlan PlanScript(TfrmObject& Owner, const std::vector<TObjectRow>& Rows, bool TableIndexes,
                       bool OwnForeignKeys) {
  TScriptPlan plan;
  TFDQuery query;
  query.SetConnection(Owner.dbsMain);
  query.UpdateOptions.ReadOnly = true;

  // ---- The rows' objects ----
  QStringList kinds, schemas, names, tables, oids;
  for (const TObjectRow& row : Rows) {
    jobs::GiveTurn();
    kinds << QString::number(row.Kind);
    schemas << row.Schema;
    names << row.Name;
    tables << row.TableName;
    oids << QString::number(row.OID < 0 ? 0u : quint32(row.OID));
  }
  query.SQL.SetText(IdentifySQL(Owner.DBVer, TableIndexes));
  query.ParamByName(QStringLiteral("KINDS")).SetAsString(TextArrayLiteral(kinds));
  query.ParamByName(QStringLiteral("SCHEMAS")).SetAsString(TextArrayLiteral(schemas));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(names));
  query.ParamByName(QStringLiteral("TABLES")).SetAsString(TextArrayLiteral(tables));
  query.ParamByName(QStringLiteral("OIDS")).SetAsString(TextArrayLiteral(oids));
  query.Open();
  ++plan.Statements;
  std::vector<std::optional<TFound>> objects(Rows.size());
  std::vector<std::vector<TFound>> tableIndexes(Rows.size());
  for (; !query.Eof(); query.Next()) {
    jobs::GiveTurn();
    TFound found;
    const qint64 ord = query.Fields()[0]->AsLargeInt();
    if (ord < 1 || ord > qint64(Rows.size())) continue;
    found.Row = size_t(ord - 1);
    found.OfTable = query.Fields()[1]->AsInteger() == 1;
    found.ClassId = query.Fields()[2]->AsLongWord();
    found.ObjId = query.Fields()[3]->AsLongWord();
    found.RelId = query.Fields()[4]->AsLongWord();
    found.Ancestors = OidList(query.Fields()[5]->AsString());
    found.Flag = query.Fields()[6]->AsBoolean();
    found.Name = query.Fields()[7]->AsString();
    found.ForeignKeys = query.Fields()[8]->AsInteger();
    if (found.OfTable)
      tableIndexes[found.Row].push_back(found);
    else if (!objects[found.Row])
      objects[found.Row] = found;
  }
  query.Close();

  // ---- What the file holds already ----
  QSet<quint32> runTables, runIndexes, runConstraints, runTriggers;
  for (size_t i = 0; i < Rows.size(); ++i) {
    jobs::GiveTurn();
    if (!objects[i]) continue;
    switch (Rows[i].Kind) {
      case ot::Table:
        runTables << objects[i]->ObjId;
        for (const TFound& index : tableIndexes[i]) runIndexes << index.ObjId;
        break;
      case ot::Index:
        runIndexes << objects[i]->ObjId;
        break;
      case ot::Constraint:
        runConstraints << objects[i]->ObjId;
        break;
      case ot::Trigger:
        runTriggers << objects[i]->ObjId;
        break;
      default:
        break;
    }
  }
  // The tables whose foreign keys are all rows of the run, each to go apart as its own object:
  // the table's script then leaves them to those rows.
  QSet<quint32> keysApart;
  if (OwnForeignKeys) {
    QHash<quint32, int> selectedKeys;
    for (size_t i = 0; i < Rows.size(); ++i)
      if (objects[i] && Rows[i].Kind == ot::Constraint && objects[i]->Flag &&
          runTables.contains(objects[i]->RelId))
        ++selectedKeys[objects[i]->RelId];
    for (size_t i = 0; i < Rows.size(); ++i)
      if (objects[i] && Rows[i].Kind == ot::Table && objects[i]->ForeignKeys > 0 &&
          selectedKeys.value(objects[i]->ObjId) == objects[i]->ForeignKeys)
        keysApart << objects[i]->ObjId;
  }
  const auto anyIn = [](const QList<quint32>& Oids, const QSet<quint32>& Set) {
    return std::any_of(Oids.begin(), Oids.end(), [&](quint32 oid) { return Set.contains(oid); });
  };
  // An index made by the server for an index of the file (on a partition) comes with it; one
  // that backs a constraint comes with the constraint.
  QSet<quint32> written;
  const auto indexWritten = [&](const TFound& index) {
    return index.Flag || anyIn(index.Ancestors, runIndexes) || written.contains(index.ObjId);
  };

  // ---- The steps ----
  std::vector<TNode> nodes;
  const auto add = [&](size_t row, int kind, const QString& schema, const QString& name,
                       std::optional<TScriptPart> part, int phase, int sub,
                       const std::optional<TFound>& found, char role) {
    TNode node;
    node.Step = {row, kind, schema, name, part, false};
    node.Order = {phase, int(row) * 1024 + sub};
    if (found) {
      node.ClassId = found->ClassId;
      node.ObjId = found->ObjId;
    }
    node.Role = role;
    nodes.push_back(node);
  };
  for (size_t i = 0; i < Rows.size(); ++i) {
    jobs::GiveTurn();
    const TObjectRow& row = Rows[i];
    const std::optional<TFound>& found = objects[i];
    if (found) {
      switch (row.Kind) {
        case ot::Index:
          // The table of the file writes it under the script option Index.
          if (indexWritten(*found) || (TableIndexes && runTables.contains(found->RelId))) continue;
          written << found->ObjId;
          break;
        case ot::Constraint:
          // The table's script writes its constraints, and the server makes those of a
          // partition for the partitioned table's.
          if ((runTables.contains(found->RelId) &&
               !(found->Flag && keysApart.contains(found->RelId))) ||
              anyIn(found->Ancestors, runConstraints))
            continue;
          break;
        case ot::Trigger:
          if (anyIn(found->Ancestors, runTriggers)) continue;
          break;
        default:
          break;
      }
    }
    if (row.Kind == ot::Table) {
      add(i, row.Kind, row.Schema, row.Name, TScriptPart::Create, kTables, 0, found, 'c');
      int sub = 1;
      for (const TFound& index : tableIndexes[i]) {
        if (indexWritten(index)) continue;
        written << index.ObjId;
        add(i, ot::Index, row.Schema, index.Name, std::nullopt, kIndexes, sub++, index, 'c');
      }
      if (!found || !keysApart.contains(found->ObjId))
        add(i, row.Kind, row.Schema, row.Name, TScriptPart::ForeignKeys, kForeignKeys, 0, found,
            'f');
      add(i, row.Kind, row.Schema, row.Name, TScriptPart::Security, kSecurity, 0, found, 's');
    } else {
      add(i, row.Kind, row.Schema, row.Name, std::nullopt,
          PhaseOf(row.Kind, found && row.Kind == ot::Constraint && found->Flag), 0, found, 'c');
    }
    if (row.Kind == ot::Function || row.Kind == ot::Procedure) plan.Routines = true;
  }

  // ---- Their order ----
  std::vector<std::pair<size_t, size_t>> after;
  QList<quint32> nodeNumbers, classes, objids;
  QStringList roles;
  for (size_t n = 0; n < nodes.size(); ++n) {
    jobs::GiveTurn();
    if (nodes[n].ClassId == 0) continue;
    nodeNumbers << quint32(n);
    classes << nodes[n].ClassId;
    objids << nodes[n].ObjId;
    roles << QString(QChar::fromLatin1(nodes[n].Role));
  }
  if (!nodeNumbers.isEmpty()) {
    query.SQL.SetText(DependencySQL(Owner.DBVer));
    query.ParamByName(QStringLiteral("NODES")).SetAsString(NumberArray(nodeNumbers));
    query.ParamByName(QStringLiteral("CLASSES")).SetAsString(NumberArray(classes));
    query.ParamByName(QStringLiteral("OBJIDS")).SetAsString(NumberArray(objids));
    query.ParamByName(QStringLiteral("ROLES")).SetAsString(TextArrayLiteral(roles));
    query.Open();
    ++plan.Statements;
    // What each node makes and what each node needs, as pairs of an object (its catalog and
    // oid in one number) and a node; sorted by object, each need meets the makers of its object
    // in one walk over both lists. (A hash of the objects made, a list of nodes each, costs a
    // scattered allocation for each of the hundred thousand objects of ten thousand tables.)
    std::vector<std::pair<quint64, size_t>> made, needed;
    for (; !query.Eof(); query.Next()) {
      jobs::GiveTurn();
      const size_t node = size_t(query.Fields()[1]->AsLargeInt());
      const quint64 object =
          quint64(query.Fields()[2]->AsLongWord()) << 32 | query.Fields()[3]->AsLongWord();
      (query.Fields()[0]->AsInteger() == 1 ? made : needed).emplace_back(object, node);
    }
    query.Close();
    MatchMakers(std::move(made), std::move(needed), after);
  }
  // The parts of a table's script follow what creates it, whatever the catalogs say.
  QHash<size_t, size_t> created;
  for (size_t n = 0; n < nodes.size(); ++n)
    if (!created.contains(nodes[n].Step.Row)) created.insert(nodes[n].Step.Row, n);
  for (size_t n = 0; n < nodes.size(); ++n)
    if (created.value(nodes[n].Step.Row) != n && nodes[n].Step.Kind == ot::Table)
      after.emplace_back(n, created.value(nodes[n].Step.Row));

  std::vector<TOrderNode> order;
  order.reserve(nodes.size());
  for (const TNode& node : nodes) order.push_back(node.Order);
  QSet<size_t> granted;
  // A step a node, made at its size once: grown a step at a time, the steps of thousands of
  // tables would keep up to twice their room while the run reads the objects' facts.
  plan.Steps.reserve(nodes.size());
  for (size_t n : DependencyOrder(order, after)) {
    jobs::GiveTurn();
    TScriptStep step = nodes[n].Step;
    // The privileges follow what creates the row's object.
    const bool own = step.Kind == Rows[step.Row].Kind && step.Name == Rows[step.Row].Name;
    if (own && !granted.contains(step.Row)) {
      step.Grants = true;
      granted << step.Row;
    }
    plan.Steps.push_back(step);
  }
  return plan;
}
