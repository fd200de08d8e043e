#include "editors/tables/sqltext.h"

qsizetype ClosingParenthesis(const QString& Text, qsizetype Open) {
  int depth = 0;
  QChar quote;
  for (qsizetype i = Open; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"')
      quote = c;
    else if (c == u'(')
      ++depth;
    else if (c == u')' && --depth == 0)
      return i;
  }
  return -1;
}

bool EnclosedInParentheses(const QString& Text) {
  return Text.startsWith(u'(') && ClosingParenthesis(Text, 0) == Text.size() - 1;
}
