#pragma once

#include "services/qosub_tooloptions.h"

#include <QString>

// Lays out SQL statements and procedural source (PL/pgSQL) in the house style that the FORMAT
// options tune: every clause key word of a statement begins a line, key words stand right- or
// left-aligned in a column six characters wide, list items follow one per line with the comma
// at the start or the end of the line, AND and OR begin or end condition lines, and blocks are
// indented by Indent characters per level. The formatter changes only white space and the case
// of unquoted ASCII words: comments and quoted text (also dollar-quoted text other than the body
// of an SQL or PL/pgSQL routine) pass through unchanged, and no two tokens are joined or split,
// so the text means what it meant before. Line breaks written are CR LF.
QString FormatSQL(const QString& SQL, const TFormatOption& Options);
// The same under the global FormatOption.
QString FormatSQL(const QString& SQL);
