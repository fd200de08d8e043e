#pragma once

// The code-assist engine behind the completion pop-up of every SQL and source editor: it takes
// the qualified word before the caret, finds out with catalog look-ups what each of its parts
// names (a schema, a table or view, an alias of the statement being edited, another kind of
// object) and settles on one candidate list: the objects of a schema (with the routine's own
// arguments and the reserved words where they fit) or the columns of a table or view. The
// editor control and its pop-up take the list from here (RunCodeAssist, workspace).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TFDQuery;

// The SQL text of one catalog look-up of the engine:
//   0 table, 1 view, 2 schema, 3 index, 4 function, 5 type, 6 trigger, 7 sequence,
//   8 constraint, 9 rule, 10 materialized view, 11 aggregate, 12 procedure, 13 package,
//   14 synonym, 15 database link (each: parameters :OWNER, then the name; the schema look-up
//   has the name alone), 16 the objects of the schema :OWNER, 17 the columns of the table,
//   view or materialized view :OWNER.:TBLNM, 18 its primary-key columns.
// Kinds 12 to 15 give an empty text without EnterpriseDB, as does a kind outside 0..18.
QString GetObjectLookupSQL(int Kind, bool IsEDB, int ServerVersion);

// S without its double quotes (doubled quotes inside become one; what follows the closing quote
// is dropped) when it starts with a double quote; S unchanged otherwise.
QString UnquoteName(const QString& S);

// A name as written in a statement, as the catalogs hold it: without one trailing ";", then
// unquoted when it starts with a double quote, else lower-cased.
QString FoldIdentifier(const QString& S);

// Case mapping one character at a time, so the text keeps its length (the pop-up's prefix
// mirrors the characters typed into the editor one for one).
QString UpperCaseKeepLength(const QString& S);

namespace services {

// What the engine needs to know of the editor and its window.
struct TCodeAssistRequest {
  QString Token;                      // the editor's completion token (TqoMemo::GetCodeAssistToken)
  QString EditorText;                 // the editor's whole text: the statement whose aliases count
  QStringList ReserveWords;           // the editor's reserved-word list, in its order
  std::optional<quint32> RoutineOid;  // a stored routine's source: its arguments come first
  QString DefaultSchema;              // the connection's default schema
  int ServerVersion = 0;
  bool IsEDB = false;
};

// The candidates the pop-up shows, in display order. Entry i of the three lists belongs to one
// candidate; an image is an index of the main image list, -1 for none.
struct TCodeAssistList {
  bool Columns = false;  // the columns of a table; otherwise objects of a schema
  // The prefix being typed, upper-cased; a request for the members of a name has none.
  bool PrefixRequest = false;
  QString Prefix;
  QStringList CaptionList;
  QStringList SubItemList;
  QList<int> ImageList;
};

}  // namespace services
using services::TCodeAssistList;
using services::TCodeAssistRequest;

// Classifies the token's parts and reads the candidates through Query (its SQL is replaced; it
// is left closed or open on its last statement); the primary-key columns are read on a second
// query of the same connection. False when nothing is to be shown: an empty or periods-only
// token, more than four parts, a part no look-up knows, a pattern of parts without a list, an
// object list of an empty schema or a column list without columns. Catalog errors propagate.
bool ReadCodeAssistList(const TCodeAssistRequest& Request, TFDQuery& Query, TCodeAssistList& List);

// The picture of an object kind as the object list of a schema names it (ObjTyp): "TABLE" 45,
// "VIEW" 47, ... ; -1 for any other text.
int CodeAssistObjectImage(const QString& ObjTyp);
