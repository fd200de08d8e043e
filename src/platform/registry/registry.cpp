/*
 * Gives typed access to the trees of keys and values held in RegStore; a TRegistry adds its root,
 * the path of its open key and a read-only flag. Key texts become paths in resolve, and the path
 * is looked up in the store again at each use, with typed reads and writes meeting in readValue
 * and writeValue. Writes change the store in memory; CloseKey, Flush, or a DeleteKey with no key
 * open sends them to the file. Failed writes are recorded for the whole process under one mutex,
 * so that the same text is not told repeatedly.
 */
#include "platform/registry/registry.h"

#include "platform/registry/regstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <cstring>
#include <mutex>

using registry_detail::RegKey;
using registry_detail::RegStore;
using registry_detail::RegValue;

namespace {

// Names that the file cannot hold: control characters end a line of the .reg text.
bool storableName(const QString& name) {
  for (QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

QString envPath(const char* name) {
  const QString v = qEnvironmentVariable(name);
  return v.isEmpty() ? QString() : v;
}

// A static inside a function exists from its first use, even during the start-up of other statics.
// This mutex guards both the reporter and the set of told failures.
std::mutex& failureMutex() {
  static std::mutex m;
  return m;
}

TRegistryFailureReporter& failureReporter() {
  static TRegistryFailureReporter reporter;
  return reporter;
}

// The failures told since the last write that succeeded, by their text.
QSet<QString>& failureTold() {
  static QSet<QString> told;
  return told;
}

// A failed write is told once for each cause until a write succeeds again, not at every key
// close of every window.
void TellWriteFailure(const QString& Failure) {
  const QString text = Failure + QStringLiteral("これまでに保存された設定はそのまま残っています。");
  TRegistryFailureReporter reporter;
  {
    const std::lock_guard lock(failureMutex());
    if (failureTold().contains(text)) return;
    failureTold().insert(text);
    // The reporter is copied under the lock and called after its release, because the mutex is not
    // recursive: a reporter that came back to SetRegistryFailureReporter would otherwise block
    // itself.
    reporter = failureReporter();
  }
  if (reporter)
    reporter(text);
  else
    registry_detail::addRegistryWarning(text);
}

// A write succeeded: a failure after it is told again.
void ForgetWriteFailures() {
  const std::lock_guard lock(failureMutex());
  failureTold().clear();
}

[[noreturn]] void readError(const QString& name) {
  throw ERegistryException(QStringLiteral("'%1' のデータを取得できません。").arg(name));
}

[[noreturn]] void typeError(const QString& name) {
  throw ERegistryException(QStringLiteral("'%1' のデータ型が正しくありません。").arg(name));
}

// Copies the bytes, so p may point to a local variable; eight bytes must be readable there.
QByteArray eightBytes(const void* p) {
  return QByteArray(static_cast<const char*>(p), 8);
}

}  // namespace

QString TRegistry::UserRegistryFile() {
  const QString overridden = envPath("TARVENIX_REGISTRY");
  if (!overridden.isEmpty()) return overridden;
  return DefaultUserRegistryFile();
}

QString TRegistry::DefaultUserRegistryFile() {
  QString config = envPath("XDG_CONFIG_HOME");
  // The XDG base directory rules call for relative paths to be ignored, so one is treated like an
  // unset variable.
  if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + "/.config";
  return config + QStringLiteral("/tarvenix/registry.reg");
}

QString TRegistry::MachineRegistryFile() {
  // Follows the user file's directory, so an override moves both: /a/b/x.reg gives
  // /a/b/registry-machine.reg.
  return QFileInfo(UserRegistryFile()).absolutePath() + QStringLiteral("/registry-machine.reg");
}

TRegistry::TRegistry() : store_(storeOf(HKEY_CURRENT_USER)) {}

TRegistry::~TRegistry() {
  // An exception that left the destructor would end the program.
  try {
    CloseKey();
  } catch (...) {
    // The store keeps the change and writes it with the next close that succeeds.
  }
}

std::shared_ptr<RegStore> TRegistry::storeOf(HKEY root) const {
  if (root == HKEY_CURRENT_USER)
    return RegStore::open(UserRegistryFile(), QStringLiteral("HKEY_CURRENT_USER"), false);
  if (root == HKEY_LOCAL_MACHINE)
    return RegStore::open(MachineRegistryFile(), QStringLiteral("HKEY_LOCAL_MACHINE"), true);
  // Other roots have no store: opening a key under them returns false, and reads and writes throw.
  return nullptr;
}

void TRegistry::SetRootKey(HKEY root) {
  // Setting the same root again leaves the open key open.
  if (root == root_ && store_) return;
  try {
    CloseKey();
  } catch (const ERegistryException&) {
    // Retried by the next close on this file.
  }
  // Changed only after CloseKey, which has to flush the store that the open key belongs to.
  root_ = root;
  store_ = storeOf(root);
}

QStringList TRegistry::resolve(const QString& key) const {
  const bool absolute = key.startsWith(u'\\');
  const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
  // With a\b open, "c" gives a\b\c and "\c" gives c. Empty parts are dropped, so doubled or
  // trailing backslashes do no harm and an empty key names the open key itself.
  if (!absolute && open_) return path_ + parts;
  return parts;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  if (!store_) return false;
  // Resolved before CloseKey below, which clears path_ that a relative key builds on.
  const QStringList path = resolve(key);
  for (const QString& p : path)
    if (!storableName(p)) return false;
  store_->refresh();
  if (!store_->find(path)) {
    if (!canCreate || store_->readOnly()) return false;
    store_->createKey(path);
  }
  // Like the platform: a failed open leaves the open key as it was, a successful one closes it.
  try {
    CloseKey();
  } catch (const ERegistryException&) {
    // Retried by the next close on this file.
  }
  // These follow CloseKey because it resets all three. The store's own read-only state carries
  // over, so keys under HKEY_LOCAL_MACHINE cannot be written.
  open_ = true;
  readOnly_ = store_->readOnly();
  path_ = path;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  if (!OpenKey(key, false)) return false;
  // Set after OpenKey, which overwrites the flag with the store's.
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  if (!open_) return;
  // The key counts as closed before the write is tried, so a failing write cannot leave it open.
  open_ = false;
  readOnly_ = false;
  path_.clear();
  if (store_ && store_->dirty()) {
    try {
      store_->flush();
      ForgetWriteFailures();
    } catch (const ERegistryException& e) {
      // The change stays in memory and goes with the next write that succeeds; the work that
      // wrote it goes on.
      TellWriteFailure(e.Message());
    }
  }
}

void TRegistry::Flush() {
  if (!store_ || !store_->dirty()) return;
  // A throw skips the next line, so failures already told stay marked as told. The key remains
  // open.
  store_->flush();
  ForgetWriteFailures();
}

QString TRegistry::CurrentPath() const {
  return open_ ? path_.join(u'\\') : QString();
}

bool TRegistry::KeyExists(const QString& key) {
  if (!store_) return false;
  store_->refresh();
  return store_->find(resolve(key)) != nullptr;
}

void TRegistry::flushIfIdle() {
  // With a key open, the deletion waits in memory for that key's close or for Flush.
  if (open_ || !store_) return;
  try {
    store_->flush();
    ForgetWriteFailures();
  } catch (const ERegistryException& e) {
    // Retried by the next close on this file.
    TellWriteFailure(e.Message());
  }
}

bool TRegistry::DeleteKey(const QString& key) {
  if (!store_ || store_->readOnly()) return false;
  const QStringList path = resolve(key);
  store_->refresh();
  if (!store_->deleteKey(path)) return false;
  flushIfIdle();
  return true;
}

bool TRegistry::ValueExists(const QString& name) const {
  if (!open_ || !store_) return false;
  const RegKey* k = store_->find(path_);
  return k && k->findValue(name);
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!open_ || !store_ || readOnly_) return false;
  return store_->deleteValue(path_, name);
}

QStringList TRegistry::GetKeyNames() const {
  QStringList out;
  const RegKey* k = open_ && store_ ? store_->find(path_) : nullptr;
  if (k)
    for (const auto& [folded, child] : k->subkeys) out << child->name;
  return out;
}

QStringList TRegistry::GetValueNames() const {
  QStringList out;
  const RegKey* k = open_ && store_ ? store_->find(path_) : nullptr;
  if (k)
    for (const RegValue& v : k->values) out << v.name;
  return out;
}

TRegDataType TRegistry::GetDataType(const QString& name) const {
  const RegKey* k = open_ && store_ ? store_->find(path_) : nullptr;
  const RegValue* v = k ? k->findValue(name) : nullptr;
  if (!v) return rdUnknown;
  switch (v->type) {
    case REG_SZ:
      return rdString;
    case REG_EXPAND_SZ:
      return rdExpandString;
    case REG_DWORD:
      return rdInteger;
    case REG_BINARY:
      return rdBinary;
    case REG_MULTI_SZ:
      return rdMultiString;
    default:
      return rdUnknown;
  }
}

const RegValue& TRegistry::readValue(const QString& name) const {
  const RegKey* k = open_ && store_ ? store_->find(path_) : nullptr;
  const RegValue* v = k ? k->findValue(name) : nullptr;
  // Also reached when no key is open or when the open key has since been deleted. The result is a
  // reference, so callers take out what they need at once.
  if (!v) readError(name);
  return *v;
}

void TRegistry::writeValue(RegValue value) {
  const QString name = value.name;
  // The path is looked up again because the key may have been deleted through another object on
  // the same store since it was opened.
  if (!open_ || !store_ || readOnly_ || !storableName(name) || !store_->find(path_))
    throw ERegistryException(QStringLiteral("'%1' のデータを設定できません。").arg(name));
  store_->setValue(path_, value);
}

QString TRegistry::ReadString(const QString& name) const {
  const RegValue& v = readValue(name);
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) typeError(name);
  // A REG_EXPAND_SZ text comes back as stored, with its %NAME% parts not replaced.
  return v.text;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  RegValue v;
  v.name = name;
  v.type = REG_SZ;
  v.text = value;
  writeValue(std::move(v));
}

int TRegistry::ReadInteger(const QString& name) const {
  const RegValue& v = readValue(name);
  if (v.type != REG_DWORD) typeError(name);
  // The 32 bits are reinterpreted as signed, the reverse of WriteInteger: -1 is stored as ffffffff
  // and reads back as -1.
  return static_cast<int>(v.dword);
}

void TRegistry::WriteInteger(const QString& name, int value) {
  RegValue v;
  v.name = name;
  v.type = REG_DWORD;
  v.dword = static_cast<std::uint32_t>(value);
  writeValue(std::move(v));
}

bool TRegistry::ReadBool(const QString& name) const {
  return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const QString& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const {
  const RegValue& v = readValue(name);
  // Kinds with their own reader are refused by name, so REG_NONE and unknown kinds give their raw
  // bytes too.
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_DWORD || v.type == REG_MULTI_SZ)
    typeError(name);
  return v.bytes;
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data) {
  RegValue v;
  v.name = name;
  v.type = REG_BINARY;
  v.bytes = data;
  writeValue(std::move(v));
}

QStringList TRegistry::ReadMultiString(const QString& name) const {
  const RegValue& v = readValue(name);
  if (v.type != REG_MULTI_SZ) typeError(name);
  return v.lines;
}

void TRegistry::WriteMultiString(const QString& name, const QStringList& value) {
  RegValue v;
  v.name = name;
  v.type = REG_MULTI_SZ;
  v.lines = value;
  writeValue(std::move(v));
}

double TRegistry::ReadFloat(const QString& name) const {
  const RegValue& v = readValue(name);
  // The size test keeps the eight-byte read within the buffer.
  if (v.type != REG_BINARY || v.bytes.size() != 8) typeError(name);
  const quint64 bits = qFromLittleEndian<quint64>(v.bytes.constData());
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void TRegistry::WriteFloat(const QString& name, double value) {
  quint64 bits;
  // The bit pattern is copied, not converted, then put in little-endian order so that the file
  // does not depend on the host: 1.0 is stored as 00 00 00 00 00 00 f0 3f.
  std::memcpy(&bits, &value, sizeof bits);
  const quint64 le = qToLittleEndian(bits);
  WriteBinaryData(name, eightBytes(&le));
}

TDateTime TRegistry::ReadDateTime(const QString& name) const {
  // Stored exactly like a float, with the day count as its number: 1.5 is noon on 1899-12-31.
  return ReadFloat(name);
}

void TRegistry::WriteDateTime(const QString& name, TDateTime value) {
  WriteFloat(name, value);
}

double TRegistry::ReadCurrency(const QString& name) const {
  const RegValue& v = readValue(name);
  if (v.type != REG_BINARY || v.bytes.size() != 8) typeError(name);
  // The integer counts ten-thousandths: 12345 reads as 1.2345. A value written by WriteFloat has
  // the same kind and size and passes the test above, so the caller must know which form a name
  // holds.
  return static_cast<double>(qFromLittleEndian<qint64>(v.bytes.constData())) / 10000.0;
}

void SetRegistryFailureReporter(TRegistryFailureReporter Reporter) {
  // The lock keeps the exchange apart from a TellWriteFailure copying the reporter on another
  // thread; a call already under way goes on with its own copy.
  const std::lock_guard lock(failureMutex());
  failureReporter() = std::move(Reporter);
}
