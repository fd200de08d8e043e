#include "editors/tables/ftable_views.h"

#include "editors/tables/ddltext.h"
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QBuffer>
#include <QHash>
#include <QSet>

#include <map>
#include <set>

namespace {

// The relations that go with the table (:TABLE): the table, and every view or materialized
// view whose query reads one of them, its row type or the array of that type. Their oids.
const char* const kGoneRelations =
    "WITH RECURSIVE Gone(relid) AS (SELECT CAST(:TABLE AS pg_catalog.oid) UNION SELECT "
    "Rw.ev_class FROM Gone JOIN pg_catalog.pg_class AS GoneCls ON GoneCls.oid = Gone.relid JOIN "
    "pg_catalog.pg_depend AS Dep ON Dep.classid = CAST(CAST('pg_catalog.pg_rewrite' AS "
    "pg_catalog.regclass) AS pg_catalog.oid) AND Dep.deptype = 'n' AND ((Dep.refclassid = "
    "CAST(CAST('pg_catalog.pg_class' AS pg_catalog.regclass) AS pg_catalog.oid) AND Dep.refobjid "
    "= Gone.relid) OR (Dep.refclassid = CAST(CAST('pg_catalog.pg_type' AS pg_catalog.regclass) "
    "AS pg_catalog.oid) AND Dep.refobjid IN (GoneCls.reltype, (SELECT Typ.typarray FROM "
    "pg_catalog.pg_type AS Typ WHERE Typ.oid = GoneCls.reltype)))) JOIN pg_catalog.pg_rewrite AS "
    "Rw ON Rw.oid = Dep.objid AND Rw.rulename = '_RETURN' AND Rw.ev_class <> Gone.relid) ";

// Each view of the set :GONE with what its query reads: relations, and row types by their
// relation.
const char* const kViews =
    "SELECT Cls.oid, Cls.relkind, Nsp.nspname, Cls.relname, "
    "pg_catalog.pg_get_userbyid(Cls.relowner), pg_catalog.array_to_string(ARRAY(SELECT DISTINCT "
    "CASE WHEN Dep.refclassid = CAST(CAST('pg_catalog.pg_class' AS pg_catalog.regclass) AS "
    "pg_catalog.oid) THEN Dep.refobjid ELSE (SELECT COALESCE(NULLIF(Typ.typrelid, CAST(0 AS "
    "pg_catalog.oid)), Elem.typrelid) FROM pg_catalog.pg_type AS Typ LEFT JOIN "
    "pg_catalog.pg_type AS Elem ON Elem.oid = Typ.typelem WHERE Typ.oid = Dep.refobjid) END FROM "
    "pg_catalog.pg_depend AS Dep JOIN pg_catalog.pg_rewrite AS Rw ON Rw.oid = Dep.objid WHERE "
    "Dep.classid = CAST(CAST('pg_catalog.pg_rewrite' AS pg_catalog.regclass) AS pg_catalog.oid) "
    "AND Rw.ev_class = Cls.oid AND Rw.rulename = '_RETURN' AND Dep.deptype = 'n'), ',') FROM "
    "pg_catalog.pg_class AS Cls JOIN pg_catalog.pg_namespace AS Nsp ON Nsp.oid = "
    "Cls.relnamespace WHERE Cls.oid = ANY (CAST(:GONE AS pg_catalog.oid[])) AND Cls.relkind IN "
    "('v', 'm') ORDER BY Nsp.nspname, Cls.relname";

// The objects the relations of :GONE make (the relations, their row types and the arrays of
// those) as pairs of catalog and oid.
const char* const kGoneObjects =
    "WITH GoneRel(relid) AS (SELECT pg_catalog.unnest(CAST(:GONE AS pg_catalog.oid[]))), "
    "GoneObj(classid, objid) AS (SELECT CAST(CAST('pg_catalog.pg_class' AS pg_catalog.regclass) "
    "AS pg_catalog.oid), relid FROM GoneRel UNION ALL SELECT CAST(CAST('pg_catalog.pg_type' AS "
    "pg_catalog.regclass) AS pg_catalog.oid), Cls.reltype FROM GoneRel JOIN pg_catalog.pg_class "
    "AS Cls ON Cls.oid = GoneRel.relid UNION ALL SELECT CAST(CAST('pg_catalog.pg_type' AS "
    "pg_catalog.regclass) AS pg_catalog.oid), Typ.typarray FROM GoneRel JOIN pg_catalog.pg_class "
    "AS Cls ON Cls.oid = GoneRel.relid JOIN pg_catalog.pg_type AS Typ ON Typ.oid = Cls.reltype "
    "WHERE Typ.typarray <> CAST(0 AS pg_catalog.oid)) ";

// What depends on them and would stop their DROP: a normal dependency, of an object that does
// not go with them (as what belongs to one of them goes, automatically or internally: its
// indexes, constraints, triggers, rules, policies, statistics and publications, which the
// re-creation makes again) and that the re-creation does not take down and make again itself
// (the rules of other relations, the foreign keys that point at the table). Its kind and
// identity as the server names them.
const char* const kBlockers =
    "SELECT DISTINCT Idn.type, Idn.identity FROM pg_catalog.pg_depend AS Dep JOIN GoneObj ON "
    "Dep.refclassid = GoneObj.classid AND Dep.refobjid = GoneObj.objid CROSS JOIN LATERAL "
    "pg_catalog.pg_identify_object(Dep.classid, Dep.objid, Dep.objsubid) AS Idn WHERE "
    "Dep.deptype = 'n' AND NOT (Dep.classid = CAST(CAST('pg_catalog.pg_class' AS "
    "pg_catalog.regclass) AS pg_catalog.oid) AND Dep.objid IN (SELECT relid FROM GoneRel)) AND "
    "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend AS Own JOIN GoneObj AS OwnGone ON "
    "Own.refclassid = OwnGone.classid AND Own.refobjid = OwnGone.objid WHERE Own.classid = "
    "Dep.classid AND Own.objid = Dep.objid AND Own.deptype IN ('a', 'i')) AND NOT (Dep.classid = "
    "CAST(CAST('pg_catalog.pg_rewrite' AS pg_catalog.regclass) AS pg_catalog.oid) AND EXISTS "
    "(SELECT 1 FROM pg_catalog.pg_rewrite AS Rw WHERE Rw.oid = Dep.objid AND Rw.rulename <> "
    "'_RETURN')) AND NOT (Dep.classid = CAST(CAST('pg_catalog.pg_constraint' AS "
    "pg_catalog.regclass) AS pg_catalog.oid) AND EXISTS (SELECT 1 FROM pg_catalog.pg_constraint "
    "AS Con WHERE Con.oid = Dep.objid AND Con.contype = 'f' AND Con.confrelid = CAST(:TABLE AS "
    "pg_catalog.oid))) ORDER BY 1, 2";

// The rules of other relations that name a relation of :GONE: dropped before and made again
// after; with the kind of their relation.
const char* const kOtherRules =
    "SELECT DISTINCT Nsp.nspname, Cls.relname, Rw.rulename FROM pg_catalog.pg_depend AS Dep JOIN "
    "GoneObj ON Dep.refclassid = GoneObj.classid AND Dep.refobjid = GoneObj.objid JOIN "
    "pg_catalog.pg_rewrite AS Rw ON Rw.oid = Dep.objid JOIN pg_catalog.pg_class AS Cls ON "
    "Cls.oid = Rw.ev_class JOIN pg_catalog.pg_namespace AS Nsp ON Nsp.oid = Cls.relnamespace "
    "WHERE Dep.classid = CAST(CAST('pg_catalog.pg_rewrite' AS pg_catalog.regclass) AS "
    "pg_catalog.oid) AND Dep.deptype = 'n' AND Rw.rulename <> '_RETURN' AND Cls.oid NOT IN "
    "(SELECT relid FROM GoneRel) ORDER BY 1, 2, 3";

// The columns of the table that the queries and rules of other relations read, with the
// relation that reads each, its kind and the rule (a view's query is its rule "_RETURN").
const char* const kReadColumns =
    "SELECT DISTINCT Att.attname, Nsp.nspname, Cls.relname, Cls.relkind, Rw.rulename FROM "
    "pg_catalog.pg_depend AS Dep JOIN pg_catalog.pg_rewrite AS Rw ON Rw.oid = Dep.objid JOIN "
    "pg_catalog.pg_class AS Cls ON Cls.oid = Rw.ev_class JOIN pg_catalog.pg_namespace AS Nsp ON "
    "Nsp.oid = Cls.relnamespace JOIN pg_catalog.pg_attribute AS Att ON Att.attrelid = "
    "Dep.refobjid AND Att.attnum = Dep.refobjsubid WHERE Dep.classid = "
    "CAST(CAST('pg_catalog.pg_rewrite' AS pg_catalog.regclass) AS pg_catalog.oid) AND "
    "Dep.refclassid = CAST(CAST('pg_catalog.pg_class' AS pg_catalog.regclass) AS pg_catalog.oid) "
    "AND Dep.refobjid = CAST(:TABLE AS pg_catalog.oid) AND Dep.refobjsubid > 0 AND Dep.deptype = "
    "'n' AND Cls.oid <> Dep.refobjid ORDER BY 2, 3, 1";

// What hangs on each view of :GONE: its rules ('r', but its query), its triggers ('t') and the
// indexes of a materialized view ('i').
const char* const kViewParts =
    "SELECT Rw.ev_class, 'r', Rw.rulename FROM pg_catalog.pg_rewrite AS Rw WHERE Rw.ev_class = "
    "ANY (CAST(:GONE AS pg_catalog.oid[])) AND Rw.rulename <> '_RETURN' "
    "UNION ALL SELECT Trg.tgrelid, 't', Trg.tgname FROM pg_catalog.pg_trigger AS Trg WHERE "
    "Trg.tgrelid = ANY (CAST(:GONE AS pg_catalog.oid[])) AND NOT Trg.tgisinternal "
    "UNION ALL SELECT Idx.indrelid, 'i', Cls.relname FROM pg_catalog.pg_index AS Idx JOIN "
    "pg_catalog.pg_class AS Cls ON Cls.oid = Idx.indexrelid WHERE Idx.indrelid = ANY "
    "(CAST(:GONE AS pg_catalog.oid[])) ORDER BY 1, 2, 3";

// A kind as the server's object identity names it, in the user's words where there are some.
QString KindWord(const QString& Type) {
  static const QHash<QString, QString> words{
      {QStringLiteral("table"), QStringLiteral("テーブル")},
      {QStringLiteral("table column"), QStringLiteral("列")},
      {QStringLiteral("view"), QStringLiteral("ビュー")},
      {QStringLiteral("view column"), QStringLiteral("ビューの列")},
      {QStringLiteral("materialized view"), QStringLiteral("マテリアライズドビュー")},
      {QStringLiteral("foreign table"), QStringLiteral("外部テーブル")},
      {QStringLiteral("function"), QStringLiteral("ファンクション")},
      {QStringLiteral("procedure"), QStringLiteral("プロシージャ")},
      {QStringLiteral("aggregate"), QStringLiteral("集約関数")},
      {QStringLiteral("type"), QStringLiteral("タイプ")},
      {QStringLiteral("domain"), QStringLiteral("ドメイン")},
      {QStringLiteral("rule"), QStringLiteral("ルール")},
      {QStringLiteral("trigger"), QStringLiteral("トリガー")},
      {QStringLiteral("policy"), QStringLiteral("ポリシー")},
      {QStringLiteral("table constraint"), QStringLiteral("制約")},
      {QStringLiteral("domain constraint"), QStringLiteral("ドメインの制約")},
      {QStringLiteral("index"), QStringLiteral("インデックス")},
      {QStringLiteral("sequence"), QStringLiteral("シーケンス")},
  };
  return words.value(Type, Type);
}

QString OidArray(const QList<unsigned>& Oids) {
  QStringList texts;
  for (unsigned oid : Oids) texts << QString::number(oid);
  return TextArrayLiteral(texts);
}

struct TDependentView {
  unsigned Oid = 0;
  bool Materialized = false;
  QString Schema;
  QString Name;
  QString Owner;
  QList<unsigned> Reads;  // the relations of the set its query reads
};

// The views in an order where each comes after every view it reads (by name where nothing else
// decides); views that read each other cannot be, and are taken as they come.
std::vector<const TDependentView*> ReadFirst(const std::vector<TDependentView>& Views) {
  QHash<unsigned, const TDependentView*> byOid;
  for (const TDependentView& view : Views) byOid.insert(view.Oid, &view);
  QHash<unsigned, int> waiting;
  QHash<unsigned, QList<unsigned>> readers;
  for (const TDependentView& view : Views)
    for (unsigned read : view.Reads)
      if (read != view.Oid && byOid.contains(read)) {
        ++waiting[view.Oid];
        readers[read] << view.Oid;
      }
  std::vector<const TDependentView*> order;
  std::vector<bool> placed(Views.size(), false);
  while (order.size() < Views.size()) {
    bool progress = false;
    for (size_t i = 0; i < Views.size(); ++i) {
      if (placed[i] || waiting.value(Views[i].Oid) > 0) continue;
      placed[i] = true;
      progress = true;
      order.push_back(&Views[i]);
      for (unsigned reader : readers.value(Views[i].Oid)) --waiting[reader];
    }
    if (progress) continue;
    for (size_t i = 0; i < Views.size(); ++i)
      if (!placed[i]) {
        placed[i] = true;
        order.push_back(&Views[i]);
        for (unsigned reader : readers.value(Views[i].Oid)) --waiting[reader];
        break;
      }
  }
  return order;
}

// What the change makes of a column that a view reads, as a reason not to go on; empty when the
// column comes back as it was.
QString ColumnProblem(const QList<TColumnFate>& Columns, const QString& Column,
                      const QString& Reader) {
  for (const TColumnFate& fate : Columns) {
    if (fate.Name != Column) continue;
    const QString head = QStringLiteral("%1 が列「%2」を参照しているため、").arg(Reader, Column);
    if (fate.NewName.isEmpty())
      return head + QStringLiteral("列を削除してテーブルを再作成することはできません。");
    if (fate.NewName != fate.Name)
      return head + QStringLiteral(
                        "テーブルの再作成と同時に列名を変更することはできません。"
                        "列名の変更だけを先に作成して下さい。");
    if (fate.Retyped)
      return head +
             QStringLiteral("テーブルの再作成と同時に列のデータ型を変更することはできません。");
    return QString();
  }
  return QString();
}

}  // namespace

namespace tables {

TDependentScripts ScriptDependentViews(TfrmObject* Owner, unsigned TableOid,
                                       const QList<TColumnFate>& Columns, const QString& Self,
                                       const std::function<QString(const QString&)>& Quote,
                                       const TDependentScript& Script) {
  TDependentScripts out;
  const QString table = QString::number(TableOid);

  // Columns the views and other relations' rules read that would not come back as they are.
  if (!Columns.isEmpty()) {
    QStringList problems;
    for (const QStringList& row :
         ReadCatalogRows(Owner, QString::fromLatin1(kReadColumns), {table})) {
      const QString relation = row[1] + u'.' + row[2];
      const QString reader = row[4] == u"_RETURN"
                                 ? (row[3] == u"m" ? QStringLiteral("マテリアライズドビュー ")
                                                   : QStringLiteral("ビュー ")) +
                                       relation
                                 : relation + QStringLiteral(" のルール ") + row[4];
      const QString problem = ColumnProblem(Columns, row[0], reader);
      if (!problem.isEmpty() && !problems.contains(problem)) problems << problem;
    }
    if (!problems.isEmpty()) throw Exception(problems.join(QStringLiteral("\r\n")));
  }

  QList<unsigned> gone;
  for (const QStringList& row : ReadCatalogRows(
           Owner, QString::fromLatin1(kGoneRelations) + QStringLiteral("SELECT relid FROM Gone"),
           {table}))
    gone << row[0].toUInt();

  // What the re-creation cannot make again stops it before anything is sent.
  const QString goneArray = OidArray(gone);
  QStringList blockers;
  for (const QStringList& row :
       ReadCatalogRows(Owner, QString::fromLatin1(kGoneObjects) + QString::fromLatin1(kBlockers),
                       {goneArray, table}))
    blockers << QStringLiteral("    ") + KindWord(row[0]) + u' ' + row[1];
  if (!blockers.isEmpty())
    throw Exception(
        QStringLiteral(
            "次のオブジェクトがテーブル（またはテーブルを参照するビュー）に依存しており、"
            "再作成できないため、テーブルを再作成できません。\r\n") +
        blockers.join(QStringLiteral("\r\n")));

  std::vector<TDependentView> views;
  for (const QStringList& row : ReadCatalogRows(Owner, QString::fromLatin1(kViews), {goneArray})) {
    TDependentView view;
    view.Oid = row[0].toUInt();
    view.Materialized = row[1] == u"m";
    view.Schema = row[2];
    view.Name = row[3];
    view.Owner = row[4];
    for (const QString& read : row[5].split(u',', Qt::SkipEmptyParts)) view.Reads << read.toUInt();
    views.push_back(std::move(view));
  }
  std::map<unsigned, std::vector<std::pair<QChar, QString>>> parts;
  if (!views.empty())
    for (const QStringList& row :
         ReadCatalogRows(Owner, QString::fromLatin1(kViewParts), {goneArray}))
      parts[row[0].toUInt()].emplace_back(row[1].front(), row[2]);
  struct TOtherRule {
    QString Schema, Relation, Name;
  };
  std::vector<TOtherRule> otherRules;
  for (const QStringList& row :
       ReadCatalogRows(Owner, QString::fromLatin1(kGoneObjects) + QString::fromLatin1(kOtherRules),
                       {goneArray}))
    otherRules.push_back({row[0], row[1], row[2]});

  // Scripts first: one that cannot be written stops the change before anything is sent.
  const std::vector<const TDependentView*> order = ReadFirst(views);
  for (const TDependentView* view : order) {
    const QString qualified = Quote(view->Schema) + u'.' + Quote(view->Name);
    const QString keyword =
        view->Materialized ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW");
    out.Creates << Script(view->Materialized ? ot::MView : ot::View, view->Schema, view->Name,
                          QString());
    for (const auto& [kind, name] : parts[view->Oid]) {
      const int code = kind == u'r' ? ot::Rule : kind == u't' ? ot::Trigger : ot::Index;
      out.Creates << Script(code, view->Schema, name, view->Name);
    }
    // A view made by another user than its owner gets its owner back before its privileges,
    // which its owner granted.
    if (!view->Owner.isEmpty() && view->Owner != Self)
      out.Creates << QStringLiteral("ALTER ") + keyword + u' ' + qualified +
                         QStringLiteral(" OWNER TO ") + Quote(view->Owner)
                  << QStringLiteral(";");
    QBuffer grants;
    grants.open(QIODevice::WriteOnly);
    Owner->OutputGrant(view->Schema, view->Name, grants, 1, keyword, QString());
    out.Creates << SplitLines(DecodeText(grants.data(), GetFileEncoding()));
  }
  for (const TOtherRule& rule : otherRules)
    out.Creates << Script(ot::Rule, rule.Schema, rule.Name, rule.Relation);

  for (const TOtherRule& rule : otherRules)
    out.Drops << QStringLiteral("DROP RULE ") + Quote(rule.Name) + QStringLiteral(" ON ") +
                     Quote(rule.Schema) + u'.' + Quote(rule.Relation)
              << QStringLiteral(";");
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    out.Drops << QStringLiteral("DROP ") +
                     ((*it)->Materialized ? QStringLiteral("MATERIALIZED VIEW ")
                                          : QStringLiteral("VIEW ")) +
                     Quote((*it)->Schema) + u'.' + Quote((*it)->Name)
              << QStringLiteral(";");
  return out;
}

}  // namespace tables
