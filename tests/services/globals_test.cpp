// Start and end of the services unit: folders, registry, lists, and the PostgreSQL folder.
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The result has no slash at its end, so callers append parts that begin with one, as in root() +
// "/new/docs".
QString root() {
  return tvxtest::currentEnvironment().root();
}

// QSaveFile does not create missing folders, so the parents are made first. The data goes to a
// temporary file that replaces the target only on commit. A failed ASSERT leaves only this helper;
// the calling test goes on.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
  ASSERT_TRUE(f.commit());
}

// setPermissions replaces the whole set of rights, so the script ends up readable, writable and
// executable for its owner only.
void makeProgram(const QString& path) {
  writeFile(path, "#!/bin/sh\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

TEST(ServicesUnit, StartFindsAndCreatesTheFolders) {
  const QString docs = root() + "/new/docs";  // missing: created with its parents
  // The variable has to be set before the unit is built, because the constructor is what fills the
  // folder globals.
  qputenv("TARVENIX_DOCUMENTS_DIR", docs.toUtf8());
  {
    TqosubUnit unit;
    // ASSERT rather than EXPECT: the next line goes through this pointer.
    ASSERT_NE(AppRegistry, nullptr);
    EXPECT_EQ(AppRegistry->RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(ProgramDir, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(DocumentsDir, docs + "/");
    EXPECT_EQ(ProgramDataDir, tvxtest::currentEnvironment().dataDir());
    for (const QString& dir : {ProgramDir, DocumentsDir, ProgramDataDir}) {
      EXPECT_TRUE(dir.endsWith('/')) << dir.toStdString();
      EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    }
    EXPECT_FALSE(OSVersionInfo.ProductName.isEmpty());
    EXPECT_GT(OSVersionInfo.MajorVersion, 0);
    // The globals are shared by the whole process, so a second unit is refused while the first one
    // lives.
    EXPECT_THROW(TqosubUnit second, std::logic_error);
  }
  // The inner block has ended here, and the unit's destructor has reset the globals.
  EXPECT_EQ(AppRegistry, nullptr);
  EXPECT_TRUE(DocumentsDir.isEmpty());
}

TEST(ServicesUnit, DataFolderDefaultsBelowXdgData) {
  // Without this, the data folder named by the variable would be used and XDG_DATA_HOME would not
  // decide.
  qunsetenv("TARVENIX_DATA_DIR");
  qputenv("XDG_DATA_HOME", (root() + "/xdg-data").toUtf8());
  TqosubUnit unit;
  EXPECT_EQ(ProgramDataDir, root() + "/xdg-data/QZT19R/");
  EXPECT_TRUE(QFileInfo(ProgramDataDir).isDir());
}

TEST(ServicesUnit, FoldersThatCannotBeMadeFallBackToTheProgramFolder) {
  // No folder can be created below a plain file, whatever rights the user has, so both paths fail
  // reliably.
  writeFile(root() + "/plain-file", "x");
  qputenv("TARVENIX_DOCUMENTS_DIR", (root() + "/plain-file/docs").toUtf8());
  qputenv("TARVENIX_DATA_DIR", (root() + "/plain-file/data").toUtf8());
  TqosubUnit unit;
  EXPECT_EQ(DocumentsDir, ProgramDir);
  EXPECT_EQ(ProgramDataDir, ProgramDir);
}

TEST(ServicesUnit, EndClearsListsAndRecords) {
  {
    TqosubUnit unit;
    TEditorProp prop;
    LoadSettings(prop, {});
    // Added by hand, so that the empty list after the block shows that it was cleared.
    SQLHistoryList << "SQLLOG1.SQL";
    EXPECT_TRUE(AppOption.ShowLevel0);
    EXPECT_FALSE(ReserveWordList.isEmpty());
  }
  EXPECT_FALSE(AppOption.ShowLevel0);
  EXPECT_TRUE(AppOption.TempDir.isEmpty());
  EXPECT_TRUE(SQLHistoryList.isEmpty());
  EXPECT_TRUE(ReserveWordList.isEmpty());
}

// Versions compare as numbers: as text "9.6" would sort after "10". Folder 16 has no pg_dump and
// "common" is no version, so 10 wins.
TEST(PostgreSQLLocation, NewestInstallationThenSearchPath) {
  const QString lib = root() + "/lib/postgresql";
  makeProgram(lib + "/9.6/bin/pg_dump");
  makeProgram(lib + "/10/bin/pg_dump");
  QDir().mkpath(lib + "/16/bin");  // no pg_dump: not an installation
  makeProgram(lib + "/common/bin/pg_dump");
  makeProgram(root() + "/opt/pg/bin/pg_dump");
  // The first entry of the search path does not exist and must be skipped. A hit in /opt/pg/bin
  // gives the folder above bin, /opt/pg.
  const QString path = root() + "/nothing:" + root() + "/opt/pg/bin";

  EXPECT_EQ(FindPostgreSQLInstallation(lib, path), lib + "/10");
  EXPECT_EQ(FindPostgreSQLInstallation(root() + "/none", path), root() + "/opt/pg");
  EXPECT_EQ(FindPostgreSQLInstallation(root() + "/none", root() + "/nothing"), "");
}

TEST(PostgreSQLLocation, MachineRegistryFirstAndReadOnce) {
  const QByteArray machine =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PostgreSQL]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PostgreSQL Global Development Group\\PostgreSQL]\n"
      "\"Location\"=\"/opt/from-registry\"\n";
  writeFile(TRegistry::MachineRegistryFile(), machine);
  TqosubUnit unit;
  ReadPostgreSQLLocation();
  EXPECT_EQ(PostgreSQLLocation, "/opt/from-registry");

  // The file now names another folder, but the location is already set, so the second call leaves
  // it as it was.
  QByteArray changed = machine;
  changed.replace("from-registry", "changed");
  writeFile(TRegistry::MachineRegistryFile(), changed);
  ReadPostgreSQLLocation();
  EXPECT_EQ(PostgreSQLLocation, "/opt/from-registry");
}

TEST(PostgreSQLLocation, WithoutTheFirstKeyTheInstalledServerIsFound) {
  // The value alone is not enough: "\SOFTWARE\PostgreSQL" must exist as well.
  writeFile(TRegistry::MachineRegistryFile(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PostgreSQL Global Development Group\\PostgreSQL]\n"
            "\"Location\"=\"/opt/from-registry\"\n");
  TqosubUnit unit;
  // With the first key missing the registry value is ignored and the search for an installed
  // server takes over.
  ReadPostgreSQLLocation();
  EXPECT_NE(PostgreSQLLocation, "/opt/from-registry");
  // This machine has PostgreSQL 15 installed for the tests.
  EXPECT_TRUE(QFileInfo(PostgreSQLLocation + "/bin/pg_dump").isExecutable())
      << PostgreSQLLocation.toStdString();
}
