#pragma once

// The facts of the selected indexes, constraints, triggers, rules, policies, views and
// materialized views read ahead for one script output: one statement per kind and schema,
// whatever the number of objects. Each kind's script constructor takes its object's facts from
// here while the run lasts, and the text is the one the single-object path writes.

#include "editors/tables/fconst_text.h"
#include "editors/tables/findex_text.h"
#include "editors/tables/fpolicy.h"
#include "editors/tables/frule_text.h"
#include "editors/tables/ftrigger_text.h"
#include "editors/tables/fview_text.h"
#include "workspace/neighbours.h"

#include <QHash>
#include <QObject>

namespace workspace {
struct TObjectRow;
}
using workspace::TObjectRow;

namespace tables {

// Text (a query as the server writes it) names something with Schema, as the server writes a
// schema's name, outside its string literals and quoted names.
bool NamesWithSchema(const QString& Text, const QString& Schema);
// What the user is told of views whose text keeps its own schema in a script that writes none
// (see TScriptFacts::Warnings); the views' names follow it, a line each.
QString PinnedViewsWarning();

class TScriptFacts : public QObject, public TScriptPreparation {
 public:
  // Reads the facts of Rows' objects of these kinds on Owner's main connection; the store is a
  // child of Owner until it is destroyed.
  TScriptFacts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows);
  ~TScriptFacts() override;

  // The store of a script output running on Owner; null when there is none.
  static const TScriptFacts* Of(TfrmObject* Owner);

  const TIndexFacts* Index(const QString& Schema, const QString& Name) const;
  const TConstraintFacts* Constraint(const QString& Schema, const QString& Table,
                                     const QString& Name) const;
  const TTriggerFacts* Trigger(const QString& Schema, const QString& Table,
                               const QString& Name) const;
  const TRuleFacts* Rule(const QString& Schema, const QString& Table, const QString& Name) const;
  const TPolicyDef* Policy(const QString& Schema, const QString& Table, const QString& Name) const;
  const TViewFacts* View(bool Materialized, const QString& Schema, const QString& Name) const;

  int IsKeyIndex(const QString& Schema, const QString& Name) const override;
  // Under the script option that writes no schema: the views whose query names an object of
  // their own schema with that schema (the server writes it so where a name of the query, a
  // WITH query say, would hide the object): run in another schema, they read the original.
  QStringList Warnings() const override;

  // The number of reading statements sent.
  int Statements() const { return statements_; }

 private:
  QHash<QString, TIndexFacts> indexes_;
  QHash<QString, TConstraintFacts> constraints_;
  QHash<QString, TTriggerFacts> triggers_;
  QHash<QString, TRuleFacts> rules_;
  QHash<QString, TPolicyDef> policies_;
  QHash<QString, TViewFacts> views_;
  QStringList pinnedViews_;  // "schema.name" of the views Warnings names
  int statements_ = 0;
};

}  // namespace tables
using tables::NamesWithSchema;
using tables::PinnedViewsWarning;
using tables::TScriptFacts;
