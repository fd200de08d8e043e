#pragma once

// Small readings of SQL text shared by the editors of table-bound objects.

#include <QString>

// The position of the parenthesis that closes the one at Open, outside string literals and
// quoted names; -1 when it is not closed.
qsizetype ClosingParenthesis(const QString& Text, qsizetype Open);

// The whole text is one parenthesised expression: it starts with "(" and the parenthesis that
// closes that one is its last character ("(a) AND (b)" is not).
bool EnclosedInParentheses(const QString& Text);
