#include "editors/tables/scriptfacts.h"

#include "editors/tables/ddltext.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"

#include <map>
#include <utility>

namespace {

const QString kStoreName = QStringLiteral("TScriptFacts");

QString Key(std::initializer_list<QString> Parts) {
  QString key;
  for (const QString& part : Parts) key += part + QChar(0x1F);
  return key;
}

// The names (and tables) of one kind's rows, by schema.
struct TNames {
  QStringList Tables;
  QStringList Names;
};

}  // namespace

TScriptFacts::TScriptFacts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows)
    : QObject(Owner) {
  setObjectName(kStoreName);
  std::map<std::pair<int, QString>, TNames> wanted;
  QMap<QString, QStringList> tables;  // selected tables by schema
  for (const TObjectRow& row : Rows) {
    switch (row.Kind) {
      case ot::Index:
      case ot::Constraint:
      case ot::Trigger:
      case ot::Rule:
      case ot::Policy:
      case ot::View:
      case ot::MView: {
        TNames& names = wanted[{row.Kind, row.Schema}];
        names.Tables << row.TableName;
        names.Names << row.Name;
        break;
      }
      case ot::Table:
        tables[row.Schema] << row.Name;
        break;
      default:
        break;
    }
  }
  // A table's script writes its indexes (when the options ask for them) and its policies
  // through their own script constructors: their facts are read here for every selected table
  // at once, by the tables' oids.
  for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
    ++statements_;
    QStringList oids;
    for (const QStringList& row :
         ReadCatalogRows(Owner,
                         QStringLiteral("SELECT C.oid FROM pg_catalog.pg_class C JOIN "
                                        "pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
                                        "WHERE N.nspname = :SCHEMA AND C.relname = ANY "
                                        "(CAST(:NAMES AS text[]))"),
                         {it.key(), TextArrayLiteral(it.value())}))
      oids << row.value(0);
    if (oids.isEmpty()) continue;
    if (ScriptOption.Index) {
      ++statements_;
      for (TIndexFacts& f : ReadTableIndexFacts(Owner, oids))
        indexes_.insert(Key({f.Schema, f.Name}), std::move(f));
    }
    statements_ += 2;  // the policies and their roles
    for (TPolicyDef& f : ReadTablePolicies(Owner, oids))
      policies_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
  }
  for (const auto& [kindSchema, names] : wanted) {
    const auto& [kind, schema] = kindSchema;
    ++statements_;
    switch (kind) {
      case ot::Index:
        for (TIndexFacts& f : ReadIndexFacts(Owner, schema, names.Names))
          indexes_.insert(Key({f.Schema, f.Name}), std::move(f));
        break;
      case ot::Constraint:
        for (TConstraintFacts& f : ReadConstraintFacts(Owner, schema, names.Tables, names.Names))
          constraints_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
        break;
      case ot::Trigger:
        for (TTriggerFacts& f : ReadTriggerFacts(Owner, schema, names.Tables, names.Names))
          triggers_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
        break;
      case ot::Rule:
        for (TRuleFacts& f : ReadRuleFacts(Owner, schema, names.Tables, names.Names))
          rules_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
        break;
      case ot::Policy:
        ++statements_;  // the roles
        for (TPolicyDef& f : ReadPolicies(Owner, schema, names.Tables, names.Names))
          policies_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
        break;
      case ot::View:
      case ot::MView:
        for (TViewFacts& f : ReadViewFacts(Owner, kind == ot::MView, schema, names.Names))
          views_.insert(
              Key({f.Materialized ? QStringLiteral("m") : QStringLiteral("v"), f.Schema, f.Name}),
              std::move(f));
        break;
    }
  }
}

const TScriptFacts* TScriptFacts::Of(TfrmObject* Owner) {
  if (!Owner) return nullptr;
  for (QObject* child : Owner->children())
    if (child->objectName() == kStoreName)
      if (const auto* store = dynamic_cast<const TScriptFacts*>(child)) return store;
  return nullptr;
}

namespace {

template <typename T>
const T* Find(const QHash<QString, T>& Map, const QString& Key) {
  const auto it = Map.constFind(Key);
  return it == Map.constEnd() ? nullptr : &it.value();
}

}  // namespace

const TIndexFacts* TScriptFacts::Index(const QString& Schema, const QString& Name) const {
  return Find(indexes_, Key({Schema, Name}));
}

const TConstraintFacts* TScriptFacts::Constraint(const QString& Schema, const QString& Table,
                                                 const QString& Name) const {
  return Find(constraints_, Key({Schema, Table, Name}));
}

const TTriggerFacts* TScriptFacts::Trigger(const QString& Schema, const QString& Table,
                                           const QString& Name) const {
  return Find(triggers_, Key({Schema, Table, Name}));
}

const TRuleFacts* TScriptFacts::Rule(const QString& Schema, const QString& Table,
                                     const QString& Name) const {
  return Find(rules_, Key({Schema, Table, Name}));
}

const TPolicyDef* TScriptFacts::Policy(const QString& Schema, const QString& Table,
                                       const QString& Name) const {
  return Find(policies_, Key({Schema, Table, Name}));
}

const TViewFacts* TScriptFacts::View(bool Materialized, const QString& Schema,
                                     const QString& Name) const {
  return Find(views_,
              Key({Materialized ? QStringLiteral("m") : QStringLiteral("v"), Schema, Name}));
}

int TScriptFacts::IsKeyIndex(const QString& Schema, const QString& Name) const {
  const TIndexFacts* index = Index(Schema, Name);
  if (!index) return -1;
  return index->ConstraintType == QLatin1String("p") || index->ConstraintType == QLatin1String("u")
             ? 1
             : 0;
}
