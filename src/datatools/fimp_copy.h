#pragma once

// A plain-format backup as psql runs it from the restore window: a private copy of the file as it
// was when the run started, made before psql starts, so that nobody who can write the user's file
// changes what psql reads meanwhile. The copy notes the items pg_dump announces in it, takes out
// the lines of the file's own restriction key, and, for a backup made with CREATE DATABASE,
// parts the head that makes the database from the rest that psql runs in it.

#include "datatools/fimp_account.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

namespace restore {

// What the head of a plain-format backup tells before its first object: the database it makes
// (pg_dump -C writes "CREATE DATABASE" and then connects to it with "\connect"), and whether that
// connection is the one pg_dump writes for that database, so that the window can make it itself.
struct TScriptHead {
  // Empty: the file makes no database.
  QString Database;
  // The line of the "\connect" to it (from 1); 0 when none was found that names it.
  qint64 ConnectLine = 0;
  bool CreatesDatabase() const { return !Database.isEmpty(); }
  bool Connects() const { return ConnectLine > 0; }
};

// Reads the head of File (up to its first object other than the database). Raises Exception when
// the file cannot be read.
TScriptHead ReadScriptHead(const QString& File);

// The database a "\connect" line of pg_dump's names: "\connect name" or "\connect
// -reuse-previous=on "dbname='name'"" with psql's and libpq's quoting; none for any other line.
std::optional<QString> ConnectTarget(const QByteArray& Line);

// The name of the database a "CREATE DATABASE name ..." line makes, as pg_dump writes it (a plain
// name, or one in double quotes with its quotes doubled); none for any other line.
std::optional<QString> CreatedDatabase(const QByteArray& Line);

class TScriptCopy {
 public:
  // Source: the user's file. psql runs it restricted under a key of the run's own (or, as the user
  // agreed, one that cannot restrict it): the lines of the file's own key (its "\restrict" at the
  // head and the "\unrestrict" and "\restrict" lines of that key) become blank lines, which keep
  // the lines' numbers. Under the run's own key they would lift nothing.
  explicit TScriptCopy(const QString& Source);
  // The private folder goes with everything in it.
  ~TScriptCopy();
  TScriptCopy(const TScriptCopy&) = delete;
  TScriptCopy& operator=(const TScriptCopy&) = delete;

  // Makes the private folder (owner-only) in Parent, or in the system's temporary folder when
  // Parent cannot hold it; an error text for the user, empty when it is there. Removes such
  // folders that runs of this program now gone left in Parent.
  QString Prepare(const QString& Parent);

  // Copies the file into the folder, one pass; an error text for the user, empty when the copy is
  // whole. The file must not change meanwhile: a file whose size or time of change differs after
  // the copy from before it is refused. Stop is looked at between pieces: a stopped copy says
  // so. Safe on another thread than the one that made this, as long as nothing else here is used
  // meanwhile.
  QString Make(const std::atomic<bool>& Stop);

  // What psql reads: the file up to the head's "\connect" (the whole file when it has none), and
  // the rest after it, whose lines keep their numbers in the file (written only when the head has
  // such a "\connect"). Known once prepared.
  QString First() const { return first_; }
  QString Second() const { return second_; }
  // The head as the copy read it.
  const TScriptHead& Head() const { return head_; }
  // The items announced in the file, in order, with their lines; not in COPY data.
  const QList<TScriptMark>& Marks() const { return marks_; }

 private:
  QString source_;
  QString folder_;
  QString first_;
  QString second_;
  TScriptHead head_;
  QList<TScriptMark> marks_;
};

}  // namespace restore
