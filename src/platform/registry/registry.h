#pragma once

#include "platform/exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// The settings store of the program: a hierarchical key/value registry kept in one text file in
// the syntax of Windows registry exports (.reg). Keys and value names are case-insensitive and
// keep the case they were created with; values are typed.
//
// HKEY_CURRENT_USER lives in $XDG_CONFIG_HOME/tarvenix/registry.reg (TARVENIX_REGISTRY
// overrides); HKEY_LOCAL_MACHINE is read, never written, from "registry-machine.reg" beside it.
// Every TRegistry object of the process on the same file shares one in-memory store, so they
// see each other's writes at once. A key close that changed something writes the file
// atomically (mode 0600); a change made by another process is picked up when a key is opened,
// and pending changes of this process are merged onto it rather than overwriting it.

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

// Days since 1899-12-30, the fraction the time of day.
using TDateTime = double;

// Value kinds as the registry stores them.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary, rdMultiString };

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

namespace registry_detail {
class RegStore;
struct RegValue;
}  // namespace registry_detail

class TRegistry {
 public:
  TRegistry();
  virtual ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Changing the root key closes the open key.
  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);

  // A path with a leading "\" is absolute below the root key, any other is relative to the open
  // key (or the root when none is open). Opening a key closes the one that was open.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  // Writes the file when anything changed. A write that fails never reaches the caller: the
  // change stays in memory for the next write, and the failure is told once for each cause
  // (see SetRegistryFailureReporter), so that a setting that cannot be kept never stops the
  // work it follows.
  void CloseKey();
  // Writes what changed now; throws ERegistryException when that fails, for a caller that
  // reports the failure itself (the settings written at exit).
  void Flush();
  // The open key's path below the root, without a leading "\"; empty when none is open.
  QString CurrentPath() const;

  bool KeyExists(const QString& key);
  // Deletes the key with everything below it.
  bool DeleteKey(const QString& key);
  bool ValueExists(const QString& name) const;
  bool DeleteValue(const QString& name);
  // Sub-keys of the open key in case-insensitive order; values in the order they were created.
  QStringList GetKeyNames() const;
  QStringList GetValueNames() const;
  // rdUnknown also for a missing value.
  TRegDataType GetDataType(const QString& name) const;

  // Reads throw ERegistryException for a missing value or a value of another kind; writes throw
  // when no key is open, the key is read-only or the value name cannot be stored.
  QString ReadString(const QString& name) const;  // REG_SZ or REG_EXPAND_SZ
  void WriteString(const QString& name, const QString& value);
  int ReadInteger(const QString& name) const;  // REG_DWORD
  void WriteInteger(const QString& name, int value);
  bool ReadBool(const QString& name) const;  // REG_DWORD, non-zero is true
  void WriteBool(const QString& name, bool value);
  QByteArray ReadBinaryData(const QString& name) const;  // REG_BINARY or a kind without reader
  void WriteBinaryData(const QString& name, const QByteArray& data);
  QStringList ReadMultiString(const QString& name) const;  // REG_MULTI_SZ
  void WriteMultiString(const QString& name, const QStringList& value);
  double ReadFloat(const QString& name) const;  // REG_BINARY of 8 bytes
  void WriteFloat(const QString& name, double value);
  TDateTime ReadDateTime(const QString& name) const;  // REG_BINARY of 8 bytes
  void WriteDateTime(const QString& name, TDateTime value);
  double ReadCurrency(const QString& name) const;  // REG_BINARY, 64-bit integer of 1/10000

  // The file behind HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, from the environment.
  static QString UserRegistryFile();
  static QString MachineRegistryFile();
  // The program's own settings file, where TARVENIX_REGISTRY does not name another.
  static QString DefaultUserRegistryFile();

 private:
  const registry_detail::RegValue& readValue(const QString& name) const;
  void writeValue(registry_detail::RegValue value);
  QStringList resolve(const QString& key) const;
  std::shared_ptr<registry_detail::RegStore> storeOf(HKEY root) const;
  void flushIfIdle();

  HKEY root_ = HKEY_CURRENT_USER;
  std::shared_ptr<registry_detail::RegStore> store_;
  bool open_ = false;
  bool readOnly_ = false;
  QStringList path_;
};

// The warning about a settings file that could not be read completely (empty when there was
// none), handed out once: the main window shows it at start. Failed writes wait here too while
// no reporter is set.
QString TakeRegistryWarning();

// Tells the user of a settings write that failed (the text names the file and the reason). A
// reporter must not write settings itself; an empty one leaves the texts to TakeRegistryWarning.
using TRegistryFailureReporter = std::function<void(const QString& Text)>;
void SetRegistryFailureReporter(TRegistryFailureReporter Reporter);
