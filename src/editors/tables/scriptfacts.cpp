/*
 * Reads the definitions of many indexes, constraints, triggers, rules, policies and views in
 * advance and writes their CREATE texts from memory. The constructor groups the wanted rows by
 * kind and schema, reads group by group and files the facts in hashes, views and materialized
 * views sharing one. A lookup must build its key from the same parts as the insert did, and Write
 * turns the fact it finds into script lines. Along the way the constructor counts statements and
 * notes the views whose text stays tied to their own schema, which Warnings then lists.
 */
#include "editors/tables/scriptfacts.h"

#include "editors/tables/ddltext.h"
#include "platform/ui/jobs.h"
#include "platform/ui/textfile.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/scripthead.h"

#include <map>
#include <optional>
#include <utility>

namespace {

// Each part is followed by the control character U+001F, so that different splits give different
// keys: {"a", "bc"} and {"ab", "c"} would both be "abc" without it. The order of the parts
// matters.
QString Key(std::initializer_list<QString> Parts) {
  QString key;
  for (const QString& part : Parts) key += part + QChar(0x1F);
  return key;
}

// The names (and tables) of one kind's rows, by schema.
struct TNames {
  // The two lists grow together: Tables[i] and Names[i] come from the same row.
  QStringList Tables;
  QStringList Names;
};

bool IsNamePart(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Lines into the stream as the kinds' script constructors write them, the empty lines removed
// under the run's option.
void WriteStoreLines(QStringList Lines, const TScriptOption& Options, QIODevice& Stream) {
  // Lines is taken by value, because the removal of empty lines edits the list in place.
  DeleteNullLines(Lines, Options.NullLine);
  WriteScriptText(Stream, JoinLines(Lines));
}

}  // namespace

// Looks for the schema, quoted as needed and followed by a dot, where a name can begin. For schema
// app, "app.t" is found, but "myapp.t" and "x.app.t" are not, since a name character or a dot
// stands before it. Text inside literals and other quoted names is skipped.
bool tables::NamesWithSchema(const QString& Text, const QString& Schema) {
  const QString prefix = QuoteObjectName(Schema, false) + u'.';
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n;) {
    const bool startsName =
        i == 0 || (!IsNamePart(Text.at(i - 1)) && Text.at(i - 1) != u'.' && Text.at(i - 1) != u'"');
    // Tested before the quote handling below, because the prefix itself starts with a quote when
    // the schema needs quoting.
    if (startsName && Text.mid(i, prefix.size()) == prefix) return true;
    const QChar c = Text.at(i);
    if (c == u'\'' || c == u'"') {
      // A literal or a quoted name, its doubled quotes inside.
      for (++i; i < n; ++i) {
        if (Text.at(i) != c) continue;
        // A doubled quote belongs to the content: in 'it''s' the scan steps over the pair and
        // stops at the last quote. If the closing quote is missing, the scan runs to the end of
        // the text and the answer is false.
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

TScriptFacts::TScriptFacts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows,
                           const TScriptOption& Options)
    : owner_(Owner), options_(Options), ddl_(ScriptDdlOptions(Owner, Options)) {
  // Rows of one kind and schema share an entry, so ten triggers of one schema take one call of
  // ReadTriggerFacts instead of ten.
  std::map<std::pair<int, QString>, TNames> wanted;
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
      // Other kinds are not collected, and Write answers false for them.
      default:
        break;
    }
  }
  // A text that names its object with the schema reads the server's texts under an empty search
  // path as well: three statements more for the kind (the path emptied, the texts, the path set
  // back), or two where only that form is read (views, and policies, which always name their
  // table with its schema).
  const TDdlOptions& options = ddl_;
  const auto qualified = [&options](const QString& Schema) { return NamesSchema(Schema, options); };
  for (const auto& [kindSchema, names] : wanted) {
    const auto& [kind, schema] = kindSchema;
    const bool qualify = qualified(schema);
    // A script that writes no schema is read under the object's own schema alone (the run's
    // path is that of its first object's schema).
    std::optional<TScriptReadScope> read;
    if (!qualify && options.Owner == 2) {
      // The scope lives until the end of this loop pass, so the reader called below works under
      // it. The inner variables named read hide it without ending it. Its two statements are
      // counted here, apart from those of the reading.
      read.emplace(Owner->dbsMain, std::nullopt, schema);
      statements_ += 2;
    }
    // The second reading under an empty search path, when there was something to read.
    const auto count = [&](size_t Read) { statements_ += qualify && Read > 0 ? 4 : 1; };
    switch (kind) {
      case ot::Index:
        // ReadIndexFacts fills the hash itself and returns its own statement count. The key
        // function must give the same parts as the lookup in Index; no table is needed, since
        // PostgreSQL keeps index names unique within a schema.
        statements_ +=
            ReadIndexFacts(Owner, schema, names.Names, qualify, indexes_, [](const TIndexFacts& f) {
              return Key({f.Schema, f.Name});
            });
        break;
      case ot::Constraint: {
        const std::vector<TConstraintFacts> read =
            ReadConstraintFacts(Owner, schema, names.Tables, names.Names, qualify);
        count(read.size());
        for (const TConstraintFacts& f : read) {
          jobs::GiveTurn();
          // The table is part of the key, because two tables of one schema may each have a
          // constraint of the same name.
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
        // Emptying the path, reading and setting it back make 3 statements even when nothing is
        // found; a result with rows counts one more.
        statements_ += read.empty() ? 3 : 4;
        for (TPolicyDef& f : read) {
          jobs::GiveTurn();
          policies_.insert(Key({f.Schema, f.Table, f.Name}), std::move(f));
        }
        break;
      }
      case ot::View:
      case ot::MView:
        // Views are read in one form only: 1 statement as the path stands, or 3 with the path
        // emptied before and set back after.
        statements_ += qualify ? 3 : 1;
        for (TViewFacts& f :
             ReadViewFacts(Owner, kind == ot::MView, schema, names.Names, qualify)) {
          jobs::GiveTurn();
          if (!qualify && options.Owner == 2 && NamesWithSchema(f.Definition, f.Schema))
            pinnedViews_ << f.Schema + u'.' + f.Name;
          // The check for pinned views has to come before this insert, which may move the
          // definition and the names out of f.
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

// Gives an empty list when there is nothing to warn about, otherwise the shared heading and one
// indented "schema.view" line per view.
QStringList TScriptFacts::Warnings() const {
  if (pinnedViews_.isEmpty()) return {};
  QStringList lines{PinnedViewsWarning()};
  for (const QString& view : pinnedViews_) lines << QStringLiteral("    ") + view;
  return lines;
}

TScriptFacts::~TScriptFacts() {
  // Runs ahead of the members' own destructors, which would otherwise free each hash in one
  // stretch.
  jobs::ReleaseInTurns(indexes_);
  jobs::ReleaseInTurns(constraints_);
  jobs::ReleaseInTurns(triggers_);
  jobs::ReleaseInTurns(rules_);
  jobs::ReleaseInTurns(policies_);
  jobs::ReleaseInTurns(views_);
}

namespace {

template <typename T>
const T* Find(const QHash<QString, T>& Map, const QString& Key) {
  // The result points into the hash and is valid only as long as the TScriptFacts object lives;
  // null means that the object was not collected.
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
  // The leading "m" or "v" has to match the one written at the insert, so asking for a view under
  // the wrong kind gives null.
  return Find(views_,
              Key({Materialized ? QStringLiteral("m") : QStringLiteral("v"), Schema, Name}));
}

// Three answers, not a bool: 1 for the index of a primary key or unique constraint, 0 for another
// index, -1 for one that was not collected. A plain truth test would take -1 for yes.
int TScriptFacts::IsKeyIndex(const QString& Schema, const QString& Name) const {
  const TIndexFacts* index = Index(Schema, Name);
  if (!index) return -1;
  return index->ConstraintType == QLatin1String("p") || index->ConstraintType == QLatin1String("u")
             ? 1
             : 0;
}

// False means that the kind is not handled or the object was not collected, and then nothing has
// gone into Stream, because the lines are written only after the switch has found a fact.
bool TScriptFacts::Write(const TObjectRow& Row, QIODevice& Stream) const {
  QStringList lines;
  switch (Row.Kind) {
    case ot::Index:
      if (const TIndexFacts* f = Index(Row.Schema, Row.Name))
        lines = IndexCreateSource(*f, ddl_, true);
      else
        return false;
      break;
    case ot::Constraint:
      if (const TConstraintFacts* f = Constraint(Row.Schema, Row.TableName, Row.Name))
        lines = ConstraintCreateSource(*f, ddl_, options_.Storage);
      else
        return false;
      break;
    case ot::Trigger:
      if (const TTriggerFacts* f = Trigger(Row.Schema, Row.TableName, Row.Name))
        lines = TriggerCreateSource(*f, ddl_);
      else
        return false;
      break;
    case ot::Rule:
      if (const TRuleFacts* f = Rule(Row.Schema, Row.TableName, Row.Name))
        lines = RuleCreateSource(*f, ddl_);
      else
        return false;
      break;
    case ot::Policy:
      if (const TPolicyDef* f = Policy(Row.Schema, Row.TableName, Row.Name))
        lines = PolicySource(*f);
      else
        return false;
      break;
    case ot::View:
    case ot::MView: {
      const TViewFacts* f = View(Row.Kind == ot::MView, Row.Schema, Row.Name);
      if (!f) return false;
      // A view's options are written from 9.4 on; a materialized view's never.
      lines = ViewCreateSource(*f, ddl_, Row.Kind == ot::View && owner_->DBVer >= 90400);
      break;
    }
    default:
      return false;
  }
  WriteStoreLines(lines, options_, Stream);
  return true;
}
