#include "services/qosub_sqlhistory.h"

#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"

#include <QDir>

namespace {

const QString kIndexName = QStringLiteral("SQLLOG.IDX");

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
  const QString dir = AppOption.TempDir;
  if (dir.isEmpty() || !QDir().mkpath(dir))
    throw Exception(QStringLiteral("作業フォルダ %1 を作成できません。").arg(dir));
  WriteTextFile(QDir(dir).filePath(kIndexName), JoinLines(SQLHistoryList),
                TextEncodingOf(AppOption.Encoding), true);
}
