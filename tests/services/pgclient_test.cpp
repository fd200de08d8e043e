// The PostgreSQL client programs: their versions, the choice among those installed for a server,
// the folders they are looked for in, and the password that goes with them.
#include "platform/exceptions.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_globals.h"

#include <gtest/gtest.h>

#include "support/tempenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <optional>
#include <string>

namespace {

// A program Name in Folder that answers "--version" with Text.
QString fakeProgram(const QString& Folder, const QString& Name, const QString& Text) {
  QDir().mkpath(Folder);
  const QString path = Folder + "/" + Name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QString("#!/bin/sh\necho '%1'\n").arg(Text).toUtf8());
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// Files of the names a password file of this program takes, as runs of the program leave them:
// one of a process that is gone, one of a process that runs (this one's parent).
struct TLeftFiles {
  QString Stale;
  QString Running;
};
TLeftFiles leavePasswordFiles(const QString& Folder) {
  const TLeftFiles left{Folder + "/tarvenix-pgpass-999999999-abcdef",
                        Folder + "/tarvenix-pgpass-" + QString::number(::getppid()) + "-abcdef"};
  for (const QString& name : {left.Stale, left.Running}) {
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  return left;
}

}  // namespace

TEST(ClientProgram, VersionsAreReadFromTheProgramsOwnAnswer) {
  const struct {
    const char* text;
    int version;
  } cases[] = {
      {"pg_dump (PostgreSQL) 15.4 (Debian 15.4-1.pgdg120+1)", 150400},
      {"pg_restore (PostgreSQL) 17.0", 170000},
      {"pg_dump (PostgreSQL) 16beta1", 160000},
      {"pg_dump (PostgreSQL) 9.6.24", 90624},
      {"pg_dump (PostgreSQL) 10.23", 100000 + 2300},
      {"pg_dump (EnterpriseDB) 15.4", 0},
      {"not a PostgreSQL program", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseClientProgramVersion(c.text), c.version) << c.text;

  const struct {
    int version, major;
    const char* text;
  } majors[] = {{150400, 150000, "15"}, {90624, 90600, "9.6"}, {100023, 100000, "10"}};
  for (const auto& m : majors) {
    EXPECT_EQ(MajorVersion(m.version), m.major);
    EXPECT_EQ(MajorVersionText(m.version), m.text);
  }

  QTemporaryDir dir;
  const QString program = fakeProgram(dir.path(), "pg_dump", "pg_dump (PostgreSQL) 12.3");
  EXPECT_EQ(ClientProgramVersion(program), 120300);
  EXPECT_EQ(ClientProgramVersion(dir.path() + "/missing"), 0);
  EXPECT_EQ(ClientProgramVersion("/etc/hostname"), 0);  // no program at all
}

TEST(ClientProgram, TheOldestMajorAtLeastAsNewAsTheServerIsChosen) {
  const TClientProgram p17{"/a/17/pg_dump", 170200}, p15{"/a/15/pg_dump", 150400},
      p15b{"/b/pg_dump", 150100}, p12{"/a/12/pg_dump", 120010}, p96{"/a/9.6/pg_dump", 90624},
      unknown{"/c/pg_dump", 0};
  const struct {
    const char* what;
    int server;
    QList<TClientProgram> installed;
    std::optional<QString> chosen;
  } cases[] = {
      {"the server's own major", 150200, {p17, p15, p12}, p15.Path},
      {"a newer minor of the same major serves an older one", 150800, {p15}, p15.Path},
      {"the next newer major when the server's is missing", 130005, {p17, p15, p12}, p15.Path},
      {"a newer server than every program", 180000, {p17, p15}, std::nullopt},
      {"an old server", 90624, {p12, p96}, p96.Path},
      {"9.5 is older than 9.6", 90600, {p96}, p96.Path},
      {"9.6 cannot serve 10", 100000, {p96}, std::nullopt},
      {"of equals the first listed", 150000, {p15b, p15}, p15b.Path},
      {"a program of unknown version is never chosen", 120000, {unknown}, std::nullopt},
      {"nothing installed", 150000, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TClientProgram> chosen = ChooseClientProgram(c.server, c.installed);
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (chosen) {
      EXPECT_EQ(chosen->Path, *c.chosen);
    }
  }
}

TEST(ClientProgram, ProgramsAreLookedForInTheInstallationTheVersionFoldersAndThePath) {
  QTemporaryDir dir;
  const QString root = dir.path() + "/lib";
  fakeProgram(root + "/12/bin", "pg_dump", "pg_dump (PostgreSQL) 12.3");
  fakeProgram(root + "/15/bin", "pg_dump", "pg_dump (PostgreSQL) 15.4");
  QDir().mkpath(root + "/9.6/bin");  // a version folder without the program
  QDir().mkpath(root + "/common");   // not a version folder
  const QString location = dir.path() + "/opt";
  fakeProgram(location + "/bin", "pg_dump", "pg_dump (PostgreSQL) 16.1");
  const QString onPath =
      fakeProgram(dir.path() + "/usr/bin", "pg_dump", "pg_dump (PostgreSQL) 15.8");

  // The installation folder first, the version folders newest first, then the search path; a
  // folder named twice is looked at once.
  const QStringList folders = ClientProgramFolders(
      location, root, dir.path() + "/usr/bin:" + root + "/15/bin/:" + dir.path() + "/nowhere");
  EXPECT_EQ(folders,
            (QStringList{location + "/bin", root + "/15/bin", root + "/12/bin", root + "/9.6/bin",
                         dir.path() + "/usr/bin", dir.path() + "/nowhere"}));

  const QList<TClientProgram> installed = InstalledClientPrograms("pg_dump", folders);
  QStringList found;
  for (const TClientProgram& p : installed) found << p.Path + " " + QString::number(p.Version);
  EXPECT_EQ(found, (QStringList{location + "/bin/pg_dump 160100", root + "/15/bin/pg_dump 150400",
                                root + "/12/bin/pg_dump 120300", onPath + " 150800"}));
  EXPECT_EQ(ChooseClientProgram(140000, installed)->Path, root + "/15/bin/pg_dump");
  EXPECT_EQ(ChooseClientProgram(160000, installed)->Path, location + "/bin/pg_dump");
  EXPECT_TRUE(InstalledClientPrograms("pg_restore", folders).isEmpty());
  EXPECT_TRUE(ClientProgramFolders({}, dir.path() + "/none", {}).isEmpty());
}

TEST(ClientProgram, AProgramOlderThanTheServerIsRefusedWithTheVersionNeeded) {
  QTemporaryDir dir;
  const QString p12 = fakeProgram(dir.path(), "pg_dump", "pg_dump (PostgreSQL) 12.3");
  EXPECT_EQ(ClientProgramRefusal("pg_dump", p12, 150400),
            "使用ツールの pg_dump (PostgreSQL 12) はサーバー (PostgreSQL 15) より古いため使用でき"
            "ません。\r\nPostgreSQL 15 以降の pg_dump を使用ツールに選択して下さい。");
  EXPECT_EQ(ClientProgramRefusal("pg_dump", p12, 120000), "");
  EXPECT_EQ(ClientProgramRefusal("pg_dump", p12, 90600), "");
  // A program whose version cannot be read is let run: its own run tells what is wrong.
  EXPECT_EQ(ClientProgramRefusal("pg_dump", "/etc/hostname", 150000), "");

  // A program the user chose stays while it can serve the server; one too old or missing is
  // replaced by one of the installation when there is one new enough.
  EXPECT_EQ(ProposeClientProgram("pg_dump", p12, 110000), p12);
  EXPECT_EQ(ProposeClientProgram("pg_dump", "/etc/hostname", 150000), "/etc/hostname");
  EXPECT_EQ(ProposeClientProgram("pg_dump", p12, 9990000), p12);
}

TEST(ClientProgram, PasswordFileLinesMatchAsLibpqReadsThem) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/pgpass";
  const auto write = [&](const QByteArray& text, QFileDevice::Permissions permissions) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    file.setPermissions(permissions);
  };
  const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const struct {
    const char* what;
    QByteArray text;
    QFileDevice::Permissions permissions;
    bool entry;
  } cases[] = {
      {"an exact line", "db.example:5433:sales:alice:pw\n", own, true},
      {"wild cards", "*:*:*:alice:pw\n", own, true},
      {"another user", "*:*:*:bob:pw\n", own, false},
      {"another port", "db.example:5432:sales:alice:pw\n", own, false},
      {"a database name that only starts the same", "*:*:sal:alice:pw\n", own, false},
      {"an empty password counts as none", "*:*:*:alice:\n", own, false},
      {"the first matching line decides", "*:*:*:alice:\n*:*:*:alice:pw\n", own, false},
      {"a comment", "#*:*:*:alice:pw\n", own, false},
      {"a line too short", "*:*:*:alice\n", own, false},
      {"a file others can read is ignored by libpq", "*:*:*:alice:pw\n",
       own | QFileDevice::ReadGroup, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text, c.permissions);
    EXPECT_EQ(PasswordFileHasEntry(path, "db.example", "5433", "sales", "alice"), c.entry);
  }
  // Backslashes take the next character as it is; libpq's names for an empty host and port.
  write("local\\:host:5432:a\\\\b:alice:pw\n", own);
  EXPECT_TRUE(PasswordFileHasEntry(path, "local:host", "5432", "a\\b", "alice"));
  write("localhost:5432:sales:alice:pw\n", own);
  EXPECT_TRUE(PasswordFileHasEntry(path, "", "", "sales", "alice"));
  EXPECT_FALSE(PasswordFileHasEntry(dir.path() + "/missing", "", "", "sales", "alice"));
  EXPECT_FALSE(PasswordFileHasEntry(dir.path(), "", "", "sales", "alice"));  // a folder
}

TEST(ClientProgram, ThePasswordGoesThroughAFileOfItsOwnOnlyWhenThePasswordFileHasNone) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/pgpass";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("h:5432:db:alice:from-file\n");
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  tvxtest::ScopedVariable passfile("PGPASSFILE", path.toLocal8Bit());
  tvxtest::ScopedVariable password("PGPASSWORD", "inherited");
  tvxtest::ScopedVariable sslcert("PGSSLCERT", "/inherited.crt");
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  ASSERT_FALSE(folder.isEmpty());

  // A file of a process that ended before it removed its file goes; one of a process that still
  // runs (this one's parent) stays.
  const auto [stale, running] = leavePasswordFiles(folder);

  QString written;
  {
    const fd::TTlsSettings tls{"verify-full", "/etc/root.crt", "", "/home/bob/bob.key"};
    TClientProgramEnvironment bob =
        ClientProgramEnvironment({"h", "5432", "db", "bob", "p:w\\d", tls});
    written = bob.PasswordFile();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(bob.Environment.value("PGPASSFILE"), written);
    // libpq would prefer an inherited PGPASSWORD to the file: it goes.
    EXPECT_FALSE(bob.Environment.contains("PGPASSWORD"));
    EXPECT_EQ(QFileInfo(written).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    QFile pass(written);
    ASSERT_TRUE(pass.open(QIODevice::ReadOnly));
    EXPECT_EQ(pass.readAll(), "*:*:*:*:p\\:w\\\\d\n");
    // libpq reads the line back as the password.
    EXPECT_TRUE(PasswordFileHasEntry(written, "h", "5432", "db", "bob"));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(running));
    // The TLS settings given; those left empty stay as they were.
    EXPECT_EQ(bob.Environment.value("PGSSLMODE"), "verify-full");
    EXPECT_EQ(bob.Environment.value("PGSSLROOTCERT"), "/etc/root.crt");
    EXPECT_EQ(bob.Environment.value("PGSSLCERT"), "/inherited.crt");
    EXPECT_EQ(bob.Environment.value("PGSSLKEY"), "/home/bob/bob.key");

    // The file goes with the last owner of the environment, not before.
    TClientProgramEnvironment moved = std::move(bob);
    EXPECT_TRUE(QFile::exists(written));
  }
  EXPECT_FALSE(QFile::exists(written));
  QFile::remove(running);

  // The user's own file has a line: nothing of ours, the environment as it is.
  const TClientProgramEnvironment alice =
      ClientProgramEnvironment({"h", "5432", "db", "alice", "pw", {}});
  EXPECT_TRUE(alice.PasswordFile().isEmpty());
  EXPECT_EQ(alice.Environment.value("PGPASSFILE"), path);
  EXPECT_EQ(alice.Environment.value("PGPASSWORD"), "inherited");
  // Without a password of the connection nothing is added either.
  const TClientProgramEnvironment none =
      ClientProgramEnvironment({"h", "5432", "db", "bob", "", {}});
  EXPECT_TRUE(none.PasswordFile().isEmpty());
  EXPECT_EQ(none.Environment.value("PGPASSWORD"), "inherited");
  EXPECT_FALSE(none.Environment.contains("PGSSLMODE"));
  // A line break cannot stand in a password file.
  EXPECT_THROW(ClientProgramEnvironment({"h", "5432", "db", "bob", "a\nb", {}}), Exception);
}

// A password file that a run of the program left when the program crashed goes when the
// program next starts, before any backup; one of a program still running stays.
TEST(ClientProgram, AStalePasswordFileGoesWhenTheProgramStarts) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  ASSERT_FALSE(folder.isEmpty());
  const auto [stale, running] = leavePasswordFiles(folder);
  { TqosubUnit start; }
  EXPECT_FALSE(QFile::exists(stale));
  EXPECT_TRUE(QFile::exists(running));
  QFile::remove(running);
}
