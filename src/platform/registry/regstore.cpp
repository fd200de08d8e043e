#include "platform/registry/regstore.h"

#include "platform/ui/filewriter.h"
#include "platform/ui/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <mutex>

namespace registry_detail {
namespace {

std::mutex& warningMutex() {
  static std::mutex m;
  return m;
}

QStringList& pendingWarnings() {
  static QStringList list;
  return list;
}

QString lineSummary(const ParseResult& parsed) {
  QStringList parts;
  if (parsed.empty) parts << QStringLiteral("内容が空です");
  if (parsed.badHeader) parts << QStringLiteral("先頭行");
  for (int i = 0; i < parsed.badLines.size() && i < 5; ++i)
    parts << QStringLiteral("%1 行目").arg(parsed.badLines[i]);
  if (parsed.badLines.size() > 5)
    parts << QStringLiteral("ほか %1 行").arg(parsed.badLines.size() - 5);
  if (parsed.badEncoding) parts << QStringLiteral("文字コード");
  return parts.join(QStringLiteral("、"));
}

}  // namespace

void addRegistryWarning(const QString& text) {
  std::lock_guard lock(warningMutex());
  if (!pendingWarnings().contains(text)) pendingWarnings() << text;
}

QString foldName(const QString& name) {
  return name.toUpper();
}

const RegValue* RegKey::findValue(const QString& valueName) const {
  for (const RegValue& v : values)
    if (v.name.compare(valueName, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

RegKey* RegKey::child(const QString& childName) const {
  const auto it = subkeys.find(foldName(childName));
  return it == subkeys.end() ? nullptr : it->second.get();
}

RegKey& RegKey::ensureChild(const QString& childName) {
  auto& slot = subkeys[foldName(childName)];
  if (!slot) {
    slot = std::make_unique<RegKey>();
    slot->name = childName;
  }
  return *slot;
}

void RegKey::setValue(const RegValue& value) {
  for (RegValue& v : values) {
    if (v.name.compare(value.name, Qt::CaseInsensitive) == 0) {
      const QString keep = v.name;
      v = value;
      v.name = keep;
      return;
    }
  }
  values.push_back(value);
}

bool RegKey::removeValue(const QString& valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it->name.compare(valueName, Qt::CaseInsensitive) == 0) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

FileStamp stampOf(const QString& file) {
  FileStamp s;
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

std::shared_ptr<RegStore> RegStore::open(const QString& file, const QString& rootName,
                                         bool readOnly) {
  static std::mutex cacheMutex;
  static std::map<QString, std::weak_ptr<RegStore>> cache;
  const QString key = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  std::lock_guard lock(cacheMutex);
  if (auto existing = cache[key].lock()) {
    existing->refresh();
    return existing;
  }
  std::shared_ptr<RegStore> store(new RegStore(key, rootName, readOnly));
  store->load();
  cache[key] = store;
  return store;
}

RegStore::RegStore(QString file, QString rootName, bool readOnly)
    : file_(std::move(file)), rootName_(std::move(rootName)), readOnly_(readOnly) {}

RegStore::~RegStore() {
  try {
    flush();
  } catch (...) {
    // Nobody is left to tell; the last key close already reported the failure.
  }
}

void RegStore::load() {
  // Settings hold scrambled passwords: a file an earlier version or the user left readable by
  // others becomes the owner's alone, as every file the program writes.
  if (!readOnly_) MakePrivate(file_);
  stamp_ = stampOf(file_);
  ParseResult parsed;
  if (stamp_.exists) {
    QFile f(file_);
    if (f.open(QIODevice::ReadOnly)) {
      parsed = parseRegText(f.readAll(), rootName_);
      blockedReason_.clear();
    } else {
      parsed.root = std::make_unique<RegKey>();
      if (!readOnly_) {
        blockedReason_ =
            QStringLiteral("設定ファイル %1 を読み込めません（%2）。").arg(file_, f.errorString());
        addRegistryWarning(blockedReason_ +
                           QStringLiteral("このファイルは上書きせず、設定は保存されません。"));
      }
    }
  } else {
    parsed.root = std::make_unique<RegKey>();
    blockedReason_.clear();
  }
  parsed.root->name = rootName_;
  if (!parsed.ok()) keepBrokenFile(parsed);
  root_ = std::move(parsed.root);
  for (const Op& op : journal_) apply(*root_, op);
  if (rewrite_ && blockedReason_.isEmpty()) {
    try {
      write();
      journal_.clear();
      rewrite_ = false;
    } catch (const ERegistryException&) {
      // Written at the next key close that succeeds.
    }
  }
}

// A file that does not read completely is moved aside untouched, and what could be read takes
// its place; when it cannot be moved, it is never overwritten.
void RegStore::keepBrokenFile(const ParseResult& parsed) {
  const QString where = lineSummary(parsed);
  if (readOnly_) {
    addRegistryWarning(
        QStringLiteral(
            "設定ファイル %1 に読み込めない箇所がありました（%2）。読み込めた設定だけを使います。")
            .arg(file_, where));
    return;
  }
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
  QString aside = file_ + QStringLiteral(".broken-") + stamp;
  for (int n = 1; QFileInfo::exists(aside); ++n)
    aside = file_ + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
  if (QFile::rename(file_, aside)) {
    // The copy holds what the file held, scrambled passwords too: it is the owner's alone.
    MakePrivate(aside);
    rewrite_ = true;
    addRegistryWarning(
        QStringLiteral("設定ファイル %1 "
                       "に読み込めない箇所がありました（%"
                       "2）。読み込めた設定だけを使います。元のファイルは %3 として残しました。")
            .arg(file_, where, aside));
  } else {
    blockedReason_ =
        QStringLiteral("設定ファイル %1 に読み込めない箇所があり、退避もできませんでした。")
            .arg(file_);
    addRegistryWarning(QStringLiteral("設定ファイル %1 "
                                      "に読み込めない箇所がありました（%"
                                      "2）。読み込めた設定だけを使います。元のファイルを退避できな"
                                      "いため、設定は保存されません。")
                           .arg(file_, where));
  }
}

void RegStore::refresh() {
  if (stampOf(file_) != stamp_) load();
}

const RegKey* RegStore::find(const QStringList& path) const {
  const RegKey* k = root_.get();
  for (const QString& p : path) {
    k = k->child(p);
    if (!k) return nullptr;
  }
  return k;
}

void RegStore::apply(RegKey& root, const Op& op) const {
  RegKey* k = &root;
  switch (op.kind) {
    case Op::CreateKey:
      for (const QString& p : op.path) k = &k->ensureChild(p);
      return;
    case Op::DeleteKey:
      for (qsizetype i = 0; i + 1 < op.path.size(); ++i) {
        k = k->child(op.path[i]);
        if (!k) return;
      }
      if (!op.path.isEmpty()) k->subkeys.erase(foldName(op.path.last()));
      return;
    case Op::SetValue:
      // A key deleted by another process meanwhile comes back: this write is the newer one.
      for (const QString& p : op.path) k = &k->ensureChild(p);
      k->setValue(op.value);
      return;
    case Op::DeleteValue:
      for (const QString& p : op.path) {
        k = k->child(p);
        if (!k) return;
      }
      k->removeValue(op.value.name);
      return;
  }
}

void RegStore::record(Op op) {
  apply(*root_, op);
  journal_.push_back(std::move(op));
}

void RegStore::createKey(const QStringList& path) {
  if (!find(path)) record({Op::CreateKey, path, {}});
}

bool RegStore::deleteKey(const QStringList& path) {
  if (path.isEmpty() || !find(path)) return false;
  record({Op::DeleteKey, path, {}});
  return true;
}

void RegStore::setValue(const QStringList& path, const RegValue& value) {
  record({Op::SetValue, path, value});
}

bool RegStore::deleteValue(const QStringList& path, const QString& name) {
  const RegKey* k = find(path);
  if (!k || !k->findValue(name)) return false;
  RegValue v;
  v.name = name;
  record({Op::DeleteValue, path, v});
  return true;
}

void RegStore::flush() {
  if (!dirty()) return;
  if (readOnly_)
    throw ERegistryException(QStringLiteral("設定ファイル %1 は読み取り専用です。").arg(file_));
  // The program's own settings folder is the owner's alone, also when an earlier version made
  // it readable by others; a folder named for the file from outside keeps its modes, only the
  // levels made here are private.
  const QString dir = QFileInfo(file_).absolutePath();
  MakePrivateFolder(dir, dir == QFileInfo(TRegistry::DefaultUserRegistryFile()).absolutePath());
  // Serialises read-merge-write with other processes; without the lock (a folder that does not
  // take one) the merge still runs, only not atomically with theirs.
  QLockFile lock(file_ + QStringLiteral(".lock"));
  lock.setStaleLockTime(10000);
  lock.tryLock(2000);
  refresh();
  if (!blockedReason_.isEmpty())
    throw ERegistryException(blockedReason_ + QStringLiteral("設定は保存されません。"));
  // The settings file on disk stays the one last written whole when this write fails.
  write();
  journal_.clear();
  rewrite_ = false;
}

void RegStore::write() {
  // The file is replaced only once the new content is on the disk: a full disk, a crash or a
  // killed process leaves the settings as they were at the last write that completed.
  try {
    WriteWholeFile(file_, serializeRegText(*root_, rootName_), TFileAccess::Private);
  } catch (const Exception& e) {
    throw ERegistryException(QStringLiteral("設定を保存できません。") + e.Message());
  }
  stamp_ = stampOf(file_);
}

}  // namespace registry_detail

QString TakeRegistryWarning() {
  using namespace registry_detail;
  std::lock_guard lock(warningMutex());
  const QString text = pendingWarnings().join(u'\n');
  pendingWarnings().clear();
  return text;
}
