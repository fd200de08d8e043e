#pragma once

// The tokens of the SQL texts the source pages read back (a role's, a domain's): names folded as
// the server folds them, quoted names, literals and punctuation, each with the place it stands
// in its text, and the statements of a text split at their ";".

#include <QList>
#include <QString>
#include <QStringList>

namespace objects {

// One token of a statement: a name (a word as written; NameOf folds it as the server does), a
// quoted name with its quotes taken away, a literal as written (quoted text, number), or one
// character of punctuation.
struct TToken {
  enum TKind { Name, QuotedName, Literal, Symbol } Kind;
  QString Text;
  qsizetype Start = 0;  // the token's first character in the text tokenized
  qsizetype End = 0;    // the character after its last
  // A word written as KEYWORD, whatever its case (never a quoted name).
  bool Is(const char* Keyword) const {
    return Kind == Name && Text.compare(QLatin1String(Keyword), Qt::CaseInsensitive) == 0;
  }
  bool IsSymbol(char16_t C) const { return Kind == Symbol && Text.size() == 1 && Text[0] == C; }
};
using TTokens = QList<TToken>;

// A statement of a text: the text between two ";" and its tokens (positions in that text).
struct TSqlStatement {
  QString Text;
  TTokens Tokens;
};

}  // namespace objects
using objects::TSqlStatement;
using objects::TToken;
using objects::TTokens;

// The server folds unquoted names to lower case in ASCII only.
QString FoldName(const QString& Word);
// The tokens of Sql; comments add none.
TTokens TokenizeSql(const QString& Sql);
// The name a token stands for as the catalogs hold it; empty for a token that is no name.
QString NameOf(const TToken& Token);
// The statements of a text, each without its ";"; statements without a token are left out.
QList<TSqlStatement> SqlStatements(const QStringList& Lines);
