// What a user does in the program's windows for a round trip: script objects into one file with
// the options a replay needs, and run that file with the program's script runner.
#pragma once

#include <QString>

#include <string>

class QAction;
class QWidget;

namespace tvxtest::roundtrip {

// The program as a round trip uses it: every window registered, no keep-alive, names as the
// server keeps them, files in UTF-8, the tree unsorted and without data, every level shown.
void PrepareProgram();

// Runs a script command (Act), choosing in its option dialog what a user scripting for a replay
// chooses: all in one file (File, appended run after run), the schema always written, the
// privileges in the same file, the storage clauses; the tables' indexes and rows as asked, and
// empty lines left out when WithoutEmptyLines.
void RunScriptCommand(QAction* Act, const QString& File, bool Indexes, bool Rows = false,
                      bool WithoutEmptyLines = false);

// Runs File with the program's script runner on a connection window of its own to Database,
// stopping at the first error: "replay: " and the runner's log from the failed statement on, or
// the empty text when every statement ran.
std::string RunWithScriptRunner(QWidget* Main, const QString& Host, const QString& Port,
                                const std::string& Database, const QString& User,
                                const QString& Password, const QString& File);

}  // namespace tvxtest::roundtrip
