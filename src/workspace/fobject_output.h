#pragma once

// What the connection window's commands that work on the scripts of the selected objects share
// (script output, printing, pasting, the full-text search).

#include "workspace/fobject.h"
#include "workspace/scripthead.h"

#include <QString>

#include <optional>

class QIODevice;
struct TScriptOption;

// Appends the script of the object on Row, as the object-type code Kind, to Stream through the
// script constructor of its editor class, as OutputScript does; but a script constructor that
// fails passes its error on instead of leaving a part of the script behind unnoticed. A kind
// without a script constructor writes nothing.
void WriteObjectScript(TfrmObject& Owner, int Kind, const TObjectRow& Row, QIODevice& Stream,
                       const QString& NewSchema = QString(),
                       const QString& NewObjectName = QString());
// The same as a run that writes with Options writes it alone: its editor class reads it now
// under the search path the run reads its texts under (RunReadScope), a table with its indexes
// under Options.Index.
void WriteRunObjectScript(TfrmObject& Owner, int Kind, const TObjectRow& Row, QIODevice& Stream,
                          const TScriptOption& Options);
// The search path under which a run that writes with Options reads, object by object, the texts
// of objects of Schema on Owner's connection: the path the run's script pins for them (the
// schema's own where it pins none). None where the script names everything with its schema: the
// editors read those texts under an empty path themselves.
std::optional<TScriptReadScope> RunReadScope(TfrmObject& Owner, const TScriptOption& Options,
                                             const QString& Schema);

// The index Schema.Name is the index of a primary-key or unique constraint of the same name,
// which the script of its table already holds. Read through the window's shared query.
bool IsConstraintIndex(TfrmObject& Owner, const QString& Schema, const QString& Name);
