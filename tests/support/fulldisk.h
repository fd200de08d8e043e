// A folder on a disk that can be made full, without special hardware: a small tmpfs mounted for
// the test where the test may mount one (as root, as CI runs), else a file-size limit of 0 for
// the test process (RLIMIT_FSIZE, with SIGXFSZ ignored, so a write fails with EFBIG instead of
// killing the process), else a folder without write permission. The limit stops every file the
// process writes, not only the folder's: a test fills the disk right before the write it
// watches and releases it after. TARVENIX_TEST_FULL_DISK=limit takes the limit where a tmpfs
// could be mounted, to try that way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>

namespace tvxtest {

class FullDisk {
 public:
  enum Method { Tmpfs, FileSizeLimit, ReadOnlyFolder };

  // Size: the tmpfs' size in bytes (rounded up to pages by the kernel).
  explicit FullDisk(qint64 Size = 4 << 20);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  Method method() const { return method_; }
  const char* methodName() const;
  // The folder on that disk; ends without a slash.
  QString folder() const { return folder_; }
  QString path(const QString& Name) const { return folder_ + u'/' + Name; }

  // Takes every free byte (or every write) until Release. Files written before stay readable.
  void Fill();
  void Release();
  bool full() const { return full_; }

  // A file's bytes, read by the test (works on a full disk).
  static QByteArray read(const QString& Path);
  // Writes a file directly (for the earlier content the test sets up; not while full).
  static void write(const QString& Path, const QByteArray& Data);
  // The files below the folder (paths relative to it, hidden ones included, sorted), but for
  // the filler: a failed write must leave no temporary file behind.
  QStringList entries() const;
  // Files the process holds open below the folder, deleted ones included (a handle kept on a
  // deleted temporary file keeps its space taken until the process ends).
  int openFiles() const;

 private:
  QTemporaryDir dir_;
  QString folder_;
  Method method_ = Tmpfs;
  bool mounted_ = false;
  bool full_ = false;
  rlimit savedLimit_{};
  struct sigaction savedAction_ {};
};

}  // namespace tvxtest
