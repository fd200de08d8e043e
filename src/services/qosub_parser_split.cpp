// Where statements of a script begin and end: the ";" that ends a statement is found by
// reading past quoted texts and names, dollar-quoted texts and comments, where a ";" is text.
#include "services/qosub_parser.h"

namespace {

bool IsIdentifierChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The index after a quoted stretch that opens at i; a stretch that never ends runs to the end.
qsizetype SkipQuoted(const QString& s, qsizetype i) {
  const QChar q = s[i];
  // E'...' takes backslash escapes; a plain '...' does not (standard_conforming_strings on).
  const bool escapes = q == u'\'' && i > 0 && (s[i - 1] == u'E' || s[i - 1] == u'e') &&
                       (i == 1 || !IsIdentifierChar(s[i - 2]));
  for (++i; i < s.size(); ++i) {
    if (escapes && s[i] == u'\\') {
      ++i;
    } else if (s[i] == q) {
      if (i + 1 < s.size() && s[i + 1] == q)
        ++i;  // a doubled quote stays inside
      else
        return i + 1;
    }
  }
  return s.size();
}

// The index after a (nested) block comment that opens at i.
qsizetype SkipBlockComment(const QString& s, qsizetype i) {
  int depth = 0;
  for (qsizetype j = i; j + 1 < s.size(); ++j) {
    if (s[j] == u'/' && s[j + 1] == u'*') {
      ++depth;
      ++j;
    } else if (s[j] == u'*' && s[j + 1] == u'/') {
      ++j;
      if (--depth == 0) return j + 1;
    }
  }
  return s.size();
}

// The index after a dollar-quoted text that opens at i ($$ or $tag$), or i when none opens
// there ($1 is a parameter, a$ part of a name).
qsizetype SkipDollarQuoted(const QString& s, qsizetype i) {
  if (i > 0 && IsIdentifierChar(s[i - 1])) return i;
  qsizetype j = i + 1;
  if (j < s.size() && (s[j].isLetter() || s[j] == u'_')) {
    ++j;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_')) ++j;
  }
  if (j >= s.size() || s[j] != u'$') return i;
  const QString tag = s.mid(i, j - i + 1);
  const qsizetype end = s.indexOf(tag, j + 1);
  return end < 0 ? s.size() : end + tag.size();
}

}  // namespace

qsizetype SkipQuotedOrComment(const QString& SQL, qsizetype Index) {
  const QChar c = SQL[Index];
  const QChar next = Index + 1 < SQL.size() ? SQL[Index + 1] : QChar();
  if (c == u'\'' || c == u'"') return SkipQuoted(SQL, Index);
  if (c == u'-' && next == u'-') {
    const qsizetype end = SQL.indexOf(u'\n', Index);
    return end < 0 ? SQL.size() : end;
  }
  if (c == u'/' && next == u'*') return SkipBlockComment(SQL, Index);
  if (c == u'$') return SkipDollarQuoted(SQL, Index);
  return Index;
}

qsizetype StatementTerminator(const QString& SQL, qsizetype From) {
  for (qsizetype i = qMax<qsizetype>(From, 0); i < SQL.size();) {
    const qsizetype next = SkipQuotedOrComment(SQL, i);
    if (next != i) {
      i = next;
    } else if (SQL[i] == u';') {
      return i;
    } else {
      ++i;
    }
  }
  return -1;
}

QString FirstStatement(const QString& SQL) {
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = StatementTerminator(SQL, start);
    const QString piece = SQL.mid(start, end < 0 ? -1 : end - start);
    // An empty statement (a ";" with only blanks before it) ends nothing worth naming.
    if (end < 0 || !piece.trimmed().isEmpty()) return piece;
    start = end + 1;
  }
}

bool HasLineComment(const QString& SQL) {
  for (qsizetype i = 0; i < SQL.size();) {
    if (SQL[i] == u'-' && i + 1 < SQL.size() && SQL[i + 1] == u'-') return true;
    const qsizetype next = SkipQuotedOrComment(SQL, i);
    i = next != i ? next : i + 1;
  }
  return false;
}
