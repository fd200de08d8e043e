// Writing the formatter's output: lines, indents, aligned key words, word case, the blanks
// between tokens and comments carried along.
#include "services/qosub_format_impl.h"

#include "services/qosub_keywords.h"

#include <QSet>

namespace qoformat {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

bool IsKeyword(const QString& word) {
  static const QSet<QString> keywords = [] {
    QStringList list;
    GetKeywordList(list);
    return QSet<QString>(list.begin(), list.end());
  }();
  QString upper = word;
  for (QChar& c : upper)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return keywords.contains(upper);
}

// Characters of names and numbers: two of them must never run together.
bool IsNameChar(QChar c) {
  const char16_t u = c.unicode();
  return u == u'_' || u == u'$' || u == u'.' || (u >= u'0' && u <= u'9') ||
         (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u > 0x7F;
}

// Characters of operators (and ":" of ":=" and "::"): a run of them is one token to the
// server, so a blank may neither be put inside a run nor be taken out between two runs.
bool IsOperatorChar(QChar c) {
  switch (c.unicode()) {
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'<':
    case u'>':
    case u'=':
    case u'~':
    case u'!':
    case u'@':
    case u'#':
    case u'%':
    case u'^':
    case u'&':
    case u'|':
    case u'`':
    case u'?':
    case u':':
      return true;
    default:
      return false;
  }
}

bool IsQuote(QChar c) {
  return c == u'\'' || c == u'"';
}

}  // namespace

QChar Formatter::tail() const {
  if (!pending_.isEmpty()) return pending_.back();
  return out_.isEmpty() ? QChar() : out_.back();
}

bool Formatter::atLineStart() const {
  if (!pending_.isEmpty() || owed_) return false;
  for (qsizetype i = out_.size() - 1; i >= 0; --i) {
    if (out_[i] == u'\n') return true;
    if (out_[i] != u' ') return false;
  }
  return true;
}

void Formatter::raw(const QString& text) {
  out_ += text;
}

// Text of the current line. After a line comment the text goes on a new line, indented as a
// continued item inside a statement.
void Formatter::put(const QString& text) {
  flushPending();
  if (!owed_) {
    raw(text);
    return;
  }
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  if (i == text.size()) return;
  lineBreak();
  indentText();
  if (inStatement()) continuation();
  raw(text.mid(i));
}

void Formatter::flushPending() {
  if (pending_.isEmpty()) return;
  const QString text = pending_;
  pending_.clear();
  put(text);
}

void Formatter::lineBreak() {
  flushPending();
  trimEnd();
  out_ += kLineBreak;
  owed_ = false;
  indentWritten_ = false;
  joinOnLine_ = false;
}

// A new line for a key word: a line break, or on a line that holds only blanks so far, the
// blanks taken away.
void Formatter::startLine() {
  flushPending();
  if (owed_ || !atLineStart()) {
    lineBreak();
    return;
  }
  trimEnd();
  indentWritten_ = false;
}

void Formatter::indentText() {
  flushPending();
  raw(QString(width_, u' '));
  indentWritten_ = true;
}

// The indent of a continued item, one blank more where the comma stands in front of the items.
void Formatter::continuation() {
  raw(continuationIndent() + (o_.CommaPos == 0 ? QStringLiteral(" ") : QString()));
}

void Formatter::trimEnd() {
  qsizetype e = out_.size();
  while (e > 0 && out_[e - 1] == u' ') --e;
  out_.truncate(e);
}

QString Formatter::applyCase(const QString& word, int mode) const {
  // Only ASCII letters change: the server folds nothing else in a name, so changing another
  // letter would name another object.
  if (mode != 0 && mode != 1) return word;
  QString r = word;
  for (QChar& c : r) {
    if (mode == 0 && c >= u'a' && c <= u'z')
      c = QChar(c.unicode() - 32);
    else if (mode == 1 && c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  }
  return r;
}

QString Formatter::wordCase(const QString& word) const {
  // Dollar quotes are compared by the server as written.
  if (word.isEmpty() || (word.startsWith(u'$') && word.endsWith(u'$'))) return word;
  return applyCase(word, IsKeyword(word) ? o_.ReserveTrans : o_.ItemTrans);
}

QString Formatter::reserveCase(const QString& word) const {
  return applyCase(word, o_.ReserveTrans);
}

QString Formatter::alignKeyword(const QString& keyword) const {
  const bool blank = keyword.trimmed().isEmpty();
  QString r;
  if ((clause_ == Clause::Group || clause_ == Clause::Order) && (o_.ReservePos == 0 || blank))
    r = u' ' + keyword;
  else if (keyword.size() <= 6)
    r = o_.ReservePos == 0 ? keyword.rightJustified(6) : keyword.leftJustified(6);
  else
    r = keyword;
  if (!blank) r += u' ';
  return r;
}

QString Formatter::continuationIndent() const {
  const bool wide = clause_ == Clause::Columns || clause_ == Clause::Values ||
                    clause_ == Clause::Group || clause_ == Clause::Order;
  QString r = alignKeyword(QString(wide ? 7 : 6, u' '));
  if ((clause_ == Clause::Where || clause_ == Clause::Having) && o_.AndPos == 1) r += u' ';
  if (o_.CommaPos == 1) r += u' ';
  if ((clause_ == Clause::Group || clause_ == Clause::Order) && o_.ReservePos == 0) r += u' ';
  return r;
}

// Whether a blank goes between what was written last and a token beginning with `next` at
// input position `start`, when the layout rules want one (`wanted`) or not. Tokens that touch
// in the input and would read differently apart stay together; tokens apart in the input that
// would run into one are kept apart.
bool Formatter::blankBefore(QChar next, int start, bool wanted) const {
  const QChar t = tail();
  if (t.isNull() || t == u' ' || t == u'\n' || t == u'\r') return false;
  if (owed_ && pending_.isEmpty()) return false;  // the text goes on a new line
  if (start == lastEnd_) {
    if (IsOperatorChar(t) && IsOperatorChar(next)) return false;
    if (IsNameChar(t) && IsQuote(next)) return false;  // E'...', B'...', U&"..."
    if (next == u'.' || next == u':' || next == u'[' || t == u'.') return false;
    if (sign_) return false;
    return wanted;
  }
  if ((IsNameChar(t) && IsNameChar(next)) || (IsOperatorChar(t) && IsOperatorChar(next)) ||
      (IsNameChar(t) && IsQuote(next)) || (IsQuote(t) && (IsQuote(next) || IsNameChar(next))))
    return true;
  return wanted;
}

// Copies the comment that follows the current position on the same line (after blanks) to the
// output, so that it stays with the text before it. True when it ended the output line.
bool Formatter::carryComments() {
  const int p = skipBlanks(pos_);
  if (!commentAt(p)) return false;
  const int e = commentEnd(p);
  // A block comment left open runs to the end of the text: nothing may be written after it.
  if (in_[p] == u'/' && !(e - p >= 4 && in_[e - 2] == u'*' && in_[e - 1] == u'/')) return false;
  writeComment(p, e);
  pos_ = e;
  if (in_[p] == u'-' || lineRestBlank(e)) {
    owed_ = true;
    return true;
  }
  return false;
}

// A comment as it stands, one blank apart from the text before it; its line breaks become the
// formatter's. A line comment leaves the line to be ended before any further text.
void Formatter::writeComment(int start, int end) {
  QString text = in_.mid(start, end - start);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QLatin1String("\n"), kLineBreak);
  const QChar t = tail();
  const bool blank = !t.isNull() && t != u' ' && t != u'\n' && t != u'(' && !owed_;
  put(blank ? u' ' + text : text);
  if (in_[start] == u'-') owed_ = true;
}

}  // namespace qoformat
