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
