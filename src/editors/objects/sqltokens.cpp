/*
 * Scans SQL text once from left to right and cuts it into tokens. SqlStatements cuts the joined
 * lines where StatementTerminator points, passes each piece to TokenizeSql and keeps those that
 * gave a token. A name's token holds the word as written; folding waits until NameOf.
 */
#include "editors/objects/sqltokens.h"

#include "services/qosub_parser.h"

namespace {

// The 0x80 test also lets in both halves of a surrogate pair, which isLetter refuses one by one.
bool IsWordStart(QChar c) {
  return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}
bool IsWordChar(QChar c) {
  return IsWordStart(c) || c.isDigit() || c == u'$';
}

}  // namespace

// Letters outside A to Z keep their case: "ÄB" becomes "Äb".
QString FoldName(const QString& Word) {
  QString name = Word;
  for (QChar& c : name)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return name;
}

TTokens TokenizeSql(const QString& Sql) {
  TTokens tokens;
  const auto add = [&tokens](TToken::TKind kind, const QString& text, qsizetype from,
                             qsizetype to) {
    tokens.append({kind, text, from, to});
  };
  for (qsizetype i = 0; i < Sql.size();) {
    const QChar c = Sql[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    // Must come before the tests below: "--5" would otherwise give the symbol "-" and the literal
    // "-5".
    const qsizetype skipped = SkipQuotedOrComment(Sql, i);
    if (skipped != i) {
      // For "a""b" at 0, skipped is 6: mid(1, 4) takes a""b, and halving the doubled quote gives
      // a"b.
      if (c == u'"')
        add(TToken::QuotedName,
            Sql.mid(i + 1, skipped - i - 2).replace(QStringLiteral("\"\""), "\""), i, skipped);
      else if (c == u'\'' || c == u'$')
        add(TToken::Literal, Sql.mid(i, skipped - i), i, skipped);
      i = skipped;  // a comment adds nothing
      continue;
    }
    if (IsWordStart(c)) {
      qsizetype end = i + 1;
      while (end < Sql.size() && IsWordChar(Sql[end])) ++end;
      add(TToken::Name, Sql.mid(i, end - i), i, end);
      i = end;
      continue;
    }
    if (c.isDigit() || (c == u'-' && i + 1 < Sql.size() && Sql[i + 1].isDigit())) {
      qsizetype end = i + 1;
      while (end < Sql.size() && (Sql[end].isLetterOrNumber() || Sql[end] == u'.')) ++end;
      add(TToken::Literal, Sql.mid(i, end - i), i, end);
      i = end;
      continue;
    }
    add(TToken::Symbol, QString(c), i, i + 1);
    ++i;
  }
  return tokens;
}

QString NameOf(const TToken& Token) {
  if (Token.Kind == TToken::QuotedName) return Token.Text;
  if (Token.Kind == TToken::Name) return FoldName(Token.Text);
  return QString();
}

QList<TSqlStatement> SqlStatements(const QStringList& Lines) {
  const QString sql = Lines.join(u'\n');
  QList<TSqlStatement> statements;
  // After a ";" at the very end, start equals the size; the empty piece there has no token and is
  // dropped.
  for (qsizetype start = 0; start <= sql.size();) {
    const qsizetype end = StatementTerminator(sql, start);
    TSqlStatement statement;
    statement.Text = sql.mid(start, end < 0 ? -1 : end - start);
    statement.Tokens = TokenizeSql(statement.Text);
    if (!statement.Tokens.isEmpty()) statements.append(statement);
    if (end < 0) break;
    start = end + 1;
  }
  return statements;
}
