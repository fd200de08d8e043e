#pragma once

#include "platform/ui/textfile.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class TEditor;

// File services shared by every window: the encoding of the program's text files, safe and
// unique file names, folder paths for command lines, the remembered WHERE conditions of the data
// views, and the runner of the PostgreSQL backup and restore programs.

// The encoding of every text file the program writes or reads: the `Encoding` option (0 the
// locale's encoding, 1 UTF-7, 2 UTF-8, 3 UTF-16LE, 4 UTF-16BE; any other value counts as 0).
// Files are written with the encoding's byte-order mark where it has one (WriteTextFile with
// withBom true) unless the caller says otherwise; reading honours a mark when there is one.
TTextEncoding GetFileEncoding();

// Name without the characters / * ? \ : < > " |.
QString SanitizeFileName(const QString& Name);

// FileName when nothing of that name exists; otherwise the first free name with "01" to "99"
// put before the extension ("/out/plan.xlsx" -> "/out/plan01.xlsx"); "100" when all are taken.
QString GetUniqueFileName(const QString& FileName);

// There are no short (8.3) names on Linux: the absolute, cleaned path of an existing file or
// folder with "/" at its end; the empty text when Path does not exist.
QString GetShortPath(const QString& Path);

// The work folder (option TempDir) holds what the program keeps on its own of what the user ran
// and typed: the SQL history, the WHERE conditions, the column widths. Its files are private
// (TFileAccess::Private) and the folders made for it are owner-only (0700). The program's own
// default work folder is tightened to 0700 as well when an earlier run left it readable by
// others; a folder the user chose as work folder keeps the modes the user gave it.

// Makes the work folder as above; throws Exception when it cannot be made.
void MakeWorkFolder();

// WHERE conditions remembered per table or view, newest first, in the work folder (option
// TempDir): the file "<schema>.<name>.ini" (made safe by SanitizeFileName), section "WHERE",
// values "00" to "19", in the encoding of GetFileEncoding.

// Clears List; when Name is not empty, creates the work folder when missing and adds every
// non-empty value "00" to "19" in that order. A file that cannot be read gives an empty list.
void LoadWhereConditions(const QString& Schema, const QString& Name, QStringList& List);

// Creates the work folder when missing and stores the first 20 lines of List as "00", "01", ...;
// values of the earlier list beyond the new one are removed, so they cannot come back. Line
// breaks inside a condition are stored as blanks (the file holds one line per value). Other
// sections and keys of the file are kept. Throws Exception when the folder or file cannot be
// written.
void SaveWhereConditions(const QString& Schema, const QString& Name, const QStringList& List);

// Receives one line of a program's output, without its line end.
using TLineSink = std::function<void(const QString& Line)>;

namespace services {

// What a run of an external program came to.
struct TProgramRun {
  bool Started = false;    // false: the program could not be started
  bool Crashed = false;    // it was ended by a signal
  int ExitCode = -1;       // its exit code once it has ended by itself
  QStringList ErrorLines;  // what it wrote on standard error, line by line
  QString InputError;      // why its standard input could not be given to it (it was ended)
  // The program ran and ended by itself with exit code 0.
  bool Succeeded() const { return Started && !Crashed && ExitCode == 0; }
};

}  // namespace services
using services::TProgramRun;

// Runs program with args (no shell is involved: every argument reaches the program as it is)
// without standard input, in a session of its own so that it cannot prompt on a terminal, and
// passes every line it writes on standard output or standard error to AddLine as soon as the
// line is complete. LF and CR LF end a line; a last line without one is passed when the program
// ends. The wait cursor is shown meanwhile; paint, timers and other programs' output go on, user
// input waits until the program has ended. The program gets Environment (by default the one of
// this program). Gives whether it started, how it ended and its error output. An exception
// thrown by AddLine stops the program and leaves the runner.
TProgramRun RunExternalProgram(
    const QString& program, const QStringList& args, const TLineSink& AddLine,
    const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment());

// RunExternalProgram with every line appended to Memo, the caret at the start of the new line
// and kept in view. Lines arriving after Memo is gone are dropped; the program runs on.
TProgramRun RunExternalProgram(
    const QString& program, const QStringList& args, TEditor* Memo,
    const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment());

// The lines that say why a run that started did not succeed, for a message to the user: how
// it ended ("終了コード: 1", or the end by a signal) and the last lines of its error output that
// report an error (those naming "error", "fatal" or "エラー"; else simply its last lines).
QStringList ProgramFailureLines(const TProgramRun& Run);
