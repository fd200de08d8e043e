#pragma once

// The PostgreSQL client programs the backup and restore windows run (pg_dump, pg_restore):
// which of the installed ones can serve a server, and how they get the connection's password.

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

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

// Whether the password file that libpq reads (PasswordFile; empty means PGPASSFILE, else
// ~/.pgpass) holds a line for that host, port, database and user. A file that libpq would
// ignore (not a plain file, or readable by others) holds none.
bool PasswordFileHasEntry(const QString& PasswordFile, const QString& Host, const QString& Port,
                          const QString& Database, const QString& User);

// The environment of a client program that connects as User to Database on Host:Port: this
// program's own, with PGPASSWORD set to Password when Password is not empty and the password
// file holds no line for them, so that the program (run with -w) never has to ask. The password
// never goes on a command line, where other users of the machine could read it.
QProcessEnvironment ClientProgramEnvironment(const QString& Host, const QString& Port,
                                             const QString& Database, const QString& User,
                                             const QString& Password);
