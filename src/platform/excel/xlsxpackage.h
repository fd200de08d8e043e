#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

// The zip container of a workbook: its parts by name, in the order they were read or added.
namespace xlsx {

// What a workbook read into memory may take. A template or a workbook of a report holds a few
// megabytes; these bounds leave room for large ones, and keep a file that claims gigabytes from
// taking the memory it claims.
inline constexpr quint64 kMaxPartBytes = quint64(256) << 20;
inline constexpr quint64 kMaxPackageBytes = quint64(512) << 20;
inline constexpr int kMaxParts = 10000;
// Spreadsheet XML rarely shrinks to less than a hundredth; only a run of one byte repeated
// shrinks to a thousandth. A large part that claims more is refused before it is inflated.
inline constexpr quint64 kMaxExpansionRatio = 500;
inline constexpr quint64 kRatioCheckedBytes = quint64(16) << 20;

class Package {
 public:
  // Reads every entry of the zip file. Throws Exception when the file cannot be opened or is not
  // a zip file (NotZip set), or an entry cannot be read; and, naming the file, the part and the
  // reason, before anything is inflated, when the parts would pass the bounds above.
  static Package Read(const QString& path, bool* NotZip = nullptr);

  bool Has(const QString& name) const { return parts_.contains(name); }
  QByteArray Part(const QString& name) const { return parts_.value(name); }
  // Adds the part or replaces its content; a new part goes to the end.
  void SetPart(const QString& name, const QByteArray& data);
  void RemovePart(const QString& name);
  const QStringList& Names() const { return order_; }

  // Writes the package as a new zip file at path through TFileWriter: an existing file is
  // replaced only once the new one is complete and on the disk; on failure it is left as it was
  // and Exception is thrown, naming the file and the reason. Stop (when given) is looked at
  // between the pieces of the parts (it may be set on another thread): once it is set the write
  // ends, nothing is written under path, and Write returns false.
  bool Write(const QString& path, const std::atomic<bool>* Stop = nullptr) const;

 private:
  QMap<QString, QByteArray> parts_;
  QStringList order_;
};

// The message of a failed write of a workbook: the file and, when the system gave one (Error not
// 0), its reason.
QString WriteFailure(const QString& path, int error);

}  // namespace xlsx
