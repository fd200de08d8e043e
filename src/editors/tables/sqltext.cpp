#include "editors/tables/sqltext.h"

qsizetype ClosingParenthesis(const QString& Text, qsizetype Open) {
  qsizetype at = -1;
  // Depths counted from Open: the parenthesis at Open opens depth 1, and its own ")" brings the
  // walk back to 0.
  WalkTopLevel(
      Text,
      [&](qsizetype i, QChar c, int depth) {
        if (c != u')' || depth != 0) return true;
        at = i;
        return false;
      },
      Open);
  return at;
}

bool EnclosedInParentheses(const QString& Text) {
  return Text.startsWith(u'(') && ClosingParenthesis(Text, 0) == Text.size() - 1;
}
