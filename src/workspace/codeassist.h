#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;
class TFDQuery;
class TqoMemo;

namespace workspace {

// The program source editor: a window whose editor holds the source of one stored routine.
// While it shows an existing function, procedure or package body, completion of a plain word
// offers the routine's own arguments first.
class TCodeAssistSource {
 public:
  virtual ~TCodeAssistSource() = default;
  // The routine's pg_proc oid (L_intOID).
  virtual quint32 CodeAssistRoutineOid() const = 0;
};

}  // namespace workspace
using workspace::TCodeAssistSource;

// The answer of an editor window to its editor's completion request (WM_CODEASSIST): takes the
// qualified word before the caret of Memo, reads the candidates through Query (a query of Form
// on the connection window's main connection) and opens Memo's completion pop-up on Form at the
// caret position X, Y (the message's two parameters, in Memo's client pixels), or inserts the
// only candidate at once. DefaultSchema is the connection's "MetaDefSchema" parameter,
// ServerVersion its DBVer, IsEDB its EnterpriseDB flag; DBAMode plays no part. Nothing happens
// while the option CodeAssist is off or Memo has a pop-up open, and nothing is shown when the
// word names nothing with candidates. Catalog errors reach the caller.
void RunCodeAssist(TqoMemo* Memo, QWidget* Form, TFDQuery* Query, const QString& DefaultSchema,
                   int ServerVersion, bool IsEDB, bool DBAMode, int X, int Y);
