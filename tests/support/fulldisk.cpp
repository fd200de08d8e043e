/*
 * Chooses one way of making writes fail when the object is built and keeps it for its lifetime;
 * Fill and Release both switch on that choice. The two are a pair guarded by full_, so a repeated
 * call does nothing and the destructor can call Release in either state. entries and openFiles
 * then show what a failed write left in the folder or still holds open.
 */
#include "support/fulldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tvxtest {
namespace {

const char kFiller[] = ".fulldisk-filler";

}  // namespace

FullDisk::FullDisk(qint64 Size) {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder for the full disk");
  folder_ = dir_.path() + QStringLiteral("/disk");
  QDir().mkpath(folder_);
  // The default size gives "size=4194304,mode=0700".
  const std::string options = "size=" + std::to_string(Size) + ",mode=0700";
  // TARVENIX_TEST_FULL_DISK=limit tries the way a machine without the right to mount takes.
  const bool mayMount = qEnvironmentVariable("TARVENIX_TEST_FULL_DISK") != QLatin1String("limit");
  // A refused mount is no error: the next branch is tried instead. Its getrlimit call also stores
  // the limit that Fill starts from and Release puts back.
  if (mayMount && ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs",
                          MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
    method_ = Tmpfs;
  } else if (::getrlimit(RLIMIT_FSIZE, &savedLimit_) == 0) {
    method_ = FileSizeLimit;
  } else {
    method_ = ReadOnlyFolder;
  }
}

FullDisk::~FullDisk() {
  Release();
  // MNT_DETACH takes the mount away even while a file on it is still open. This runs before dir_
  // is destroyed, so the temporary folder is removed with nothing mounted in it.
  if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

const char* FullDisk::methodName() const {
  switch (method_) {
    case Tmpfs:
      return "tmpfs";
    case FileSizeLimit:
      return "RLIMIT_FSIZE";
    default:
      return "read-only folder";
  }
}

void FullDisk::Fill() {
  if (full_) return;
  full_ = true;
  switch (method_) {
    case Tmpfs: {
      const QByteArray filler = QFile::encodeName(path(QString::fromLatin1(kFiller)));
      const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) throw std::runtime_error("cannot make the filler file");
      const QByteArray block(64 * 1024, 'x');
      // The piece halves on each ENOSPC, 65536, 32768 and so on down to 1, then 0, which ends the
      // loop. A short or interrupted write just tries the same piece again.
      qsizetype piece = block.size();
      // Every page, then every byte a smaller write still finds room for.
      while (piece > 0) {
        const ssize_t n = ::write(fd, block.constData(), size_t(piece));
        if (n < 0 && errno == ENOSPC)
          piece /= 2;
        else if (n < 0 && errno != EINTR)
          break;
      }
      ::close(fd);
      return;
    }
    case FileSizeLimit: {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGXFSZ, &ignore, &savedAction_);
      // Only the soft limit drops to 0. The hard limit stays as it was, so the process may raise
      // the soft one again in Release without special rights.
      rlimit none = savedLimit_;
      none.rlim_cur = 0;
      ::setrlimit(RLIMIT_FSIZE, &none);
      return;
    }
    case ReadOnlyFolder:
      ::chmod(QFile::encodeName(folder_).constData(), 0500);
      return;
  }
}

void FullDisk::Release() {
  if (!full_) return;
  full_ = false;
  switch (method_) {
    case Tmpfs:
      ::unlink(QFile::encodeName(path(QString::fromLatin1(kFiller))).constData());
      return;
    // The limit comes back before the signal's old action, so SIGXFSZ stays ignored for as long as
    // a write could still raise it.
    case FileSizeLimit:
      ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
      ::sigaction(SIGXFSZ, &savedAction_, nullptr);
      return;
    case ReadOnlyFolder:
      ::chmod(QFile::encodeName(folder_).constData(), 0700);
      return;
  }
}

// A file that cannot be opened reads as empty, the same as a file of no bytes.
QByteArray FullDisk::read(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FullDisk::write(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  // The flush pushes out QFile's buffer, so a write the disk refuses fails here and not unseen at
  // close.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Data) != Data.size() ||
      !f.flush())
    throw std::runtime_error("cannot write the test's own file " + Path.toStdString());
}

QStringList FullDisk::entries() const {
  QStringList names;
  const QDir root(folder_);
  QDirIterator it(folder_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = root.relativeFilePath(it.next());
    // The path is relative to the folder, so only the filler at its top is left out, not a file of
    // that name deeper down.
    if (name != QLatin1String(kFiller)) names << name;
  }
  names.sort();
  return names;
}

}  // namespace tvxtest

namespace tvxtest {

int FullDisk::openFiles() const {
  int count = 0;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
    // The kernel appends " (deleted)" to the link target of a removed file, so comparing only the
    // start still counts it.
    if (target.startsWith(folder_ + u'/')) ++count;
  }
  return count;
}

}  // namespace tvxtest
