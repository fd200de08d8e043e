#pragma once

// The PostgreSQL client programs the backup and restore windows run (pg_dump, pg_restore):
// which of the installed ones can serve a server, and how they log on as the connection did.

#include "platform/db/conninfo.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryFile;

namespace services {

// A client program and the version it reports, in the form of a server version number (major
// × 10000 + minor × 100; 9.6.24 is 90624); Version is 0 when it could not be read.
struct TClientProgram {
  QString Path;
  int Version = 0;
};

}  // namespace services
using services::TClientProgram;

// The version number in a program's "--version" text ("pg_dump (PostgreSQL) 15.4 (Debian
// 15.4-1)" gives 150400, "... 9.6.24" 90624, "... 16beta1" 160000); 0 when it names none.
int ParseClientProgramVersion(const QString& Text);

// The version Path reports for "--version"; 0 when it cannot be run or names no version.
int ClientProgramVersion(const QString& Path);

// The major release of a version number (150400 -> 150000, 90624 -> 90600) and its name as
// users know it ("15", "9.6").
int MajorVersion(int Version);
QString MajorVersionText(int Version);

// The folders where the programs are looked for, in this order, each once: the "bin" folder of
// the PostgreSQL installation folder Location (the machine registry's value, when set), the
// "<major>/bin" folders below LibRoot from the newest major down, then the folders of
// SearchPath (":"-separated).
QStringList ClientProgramFolders(const QString& Location, const QString& LibRoot,
                                 const QString& SearchPath);

// The programs named Name in Folders, in the folders' order, each with its version.
QList<TClientProgram> InstalledClientPrograms(const QString& Name, const QStringList& Folders);

// The program to run against a server of ServerVersion: a client program cannot serve a server
// of a newer major release, so only those of the server's major or a later one qualify; of those
// the one of the oldest major, whose output suits that server best, and among equals the first
// in Installed. None when no program is new enough.
std::optional<TClientProgram> ChooseClientProgram(int ServerVersion,
                                                  const QList<TClientProgram>& Installed);

// The program a window proposes for Name against a server of ServerVersion when it opens or
// changes its connection: Current when it is a file whose version is not known to be too old;
// else the program ChooseClientProgram picks among those installed; else, when Current names no
// file, the newest installed one, so that the run can say which version is needed; else Current.
QString ProposeClientProgram(const QString& Name, const QString& Current, int ServerVersion);

// Why Path cannot serve a server of ServerVersion, for the user (Name is the program's name:
// "pg_dump"); empty when it can, or when its version cannot be read (its run then tells).
QString ClientProgramRefusal(const QString& Name, const QString& Path, int ServerVersion);

// Whether the psql at Path can run a script restricted: "\restrict" (from the security releases
// of August 2025 on: 13.22, 14.19, 15.14, 16.10, 17.6, 18) keeps every meta-command of the text
// that follows from running, up to an "\unrestrict" with the same key. Asked of the program
// itself, which lists its meta-commands; false when it cannot be run or lists none such.
bool PsqlCanRestrict(const QString& Path);

// A key for "\restrict" that no text written before the run can know: random letters and
// digits.
QString RestrictKey();

// Whether the password file that libpq reads (PasswordFile; empty means PGPASSFILE, else
// ~/.pgpass) holds a line for that host, port, database and user. A file that libpq would
// ignore (not a plain file, or readable by others) holds none.
bool PasswordFileHasEntry(const QString& PasswordFile, const QString& Host, const QString& Port,
                          const QString& Database, const QString& User);

namespace services {

// How a client program logs on for a connection: the server, port, database (the name, for
// looking in the password file) and user as the session has them, the password (empty: none of
// ours to give) and the TLS settings of the log-on.
struct TClientLogon {
  QString Host;
  QString Port;
  QString Database;
  QString User;
  QString Password;
  fd::TTlsSettings Tls;
};

// The environment a client program runs with, and the password file of its own it may name;
// the file is removed when this goes (after the program has ended).
class TClientProgramEnvironment {
 public:
  TClientProgramEnvironment();
  ~TClientProgramEnvironment();
  TClientProgramEnvironment(TClientProgramEnvironment&&) noexcept;
  TClientProgramEnvironment& operator=(TClientProgramEnvironment&&) noexcept;

  QProcessEnvironment Environment;
  // The temporary password file named by PGPASSFILE; empty when there is none.
  QString PasswordFile() const;
  void AdoptPasswordFile(std::unique_ptr<QTemporaryFile> File);

 private:
  std::unique_ptr<QTemporaryFile> file_;
};

}  // namespace services
using services::TClientLogon;
using services::TClientProgramEnvironment;

// The environment of a client program that logs on as Logon says: this program's own, with the
// log-on's TLS settings as PGSSLMODE, PGSSLROOTCERT, PGSSLCERT and PGSSLKEY (those it leaves
// empty stay as they are) and, when there is a password and the user's password file holds no
// line for the connection, PGPASSFILE naming a password file of its own that holds only that
// password: mode 0600, in a folder only the user can enter (the runtime folder, else one of
// this program's own), removed when the result goes (and when this program next starts, or
// next makes one, should it have ended without removing it). An inherited
// PGPASSWORD goes then, since libpq would prefer it. The password is never on a command line,
// nor in the environment, where other programs of the user could read it. Raises Exception for
// a password a password file cannot hold (a line break) or a file that cannot be written.
TClientProgramEnvironment ClientProgramEnvironment(const TClientLogon& Logon);

// Removes the password files that processes of this program, now gone, left behind (one that
// crashed or was killed during a run). Runs when the program starts, and before each new file.
void RemoveStalePasswordFiles();
