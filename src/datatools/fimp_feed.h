#pragma once

// A plain-format backup as psql reads it from the restore window: the file given on psql's
// standard input piece by piece, while the window notes the items pg_dump announces in it.

#include "datatools/fimp_account.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace restore {

class TScriptFeed {
 public:
  // File: the backup. Restricted: psql runs it restricted under a key of the window's own, and
  // refuses every meta-command, "\restrict" too: the backup's own "\restrict" at its head (as
  // pg_dump writes since the security releases of 2025) and the "\unrestrict" lines of that key
  // reach psql as blank lines, which keep the lines' numbers. They lift nothing: the run's own
  // key stays unknown to the file.
  TScriptFeed(const QString& File, bool Restricted);

  // The next piece of the file, empty at its end. Raises Exception when the file cannot be read.
  QByteArray Next();

  // The items announced in what has been given so far, in order, with their lines.
  const QList<TScriptMark>& Marks() const { return marks_; }

 private:
  // Looks at the complete lines of Piece (its start is the start of a line): the head's
  // "\restrict", the lines of its key, the comments that announce items.
  void Look(QByteArray& Piece);
  void LookAtLine(char* Line, qsizetype Length);

  QFile file_;
  bool restricted_;
  bool headDone_;
  QByteArray key_;
  QByteArray carry_;
  // The file's current line (from 1) is the one Look starts on; within a very long line the
  // pieces are given as they are.
  qint64 line_ = 1;
  bool midLine_ = false;
  QList<TScriptMark> marks_;
};

}  // namespace restore
