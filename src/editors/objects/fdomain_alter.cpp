// A domain's text read back into what it states, and the ALTER DOMAIN statements that turn the
// domain of one text into the domain of another.
#include "editors/objects/fdomain.h"
#include "editors/objects/sqltokens.h"
#include "services/qosub_quote.h"

#include <QHash>
#include <QSet>

namespace {

const QString kEnd = QStringLiteral(";");

// The tokens From to To (exclusive) as written in Text.
QString Written(const TSqlStatement& S, qsizetype From, qsizetype To) {
  if (From >= To) return QString();
  const qsizetype start = S.Tokens[From].Start;
  return S.Text.mid(start, S.Tokens[To - 1].End - start);
}

// A text as the server reads it, for comparing two texts: tokens apart by one blank, words in
// lower case (key words and unquoted names ignore case), quoted names quoted again.
QString Normalized(const QString& Sql) {
  QStringList parts;
  for (const TToken& t : TokenizeSql(Sql)) {
    switch (t.Kind) {
      case TToken::Name:
        parts << FoldName(t.Text);
        break;
      case TToken::QuotedName:
        parts << u'"' + QString(t.Text).replace(u'"', QStringLiteral("\"\"")) + u'"';
        break;
      default:
        parts << t.Text;
        break;
    }
  }
  return parts.join(u' ');
}

// A name as SQL text.
QString Q(const QString& Name) {
  return QuoteObjectName(Name, false);
}

// A qualified name from token I on (one name, or schema "." name); I moves past it. False when
// no name stands there.
bool ReadQualifiedName(const TTokens& T, qsizetype& I, QString& Schema, QString& Name) {
  if (I >= T.size() || NameOf(T[I]).isEmpty()) return false;
  Name = NameOf(T[I++]);
  Schema.clear();
  // A database name in front of the schema is allowed only for the current database: the last
  // two parts are the ones that count.
  while (I + 1 < T.size() && T[I].IsSymbol(u'.') && !NameOf(T[I + 1]).isEmpty()) {
    Schema = Name;
    Name = NameOf(T[I + 1]);
    I += 2;
  }
  return true;
}

// The index of the token closing the parenthesis or bracket opened at Open; T.size() when it
// is not closed.
qsizetype Closing(const TTokens& T, qsizetype Open) {
  int depth = 0;
  for (qsizetype i = Open; i < T.size(); ++i) {
    if (T[i].IsSymbol(u'(') || T[i].IsSymbol(u'[')) ++depth;
    if (T[i].IsSymbol(u')') || T[i].IsSymbol(u']')) {
      if (--depth == 0) return i;
    }
  }
  return T.size();
}

// A word that begins the next clause of CREATE DOMAIN after its type or its default.
bool EndsClause(const TTokens& T, qsizetype I, qsizetype ExpressionStart) {
  const TToken& t = T[I];
  if (t.Is("COLLATE") || t.Is("CONSTRAINT") || t.Is("CHECK") || t.Is("DEFAULT")) return true;
  const bool afterIs = I > ExpressionStart && (T[I - 1].Is("IS") || T[I - 1].Is("NOT"));
  // "IS NOT DISTINCT FROM" and "IS NULL" belong to an expression, NOT NULL and NULL after it do
  // not.
  if (t.Is("NOT"))
    return !(I > ExpressionStart && T[I - 1].Is("IS")) && I + 1 < T.size() && T[I + 1].Is("NULL");
  if (t.Is("NULL")) return I > ExpressionStart && !afterIs;
  return false;
}

// From token I on, up to the next clause at depth 0: the end of a type or an expression.
qsizetype ClauseEnd(const TTokens& T, qsizetype I) {
  const qsizetype start = I;
  while (I < T.size()) {
    if (T[I].IsSymbol(u'(') || T[I].IsSymbol(u'[')) {
      I = Closing(T, I) + 1;
      continue;
    }
    if (EndsClause(T, I, start)) break;
    ++I;
  }
  return I;
}

// A check from CHECK at token I: its text up to its closing parenthesis, and NOT VALID after
// it; I moves past it. False when the parenthesis is missing.
bool ReadCheck(const TSqlStatement& S, qsizetype& I, TDomainCheck& Check) {
  const TTokens& T = S.Tokens;
  const qsizetype check = I++;
  if (I >= T.size() || !T[I].IsSymbol(u'(')) return false;
  const qsizetype close = Closing(T, I);
  if (close >= T.size()) return false;
  I = close + 1;
  // The server refuses NO INHERIT on a domain: kept in the text, it says so itself.
  while (I + 1 < T.size() && T[I].Is("NO") && T[I + 1].Is("INHERIT")) I += 2;
  Check.Definition = Written(S, check, I);
  Check.Validated = true;
  if (I + 1 < T.size() && T[I].Is("NOT") && T[I + 1].Is("VALID")) {
    Check.Validated = false;
    I += 2;
  }
  return true;
}

QString Unreadable(const TSqlStatement& S, qsizetype I) {
  const QString at = I < S.Tokens.size() ? Written(S, I, S.Tokens.size()).left(40) : QString();
  return QStringLiteral("CREATE DOMAIN 文を読み取れません: ") +
         (at.isEmpty() ? QStringLiteral("文が途中で終わっています。") : at);
}

bool ReadCreate(const TSqlStatement& S, TDomainDefinition& D, QString& Error) {
  const TTokens& T = S.Tokens;
  qsizetype i = 2;
  if (!ReadQualifiedName(T, i, D.Schema, D.Name)) {
    Error = Unreadable(S, i);
    return false;
  }
  if (i < T.size() && T[i].Is("AS")) ++i;
  const qsizetype typeEnd = ClauseEnd(T, i);
  if (typeEnd == i) {
    Error = Unreadable(S, i);
    return false;
  }
  D.BaseType = Written(S, i, typeEnd);
  i = typeEnd;
  QString constraintName;
  while (i < T.size()) {
    if (T[i].Is("COLLATE")) {
      const qsizetype from = ++i;
      QString schema, name;
      if (!ReadQualifiedName(T, i, schema, name)) break;
      D.Collation = Written(S, from, i);
    } else if (T[i].Is("DEFAULT")) {
      const qsizetype from = ++i;
      const qsizetype end = ClauseEnd(T, from);
      if (end == from) break;
      D.HasDefault = true;
      D.Default = Written(S, from, end);
      i = end;
    } else if (T[i].Is("CONSTRAINT")) {
      if (i + 1 >= T.size() || NameOf(T[i + 1]).isEmpty()) break;
      constraintName = NameOf(T[i + 1]);
      i += 2;
      continue;  // the name belongs to the constraint that follows
    } else if (T[i].Is("NOT") && i + 1 < T.size() && T[i + 1].Is("NULL")) {
      D.NotNull = true;
      D.NotNullName = constraintName;
      i += 2;
    } else if (T[i].Is("NULL")) {
      D.NotNull = false;
      D.NotNullName.clear();
      ++i;
    } else if (T[i].Is("CHECK")) {
      TDomainCheck check;
      if (!ReadCheck(S, i, check)) break;
      check.Name = constraintName;
      D.Checks << check;
    } else {
      break;
    }
    constraintName.clear();
  }
  if (i < T.size()) {
    Error = Unreadable(S, i);
    return false;
  }
  return true;
}

// ALTER DOMAIN name ADD [CONSTRAINT name] CHECK (...) [NOT VALID] | NOT NULL, and ALTER DOMAIN
// name OWNER TO role; false for any other ALTER DOMAIN.
bool ReadAlter(const TSqlStatement& S, TDomainDefinition& D) {
  const TTokens& T = S.Tokens;
  qsizetype i = 2;
  QString schema, name;
  if (!ReadQualifiedName(T, i, schema, name) || i >= T.size()) return false;
  if (T[i].Is("OWNER") && i + 2 < T.size() && T[i + 1].Is("TO")) {
    D.Owner = Written(S, i + 2, T.size());
    return true;
  }
  if (!T[i].Is("ADD")) return false;
  ++i;
  QString constraint;
  if (i + 1 < T.size() && T[i].Is("CONSTRAINT")) {
    constraint = NameOf(T[i + 1]);
    i += 2;
  }
  if (i + 1 < T.size() && T[i].Is("NOT") && T[i + 1].Is("NULL") && i + 2 == T.size()) {
    D.NotNull = true;
    D.NotNullName = constraint;
    return true;
  }
  if (i >= T.size() || !T[i].Is("CHECK")) return false;
  TDomainCheck check;
  if (!ReadCheck(S, i, check) || i != T.size()) return false;
  check.Name = constraint;
  D.Checks << check;
  return true;
}

// COMMENT ON DOMAIN name IS ..., COMMENT ON CONSTRAINT name ON DOMAIN name IS ...; false for
// any other comment.
bool ReadComment(const TSqlStatement& S, TDomainDefinition& D) {
  const TTokens& T = S.Tokens;
  qsizetype i = 2;
  QString check;
  if (i + 1 < T.size() && T[i].Is("CONSTRAINT")) {
    check = NameOf(T[i + 1]);
    if (check.isEmpty() || i + 2 >= T.size() || !T[i + 2].Is("ON")) return false;
    i += 3;
  }
  if (i >= T.size() || !T[i].Is("DOMAIN")) return false;
  ++i;
  QString schema, name;
  if (!ReadQualifiedName(T, i, schema, name) || i + 1 >= T.size() || !T[i].Is("IS")) return false;
  const QString literal = Written(S, i + 1, T.size());
  if (check.isEmpty()) {
    D.HasComment = !Normalized(literal).startsWith(QLatin1String("null"));
    D.Comment = D.HasComment ? literal : QString();
  } else {
    D.CheckComments << qMakePair(check, literal);
  }
  return true;
}

bool Starts(const TTokens& T, const char* First, const char* Second) {
  return T.size() >= 2 && T[0].Is(First) && T[1].Is(Second);
}

// The normalised texts of a list, each as often as it occurs.
QHash<QString, int> Counted(const QStringList& Statements) {
  QHash<QString, int> counts;
  for (const QString& s : Statements) ++counts[Normalized(s)];
  return counts;
}

const TDomainCheck* CheckNamed(const QList<TDomainCheck>& Checks, const QString& Name) {
  for (const TDomainCheck& c : Checks)
    if (c.Name == Name) return &c;
  return nullptr;
}

bool SameCheck(const TDomainCheck& A, const TDomainCheck& B) {
  return Normalized(A.Definition) == Normalized(B.Definition) && A.Validated == B.Validated;
}

QString CommentOf(const TDomainDefinition& D, const QString& Check) {
  for (const auto& [name, literal] : D.CheckComments)
    if (name == Check) return literal;
  return QString();
}

// The index of the first word Keyword at depth 0 from From on; -1 when there is none.
qsizetype WordAt(const TTokens& T, const char* Keyword, qsizetype From) {
  int depth = 0;
  for (qsizetype i = From; i < T.size(); ++i) {
    if (T[i].IsSymbol(u'(')) ++depth;
    if (T[i].IsSymbol(u')')) --depth;
    if (depth == 0 && T[i].Is(Keyword)) return i;
  }
  return -1;
}

}  // namespace

bool ParseDomainText(const QStringList& Lines, TDomainDefinition& Definition, QString& Error) {
  Definition = TDomainDefinition();
  bool created = false;
  for (const TSqlStatement& s : SqlStatements(Lines)) {
    const TTokens& t = s.Tokens;
    if (Starts(t, "CREATE", "DOMAIN")) {
      if (created) {
        Error = QStringLiteral("CREATE DOMAIN 文が複数あります。");
        return false;
      }
      if (!ReadCreate(s, Definition, Error)) return false;
      created = true;
      continue;
    }
    if (Starts(t, "ALTER", "DOMAIN") && ReadAlter(s, Definition)) continue;
    if (Starts(t, "COMMENT", "ON") && ReadComment(s, Definition)) continue;
    Definition.Others << s.Text.trimmed();
  }
  if (!created) {
    Error = QStringLiteral("CREATE DOMAIN 文がありません。");
    return false;
  }
  return true;
}

bool DomainNeedsRecreate(const TDomainDefinition& Read, const TDomainDefinition& Now) {
  return Normalized(Read.BaseType) != Normalized(Now.BaseType) ||
         Normalized(Read.Collation) != Normalized(Now.Collation);
}

QString InverseGrantStatement(const QString& Statement) {
  const QList<TSqlStatement> statements = SqlStatements({Statement});
  if (statements.size() != 1) return QString();
  const TSqlStatement& s = statements.front();
  const TTokens& t = s.Tokens;
  if (t.isEmpty()) return QString();
  if (t[0].Is("GRANT")) {
    const qsizetype to = WordAt(t, "TO", 1);
    if (to < 0) return QString();
    qsizetype end = t.size();
    for (const char* word : {"WITH", "GRANTED"})
      if (const qsizetype at = WordAt(t, word, to + 1); at >= 0 && at < end) end = at;
    return QStringLiteral("REVOKE ") + Written(s, 1, to) + QStringLiteral(" FROM ") +
           Written(s, to + 1, end);
  }
  if (t[0].Is("REVOKE")) {
    qsizetype from = 1;
    bool option = false;
    // REVOKE GRANT OPTION FOR takes back the option only: given back, it comes with the grant.
    if (t.size() > 4 && t[1].Is("GRANT") && t[2].Is("OPTION") && t[3].Is("FOR")) {
      from = 4;
      option = true;
    }
    const qsizetype fromWord = WordAt(t, "FROM", from);
    if (fromWord < 0) return QString();
    qsizetype end = t.size();
    for (const char* word : {"CASCADE", "RESTRICT", "GRANTED"})
      if (const qsizetype at = WordAt(t, word, fromWord + 1); at >= 0 && at < end) end = at;
    return QStringLiteral("GRANT ") + Written(s, from, fromWord) + QStringLiteral(" TO ") +
           Written(s, fromWord + 1, end) +
           (option ? QStringLiteral(" WITH GRANT OPTION") : QString());
  }
  return QString();
}

QStringList DomainAlterText(const TDomainDefinition& Read, const TDomainDefinition& Now,
                            int DBVer) {
  QStringList lines;
  const auto statement = [&lines](const QString& text) { lines << text << kEnd; };
  QString schema = Read.Schema;
  QString name = Read.Name;
  const auto alter = [&] { return QStringLiteral("ALTER DOMAIN ") + Q(schema) + u'.' + Q(name); };

  // What Now no longer states of the privileges is taken back while the statements still name
  // the domain as Read does.
  QHash<QString, int> now = Counted(Now.Others);
  QStringList added;
  {
    QHash<QString, int> read = Counted(Read.Others);
    for (const QString& s : Read.Others) {
      const QString key = Normalized(s);
      if (now.value(key) > 0) {
        --now[key];
        continue;
      }
      if (const QString inverse = InverseGrantStatement(s); !inverse.isEmpty()) statement(inverse);
    }
    for (const QString& s : Now.Others) {
      const QString key = Normalized(s);
      if (read.value(key) > 0) {
        --read[key];
        continue;
      }
      added << s;
    }
  }

  // Name and schema.
  if (Now.Name != Read.Name) {
    statement(alter() + QStringLiteral(" RENAME TO ") + Q(Now.Name));
    name = Now.Name;
  }
  const QString nowSchema = Now.Schema.isEmpty() ? Read.Schema : Now.Schema;
  if (nowSchema != Read.Schema) {
    statement(alter() + QStringLiteral(" SET SCHEMA ") + Q(nowSchema));
    schema = nowSchema;
  }

  // The default and NOT NULL.
  if (Read.HasDefault != Now.HasDefault ||
      (Now.HasDefault && Normalized(Read.Default) != Normalized(Now.Default)))
    statement(alter() + (Now.HasDefault ? QStringLiteral(" SET DEFAULT ") + Now.Default
                                        : QStringLiteral(" DROP DEFAULT")));
  if (Read.NotNull && !Now.NotNull) {
    statement(alter() + QStringLiteral(" DROP NOT NULL"));
  } else if (!Read.NotNull && Now.NotNull) {
    // A named NOT NULL is a constraint of its own from PostgreSQL 17 on.
    if (!Now.NotNullName.isEmpty() && DBVer >= 170000)
      statement(alter() + QStringLiteral(" ADD CONSTRAINT ") + Q(Now.NotNullName) +
                QStringLiteral(" NOT NULL"));
    else
      statement(alter() + QStringLiteral(" SET NOT NULL"));
  } else if (Now.NotNull && !Now.NotNullName.isEmpty() && DBVer >= 170000) {
    // A text without a name for it holds the name the server gave it.
    const QString was =
        Read.NotNullName.isEmpty() ? Read.Name + QStringLiteral("_not_null") : Read.NotNullName;
    if (was != Now.NotNullName)
      statement(alter() + QStringLiteral(" RENAME CONSTRAINT ") + Q(was) + QStringLiteral(" TO ") +
                Q(Now.NotNullName));
  }

  // The checks: by name; a check gone and one come with the same definition are a rename.
  QList<TDomainCheck> dropped, renamedFrom, adds;
  QList<TDomainCheck> renamedTo;
  QStringList validates;
  QSet<QString> fresh;  // checks made anew: their comments go with them
  for (const TDomainCheck& r : Read.Checks)
    if (!CheckNamed(Now.Checks, r.Name)) dropped << r;
  for (const TDomainCheck& n : Now.Checks) {
    const TDomainCheck* r = n.Name.isEmpty() ? nullptr : CheckNamed(Read.Checks, n.Name);
    if (!r) {
      adds << n;
      continue;
    }
    if (Normalized(r->Definition) != Normalized(n.Definition) || (r->Validated && !n.Validated)) {
      // Neither a definition nor a validation can be altered: dropped and added again.
      dropped << *r;
      adds << n;
      fresh << n.Name;
    } else if (!r->Validated && n.Validated) {
      validates << n.Name;
    }
  }
  for (qsizetype d = 0; d < dropped.size();) {
    qsizetype match = -1;
    if (CheckNamed(Now.Checks, dropped[d].Name) == nullptr)
      for (qsizetype a = 0; a < adds.size() && match < 0; ++a)
        if (!adds[a].Name.isEmpty() && SameCheck(dropped[d], adds[a])) match = a;
    if (match < 0) {
      ++d;
      continue;
    }
    renamedFrom << dropped.takeAt(d);
    renamedTo << adds.takeAt(match);
  }
  for (const TDomainCheck& d : dropped)
    statement(alter() + QStringLiteral(" DROP CONSTRAINT ") + Q(d.Name));
  for (qsizetype i = 0; i < renamedFrom.size(); ++i)
    statement(alter() + QStringLiteral(" RENAME CONSTRAINT ") + Q(renamedFrom[i].Name) +
              QStringLiteral(" TO ") + Q(renamedTo[i].Name));
  for (const TDomainCheck& a : adds) {
    statement(alter() + QStringLiteral(" ADD ") +
              (a.Name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + Q(a.Name) + u' ') +
              a.Definition + (a.Validated ? QString() : QStringLiteral(" NOT VALID")));
    if (!a.Name.isEmpty()) fresh << a.Name;
  }
  for (const QString& v : validates)
    statement(alter() + QStringLiteral(" VALIDATE CONSTRAINT ") + Q(v));

  // The comments.
  const QString object = Q(schema) + u'.' + Q(name);
  if (Read.HasComment != Now.HasComment ||
      (Now.HasComment && Normalized(Read.Comment) != Normalized(Now.Comment)))
    statement(QStringLiteral("COMMENT ON DOMAIN ") + object + QStringLiteral(" IS ") +
              (Now.HasComment ? Now.Comment : QStringLiteral("NULL")));
  const auto readName = [&](const QString& check) {
    for (qsizetype i = 0; i < renamedTo.size(); ++i)
      if (renamedTo[i].Name == check) return renamedFrom[i].Name;
    return check;
  };
  for (const TDomainCheck& n : Now.Checks) {
    if (n.Name.isEmpty()) continue;
    const QString old = readName(n.Name);
    const QString was = fresh.contains(n.Name) ? QString() : CommentOf(Read, old);
    // A comment the text still gives a renamed check under its old name stays its comment.
    QString is = CommentOf(Now, n.Name);
    if (is.isEmpty() && old != n.Name && !CheckNamed(Now.Checks, old)) is = CommentOf(Now, old);
    const bool hadComment = !was.isEmpty() && !Normalized(was).startsWith(QLatin1String("null"));
    const bool hasComment = !is.isEmpty() && !Normalized(is).startsWith(QLatin1String("null"));
    if (hadComment == hasComment && (!hasComment || Normalized(was) == Normalized(is))) continue;
    statement(QStringLiteral("COMMENT ON CONSTRAINT ") + Q(n.Name) + QStringLiteral(" ON DOMAIN ") +
              object + QStringLiteral(" IS ") + (hasComment ? is : QStringLiteral("NULL")));
  }

  // The owner, and the statements Now holds beyond Read's.
  if (!Now.Owner.isEmpty() && Normalized(Now.Owner) != Normalized(Read.Owner))
    statement(alter() + QStringLiteral(" OWNER TO ") + Now.Owner);
  for (const QString& s : added) statement(s);
  return lines;
}
