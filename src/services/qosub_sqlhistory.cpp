#include "services/qosub_sqlhistory.h"

#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// The run file of a history file: the same name with ".RUN" for ".SQL".
QString RunFileName(const QString& Name) {
  return Name.chopped(4) + QStringLiteral(".RUN");
}

QByteArray Digest(const QByteArray& Bytes) {
  return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex();
}

// The digest of the bytes a history file holds now; empty when it cannot be read.
QByteArray FileDigest(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return Digest(file.readAll());
}

// Times are kept in UTC, so that a run file reads the same after a change of the time zone.
QString TimeText(const QDateTime& Time) {
  return Time.isValid() ? Time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime TimeOf(const QJsonValue& Value) {
  const QDateTime time = QDateTime::fromString(Value.toString(), Qt::ISODateWithMs);
  return time.isValid() ? time.toLocalTime() : QDateTime();
}

void WriteRunFile(const QString& Path, const QByteArray& TextDigest,
                  const services::TSQLHistoryRun& Run) {
  QJsonObject object;
  object.insert(QStringLiteral("text"), QString::fromLatin1(TextDigest));
  object.insert(QStringLiteral("connection"), Run.Connection);
  object.insert(QStringLiteral("started"), TimeText(Run.Started));
  if (Run.Ended.isValid()) {
    object.insert(QStringLiteral("ended"), TimeText(Run.Ended));
    object.insert(QStringLiteral("result"), Run.Result);
  }
  WriteWholeFile(Path, QJsonDocument(object).toJson(QJsonDocument::Compact), TFileAccess::Private);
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

std::optional<services::TSQLHistoryMark> RecordSQLHistory(const QStringList& Lines,
                                                          const QString& Connection) {
  const int size = AppOption.SQLBuf;
  if (size <= 0) return std::nullopt;
  // The oldest entries make room for the new one; after SQLBuf was lowered that is more than
  // one, and with at most SQLBuf - 1 entries left one of the numbers 1 .. SQLBuf is free. The
  // caller takes the text as recorded, so it always is.
  // A recording that fails leaves the list as it was: the file of the oldest entry, whose
  // number the new text would take, still holds that entry's text.
  const QStringList before = SQLHistoryList;
  auto restore = qScopeGuard([&] { SQLHistoryList = before; });
  while (SQLHistoryList.size() >= size) SQLHistoryList.removeLast();
  MakeWorkFolder();
  const QDir folder(AppOption.TempDir);
  for (int n = 1; n <= size; ++n) {
    const QString name = HistoryFileName(n);
    if (SQLHistoryList.contains(name, Qt::CaseInsensitive)) continue;
    // The files first: an entry never names a text that was not written. The run file goes
    // before the text, so that a failure leaves the old text under its number, for the entry
    // that keeps it (a run file that names other bytes is not its own).
    services::TSQLHistoryMark mark;
    mark.Name = name;
    mark.Run.Connection = Connection;
    mark.Run.Started = QDateTime::currentDateTime();
    const QByteArray bytes = EncodeText(JoinLines(Lines, kLineBreak), GetFileEncoding(), true);
    mark.TextDigest = Digest(bytes);
    WriteRunFile(folder.filePath(RunFileName(name)), mark.TextDigest, mark.Run);
    WriteWholeFile(folder.filePath(name), bytes, TFileAccess::Private);
    restore.dismiss();
    SQLHistoryList.prepend(name);
    SaveSQLHistoryIndex();
    return mark;
  }
  restore.dismiss();
  return std::nullopt;
}

namespace services {

void CompleteSQLHistory(const TSQLHistoryMark& Mark, const QString& Result) {
  if (!IsHistoryFileName(Mark.Name) || AppOption.TempDir.isEmpty()) return;
  const QDir folder(AppOption.TempDir);
  // Another recording may have taken the number while the run lasted: its entry is not this one.
  if (FileDigest(folder.filePath(Mark.Name)) != Mark.TextDigest) return;
  TSQLHistoryRun run = Mark.Run;
  run.Ended = QDateTime::currentDateTime();
  run.Result = Result;
  WriteRunFile(folder.filePath(RunFileName(Mark.Name)), Mark.TextDigest, run);
}

std::optional<TSQLHistoryRun> SQLHistoryRunOf(int Index) {
  const QString path = SQLHistoryFilePath(Index);
  if (path.isEmpty()) return std::nullopt;
  QFile file(RunFileName(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const QByteArray digest = object.value(QStringLiteral("text")).toString().toLatin1();
  if (digest.isEmpty() || digest != FileDigest(path)) return std::nullopt;
  TSQLHistoryRun run;
  run.Connection = object.value(QStringLiteral("connection")).toString();
  run.Started = TimeOf(object.value(QStringLiteral("started")));
  run.Ended = TimeOf(object.value(QStringLiteral("ended")));
  if (run.Ended.isValid()) run.Result = object.value(QStringLiteral("result")).toString();
  return run;
}

}  // namespace services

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
