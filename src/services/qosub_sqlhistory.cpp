#include "services/qosub_sqlhistory.h"

#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

const QString kIndexName = QStringLiteral("SQLLOG.IDX");
const QString kLineBreak = QStringLiteral("\r\n");

QString HistoryFileName(int Number) {
  return QStringLiteral("SQLLOG") + QString::number(Number) + QStringLiteral(".SQL");
}

// An entry names a history file of the work folder: "SQLLOG" and a number, nothing else. The
// index is a file anyone may have edited; an entry that is a path, climbs out of the folder
// or names another file is never opened.
bool IsHistoryFileName(const QString& Name) {
  static const QRegularExpression pattern(QStringLiteral("^SQLLOG[1-9][0-9]{0,8}\\.SQL$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(Name).hasMatch();
}

}  // namespace

void LoadSQLHistoryIndex() {
  SQLHistoryList.clear();
  if (AppOption.TempDir.isEmpty()) return;
  try {
    for (const QString& name :
         SplitLines(ReadTextFile(QDir(AppOption.TempDir).filePath(kIndexName))))
      if (IsHistoryFileName(name)) SQLHistoryList.append(name);
  } catch (const Exception&) {
    // No history yet, or none that can be read: start with an empty one.
  }
}

void SaveSQLHistoryIndex() {
  MakeWorkFolder();
  const QDir folder(AppOption.TempDir);
  WriteTextFile(folder.filePath(kIndexName), JoinLines(SQLHistoryList, kLineBreak),
                GetFileEncoding(), true, TFileAccess::Private);
  // The texts recorded before they were written privately become private too.
  for (const QString& name : SQLHistoryList)
    if (IsHistoryFileName(name)) MakePrivate(folder.filePath(name));
}

void RecordSQLHistory(const QStringList& Lines) {
  const int size = AppOption.SQLBuf;
  if (size <= 0) return;
  // The oldest entries make room for the new one; after SQLBuf was lowered that is more than
  // one, and with at most SQLBuf - 1 entries left one of the numbers 1 .. SQLBuf is free. The
  // caller takes the text as recorded, so it always is.
  // A recording that fails leaves the list as it was: the file of the oldest entry, whose
  // number the new text would take, still holds that entry's text.
  const QStringList before = SQLHistoryList;
  auto restore = qScopeGuard([&] { SQLHistoryList = before; });
  while (SQLHistoryList.size() >= size) SQLHistoryList.removeLast();
  MakeWorkFolder();
  for (int n = 1; n <= size; ++n) {
    const QString name = HistoryFileName(n);
    if (SQLHistoryList.contains(name, Qt::CaseInsensitive)) continue;
    // The file first: an entry never names a text that was not written.
    WriteTextFile(QDir(AppOption.TempDir).filePath(name), JoinLines(Lines, kLineBreak),
                  GetFileEncoding(), true, TFileAccess::Private);
    restore.dismiss();
    SQLHistoryList.prepend(name);
    SaveSQLHistoryIndex();
    return;
  }
  restore.dismiss();
}

QString SQLHistoryFilePath(int Index) {
  if (Index < 0 || Index >= SQLHistoryList.size()) return QString();
  if (!IsHistoryFileName(SQLHistoryList.at(Index))) return QString();
  return QDir(AppOption.TempDir).filePath(SQLHistoryList.at(Index));
}

void LoadSQLHistoryEntry(int Index, QStringList& Lines) {
  Lines.clear();
  const QString path = SQLHistoryFilePath(Index);
  if (path.isEmpty()) return;
  try {
    Lines = SplitLines(ReadTextFile(path, GetFileEncoding()));
  } catch (const Exception&) {
    // An entry whose file is gone or unreadable reads as an empty text.
  }
}
