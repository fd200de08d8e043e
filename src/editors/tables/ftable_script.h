#pragma once

// The script of a table as the script output writes it: its CREATE text, then (by the script
// options) its rows as INSERT statements and its indexes, then its row-level security and
// policies. One table or many: the facts of many tables of a schema are read at once.

#include "editors/tables/ftable_facts.h"
#include "editors/tables/ftable_text.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class TfrmObject;
namespace workspace {
class TScriptBatch;
enum class TScriptPart;
struct TObjectRow;
}  // namespace workspace
using workspace::TObjectRow;
using workspace::TScriptBatch;
using workspace::TScriptPart;

// How the script output writes a table of Owner's connection: the script options and the
// name-case option.
TTableTextOptions TableScriptOptions(TfrmObject* Owner);

// Appends the script of the table Facts describes to Stream. With NewSchema and NewObjectName
// both given it creates a copy of that name (Index keeps the names of the copied constraints);
// the rows then go into the copy. The index scripts follow under the script option Index. The
// rows of a partitioned table are those of its partitions, but for the partitions among
// RunTables (the oids of the tables a run writes with it), which write their own.
void WriteTableScript(TfrmObject* Owner, const TTableFacts& Facts, QIODevice& Stream,
                      const QString& NewSchema = QString(),
                      const QString& NewObjectName = QString(), bool Index = false,
                      const QList<unsigned>& RunTables = {});

// Appends one part of the table's script, as a file of many objects writes it: the CREATE text
// without the foreign keys (with the rows under the script option Insert), the foreign keys, or
// the row-level security and policies. The indexes of the script option Index are no part here.
void WriteTableScriptPart(TfrmObject* Owner, const TTableFacts& Facts, TScriptPart Part,
                          QIODevice& Stream, const QList<unsigned>& RunTables = {});

// The scripts of the tables on Rows, their facts read at once for each schema.
std::unique_ptr<TScriptBatch> TableScriptBatch(TfrmObject* Owner,
                                               const std::vector<TObjectRow>& Rows);
