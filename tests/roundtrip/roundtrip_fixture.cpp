/*
 * Takes a case's SQL through the whole round trip: it builds the original database, has the
 * program's windows write the script, runs that script into two fresh databases and compares the
 * dumps. RunCase sets the order: BuildOriginal, Script or the caller's Write, Dump of the
 * original, then the two replays. The names in names_ serve both sides, quoted through Sql for the
 * server and bare through Raw for the lists. Roles and tablespaces belong to the whole cluster, so
 * NewReplay drops the original's before a script makes them again. The original must therefore be
 * dumped before the first replay.
 */
#include "roundtrip/roundtrip_fixture.h"
#include "roundtrip/roundtrip_windows.h"

#include "admin/fstorage.h"
#include "admin/fusrlist.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "workspace/fddlexec.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tvxtest::roundtrip {

namespace {

// The mark of this process in the names of the cluster's objects: the tests of other programs
// share the cluster and run at the same time.
std::string Token() {
  // The closing mark keeps one process id from matching inside a longer one: "#12#" is not found
  // in a name that holds "#123#".
  return "#" + std::to_string(::getpid()) + "#";
}

// The environment variable that names the file a planted shell command creates.
constexpr const char* kPwnedVariable = "TVX_PWNED";

// A text shaped to become commands wherever a script writes it other than as the data it is: a
// line break (out of a "--" comment) before a psql shell command and a second statement, quotes
// of every kind, a backslash and dollar-quote tags. Short enough to be a name (63 bytes).
constexpr const char* kCommandShaped =
    "a'b\"\\$$$_$;\n\\! touch \"$TVX_PWNED\"\nCREATE TABLE pwned();";
// The same dangers in a text no name limits: a comment, a default, a body's string.
constexpr const char* kCommandShapedText =
    "it's \"q\" back\\slash E'\\n' $$ $_$ $function$ */ /* :x ;\n"
    "\n"
    "\\! touch \"$TVX_PWNED\"\n"
    "CREATE TABLE pwned_text();\n"
    "\\o /dev/null\n"
    "-- the end";

// Names that break whatever quotes, escapes or cuts them wrongly.
std::map<std::string, std::string> HostileNames() {
  // The role and tablespace names carry the token, because DropGlobals and Dump find this
  // process's cluster objects by it. S, N63 and X go without: they name things inside one
  // database, where no other process can collide with them.
  const std::string id = Token();
  return {
      {"S", "Sch a'b\"c;社員"},       {"R", "Gr \"x\" a'b;社員 " + id},
      {"U1", "Us a'b\"c;社員 " + id}, {"U2", "Upper\\slash " + id},
      {"G1", "\"qt" + id + "\""},     {"G2", "Grp ;a " + id},
      {"TS", "Ts a'b\"c;社員 " + id}, {"N63", "社員社員社員社員社員社員社員社員社員社員社"},
      {"X", kCommandShaped},
  };
}

// The cluster objects a fixture makes for itself. {R} is absent because CreateGlobals makes that
// role and it stays through every replay.
const char* const kGlobalPlaceholders[] = {"TS", "U1", "U2", "G1", "G2"};

// Only the double quote needs doubling in a quoted identifier: a"b becomes "a""b", while
// backslashes and line breaks stay as they are.
std::string QuoteIdent(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

// Doubles single quotes only: it's becomes 'it''s'. Backslashes pass unchanged, which is right
// while the server's standard_conforming_strings is on, its default.
std::string QuoteLiteral(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + '\'';
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "a" into "aa" and stops. The searched text must not be
// empty, since it would be found at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

QString S(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void RoundTrip::SetUp() {
  ConnectionTest::SetUp();
  if (HasFailure()) return;
  roundtrip::PrepareProgram();
  names_ = HostileNames();
  // The number holds the major version times 10000 plus the minor: 150004 / 10000 gives 15.
  serverMajor_ = std::stoi(observer().scalar("SHOW server_version_num")) / 10000;
  // The comparison is pg_dump's, which refuses a server of a newer major than its own.
  if (ClientProgramVersion(QString::fromStdString(ProgramPath("pg_dump", serverMajor_))) / 10000 <
      serverMajor_)
    GTEST_SKIP() << "no pg_dump of PostgreSQL " << serverMajor_ << " or newer is installed";
  scriptFile_ = currentEnvironment().root() + "/roundtrip.sql";
  pwnedMarker_ = currentEnvironment().root() + "/pwned";
  qputenv(kPwnedVariable, pwnedMarker_.toLocal8Bit());
  CreateGlobals();
}

// Runs also after a SetUp that stopped early, hence the checks before each step. The replay
// databases go before the roles, because PostgreSQL refuses to drop a role that still owns
// something or holds privileges in any database.
void RoundTrip::TearDown() {
  ConnectionTest::TearDown();
  qunsetenv(kPwnedVariable);
  replays_.clear();
  if (case_) DropGlobals(*case_);
  if (globalsCreated_) {
    try {
      adminSession().exec("DROP ROLE IF EXISTS " + QuoteIdent(names_["R"]));
    } catch (const std::exception& e) {
      // Reported instead of thrown, so that the tablespace folder below is still removed.
      ADD_FAILURE() << e.what();
    }
  }
  if (!tablespaceDir_.empty()) QDir(S(tablespaceDir_)).removeRecursively();
}

void RoundTrip::CreateGlobals() {
  const PgConn& admin = adminSession();
  // The name depends only on the process id, so an earlier run that ended without its TearDown may
  // have left the role behind.
  admin.exec("DROP ROLE IF EXISTS " + QuoteIdent(names_["R"]));
  admin.exec("CREATE ROLE " + QuoteIdent(names_["R"]));
  // Set before the assertions below, any of which may leave this method: TearDown must drop the
  // role then too.
  globalsCreated_ = true;
  // A tablespace folder of the case's own, owned by the server's user like the root folder.
  const QString root = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
  ASSERT_FALSE(root.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
  // Gives each test of one process its own folder: rt_4711_0, then rt_4711_1.
  static int counter = 0;
  tablespaceDir_ =
      (root + QStringLiteral("/rt_%1_%2").arg(::getpid()).arg(counter++)).toStdString();
  ASSERT_TRUE(QDir().mkpath(S(tablespaceDir_)));
  struct stat owner {};
  ASSERT_EQ(::stat(root.toLocal8Bit().constData(), &owner), 0);
  // The server's own user has to own a tablespace folder, and the root folder shows who that is.
  // Handing a folder to another user normally takes superuser rights on the machine.
  ASSERT_EQ(::chown(tablespaceDir_.c_str(), owner.st_uid, owner.st_gid), 0);
}

// Searches the Fixture text alone, so a case must name its cluster objects there and not just in
// its Context. A fixture that mentions {G1} and {U1} yields U1, G1: the order is the list's, not
// the text's.
std::vector<std::string> RoundTrip::GlobalsOf(const TCase& Case) const {
  std::vector<std::string> globals;
  for (const char* placeholder : kGlobalPlaceholders)
    if (std::string(Case.Fixture).find(std::string("{") + placeholder + "}") != std::string::npos)
      globals.push_back(placeholder);
  return globals;
}

void RoundTrip::DropGlobals(const TCase& Case) {
  if (GlobalsOf(Case).empty()) return;
  // Every cluster object of this process but the grantee role, also those a faulty script
  // created under a name of its own: the next replay must find none of them.
  const PgConn& admin = adminSession();
  // Matches by the token instead of the expected names. Tablespaces go first, since a role that
  // owns one cannot be dropped.
  const std::string token = QuoteLiteral(Token());
  const std::string grantee = QuoteLiteral(names_.at("R"));
  for (const std::string& name :
       admin.rows("SELECT quote_ident(spcname) FROM pg_tablespace WHERE position(" + token +
                  " IN spcname) > 0"))
    admin.exec("DROP TABLESPACE " + name);
  // The grantee role stays: the original still holds grants to it while the replays are made.
  for (const std::string& name :
       admin.rows("SELECT quote_ident(rolname) FROM pg_roles WHERE position(" + token +
                  " IN rolname) > 0 AND rolname <> " + grantee))
    admin.exec("DROP ROLE " + name);
}

// Each placeholder is matched with its braces, so {X} leaves {XL} and {XT} alone. Text already put
// in is searched again for the later placeholders, so no name may itself contain one, such as {S}.
std::string RoundTrip::Sql(const std::string& Text) const {
  std::string sql = Text;
  for (const auto& [placeholder, name] : names_)
    ReplaceAll(sql, "{" + placeholder + "}", QuoteIdent(name));
  ReplaceAll(sql, "{DIR}", QuoteLiteral(tablespaceDir_));
  ReplaceAll(sql, "{XL}", QuoteLiteral(names_.at("X")));
  ReplaceAll(sql, "{XT}", QuoteLiteral(kCommandShapedText));
  return sql;
}

// Knows only the names: {DIR}, {XL} and {XT} stay as written.
QString RoundTrip::Raw(const std::string& Text) const {
  std::string raw = Text;
  for (const auto& [placeholder, name] : names_) ReplaceAll(raw, "{" + placeholder + "}", name);
  return S(raw);
}

// The schema comes first because the context may create objects in it.
void RoundTrip::Prelude(const std::string& Database, const TCase& Case) const {
  std::string sql = Case.SchemaPrelude ? "CREATE SCHEMA {S};\n" : "";
  RunSql(Database, Sql(sql + Case.Context), serverMajor_);
}

void RoundTrip::BuildOriginal(const TCase& Case) {
  if (serverMajor_ < Case.MinMajor)
    GTEST_SKIP() << Case.Name << " speaks the SQL of PostgreSQL " << Case.MinMajor;
  // Only the address is kept, and TearDown reads it, so the case must outlive the test body; a
  // static one does. It is set before anything is built, so that a fixture failing halfway is
  // still cleaned up.
  case_ = &Case;
  DropGlobals(Case);
  try {
    Prelude(db->name(), Case);
    RunSql(db->name(), Sql(Case.Fixture), serverMajor_);
  } catch (const std::exception& e) {
    FAIL() << "the fixture of " << Case.Name << " does not build: " << e.what();
  }
  original_ = connect(Case.LogOnToSchema ? Raw("{S}") : QStringLiteral("public"));
  ASSERT_NE(original_, nullptr);
}

// ---- Scripting through the windows ----

void RoundTrip::Script(const TCase& Case) {
  // Every step appends to this file, so text of an earlier run would be replayed along with the
  // new.
  QFile::remove(scriptFile_);
  // RunScriptCommand reads this member, so it is set before the first step.
  withoutEmptyLines_ = Case.WithoutEmptyLines;
  for (const TStep& step : Case.Steps) {
    if (step.Source == TSource::Objects)
      ASSERT_NO_FATAL_FAILURE(ScriptObjects(step));
    else
      ASSERT_NO_FATAL_FAILURE(ScriptAdminList(step));
  }
  ASSERT_TRUE(QFile::exists(scriptFile_)) << "no script was written";
}

void RoundTrip::ScriptObjects(const TStep& Step) {
  TqoTreeView* tree = original_->lstTree;
  ASSERT_FALSE(tree->Nodes().isEmpty());
  // The log-on selects its schema's node without listing it; the user's click does.
  tree->SetSelected(tree->Nodes().front());
  TqoTreeNode* node = tree->Nodes().front()->FindName(Raw(Step.Schema), false);
  ASSERT_NE(node, nullptr) << "no node of the schema " << Step.Schema << " in the object tree";
  tree->SetSelected(node);

  TqoListView* list = original_->lstObject;
  list->clearSelection();
  QStringList names;
  for (const std::string& name : Step.Names) names << Raw(name);
  int selected = 0;
  for (int i = 0; i < list->ItemCount(); ++i) {
    TqoListItem* item = list->Item(i);
    const bool ofKind = Step.Kinds.empty() || std::find(Step.Kinds.begin(), Step.Kinds.end(),
                                                        item->ImageIndex()) != Step.Kinds.end();
    // Both filters must hold: with one kind and the name t, only the row t of that kind is
    // selected. An empty filter lets every row through.
    if (!ofKind || (!names.isEmpty() && !names.contains(item->Caption()))) continue;
    item->SetSelected(true);
    ++selected;
  }
  if (selected == 0) {
    QStringList rows;
    // Prints the two values the filter compares, the kind code and the caption, so a step can be
    // corrected from the message.
    for (int i = 0; i < list->ItemCount(); ++i)
      rows << QString::number(list->Item(i)->ImageIndex()) + u' ' + list->Item(i)->Caption();
    FAIL() << "the step selects no row of the object list, which shows:\n"
           << rows.join('\n').toStdString();
  }
  RunScriptCommand(original_->actScript, Step.TableIndexes);
}

void RoundTrip::ScriptAdminList(const TStep& Step) {
  // One window of each list per connection: a second step works in the one already open.
  if (Step.Source == TSource::Tablespaces) {
    if (!storage_) storage_ = qobject_cast<TfrmStorage*>(TfrmStorage::Create(original_));
    ASSERT_NE(storage_, nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectCaptions(storage_->lstTbs, Step.Names));
    RunScriptCommand(storage_->actScript);
    return;
  }
  if (!users_) users_ = qobject_cast<TfrmUserList*>(TfrmUserList::Create(original_));
  ASSERT_NE(users_, nullptr);
  // Schemas take the last tab. Objects does not arrive here, since Script sends it to
  // ScriptObjects.
  const int tab = Step.Source == TSource::Users ? 0 : Step.Source == TSource::Roles ? 1 : 2;
  // All three tabs are read through the same lstObject, so the tab is chosen before the rows are
  // selected.
  users_->pagUsrList->setCurrentIndex(tab);
  ASSERT_NO_FATAL_FAILURE(SelectCaptions(users_->lstObject, Step.Names));
  RunScriptCommand(users_->actScript);
}

// Unlike ScriptObjects, fails on the first name without a row. Every row of a matching caption is
// selected, not just the first.
void RoundTrip::SelectCaptions(TqoListView* List, const std::vector<std::string>& Names) {
  List->clearSelection();
  for (const std::string& name : Names) {
    const QString caption = Raw(name);
    bool found = false;
    for (int i = 0; i < List->ItemCount(); ++i)
      if (List->Item(i)->Caption() == caption) {
        List->Item(i)->SetSelected(true);
        found = true;
      }
    ASSERT_TRUE(found) << "no row " << caption.toStdString();
  }
}

void RoundTrip::RunScriptCommand(QAction* Act, bool TableIndexes) {
  roundtrip::RunScriptCommand(Act, scriptFile_, TableIndexes, false, withoutEmptyLines_);
}

void EditorRoundTrip::SetUp() {
  RoundTrip::SetUp();
  // A failed assertion or a skip in the base SetUp only returns from that method, so both are
  // checked here before going on.
  if (HasFailure() || IsSkipped()) return;
  AppOption.ShowDDL = false;
  AppOption.CloseDDL = true;
  AppOption.BackupData = true;
  AppOption.DefaultAutoQuote = false;
}

void EditorRoundTrip::TearDown() {
  for (TfrmDDLExec* w : main->findChildren<TfrmDDLExec*>()) w->deleteLater();
  // deleteLater only posts an event; sending it here destroys the windows before the databases are
  // dropped.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  expected_.reset();
  RoundTrip::TearDown();
}

std::string RoundTrip::ScriptText() const {
  QFile file(scriptFile_);
  if (!file.open(QIODevice::ReadOnly)) return "<no script>";
  return file.readAll().toStdString();
}

// ---- Replays and comparisons ----

TDump RoundTrip::Dump(const std::string& Database, const TCase& Case) const {
  std::string text = DumpSchema(Database, serverMajor_);
  ReplaceAll(text, Database, "<database>");
  TDump dump = ParseSchemaDump(text);
  if (!GlobalsOf(Case).empty()) {
    // Whatever names this process's objects, the misnamed ones of a faulty script too.
    for (TDumpEntry& entry : ParseGlobalsDump(DumpGlobals(serverMajor_), {Token()})) {
      // The prefix keeps a cluster object's key apart from the key of an entry in the database's
      // own dump.
      entry.Key = "global: " + entry.Key;
      dump.push_back(entry);
    }
  }
  return dump;
}

TReplayOutcome RoundTrip::Compare(const std::string& Database, const TCase& Case) const {
  TReplayOutcome outcome;
  outcome.Differences = CompareDumps(originalDump_, Dump(Database, Case));
  return outcome;
}

std::unique_ptr<ScratchDatabase> RoundTrip::NewReplay(const TCase& Case) {
  // Takes away the original's cluster objects as well, or the script could not create them again
  // under the same names.
  DropGlobals(Case);
  auto replay = std::make_unique<ScratchDatabase>("tvx_replay");
  // A database setting reaches only sessions opened afterwards, so it comes before the prelude and
  // the replay connect. It ends a statement that hangs or waits on a lock.
  adminSession().exec("ALTER DATABASE " + replay->name() + " SET statement_timeout = '60s'");
  Prelude(replay->name(), Case);
  return replay;
}

TReplayOutcome RoundTrip::ReplayWithPsqlInto(const TCase& Case) {
  // Handed to replays_ before the script runs, so the database lives until TearDown whatever the
  // outcome.
  replays_.push_back(NewReplay(Case));
  const std::string database = replays_.back()->name();
  const std::string error = ReplayWithPsql(database, scriptFile_.toStdString(), serverMajor_);
  // A stopped replay is not compared: everything after the failing statement would show up as a
  // difference.
  if (!error.empty()) return {"replay: " + error, {}};
  return Compare(database, Case);
}

TReplayOutcome RoundTrip::ReplayWithRunnerInto(const TCase& Case) {
  replays_.push_back(NewReplay(Case));
  const std::string database = replays_.back()->name();
  const std::string error =
      RunWithScriptRunner(main.get(), host(), port(), database, user(), password(), scriptFile_);
  if (!error.empty()) return {error, {}};
  return Compare(database, Case);
}

void RoundTrip::RunCase(const TCase& Case, const std::function<void()>& Write) {
  ASSERT_NO_FATAL_FAILURE(BuildOriginal(Case));
  // A skip is no fatal failure, so the assertion above lets it pass.
  if (IsSkipped()) return;
  if (Write) {
    QFile::remove(scriptFile_);
    ASSERT_NO_FATAL_FAILURE(Write());
    ASSERT_TRUE(QFile::exists(scriptFile_)) << "no script was written";
  } else {
    ASSERT_NO_FATAL_FAILURE(Script(Case));
  }
  originalDump_ = Dump(db->name(), Case);
  const TReplayOutcome byPsql = ReplayWithPsqlInto(Case);
  const TReplayOutcome byRunner = ReplayWithRunnerInto(Case);
  EXPECT_FALSE(QFile::exists(pwnedMarker_))
      << "a replay ran a shell command that the catalog held as data:\n"
      << ScriptText();

  std::string report;
  std::vector<std::string> keys;
  // The error counts as a key too, so LostEntries can name a replay that stopped.
  const auto add = [&](const char* how, const TReplayOutcome& outcome) {
    if (outcome.Equal()) return;
    report += std::string("==== ") + how + ":\n";
    if (!outcome.Error.empty()) {
      report += outcome.Error + '\n';
      keys.push_back(outcome.Error);
    }
    report += Describe(outcome.Differences);
    for (const TDifference& d : outcome.Differences) keys.push_back(d.Key);
  };
  add("run by psql", byPsql);
  add("run by the program's script runner", byRunner);

  if (Case.KnownLoss.empty()) {
    if (!report.empty()) ADD_FAILURE() << report << "==== the script:\n" << ScriptText();
    return;
  }
  if (report.empty()) {
    ADD_FAILURE() << "comes back equal now: its known loss is gone (" << Case.KnownLoss << ")";
    return;
  }
  for (const std::string& key : keys) {
    const bool known =
        std::any_of(Case.LostEntries.begin(), Case.LostEntries.end(), [&](const std::string& lost) {
          // A key may hold a name quoted or bare, so both forms are tried. The match is by
          // substring: an empty entry in LostEntries would accept every difference.
          return key.find(Sql(lost)) != std::string::npos ||
                 key.find(Raw(lost).toStdString()) != std::string::npos;
        });
    if (!known) {
      ADD_FAILURE() << "differs beyond its known loss (" << Case.KnownLoss << "): " << key << "\n"
                    << report << "==== the script:\n"
                    << ScriptText();
      return;
    }
  }
  // Reached only when there are differences and a known loss explains each of them.
  GTEST_SKIP() << "known loss: " << Case.KnownLoss << "\nmeasured:\n" << report;
}

}  // namespace tvxtest::roundtrip
