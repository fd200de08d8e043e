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
struct TScriptOption;
namespace workspace {
class TScriptBatch;
struct TObjectRow;
}  // namespace workspace
using workspace::TObjectRow;
using workspace::TScriptBatch;

// How the script output writes a table of Owner's connection: the script options Run of the run
// and the name-case option.
TTableTextOptions TableScriptOptions(TfrmObject* Owner, const TScriptOption& Run);

// Appends the script of the table Facts describes to Stream, written with the script options
// Run. With NewSchema and NewObjectName both given it creates a copy of that name (Index keeps
// the names of the copied constraints); the rows then go into the copy. The index scripts follow
// under the option Index, read one by one.
void WriteTableScript(TfrmObject* Owner, const TTableFacts& Facts, const TScriptOption& Run,
                      QIODevice& Stream, const QString& NewSchema = QString(),
                      const QString& NewObjectName = QString(), bool Index = false);

// The scripts of the tables on Rows written with the script options of a run (Options), their
// facts read at once for each schema, with their indexes (under the option Index) and their
// policies. The batch writes a table's script whole, or in the parts a file of many objects
// writes at different places (the indexes then as objects of their own: Write takes an index
// of one of its tables). The rows of a partitioned table are those of its partitions, but for
// the partitions among the batch's tables, which write their own.
std::unique_ptr<TScriptBatch> TableScriptBatch(TfrmObject* Owner,
                                               const std::vector<TObjectRow>& Rows,
                                               const TScriptOption& Options);
