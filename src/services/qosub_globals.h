#pragma once

#include "services/qoreg.h"

#include <QString>
#include <QStringList>

#include <memory>

// The process-wide objects every window uses: the settings registry, the three folders, the
// shared lists and the facts of the running system. They exist between the start and the end of
// the services unit (TqosubUnit below). Folders use "/" and end with "/".

// The registry key below HKEY_CURRENT_USER that holds every setting of the program.
inline const QString SettingsKey = QStringLiteral("\\Software\\Morvane\\QZT19R");

extern TqoRegistry* AppRegistry;     // root key HKEY_CURRENT_USER; owned by the unit
extern QString ProgramDir;           // folder of the program file (templates, help)
extern QString DocumentsDir;         // the user's documents folder; ProgramDir when there is none
extern QString ProgramDataDir;       // the data folder ".../QZT19R/"; ProgramDir when there is none
extern QStringList SQLHistoryList;   // names of the SQL history files, newest first
extern QStringList ReserveWordList;  // reserved words, sorted case-insensitively
extern QStringList AlertPathList;    // line list `AlertPath` of the settings section LOCK
extern QString PostgreSQLLocation;   // PostgreSQL installation folder; empty until found

// Facts of the running system.
struct TOSVersionInfo {
  int MajorVersion = 0;  // of the running kernel
  int MinorVersion = 0;
  int BuildNumber = 0;
  QString ProductName;      // for example "Debian GNU/Linux 12 (bookworm)"
  QString CpuArchitecture;  // for example "x86_64"
};
extern TOSVersionInfo OSVersionInfo;

// Finds the PostgreSQL installation folder once (nothing happens while PostgreSQLLocation is
// set): the value "Location" of HKEY_LOCAL_MACHINE
// "\SOFTWARE\PostgreSQL Global Development Group\PostgreSQL" when "\SOFTWARE\PostgreSQL" exists,
// else FindPostgreSQLInstallation("/usr/lib/postgresql", $PATH). The programs lie in its "bin".
void ReadPostgreSQLLocation();

// The newest "<libRoot>/<major>" holding bin/pg_dump, else the folder above the "bin" folder of
// the first pg_dump on the search path (":"-separated); empty when there is none. No trailing "/".
QString FindPostgreSQLInstallation(const QString& libRoot, const QString& searchPath);

// Start and end of the services unit. The program's main creates one before the main window;
// tests that need the globals create one. Only one may exist at a time.
//   start: the lists are emptied, AppRegistry is created on HKEY_CURRENT_USER, the folders are
//          found and created with their parents (a folder that cannot be had falls back to
//          ProgramDir), OSVersionInfo is filled;
//   end:   AppRegistry is freed (a pending registry write is attempted), lists, folders and every
//          option record are cleared.
class TqosubUnit {
 public:
  TqosubUnit();
  ~TqosubUnit();
  TqosubUnit(const TqosubUnit&) = delete;
  TqosubUnit& operator=(const TqosubUnit&) = delete;

 private:
  std::unique_ptr<TqoRegistry> registry_;
};
