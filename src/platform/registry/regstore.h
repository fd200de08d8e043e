#pragma once

// Inside of the registry stand-in: the key tree, its .reg text form and the per-file store that
// several TRegistry objects share. Only the registry sources and their tests include this.

#include "platform/registry/registry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace registry_detail {

struct RegValue {
  QString name;
  std::uint32_t type = REG_SZ;
  QString text;             // REG_SZ, REG_EXPAND_SZ
  QStringList lines;        // REG_MULTI_SZ
  std::uint32_t dword = 0;  // REG_DWORD
  QByteArray bytes;         // REG_BINARY and every kind without a reader of its own
};

// Names compare without regard to case; this is the form they are compared in.
QString foldName(const QString& name);

struct RegKey {
  QString name;
  std::vector<RegValue> values;                        // in order of creation
  std::map<QString, std::unique_ptr<RegKey>> subkeys;  // by folded name

  const RegValue* findValue(const QString& valueName) const;
  RegKey* child(const QString& childName) const;
  RegKey& ensureChild(const QString& childName);
  // Sets the value; an existing value keeps the case of its name.
  void setValue(const RegValue& value);
  bool removeValue(const QString& valueName);
};

// A .reg text read into a tree: everything that could be read, and what could not.
struct ParseResult {
  std::unique_ptr<RegKey> root;
  QList<int> badLines;  // 1-based
  bool badEncoding = false;
  bool badHeader = false;
  bool empty = false;  // nothing but blanks: no file the program writes, what a cut-off write leaves
  bool ok() const { return badLines.isEmpty() && !badEncoding && !badHeader && !empty; }
};

// rootName is the hive the file holds ("HKEY_CURRENT_USER"); sections of another hive are errors.
ParseResult parseRegText(const QByteArray& data, const QString& rootName);
QByteArray serializeRegText(const RegKey& root, const QString& rootName);

// Identity of a file's content on disk: an atomic rewrite changes at least the inode.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const QString& file);

// One registry file in memory. Every change is applied to the tree and kept in a journal until
// it has been written; when the file changed on disk meanwhile, the file is read again and the
// journal replayed onto it, so changes of other processes are kept.
class RegStore {
 public:
  static std::shared_ptr<RegStore> open(const QString& file, const QString& rootName,
                                        bool readOnly);
  ~RegStore();
  RegStore(const RegStore&) = delete;
  RegStore& operator=(const RegStore&) = delete;

  bool readOnly() const { return readOnly_; }
  const QString& file() const { return file_; }

  // Reads the file again when another process changed it.
  void refresh();

  const RegKey* find(const QStringList& path) const;
  void createKey(const QStringList& path);
  bool deleteKey(const QStringList& path);
  void setValue(const QStringList& path, const RegValue& value);
  bool deleteValue(const QStringList& path, const QString& name);

  bool dirty() const { return !journal_.empty() || rewrite_; }
  // Writes the file atomically; throws ERegistryException when it cannot.
  void flush();

 private:
  struct Op {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    QStringList path;
    RegValue value;
  };

  RegStore(QString file, QString rootName, bool readOnly);
  void load();
  void keepBrokenFile(const ParseResult& parsed);
  void apply(RegKey& root, const Op& op) const;
  void record(Op op);
  void write();

  QString file_;
  QString rootName_;
  bool readOnly_;
  std::unique_ptr<RegKey> root_;
  std::vector<Op> journal_;
  FileStamp stamp_;
  bool rewrite_ = false;   // the file must be written even without a change of our own
  QString blockedReason_;  // non-empty: the file on disk must not be overwritten
};

void addRegistryWarning(const QString& text);

}  // namespace registry_detail
