// The settings registry: names, types, the .reg file, sharing and recovery from a broken file.
#include "platform/registry/registry.h"
#include "support/filemodes.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <cmath>
#include <functional>

namespace {

QString regFile() {
  return tvxtest::currentEnvironment().registryFile();
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file the way another program would: a new file renamed over the old one.
void writeAsOtherProcess(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
  ASSERT_TRUE(f.commit());
}

QStringList brokenCopies() {
  const QFileInfo fi(regFile());
  return QDir(fi.absolutePath()).entryList({fi.fileName() + ".broken-*"}, QDir::Files);
}

}  // namespace

TEST(Registry, NamesAreCaseInsensitiveAndKeepTheirCase) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Morvane\\QZT19R", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Morvane\\QZT19R");
  reg.WriteInteger("TreeSort", 1);
  reg.WriteInteger("TREESORT", 2);  // the same value: updated, name kept
  EXPECT_EQ(reg.GetValueNames(), QStringList{"TreeSort"});
  EXPECT_EQ(reg.ReadInteger("treesort"), 2);
  EXPECT_TRUE(reg.ValueExists("tReEsOrT"));
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\morvane", false));
  EXPECT_EQ(reg.GetKeyNames(), QStringList{"QZT19R"});
  // Relative to the open key; a second spelling of an existing key creates nothing new.
  ASSERT_TRUE(reg.OpenKey("qzt19r", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\morvane\\qzt19r");
  EXPECT_EQ(reg.ReadInteger("TreeSort"), 2);
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("\\software\\MORVANE\\Qzt19r"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Other"));
  EXPECT_FALSE(reg.OpenKey("\\Software\\Other", false));
}

TEST(Registry, SubKeysInCaseInsensitiveOrderValuesInCreationOrder) {
  TRegistry reg;
  for (const char* k : {"gamma", "Beta", "alpha", "ALPHA2", "beta"})
    ASSERT_TRUE(reg.OpenKey(QString("\\Order\\") + k, true));
  ASSERT_TRUE(reg.OpenKey("\\Order", false));
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{"alpha", "ALPHA2", "Beta", "gamma"}));
  for (const char* v : {"z", "A", "m"}) reg.WriteString(v, "x");
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"z", "A", "m"}));
  EXPECT_TRUE(reg.DeleteValue("a"));
  EXPECT_FALSE(reg.DeleteValue("a"));
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"z", "m"}));
}

TEST(Registry, ReadsOfMissingValuesOrAnotherKindThrow) {
  TRegistry reg;
  EXPECT_THROW(reg.ReadString("x"), ERegistryException);  // no key open
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
  ASSERT_TRUE(reg.OpenKey("\\T", true));
  reg.WriteString("s", "12");
  reg.WriteInteger("i", 1);
  reg.WriteBinaryData("b4", QByteArray(4, '\1'));
  reg.WriteFloat("f", 1.5);
  reg.WriteMultiString("m", {"a"});

  struct Case {
    const char* what;
    std::function<void()> read;
  };
  const std::vector<Case> throwing = {
      {"missing string", [&] { reg.ReadString("none"); }},
      {"missing integer", [&] { reg.ReadInteger("none"); }},
      {"integer from text", [&] { reg.ReadInteger("s"); }},
      {"bool from text", [&] { reg.ReadBool("s"); }},
      {"string from integer", [&] { reg.ReadString("i"); }},
      {"float of four bytes", [&] { reg.ReadFloat("b4"); }},
      {"date-time of four bytes", [&] { reg.ReadDateTime("b4"); }},
      {"binary from integer", [&] { reg.ReadBinaryData("i"); }},
      {"multi-string from text", [&] { reg.ReadMultiString("s"); }},
      {"currency from integer", [&] { reg.ReadCurrency("i"); }},
  };
  for (const Case& c : throwing) EXPECT_THROW(c.read(), ERegistryException) << c.what;

  EXPECT_EQ(reg.GetDataType("s"), rdString);
  EXPECT_EQ(reg.GetDataType("i"), rdInteger);
  EXPECT_EQ(reg.GetDataType("f"), rdBinary);
  EXPECT_EQ(reg.GetDataType("m"), rdMultiString);
  EXPECT_EQ(reg.GetDataType("none"), rdUnknown);
  // Names the file cannot hold are refused, not mangled.
  EXPECT_THROW(reg.WriteString("two\nlines", "x"), ERegistryException);
}

TEST(Registry, EveryKindSurvivesTheFile) {
  const QString tricky = "C:\\dir\\\"quoted\" ＭＳ ゴシック\r\nline 2\ttab\\";
  QByteArray bytes;
  for (int i = 0; i < 300; ++i) bytes.append(static_cast<char>(i));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\日本語 キー\\A\"b", true));
    reg.WriteString("", "default value");
    reg.WriteString("plain", "C:\\dir\\\"q\"");
    reg.WriteString("tricky", tricky);
    reg.WriteString("empty", "");
    reg.WriteString("名前 \"with\" \\", "値");
    reg.WriteInteger("negative", -2);
    reg.WriteBool("two", true);
    reg.WriteBinaryData("bytes", bytes);
    reg.WriteBinaryData("nothing", QByteArray());
    reg.WriteMultiString("multi", {"一", "two words", "C:\\x"});
    reg.WriteFloat("float", -1234.5678);
    reg.WriteDateTime("when", 45000.75);
    reg.CloseKey();
  }
  const QString text = QString::fromUtf8(readAll(regFile()));
  EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\n"));
  EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\日本語 キー\\A\"b]\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("@=\"default value\"\n"));
  EXPECT_TRUE(text.contains("\"plain\"=\"C:\\\\dir\\\\\\\"q\\\"\"\n"));
  EXPECT_TRUE(text.contains("\"negative\"=dword:fffffffe\n"));
  EXPECT_TRUE(text.contains("\"tricky\"=hex(1):"));
  for (const QString& line : text.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();

  // A fresh start: nothing of the first store is left in memory.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\日本語 キー\\a\"B"));
  EXPECT_EQ(reg.ReadString(""), "default value");
  EXPECT_EQ(reg.ReadString("plain"), "C:\\dir\\\"q\"");
  EXPECT_EQ(reg.ReadString("tricky"), tricky);
  EXPECT_EQ(reg.ReadString("empty"), "");
  EXPECT_EQ(reg.ReadString("名前 \"with\" \\"), "値");
  EXPECT_EQ(reg.ReadInteger("negative"), -2);
  EXPECT_TRUE(reg.ReadBool("two"));
  EXPECT_EQ(reg.ReadBinaryData("bytes"), bytes);
  EXPECT_EQ(reg.ReadBinaryData("nothing"), QByteArray());
  EXPECT_EQ(reg.ReadMultiString("multi"), (QStringList{"一", "two words", "C:\\x"}));
  EXPECT_EQ(reg.ReadFloat("float"), -1234.5678);
  EXPECT_EQ(reg.ReadDateTime("when"), 45000.75);
  EXPECT_EQ(reg.GetValueNames().first(), "");  // creation order kept through the file
  EXPECT_THROW(reg.WriteString("plain", "x"), ERegistryException);  // opened read-only
}

TEST(Registry, ReadsAWindowsExport) {
  // UTF-16LE with byte-order mark, CR LF, wrapped hex data and a deletion, as regedit writes.
  const QString text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R]\r\n"
      "\"TreeSort\"=dword:00000001\r\n"
      "\"DataFontName\"=\"ＭＳ ゴシック\"\r\n"
      "\"AlertLogPas\"=hex(7):61,00,00,00,62,00,\\\r\n"
      "  00,00,00,00\r\n"
      "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
      "\"Gone\"=\"x\"\r\n"
      "\"Gone\"=-\r\n"
      "; a comment\r\n"
      "\"LastAutoSave\"=hex:00,00,00,00,00,00,f0,3f\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R\\Old]\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R\\Old]\r\n";
  QByteArray data("\xFF\xFE", 2);
  for (QChar c : text) {
    data.append(static_cast<char>(c.unicode() & 0xFF));
    data.append(static_cast<char>(c.unicode() >> 8));
  }
  writeAsOtherProcess(regFile(), data);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Morvane\\QZT19R", false));
  EXPECT_EQ(reg.ReadInteger("TreeSort"), 1);
  EXPECT_EQ(reg.ReadString("DataFontName"), "ＭＳ ゴシック");
  EXPECT_EQ(reg.ReadMultiString("AlertLogPas"), (QStringList{"a", "b"}));
  EXPECT_EQ(reg.GetDataType("Path"), rdExpandString);
  EXPECT_EQ(reg.ReadString("Path"), "%HOME%");
  EXPECT_FALSE(reg.ValueExists("Gone"));
  EXPECT_EQ(reg.ReadFloat("LastAutoSave"), 1.0);
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());
  EXPECT_TRUE(brokenCopies().isEmpty());
  EXPECT_EQ(TakeRegistryWarning(), "");
}

TEST(Registry, WritesAtomicallyWithMode0600OnlyWhenSomethingChanged) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\K", true));
  EXPECT_FALSE(QFileInfo::exists(regFile()));  // nothing is written before the close
  reg.WriteString("a", "1");
  reg.CloseKey();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(regFile()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const ino_t first = st.st_ino;

  ASSERT_TRUE(reg.OpenKey("\\K", true));
  EXPECT_EQ(reg.ReadString("a"), "1");
  reg.CloseKey();  // nothing changed: the file stays as it is
  ASSERT_EQ(::stat(QFile::encodeName(regFile()).constData(), &st), 0);
  EXPECT_EQ(st.st_ino, first);

  ASSERT_TRUE(reg.OpenKey("\\K", true));
  reg.WriteString("a", "2");
  reg.CloseKey();
  ASSERT_EQ(::stat(QFile::encodeName(regFile()).constData(), &st), 0);
  EXPECT_NE(st.st_ino, first);  // replaced by rename, never rewritten in place
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QFileInfo fi(regFile());
  EXPECT_EQ(QDir(fi.absolutePath()).entryList(QDir::Files), (QStringList{fi.fileName()}));
}

TEST(Registry, ObjectsOfOneProcessShareTheirWrites) {
  TRegistry a, b;
  ASSERT_TRUE(a.OpenKey("\\Shared", true));
  a.WriteInteger("n", 7);
  ASSERT_TRUE(b.OpenKey("\\Shared", false));
  EXPECT_EQ(b.ReadInteger("n"), 7);  // before a has closed its key

  // A key deleted through one object is gone for the other, which can no longer write to it.
  EXPECT_TRUE(a.DeleteKey("\\Shared"));
  EXPECT_FALSE(b.ValueExists("n"));
  EXPECT_THROW(b.WriteInteger("n", 8), ERegistryException);
}

TEST(Registry, PicksUpAndKeepsAnotherProcessWrites) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mine", true));
  reg.WriteString("mine", "1");
  reg.CloseKey();

  QByteArray other = readAll(regFile());
  other += "[HKEY_CURRENT_USER\\Software\\Theirs]\n\"theirs\"=\"2\"\n";
  writeAsOtherProcess(regFile(), other);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Theirs", false));  // seen on the next open
  EXPECT_EQ(reg.ReadString("theirs"), "2");

  // A change of ours still pending while the other process writes: both are kept.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mine", false));
  reg.WriteString("pending", "3");
  other += "\"later\"=\"4\"\n";
  writeAsOtherProcess(regFile(), other);
  reg.CloseKey();

  TRegistry check;
  ASSERT_TRUE(check.OpenKey("\\Software\\Mine", false));
  EXPECT_EQ(check.ReadString("mine"), "1");
  EXPECT_EQ(check.ReadString("pending"), "3");
  ASSERT_TRUE(check.OpenKey("\\Software\\Theirs", false));
  EXPECT_EQ(check.ReadString("later"), "4");
}

TEST(Registry, ABrokenFileIsKeptAsideAndItsReadablePartUsed) {
  const QByteArray broken =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Good]\n"
      "\"a\"=\"kept\"\n"
      "\"b\"=dword:zz\n"
      "this line is garbage\n"
      "\"c\"=hex:01,0g\n"
      "[HKEY_CURRENT_USER\\Software\\Unclosed\n"
      "\"d\"=dword:00000004\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
      "[HKEY_CURRENT_USER\\Software\\Good\\Child]\n"
      "\"e\"=\"also kept\"\n";
  writeAsOtherProcess(regFile(), broken);

  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Good", false));
    EXPECT_EQ(reg.ReadString("a"), "kept");
    EXPECT_FALSE(reg.ValueExists("b"));
    EXPECT_FALSE(reg.ValueExists("c"));
    EXPECT_FALSE(reg.ValueExists("d"));  // its section header was unreadable
    ASSERT_TRUE(reg.OpenKey("Child", false));
    EXPECT_EQ(reg.ReadString("e"), "also kept");
  }
  const QStringList copies = brokenCopies();
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readAll(QFileInfo(regFile()).absolutePath() + "/" + copies.first()), broken);
  const QString warning = TakeRegistryWarning();
  EXPECT_TRUE(warning.contains(copies.first())) << warning.toStdString();
  EXPECT_TRUE(warning.contains("5 行目")) << warning.toStdString();
  EXPECT_EQ(TakeRegistryWarning(), "");  // handed out once

  // What was read is now the file, and it reads cleanly.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Good", false));
  EXPECT_EQ(reg.ReadString("a"), "kept");
  EXPECT_EQ(TakeRegistryWarning(), "");
  EXPECT_EQ(brokenCopies().size(), 1);
}

// An empty settings file is what a write cut off by a full disk left behind, never a file the
// program writes: it is kept aside and the user is told, not taken silently for a first start.
TEST(Registry, AnEmptyFileIsKeptAsideAndTheUserIsTold) {
  writeAsOtherProcess(regFile(), "");
  {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Good", false));
  }
  const QStringList copies = brokenCopies();
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readAll(QFileInfo(regFile()).absolutePath() + "/" + copies.first()), "");
  const QString warning = TakeRegistryWarning();
  EXPECT_TRUE(warning.contains(regFile()) && warning.contains("内容が空です"))
      << warning.toStdString();
}

TEST(Registry, BinaryGarbageNeverCrashes) {
  QByteArray junk;
  for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919 + 13) % 256));
  writeAsOtherProcess(regFile(), junk);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Fresh", true));
  reg.WriteInteger("x", 1);
  reg.CloseKey();
  EXPECT_EQ(brokenCopies().size(), 1);
  EXPECT_FALSE(TakeRegistryWarning().isEmpty());
}

TEST(Registry, MachineHiveIsReadFromItsOwnFileAndNeverWritten) {
  const QString machine = TRegistry::MachineRegistryFile();
  EXPECT_EQ(QFileInfo(machine).absolutePath(), QFileInfo(regFile()).absolutePath());
  EXPECT_EQ(QFileInfo(machine).fileName(), "registry-machine.reg");
  const QByteArray text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PostgreSQL Global Development Group\\PostgreSQL]\n"
      "\"Location\"=\"/opt/pgsql\"\n";
  writeAsOtherProcess(machine, text);

  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\New", true));
  ASSERT_TRUE(reg.OpenKey("\\software\\postgresql global development group\\PostgreSQL", true));
  EXPECT_EQ(reg.ReadString("Location"), "/opt/pgsql");
  EXPECT_THROW(reg.WriteString("Location", "/x"), ERegistryException);
  EXPECT_FALSE(reg.DeleteKey("\\SOFTWARE"));
  reg.CloseKey();
  EXPECT_EQ(readAll(machine), text);

  // The user hive does not see the machine's keys.
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\PostgreSQL Global Development Group"));
}

TEST(Registry, DeleteKeyRemovesEverythingBelow) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Root\\A\\B\\C", true));
  reg.WriteString("v", "x");
  ASSERT_TRUE(reg.OpenKey("\\Root\\A2", true));
  ASSERT_TRUE(reg.OpenKey("\\Root", false));
  EXPECT_TRUE(reg.DeleteKey("a"));  // relative to the open key, any case
  EXPECT_FALSE(reg.DeleteKey("A"));
  EXPECT_EQ(reg.GetKeyNames(), QStringList{"A2"});
  reg.CloseKey();
  EXPECT_FALSE(reg.KeyExists("\\Root\\A\\B\\C"));
  EXPECT_FALSE(reg.DeleteKey("\\"));  // the hive itself stays
  EXPECT_FALSE(QString::fromUtf8(readAll(regFile())).contains("\\Root\\A\\"));
}

TEST(Registry, FileLocationFollowsTheEnvironment) {
  EXPECT_EQ(TRegistry::UserRegistryFile(), regFile());
  const QByteArray saved = qgetenv("TARVENIX_REGISTRY");
  qunsetenv("TARVENIX_REGISTRY");
  EXPECT_EQ(TRegistry::UserRegistryFile(),
            qEnvironmentVariable("XDG_CONFIG_HOME") + "/tarvenix/registry.reg");
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(TRegistry::UserRegistryFile(), QDir::homePath() + "/.config/tarvenix/registry.reg");
  qputenv("TARVENIX_REGISTRY", saved);
}

// Settings hold scrambled passwords: the program's settings folder and every file of them are
// the owner's alone, the copy of a damaged file too, whatever modes an earlier version left.
TEST(Registry, TheSettingsFolderAndItsFilesAreTheOwnersAlone) {
  using tvxtest::fileMode;
  const tvxtest::UsualUmask umask;
  const QString root = tvxtest::currentEnvironment().root();
  const auto write = [] {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Saved", true));
    reg.WriteString("Password", "scrambled");
    reg.CloseKey();
  };
  {
    const tvxtest::ScopedVariable own("TARVENIX_REGISTRY", std::nullopt);
    const QString file = TRegistry::DefaultUserRegistryFile();
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_TRUE(file.startsWith(root + "/config/"));
    write();
    EXPECT_EQ(fileMode(folder), "0700");
    EXPECT_EQ(fileMode(file), "0600");

    // An earlier version's folder, open to all, with a file readable by all: only read.
    ASSERT_TRUE(tvxtest::setFileMode(folder, 0755));
    ASSERT_TRUE(tvxtest::setFileMode(file, 0644));
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("\\Software\\Saved", false));
      EXPECT_EQ(reg.ReadString("Password"), "scrambled");
    }
    EXPECT_EQ(fileMode(file), "0600");
    // Damaged, readable by all: the copy kept aside is the owner's alone, as the new file is.
    writeAsOtherProcess(file, "garbage\n\"Password\"=\"scrambled\"\n");
    ASSERT_TRUE(tvxtest::setFileMode(file, 0644));
    write();
    EXPECT_EQ(fileMode(folder), "0700");
    EXPECT_EQ(fileMode(file), "0600");
    const QStringList copies =
        QDir(folder).entryList({QFileInfo(file).fileName() + ".broken-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fileMode(folder + "/" + copies.first()), "0600");
    TakeRegistryWarning();
  }
  // A file named from outside: a folder that is there keeps its modes, those made for it are
  // the owner's.
  const QString shared = root + "/shared";
  QDir().mkpath(shared);
  ASSERT_TRUE(tvxtest::setFileMode(shared, 0755));
  const tvxtest::ScopedVariable elsewhere("TARVENIX_REGISTRY",
                                          (shared + "/made/registry.reg").toUtf8());
  write();
  EXPECT_EQ(fileMode(shared), "0755");
  EXPECT_EQ(fileMode(shared + "/made"), "0700");
  EXPECT_EQ(fileMode(shared + "/made/registry.reg"), "0600");
}
