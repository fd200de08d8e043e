/*
 * Redirects settings and folders to a temporary directory through environment variables, and
 * restores the variables on destruction. Each object remembers the state it found, with nullopt
 * for a variable that was not set, so nested objects must end in reverse order.
 */
#include "tempenv.h"

#include <QDir>

#include <cstdlib>
#include <stdexcept>

namespace tvxtest {

TempEnvironment::TempEnvironment() : dir_(QDir::tempPath() + "/tvxtest-XXXXXX") {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder for the test");
  QDir(dir_.path()).mkpath("config");
  QDir(dir_.path()).mkpath("documents");
  QDir(dir_.path()).mkpath("data");
  set("XDG_CONFIG_HOME", dir_.path() + "/config");
  set("TARVENIX_REGISTRY", registryFile());
  set("TARVENIX_DOCUMENTS_DIR", documentsDir());
  set("TARVENIX_DATA_DIR", dataDir());
}

TempEnvironment::~TempEnvironment() {
  // Runs before dir_ is destroyed, so the variables stop naming the folder before it is removed.
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

ScopedVariable::ScopedVariable(const char* name, const std::optional<QByteArray>& value)
    : name_(name) {
  // Tells a variable set to nothing from one that is not set; qgetenv returns an empty array for
  // both.
  if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
  if (value)
    qputenv(name, *value);
  else
    qunsetenv(name);
}

ScopedVariable::~ScopedVariable() {
  if (old_)
    qputenv(name_.c_str(), *old_);
  else
    qunsetenv(name_.c_str());
}

QString TempEnvironment::registryFile() const {
  return dir_.path() + "/config/registry.reg";
}
QString TempEnvironment::documentsDir() const {
  return dir_.path() + "/documents/";
}
QString TempEnvironment::dataDir() const {
  return dir_.path() + "/data/";
}

void TempEnvironment::set(const char* name, const QString& value) {
  // Only the first call for a name saves the old value; a later one would save this object's own.
  if (!saved_.count(name)) {
    const char* old = ::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name, value.toLocal8Bit().constData(), 1);
}

}  // namespace tvxtest
