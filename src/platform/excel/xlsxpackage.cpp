#include "platform/excel/xlsxpackage.h"

#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"

#include <QBuffer>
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
#include <exception>
#include <memory>
#include <mutex>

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

[[noreturn]] void Refuse(const QString& path, const QString& name, const QString& reason) {
  Fail(QStringLiteral("ブック %1 は読み込めません。%2 が %3。").arg(path, name, reason));
}

QString PartBound(quint64 size) {
  return QStringLiteral("%1 MB に展開されます（1 つの部品は %2 MB まで）")
      .arg(Megabytes(size), Megabytes(kMaxPartBytes));
}

// Refuses a part before a byte of it is inflated when what its entry claims would take more than
// a workbook may: a part past the streamed bound, or one that claims to grow from its compressed
// size more than text does (a zip bomb, or a directory that lies); a part read into memory also
// past the part bound, or the package past the total bound.
void CheckEntry(const unz_file_info64& info, bool inMemory, quint64 total, const QString& path,
                const QString& name) {
  const quint64 size = info.uncompressed_size;
  QString reason;
  if (size > kMaxStreamedPartBytes || (inMemory && size > kMaxPartBytes))
    reason = inMemory ? PartBound(size)
                      : QStringLiteral("%1 MB に展開されます（1 つの部品は %2 MB まで）")
                            .arg(Megabytes(size), Megabytes(kMaxStreamedPartBytes));
  else if (inMemory && total + size > kMaxPackageBytes)
    reason =
        QStringLiteral("ほかの部品と合わせて %1 MB を超えます").arg(Megabytes(kMaxPackageBytes));
  else if (size > kRatioCheckedBytes &&
           size / std::max<quint64>(info.compressed_size, 1) > kMaxExpansionRatio)
    reason = QStringLiteral("%1 バイトから %2 MB に展開されます（圧縮率が %3 倍を超えています）")
                 .arg(info.compressed_size)
                 .arg(Megabytes(size))
                 .arg(kMaxExpansionRatio);
  if (!reason.isEmpty()) Refuse(path, name, reason);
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

// The zip file of the parts left in it, open for as long as any of them is (a file replaced or
// removed meanwhile is still read as it was). One part at a time is read from it.
struct ZipSource {
  QString path;
  UnzipHandle zip;
  std::mutex mutex;
};

namespace {

// A part left in the file, inflated a piece at a time as it is read. It holds its file's entry
// (and the file) for its lifetime.
class TEntryDevice : public QIODevice {
 public:
  TEntryDevice(std::shared_ptr<ZipSource> source, quint64 position, quint64 entry, quint64 size,
               QString name)
      : source_(std::move(source)), lock_(source_->mutex), size_(size), name_(std::move(name)) {
    unzFile zip = static_cast<unzFile>(source_->zip.get());
    unz64_file_pos at{position, entry};
    if (unzGoToFilePos64(zip, &at) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
      Fail(QStringLiteral("ブック %1 の %2 を読めません。").arg(source_->path, name_));
    open_ = true;
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~TEntryDevice() override {
    if (open_) unzCloseCurrentFile(static_cast<unzFile>(source_->zip.get()));
  }

  // The part did not inflate as its entry says (an error of the file, or its CRC).
  bool Damaged() const { return damaged_; }

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return qint64(size_ - read_) + QIODevice::bytesAvailable();
  }
  bool atEnd() const override { return ended_ && QIODevice::bytesAvailable() == 0; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (damaged_) return -1;
    if (ended_ || max <= 0) return 0;
    unzFile zip = static_cast<unzFile>(source_->zip.get());
    const int n = unzReadCurrentFile(zip, data, unsigned(std::min<qint64>(max, qint64(1) << 20)));
    if (n < 0 || read_ + quint64(std::max(n, 0)) > size_) return Damaged();
    read_ += quint64(n);
    if (n == 0) {
      // The end: the check of the entry's CRC happens when it is closed.
      open_ = false;
      ended_ = true;
      if (unzCloseCurrentFile(zip) != UNZ_OK || read_ != size_) return Damaged();
      return 0;
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  qint64 Damaged() {
    ended_ = true;
    damaged_ = true;
    setErrorString(QStringLiteral("ブック %1 の %2 が壊れています。").arg(source_->path, name_));
    return -1;
  }

  std::shared_ptr<ZipSource> source_;
  std::unique_lock<std::mutex> lock_;
  quint64 size_;
  quint64 read_ = 0;
  QString name_;
  bool open_ = false;
  bool ended_ = false;
  bool damaged_ = false;
};

// Reads the next piece of a part's stream into Buffer; 0 at its end. Throws for a part that did
// not inflate as its entry says.
qint64 ReadPiece(QIODevice& device, char* buffer, qint64 size) {
  const qint64 n = device.read(buffer, size);
  const auto* entry = dynamic_cast<const TEntryDevice*>(&device);
  if (n < 0 || (entry && entry->Damaged())) Fail(device.errorString());
  return n;
}

}  // namespace

Package Package::Read(const QString& path, bool* NotZip) {
  if (NotZip) *NotZip = false;
  const QByteArray local = QFile::encodeName(path);
  auto source = std::make_shared<ZipSource>();
  source->path = path;
  source->zip.reset(unzOpen64(local.constData()));
  if (!source->zip) {
    if (NotZip) *NotZip = true;
    Fail(QStringLiteral("%1 は Excel ブック (.xlsx) として読めません。").arg(path));
  }
  Package package;
  unzFile z = static_cast<unzFile>(source->zip.get());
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
      const bool inMemory = info.uncompressed_size <= kLeftInFileBytes;
      if (pass == 1) {
        if (inMemory) {
          package.SetPart(entry, ReadCurrentEntry(z, info.uncompressed_size, path, entry));
          continue;
        }
        unz64_file_pos at{};
        if (unzGetFilePos64(z, &at) != UNZ_OK)
          Fail(QStringLiteral("ブック %1 の目次を読めません。").arg(path));
        package.left_.insert(
            entry, {source, info.uncompressed_size, at.pos_in_zip_directory, at.num_of_file});
        package.order_.append(entry);
        continue;
      }
      if (++parts > kMaxParts)
        Fail(QStringLiteral("ブック %1 は読み込めません。部品が %2 個を超えています。")
                 .arg(path)
                 .arg(kMaxParts));
      CheckEntry(info, inMemory, total, path, entry);
      if (inMemory) total += info.uncompressed_size;
    }
  }
  return package;
}

QByteArray Package::Part(const QString& name) const {
  const auto left = left_.constFind(name);
  if (left == left_.cend()) return parts_.value(name);
  if (left->size > kMaxPartBytes) Refuse(left->source->path, name, PartBound(left->size));
  const std::unique_ptr<QIODevice> device = Open(name);
  QByteArray data;
  data.reserve(qsizetype(left->size));
  char buffer[65536];
  while (const qint64 n = ReadPiece(*device, buffer, sizeof buffer)) data.append(buffer, n);
  if (quint64(data.size()) != left->size)
    Fail(QStringLiteral("ブック %1 の %2 が壊れています。").arg(left->source->path, name));
  return data;
}

std::unique_ptr<QIODevice> Package::Open(const QString& name) const {
  const auto left = left_.constFind(name);
  if (left != left_.cend())
    return std::make_unique<TEntryDevice>(left->source, left->position, left->entry, left->size,
                                          name);
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(parts_.value(name));
  buffer->open(QIODevice::ReadOnly);
  return buffer;
}

void Package::SetPart(const QString& name, const QByteArray& data) {
  if (!Has(name)) order_.append(name);
  left_.remove(name);
  parts_.insert(name, data);
}

void Package::RemovePart(const QString& name) {
  const bool had = parts_.remove(name) + left_.remove(name) > 0;
  if (had) order_.removeAll(name);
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
  // A part left in the file it was read from is copied a piece at a time; its failure is the
  // source's, not the target's.
  std::exception_ptr sourceFailure;
  QByteArray piece;
  for (const QString& name : order_) {
    if (stopped()) break;
    const auto left = left_.constFind(name);
    const QByteArray data = left == left_.cend() ? parts_.value(name) : QByteArray();
    const quint64 size = left == left_.cend() ? quint64(data.size()) : left->size;
    const QByteArray entry = name.toUtf8();
    const bool big = size > 0x7fffffff;
    errno = 0;
    ok = zipOpenNewFileInZip64(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, big ? 1 : 0) == ZIP_OK;
    if (left != left_.cend()) {
      try {
        const std::unique_ptr<QIODevice> device = Open(name);
        piece.resize(1 << 20);
        while (ok && !stopped()) {
          const qint64 n = ReadPiece(*device, piece.data(), piece.size());
          if (n == 0) break;
          ok = zipWriteInFileInZip(zip, piece.constData(), unsigned(n)) == ZIP_OK;
        }
      } catch (...) {
        sourceFailure = std::current_exception();
        ok = false;
      }
    }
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
  if (sourceFailure) std::rethrow_exception(sourceFailure);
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
