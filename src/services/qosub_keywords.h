#pragma once

#include <QStringList>

// Appends the built-in SQL keywords (403 upper-case words, alphabetical, then MATERIALIZED) to
// list without clearing it: the default reserved-word list and the formatter's keyword test.
void GetKeywordList(QStringList& list);
