#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace tvxtest {

// Points the registry file, the documents and data folders and XDG_CONFIG_HOME at a fresh
// temporary folder for its lifetime, and puts the previous values back afterwards.
// The test main installs one around every test, so no test ever sees the user's own settings.
class TempEnvironment {
 public:
  TempEnvironment();
  ~TempEnvironment();
  TempEnvironment(const TempEnvironment&) = delete;
  TempEnvironment& operator=(const TempEnvironment&) = delete;

  // The temporary root; ends without a slash.
  QString root() const { return dir_.path(); }
  QString registryFile() const;
  QString documentsDir() const;
  QString dataDir() const;

 private:
  void set(const char* name, const QString& value);

  QTemporaryDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets an environment variable (or, with nullopt, removes it) for its lifetime and puts back what
// was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<QByteArray>& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<QByteArray> old_;
};

// The environment of the test that is running now (set by the test main).
TempEnvironment& currentEnvironment();

}  // namespace tvxtest
