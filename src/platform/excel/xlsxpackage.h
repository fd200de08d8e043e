#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>

// The zip container of a workbook: its parts by name, in the order they were read or added.
namespace xlsx {

// What a workbook that is read may take. A part is read whole into memory only when the reader
// needs it so (the workbook part, its relationships, its styles): those take a few megabytes, and
// these bounds leave room for large ones while a file that claims gigabytes is kept from taking
// the memory it claims. The large parts (a worksheet, its shared strings) are read as a stream of
// pieces: what they take is the cells they hold, not their text; such a part may claim at most
// kMaxStreamedPartBytes, a worksheet of the format's 1,048,576 rows at 4 KiB a row (80 columns
// of the cells the program writes; its own sheet of a result of 1,000,000 rows x 10 columns
// takes 502 MB).
inline constexpr quint64 kMaxPartBytes = quint64(256) << 20;
inline constexpr quint64 kMaxPackageBytes = quint64(512) << 20;
inline constexpr quint64 kMaxStreamedPartBytes = quint64(4) << 30;
inline constexpr int kMaxParts = 10000;
// Spreadsheet XML rarely shrinks to less than a hundredth; only a run of one byte repeated
// shrinks to a thousandth. A large part that claims more is refused before it is inflated.
inline constexpr quint64 kMaxExpansionRatio = 500;
inline constexpr quint64 kRatioCheckedBytes = quint64(16) << 20;
// A part larger than this stays in the file until it is read (as a stream, or whole when the
// reader needs it so).
inline constexpr quint64 kLeftInFileBytes = quint64(16) << 20;

struct ZipSource;

class Package {
 public:
  // Reads the zip file's directory and every part up to kLeftInFileBytes; the larger ones stay in
  // the file, which is kept open while any part of it is left there. Throws Exception when the
  // file cannot be opened or is not a zip file (NotZip set), or an entry cannot be read; and,
  // naming the file, the part and the reason, before anything is inflated, when a part would
  // pass kMaxStreamedPartBytes or the ratio above, or the parts read into memory the bounds
  // above.
  static Package Read(const QString& path, bool* NotZip = nullptr);

  bool Has(const QString& name) const { return parts_.contains(name) || left_.contains(name); }
  // The whole part. One left in the file is inflated now, refused (naming it) when it would pass
  // kMaxPartBytes.
  QByteArray Part(const QString& name) const;
  // The part's bytes as a stream of pieces, inflated as they are read: a part left in the file
  // takes no more memory than a piece. The stream fails (an error on its read) on a part that is
  // damaged or that inflates past what the file claims for it.
  std::unique_ptr<QIODevice> Open(const QString& name) const;
  // Adds the part or replaces its content; a new part goes to the end.
  void SetPart(const QString& name, const QByteArray& data);
  void RemovePart(const QString& name);
  const QStringList& Names() const { return order_; }

  // Writes the package as a new zip file at path through TFileWriter: an existing file is
  // replaced only once the new one is complete and on the disk; on failure it is left as it was
  // and Exception is thrown, naming the file and the reason. A part left in the file it was read
  // from is copied a piece at a time. Stop (when given) is looked at between the pieces of the
  // parts (it may be set on another thread): once it is set the write ends, nothing is written
  // under path, and Write returns false.
  bool Write(const QString& path, const std::atomic<bool>* Stop = nullptr) const;

 private:
  // A part left in the file: where its entry is.
  struct Left {
    std::shared_ptr<ZipSource> source;
    quint64 size = 0;
    quint64 position = 0;  // of its local header
    quint64 entry = 0;     // its number in the directory
  };

  QMap<QString, QByteArray> parts_;
  QMap<QString, Left> left_;
  QStringList order_;
};

// The message of a failed write of a workbook: the file and, when the system gave one (Error not
// 0), its reason.
QString WriteFailure(const QString& path, int error);

}  // namespace xlsx
