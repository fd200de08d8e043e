#pragma once

// What the DDL texts of the program, security and storage kinds share: how a text writes names
// and schemas in a window and in script output, comments, the statements that give a re-created
// object back its owner and privileges, and the parameters with which one statement reads the
// facts of many objects at once.

#include <QString>
#include <QStringList>

class QIODevice;
class TFDQuery;
class TfrmObject;
class TqoForm;
struct TScriptOption;

namespace objects {

// How a kind's DDL text is written: for a window that shows it, or for script output.
struct TObjectTextOptions {
  // Script output: schemas follow the script option Owner, and the text holds what a replay
  // needs beyond the shown text (a sequence's last number, the verifier of a password).
  bool Script = false;
  int Owner = 0;          // 0 always with the schema, 1 only outside DefaultSchema, 2 never
  QString DefaultSchema;  // the connection's log-on schema
  QString User;           // the connection's user, who owns what a replay creates
  bool UseLowerName = false;
  int DBVer = 0;
  bool IsEDB = false;
  // The names of the window's own edits were typed for a new object (see QuoteEdited).
  bool Typed = false;

  // Q(Schema) "." in front of an object's name, as a window writes it (always) or as the script
  // option asks in script output; empty for an empty schema.
  QString SchemaPrefix(const QString& Schema) const;
  // A name from the catalogs (or any name that is not the object's own edited one) as SQL text:
  // quoted as data, every character kept.
  QString Quote(const QString& Name) const;
  // A name the window's own edits hold (the object's name, a text typed for it): as the user
  // typed it for a new object (a quoted identifier taken as quoted), as data otherwise.
  QString QuoteEdited(const QString& Name) const;
};

}  // namespace objects
using objects::TObjectTextOptions;

// The options of a window: its source mode and name case, its connection's log-on schema and
// server.
TObjectTextOptions TextOptionsOf(const TqoForm* Form);
// The options of a script output run on Owner's connection: those of a run that writes with
// Options, or with the user's script options.
TObjectTextOptions ScriptTextOptions(TfrmObject* Owner, const TScriptOption& Options);
TObjectTextOptions ScriptTextOptions(TfrmObject* Owner);

// "COMMENT ON " What " IS " the comment as a literal, then ";" (nothing for an empty comment).
// The statement is one entry of the list, also when the comment has several lines, so that the
// removal of empty lines from a script never changes the comment.
void AppendObjectComment(QStringList& Lines, const QString& What, const QString& Comment);

// The statements that give an object the owner and privileges it has now, for a re-creation
// that drops it: "ALTER <Keyword> <object> OWNER TO <owner>" when Owner is not the connection's
// user, then the privilege output of the connection window for the object (Kind is the kind
// keyword of the privilege output, OID the object id of routines); each statement followed by a
// line ";". Object is the qualified name as the ALTER statement takes it.
QStringList OwnerAndPrivilegeLines(TfrmObject* Connection, const QString& Keyword,
                                   const QString& Object, const QString& Owner,
                                   const QString& Schema, const QString& Name, const QString& Kind,
                                   const QString& OID);
