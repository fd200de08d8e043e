#include "services/qosub_script.h"

#include "services/qosub_quote.h"

namespace {

bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// An empty line, or a remark line of a script: REM or REMARK alone or followed by whitespace.
bool IsRemarkOrEmpty(const QString& line) {
  const QString t = TrimBlanks(line).toUpper();
  if (t.isEmpty()) return true;
  for (const QLatin1StringView word : {QLatin1StringView("REM"), QLatin1StringView("REMARK")}) {
    if (!t.startsWith(word)) continue;
    if (t.size() == word.size() || IsBlank(t[word.size()])) return true;
  }
  return false;
}

}  // namespace

void StripScriptComments(QStringList& Lines, bool StopAtSemicolon) {
  while (!Lines.isEmpty() && IsRemarkOrEmpty(Lines.first())) Lines.removeFirst();
  while (!Lines.isEmpty() && IsRemarkOrEmpty(Lines.last())) Lines.removeLast();

  bool inSingle = false, inDouble = false, inComment = false;
  for (qsizetype row = 0; row < Lines.size(); ++row) {
    QString line = TrimBlanks(Lines[row]);
    qsizetype commentStart = 0;  // a comment carried over from the line before starts here
    qsizetype i = 0;
    bool cut = false;
    while (i < line.size()) {
      const QChar c = line[i];
      const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
      if (inComment) {
        if (c == u'*' && next == u'/' && !inSingle && !inDouble) {
          line.remove(commentStart, i + 2 - commentStart);
          inComment = false;
          // Removing the comment may bring "-" next to "-" or "/" next to "*"; the scan goes
          // on one character before the gap when that character could begin a comment. The
          // characters before it were read with the quote states they had, so no quote is
          // counted twice.
          i = commentStart > 0 && (line[commentStart - 1] == u'-' || line[commentStart - 1] == u'/')
                  ? commentStart - 1
                  : commentStart;
          continue;
        }
        ++i;
        continue;
      }
      if (c == u'\'' && !inDouble) {
        inSingle = !inSingle;
      } else if (c == u'"' && !inSingle) {
        inDouble = !inDouble;
      } else if (!inSingle && !inDouble) {
        if (c == u'-' && next == u'-') {
          line.truncate(i);
          break;
        }
        if (c == u'/' && next == u'*') {
          inComment = true;
          commentStart = i;
          i += 2;
          continue;
        }
        if (c == u';' && StopAtSemicolon) {
          line.truncate(i);
          cut = true;
          break;
        }
      }
      ++i;
    }
    if (inComment) line.truncate(commentStart);
    Lines[row] = line;
    if (cut) {
      Lines.erase(Lines.begin() + row + 1, Lines.end());
      return;
    }
  }
}

namespace {

// A character that may continue an identifier or a number: then a "$" or a quote right after it
// belongs to that word, not to the start of a quoted text. (The same rules as the parameter scan
// of the access layer.)
bool IsIdentChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'$' ||
         (c.unicode() >= 0x80 && (c.isLetterOrNumber() || c.isSurrogate()));
}

bool IsTagChar(QChar c, bool first) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80 ||
         (!first && c >= u'0' && c <= u'9');
}

// The "$tag$" that begins at From of Line, or an empty text: the tag is empty or a word that
// does not begin with a digit ("$1" is a parameter).
QString DollarTagAt(const QString& Line, qsizetype From) {
  qsizetype i = From + 1;
  while (i < Line.size() && Line[i] != u'$') {
    if (!IsTagChar(Line[i], i == From + 1)) return {};
    ++i;
  }
  if (i >= Line.size()) return {};
  return Line.mid(From, i - From + 1);
}

}  // namespace

bool TScriptSplitter::IsSeparator(const QString& Line) {
  if (state_ == TState::Plain && TrimBlanks(Line) == QLatin1String(";")) return true;
  Follow(Line);
  return false;
}

void TScriptSplitter::Follow(const QString& Line) {
  qsizetype i = 0;
  const qsizetype n = Line.size();
  while (i < n) {
    const QChar c = Line[i];
    const QChar next = i + 1 < n ? Line[i + 1] : QChar();
    switch (state_) {
      case TState::Plain:
        if (c == u'-' && next == u'-') return;  // a comment to the end of the line
        if (c == u'/' && next == u'*') {
          state_ = TState::Comment;
          depth_ = 1;
          i += 2;
          continue;
        }
        if (c == u'\'') {
          // E'...' (also e'...') reads backslash escapes; the letter must stand alone.
          const bool escaped = i > 0 && (Line[i - 1] == u'E' || Line[i - 1] == u'e') &&
                               (i < 2 || !IsIdentChar(Line[i - 2]));
          state_ = escaped ? TState::EscapeLiteral : TState::Literal;
        } else if (c == u'"') {
          state_ = TState::Identifier;
        } else if (c == u'$' && (i == 0 || !IsIdentChar(Line[i - 1]))) {
          const QString tag = DollarTagAt(Line, i);
          if (!tag.isEmpty()) {
            state_ = TState::Dollar;
            tag_ = tag;
            i += tag.size();
            continue;
          }
        }
        ++i;
        continue;
      case TState::Literal:
        // A doubled quote is read as two quotes: out of the text and back into it.
        if (c == u'\'') state_ = TState::Plain;
        ++i;
        continue;
      case TState::EscapeLiteral:
        if (c == u'\\') {
          i += 2;
          continue;
        }
        if (c == u'\'') {
          if (next == u'\'') {
            i += 2;
            continue;
          }
          state_ = TState::Plain;
        }
        ++i;
        continue;
      case TState::Identifier:
        if (c == u'"') state_ = TState::Plain;
        ++i;
        continue;
      case TState::Dollar:
        if (c == u'$' && Line.mid(i, tag_.size()) == tag_) {
          state_ = TState::Plain;
          i += tag_.size();
          continue;
        }
        ++i;
        continue;
      case TState::Comment:
        if (c == u'/' && next == u'*') {
          ++depth_;
          i += 2;
          continue;
        }
        if (c == u'*' && next == u'/') {
          if (--depth_ == 0) state_ = TState::Plain;
          i += 2;
          continue;
        }
        ++i;
        continue;
    }
  }
}
