// Word and completion-token boundaries of SQL text.
#include "controls/qomemo.h"

namespace {

bool isDelimiterNoPeriod(QChar c) {
  return c != QLatin1Char('.') && IsSqlDelimiter(c);
}

// Positions outside the row read as blanks.
QChar at(const QString& row, int i) {
  return i >= 0 && i < row.size() ? row.at(i) : QChar(QLatin1Char(' '));
}

// The run of characters that are not delimiters (the period counts as part of a name) ending
// with the character at `end`.
QString runEndingAt(const QString& row, int end) {
  int start = end;
  while (start > 0 && !isDelimiterNoPeriod(row.at(start - 1))) --start;
  return row.mid(start, end - start + 1);
}

QString tokenAt(const QString& row, int k, bool quotesRemoved);

}  // namespace

bool IsSqlDelimiter(QChar c) {
  switch (c.unicode()) {
    case ' ':
    case '(':
    case ')':
    case '%':
    case ';':
    case '.':
    case ',':
    case '+':
    case '-':
    case '<':
    case '>':
    case '{':
    case '}':
    case '[':
    case ']':
    case '"':
    case '\'':
    case '\r':
    case '\n':
    case '\t':
      return true;
    default:
      return false;
  }
}

bool SqlWordAt(const QString& row, int c, int& start, int& length) {
  if (row.isEmpty() || c <= 0 || c > row.size()) return false;
  if (IsSqlDelimiter(row.at(c - 1))) return false;
  int s = c - 1;
  while (s > 0 && !IsSqlDelimiter(row.at(s - 1))) --s;
  int n = 0;
  while (s + n < row.size() && !IsSqlDelimiter(row.at(s + n))) ++n;
  start = s;
  length = n;
  return true;
}

namespace {

QString tokenAt(const QString& row, int k, bool quotesRemoved) {
  if (row.isEmpty() || k < 0 || k >= row.size()) return {};
  const QChar ch = row.at(k);
  const QChar before = at(row, k - 1);
  const QChar dot = QLatin1Char('.');
  if (ch == dot && (k == 0 || before.unicode() <= 0x20)) return QStringLiteral(".");
  if (ch == dot && row.contains(QLatin1String("csv"), Qt::CaseInsensitive) &&
      (before == QLatin1Char('"') || before == QLatin1Char('\'') || before == dot))
    return QStringLiteral(".");
  if (ch != dot) return isDelimiterNoPeriod(ch) ? QString() : runEndingAt(row, k);
  if (!IsSqlDelimiter(before)) return runEndingAt(row, k);
  // A delimiter stands before the period.
  if (IsSqlDelimiter(at(row, k - 2))) return {};
  // Then the token is the name that ends before that delimiter: f(x). gives x.
  if (quotesRemoved) return runEndingAt(row, k - 2);
  // Without its double quotes a quoted name before the period reads as a plain name.
  const int quotesBefore = static_cast<int>(row.left(k).count(QLatin1Char('"')));
  QString plain = row;
  plain.remove(QLatin1Char('"'));
  return tokenAt(plain, k - quotesBefore, true);
}

}  // namespace

QString CodeAssistToken(const QString& row, int k) {
  return tokenAt(row, k, false);
}
