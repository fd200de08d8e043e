/*
 * Holds the process-wide settings registry, folders, lists and system facts, and sets them up and
 * tears them down through one object. Its constructor resolves the program folder first, because
 * the documents and data folders fall back to it, and its destructor empties the globals again.
 * Finding PostgreSQL is separate and happens on request: the registry is asked first, then the
 * disk, and a result is kept until the unit ends.
 */
#include "services/qosub_globals.h"

#include "services/qosub_files_pgclient.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVersionNumber>

#include <stdexcept>

TqoRegistry* AppRegistry = nullptr;
QString ProgramDir;
QString DocumentsDir;
QString ProgramDataDir;
QStringList SQLHistoryList;
QStringList ReserveWordList;
QStringList AlertPathList;
QString PostgreSQLLocation;
TOSVersionInfo OSVersionInfo;

namespace {

// Set as the constructor's last step and cleared as the destructor's last, so a second unit is
// refused for as long as one is running.
bool unitActive = false;

QString withSlash(const QString& dir) {
  // cleanPath drops a trailing slash except for the root, hence the check before adding one:
  // "/a/b/../c/" becomes "/a/c/", while "/" stays "/".
  QString d = QDir::cleanPath(QDir(dir).absolutePath());
  if (!d.endsWith(u'/')) d += u'/';
  return d;
}

QString programFolder() {
  // applicationDirPath needs an application object; without one, the link to the running
  // executable is resolved instead.
  QString dir = QCoreApplication::instance()
                    ? QCoreApplication::applicationDirPath()
                    : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  if (dir.isEmpty()) dir = QDir::currentPath();
  return withSlash(dir);
}

// The folder, created with its parents; the fallback when there is none or it cannot be made.
QString folderOr(const QString& candidate, const QString& fallback) {
  if (candidate.isEmpty()) return fallback;
  const QString dir = withSlash(candidate);
  return QDir().mkpath(dir) ? dir : fallback;
}

QString documentsFolder() {
  QString dir = qEnvironmentVariable("TARVENIX_DOCUMENTS_DIR");
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  return folderOr(dir, ProgramDir);
}

QString dataFolder() {
  // The override is taken as it stands; the subfolder is added only to the standard location. With
  // neither, dir stays empty and folderOr answers ProgramDir.
  QString dir = qEnvironmentVariable("TARVENIX_DATA_DIR");
  if (dir.isEmpty()) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty()) dir = base + QStringLiteral("/QZT19R");
  }
  return folderOr(dir, ProgramDir);
}

TOSVersionInfo systemFacts() {
  TOSVersionInfo info;
  // Parsing stops at the first part that is not numeric, so "6.1.0-18-amd64" gives 6, 1 and 0.
  const QVersionNumber v = QVersionNumber::fromString(QSysInfo::kernelVersion());
  info.MajorVersion = v.majorVersion();
  info.MinorVersion = v.minorVersion();
  info.BuildNumber = v.microVersion();
  info.ProductName = QSysInfo::prettyProductName();
  info.CpuArchitecture = QSysInfo::currentCpuArchitecture();
  return info;
}

bool isProgram(const QString& path) {
  const QFileInfo fi(path);
  // Folders usually carry the execute permission too, so that test alone would accept one named
  // pg_dump.
  return fi.isFile() && fi.isExecutable();
}

}  // namespace

QString FindPostgreSQLInstallation(const QString& libRoot, const QString& searchPath) {
  QString best;
  QVersionNumber bestVersion;
  static const QRegularExpression versionName(QStringLiteral("^\\d+(\\.\\d+)*$"));
  const QDir root(libRoot);
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!versionName.match(name).hasMatch()) continue;
    const QString dir = root.absoluteFilePath(name);
    if (!isProgram(dir + QStringLiteral("/bin/pg_dump"))) continue;
    const QVersionNumber v = QVersionNumber::fromString(name);
    // Versions are compared as numbers: 16 beats 9.6, although "9.6" sorts after "16" as text.
    if (best.isEmpty() || v > bestVersion) {
      best = dir;
      bestVersion = v;
    }
  }
  if (!best.isEmpty()) return best;

  for (const QString& dir : searchPath.split(u':', Qt::SkipEmptyParts)) {
    if (!isProgram(dir + QStringLiteral("/pg_dump"))) continue;
    // Cleaning removes a trailing slash, which would leave fileName empty. "/opt/pg/bin/" thus
    // yields "/opt/pg"; a pg_dump in a folder of another name is passed over and the search goes
    // on.
    const QFileInfo bin(QDir::cleanPath(QDir(dir).absolutePath()));
    // The programs are looked for in "<installation>/bin".
    if (bin.fileName() == QLatin1String("bin")) return bin.absolutePath();
  }
  return {};
}

void ReadPostgreSQLLocation() {
  if (!PostgreSQLLocation.isEmpty()) return;
  {
    // A registry object of its own leaves the root key of AppRegistry alone.
    TqoRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\PostgreSQL")) &&
        reg.OpenKey(QStringLiteral("\\SOFTWARE\\PostgreSQL Global Development Group\\PostgreSQL"),
                    false)) {
      PostgreSQLLocation = reg.GetString(QStringLiteral("Location"), QString());
      reg.CloseKey();
    }
  }
  // Also reached when the key exists but its value is empty. If this search fails too, the
  // location stays empty and the next call tries again.
  if (PostgreSQLLocation.isEmpty())
    PostgreSQLLocation = FindPostgreSQLInstallation(QStringLiteral("/usr/lib/postgresql"),
                                                    qEnvironmentVariable("PATH"));
}

TqosubUnit::TqosubUnit() {
  // Thrown before anything is changed, so the globals of the running unit stay intact.
  if (unitActive) throw std::logic_error("the services unit is already started");
  SQLHistoryList.clear();
  ReserveWordList.clear();
  AlertPathList.clear();
  AppOption.AlertLogPas.clear();
  ScriptOption.NameTable.clear();
  TraceOption.Path.clear();

  registry_ = std::make_unique<TqoRegistry>();
  registry_->SetRootKey(HKEY_CURRENT_USER);
  AppRegistry = registry_.get();

  ProgramDir = programFolder();
  DocumentsDir = documentsFolder();
  ProgramDataDir = dataFolder();
  OSVersionInfo = systemFacts();
  // A password file that a crashed run of this program left for its PostgreSQL programs goes
  // at the next start, not only at the next backup.
  RemoveStalePasswordFiles();
  unitActive = true;
}

TqosubUnit::~TqosubUnit() {
  SQLHistoryList.clear();
  ReserveWordList.clear();
  AlertPathList.clear();
  // The shared pointer is cleared before its object is freed, so it doesn't dangle.
  AppRegistry = nullptr;
  registry_.reset();
  ProgramDir.clear();
  DocumentsDir.clear();
  ProgramDataDir.clear();
  PostgreSQLLocation.clear();
  OSVersionInfo = {};
  ClearOptionRecords();
  unitActive = false;
}
