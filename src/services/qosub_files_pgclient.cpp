/*
 * Finds a PostgreSQL client program able to serve a given server and builds the environment it
 * logs on with. ProposeClientProgram drives the search: it gathers folders, runs what it finds
 * there with "--version", and compares major releases, where version 0 stands for unknown
 * throughout. ClientProgramEnvironment handles the log-on: it first asks PasswordFileHasEntry
 * whether libpq would find a password by itself, and otherwise writes a temporary password file.
 * That file belongs to the returned object, so the object has to outlive the program's run. The
 * process number in the file's name lets a later run recognise leftovers.
 */
#include "services/qosub_files_pgclient.h"

#include "services/qosub_globals.h"

#include "platform/db/conninfo.h"

#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVersionNumber>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Long enough for a program started from a slow disk; a program that never answers is not one
// of those we look for.
constexpr int kVersionTimeoutMs = 10000;

// A folder usually carries the execute bit as well, so isFile has to hold too. QFileInfo follows
// symbolic links, so a link to a program counts as one.
bool isProgram(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && fi.isExecutable();
}

// One field of a password-file line against Value, as libpq compares them: "*" matches
// anything, a backslash takes the next character as it is, the field ends at ":". Gives the
// position after the field's ":" on a match, -1 otherwise.
qsizetype matchPasswordField(const QString& Line, qsizetype From, const QString& Value) {
  // The star is a wildcard only when it is the whole field; "*x:" goes on to the literal
  // comparison below.
  if (Line.mid(From, 2) == QLatin1String("*:")) return From + 2;
  qsizetype i = From;
  qsizetype v = 0;
  while (i < Line.size() && Line.at(i) != u':') {
    // Skipping the backslash here keeps an escaped ":" from ending the field: `a\:b:` against
    // "a:b" stops at the last colon and gives 5. A backslash that ends the line is compared as
    // itself.
    if (Line.at(i) == u'\\' && i + 1 < Line.size()) ++i;
    if (v >= Value.size() || Line.at(i) != Value.at(v)) return -1;
    ++i;
    ++v;
  }
  // Both sides must be used up: "local:" does not match "localhost", and a field without its
  // closing ":" matches nothing.
  if (i >= Line.size() || v != Value.size()) return -1;
  return i + 1;
}

// The password files of this program are named after the process that wrote them.
const QString kPassFilePrefix = QStringLiteral("tarvenix-pgpass-");

// The password files a process of this program left when it ended before it could remove them.
void removeStalePassFiles(const QString& folder) {
  const QDir dir(folder);
  for (const QString& name : dir.entryList({kPassFilePrefix + QStringLiteral("*")}, QDir::Files)) {
    bool number = false;
    // "tarvenix-pgpass-4711-Ab12Cd" gives 4711. The name has to keep the form
    // ClientProgramEnvironment builds, or leftovers are no longer recognised.
    const qint64 pid = name.mid(kPassFilePrefix.size()).section(u'-', 0, 0).toLongLong(&number);
    // A file of this very process may be in use by a client program still running.
    if (!number || pid == QCoreApplication::applicationPid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it exists
    // under another user, so ESRCH alone counts as gone.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    QFile::remove(dir.filePath(name));
  }
}

// A password as a password-file line keeps it: a backslash before ":" and "\".
QByteArray passFileField(const QString& value) {
  QByteArray out;
  // Working on UTF-8 bytes cannot split a character: the bytes of a multi-byte one are all above
  // 0x7F and never equal ":" or a backslash. `a:b\c` becomes `a\:b\\c`.
  for (const char c : value.toUtf8()) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Goes through all the folders listed, not just the one a new file would go to, because an earlier
// run may have used another.
void RemoveStalePasswordFiles() {
  for (const QString& folder : fd::PrivateFileFolders())
    if (fd::IsPrivateFolder(folder)) removeStalePassFiles(folder);
}

int ParseClientProgramVersion(const QString& Text) {
  // "pg_dump (PostgreSQL) 15.4 (Debian 15.4-1)": the first number after the product name.
  static const QRegularExpression version(
      QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
  const QRegularExpressionMatch m = version.match(Text);
  if (!m.hasMatch()) return 0;
  // A group that took no part in the match is an empty text, which toInt turns into 0; so
  // "16beta1" has second and third 0, and "9.6.24" gives 90000 + 600 + 24.
  const int first = m.captured(1).toInt();
  const int second = m.captured(2).toInt();
  const int third = m.captured(3).toInt();
  // From release 10 on the major release is one number.
  if (first >= 10) return first * 10000 + second * 100;
  return first * 10000 + second * 100 + third;
}

int ClientProgramVersion(const QString& Path) {
  if (!isProgram(Path)) return 0;
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  // The version text is found on whichever channel the program writes it. Its exit code is not
  // looked at; the text alone decides.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(Path, {QStringLiteral("--version")}, QIODevice::ReadOnly);
  if (!process.waitForStarted(kVersionTimeoutMs)) return 0;
  if (!process.waitForFinished(kVersionTimeoutMs)) {
    process.kill();
    // The killed process must have ended before the QProcess object is destroyed at the return.
    process.waitForFinished(-1);
    return 0;
  }
  return ParseClientProgramVersion(QString::fromLocal8Bit(process.readAll()));
}

int MajorVersion(int Version) {
  // From 100000 (release 10) on, the last four digits are dropped, before that the last two. An
  // unknown version 0 stays 0, below every real release.
  return Version >= 100000 ? Version / 10000 * 10000 : Version / 100 * 100;
}

QString MajorVersionText(int Version) {
  if (Version >= 100000) return QString::number(Version / 10000);
  // 90624 gives 90624 / 10000 = 9 and 906 % 100 = 6, so "9.6".
  return QStringLiteral("%1.%2").arg(Version / 10000).arg(Version / 100 % 100);
}

QStringList ClientProgramFolders(const QString& Location, const QString& LibRoot,
                                 const QString& SearchPath) {
  QStringList folders;
  if (!Location.isEmpty()) folders << QDir(Location).filePath(QStringLiteral("bin"));

  static const QRegularExpression versionName(QStringLiteral("^\\d+(\\.\\d+)*$"));
  // Version numbers compare part by part as numbers, which puts 10 before 9.6; sorted as text,
  // "9.6" would come first.
  QList<QPair<QVersionNumber, QString>> majors;
  const QDir root(LibRoot);
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (versionName.match(name).hasMatch())
      majors.append(
          {QVersionNumber::fromString(name), root.filePath(name + QStringLiteral("/bin"))});
  std::stable_sort(majors.begin(), majors.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& major : majors) folders << major.second;

  folders << SearchPath.split(u':', Qt::SkipEmptyParts);

  // Each folder once, however it is spelt.
  QStringList unique;
  QSet<QString> seen;
  for (const QString& folder : folders) {
    const QFileInfo fi(folder);
    // The canonical path resolves links, so a folder and a link to it share one key. A folder that
    // does not exist has no canonical path and is keyed by its cleaned spelling; it stays in the
    // list and simply yields no program later.
    const QString key = fi.exists() ? fi.canonicalFilePath() : QDir::cleanPath(folder);
    if (seen.contains(key)) continue;
    seen.insert(key);
    unique << QDir::cleanPath(folder);
  }
  return unique;
}

QList<TClientProgram> InstalledClientPrograms(const QString& Name, const QStringList& Folders) {
  QList<TClientProgram> programs;
  for (const QString& folder : Folders) {
    const QString path = QDir(folder).filePath(Name);
    if (!isProgram(path)) continue;
    // Each program found is started once here, so the call blocks while they answer. One whose
    // version cannot be read is kept with version 0.
    programs.append({path, ClientProgramVersion(path)});
  }
  return programs;
}

std::optional<TClientProgram> ChooseClientProgram(int ServerVersion,
                                                  const QList<TClientProgram>& Installed) {
  // An unknown server version (0) gives 0 here, so every program with a known version qualifies
  // and the oldest major wins.
  const int needed = MajorVersion(ServerVersion);
  std::optional<TClientProgram> chosen;
  for (const TClientProgram& program : Installed) {
    if (program.Version == 0) continue;
    const int major = MajorVersion(program.Version);
    if (major < needed) continue;
    // Only majors are compared, and the strict "<" keeps the earlier of two equals. For a 15
    // server and installed 17, 15, 15, 13, the 17 is taken first, the first 15 replaces it, the
    // second does not, and 13 is skipped above.
    if (!chosen || major < MajorVersion(chosen->Version)) chosen = program;
  }
  return chosen;
}

QString ProposeClientProgram(const QString& Name, const QString& Current, int ServerVersion) {
  const bool currentIsFile = QFileInfo(Current).isFile();
  if (currentIsFile) {
    const int version = ClientProgramVersion(Current);
    // An unreadable version keeps Current, so the search below starts only when Current is no file
    // or is known to be too old.
    if (version == 0 || MajorVersion(version) >= MajorVersion(ServerVersion)) return Current;
  }
  ReadPostgreSQLLocation();
  const QList<TClientProgram> installed = InstalledClientPrograms(
      Name, ClientProgramFolders(PostgreSQLLocation, QStringLiteral("/usr/lib/postgresql"),
                                 qEnvironmentVariable("PATH")));
  if (const std::optional<TClientProgram> chosen = ChooseClientProgram(ServerVersion, installed))
    return chosen->Path;
  if (currentIsFile) return Current;
  // Version 0 sorts lowest, so an unreadable program is proposed only when no version could be
  // read. With nothing installed the result is cend and Current stays.
  const auto newest = std::max_element(
      installed.cbegin(), installed.cend(),
      [](const TClientProgram& a, const TClientProgram& b) { return a.Version < b.Version; });
  return newest != installed.cend() ? newest->Path : Current;
}

QString ClientProgramRefusal(const QString& Name, const QString& Path, int ServerVersion) {
  const int version = ClientProgramVersion(Path);
  // The same test as in ProposeClientProgram, so a program kept or chosen there as new enough is
  // not refused here.
  if (version == 0 || MajorVersion(version) >= MajorVersion(ServerVersion)) return QString();
  const QString needed = MajorVersionText(ServerVersion);
  return QStringLiteral(
             "使用ツールの %1 (PostgreSQL %2) はサーバー (PostgreSQL %3) "
             "より古いため使用できません。\r\n"
             "PostgreSQL %3 以降の %1 を使用ツールに選択して下さい。")
      .arg(Name, MajorVersionText(version), needed);
}

bool PsqlCanRestrict(const QString& Path) {
  if (!isProgram(Path)) return false;
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::MergedChannels);
  // The meta-commands' names are never translated; the text around them is left untranslated
  // too.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  environment.insert(QStringLiteral("PAGER"), QStringLiteral("cat"));
  process.setProcessEnvironment(environment);
  process.start(Path, {QStringLiteral("--help=commands")}, QIODevice::ReadOnly);
  if (!process.waitForStarted(kVersionTimeoutMs)) return false;
  if (!process.waitForFinished(kVersionTimeoutMs)) {
    process.kill();
    process.waitForFinished(-1);
    return false;
  }
  static const QRegularExpression listed(QStringLiteral("^\\s*\\\\restrict\\s"),
                                         QRegularExpression::MultilineOption);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
         listed.match(QString::fromLocal8Bit(process.readAll())).hasMatch();
}

QString RestrictKey() {
  static const QLatin1String alphabet(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
  QString key;
  // 48 draws from 62 characters make about 285 bits, taken from the operating system's random
  // source. The upper bound is exclusive, so the index stays inside the alphabet.
  for (int i = 0; i < 48; ++i)
    key += QChar(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
  return key;
}

bool PasswordFileHasEntry(const QString& PasswordFile, const QString& Host, const QString& Port,
                          const QString& Database, const QString& User) {
  QString path = PasswordFile;
  if (path.isEmpty()) path = qEnvironmentVariable("PGPASSFILE");
  if (path.isEmpty()) path = QDir::home().filePath(QStringLiteral(".pgpass"));
  const QFileInfo fi(path);
  // libpq reads only a plain file that no one but its owner can read or write.
  if (!fi.isFile()) return false;
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  // One bit for group or others is enough: mode 0640 is turned down, 0600 and 0400 pass.
  if (fi.permissions() & others) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;

  // libpq's names for an empty host and port. A socket folder is compared as it is written.
  const QString host = Host.isEmpty() ? QStringLiteral("localhost") : Host;
  const QString port = Port.isEmpty() ? QStringLiteral("5432") : Port;
  while (!file.atEnd()) {
    QString line = QString::fromLocal8Bit(file.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    // Each match gives the start of the next field, and after four the rest is the password.
    // "db1:5432:*:ann:pw" moves through 4, 9, 11 and 15, which is below the length 17, so there is
    // a password; without "pw" the length is 15 and the answer false.
    qsizetype at = 0;
    for (const QString& value : {host, port, Database, User}) {
      at = matchPasswordField(line, at, value);
      if (at < 0) break;
    }
    if (at < 0) continue;
    // The first matching line decides; an empty password there counts as none.
    return at < line.size();
  }
  return false;
}

namespace services {

// These members are defaulted here because destroying the unique_ptr needs the full QTemporaryFile
// type, which the header only declares.
TClientProgramEnvironment::TClientProgramEnvironment() = default;
TClientProgramEnvironment::~TClientProgramEnvironment() = default;
TClientProgramEnvironment::TClientProgramEnvironment(TClientProgramEnvironment&&) noexcept =
    default;
TClientProgramEnvironment& TClientProgramEnvironment::operator=(
    TClientProgramEnvironment&&) noexcept = default;

QString TClientProgramEnvironment::PasswordFile() const {
  return file_ ? file_->fileName() : QString();
}

// A file adopted earlier is destroyed by the assignment, and QTemporaryFile then removes it from
// disk.
void TClientProgramEnvironment::AdoptPasswordFile(std::unique_ptr<QTemporaryFile> File) {
  file_ = std::move(File);
}

}  // namespace services

TClientProgramEnvironment ClientProgramEnvironment(const TClientLogon& Logon) {
  TClientProgramEnvironment out;
  out.Environment = QProcessEnvironment::systemEnvironment();
  const struct {
    const char* name;
    const QString& value;
  } tls[] = {{"PGSSLMODE", Logon.Tls.Mode},
             {"PGSSLROOTCERT", Logon.Tls.RootCert},
             {"PGSSLCERT", Logon.Tls.Cert},
             {"PGSSLKEY", Logon.Tls.Key}};
  for (const auto& setting : tls)
    if (!setting.value.isEmpty())
      out.Environment.insert(QLatin1String(setting.name), setting.value);

  // On this return an inherited PGPASSWORD or PGPASSFILE stays in force.
  if (Logon.Password.isEmpty() ||
      PasswordFileHasEntry(QString(), Logon.Host, Logon.Port, Logon.Database, Logon.User))
    return out;
  if (Logon.Password.contains(u'\n') || Logon.Password.contains(u'\r'))
    throw Exception(QStringLiteral(
        "パスワードに改行が含まれているため、パスワードファイルでプログラムに渡せません。"));
  const QString folder = fd::PrivateFileFolder();
  removeStalePassFiles(folder);
  // QTemporaryFile replaces the X's with random characters, so several runs of one process get
  // separate files. If a step below throws, the unique_ptr removes the unfinished file.
  auto file = std::make_unique<QTemporaryFile>(
      QDir(folder).filePath(kPassFilePrefix + QString::number(QCoreApplication::applicationPid()) +
                            QStringLiteral("-XXXXXX")));
  // The file is the program's alone: every server, port, database and user take the password.
  if (!file->open() || !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file->write("*:*:*:*:" + passFileField(Logon.Password) + "\n") < 0 || !file->flush())
    throw Exception(QStringLiteral("パスワードファイルを作成できません。\n") + file->errorString());
  // Closing does not remove the file; that happens when the object is destroyed.
  file->close();
  out.Environment.insert(QStringLiteral("PGPASSFILE"), file->fileName());
  out.Environment.remove(QStringLiteral("PGPASSWORD"));
  out.AdoptPasswordFile(std::move(file));
  return out;
}
