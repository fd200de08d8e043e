#pragma once

// The object list of a connection window, without the window: the catalog statement of every
// list (one kind or all kinds, for a server version and the EnterpriseDB flag), its columns, and
// how one result row becomes a list row. The window (ShowObject) runs the statement and puts the
// rows into its list view.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The three shapes of the list.
enum class TObjectListLayout {
  KindList,       // one kind, option TreeData on: many columns, the OID among them
  ShortKindList,  // one kind, TreeData off: few columns
  AllKindsList,   // every kind at once ("%"): a UNION ALL of one part per kind
};

// The keyword that stands for "every kind" in the tree state and the list functions.
inline const QString AllObjectKinds = QStringLiteral("%");

// The kind codes the list knows, in the order of the all-kinds list.
const QList<int>& ObjectListKinds();

// Whether a server has objects of a kind at all: procedures from 11 or on EnterpriseDB, packages
// and synonyms on EnterpriseDB only, materialized views from 9.3, aggregates from 9.4.
bool ObjectKindOnServer(int Code, int DBVer, bool IsEDB);

TObjectListLayout ObjectListLayout(const QString& Kind, bool TreeData);

// The view type of a list (the prefix of its saved column widths): the kind keyword for a kind
// list, "SOURCE" for the short and the all-kinds lists.
QString ObjectListViewType(const QString& Kind, bool TreeData);

namespace workspace {

struct TObjectListColumn {
  QString Caption;
  int Width;  // default width in pixels
  Qt::Alignment Alignment;
};

}  // namespace workspace
using workspace::TObjectListColumn;

// The columns of a list: column 0 shows the item caption, column n the sub item n - 1. Empty for
// a kind the list does not know.
QList<TObjectListColumn> ObjectListColumns(const QString& Kind, bool TreeData);

// The SELECT list of one kind in one layout; empty for a kind without one.
QString ObjectListSelect(int Code, TObjectListLayout Layout);

namespace workspace {

// The schemas and names a list shows. A schema is a name, compared as it is: "ab_c" is not a
// pattern that also takes "abxc". Only the folded tree nodes of the temporary schemas,
// "pg_temp" and "pg_toast_temp", stand for every schema whose name begins with them (pg_temp_3
// ...). The name pattern is the user's own search: LIKE's "%" and "_", "\" before a character
// that is to be found as itself.
struct TObjectListFilter {
  // Not empty: exactly these schemas.
  QStringList Schemas;
  // With Schemas empty: the one schema of this name; none: every schema.
  std::optional<QString> Schema;
  QString NamePattern = QStringLiteral("%");
};

// A statement with its ":name" parameters and their values in order of first use.
struct TObjectListStatement {
  QString SQL;
  QList<QPair<QString, QString>> Params;
  bool IsEmpty() const { return SQL.isEmpty(); }
};

}  // namespace workspace
using workspace::TObjectListFilter;
using workspace::TObjectListStatement;

// The list statement of a kind keyword (or AllObjectKinds) for a server: the kind's select list,
// the catalog FROM and WHERE parts and the filter conditions, every value bound. Empty for a kind
// the list does not know or the server does not have. The members of extensions are listed; a
// last column after the kind's select list names a member's extension (NULL for the user's own
// objects).
TObjectListStatement ObjectListStatement(const QString& Kind, bool TreeData, int DBVer, bool IsEDB,
                                         const TObjectListFilter& Filter);

// The filter conditions alone, appended to a catalog WHERE part (which may be empty) for a kind.
QString AppendObjectListFilter(int Code, const QString& WhereText, const QString& SchemaCondition,
                               const QString& NameParam);

// The type lookup that resolves the argument type OIDs of routines: one read of all of pg_type.
QString TypeLookupSQL();

// ---- sequence values of the kind list of sequences --------------------------------------------

// From PostgreSQL 10 the values of every listed sequence come from one read of pg_sequences
// (columns schemaname, sequencename and the six values), filtered like the list itself. Empty
// before 10.
TObjectListStatement SequenceValuesStatement(int DBVer, const TObjectListFilter& Filter);
// Before 10 each sequence is read on its own: its six values.
QString SequenceValuesRowSQL(const QString& Schema, const QString& Name);

// ---- rows ------------------------------------------------------------------------------------

namespace workspace {

// A type of the lookup: its name and the name of its schema.
struct TTypeLookupEntry {
  QString TypeName;
  QString SchemaName;
};

}  // namespace workspace
using workspace::TTypeLookupEntry;
using TTypeLookup = QHash<QString, TTypeLookupEntry>;  // by OID as decimal text

namespace workspace {

// What a row needs besides its values.
struct TObjectListRowContext {
  TObjectListLayout Layout = TObjectListLayout::ShortKindList;
  bool TreeData = false;  // the all-kinds list shows the OID column only with TreeData on
  QString LoginSchema;    // the connection's MetaDefSchema parameter
  const TTypeLookup* Types = nullptr;
  // The six values of a sequence (current, minimum, maximum, increment, cycle, cache); may throw,
  // and then the row gets six empty values.
  std::function<QStringList(const QString& Schema, const QString& Name)> SequenceValues;
  // The kind keyword of the row before and its code: a list's rows repeat it run after run, and
  // it is looked up once for each run.
  mutable QString LastKind;
  mutable int LastCode = 0;
};

struct TObjectListRow {
  QString Caption;
  int ImageIndex = 0;
  QStringList SubItems;
  // A table or index that is partitioned ('p'), a partition ('c'), or neither (no character):
  // the statement's last column, kept out of the sub items.
  QChar Partition;
  // The extension the object is a member of; empty for the user's own objects.
  QString Extension;
};

}  // namespace workspace
using workspace::TObjectListRow;
using workspace::TObjectListRowContext;

// One list row from the values of one result row of ObjectListStatement (NULL read as the empty
// text; the last value is the extension of a member). The sub items
// keep fixed positions in every layout: 0 the schema, 1 the kind keyword, 8 the OID of routines
// and types, 11 the table of triggers, constraints and rules, 12 the argument list of a routine
// for dropping it, 13 the kind letter of a type.
TObjectListRow MakeObjectListRow(const QStringList& Values, const TObjectListRowContext& Context);

// The argument type OIDs of a routine (separated by CR LF) as the list shows them: each type's
// name, schema-qualified unless its schema is pg_catalog or the login schema, joined by ",".
QString ArgumentTypeNames(const QString& TypeOids, const TTypeLookup& Types,
                          const QString& LoginSchema);
// The input arguments (modes other than output and table columns) as a DROP statement needs
// them, each name part quoted as needed.
QString DropArgumentList(const QString& TypeOids, const QString& Modes, const TTypeLookup& Types,
                         const QString& LoginSchema);

// The timing ("BEFORE", "AFTER", "INSTEAD" or empty) and the events ("INSERT, UPDATE" ...) of a
// trigger read from its definition (pg_get_triggerdef).
QString TriggerTiming(const QString& Definition);
QString TriggerEvents(const QString& Definition);

// A size in bytes as the list shows it: kilobytes in twelve characters, right-aligned, with
// thousands separators and no decimals; 0 when the text is not a whole number.
QString FormatSizeKB(const QString& Bytes);

// ---- running the statements ------------------------------------------------------------------

class TFDQuery;

// Opens Statement on Query with its parameters bound as text.
void OpenObjectListQuery(TFDQuery& Query, const TObjectListStatement& Statement);
// The values of the current record as text (NULL as the empty text).
QStringList CurrentRowValues(const TFDQuery& Query);

namespace workspace {

// The values of record after record as text (NULL as the empty text), as CurrentRowValues gives
// them, with the text of a column made once for a run of records that hold the same bytes
// there (the schema, the kind, the owner of a list): a list of many rows decodes and keeps only
// what differs from row to row.
class TRowTexts {
 public:
  // The current record's values; valid until the next call.
  const QStringList& Read(const TFDQuery& Query);

 private:
  struct TColumn {
    std::string raw;
    bool null = true;
  };
  std::vector<TColumn> columns_;
  QStringList values_;
};

}  // namespace workspace
using workspace::TRowTexts;
