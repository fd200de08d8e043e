// The text of a domain from its catalog facts, and the facts of many domains read at once.
#include "editors/objects/catalogread.h"
#include "editors/objects/fdomain.h"
#include "platform/db/fdquery.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

#include <QHash>

namespace {

const QString kEnd = QStringLiteral(";");

QString Key(const QString& Schema, const QString& Name) {
  return Schema + QChar(0) + Name;
}

// The set of (schema, name) pairs a statement reads.
const QString kNamed = QStringLiteral(
    "(N.nspname, T.typname) IN (SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), "
    "CAST(:NAMES AS text[])))");

// A collation by its schema and name as SQL text; pg_catalog's need no schema.
QString QualifiedCollation(const QString& Schema, const QString& Name) {
  if (Name.isEmpty()) return QString();
  if (Schema.isEmpty() || Schema == QLatin1String("pg_catalog"))
    return QuoteObjectName(Name, false);
  return QuoteObjectName(Schema, false) + u'.' + QuoteObjectName(Name, false);
}

// The server writes " NOT VALID" after a check that is not validated; the text says so where
// it adds the check.
QString WithoutNotValid(const QString& Definition) {
  static const QString kNotValid = QStringLiteral(" NOT VALID");
  return Definition.endsWith(kNotValid) ? Definition.left(Definition.size() - kNotValid.size())
                                        : Definition;
}

}  // namespace

QStringList DomainText(const TDomainFacts& Facts, const TObjectTextOptions& Options) {
  const QString object = Options.SchemaPrefix(Facts.Schema) + Options.Quote(Facts.Name);
  const auto constraint = [&Options](const TDomainCheck& check) {
    return QStringLiteral("CONSTRAINT ") + Options.Quote(check.Name) + u' ' + check.Definition;
  };
  QStringList lines;
  QString head =
      QStringLiteral("CREATE DOMAIN ") + object + QStringLiteral(" AS ") + Facts.BaseType;
  if (!Facts.Collation.isEmpty()) head += QStringLiteral(" COLLATE ") + Facts.Collation;
  // The NOT NULL of PostgreSQL 17 on is named; the name the server gives one itself is left to
  // the server again, as pg_dump leaves it.
  if (Facts.NotNull && !Facts.NotNullName.isEmpty() &&
      Facts.NotNullName != Facts.Name + QStringLiteral("_not_null"))
    head += QStringLiteral(" CONSTRAINT ") + Options.Quote(Facts.NotNullName);
  if (Facts.NotNull) head += QStringLiteral(" NOT NULL");
  if (Facts.HasDefault) head += QStringLiteral(" DEFAULT ") + Facts.Default;
  lines << head;
  for (const TDomainCheck& check : Facts.Checks)
    if (check.Validated) lines << QStringLiteral("    ") + constraint(check);
  lines << kEnd;
  // A check not validated is added after the domain is made, as the server holds it: values
  // stored before it came need not pass it.
  for (const TDomainCheck& check : Facts.Checks)
    if (!check.Validated)
      lines << QStringLiteral("ALTER DOMAIN ") + object
            << QStringLiteral("    ADD ") + constraint(check) + QStringLiteral(" NOT VALID")
            << kEnd;
  AppendObjectComment(lines, QStringLiteral("DOMAIN ") + object, Facts.Comment);
  for (const TDomainCheck& check : Facts.Checks)
    AppendObjectComment(lines,
                        QStringLiteral("CONSTRAINT ") + Options.Quote(check.Name) +
                            QStringLiteral(" ON DOMAIN ") + object,
                        check.Comment);
  // A replay makes its user the owner of what it creates: only another owner is stated there.
  if (!Facts.Owner.isEmpty() && (!Options.Script || Facts.Owner != Options.User))
    lines << QStringLiteral("ALTER DOMAIN ") + object + QStringLiteral(" OWNER TO ") +
                 Options.Quote(Facts.Owner)
          << kEnd;
  if (!Options.Script) lines << Facts.Privileges;
  return lines;
}

QStringList DomainSkeleton(const QString& QualifiedName) {
  return {QStringLiteral("CREATE DOMAIN ") + QualifiedName + QStringLiteral(" AS text"),
          QStringLiteral("    -- 基本データ型は AS の後に指定します。"),
          QStringLiteral("    -- COLLATE collation"),
          QStringLiteral("    -- DEFAULT expression"),
          QStringLiteral("    -- CONSTRAINT constraint_name NOT NULL"),
          QStringLiteral("    -- CONSTRAINT constraint_name CHECK (VALUE <> '')"),
          kEnd};
}

QList<TDomainFacts> ReadDomainFacts(TfrmObject* Owner, const QStringList& Schemas,
                                    const QStringList& Names) {
  if (Names.isEmpty()) return {};
  TCatalogRead read(Owner);
  TFDQuery& query = read.Query();
  QHash<QString, TDomainFacts> domains;

  // The domains themselves; a collation only where it is not the base type's.
  query.SQL.SetText(
      QStringLiteral("SELECT N.nspname::text, T.typname::text, T.oid::int8, R.rolname::text, "
                     "pg_catalog.format_type(T.typbasetype, T.typtypmod), CN.nspname::text, "
                     "CO.collname::text, "
                     "T.typnotnull, T.typdefaultbin IS NOT NULL, "
                     "pg_catalog.pg_get_expr(T.typdefaultbin, 0), ") +
      CommentOf(QStringLiteral("T.oid"), "pg_type") +
      QStringLiteral(
          " FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
          "JOIN pg_catalog.pg_type B ON B.oid = T.typbasetype "
          "LEFT JOIN pg_catalog.pg_roles R ON R.oid = T.typowner "
          "LEFT JOIN pg_catalog.pg_collation CO ON CO.oid = T.typcollation "
          "AND T.typcollation <> B.typcollation "
          "LEFT JOIN pg_catalog.pg_namespace CN ON CN.oid = CO.collnamespace "
          "WHERE T.typtype = 'd' AND ") +
      kNamed);
  query.ParamByName(QStringLiteral("SCHEMAS")).SetAsString(TextArrayLiteral(Schemas));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const auto text = [&query](int column) { return query.Fields()[column]->AsString(); };
    TDomainFacts f;
    f.Schema = text(0);
    f.Name = text(1);
    f.Oid = quint32(query.Fields()[2]->AsLargeInt());
    f.Owner = text(3);
    f.BaseType = text(4);
    f.Collation = QualifiedCollation(text(5), text(6));
    f.NotNull = query.Fields()[7]->AsBoolean();
    f.HasDefault = query.Fields()[8]->AsBoolean();
    f.Default = text(9);
    f.Comment = text(10);
    domains.insert(Key(f.Schema, f.Name), f);
  }
  query.Close();

  // Their checks, and from PostgreSQL 17 the constraint that holds NOT NULL.
  if (!domains.isEmpty()) {
    query.SQL.SetText(
        QStringLiteral(
            "SELECT N.nspname::text, T.typname::text, K.conname::text, "
            "K.contype::text, pg_catalog.pg_get_constraintdef(K.oid), K.convalidated, ") +
        CommentOf(QStringLiteral("K.oid"), "pg_constraint") +
        QStringLiteral(
            " FROM pg_catalog.pg_constraint K JOIN pg_catalog.pg_type T ON T.oid = K.contypid "
            "JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
            "WHERE T.typtype = 'd' AND K.contype IN ('c', 'n') AND ") +
        kNamed + QStringLiteral(" ORDER BY 1, 2, 3"));
    query.ParamByName(QStringLiteral("SCHEMAS")).SetAsString(TextArrayLiteral(Schemas));
    query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
    query.Open();
    for (; !query.Eof(); query.Next()) {
      const auto text = [&query](int column) { return query.Fields()[column]->AsString(); };
      const auto found = domains.find(Key(text(0), text(1)));
      if (found == domains.end()) continue;
      if (text(3) == u"n") {
        found->NotNullName = text(2);
        continue;
      }
      TDomainCheck check;
      check.Name = text(2);
      check.Definition = WithoutNotValid(text(4));
      check.Validated = query.Fields()[5]->AsBoolean();
      check.Comment = text(6);
      found->Checks << check;
    }
    query.Close();
  }

  QList<TDomainFacts> facts;
  for (qsizetype i = 0; i < Names.size() && i < Schemas.size(); ++i) {
    const auto it = domains.constFind(Key(Schemas[i], Names[i]));
    if (it != domains.constEnd()) facts << *it;
  }
  return facts;
}
