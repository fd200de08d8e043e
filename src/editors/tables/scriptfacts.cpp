#include "editors/tables/scriptfacts.h"

#include "editors/tables/ddltext.h"
#include "platform/ui/jobs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/scripthead.h"

#include <algorithm>
#include <map>
#include <optional>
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

bool IsNamePart(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Indexes are read again under an empty search path only when one keeps a key text: a column
// list names nothing outside the table.
bool HasKeyText(const std::vector<TIndexFacts>& Indexes) {
  return std::any_of(Indexes.begin(), Indexes.end(),
                     [](const TIndexFacts& Index) { return Index.Kind == 1; });
}

}  // namespace

bool tables::NamesWithSchema(const QString& Text, const QString& Schema) {
  const QString prefix = QuoteObjectName(Schema, false) + u'.';
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n;) {
    const bool startsName =
        i == 0 || (!IsNamePart(Text.at(i - 1)) && Text.at(i - 1) != u'.' && Text.at(i - 1) != u'"');
    if (startsName && Text.mid(i, prefix.size()) == prefix) return true;
    const QChar c = Text.at(i);
    if (c == u'\'' || c == u'"') {
      // A literal or a quoted name, its doubled quotes inside.
      for (++i; i < n; ++i) {
        if (Text.at(i) != c) continue;
        if (i + 1 < n && Text.at(i + 1) == c) {
          ++i;
          continue;
        }
        break;
      }
    }
    ++i;
  }
  return false;
}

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
  // A text that names its object with the schema reads the server's texts under an empty search
  // path as well: three statements more for the kind (the path emptied, the texts, the path set
  // back), or two where only that form is read (views, and policies, which always name their
  // table with its schema).
  const TDdlOptions options = ScriptDdlOptions(Owner);
  const auto qualified = [&options](const QString& Schema) { return NamesSchema(Schema, options); };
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
    const bool qualify = qualified(it.key());
    if (ScriptOption.Index) {
      const std::vector<TIndexFacts> read = ReadTableIndexFacts(Owner, oids, qualify);
      statements_ += qualify && HasKeyText(read) ? 4 : 1;
      for (const TIndexFacts& f : read) {
        jobs::GiveTurn();
        indexes_.insert(Key({f.Schema, f.Name}), f);
      }
    }
    // The policies under an empty search path, and their roles when there are some.
    std::vector<TPolicyDef> policies = ReadTablePolicies(Owner, oids);
    statements_ += policies.empty() ? 3 : 4;
    for (TPolicyDef& f : policies) {
      jobs::GiveTurn();
      policies_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
    }
  }
  for (const auto& [kindSchema, names] : wanted) {
    const auto& [kind, schema] = kindSchema;
    const bool qualify = qualified(schema);
    // A script that writes no schema is read under the object's own schema alone (the run's
    // path is that of its first object's schema).
    std::optional<TScriptReadScope> read;
    if (!qualify && options.Owner == 2) {
      read.emplace(Owner->dbsMain, std::nullopt, schema);
      statements_ += 2;
    }
    // The second reading under an empty search path, when there was something to read.
    const auto count = [&](size_t Read) { statements_ += qualify && Read > 0 ? 4 : 1; };
    switch (kind) {
      case ot::Index: {
        const std::vector<TIndexFacts> read = ReadIndexFacts(Owner, schema, names.Names, qualify);
        statements_ += qualify && HasKeyText(read) ? 4 : 1;
        for (const TIndexFacts& f : read) {
          jobs::GiveTurn();
          indexes_.insert(Key({f.Schema, f.Name}), f);
        }
        break;
      }
      case ot::Constraint: {
        const std::vector<TConstraintFacts> read =
            ReadConstraintFacts(Owner, schema, names.Tables, names.Names, qualify);
        count(read.size());
        for (const TConstraintFacts& f : read) {
          jobs::GiveTurn();
          constraints_.insert(Key({f.Schema, f.Table, f.Name}), f);
        }
        break;
      }
      case ot::Trigger: {
        const std::vector<TTriggerFacts> read =
            ReadTriggerFacts(Owner, schema, names.Tables, names.Names, qualify);
        count(read.size());
        for (const TTriggerFacts& f : read) {
          jobs::GiveTurn();
          triggers_.insert(Key({f.Schema, f.Table, f.Name}), f);
        }
        break;
      }
      case ot::Rule: {
        const std::vector<TRuleFacts> read =
            ReadRuleFacts(Owner, schema, names.Tables, names.Names, qualify);
        count(read.size());
        for (const TRuleFacts& f : read) {
          jobs::GiveTurn();
          rules_.insert(Key({f.Schema, f.Table, f.Name}), f);
        }
        break;
      }
      case ot::Policy: {
        std::vector<TPolicyDef> read = ReadPolicies(Owner, schema, names.Tables, names.Names);
        statements_ += read.empty() ? 3 : 4;
        for (TPolicyDef& f : read) {
          jobs::GiveTurn();
          policies_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
        }
        break;
      }
      case ot::View:
      case ot::MView:
        statements_ += qualify ? 3 : 1;
        for (TViewFacts& f :
             ReadViewFacts(Owner, kind == ot::MView, schema, names.Names, qualify)) {
          jobs::GiveTurn();
          if (!qualify && options.Owner == 2 && NamesWithSchema(f.Definition, f.Schema))
            pinnedViews_ << f.Schema + u'.' + f.Name;
          views_.insert(
              Key({f.Materialized ? QStringLiteral("m") : QStringLiteral("v"), f.Schema, f.Name}),
              std::move(f));
        }
        break;
    }
  }
}

QString tables::PinnedViewsWarning() {
  return QStringLiteral(
      "次のビューは、定義の中で自身のスキーマ名を付けて同じスキーマのオブジェクトを参照しています"
      "（同じ名前の WITH 句などがあるため、サーバーがスキーマ名を付けました）。スキーマ名を出力"
      "しないスクリプトを別のスキーマで実行しても、これらのビューは元のスキーマのオブジェクトを"
      "参照します:");
}

QStringList TScriptFacts::Warnings() const {
  if (pinnedViews_.isEmpty()) return {};
  QStringList lines{PinnedViewsWarning()};
  for (const QString& view : pinnedViews_) lines << QStringLiteral("    ") + view;
  return lines;
}

TScriptFacts::~TScriptFacts() {
  jobs::ReleaseInTurns(indexes_);
  jobs::ReleaseInTurns(constraints_);
  jobs::ReleaseInTurns(triggers_);
  jobs::ReleaseInTurns(rules_);
  jobs::ReleaseInTurns(policies_);
  jobs::ReleaseInTurns(views_);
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
