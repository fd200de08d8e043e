// What the round trip of the scripts needs besides the program's own windows: the PostgreSQL
// programs that dump and replay, and the comparison of two dumps entry by entry.
#pragma once

#include <string>
#include <vector>

namespace tvxtest::roundtrip {

// One entry of a dump: what it is (for pg_dump the header's type, schema and name; for the
// globals the statement itself) and its normalised text.
struct TDumpEntry {
  std::string Key;
  std::string Text;
};
using TDump = std::vector<TDumpEntry>;

// The plain output of pg_dump cut into its entries. What differs between two equal databases is
// left out: the header lines, the restrict keys, the version comments, the TOC comments with
// their OIDs. The owner stays part of the text, so a changed owner shows as a difference.
TDump ParseSchemaDump(const std::string& Text);

// The statements of pg_dumpall --globals-only that hold one of Marks, one entry each. The
// cluster holds the roles of every other test as well; only the marked ones belong to the
// comparison.
TDump ParseGlobalsDump(const std::string& Text, const std::vector<std::string>& Marks);

struct TDifference {
  std::string Key;
  std::string Original;  // empty: only in the replay
  std::string Replay;    // empty: only in the original
};

// The entries that differ, in the order of the original dump, then those only in the replay.
std::vector<TDifference> CompareDumps(const TDump& Original, const TDump& Replay);

// The differences as text for a failure message: each entry with both texts.
std::string Describe(const std::vector<TDifference>& Differences);

// ---- The PostgreSQL programs of the test server ----

// The program that serves the test server: from PGCLIENTBINDIR (the client programs the test
// command found for the server's major), else PGBINDIR, else the Debian folder of that major,
// else that of the newest installed major above it (a server build that comes without its
// client programs), else the one on the path.
std::string ProgramPath(const std::string& Name, int ServerMajor);

struct TProgramResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};
// Runs a program with arguments (no shell), the test server's host, port, user and password
// and the Environment's further variables in its environment, and waits for it to end.
TProgramResult RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                          const std::vector<std::pair<std::string, std::string>>& Environment = {});

// pg_dump --schema-only of a database of the test server; a failure is thrown.
std::string DumpSchema(const std::string& Database, int ServerMajor);
// pg_dumpall --globals-only of the test server; a failure is thrown.
std::string DumpGlobals(int ServerMajor);

// Runs the script file in the database with psql as a user would: in the file's order, stopping
// at the first error, in a session of a time zone far from the server's (Asia/Tokyo) whose search
// path is pg_catalog alone, since a script must not depend on the zone or the path of the session
// that runs it; a script written without schemas lands where the session's SearchPath puts it.
// Empty when every statement ran; otherwise the error with the statement of the file it came
// from.
std::string ReplayWithPsql(const std::string& Database, const std::string& File, int ServerMajor,
                           const std::string& SearchPath = "pg_catalog");

// Runs SQL text in the database with psql, each statement in its own transaction (so that
// CREATE TABLESPACE may be among them); a failure is thrown with psql's message.
void RunSql(const std::string& Database, const std::string& Sql, int ServerMajor);

// The statement of a script around a line (counted from 1): the lines between the ";" lines
// before and after it.
std::string StatementAtLine(const std::string& Script, int Line);

}  // namespace tvxtest::roundtrip
