#pragma once

// The SQL history: the texts run in the SQL window and analysed in the index adviser, each in a
// numbered file "SQLLOG<n>.SQL" (n = 1 .. option SQLBuf) in the work folder (option TempDir),
// and their order, newest first, in SQLHistoryList (the bare file names) and in the index
// "SQLLOG.IDX" beside them. A number is free when no entry of the list carries its name; the
// file of a dropped entry stays on disk until its number is used again.

#include <QString>
#include <QStringList>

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

// Records Lines (an editor's text) as the newest entry while SQLBuf is above 0: a full list
// first loses its oldest entries until SQLBuf - 1 are left (one, unless the option was
// lowered), then the lowest free number takes the text, its name becomes entry 0 and the index
// is rewritten. A folder or file that cannot be written throws Exception; the list has then
// lost the dropped entries but gained no entry whose text was not written.
void RecordSQLHistory(const QStringList& Lines);

// The full path of the file of entry Index; empty for an index outside the list or an entry
// that names no history file.
QString SQLHistoryFilePath(int Index);

// Lines := the text of entry Index, read in the text-file encoding of the options (a byte-order
// mark wins). An index outside the list or a file that cannot be read gives no lines.
void LoadSQLHistoryEntry(int Index, QStringList& Lines);
