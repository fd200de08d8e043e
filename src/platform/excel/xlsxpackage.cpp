#include "platform/excel/xlsxpackage.h"

#include "platform/exceptions.h"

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

QByteArray ReadCurrentEntry(unzFile zip, quint64 size, const QString& path, const QString& name) {
  if (unzOpenCurrentFile(zip) != UNZ_OK)
    Fail(QStringLiteral("ブック %1 の %2 を読めません。").arg(path, name));
  QByteArray data;
  data.reserve(static_cast<qsizetype>(size));
  char buffer[65536];
  int n = 0;
  while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) data.append(buffer, n);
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
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      Fail(QStringLiteral("ブック %1 の目次を読めません。").arg(path));
    const QString entry = QString::fromUtf8(name);
    if (entry.endsWith(u'/')) continue;  // a folder entry carries no part
    package.SetPart(entry, ReadCurrentEntry(z, info.uncompressed_size, path, entry));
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

TempTarget::TempTarget(const QString& target) {
  const QFileInfo info(target);
  const QString stem = info.absolutePath() + u'/' + u'.' + info.fileName() + u'.';
  const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < 1000; ++i) {
    const QString candidate = stem + QString::number(stamp + i, 36) + QStringLiteral(".tmp");
    if (!QFileInfo::exists(candidate)) {
      path_ = candidate;
      return;
    }
  }
  Fail(QStringLiteral("%1 の一時ファイルを作れません。").arg(target));
}

TempTarget::~TempTarget() {
  if (!kept_) QFile::remove(path_);
}

void TempTarget::Replace(const QString& target) {
  // rename(2) replaces an existing file in one step: readers see the old or the new workbook.
  if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
    Fail(QStringLiteral("%1 に書き込めません: %2")
             .arg(target, QString::fromLocal8Bit(strerror(errno))));
  kept_ = true;
}

void Package::Write(const QString& path) const {
  TempTarget temp(path);
  const QByteArray local = QFile::encodeName(temp.Path());
  zipFile zip = zipOpen64(local.constData(), APPEND_STATUS_CREATE);
  if (!zip) Fail(QStringLiteral("%1 に書き込めません。").arg(path));
  bool ok = true;
  const zip_fileinfo info = EntryInfo();
  for (const QString& name : order_) {
    const QByteArray data = parts_.value(name);
    const QByteArray entry = name.toUtf8();
    const bool big = data.size() > 0x7fffffff;
    ok = zipOpenNewFileInZip64(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, big ? 1 : 0) == ZIP_OK;
    qsizetype done = 0;
    while (ok && done < data.size()) {
      const unsigned chunk =
          static_cast<unsigned>(std::min<qsizetype>(data.size() - done, 1 << 20));
      ok = zipWriteInFileInZip(zip, data.constData() + done, chunk) == ZIP_OK;
      done += chunk;
    }
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    if (!ok) break;
  }
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok) Fail(QStringLiteral("%1 に書き込めません。").arg(path));
  temp.Replace(path);
}

}  // namespace xlsx
