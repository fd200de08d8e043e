// The round trip of the program's scripts: a fixture database built from SQL, its objects
// scripted into one file through the windows a user scripts them from, the file run again in an
// empty database (by psql and by the program's own script runner), and pg_dump of both compared
// entry by entry. A case is fixture SQL and the selections a user makes; nothing else.
#pragma once

#include "roundtrip/roundtrip_support.h"
#include "workspace/connection_fixture.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class TfrmObject;
class TfrmStorage;
class TfrmUserList;
class TqoListView;
class QAction;

namespace tvxtest::roundtrip {

// The windows a user scripts objects from.
enum class TSource {
  Objects,  // the connection window's object list, on the node of the fixture's schema
  Users,    // the user, role and schema list: its tabs
  Roles,
  Schemas,
  Tablespaces,  // the storage window
};

// One run of a script command: the rows a user selects in one window before choosing script
// output. Every run appends to the same file, so the steps give the file's order.
struct TStep {
  TSource Source = TSource::Objects;
  // The object list: every row of these kinds (object-type codes), unless Names narrows them;
  // no kinds: every row the list shows.
  std::vector<int> Kinds;
  // The captions to select (placeholders allowed, written as the list shows them).
  std::vector<std::string> Names;
  // The object list: the schema whose node lists the rows (placeholders allowed).
  std::string Schema = "{S}";
  // The script option Index: the tables' scripts hold their indexes.
  bool TableIndexes = false;
};

inline TStep Objects(std::vector<int> Kinds, std::vector<std::string> Names = {}) {
  return {TSource::Objects, std::move(Kinds), std::move(Names)};
}
inline TStep FromList(TSource Source, std::vector<std::string> Names) {
  return {Source, {}, std::move(Names)};
}
// Every row of a schema's node, as a user selects all of them at once.
inline TStep WholeSchema(std::string Schema) {
  return {TSource::Objects, {}, {}, std::move(Schema)};
}

// A case: SQL that builds the objects, and what a user selects to script them. Adding a kind
// is adding a case: its fixture, its context and its steps. The SQL may use these placeholders,
// each written as a quoted identifier (or a literal where noted):
//   {S}        the fixture's schema, with a hostile name; created before the context and the
//              fixture in the original and in every replay unless the case scripts schemas
//   {R}        a role with a hostile name that exists throughout, for grants and owners
//   {N63}      a name of 63 bytes (21 kanji), as long as the server keeps
//   {X}        a name shaped to become commands in a replay: a line break, a psql shell command
//              (which would create a file the harness watches) and a second statement, with
//              quotes, a backslash and dollar-quote tags; {XL} is that text as a literal
//   {XT}       a literal of the same dangers, longer than a name may be (comments, defaults)
//   {U1} {U2}  log-in roles, {G1} {G2} group roles and {TS} a tablespace at the location {DIR}
//              (a literal) that the fixture creates itself: these are cluster objects, dropped
//              before each replay and compared through pg_dumpall --globals-only. They own
//              nothing in a database.
// A case whose kind does not come back yet states its loss (KnownLoss, LostEntries): it is
// skipped with the measured difference while every difference is one the loss names, fails when
// anything else differs, and fails once it comes back equal, so the mend removes the loss.
struct TCase {
  const char* Name = "";
  // What the scripted objects stand on without being scripted themselves (the table of an index,
  // the function of a trigger): built the same way in the original and in every replay.
  const char* Context = "";
  // The objects the case scripts, built in the original only.
  const char* Fixture = "";
  std::vector<TStep> Steps;
  // The schema {S} is created by the harness, not by the script.
  bool SchemaPrelude = true;
  // The connection window logs on to {S} instead of public: its search path finds what {S}
  // holds, so the server writes those names without their schema.
  bool LogOnToSchema = false;
  // What does not come back yet, and the entries it shows in: substrings (placeholders allowed)
  // of the keys of the differing entries, or of the error of a replay that stopped.
  std::string KnownLoss = {};
  std::vector<std::string> LostEntries = {};
  // The oldest major version whose SQL the fixture speaks: older servers skip the case.
  int MinMajor = 0;
  // The script option that leaves empty lines out of the script: what the server keeps (a body,
  // a comment, a string) must keep its own.
  bool WithoutEmptyLines = false;
};

inline void PrintTo(const TCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// The comparison of one replay: the error that stopped it, or the entries that differ.
struct TReplayOutcome {
  std::string Error;  // "replay: <statement>" key material and the message
  std::vector<TDifference> Differences;
  bool Equal() const { return Error.empty() && Differences.empty(); }
};

class RoundTrip : public ConnectionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the fixture, scripts it through the steps into one file and replays it twice; the
  // outcome of psql first, then of the program's runner. Write, when given, writes the file
  // instead of the steps (a text an editor shows, for one).
  void RunCase(const TCase& Case, const std::function<void()>& Write = nullptr);

  // The fixture text with its placeholders in SQL form.
  std::string Sql(const std::string& Text) const;
  // A placeholder's name as the lists show it (unquoted).
  QString Raw(const std::string& Text) const;

  // ---- Steps of a round trip, for tests that take them one by one (an editor's compile
  // compared with the original the same way, for one) ----
  // The original database (db) with the case's schema, context and fixture, and a connection
  // window on it (Original()); the test is skipped on a server older than the case's MinMajor.
  void BuildOriginal(const TCase& Case);
  void Script(const TCase& Case);
  TReplayOutcome ReplayWithPsqlInto(const TCase& Case);
  TReplayOutcome ReplayWithRunnerInto(const TCase& Case);
  // The normalised pg_dump of a database, with the case's cluster objects when it has some;
  // compared with CompareDumps.
  TDump Dump(const std::string& Database, const TCase& Case) const;

  TfrmObject* Original() const { return original_; }
  QString ScriptFile() const { return scriptFile_; }
  // The connection window on the original database, and that database's dump as it stands.
  TfrmObject* OriginalWindow() const { return original_; }
  TDump DumpOriginalNow(const TCase& Case) const { return Dump(db->name(), Case); }
  std::string ScriptText() const;
  int ServerMajor() const { return serverMajor_; }

  // ---- For tests that change the original through its editors ----
  // An empty database with the case's schema and context, dropped at the test's end.
  std::unique_ptr<ScratchDatabase> NewReplay(const TCase& Case);

 private:
  void CreateGlobals();
  void DropGlobals(const TCase& Case);
  // The cluster objects the case creates: the placeholders of its fixture among {U1} {U2} {G1}
  // {G2} {TS}.
  std::vector<std::string> GlobalsOf(const TCase& Case) const;
  TReplayOutcome Compare(const std::string& Database, const TCase& Case) const;
  void Prelude(const std::string& Database, const TCase& Case) const;

  void ScriptObjects(const TStep& Step);
  void ScriptAdminList(const TStep& Step);
  // Chooses the script output options as a user scripting for a replay does, and runs Act.
  void RunScriptCommand(QAction* Act, bool TableIndexes = false);
  bool withoutEmptyLines_ = false;
  void SelectCaptions(TqoListView* List, const std::vector<std::string>& Names);

  std::map<std::string, std::string> names_;  // placeholder -> raw name
  std::string tablespaceDir_;
  QString scriptFile_;
  // The file a planted shell command creates; no replay may make it.
  QString pwnedMarker_;
  int serverMajor_ = 15;
  TDump originalDump_;
  TfrmObject* original_ = nullptr;
  QPointer<TfrmUserList> users_;
  QPointer<TfrmStorage> storage_;
  std::vector<std::unique_ptr<ScratchDatabase>> replays_;
  bool globalsCreated_ = false;
  const TCase* case_ = nullptr;
};

// A round trip whose original is changed through its editors as a user changing a table that
// holds rows does: the DDL runs unshown, its window closes, a re-created table keeps its rows.
// Expected is the database the test builds as the change should leave the original; the
// execution windows the changes left go at the test's end.
class EditorRoundTrip : public RoundTrip {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<ScratchDatabase> expected_;
};

}  // namespace tvxtest::roundtrip
