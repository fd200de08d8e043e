#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The zip container of a workbook: its parts by name, in the order they were read or added.
namespace xlsx {

class Package {
 public:
  // Reads every entry of the zip file. Throws Exception when the file cannot be opened or is not
  // a zip file (NotZip set), or an entry cannot be read.
  static Package Read(const QString& path, bool* NotZip = nullptr);

  bool Has(const QString& name) const { return parts_.contains(name); }
  QByteArray Part(const QString& name) const { return parts_.value(name); }
  // Adds the part or replaces its content; a new part goes to the end.
  void SetPart(const QString& name, const QByteArray& data);
  void RemovePart(const QString& name);
  const QStringList& Names() const { return order_; }

  // Writes the package as a new zip file at path, replacing an existing file only once the new
  // one is complete: the data goes to a temporary file in the same folder, which is renamed over
  // path. On failure the temporary file is removed, an existing file at path is left as it was,
  // and Exception is thrown.
  void Write(const QString& path) const;

 private:
  QMap<QString, QByteArray> parts_;
  QStringList order_;
};

// The temporary file of a save, in the target's folder: removed unless Replace renamed it over
// the target.
class TempTarget {
 public:
  // Throws Exception when no free name is found.
  explicit TempTarget(const QString& target);
  ~TempTarget();
  TempTarget(const TempTarget&) = delete;
  TempTarget& operator=(const TempTarget&) = delete;
  const QString& Path() const { return path_; }
  // Renames the finished file over target in one step (readers see the old or the new file);
  // throws Exception when that fails.
  void Replace(const QString& target);

 private:
  QString path_;
  bool kept_ = false;
};

}  // namespace xlsx
