#pragma once

// The work space: the user's list of frequently used objects, kept in the settings across runs
// and connections (key WORKSPACE, one sub-key "0", "1", ... per entry). Unlike the option records
// the list is read and written whenever it is shown or changed: the settings hold the lasting
// copy, WorkSpaceList the one last loaded.

#include "services/qosub_objtype.h"

#include <QList>
#include <QString>

// One entry.
struct TqoWorkSpace {
  int ObjectType = ot::Table;  // object-type code
  QString Title;               // the text the work-space list shows
  QString Schema;
  QString ObjectName;
  // The connection text (user " @ " database "/" server ":" port) of the connection the entry
  // was added from: the entry shows only while a connection window of that text is open.
  QString Connect;
  int oid = -1;  // procedures, functions and aggregates only: the pg_proc oid
  // Triggers, constraints and rules only: the table the object belongs to.
  QString TableName;
};

// The entries in the order of the settings after a load; new entries are appended.
extern QList<TqoWorkSpace> WorkSpaceList;

// Replaces WorkSpaceList with the entries stored in the settings, in the order the settings list
// their sub-keys (text order: "0", "1", "10", "11", "2", ...). Missing values read as their
// defaults (kind 45, empty texts, oid -1); nothing is reported.
void LoadWorkSpace();
// Replaces the stored entries with WorkSpaceList, numbered from 0. A settings file that cannot be
// written raises the registry's error.
void SaveWorkSpace();

// Kinds known by their object identifier besides schema and name (51, 52, 128), and kinds known
// by their table (57, 66, 127).
bool WorkSpaceKindHasOid(int ObjectType);
bool WorkSpaceKindHasTable(int ObjectType);

// Two entries name the same object of the same connection: kind, name, schema and connection
// text, plus the oid or the table name for the kinds known by them. Exact comparisons.
bool SameWorkSpaceObject(const TqoWorkSpace& A, const TqoWorkSpace& B);
// The position of the first entry of WorkSpaceList naming the object of Key; -1 when none does.
int IndexOfWorkSpaceObject(const TqoWorkSpace& Key);

// The title of a new entry: routines "name(arguments) (schema)", table-bound objects
// "name (schema.table)", every other kind "name (schema)".
QString WorkSpaceTitle(int ObjectType, const QString& ObjectName, const QString& Schema,
                       const QString& Arguments, const QString& TableName);
