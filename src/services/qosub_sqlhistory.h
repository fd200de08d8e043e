#pragma once

// The index of the SQL history, "SQLLOG.IDX" in the work folder (option TempDir): one history
// file name per line, newest first.

// Fills SQLHistoryList from the index: a byte-order mark decides the encoding, UTF-8 without
// one. A missing or unreadable index leaves the list empty; nothing is reported.
void LoadSQLHistoryIndex();

// Creates the work folder with its parents and writes SQLHistoryList to the index in the
// encoding of the Encoding option (with its byte-order mark where it has one). Throws Exception
// when the folder or the file cannot be written.
void SaveSQLHistoryIndex();
