#include "services/qosub_sqlhistory.h"

#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"

#include <QDir>

namespace {

const QString kIndexName = QStringLiteral("SQLLOG.IDX");
const QString kLineBreak = QStringLiteral("\r\n");

QString HistoryFileName(int Number) {
  return QStringLiteral("SQLLOG") + QString::number(Number) + QStringLiteral(".SQL");
}

void MakeWorkFolder() {
  const QString dir = AppOption.TempDir;
  if (dir.isEmpty() || !QDir().mkpath(dir))
    throw Exception(QStringLiteral("作業フォルダ %1 を作成できません。").arg(dir));
}

}  // namespace

void LoadSQLHistoryIndex() {
  SQLHistoryList.clear();
  if (AppOption.TempDir.isEmpty()) return;
  try {
    SQLHistoryList = SplitLines(ReadTextFile(QDir(AppOption.TempDir).filePath(kIndexName)));
  } catch (const Exception&) {
    // No history yet, or none that can be read: start with an empty one.
  }
}

void SaveSQLHistoryIndex() {
  MakeWorkFolder();
  WriteTextFile(QDir(AppOption.TempDir).filePath(kIndexName), JoinLines(SQLHistoryList, kLineBreak),
                GetFileEncoding(), true);
}

void RecordSQLHistory(const QStringList& Lines) {
  const int size = AppOption.SQLBuf;
  if (size <= 0) return;
  if (SQLHistoryList.size() >= size) SQLHistoryList.removeLast();
  MakeWorkFolder();
  for (int n = 1; n <= size; ++n) {
    const QString name = HistoryFileName(n);
    if (SQLHistoryList.contains(name, Qt::CaseInsensitive)) continue;
    SQLHistoryList.prepend(name);
    WriteTextFile(QDir(AppOption.TempDir).filePath(name), JoinLines(Lines, kLineBreak),
                  GetFileEncoding(), true);
    SaveSQLHistoryIndex();
    return;
  }
}

QString SQLHistoryFilePath(int Index) {
  if (Index < 0 || Index >= SQLHistoryList.size()) return QString();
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
