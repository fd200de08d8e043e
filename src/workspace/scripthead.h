#pragma once

// What every script file the program writes for a replay begins with, as pg_dump's do, so that
// the script means the same wherever it is run: the literals the program writes (quotes doubled,
// backslashes kept) are read as it wrote them whatever standard_conforming_strings the replaying
// database has, the file's bytes are read in the encoding they were written in, a routine may
// call one written after it, and the names the script writes without their schema are found in
// the schema they belong to and nowhere else.

#include "platform/ui/textfile.h"
#include "services/qosub_searchpath.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;
class TFileSet;
class TFileWriter;
class TFDConnection;

// The client encoding of PostgreSQL that reads the bytes of Encoding ("UTF8"); empty for the
// encodings PostgreSQL has none for (UTF-16, UTF-7): psql cannot read those files as they are.
QString ClientEncodingOf(TTextEncoding Encoding);

// The head of a script file in Encoding, as lines of the program's DDL line lists (each statement
// followed by a line ";"): standard_conforming_strings on, the client encoding of the file (for
// an encoding without one, a comment that says to convert the file to UTF-8 and the encoding of
// that), check_function_bodies off.
QStringList ScriptFileHead(TTextEncoding Encoding);

// The search path statement of a script whose names without a schema belong to Schema: the path
// is Schema alone (pg_catalog is searched before it); for an empty Schema the path holds no
// schema (as pg_dump sets it) and every name the script writes carries its schema. No Schema at
// all: no statement, the names land wherever the session that runs the script puts them.
QStringList ScriptSearchPath(const std::optional<QString>& Schema);

// The schema whose objects a script writes without their schema under the script option Owner
// (0 always with the schema, 1 without it for the log-on schema DefaultSchema, 2 never): empty,
// DefaultSchema, or none: a script that writes no schema is meant to land where it is run, so
// it pins no path.
std::optional<QString> ScriptPathSchema(int Owner, const QString& DefaultSchema,
                                        const QString& ObjectSchema);

// Why Path cannot take the one file of all scripts: it names a folder (with or without the
// trailing "/"), or nothing; empty when it can be tried.
QString OneScriptTargetRefusal(const QString& Path);

// The search path (a search_path text) under which the server is to write the texts of an
// object of ObjectSchema for a script that pins Pinned (see ScriptPathSchema): the path the
// script pins, so that a name the server writes without its schema is found in the replay where
// it was found when read; a script that pins none is meant to land where it is run, and its
// texts are read under the object's own schema alone (what they name of that schema follows the
// object, anything else keeps its schema).
QString ScriptReadPath(const std::optional<QString>& Pinned, const QString& ObjectSchema);

// While it lives, the session of Connection has ScriptReadPath(Pinned, ObjectSchema) as its
// search path (set back afterwards, also after a failure).
class TScriptReadScope {
 public:
  TScriptReadScope(TFDConnection* Connection, const std::optional<QString>& Pinned,
                   const QString& ObjectSchema);
  ~TScriptReadScope();
  TScriptReadScope(const TScriptReadScope&) = delete;
  TScriptReadScope& operator=(const TScriptReadScope&) = delete;

 private:
  std::unique_ptr<TEmptySearchPath> path_;
};

// Opens Path in the run's files as TFileSet::Open does and writes the head (in the option's
// text-file encoding) when the run writes the file anew, or adds to a file that does not begin
// with the head yet.
TFileWriter& OpenScriptFile(TFileSet& Run, const QString& Path, bool Anew, bool Keep);

// Writes the head into File; Anew: the file begins with it (nothing before it has set a path).
void WriteScriptFileHead(QIODevice& File, bool Anew = true);

// Before an object's text in File: the search path statement for Schema (see ScriptPathSchema),
// written when the path the file has so far is another one (or none yet). No Schema: nothing in
// a file the head begins, else "RESET search_path" where the file may have set a path before
// (a text it was added to), so that what follows lands where the file is run.
void SetScriptPath(QIODevice& File, const std::optional<QString>& Schema);
