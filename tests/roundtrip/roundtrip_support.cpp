#include "roundtrip/roundtrip_support.h"

#include "support/pgtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tvxtest::roundtrip {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Lines that differ between two dumps of equal databases, or between two runs of the program.
bool IsHeaderLine(const std::string& line) {
  static const char* const prefixes[] = {
      "\\restrict ",          "\\unrestrict ",          "-- Dumped from database version",
      "-- Dumped by pg_dump", "-- PostgreSQL database", "-- TOC entry ",
      "-- Dependencies:",     "-- Started on",          "-- Completed on",
  };
  for (const char* prefix : prefixes)
    if (StartsWith(line, prefix)) return true;
  return line == "--";
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

void TrimBlankLines(std::vector<std::string>& lines) {
  while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
  size_t first = 0;
  while (first < lines.size() && Trimmed(lines[first]).empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + long(first));
}

// "Name: N; Type: T; Schema: S; Owner: O" as the key "T S.N" and the owner. A name may hold
// "; " itself, so the fields are found from the right.
void ParseHeader(const std::string& header, std::string& key, std::string& owner) {
  const std::string body = header.substr(std::string("-- Name: ").size());
  const auto ownerAt = body.rfind("; Owner: ");
  const auto schemaAt = body.rfind("; Schema: ", ownerAt);
  const auto typeAt = body.rfind("; Type: ", schemaAt);
  if (ownerAt == std::string::npos || schemaAt == std::string::npos ||
      typeAt == std::string::npos) {
    key = body;
    return;
  }
  const std::string name = body.substr(0, typeAt);
  const std::string type = body.substr(typeAt + 8, schemaAt - typeAt - 8);
  const std::string schema = body.substr(schemaAt + 10, ownerAt - schemaAt - 10);
  owner = body.substr(ownerAt + 9);
  key = type + " " + schema + " / " + name;
}

}  // namespace

TDump ParseSchemaDump(const std::string& Text) {
  TDump dump;
  std::vector<std::string> lines;
  std::string key = "(preamble)";
  const auto finish = [&](std::vector<std::string>& carried) {
    // The SET lines before the next header belong to the entry they prepare.
    while (!lines.empty() && (Trimmed(lines.back()).empty() || StartsWith(lines.back(), "SET ")))
      if (StartsWith(lines.back(), "SET ")) {
        carried.insert(carried.begin(), lines.back());
        lines.pop_back();
      } else {
        lines.pop_back();
      }
    TrimBlankLines(lines);
    if (!lines.empty() || key != "(preamble)") dump.push_back({key, JoinLines(lines)});
  };
  for (const std::string& line : SplitLines(Text)) {
    if (IsHeaderLine(line)) continue;
    if (StartsWith(line, "-- Name: ")) {
      std::vector<std::string> carried;
      finish(carried);
      std::string owner;
      ParseHeader(line, key, owner);
      lines = carried;
      if (!owner.empty()) lines.insert(lines.begin(), "-- Owner: " + owner);
      continue;
    }
    lines.push_back(line);
  }
  std::vector<std::string> rest;
  finish(rest);
  return dump;
}

TDump ParseGlobalsDump(const std::string& Text, const std::vector<std::string>& Marks) {
  TDump dump;
  std::string statement;
  char quote = 0;
  for (const std::string& line : SplitLines(Text)) {
    if (statement.empty() &&
        (IsHeaderLine(line) || StartsWith(line, "--") || Trimmed(line).empty()))
      continue;
    statement += statement.empty() ? line : "\n" + line;
    for (char c : line)
      if (quote == 0 && (c == '\'' || c == '"'))
        quote = c;
      else if (c == quote)
        quote = 0;
    if (quote != 0 || Trimmed(line).empty() || Trimmed(line).back() != ';') continue;
    for (const std::string& mark : Marks)
      if (statement.find(mark) != std::string::npos) {
        dump.push_back({statement, statement + '\n'});
        break;
      }
    statement.clear();
  }
  return dump;
}

std::vector<TDifference> CompareDumps(const TDump& Original, const TDump& Replay) {
  // Equal keys are paired in the order they come (two equal databases dump in one order).
  std::map<std::string, std::vector<const std::string*>> replayed;
  for (const TDumpEntry& entry : Replay) replayed[entry.Key].push_back(&entry.Text);
  std::map<std::string, size_t> seen;
  std::vector<TDifference> differences;
  for (const TDumpEntry& entry : Original) {
    const size_t n = seen[entry.Key]++;
    const auto& texts = replayed[entry.Key];
    if (n >= texts.size())
      differences.push_back({entry.Key, entry.Text, {}});
    else if (*texts[n] != entry.Text)
      differences.push_back({entry.Key, entry.Text, *texts[n]});
  }
  std::map<std::string, size_t> counted;
  for (const TDumpEntry& entry : Replay)
    if (counted[entry.Key]++ >= seen[entry.Key]) differences.push_back({entry.Key, {}, entry.Text});
  return differences;
}

std::string Describe(const std::vector<TDifference>& Differences) {
  const auto indent = [](const std::string& text) {
    std::string out;
    for (const std::string& line : SplitLines(text)) out += "    " + line + '\n';
    return out;
  };
  std::string out;
  for (const TDifference& d : Differences) {
    out += "--- " + d.Key + '\n';
    out += d.Original.empty() ? "  only in the replay:\n" + indent(d.Replay)
           : d.Replay.empty()
               ? "  missing from the replay:\n" + indent(d.Original)
               : "  original:\n" + indent(d.Original) + "  replay:\n" + indent(d.Replay);
  }
  return out;
}

// ---- Programs ----

std::string ProgramPath(const std::string& Name, int ServerMajor) {
  const QString name = QString::fromStdString(Name);
  // The test command names the client programs that serve its server (scripts/pg-clients.sh);
  // else the server's own folder.
  const QString clients = qEnvironmentVariable("PGCLIENTBINDIR");
  const QString bin = qEnvironmentVariable("PGBINDIR");
  QStringList candidates = {
      clients.isEmpty() ? QString() : clients + "/" + name,
      bin.isEmpty() ? QString() : bin + "/" + name,
      QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(ServerMajor) + name,
  };
  // A server build without its client programs (the embedded builds of the other majors) is
  // dumped and fed by the newest installed ones, which read every older server.
  const QDir installed(QStringLiteral("/usr/lib/postgresql"));
  QList<int> majors;
  for (const QString& entry : installed.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (entry.toInt() > ServerMajor) majors << entry.toInt();
  std::sort(majors.begin(), majors.end(), std::greater<int>());
  for (int major : majors)
    candidates << QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(major) + name;
  for (const QString& path : candidates)
    if (!path.isEmpty() && QFileInfo(path).isExecutable()) return path.toStdString();
  return Name;
}

TProgramResult RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                          const std::vector<std::pair<std::string, std::string>>& Environment) {
  const ServerParams server = serverParams();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PGHOST", QString::fromStdString(server.host));
  env.insert("PGPORT", QString::fromStdString(server.port));
  env.insert("PGUSER", QString::fromStdString(server.user));
  env.insert("PGPASSWORD", QString::fromStdString(server.password));
  env.insert("PGCLIENTENCODING", "UTF8");
  env.insert("PGCONNECT_TIMEOUT", "10");
  env.insert("PGOPTIONS", "-c statement_timeout=60s");
  env.remove("PGPASSFILE");
  env.remove("PGSERVICE");
  env.remove("PGTZ");
  for (const auto& [name, value] : Environment)
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  QProcess process;
  process.setProcessEnvironment(env);
  QStringList arguments;
  for (const std::string& a : Arguments) arguments << QString::fromStdString(a);
  process.start(QString::fromStdString(Program), arguments);
  TProgramResult result;
  if (!process.waitForStarted(30000)) {
    result.Err = "cannot start " + Program + ": " + process.errorString().toStdString();
    return result;
  }
  process.closeWriteChannel();
  if (!process.waitForFinished(180000)) {
    process.kill();
    process.waitForFinished();
    result.Err = Program + " did not end in time\n";
  }
  result.Out = process.readAllStandardOutput().toStdString();
  result.Err += process.readAllStandardError().toStdString();
  if (process.exitStatus() == QProcess::NormalExit) result.ExitCode = process.exitCode();
  return result;
}

std::string DumpSchema(const std::string& Database, int ServerMajor) {
  const TProgramResult r =
      RunProgram(ProgramPath("pg_dump", ServerMajor), {"--schema-only", "--no-password", Database});
  if (r.ExitCode != 0) throw std::runtime_error("pg_dump " + Database + " failed: " + r.Err);
  // The PostgreSQL 18 build the suite runs stamps every column with an attribute option of its
  // own (pg_attver, a number the server assigns), which an older pg_dump of that major writes
  // out: it is the server's, not the schema's, and no script can or need carry it.
  static const QRegularExpression stamp(QStringLiteral("(, )?pg_attver=\\d+"));
  static const QRegularExpression emptySet(
      QStringLiteral("^ALTER TABLE ONLY .* ALTER COLUMN .* SET \\(\\);\\n"),
      QRegularExpression::MultilineOption);
  QString text = QString::fromStdString(r.Out);
  if (!text.contains(QLatin1String("pg_attver="))) return r.Out;
  text.replace(stamp, QString());
  text.replace(QStringLiteral("SET (, "), QStringLiteral("SET ("));
  text.replace(emptySet, QString());
  return text.toStdString();
}

std::string DumpGlobals(int ServerMajor) {
  // pg_dumpall asks every tablespace for its location. Tests running beside this one create and
  // drop their own tablespaces, and DROP TABLESPACE removes the link under pg_tblspc before its
  // catalog row goes at commit: a dump taken in between fails on a tablespace that is not ours.
  // That failure is another test's drop in flight, so the dump is taken again; any other failure,
  // or one that persists, is thrown.
  constexpr int Attempts = 20;
  TProgramResult r;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    // The program never scripts a password (not even its stored verifier): the roles are
    // compared without theirs.
    r = RunProgram(ProgramPath("pg_dumpall", ServerMajor),
                   {"--globals-only", "--no-role-passwords", "--no-password", "-l", "postgres"});
    if (r.ExitCode == 0) return r.Out;
    if (r.Err.find("\"pg_tblspc/") == std::string::npos) break;
  }
  throw std::runtime_error("pg_dumpall failed: " + r.Err);
}

void RunSql(const std::string& Database, const std::string& Sql, int ServerMajor) {
  QTemporaryFile file;
  if (!file.open()) throw std::runtime_error("cannot write a temporary file");
  file.write(Sql.data(), qint64(Sql.size()));
  file.close();
  const TProgramResult r = RunProgram(ProgramPath("psql", ServerMajor),
                                      {"-X", "-q", "--no-password", "-v", "ON_ERROR_STOP=1", "-d",
                                       Database, "-f", file.fileName().toStdString()});
  if (r.ExitCode != 0 || r.Err.find("ERROR:") != std::string::npos) throw std::runtime_error(r.Err);
}

std::string StatementAtLine(const std::string& Script, int Line) {
  const std::vector<std::string> lines = SplitLines(Script);
  if (Line < 1 || Line > int(lines.size())) return {};
  const auto separator = [&](int i) { return Trimmed(lines[size_t(i)]) == ";"; };
  int last = Line - 1;
  if (separator(last)) --last;
  int first = last;
  while (first > 0 && !separator(first - 1)) --first;
  while (last + 1 < int(lines.size()) && !separator(last + 1)) ++last;
  std::string text;
  for (int i = first; i <= last; ++i) text += lines[size_t(i)] + '\n';
  return text;
}

std::string ReplayWithPsql(const std::string& Database, const std::string& File, int ServerMajor,
                           const std::string& SearchPath) {
  const TProgramResult r =
      RunProgram(ProgramPath("psql", ServerMajor),
                 {"-X", "-q", "--no-password", "-v", "ON_ERROR_STOP=1", "-d", Database, "-f", File},
                 {{"PGTZ", "Asia/Tokyo"}, {"PGOPTIONS", "-c search_path=" + SearchPath}});
  if (r.ExitCode == 0 && r.Err.find("ERROR:") == std::string::npos) return {};
  // "psql:<file>:<line>: ERROR:  ..." names the line the failing statement ended on.
  std::string statement;
  const std::string marker = "psql:" + File + ":";
  const auto at = r.Err.find(marker);
  if (at != std::string::npos) {
    QFile file(QString::fromStdString(File));
    if (file.open(QIODevice::ReadOnly))
      statement = StatementAtLine(file.readAll().toStdString(),
                                  std::atoi(r.Err.c_str() + at + marker.size()));
  }
  return "psql stopped: " + r.Err + (statement.empty() ? "" : "statement:\n" + statement);
}

}  // namespace tvxtest::roundtrip
