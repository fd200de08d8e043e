#pragma once

// The SQL history: the texts run in the SQL window and analysed in the index adviser, each in a
// numbered file "SQLLOG<n>.SQL" (n = 1 .. option SQLBuf) in the work folder (option TempDir),
// and their order, newest first, in SQLHistoryList (the bare file names) and in the index
// "SQLLOG.IDX" beside them. A number is free when no entry of the list carries its name; the
// file of a dropped entry stays on disk until its number is used again.
//
// Beside each text a small file "SQLLOG<n>.RUN" says where and when it ran: the connection, the
// time its run began, and once the run has ended, when and how. The text is recorded before its
// run starts (a run that never ends, the program's crash included, keeps it), the end is added
// afterwards. The run file names the bytes of the text it belongs to: a text written again under
// its number by anything else (an older program that knows no run files) leaves it behind,
// unread. Entries without a run file are older ones: their text reads as it always did.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Fills SQLHistoryList from the index: a byte-order mark decides the encoding, UTF-8 without
// one. Only entries that name a history file ("SQLLOG" and a number, ".SQL") are taken; any
// other line (a path, a name with "..", another file) is left out. A missing or unreadable
// index leaves the list empty; nothing is reported. The main window runs it once at its
// creation.
void LoadSQLHistoryIndex();

// Creates the work folder with its parents and writes SQLHistoryList to the index (CR LF line
// ends) in the encoding of the Encoding option (with its byte-order mark where it has one).
// Throws Exception when the folder or the file cannot be written; the main window ignores that
// at its exit.
void SaveSQLHistoryIndex();

namespace services {

// What the history knows of the run of an entry besides its text.
struct TSQLHistoryRun {
  QString Connection;  // the connection text (user @ database/server:port); empty: not known
  QDateTime Started;
  QDateTime Ended;  // invalid while the run has not ended, or when it never did
  QString Result;   // how it ended: "正常終了", "エラー", "中断"; empty with no end
};

// An entry just recorded, to be completed when its run ends: its file name and the bytes of
// its text, by which the completion finds it still the same entry.
struct TSQLHistoryMark {
  QString Name;
  QByteArray TextDigest;
  TSQLHistoryRun Run;
};

}  // namespace services

// Records Lines (an editor's text) as the newest entry while SQLBuf is above 0: a full list
// first loses its oldest entries until SQLBuf - 1 are left (one, unless the option was
// lowered), then the lowest free number takes the text and its run file (Connection, begun
// now), its name becomes entry 0 and the index is rewritten. A folder or file that cannot be
// written throws Exception; the list has then lost the dropped entries but gained no entry
// whose text was not written. Gives the mark of the entry, none when nothing was recorded.
std::optional<services::TSQLHistoryMark> RecordSQLHistory(const QStringList& Lines,
                                                          const QString& Connection = QString());

namespace services {

// Adds the end of a run to the entry Mark recorded: now, with Result. Nothing when the entry's
// number holds another text by now (the history moved on while the run lasted). Throws
// Exception when the run file cannot be written.
void CompleteSQLHistory(const TSQLHistoryMark& Mark, const QString& Result);

// The run of entry Index; none for an older entry, one whose run file is unreadable, or whose
// text is no longer the one the run file was written for.
std::optional<TSQLHistoryRun> SQLHistoryRunOf(int Index);

}  // namespace services

// The full path of the file of entry Index; empty for an index outside the list or an entry
// that names no history file.
QString SQLHistoryFilePath(int Index);

// Lines := the text of entry Index, read in the text-file encoding of the options (a byte-order
// mark wins). An index outside the list or a file that cannot be read gives no lines.
void LoadSQLHistoryEntry(int Index, QStringList& Lines);
