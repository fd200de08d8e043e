#pragma once

#include <QStringList>

// Cleans a statement copied from an editor before the statement parser reads it: drops empty
// and REM/REMARK lines at both ends, trims every line, removes "--" comments and "/*" ... "*/"
// comments outside quoted text, and with StopAtSemicolon cuts the text before the first ";"
// outside quotes and comments (the lines after it are deleted). Empty lines in the middle stay.
void StripScriptComments(QStringList& Lines, bool StopAtSemicolon);
