// Reading the formatter's input: words, comments, quoted text and look-ahead.
#include "services/qosub_format_impl.h"

#include <QRegularExpression>
#include <QStringList>

namespace qoformat {

namespace {

// Everything but these characters belongs to a word.
bool IsDelimiter(QChar c) {
  switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
    case u'"':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u',':
    case u'-':
    case u'/':
    case u';':
    case u'<':
    case u'=':
    case u'>':
      return true;
    default:
      return false;
  }
}

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

bool IsTagChar(QChar c, bool first) {
  const char16_t u = c.unicode();
  return u == u'_' || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u > 0x7F ||
         (!first && u >= u'0' && u <= u'9');
}

QString UpperAscii(QStringView s) {
  QString r = s.toString();
  for (QChar& c : r)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return r;
}

}  // namespace

int Formatter::wordEnd(int p) const {
  int e = p;
  while (e < n_ && !IsDelimiter(in_[e])) ++e;
  // A number with a negative exponent ("1.5e-3") is one word: splitting it would change it.
  if (at(e) == u'-' && IsDigit(at(e + 1)) && e - p >= 2 &&
      (in_[e - 1] == u'e' || in_[e - 1] == u'E')) {
    bool numeric = IsDigit(in_[p]) || (in_[p] == u'.' && IsDigit(at(p + 1)));
    for (int i = p; numeric && i < e - 1; ++i) numeric = IsDigit(in_[i]) || in_[i] == u'.';
    if (numeric) {
      e += 1;
      while (e < n_ && !IsDelimiter(in_[e])) ++e;
    }
  }
  return e;
}

int Formatter::skipBlanks(int p) const {
  while (p < n_ && (in_[p] == u' ' || in_[p] == u'\t')) ++p;
  return p;
}

int Formatter::skipWhite(int p) const {
  while (p < n_ && (in_[p] == u' ' || in_[p] == u'\t' || in_[p] == u'\r' || in_[p] == u'\n')) ++p;
  return p;
}

QString Formatter::wordAt(int p) const {
  return UpperAscii(QStringView(in_).mid(p, wordEnd(p) - p));
}

QString Formatter::nextWord(int p) const {
  return wordAt(skipWhite(p));
}

bool Formatter::commentAt(int p) const {
  return (at(p) == u'-' && at(p + 1) == u'-') || (at(p) == u'/' && at(p + 1) == u'*');
}

bool Formatter::commentFollows(int p) const {
  return commentAt(skipWhite(p));
}

// The line after the line break at lf begins (after blanks) with a comment.
bool Formatter::nextLineBeginsWithComment(int lf) const {
  return commentAt(skipBlanks(lf + 1));
}

bool Formatter::lineRestBlank(int p) const {
  p = skipBlanks(p);
  return p >= n_ || in_[p] == u'\r' || in_[p] == u'\n';
}

bool Formatter::commaFollows(int p) const {
  return at(skipWhite(p)) == u',';
}

// Only blanks stand before p on its line, and only blanks follow it up to a line break or the end.
bool Formatter::aloneOnLine(int p) const {
  int b = p - 1;
  while (b >= 0 && (in_[b] == u' ' || in_[b] == u'\t')) --b;
  if (b >= 0 && in_[b] != u'\n' && in_[b] != u'\r') return false;
  return lineRestBlank(p + 1);
}

// The end of the comment that begins at p: a line comment runs to its line break (which is not
// part of it), a block comment to its closing mark; block comments nest as the server reads them.
int Formatter::commentEnd(int p) const {
  if (at(p) == u'-') {
    int e = p;
    while (e < n_ && in_[e] != u'\n' && in_[e] != u'\r') ++e;
    return e;
  }
  int depth = 0;
  int e = p;
  while (e < n_) {
    if (in_[e] == u'/' && at(e + 1) == u'*') {
      ++depth;
      e += 2;
    } else if (in_[e] == u'*' && at(e + 1) == u'/') {
      e += 2;
      if (--depth == 0) return e;
    } else {
      ++e;
    }
  }
  return n_;
}

// The end of the quoted text that begins at p: a doubled quote stays inside, and in an escape
// string (E'...') a backslash takes the next character along. Open to the end of the text when
// it is not closed.
int Formatter::quotedEnd(int p) const {
  const QChar q = in_[p];
  // An escape string: the word E right before the quote.
  const bool escapes = q == u'\'' && lastWordEnd_ == p && lastWord_ == u"E";
  int e = p + 1;
  while (e < n_) {
    if (escapes && in_[e] == u'\\') {
      e += 2;
      continue;
    }
    if (in_[e] == q) {
      if (at(e + 1) == q) {
        e += 2;
        continue;
      }
      return e + 1;
    }
    ++e;
  }
  return n_;
}

// The length of the dollar quote ("$$" or "$tag$") that begins at p, 0 when none does. It is
// asked at the start of a token only ("$" inside a name belongs to the name); "$1" begins none.
int Formatter::dollarTagLength(int p) const {
  if (at(p) != u'$') return 0;
  int e = p + 1;
  if (at(e) != u'$') {
    if (!IsTagChar(at(e), true)) return 0;
    while (e < n_ && IsTagChar(in_[e], false)) ++e;
    if (at(e) != u'$') return 0;
  }
  return e + 1 - p;
}

int Formatter::skipWhiteAndComments(int p) const {
  for (;;) {
    p = skipWhite(p);
    if (!commentAt(p)) return p;
    p = commentEnd(p);
  }
}

// Whether the dollar-quoted text at start is the body of a routine in a language the formatter
// lays out (SQL, PL/pgSQL, SPL). The LANGUAGE clause may stand before the body (back to the
// previous ";") or after it (up to the next one); without one the body counts as PL/pgSQL, as
// for DO. A body in another language (PL/Python, PL/Perl, a C function's file name) is text
// whose every character counts.
bool Formatter::isProceduralBody(int start, int tagLength) const {
  static const QRegularExpression language(
      QStringLiteral("\\bLANGUAGE\\s+['\"]?([A-Za-z_][A-Za-z0-9_]*)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString tag = in_.mid(start, tagLength);
  const qsizetype close = in_.indexOf(tag, start + tagLength);
  const qsizetype before = in_.lastIndexOf(u';', start) + 1;
  QStringList clauses{in_.mid(before, start - before)};
  if (close >= 0) {
    const qsizetype from = close + tagLength;
    const qsizetype semicolon = in_.indexOf(u';', from);
    clauses << in_.mid(from, (semicolon < 0 ? in_.size() : semicolon) - from);
  }
  for (const QString& clause : clauses) {
    const QRegularExpressionMatch m = language.match(clause);
    if (!m.hasMatch()) continue;
    const QString name = m.captured(1).toLower();
    return name == u"plpgsql" || name == u"sql" || name == u"edbspl" || name == u"spl";
  }
  return true;
}

}  // namespace qoformat
