#include "platform/excel/xlsxpackage.h"

#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace xlsx {

namespace {

struct UnzipCloser {
  void operator()(void* f) const { unzClose(static_cast<unzFile>(f)); }
};
using UnzipHandle = std::unique_ptr<void, UnzipCloser>;

[[noreturn]] void Fail(const QString& text) {
  throw Exception(text);
}

QString Megabytes(quint64 bytes) {
  return QString::number((bytes + (1 << 20) - 1) >> 20);
}

// Refuses a part before a byte of it is inflated when what its entry claims would take the
// memory a workbook may take: a part past the part bound, a package past the total bound, or a
// part that claims to grow from its compressed size more than text does (a zip bomb, or a
// directory that lies). Every part is held in memory while the book is read.
void CheckEntry(const unz_file_info64& info, quint64 total, const QString& path,
                const QString& name) {
  const quint64 size = info.uncompressed_size;
  QString reason;
  if (size > kMaxPartBytes)
    reason = QStringLiteral("%1 MB に展開されます（1 つの部品は %2 MB まで）")
                 .arg(Megabytes(size), Megabytes(kMaxPartBytes));
  else if (total + size > kMaxPackageBytes)
    reason =
        QStringLiteral("ほかの部品と合わせて %1 MB を超えます").arg(Megabytes(kMaxPackageBytes));
  else if (size > kRatioCheckedBytes &&
           size / std::max<quint64>(info.compressed_size, 1) > kMaxExpansionRatio)
    reason = QStringLiteral("%1 バイトから %2 MB に展開されます（圧縮率が %3 倍を超えています）")
                 .arg(info.compressed_size)
                 .arg(Megabytes(size))
                 .arg(kMaxExpansionRatio);
  if (!reason.isEmpty())
    Fail(QStringLiteral("ブック %1 は読み込めません。%2 が %3。").arg(path, name, reason));
}

QByteArray ReadCurrentEntry(unzFile zip, quint64 size, const QString& path, const QString& name) {
  if (unzOpenCurrentFile(zip) != UNZ_OK)
    Fail(QStringLiteral("ブック %1 の %2 を読めません。").arg(path, name));
  QByteArray data;
  // The size was checked against the bounds; the reader stops at it (minizip reads no further
  // than the directory's size), so the buffer never grows past what was allowed.
  data.reserve(static_cast<qsizetype>(size));
  char buffer[65536];
  int n = 0;
  while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
    if (quint64(data.size()) + quint64(n) > size) {
      n = -1;
      break;
    }
    data.append(buffer, n);
  }
  // The check of the entry's CRC happens when it is closed.
  const int closed = unzCloseCurrentFile(zip);
  if (n < 0 || closed != UNZ_OK)
    Fail(QStringLiteral("ブック %1 の %2 が壊れています。").arg(path, name));
  return data;
}

}  // namespace

Package Package::Read(const QString& path, bool* NotZip) {
  if (NotZip) *NotZip = false;
  const QByteArray local = QFile::encodeName(path);
  UnzipHandle zip(unzOpen64(local.constData()));
  if (!zip) {
    if (NotZip) *NotZip = true;
    Fail(QStringLiteral("%1 は Excel ブック (.xlsx) として読めません。").arg(path));
  }
  Package package;
  unzFile z = static_cast<unzFile>(zip.get());
  // The whole directory is checked first: nothing is inflated of a book that is refused.
  for (int pass = 0; pass < 2; ++pass) {
    quint64 total = 0;
    int parts = 0;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
      unz_file_info64 info{};
      char name[1024];
      if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        Fail(QStringLiteral("ブック %1 の目次を読めません。").arg(path));
      const QString entry = QString::fromUtf8(name);
      if (entry.endsWith(u'/')) continue;  // a folder entry carries no part
      if (pass == 1) {
        package.SetPart(entry, ReadCurrentEntry(z, info.uncompressed_size, path, entry));
        continue;
      }
      if (++parts > kMaxParts)
        Fail(QStringLiteral("ブック %1 は読み込めません。部品が %2 個を超えています。")
                 .arg(path)
                 .arg(kMaxParts));
      CheckEntry(info, total, path, entry);
      total += info.uncompressed_size;
    }
  }
  return package;
}

void Package::SetPart(const QString& name, const QByteArray& data) {
  if (!parts_.contains(name)) order_.append(name);
  parts_.insert(name, data);
}

void Package::RemovePart(const QString& name) {
  if (parts_.remove(name)) order_.removeAll(name);
}

namespace {

zip_fileinfo EntryInfo() {
  zip_fileinfo info{};
  const QDateTime now = QDateTime::currentDateTime();
  info.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
  info.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
  info.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
  info.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
  info.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
  info.tmz_date.tm_year = static_cast<uInt>(now.date().year());
  return info;
}

}  // namespace

bool Package::Write(const QString& path, const std::atomic<bool>* Stop) const {
  const auto stopped = [Stop] { return Stop && Stop->load(); };
  TFileWriter file(path);
  const QByteArray local = QFile::encodeName(file.TemporaryPath());
  zipFile zip = zipOpen64(local.constData(), APPEND_STATUS_CREATE);
  if (!zip) Fail(WriteFailure(path, errno));
  bool ok = true;
  int error = 0;  // the system's reason of the first failure
  const zip_fileinfo info = EntryInfo();
  for (const QString& name : order_) {
    if (stopped()) break;
    const QByteArray data = parts_.value(name);
    const QByteArray entry = name.toUtf8();
    const bool big = data.size() > 0x7fffffff;
    errno = 0;
    ok = zipOpenNewFileInZip64(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, big ? 1 : 0) == ZIP_OK;
    qsizetype done = 0;
    while (ok && done < data.size()) {
      if (stopped()) break;
      const unsigned chunk =
          static_cast<unsigned>(std::min<qsizetype>(data.size() - done, 1 << 20));
      ok = zipWriteInFileInZip(zip, data.constData() + done, chunk) == ZIP_OK;
      done += chunk;
    }
    if (ok && zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    if (!ok) {
      error = errno;
      break;
    }
  }
  errno = 0;
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    ok = false;
    error = errno;
  }
  // The temporary file goes with the writer; the earlier workbook stays.
  if (stopped()) return false;
  if (!ok) Fail(WriteFailure(path, error));
  file.Commit();
  return true;
}

QString WriteFailure(const QString& path, int error) {
  const QString file = QDir::toNativeSeparators(path);
  if (error == 0) return QStringLiteral("ファイル %1 に書き込めません。").arg(file);
  return QStringLiteral("ファイル %1 に書き込めません（%2）。").arg(file, SystemErrorText(error));
}

}  // namespace xlsx
