#pragma once

// The facts of a trigger as the catalogs hold them, the CREATE TRIGGER text built from them
// (with its state and comment), and the reader of the facts of many triggers at once.

#include "editors/tables/ddltext.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tables {

struct TTriggerFacts {
  QString Schema;
  QString Table;
  QString TableOid;
  QString Name;
  bool Constraint = false;
  QString Timing = QStringLiteral("BEFORE");  // BEFORE, AFTER or INSTEAD OF
  bool Insert = false;
  bool Update = false;
  bool Delete = false;
  bool Truncate = false;
  QStringList UpdateColumns;  // UPDATE OF, names as the catalog holds them
  QString UpdateOfText;       // UPDATE OF as SQL text; when not empty it stands for the list
  bool Row = false;
  QString RefSchema;  // FROM of a constraint trigger
  QString RefTable;
  bool Deferrable = false;
  bool Deferred = false;
  QString OldTable;       // REFERENCING OLD TABLE AS
  QString NewTable;       // REFERENCING NEW TABLE AS
  QString When;           // the condition with its parentheses, as the definition writes it
  QString QualifiedWhen;  // as an empty search path writes it; empty when the same
  QString FunctionSchema;
  QString Function;
  QStringList Arguments;
  QString ArgumentsText;  // the arguments as SQL text; when not empty it stands for the list
  QChar Enabled = u'O';   // O on, D disabled, A always, R replica
  QString Comment;
};

}  // namespace tables
using tables::TTriggerFacts;

// CREATE [CONSTRAINT] TRIGGER, then the ALTER TABLE of a state other than enabled, then the
// comment. A text that names the table with its schema writes the condition's qualified form.
QStringList TriggerCreateSource(const TTriggerFacts& Trigger, const TDdlOptions& Options);

// The facts of the triggers Names (each of the table Tables at the same position) of Schema, or
// of every trigger (not the internal ones) of the tables TableOids, read with one statement.
// Qualified: the conditions are read under an empty search path as well (three statements more).
std::vector<TTriggerFacts> ReadTriggerFacts(TfrmObject* Owner, const QString& Schema,
                                            const QStringList& Tables, const QStringList& Names,
                                            bool Qualified);
std::vector<TTriggerFacts> ReadTableTriggerFacts(TfrmObject* Owner, const QStringList& TableOids);
