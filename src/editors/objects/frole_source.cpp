// The source page of an existing role or user, compiled as changes of the role: what the text no
// longer holds of the role as read is taken back, so that the server matches the text.
#include "editors/objects/frole_sql.h"
#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "editors/objects/sqltokens.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"

#include <QSet>

namespace {

// The statements of a text, each as its tokens; empty statements are left out.
QList<TTokens> Statements(const QStringList& Lines) {
  QList<TTokens> statements;
  for (const TSqlStatement& statement : SqlStatements(Lines)) statements.append(statement.Tokens);
  return statements;
}

// The names of a comma list from token From up to a token that is no name or comma; the index
// after the list comes back in Next.
QStringList NameList(const TTokens& T, qsizetype From, qsizetype& Next) {
  QStringList names;
  qsizetype i = From;
  while (i < T.size()) {
    if (T[i].Is("GROUP") && i + 1 < T.size() && !NameOf(T[i + 1]).isEmpty())
      ++i;  // "TO GROUP name" is the old spelling of "TO name"
    const QString name = NameOf(T[i]);
    if (name.isEmpty()) break;
    names << name;
    ++i;
    if (i < T.size() && T[i].Kind == TToken::Symbol && T[i].Text == QLatin1String(",")) {
      ++i;
      continue;
    }
    break;
  }
  Next = i;
  return names;
}

// The index of the first word Keyword at or after From, -1 when there is none.
qsizetype IndexOf(const TTokens& T, const char* Keyword, qsizetype From = 0) {
  for (qsizetype i = From; i < T.size(); ++i)
    if (T[i].Is(Keyword)) return i;
  return -1;
}

// The options after a grant's grantees give Option ("ADMIN", "GRANT"): "WITH ADMIN OPTION",
// or "WITH ADMIN TRUE" as newer servers also read it.
bool WithOption(const TTokens& T, qsizetype From, const char* Option) {
  for (qsizetype i = IndexOf(T, Option, From); i >= 0; i = IndexOf(T, Option, i + 1))
    if (i + 1 < T.size() && (T[i + 1].Is("OPTION") || T[i + 1].Is("TRUE"))) return true;
  return false;
}

// The name of a setting as ALTER ROLE ... SET writes it from token From on (a dotted name of
// an extension's setting in its parts), in lower case: setting names ignore case.
QString SettingName(const TTokens& T, qsizetype From) {
  QString name = T[From].Text;
  for (qsizetype i = From + 1; i + 1 < T.size(); i += 2) {
    if (T[i].Kind != TToken::Symbol || T[i].Text != QLatin1String(".")) break;
    name += u'.' + T[i + 1].Text;
  }
  return name.toLower();
}

// What a role's text holds: the grants to the role, its settings, whether it sets the comment,
// and the options of its CREATE statement.
struct TTextHolds {
  QHash<QString, bool> Memberships;  // role -> with admin option
  // Every membership the text grants, the role's own and its members', plain or in a DO block
  // as the role's text writes them: (role, member) -> with admin option.
  QHash<QPair<QString, QString>, bool> Grants;
  // schema -> privilege ("CREATE", "USAGE") -> with grant option
  QHash<QString, QHash<QString, bool>> SchemaPrivileges;
  QSet<QString> LinkPrivileges;  // "CREATE DATABASE LINK" ...
  QSet<QString> Settings;        // the names of the settings, lower case
  bool Comment = false;
  QSet<QString> Options;  // the option words of the CREATE statement, upper case
  bool Login = false;     // CREATE USER, which logs in unless told otherwise
};

// A grant of the text to Role: memberships, schema privileges and link privileges.
void ReadGrant(const TTokens& T, const QString& Role, TTextHolds& Holds) {
  const qsizetype to = IndexOf(T, "TO");
  if (to < 0) return;
  qsizetype after = 0;
  const QStringList grantees = NameList(T, to + 1, after);
  const bool toRole = grantees.contains(Role);
  const qsizetype on = IndexOf(T, "ON");
  if (!toRole && !(on >= 0 && on < to)) {
    // A grant of roles to other roles: of the role to its members, or of others.
    qsizetype end = 0;
    const QStringList roles = NameList(T, 1, end);
    if (end != to) return;
    const bool admin = WithOption(T, after, "ADMIN");
    for (const QString& role : roles)
      for (const QString& member : grantees) Holds.Grants[{role, member}] = admin;
    return;
  }
  if (!toRole) return;
  if (on >= 0 && on < to) {
    const bool option = WithOption(T, after, "GRANT");
    if (on + 1 >= to || !T[on + 1].Is("SCHEMA")) return;
    QStringList privileges;
    for (qsizetype i = 1; i < on; ++i)
      if (T[i].Kind == TToken::Name) privileges << T[i].Text.toUpper();
    if (privileges.contains(QLatin1String("ALL")))
      privileges = {QStringLiteral("CREATE"), QStringLiteral("USAGE")};
    qsizetype end = 0;
    for (const QString& schema : NameList(T, on + 2, end))
      for (const QString& privilege : privileges)
        if (privilege == QLatin1String("CREATE") || privilege == QLatin1String("USAGE"))
          Holds.SchemaPrivileges[schema][privilege] = option;
    return;
  }
  // A link privilege is a phrase of key words; roles are names separated by commas.
  QStringList words;
  for (qsizetype i = 1; i < to; ++i) words << T[i].Text.toUpper();
  const QString phrase = words.join(u' ');
  for (const char* link :
       {"CREATE DATABASE LINK", "CREATE PUBLIC DATABASE LINK", "DROP PUBLIC DATABASE LINK"})
    if (phrase == QLatin1String(link)) {
      Holds.LinkPrivileges.insert(phrase);
      return;
    }
  qsizetype end = 0;
  const QStringList roles = NameList(T, 1, end);
  if (end != to) return;
  const bool admin = WithOption(T, after, "ADMIN");
  for (const QString& role : roles) {
    Holds.Memberships[role] = admin;
    for (const QString& member : grantees) Holds.Grants[{role, member}] = admin;
  }
}

// The text of a literal as the server reads it: '...' with its quotes doubled, or dollar quoted.
QString LiteralText(const QString& Literal) {
  if (Literal.startsWith(u'\'')) return Literal.mid(1, Literal.size() - 2).replace("''", "'");
  const qsizetype tag = Literal.indexOf(u'$', 1);
  if (Literal.startsWith(u'$') && tag > 0 && Literal.size() >= 2 * (tag + 1))
    return Literal.mid(tag + 1, Literal.size() - 2 * (tag + 1));
  return QString();
}

TTextHolds ReadText(const QList<TTokens>& All, const QString& Role) {
  TTextHolds holds;
  for (qsizetype s = 0; s < All.size(); ++s) {
    const TTokens& t = All[s];
    const auto namesRole = [&](qsizetype i) { return i < t.size() && NameOf(t[i]) == Role; };
    if (s == 0 && t.size() >= 3 && t[0].Is("CREATE") && (t[1].Is("ROLE") || t[1].Is("USER"))) {
      holds.Login = t[1].Is("USER");
      for (qsizetype i = 3; i < t.size(); ++i)
        if (t[i].Kind == TToken::Name) holds.Options.insert(t[i].Text.toUpper());
    } else if (t.size() >= 4 && t[0].Is("GRANT")) {
      ReadGrant(t, Role, holds);
    } else if (t.size() >= 2 && t[0].Is("DO") && t.last().Kind == TToken::Literal) {
      // The grants of a block, as the role's text writes a membership that waits for the other
      // role to exist.
      for (const TTokens& inner : Statements({LiteralText(t.last().Text)}))
        if (const qsizetype grant = IndexOf(inner, "GRANT"); grant >= 0)
          ReadGrant(inner.mid(grant), Role, holds);
    } else if (t.size() >= 5 && t[0].Is("ALTER") && (t[1].Is("ROLE") || t[1].Is("USER")) &&
               namesRole(2) && t[3].Is("SET")) {
      // Settings of one database are no settings of the role for every database.
      holds.Settings.insert(SettingName(t, 4));
    } else if (t.size() >= 5 && t[0].Is("COMMENT") && t[1].Is("ON") && t[2].Is("ROLE") &&
               namesRole(3)) {
      holds.Comment = true;
    }
  }
  return holds;
}

}  // namespace

QStringList RoleSourceRemovals(const TRoleFacts& Read, const QStringList& Source, int DBVer,
                               bool IsEDB, bool UseLowerName) {
  const TTextHolds holds = ReadText(Statements(Source), Read.Name);
  const QString keyword = Read.Login ? QStringLiteral("USER") : QStringLiteral("ROLE");
  const QString name = QuoteObjectName(Read.Name, UseLowerName);
  QStringList lines;

  // The attributes the CREATE statement leaves out take the values a new role has.
  QStringList clauses;
  const auto attribute = [&](bool Now, bool Default, const char* Word) {
    const QString on = QLatin1String(Word);
    const QString off = QStringLiteral("NO") + on;
    if (Now != Default && !holds.Options.contains(on) && !holds.Options.contains(off))
      clauses << (Default ? on : off);
  };
  attribute(Read.SuperUser, false, "SUPERUSER");
  attribute(Read.CreateDB, false, "CREATEDB");
  attribute(Read.CreateRole, false, "CREATEROLE");
  attribute(Read.Inherit, true, "INHERIT");
  attribute(Read.Login, holds.Login, "LOGIN");
  if (DBVer >= 90100) attribute(Read.Replication, false, "REPLICATION");
  if (DBVer >= 90500) attribute(Read.BypassRLS, false, "BYPASSRLS");
  if (!holds.Options.contains(QStringLiteral("CONNECTION")) && !Read.ConnectionLimit.isEmpty() &&
      Read.ConnectionLimit.trimmed() != QLatin1String("-1"))
    clauses << QStringLiteral("CONNECTION LIMIT -1");
  if (!holds.Options.contains(QStringLiteral("VALID")) && !Read.ValidUntil.isEmpty() &&
      Read.ValidUntil != QLatin1String("infinity"))
    clauses << QStringLiteral("VALID UNTIL 'infinity'");
  if (!clauses.isEmpty())
    lines << QStringLiteral("ALTER ") + keyword + u' ' + name << clauses << StatementEnd;

  if (IsEDB) {
    const struct {
      bool Held;
      const char* Privilege;
    } links[] = {{Read.CreateDbLink, "CREATE DATABASE LINK"},
                 {Read.CreatePublicDbLink, "CREATE PUBLIC DATABASE LINK"},
                 {Read.DropPublicDbLink, "DROP PUBLIC DATABASE LINK"}};
    for (const auto& link : links)
      if (link.Held && !holds.LinkPrivileges.contains(QLatin1String(link.Privilege)))
        lines << QStringLiteral("REVOKE ") + QLatin1String(link.Privilege) +
                     QStringLiteral(" FROM ") + name
              << StatementEnd;
  }

  for (const auto& [role, admin] : Read.Memberships) {
    const QString quoted = QuoteObjectName(role, UseLowerName);
    if (!holds.Memberships.contains(role))
      lines << QStringLiteral("REVOKE ") + quoted + QStringLiteral(" FROM ") + name << StatementEnd;
    else if (admin && !holds.Memberships.value(role))
      lines << QStringLiteral("REVOKE ADMIN OPTION FOR ") + quoted + QStringLiteral(" FROM ") + name
            << StatementEnd;
  }

  for (const TRoleGrant& grant : Read.Grants) {
    const auto held = holds.Grants.constFind({grant.Role, grant.Member});
    const QString pair = QuoteObjectName(grant.Role, UseLowerName) + QStringLiteral(" FROM ") +
                         QuoteObjectName(grant.Member, UseLowerName);
    if (held == holds.Grants.constEnd())
      lines << QStringLiteral("REVOKE ") + pair << StatementEnd;
    else if (grant.Admin && !*held)
      lines << QStringLiteral("REVOKE ADMIN OPTION FOR ") + pair << StatementEnd;
  }

  for (const TRoleFacts::TSchemaGrant& grant : Read.Schemas) {
    const QHash<QString, bool> granted = holds.SchemaPrivileges.value(grant.Schema);
    const QString schema = QuoteObjectName(grant.Schema, UseLowerName);
    const struct {
      QString Privilege;
      bool Held, Option;
    } privileges[] = {{QStringLiteral("CREATE"), grant.Create, grant.CreateOption},
                      {QStringLiteral("USAGE"), grant.Usage, grant.UsageOption}};
    for (const auto& [privilege, held, option] : privileges) {
      const QString target = privilege + QStringLiteral(" ON SCHEMA ") + schema;
      if (held && !granted.contains(privilege))
        lines << QStringLiteral("REVOKE ") + target + QStringLiteral(" FROM ") + name
              << StatementEnd;
      else if (option && !granted.value(privilege))
        lines << QStringLiteral("REVOKE GRANT OPTION FOR ") + target + QStringLiteral(" FROM ") +
                     name
              << StatementEnd;
    }
  }

  for (const QString& setting : Read.Settings) {
    const QString variable = setting.left(setting.indexOf(u'='));
    if (holds.Settings.contains(variable.toLower())) continue;
    lines << QStringLiteral("ALTER ") + keyword + u' ' + name + QStringLiteral(" RESET ") +
                 QuoteNameList(variable, false, QStringLiteral("."), UseLowerName)
          << StatementEnd;
  }

  if (!Read.Comment.isEmpty() && !holds.Comment)
    lines << QStringLiteral("COMMENT ON ROLE ") + name + QStringLiteral(" IS NULL") << StatementEnd;
  return lines;
}
