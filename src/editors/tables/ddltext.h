#pragma once

// What the DDL builders of the objects that stand on a table share: the options a text depends
// on, the schema prefix, the quoting of names read from the catalogs, and the small readers
// that read the facts of many objects with one statement.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TqoForm;
class TfrmObject;
class TFDConnection;
class TFDQuery;
struct TScriptOption;

namespace tables {

// The options a builder's text depends on. A shown editor writes every name with its schema;
// script output follows the script option Owner.
struct TDdlOptions {
  bool Script = false;         // script output, print and file (smText)
  int Owner = 0;               // 0 always the schema, 1 other schemas only, 2 never
  QString DefaultSchema;       // the connection's log-on schema ("MetaDefSchema")
  bool UseLowerName = false;   // the name-case setting of the window
  bool StorageClauses = true;  // storage clauses (tablespace, index clause) are written
  bool ViewColumns = false;    // a view's column list is written
  int ServerVersion = 150000;
};

// One copy of each short text of a read that many rows repeat (a schema's or a type's name, a
// length, a default, a check): the facts of thousands of objects share it instead of a copy each.
class TTextPool {
 public:
  QString Of(const QString& Text);

 private:
  static constexpr qsizetype kLongest = 80;
  QSet<QString> texts_;
};

}  // namespace tables
using tables::TDdlOptions;
using tables::TTextPool;

// The options of Form: its source mode, the connection's log-on schema and the script options.
TDdlOptions DdlOptionsOf(const TqoForm& Form);
// The options of the script output of Owner's connection: those of a run that writes with Options,
// or with the user's script options.
TDdlOptions ScriptDdlOptions(TfrmObject* Owner, const TScriptOption& Options);
TDdlOptions ScriptDdlOptions(TfrmObject* Owner);

// Schema + "." as the options ask (empty when the schema is left out).
QString SchemaPrefix(const QString& Schema, const TDdlOptions& Options);

// The texts the server writes (expressions, definitions, a view's query) name what they use as
// the session's search path lets them: unqualified where that path finds it. A text that names
// its object with the schema names everything it uses with its schema as well, so that it runs
// whatever the search path of the session that runs it: the server's texts are then read under
// an empty search path. NamesSchema: the text of an object of Schema names it with its schema.
bool NamesSchema(const QString& Schema, const TDdlOptions& Options);
// The text a builder writes: Qualified (as an empty search path writes Text) when the object is
// named with its schema and there is such a form, else Text.
const QString& TextOrQualified(bool Qualify, const QString& Text, const QString& Qualified);
// What a reader keeps of a text read under an empty search path: the text when it differs from
// Text, else nothing.
QString QualifiedWhereDifferent(const QString& Text, const QString& Qualified);
// What an editor keeps of a qualified text while its control shows Shown: Qualified as long as
// Shown is still the text read (Read, outer blanks aside); the user's own text otherwise.
QString QualifiedWhileUnchanged(const QString& Shown, const QString& Read,
                                const QString& Qualified);
// A name read from a catalog as SQL text. A name that itself looks like a quoted identifier
// ("qt" with its quotes) is quoted once more, so that it is not taken for the name inside.
QString QuoteName(const QString& Name, const TDdlOptions& Options);
// A name of Form's object (its schema, table or own name) quoted as Form's builders quote it,
// so that the statements that drop or alter the object name the one they create.
QString FormName(const TqoForm& Form, const QString& Name);
// Names read from the catalog, each through QuoteName, joined by ", ".
QString QuoteNames(const QStringList& Names, const TDdlOptions& Options);
// One name as pg_get_indexdef writes it (quoted when needed) as the catalog holds it.
QString IdentifierText(const QString& Written);

// The ALTER TABLE action that gives a trigger or a rule (Kind "TRIGGER" or "RULE") the state
// Enabled the catalog holds for it ('D' disabled, 'A' always, 'R' on replicas): "DISABLE
// TRIGGER", "ENABLE ALWAYS RULE" and so on; empty for 'O', the state a new one has.
QString FiringStateAction(QChar Enabled, const QString& Kind);

// "COMMENT ON <What> IS <literal>" and ";" when Comment is not empty.
void AppendComment(QStringList& Source, const QString& What, const QString& Comment);

// Runs one reading statement on Owner's main connection with Params bound in order and returns
// every row as texts (NULL as an empty text).
std::vector<QStringList> ReadCatalogRows(TfrmObject* Owner, const QString& SQL,
                                         const QStringList& Params);
// The same under an empty search path, set back afterwards: the server's texts in the rows name
// everything outside pg_catalog with its schema. Three statements (the path is read and emptied,
// the rows, the path set back), whatever the number of rows.
std::vector<QStringList> ReadQualifiedCatalogRows(TfrmObject* Owner, const QString& SQL,
                                                  const QStringList& Params);
// Each row of the statement handed to Row as it is read, under an empty search path when
// EmptySearchPath. The rows are read a rowset at a time and forward only: a caller that turns them
// into facts never holds them all as texts beside its facts. A result cut before its end raises.
void ForEachCatalogRow(TfrmObject* Owner, const QString& SQL, const QStringList& Params,
                       bool EmptySearchPath,
                       const std::function<void(const QStringList& Row)>& Row);

// Gives each of Facts the qualified texts of its twin in Qualified (the same statement read under
// an empty search path), found by Key: Merge(fact, twin).
template <typename T, typename TKey, typename TMerge>
void MergeQualified(std::vector<T>& Facts, const std::vector<T>& Qualified, TKey Key,
                    TMerge Merge) {
  QHash<QString, const T*> twins;
  for (const T& twin : Qualified) twins.insert(Key(twin), &twin);
  for (T& fact : Facts)
    if (const T* twin = twins.value(Key(fact))) Merge(fact, *twin);
}
