/*
 * Reads SQL text without a full parse, to find its parameters and to tell what kind of statement
 * it is. Walk steps over quoted text, comments and dollar-quoted bodies and shows a callback the
 * rest. ScanParams uses it to turn :name markers into $n and records each swap, which
 * MapServerPosition needs to lead a server error position back to the original text. The questions
 * about transactions compare words: LeadingWords reads just the start of a statement, while
 * StatementWords takes the whole text, split at semicolons.
 */
#include "sqlscan.h"

#include "fderrors.h"

namespace fd {

namespace {

bool IsAsciiLetter(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(QChar c) {
  return c >= '0' && c <= '9';
}
bool IsFullWidthDigit(QChar c) {
  // The digits U+FF10 to U+FF19, as typed with a Japanese input method; NameCharAt lets them stand
  // in a parameter name.
  return c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19;
}

// Length (1 or 2 UTF-16 units) of the parameter-name character at i, 0 when there is none.
int NameCharAt(const QString& s, int i) {
  if (i >= s.size()) return 0;
  const QChar c = s[i];
  if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '#' || c == '$') return 1;
  if (IsFullWidthDigit(c)) return 1;
  // A letter outside the basic plane takes two units, and both must be consumed together or the
  // name would be cut inside the pair.
  if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
    return QChar::isLetter(QChar::surrogateToUcs4(c, s[i + 1])) ? 2 : 0;
  return c.isLetter() ? 1 : 0;
}

// A character that continues an SQL identifier or number (so a following ':' or '$' belongs
// to it rather than starting a marker or a dollar quote).
bool IsWordChar(QChar c) {
  // A surrogate counts as a word character without a look at its partner, because callers test one
  // unit at a time.
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '$' ||
         (c.unicode() >= 0x80 && (c.isLetterOrNumber() || c.isSurrogate()));
}

bool IsTagStart(QChar c) {
  return IsAsciiLetter(c) || c == '_' || c.unicode() >= 0x80;
}
bool IsTagChar(QChar c) {
  return IsTagStart(c) || IsAsciiDigit(c);
}

// Walks a statement and reports what lies outside quotes and comments. `onCode(i)` is called
// for every position of plain SQL text and returns how many characters it consumed (0 for
// "look at the next character").
template <typename OnCode>
void Walk(const QString& s, OnCode onCode) {
  const int n = int(s.size());
  int i = 0;
  while (i < n) {
    const QChar c = s[i];
    // Only the quote and dollar branches look back: an E before a quote changes the escape rule,
    // and a word character before a dollar sign rules out a dollar quote.
    const QChar prev = i > 0 ? s[i - 1] : QChar();
    if (c == '\'') {
      // E'...' strings take backslash escapes; an E that ends a longer word is no prefix.
      const bool escaped = (prev == 'E' || prev == 'e') && (i < 2 || !IsWordChar(s[i - 2]));
      ++i;
      while (i < n) {
        if (escaped && s[i] == '\\') {
          // Skips the backslash with the character after it, so \' does not end the string. At the
          // end of the text this may step past n, which the loop conditions allow for.
          i += 2;
          continue;
        }
        if (s[i] == '\'') {
          // A doubled quote is one quote inside the string, not its end.
          if (i + 1 < n && s[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      continue;
    }
    if (c == '"') {
      ++i;
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // PostgreSQL comments nest, so the first closing mark ends the comment only at depth 1.
      int depth = 1;
      i += 2;
      while (i < n && depth > 0) {
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      }
      continue;
    }
    // A dollar quote opens with $$ or $tag$. In $1 the digit cannot start a tag and no second
    // dollar sign follows, so it falls through to onCode as plain text.
    if (c == '$' && !(i > 0 && IsWordChar(prev))) {
      int j = i + 1;
      if (j < n && IsTagStart(s[j])) {
        while (j < n && IsTagChar(s[j])) ++j;
      }
      if (j < n && s[j] == '$') {
        const QString tag = s.mid(i, j - i + 1);
        // The search starts behind the opening tag, so that tag is not found as its own end. A
        // body that is never closed runs to the end of the text.
        const qsizetype close = s.indexOf(tag, j + 1);
        i = close < 0 ? n : int(close + tag.size());
        continue;
      }
    }
    // Advances by at least one character, so a callback that returns 0 cannot stall the walk.
    const int used = onCode(i);
    i += used > 0 ? used : 1;
  }
}

}  // namespace

// Names are upper-cased and numbered in order of first use: SELECT :id, :b, :ID becomes SELECT $1,
// $2, $1 with the names ID and B.
ScannedSql ScanParams(const QString& sql) {
  ScannedSql out;
  out.text.reserve(sql.size());
  int copied = 0;  // sql[0 .. copied) is already in out.text
  Walk(sql, [&](int i) -> int {
    if (sql[i] != ':') return 0;
    // A :: cast or a := is consumed whole, so its second character is not looked at as the start
    // of a marker.
    if (i + 1 < sql.size() && (sql[i + 1] == ':' || sql[i + 1] == '=')) return 2;
    if (i > 0) {
      const QChar p = sql[i - 1];
      // After a word, a closing bracket or a quoted name the colon belongs to an expression such
      // as the array slice a[i:j].
      if (IsWordChar(p) || p == ']' || p == ')' || p == '"' || p == ':') return 1;
      // A slice without a lower bound, as in a[:5], would otherwise read as a parameter named 5.
      if (p == '[' && i + 1 < sql.size() && IsAsciiDigit(sql[i + 1])) return 1;
    }
    int j = i + 1;
    while (int w = NameCharAt(sql, j)) j += w;
    if (j == i + 1) return 1;
    const QString name = sql.mid(i + 1, j - i - 1).toUpper();
    if (name.size() >= 256)
      throw EDatabaseError(
          QString("パラメータ名が長すぎます（%1 文字）。パラメータ名は 255 文字までです。")
              .arg(name.size()));
    // A repeated name reuses its number, so each name has one place in the list however often it
    // is written.
    qsizetype index = out.names.indexOf(name);
    if (index < 0) {
      out.names.append(name);
      index = out.names.size() - 1;
    }
    out.text += QStringView(sql).mid(copied, i - copied);
    const QString marker = "$" + QString::number(index + 1);
    // Taken before the marker is appended, so out.text.size() is the marker's start. For a=:id the
    // record is start 2, length 3 in the original and start 2, length 2 in the sent text.
    out.substitutions.push_back({i, j - i, int(out.text.size()), int(marker.size())});
    out.text += marker;
    copied = j;
    return j - i;
  });
  out.text += QStringView(sql).mid(copied);
  return out;
}

// The server counts characters from 1, while QString counts UTF-16 units. With an emoji followed
// by x, server position 2 becomes 3, because the emoji takes two units. Zero or less gives 0, and
// a position past the end gives the size plus 1.
int CodePointToUtf16Position(const QString& text, int serverPosition) {
  if (serverPosition <= 0) return 0;
  int points = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) continue;
    if (++points == serverPosition) return i + 1;
  }
  return int(text.size()) + 1;
}

// Takes a 1-based position in the sent text and returns a 1-based one in the original, or 0 for no
// position. For a=:id+x, sent as a=$1+x, position 6 gives sentIndex 5 and shift 1, so the result
// is 7, the x again.
int MapServerPosition(const ScannedSql& scanned, int serverPosition) {
  const int sent = CodePointToUtf16Position(scanned.text, serverPosition);
  if (sent <= 0) return 0;
  const int sentIndex = sent - 1;
  int shift = 0;  // original index minus sent index, before the current point
  for (const auto& sub : scanned.substitutions) {
    // Relies on the substitutions being in text order, as ScanParams adds them.
    if (sentIndex < sub.sentStart) break;
    // A position anywhere inside $n points to the colon of the original marker.
    if (sentIndex < sub.sentStart + sub.sentLength) return sub.origStart + 1;
    shift = (sub.origStart + sub.origLength) - (sub.sentStart + sub.sentLength);
  }
  return sentIndex + shift + 1;
}

namespace {

// The leading words of a statement, upper-cased; parenthesised groups after the first word
// (option lists such as REINDEX (VERBOSE)) are skipped.
QStringList LeadingWords(const QString& sql, int count) {
  // Punctuation outside parentheses becomes a word of its own, so a semicolon shows up in the list
  // and callers can see where a statement ends.
  QStringList words;
  const int n = int(sql.size());
  int i = 0;
  int depth = 0;
  while (i < n && words.size() < count) {
    const QChar c = sql[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      int nest = 1;
      i += 2;
      while (i < n && nest > 0) {
        if (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
          ++nest;
          i += 2;
        } else if (sql[i] == '*' && i + 1 < n && sql[i + 1] == '/') {
          --nest;
          i += 2;
        } else {
          ++i;
        }
      }
    } else if (c == '(') {
      ++depth;
      ++i;
    } else if (c == ')') {
      if (depth > 0) --depth;
      ++i;
    } else if (depth > 0 && !words.isEmpty()) {
      // Before the first word a parenthesis hides nothing, so (SELECT 1) still yields SELECT.
      ++i;  // inside an option list
    } else if (IsWordChar(c)) {
      const int start = i;
      while (i < n && IsWordChar(sql[i])) ++i;
      words.append(sql.mid(start, i - start).toUpper());
    } else if (c == '"') {
      // A quoted name keeps its quotes and its case, so an object called "INDEX" does not compare
      // equal to the keyword.
      const int start = i++;
      while (i < n && sql[i] != '"') ++i;
      ++i;
      words.append(sql.mid(start, i - start));
    } else {
      words.append(QString(c));
      ++i;
    }
  }
  return words;
}

}  // namespace

QString FirstKeyword(const QString& sql) {
  const QStringList w = LeadingWords(sql, 1);
  return w.isEmpty() ? QString() : w.first();
}

// The first word alone decides. Text with no word at all, such as a lone comment, is skUnknown; a
// word without an entry here is skOther.
TFDPhysCommandKind ClassifyCommand(const QString& sql) {
  const QStringList w = LeadingWords(sql, 1);
  if (w.isEmpty()) return skUnknown;
  const QString& k = w.first();
  if (k == "SELECT" || k == "WITH" || k == "VALUES" || k == "TABLE" || k == "SHOW" ||
      k == "EXPLAIN" || k == "FETCH")
    return skSelect;
  if (k == "INSERT") return skInsert;
  if (k == "UPDATE") return skUpdate;
  if (k == "DELETE") return skDelete;
  if (k == "MERGE") return skMerge;
  if (k == "CREATE") return skCreate;
  if (k == "ALTER") return skAlter;
  if (k == "DROP") return skDrop;
  if (k == "BEGIN" || k == "START") return skStartTransaction;
  if (k == "COMMIT" || k == "END") return skCommit;
  if (k == "ROLLBACK" || k == "ABORT") return skRollback;
  if (k == "SET" || k == "RESET") return skSet;
  if (k == "CALL" || k == "DO" || k == "EXECUTE") return skExecute;
  if (k == "CLOSE") return skClose;
  return skOther;
}

bool RefusedInTransactionBlock(const QString& sql) {
  // The longest search is the one for DETACH below; the other tests need five words at most. A
  // position past the end reads as an empty string, so comparisons simply fail.
  const QStringList w = LeadingWords(sql, 40);
  auto at = [&](int i) { return i < w.size() ? w[i] : QString(); };
  const QString a = at(0), b = at(1);
  if (a == "VACUUM") return true;
  if ((a == "CREATE" || a == "DROP") &&
      (b == "TABLESPACE" || b == "DATABASE" || b == "SUBSCRIPTION"))
    return true;
  if (a == "ALTER" && b == "SYSTEM") return true;
  // Word 2 is the database name, whatever it is.
  if (a == "ALTER" && b == "DATABASE" && at(3) == "SET" && at(4) == "TABLESPACE") return true;
  // UNIQUE moves CONCURRENTLY one place on, from word 2 to word 3.
  if (a == "CREATE" && (b == "INDEX" || (b == "UNIQUE" && at(2) == "INDEX")))
    return at(b == "INDEX" ? 2 : 3) == "CONCURRENTLY";
  if (a == "DROP" && b == "INDEX") return at(2) == "CONCURRENTLY";
  // Options in parentheses are already gone: REINDEX (VERBOSE) TABLE CONCURRENTLY t has TABLE as
  // word 1 and CONCURRENTLY as word 2.
  if (a == "REINDEX") {
    if (b == "DATABASE" || b == "SYSTEM" || b == "SCHEMA") return true;
    return at(2) == "CONCURRENTLY";
  }
  // CLUSTER without a table clusters every table, each in a transaction of its own.
  if (a == "CLUSTER")
    return b.isEmpty() || b == ";" || (b == "VERBOSE" && (at(2).isEmpty() || at(2) == ";"));
  if ((a == "COMMIT" || a == "ROLLBACK") && b == "PREPARED") return true;
  if (a == "ALTER" && b == "TABLE") {
    // Searched for, since the table name before it varies in length: sales.orders is three words,
    // with the dot as one. The same holds for the partition name, so the loop looks on up to the
    // semicolon.
    const int detach = int(w.indexOf("DETACH"));
    if (detach < 0 || at(detach + 1) != "PARTITION") return false;
    for (int i = detach + 2; i < w.size() && w[i] != ";"; ++i)
      if (w[i] == "CONCURRENTLY" || w[i] == "FINALIZE") return true;
  }
  return false;
}

// The words cannot settle these: PostgreSQL refuses them in a transaction block when the table or
// index is partitioned and accepts them when it is not. REINDEX TABLE CONCURRENTLY answers true
// here and in RefusedInTransactionBlock alike.
bool MayBeRefusedInTransactionBlock(const QString& sql) {
  const QStringList w = LeadingWords(sql, 3);
  const QString a = w.value(0), b = w.value(1);
  if (a == "REINDEX") return b == "TABLE" || b == "INDEX";
  return a == "CLUSTER" && !RefusedInTransactionBlock(sql);
}

// True when at least one statement of the text begins, ends or marks a transaction. PREPARE and
// SET count only with TRANSACTION behind them, so a plain SET or a prepared statement does not.
bool ControlsTransaction(const QString& sql) {
  const auto controls = [](const QString& statement) {
    const QStringList w = LeadingWords(statement, 2);
    if (w.isEmpty()) return false;
    const QString& a = w.at(0);
    const QString b = w.size() > 1 ? w.at(1) : QString();
    return a == "BEGIN" || a == "START" || a == "COMMIT" || a == "END" || a == "ROLLBACK" ||
           a == "ABORT" || a == "SAVEPOINT" || a == "RELEASE" ||
           ((a == "PREPARE" || a == "SET") && b == "TRANSACTION");
  };
  int start = 0;
  bool found = false;
  // Walk shows only semicolons outside quotes and comments, so one inside a string or a
  // dollar-quoted body does not split a statement.
  Walk(sql, [&](int i) -> int {
    if (found || sql[i] != ';') return 0;
    found = controls(sql.mid(start, i - start));
    start = i + 1;
    return 1;
  });
  // The last statement often has no semicolon: in SELECT 1; COMMIT the COMMIT is found here.
  return found || controls(sql.mid(start));
}

// A closing semicolon, further semicolons, white space and comments may follow the statement. Walk
// does not report comments, so SELECT 1; -- done is still one statement.
bool IsSingleStatement(const QString& sql) {
  bool ended = false, more = false;
  Walk(sql, [&](int i) -> int {
    if (more) return 0;
    const QChar c = sql[i];
    if (c == ';')
      ended = true;
    else if (ended && !c.isSpace())
      more = true;
    return 0;
  });
  return !more;
}

namespace {

// The words of the text outside quotes and comments, upper-cased, with ";" standing for the end
// of each statement.
QStringList CodeWords(const QString& sql) {
  QStringList words;
  Walk(sql, [&](int i) -> int {
    const QChar c = sql[i];
    if (c == ';') {
      words.append(QStringLiteral(";"));
      return 1;
    }
    // A word starts only where the character before it is not part of one.
    if (!IsWordChar(c) || (i > 0 && IsWordChar(sql[i - 1]))) return 0;
    int j = i;
    while (j < sql.size() && IsWordChar(sql[j]) && sql[j] != '$') ++j;
    // The word would start with a dollar sign, as in $1, which therefore yields no word.
    if (j == i) return 0;
    words.append(sql.mid(i, j - i).toUpper());
    return j - i;
  });
  return words;
}

// The statements of the text as their words (empty statements left out).
std::vector<QStringList> StatementWords(const QString& sql) {
  std::vector<QStringList> statements(1);
  for (const QString& word : CodeWords(sql)) {
    if (word == ";") {
      // A new list is opened only after one that has words, so ;; adds nothing.
      if (!statements.back().isEmpty()) statements.emplace_back();
    } else {
      statements.back().append(word);
    }
  }
  // Drops the open list after a final semicolon, or for text without words, so no returned
  // statement is empty and first() can be called on each.
  if (statements.back().isEmpty()) statements.pop_back();
  return statements;
}

}  // namespace

bool SetsTransaction(const QString& sql) {
  const std::vector<QStringList> statements = StatementWords(sql);
  // value() gives an empty string past the end, so a lone SET is simply false.
  return statements.size() == 1 && statements[0].value(0) == "SET" &&
         statements[0].value(1) == "TRANSACTION";
}

// PostgreSQL refuses to set the isolation level or export a snapshot inside a subtransaction, so
// such a statement cannot run behind a savepoint.
bool RunsAtTransactionTop(const QString& sql) {
  if (SetsTransaction(sql)) return true;
  const std::vector<QStringList> statements = StatementWords(sql);
  if (statements.size() != 1) return false;
  // SELECT [pg_catalog.]pg_export_snapshot() [[AS] name]: the words and nothing else.
  QStringList w = statements[0];
  if (w.value(0) != "SELECT") return false;
  w.removeFirst();
  if (w.value(0) == "PG_CATALOG") w.removeFirst();
  if (w.value(0) != "PG_EXPORT_SNAPSHOT") return false;
  w.removeFirst();
  if (w.value(0) == "AS") w.removeFirst();
  // One word may be left, the alias.
  if (w.size() > 1) return false;
  // Nothing but the call, a "." and an alias may stand in the text.
  QString rest;
  // Collects the punctuation outside quotes. SELECT pg_catalog.pg_export_snapshot() AS s; leaves
  // .(); and passes, while a second column would add a comma and fail.
  Walk(sql, [&](int i) -> int {
    if (!IsWordChar(sql[i]) && !sql[i].isSpace()) rest += sql[i];
    return 0;
  });
  return rest == "()" || rest == ".()" || rest == "();" || rest == ".();";
}

// Each statement has to be on the list, so one SELECT among several SETs gives false. Text without
// words gives true.
bool TakesNoSnapshot(const QString& sql) {
  const std::vector<QStringList> statements = StatementWords(sql);
  if (statements.empty()) return true;
  for (const QStringList& w : statements) {
    const QString& a = w.first();
    if (a != "SET" && a != "RESET" && a != "SHOW" && a != "BEGIN" && a != "START" &&
        a != "SAVEPOINT" && a != "RELEASE")
      return false;
  }
  return true;
}

// Doubles the quotes inside the name, so a"b becomes "a""b" and the name cannot end early.
QString QuoteIdent(const QString& name) {
  QString out = name;
  out.replace('"', QStringLiteral("\"\""));
  return '"' + out + '"';
}

}  // namespace fd
