#pragma once

// Statements that may run long (the SQL tools, the result frame's reads of rows of any size): the
// statement runs on a worker thread while the user-interface thread waits for it. Once it lasts,
// the windows working on the connection wait with it (platform/ui/escape.h): they show it running
// with a stop button, and Esc there or the button asks the server to cancel it; every other
// window stays usable meanwhile, and a close of a waiting window follows the statement's end. A
// cancelled statement fails with the server's error (SQLSTATE 57014) like any other. Meanwhile
// the keep-alive of the connection window rests, and what another window tries on the connection
// is refused with a word (TFDConnection's one use at a time).

#include <functional>

class TDataSource;
class TFDQuery;
class TfrmObject;

namespace sqlrun {

// Runs Work on a worker thread as described above; Work must not touch any widget. An
// exception of Work is thrown again here. Owner is the connection window whose main connection
// Work uses.
void RunCancellable(TfrmObject* Owner, const std::function<void()>& Work);

// Opens Query (a query on Owner's main connection) that way. Its open and scroll handlers and
// the data source Source (which shows Query; none: no source) are detached meanwhile, so that
// no control is touched from the worker; afterwards the source is attached again and the
// handlers of the open query run here.
void OpenQuery(TfrmObject* Owner, TFDQuery* Query, TDataSource* Source);

// Executes Query's statement that way; its rows, if any, are not kept.
void ExecQuery(TfrmObject* Owner, TFDQuery* Query);

}  // namespace sqlrun
