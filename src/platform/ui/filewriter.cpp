#include "platform/ui/filewriter.h"

#include "platform/exceptions.h"
#include "platform/ui/jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Large enough that scripts written a line at a time cost few system calls, small enough that a
// failure is seen soon after the disk filled.
constexpr qsizetype kBufferSize = 64 * 1024;

QByteArray Local(const QString& path) {
  return QFile::encodeName(path);
}

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// A symbolic link is written through: the file it names is replaced, the link stays.
QString ResolveTarget(const QString& target) {
  const QFileInfo info(target);
  if (!info.isSymLink()) return target;
  const QString resolved = info.canonicalFilePath();
  return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}

// Opens a new file of a name nobody uses beside Target: "." + the target's name + a random part.
int CreateTemporary(const QString& target, mode_t mode, QString& path, int& error) {
  const QFileInfo info(target);
  const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = stem +
           QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 36) +
           QStringLiteral(".tmp");
    const int fd = ::open(Local(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

// The rename itself reaches the disk with the folder. A folder that cannot be synced (some
// network file systems refuse it) still holds the complete file under its name.
void SyncFolder(const QString& folder) {
  const int dir = ::open(Local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Whether syncfs tells of a write that failed: Linux does since 5.8. Before, it said nothing,
// and only a sync of each file can be trusted.
bool SyncfsReportsFailures() {
  static const bool reports = [] {
    utsname name{};
    if (::uname(&name) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

// Runs Work, which waits for the disk (a sync), on a thread of its own while the job that runs
// now gives the thread back: a sync waits until the disk has taken every write pending on it,
// anyone's, and no window should wait for that. Elsewhere Work runs here. What Work touches is
// the caller's alone until it returns.
void WaitForDisk(const std::function<void()>& Work) {
  if (!jobs::CanSuspend()) {
    Work();
    return;
  }
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  const std::function<void()> wake = jobs::Waker();
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    wake();
  });
  // A wake that came before the job gave the thread back is made up for by the next look.
  while (!done) jobs::Suspend(20);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

QString SystemErrorText(int Error) {
  switch (Error) {
    case ENOSPC:
      return QStringLiteral("ディスクの空き容量が足りません");
    case EDQUOT:
      return QStringLiteral("ディスクの使用量が上限に達しています");
    case EFBIG:
      return QStringLiteral("ファイルが大きすぎます");
    case EACCES:
    case EPERM:
      return QStringLiteral("アクセスが拒否されました");
    case EROFS:
      return QStringLiteral("読み取り専用のファイルシステムです");
    case ENOENT:
      return QStringLiteral("フォルダーが存在しません");
    case ENOTDIR:
      return QStringLiteral("パスの途中にフォルダーでないものがあります");
    case EISDIR:
      return QStringLiteral("同じ名前のフォルダーがあります");
    case ENAMETOOLONG:
      return QStringLiteral("ファイル名が長すぎます");
    case EIO:
      return QStringLiteral("ディスクの読み書きでエラーが発生しました");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("開いているファイルが多すぎます");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("ファイルが使用中です");
    case EEXIST:
      return QStringLiteral("一時ファイルの名前を決められません");
    case EXDEV:
      return QStringLiteral("別のファイルシステムへは移せません");
    default:
      return QStringLiteral("システムエラー %1: %2")
          .arg(Error)
          .arg(QString::fromLocal8Bit(std::strerror(Error)));
  }
}

// ---- TFileWriter ----

TFileWriter::TFileWriter(const QString& Target, TFileAccess Access, TStart Start)
    : target_(ResolveTarget(Target)) {
  struct stat existing {};
  const bool exists = ::stat(Local(target_).constData(), &existing) == 0;
  // The rename at the commit would replace a file whatever its modes: a file that no one may
  // write (its owner made it read-only), or that this user may not, is refused as writing into
  // it would be. The superuser may write anything, so the modes themselves are asked too.
  if (exists && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
       ::faccessat(AT_FDCWD, Local(target_).constData(), W_OK, AT_EACCESS) != 0))
    throw Exception(
        QStringLiteral("ファイル %1 は読み取り専用のため書き込めません。").arg(Native(target_)));
  // A private file is the owner's alone from its first byte; any other file keeps the modes of
  // the one it replaces, or gets what the umask leaves of 0666 as any new file does.
  mode_t mode = 0666;
  if (Access == TFileAccess::Private)
    mode = 0600;
  else if (exists && S_ISREG(existing.st_mode))
    mode = existing.st_mode & 07777;
  int error = 0;
  fd_ = CreateTemporary(target_, mode, temp_, error);
  if (fd_ < 0)
    throw Exception(QStringLiteral("ファイル %1 を作成できません（%2）。")
                        .arg(Native(target_), SystemErrorText(error)));
  // The umask must not take from an earlier file the modes it had (a group-writable script).
  if (Access == TFileAccess::Private || (exists && S_ISREG(existing.st_mode))) ::fchmod(fd_, mode);
  QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  buffer_.reserve(kBufferSize);

  if (Start == Append && exists && S_ISREG(existing.st_mode)) {
    const int in = ::open(Local(target_).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      const int readError = errno;
      Discard();
      throw Exception(QStringLiteral("ファイル %1 を読み込めません（%2）。")
                          .arg(Native(target_), SystemErrorText(readError)));
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
      const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        const int readError = errno;
        ::close(in);
        Discard();
        throw Exception(QStringLiteral("ファイル %1 を読み込めません（%2）。")
                            .arg(Native(target_), SystemErrorText(readError)));
      }
      if (!flushBuffer() || !writeAll(chunk.constData(), n)) break;
      size_ += n;
    }
    ::close(in);
    if (error_ != 0) throwFailure();
  }
}

TFileWriter::~TFileWriter() {
  if (!committed_) Discard();
}

QString TFileWriter::TemporaryPath() {
  pathGiven_ = true;
  return temp_;
}

QString TFileWriter::Failure() const {
  return errorText_;
}

void TFileWriter::fail(int Error, const QString& What) {
  if (error_ != 0) return;  // the first failure is the one to report
  error_ = Error == 0 ? EIO : Error;
  errorText_ = What.arg(Native(target_), SystemErrorText(error_));
  setErrorString(errorText_);
}

bool TFileWriter::writeAll(const char* Data, qint64 Length) {
  while (Length > 0) {
    const ssize_t n = ::write(fd_, Data, size_t(Length));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
      return false;
    }
    Data += n;
    Length -= n;
  }
  return true;
}

bool TFileWriter::flushBuffer() {
  if (error_ != 0) return false;
  if (buffer_.isEmpty()) return true;
  const bool ok = writeAll(buffer_.constData(), buffer_.size());
  buffer_.clear();
  return ok;
}

qint64 TFileWriter::writeData(const char* Data, qint64 Length) {
  // A write into a sealed file would be lost: the file fails instead.
  if (sealed_) fail(EBADF, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
  if (error_ != 0 || fd_ < 0) return -1;
  if (buffer_.size() + Length <= kBufferSize) {
    buffer_.append(Data, Length);
  } else {
    if (!flushBuffer()) return -1;
    if (Length >= kBufferSize) {
      if (!writeAll(Data, Length)) return -1;
    } else {
      buffer_.append(Data, Length);
    }
  }
  size_ += Length;
  return Length;
}

void TFileWriter::TruncateTo(qint64 Size) {
  if (fd_ < 0 || Size >= size_) return;
  if (!flushBuffer()) throwFailure();
  if (::ftruncate(fd_, Size) != 0 || ::lseek(fd_, Size, SEEK_SET) < 0) {
    fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
    throwFailure();
  }
  size_ = Size;
}

void TFileWriter::closeQuietly() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  QIODevice::close();
}

void TFileWriter::throwFailure() {
  const QString text = errorText_;
  Discard();
  throw Exception(text);
}

void TFileWriter::Seal() {
  if (committed_ || sealed_) return;
  if (fd_ < 0)
    throw Exception(QStringLiteral("ファイル %1 は書き込みが取り消されています。").arg(target_));
  if (!flushBuffer()) throwFailure();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
    throwFailure();
  }
  sealed_ = true;
  // Thousands of files may wait for their commit: none keeps a buffer meanwhile.
  buffer_ = QByteArray();
}

void TFileWriter::Reopen() {
  if (!sealed_ || committed_) return;
  fd_ = ::open(Local(temp_).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) {
    fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
    throwFailure();
  }
  sealed_ = false;
  buffer_.reserve(kBufferSize);
}

void TFileWriter::SyncTemporary() {
  const int fd = ::open(Local(temp_).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0)
    fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
  if (fd >= 0 && ::close(fd) != 0)
    fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
  if (error_ != 0) throwFailure();
}

void TFileWriter::PutInPlace() {
  if (::rename(Local(temp_).constData(), Local(target_).constData()) != 0) {
    fail(errno, QStringLiteral("ファイル %1 を置き換えられません（%2）。"));
    throwFailure();
  }
  committed_ = true;
  QIODevice::close();
}

void TFileWriter::Commit() {
  if (committed_) return;
  if (sealed_) {
    SyncTemporary();
    PutInPlace();
    SyncFolder(QFileInfo(target_).absolutePath());
    return;
  }
  if (fd_ < 0)
    throw Exception(QStringLiteral("ファイル %1 は書き込みが取り消されています。").arg(target_));
  if (!flushBuffer()) throwFailure();
  // What a library wrote by the file's name is synced through a handle of its own: the library
  // may have made the file anew under that name.
  int syncFd = fd_;
  int byName = -1;
  if (pathGiven_) {
    byName = ::open(Local(temp_).constData(), O_RDONLY | O_CLOEXEC);
    if (byName < 0) {
      fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
      throwFailure();
    }
    syncFd = byName;
  }
  // The data is on the disk before the name points at it: a crash or a power cut after the
  // rename finds the new file whole, never an empty one.
  if (::fsync(syncFd) != 0) fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
  if (byName >= 0) ::close(byName);
  if (error_ != 0) throwFailure();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail(errno, QStringLiteral("ファイル %1 に書き込めません（%2）。"));
    throwFailure();
  }
  PutInPlace();
  SyncFolder(QFileInfo(target_).absolutePath());
}

void TFileWriter::Discard() {
  if (committed_) return;
  sealed_ = false;
  closeQuietly();
  if (!temp_.isEmpty()) ::unlink(Local(temp_).constData());
  temp_.clear();
  buffer_.clear();
}

void WriteWholeFile(const QString& Path, const QByteArray& Data, TFileAccess Access) {
  TFileWriter file(Path, Access);
  file.write(Data);
  file.Commit();
}

void CopyWholeFile(const QString& From, const QString& To) {
  QFile in(From);
  if (!in.open(QIODevice::ReadOnly))
    throw Exception(
        QStringLiteral("ファイル %1 を読み込めません（%2）。").arg(Native(From), in.errorString()));
  TFileWriter out(To);
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size()) break;
  if (in.error() != QFileDevice::NoError)
    throw Exception(
        QStringLiteral("ファイル %1 を読み込めません（%2）。").arg(Native(From), in.errorString()));
  out.Commit();
}

// ---- TFileSet ----

TFileSet::~TFileSet() = default;

TFileSet* TFileSet::Of(QIODevice& Stream) {
  auto* writer = dynamic_cast<TFileWriter*>(&Stream);
  return writer ? writer->Set() : nullptr;
}

QString TFileSet::Key(const QString& Path) {
  return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}

bool TFileSet::IsOpen(const QString& Path) const {
  return files_.count(Key(Path)) != 0;
}

TFileWriter& TFileSet::Open(const QString& Path, bool Anew, bool Keep, TFileAccess Access) {
  const QString key = Key(Path);
  auto found = files_.find(key);
  if (found != files_.end()) {
    Entry& entry = found->second;
    entry.keep = entry.keep || Keep;
    if (Anew) {
      // Written anew, as if created again: what the run wrote into it before is dropped (a step
      // that fails then leaves the file as it was before the run).
      entry.writer = std::make_unique<TFileWriter>(Path, Access, TFileWriter::Anew);
      entry.writer->set_ = this;
      entry.mark = -1;
    } else if (entry.writer->Sealed()) {
      // Written by an earlier step and waiting for the end of the run: written on, and taken
      // back to where it stands should this step fail.
      try {
        entry.writer->Reopen();
      } catch (...) {
        open_.erase(key);
        files_.erase(found);
        throw;
      }
      entry.mark = entry.writer->Size();
    }
    open_.insert(key);
    return *entry.writer;
  }
  Entry entry;
  entry.writer =
      std::make_unique<TFileWriter>(Path, Access, Anew ? TFileWriter::Anew : TFileWriter::Append);
  entry.writer->set_ = this;
  entry.keep = Keep;
  TFileWriter& writer = *files_.emplace(key, std::move(entry)).first->second.writer;
  open_.insert(key);
  return writer;
}

void TFileSet::BeginStep() {
  // A sealed file is not written until a step opens it again, which marks it then.
  for (const QString& key : open_) {
    Entry& entry = files_.at(key);
    entry.mark = entry.writer->Size();
  }
}

void TFileSet::EndStep() {
  // The step's files are complete; they reach the disk and their names with the run's others,
  // at its end: a sync of each file and its folder would cost more than the writing itself.
  for (auto it = open_.begin(); it != open_.end();) {
    const auto found = files_.find(*it);
    if (found->second.keep) {
      ++it;
      continue;
    }
    try {
      found->second.writer->Seal();
    } catch (...) {
      files_.erase(found);
      open_.erase(it);
      throw;
    }
    it = open_.erase(it);
  }
}

void TFileSet::FailStep() {
  // Only the files the step could write: the sealed others hold what earlier steps wrote whole.
  for (auto it = open_.begin(); it != open_.end();) {
    const auto found = files_.find(*it);
    Entry& entry = found->second;
    bool drop = entry.mark < 0 || !entry.writer->Failure().isEmpty();
    if (!drop) {
      try {
        entry.writer->TruncateTo(entry.mark);
      } catch (const Exception&) {
        drop = true;
      }
    }
    if (drop) {
      files_.erase(found);  // the writer's destructor removes its temporary file
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
}

void TFileSet::CommitAll() {
  QStringList failures;
  std::vector<TFileWriter*> written;
  written.reserve(files_.size());
  for (auto& [key, entry] : files_) {
    jobs::GiveTurn();
    try {
      entry.writer->Seal();
      written.push_back(entry.writer.get());
    } catch (const Exception& e) {
      failures << e.Message();
    }
  }
  // Every file on the disk before any of them takes its name: a crash then finds each name
  // holding either its earlier file or the new one whole.
  WaitForDisk([&] { written = SyncWritten(written, failures); });
  std::set<QString> folders;
  for (TFileWriter* writer : written) {
    jobs::GiveTurn();
    try {
      writer->PutInPlace();
      folders.insert(QFileInfo(writer->Target()).absolutePath());
    } catch (const Exception& e) {
      failures << e.Message();
    }
  }
  WaitForDisk([&] {
    for (const QString& folder : folders) SyncFolder(folder);
  });
  ReleaseWriters();
  if (!failures.isEmpty()) throw Exception(failures.join(u'\n'));
}

std::vector<TFileWriter*> TFileSet::SyncWritten(const std::vector<TFileWriter*>& Written,
                                                QStringList& Failures) {
  // One file is synced on its own. Many are synced with one sync of each file system they are
  // on, a few milliseconds however many files; a file system that reports a failure then has
  // each of its files synced, so that the failure is told of the file it befell.
  std::set<dev_t> doubtful;
  if (Written.size() > 1 && SyncfsReportsFailures()) {
    std::map<dev_t, QString> systems;
    for (const TFileWriter* writer : Written) {
      const QString folder = QFileInfo(writer->Target()).absolutePath();
      struct stat st {};
      if (::stat(Local(folder).constData(), &st) == 0)
        systems.emplace(st.st_dev, folder);
      else
        doubtful.insert(dev_t(-1));
    }
    for (const auto& [device, folder] : systems) {
      const int fd = ::open(Local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::syncfs(fd) != 0) doubtful.insert(device);
      if (fd >= 0) ::close(fd);
    }
  }
  std::vector<TFileWriter*> synced;
  synced.reserve(Written.size());
  for (TFileWriter* writer : Written) {
    bool each = Written.size() == 1 || !SyncfsReportsFailures();
    if (!each) {
      struct stat st {};
      const QString folder = QFileInfo(writer->Target()).absolutePath();
      each = ::stat(Local(folder).constData(), &st) != 0 || doubtful.count(st.st_dev) != 0;
    }
    try {
      if (each) writer->SyncTemporary();
      synced.push_back(writer);
    } catch (const Exception& e) {
      Failures << e.Message();
    }
  }
  return synced;
}

void TFileSet::ReleaseWriters() {
  open_.clear();
  for (auto it = files_.begin(); it != files_.end();) {
    it = files_.erase(it);
    jobs::GiveTurn();
  }
}

void TFileSet::Finish(std::exception_ptr Failure) {
  try {
    CommitAll();
  } catch (const Exception& e) {
    if (!Failure) throw;
    try {
      std::rethrow_exception(Failure);
    } catch (const Exception& first) {
      throw Exception(first.Message() + u'\n' + e.Message());
    } catch (...) {
      // EAbort or another failure: the commit's failure is the one the user must see.
      throw e;
    }
  }
  if (Failure) std::rethrow_exception(Failure);
}
