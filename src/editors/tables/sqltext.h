#pragma once

// Small readings of SQL text shared by the editors of table-bound objects.

#include <QString>

// Walks Text as SQL: Visit(position, character, depth) for every character outside string
// literals and quoted names, depth counting the parentheses open before it (a ")" already
// counts as closed). Visit returns false to stop the walk.
template <typename F>
void WalkTopLevel(const QString& Text, F Visit, qsizetype From = 0) {
  int depth = 0;
  QChar quote;
  for (qsizetype i = From; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    if (c == u')') --depth;
    if (!Visit(i, c, depth)) return;
    if (c == u'(') ++depth;
  }
}

// The position of the parenthesis that closes the one at Open, outside string literals and
// quoted names; -1 when it is not closed.
qsizetype ClosingParenthesis(const QString& Text, qsizetype Open);

// The whole text is one parenthesised expression: it starts with "(" and the parenthesis that
// closes that one is its last character ("(a) AND (b)" is not).
bool EnclosedInParentheses(const QString& Text);
