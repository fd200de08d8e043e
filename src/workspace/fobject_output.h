#pragma once

// What the connection window's commands that work on the scripts of the selected objects share
// (script output, printing, pasting, the full-text search).

#include "workspace/fobject.h"

#include <QString>

class QIODevice;

// Appends the script of the object on Row, as the object-type code Kind, to Stream through the
// script constructor of its editor class, as OutputScript does; but a script constructor that
// fails passes its error on instead of leaving a part of the script behind unnoticed. A kind
// without a script constructor writes nothing.
void WriteObjectScript(TfrmObject& Owner, int Kind, const TObjectRow& Row, QIODevice& Stream,
                       const QString& NewSchema = QString(),
                       const QString& NewObjectName = QString());

// The index Schema.Name is the index of a primary-key or unique constraint of the same name,
// which the script of its table already holds. Read through the window's shared query.
bool IsConstraintIndex(TfrmObject& Owner, const QString& Schema, const QString& Name);
