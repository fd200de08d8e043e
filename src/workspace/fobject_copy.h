#pragma once

// The objects copied in a connection window, and how the script of a copied object becomes the
// script of its copy when it is pasted under a new name.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One copied object.
struct TCopyObjectList {
  QString FSchema;
  QString FObjectName;
  int FObjectType = 0;
  int FObjectOID = -1;   // procedures, functions and aggregates: their pg_proc oid
  QString FObjectTable;  // triggers and rules: their table
};

// The objects of the last copy, in copy order, shared by every connection window. Each copy
// replaces them; they are forgotten when any connection window closes.
extern QList<TCopyObjectList> CopyObjectList;

namespace workspace {

// The names a pasted script is rewritten with.
struct TPasteNames {
  int Kind = 0;       // object-type code of the copied object
  QString OldSchema;  // the copied object's schema and name
  QString OldName;
  QString Target;   // the schema the copy goes to
  QString NewName;  // the copy's name as typed
  // A table's indexes: old and new names, for the index and constraint lines of its script.
  QList<QPair<QString, QString>> Indexes;
  // A table's rows go with it: an INSERT ... SELECT from the original ends the script.
  bool WithData = false;
};

}  // namespace workspace
using workspace::TPasteNames;

// The script of the copied object (DDL lines, a line ";" ending a statement) turned into the
// script of the copy: the first line names the copy in the target schema, routines and types
// also move the references to their old schema in later lines, a package's body line follows
// its package, a table's index and constraint names take their new names. Names are replaced
// as whole words only, so that a name that is part of a longer one stays as it is.
QStringList RewritePastedScript(const QStringList& Lines, const TPasteNames& Names);
