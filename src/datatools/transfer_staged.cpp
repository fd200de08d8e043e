// The staged output of the backup program: written beside the target, renamed into its place
// only when the program has finished.
#include "datatools/transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace transfer {

namespace {

// The staging folders are named after the process that made them, so that a later run can
// tell one left by a process that ended (a crash, a kill) from one still in use.
const QString kStagingPrefix = QStringLiteral(".tarvenix-dump-");

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

void RemoveStaleFolders(const QString& Folder, const QString& Prefix) {
  // A folder that a process of this program, now gone, left in Folder: removed with what it
  // holds. Only folders of the exact name form and owned by this user.
  const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(Prefix) +
                                QStringLiteral("(\\d+)-[A-Za-z0-9]{6}$"));
  const QDir dir(Folder);
  const QStringList entries =
      dir.entryList({Prefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden);
  for (const QString& entry : entries) {
    const QRegularExpressionMatch m = name.match(entry);
    if (!m.hasMatch()) continue;
    const qint64 pid = m.captured(1).toLongLong();
    if (pid == QCoreApplication::applicationPid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const QString path = dir.filePath(entry);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    QDir(path).removeRecursively();
  }
}

QString MakePrivateFolder(const QString& Parent, const QString& Prefix, QString& Error) {
  RemoveStaleFolders(Parent, Prefix);
  QByteArray pattern = QFile::encodeName(QDir(Parent).filePath(
                           Prefix + QString::number(QCoreApplication::applicationPid()))) +
                       "-XXXXXX";
  // Owner-only from its first moment.
  if (!::mkdtemp(pattern.data())) {
    const int error = errno;
    Error = QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(Parent), errnoText(error));
    return QString();
  }
  return QFile::decodeName(pattern);
}

namespace {

// The folder's entry of a renamed file reaches the disk too, so that the new backup is the one
// found after a power failure.
void syncFolder(const QString& Folder) {
  const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TStagedOutput::TStagedOutput(const QString& Target, bool Directory)
    : target_(Target), directory_(Directory) {}

TStagedOutput::~TStagedOutput() {
  if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

bool TStagedOutput::Prepare(QString& Error) {
  const QFileInfo target(target_);
  existed_ = target.exists();
  // A link is followed as the program itself would have followed it: its target is replaced,
  // the link stays.
  real_ = existed_ && target.isSymLink() ? target.canonicalFilePath() : target.absoluteFilePath();
  const QString parent = QFileInfo(real_).absolutePath();
  QString error;
  folder_ = MakePrivateFolder(parent, kStagingPrefix, error);
  // Owner-only from its first moment: the partial backup holds the database's data.
  if (folder_.isEmpty()) {
    Error = QStringLiteral("出力先のフォルダに書き込めません。\r\n") + error;
    return false;
  }
  staged_ = QDir(folder_).filePath(QFileInfo(real_).fileName());
  return true;
}

bool TStagedOutput::Commit(QString& Error) {
  const QFileInfo staged(staged_);
  if (!staged.exists()) {
    Error = QStringLiteral("バックアップのファイルが作成されていません。");
    return false;
  }
  // An earlier backup keeps the permissions its owner gave it.
  if (!directory_ && QFileInfo(real_).isFile())
    QFile::setPermissions(staged_, QFileInfo(real_).permissions());
  if (::rename(QFile::encodeName(staged_).constData(), QFile::encodeName(real_).constData()) != 0) {
    const int error = errno;
    Error = QStringLiteral("作成したバックアップを %1 に置けません（%2）。")
                .arg(QDir::toNativeSeparators(target_), errnoText(error));
    return false;
  }
  syncFolder(QFileInfo(real_).absolutePath());
  return true;
}

QString TStagedOutput::KeptText() const {
  if (existed_)
    return QStringLiteral("以前の %1 は変更されていません。")
        .arg(QDir::toNativeSeparators(target_));
  return directory_ ? QStringLiteral("出力フォルダは作成されていません。")
                    : QStringLiteral("出力ファイルは作成されていません。");
}

}  // namespace transfer
