#pragma once

#include <QString>

class TqoMemo;
class TFDQuery;

// Shows the user which lines of the editor failed: when the editor has no selection, the rows
// FirstLine through LastLine (0-based, the failed statement) are selected; a selection the user
// made stays as it is. Query and Schema are the failed query and the connection's user name as
// the SQL window hands them over; the location does not need them.
void LocateSQLError(TqoMemo* Memo, TFDQuery* Query, const QString& Schema, int FirstLine,
                    int LastLine, const QString& ErrorText);
