#pragma once

#include <QString>
#include <QStringList>

// A file-dialog filter in the form the settings keep ("description|pattern|description|pattern",
// patterns separated by ";") as the file dialog takes it: one "description(patterns)" per
// pair. "*.*" stands for every file, also one without an extension.
QStringList NameFilters(const QString& Filter);
