#pragma once

// The facts of a rewrite rule, the CREATE OR REPLACE RULE text built from them, and the reader
// of the facts of many rules at once.

#include "editors/tables/ddltext.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tables {

struct TRuleFacts {
  QString Schema;
  QString Table;
  QString Name;
  QString Event = QStringLiteral("INSERT");  // SELECT, UPDATE, INSERT or DELETE
  bool Instead = false;
  QString Condition;  // the WHERE condition without its enclosing parentheses
  QString Action;     // the action as the definition writes it; empty is NOTHING
  // Condition and Action as an empty search path writes them; empty when they are the same.
  QString QualifiedCondition;
  QString QualifiedAction;
  QString Comment;
  // When the rule fires: 'O' (on origin, as a new rule does), 'D' disabled, 'A' always, 'R'
  // replica.
  QChar Enabled = u'O';
};

// The condition and the action of a rule's definition as pg_get_ruledef writes it (on one line
// or several): the condition between WHERE and DO without one enclosing pair of parentheses,
// the action after DO [INSTEAD] (the whole definition for a SELECT rule).
struct TRuleParts {
  QString Condition;
  QString Action;
};

}  // namespace tables
using tables::TRuleFacts;
using tables::TRuleParts;
TRuleParts SplitRuleDefinition(const QString& Definition, bool Select, bool Instead);

// CREATE OR REPLACE RULE, the ALTER TABLE of a state other than enabled, the comment. A text that
// names the relation with its schema writes the condition and the action in their qualified
// forms.
QStringList RuleCreateSource(const TRuleFacts& Rule, const TDdlOptions& Options);

// The facts of the rules Names (each of the relation Tables at the same position) of Schema, or
// of every rule but a view's own SELECT rule of the relations TableOids, with one statement.
// Qualified: the definitions are read under an empty search path as well (three statements
// more).
std::vector<TRuleFacts> ReadRuleFacts(TfrmObject* Owner, const QString& Schema,
                                      const QStringList& Tables, const QStringList& Names,
                                      bool Qualified);
std::vector<TRuleFacts> ReadTableRuleFacts(TfrmObject* Owner, const QStringList& TableOids);
