// The facts of routines and types read from the catalogs, any number of them in a fixed number
// of statements, and the texts built from them.
#include "controls/qostdctl.h"
#include "editors/objects/catalogread.h"
#include "editors/objects/fsource.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/textfile.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

#include <QHash>

namespace {

// Turns catalog rows into fact records and the records into CREATE texts. The two readers bind
// their whole request as array parameters, collect the rows in a hash and hand the facts back in
// the order of the request; an object that is not found is missing from the result. For types, a
// first statement makes the records and settles their kind, and the later statements fill in
// records that already exist, so it has to run before them. The columns are read by position,
// which ties each SELECT list to the code below it. The text builders take facts and options and
// run no statement here.
const QString kEnd = QStringLiteral(";");

// PostgreSQL names cannot hold a zero character, so two different pairs never give the same key.
// With a dot between them, schema "a.b" with name "c" and schema "a" with name "b.c" would both
// become "a.b.c". Rows and requests must both build their keys here.
QString Key(const QString& Schema, const QString& Name) {
  return Schema + QChar(0) + Name;
}

// The set of (schema, name) pairs a statement reads.
const QString kNamed = QStringLiteral(
    "(N.nspname, T.typname) IN (SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), "
    "CAST(:NAMES AS text[])))");

// The types the source editor shows.
const QString kTypeKinds = QStringLiteral(
    "(C.relkind = 'c' OR T.typtype IN ('e', 'r', 'p') OR (T.typtype = 'b' AND T.typcategory NOT "
    "IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))");

// A type name as format_type writes it under the reading session's search path, qualified with
// its schema unless that is pg_catalog: the script must not depend on a search path.
QString QualifiedType(const QString& Formatted, const QString& Schema, const QString& ServerQuoted,
                      bool UseLowerName) {
  // Built-in types keep the wording of format_type, which may be SQL grammar and not a catalog
  // name: "integer" with pg_catalog put before it would name no type.
  if (Schema.isEmpty() || Schema == QLatin1String("pg_catalog")) return Formatted;
  QString name = Formatted;
  // format_type writes the schema itself when the type is not visible on the search path. Cutting
  // that prefix first makes both cases end alike: for schema app, "app.pair[]" and "pair[]" both
  // leave "pair[]", and the schema is then put before it once. The comparison needs the schema as
  // the server quotes it, not the raw name.
  if (name.startsWith(ServerQuoted + u'.')) name = name.mid(ServerQuoted.size() + 1);
  // The schema is a raw name and is quoted here; the type part comes from format_type already
  // quoted, with its brackets or length, and must not be quoted again.
  return QuoteObjectName(Schema, UseLowerName) + u'.' + name;
}

// A function, an operator class or a collation named by its schema and name as SQL text: the
// schema is left out for pg_catalog.
QString Qualified(const QString& Schema, const QString& Name, bool UseLowerName) {
  // No name gives an empty text and not a lone schema prefix. TypeText and BaseTypeOptionLines
  // leave out an optional clause whose text is empty, so this is how an unset function or
  // collation disappears from the script.
  if (Name.isEmpty()) return QString();
  if (Schema.isEmpty() || Schema == QLatin1String("pg_catalog"))
    return QuoteObjectName(Name, UseLowerName);
  return QuoteObjectName(Schema, UseLowerName) + u'.' + QuoteObjectName(Name, UseLowerName);
}

// Fills the two parameters of kNamed. unnest pairs the arrays by position, so Schemas[i] must
// belong to Names[i]. Were one list shorter, the server would fill it up with nulls, and such a
// pair matches no row.
void BindNames(TFDQuery& Query, const QStringList& Schemas, const QStringList& Names) {
  Query.ParamByName(QStringLiteral("SCHEMAS")).SetAsString(TextArrayLiteral(Schemas));
  Query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
}

// Each row of Query for the type named by its first two columns.
template <class F>
void ForEachType(TFDQuery& Query, QHash<QString, TTypeFacts>& Types, F Each) {
  // The statement text and its parameters must be set before the call. Rows are handed on in the
  // order the server gives them, so the ORDER BY of the statement decides the order of whatever
  // Each appends.
  Query.Open();
  for (; !Query.Eof(); Query.Next()) {
    // Rows of a type without a record are skipped; no record is made here. Each works on the
    // record inside the hash and reads its columns from the row Query stands on, so it must
    // neither add to Types nor move the query.
    const auto it = Types.find(Key(Query.Fields()[0]->AsString(), Query.Fields()[1]->AsString()));
    if (it != Types.end()) Each(*it);
  }
  Query.Close();
}

}  // namespace

// ---- Routines ----

QStringList RoutineText(const TRoutineFacts& Facts, const TObjectTextOptions& Options) {
  QStringList lines;
  // The same name goes into the definition, when scripting, and into the comment statement, so
  // both address the same routine.
  const QString name = Options.SchemaPrefix(Facts.Schema) + Options.Quote(Facts.Name);
  if (Options.Script) {
    // The routine is renamed through its parts, never by editing its lines: a body may name
    // its schema in its strings, hold lines that look like the end of its quotes, or line breaks
    // of its own (a carriage return) that a split into lines would lose.
    QString definition =
        RenameRoutineDefinition(Facts.Definition, Facts.Procedure, Facts.ServerName, name);
    // The definition ends with a line break, which the script's line after it gives back.
    if (definition.endsWith(u'\n')) definition.chop(1);
    // The whole definition is one entry of the list, line breaks included. In script mode an entry
    // is therefore not the same as a line, and code that counts or indexes lines cannot rely on
    // it.
    lines << definition;
  } else {
    // For display the text is split into real lines. The empty ones at the end are dropped so that
    // the semicolon stands directly below the last line of the definition.
    lines = SplitLines(Facts.Definition);
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  }
  // pg_get_functiondef gives its statement without a closing semicolon, so it is added here for
  // both modes.
  lines << kEnd;
  // Overloaded routines share a name, so the comment statement needs the argument list to pick
  // one. The identity arguments carry no default values, which this place in the grammar would not
  // accept.
  AppendObjectComment(
      lines,
      (Facts.Procedure ? QStringLiteral("PROCEDURE ") : QStringLiteral("FUNCTION ")) + name + u'(' +
          Facts.IdentityArguments + u')',
      Facts.Comment);
  return lines;
}

// The result can be shorter than Oids, so callers must match by Oid and not by index; an oid asked
// for twice comes back twice. No oid may belong to an aggregate: pg_get_functiondef raises an
// error for one, and that would fail the read for the whole list.
QList<TRoutineFacts> ReadRoutineFacts(TfrmObject* Owner, const QList<quint32>& Oids) {
  if (Oids.isEmpty()) return {};
  TCatalogRead read(Owner);
  TFDQuery& query = read.Query();
  // The fields are read by position, 0 to 8, in the order of this list. prokind exists from server
  // version 11 on; for older servers the constant false keeps the column in place. The last column
  // is the name quoted by the server, in the form pg_get_functiondef writes it, which
  // RenameRoutineDefinition looks for. The operators are written with their schema so that one of
  // the same name on the search path cannot take their place.
  query.SQL.SetText(
      QStringLiteral(
          "SELECT p.oid::int8, pg_catalog.pg_get_functiondef(p.oid), l.lanname::text, "
          "n.nspname::text, p.proname::text, pg_catalog.pg_get_function_identity_arguments(p.oid), "
          "") +
      CommentOf(QStringLiteral("p.oid"), "pg_proc") + QStringLiteral(", ") +
      (Owner->DBVer >= 110000 ? QStringLiteral("p.prokind = 'p'") : QStringLiteral("false")) +
      QStringLiteral(", pg_catalog.quote_ident(n.nspname) OPERATOR(pg_catalog.||) '.' "
                     "OPERATOR(pg_catalog.||) pg_catalog.quote_ident(p.proname)") +
      QStringLiteral(
          " FROM pg_catalog.pg_proc p LEFT JOIN pg_catalog.pg_language l ON l.oid = p.prolang "
          "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
          "WHERE p.oid = ANY (CAST(:OIDS AS oid[]))"));
  query.ParamByName(QStringLiteral("OIDS")).SetAsString(OidArrayLiteral(Oids));
  query.Open();
  // The statement has no ORDER BY, so the rows arrive in no fixed order. They are kept by oid
  // first and put into the order of the request afterwards.
  QHash<quint32, TRoutineFacts> found;
  for (; !query.Eof(); query.Next()) {
    TRoutineFacts f;
    // An oid is unsigned with 32 bits, so the statement casts it to int8: 3000000000 would not fit
    // a signed 32-bit integer, but passes through the 64-bit value unharmed.
    f.Oid = quint32(query.Fields()[0]->AsLargeInt());
    f.Definition = query.Fields()[1]->AsString();
    f.Language = query.Fields()[2]->AsString();
    f.Schema = query.Fields()[3]->AsString();
    f.Name = query.Fields()[4]->AsString();
    f.IdentityArguments = query.Fields()[5]->AsString();
    f.Comment = query.Fields()[6]->AsString();
    f.Procedure = query.Fields()[7]->AsBoolean();
    f.ServerName = query.Fields()[8]->AsString();
    found.insert(f.Oid, f);
  }
  QList<TRoutineFacts> facts;
  for (quint32 oid : Oids)
    if (found.contains(oid)) facts << found.value(oid);
  return facts;
}

// ---- Types ----

QStringList TypeText(const TTypeFacts& Facts, const TObjectTextOptions& Options) {
  // Used for CREATE TYPE, COMMENT ON TYPE and COMMENT ON COLUMN alike, so the three statements
  // cannot drift apart when the options change the schema.
  const QString object = Options.SchemaPrefix(Facts.Schema) + Options.Quote(Facts.Name);
  QStringList lines;
  const QString head = QStringLiteral("CREATE TYPE ") + object;
  const QString& kind = Facts.Kind;
  if (kind == u"c") {
    lines << head << QStringLiteral("AS (");
    // The comma depends on the position, so the last attribute is told that it is the last. A
    // composite type without attributes gives just the two brackets, which PostgreSQL accepts.
    for (qsizetype i = 0; i < Facts.Attributes.size(); ++i) {
      const TTypeAttribute& a = Facts.Attributes[i];
      const QString type =
          a.Collation.isEmpty() ? a.Type : a.Type + QStringLiteral(" COLLATE ") + a.Collation;
      lines << CompositeAttributeLine(Options.Quote(a.Name), type,
                                      i + 1 == Facts.Attributes.size());
    }
    lines << QStringLiteral(")");
  } else if (kind == u"e") {
    lines << head << QStringLiteral("AS ENUM (");
    for (qsizetype i = 0; i < Facts.Labels.size(); ++i)
      lines << QStringLiteral("    ") + QuoteLiteral(Facts.Labels[i]) +
                   (i + 1 < Facts.Labels.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral(")");
  } else if (kind == u"r") {
    lines << head << QStringLiteral("AS RANGE (");
    // The subtype is the one required option and stands first without a comma. The optional
    // clauses below bring their own leading comma, so any of them can be missing without
    // disturbing the others.
    lines << QStringLiteral("    SUBTYPE = ") + Facts.Subtype;
    if (!Facts.SubtypeOpclass.isEmpty())
      lines << QStringLiteral("  , SUBTYPE_OPCLASS = ") + Facts.SubtypeOpclass;
    if (!Facts.Collation.isEmpty()) lines << QStringLiteral("  , COLLATION = ") + Facts.Collation;
    if (!Facts.Canonical.isEmpty()) lines << QStringLiteral("  , CANONICAL = ") + Facts.Canonical;
    if (!Facts.SubtypeDiff.isEmpty())
      lines << QStringLiteral("  , SUBTYPE_DIFF = ") + Facts.SubtypeDiff;
    // The multirange type is named after the range; written, a name of its own stays.
    if (!Facts.Multirange.isEmpty())
      lines << QStringLiteral("  , MULTIRANGE_TYPE_NAME = ") + Options.SchemaPrefix(Facts.Schema) +
                   Options.Quote(Facts.Multirange);
    lines << QStringLiteral(")");
  } else if (kind == u"b") {
    // The order matters when scripting: the bare CREATE TYPE makes the shell, the support
    // functions can then name the type in their signatures, and the full CREATE TYPE at the end
    // finds its functions in place. The definitions are present only if ReadTypeFacts was called
    // with Support.
    if (Options.Script) {
      // Its support functions take or give the type: they stand on its shell type.
      lines << head << kEnd;
      // Each definition is one entry, written as the server gives it (see RoutineText).
      for (QString definition : Facts.SupportDefinitions) {
        if (definition.endsWith(u'\n')) definition.chop(1);
        lines << definition << kEnd;
      }
    }
    // When scripting, this second CREATE TYPE of the same name completes the shell made above. For
    // display it is the only one.
    lines << head << QStringLiteral("(") << BaseTypeOptionLines(Facts.Base) << QStringLiteral(")");
  } else {
    lines << head;  // a shell type
  }
  lines << kEnd;
  AppendObjectComment(lines, QStringLiteral("TYPE ") + object, Facts.Comment);
  // A composite type's attributes carry comments of their own, which a re-creation would lose.
  for (const TTypeAttribute& a : Facts.Attributes)
    AppendObjectComment(lines, QStringLiteral("COLUMN ") + object + u'.' + Options.Quote(a.Name),
                        a.Comment);
  return lines;
}

// Runs at most six statements, however many names are asked for: one for the kinds, one for each
// of the four kinds present, and one for the support functions if Support is set. Schemas and
// Names must run in parallel. Types that are missing or not of a kind shown here are left out of
// the result.
QList<TTypeFacts> ReadTypeFacts(TfrmObject* Owner, const QStringList& Schemas,
                                const QStringList& Names, bool Support) {
  if (Names.isEmpty()) return {};
  const bool lower = false;  // names read from the catalogs are quoted as they are
  TCatalogRead read(Owner);
  TFDQuery& query = read.Query();
  QHash<QString, TTypeFacts> types;

  // The kinds, owners and comments.
  query.SQL.SetText(
      QStringLiteral(
          "SELECT N.nspname::text, T.typname::text, T.typtype::text, R.rolname::text, ") +
      CommentOf(QStringLiteral("T.oid"), "pg_type") +
      QStringLiteral(" FROM pg_catalog.pg_type T "
                     "JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
                     "LEFT JOIN pg_catalog.pg_class C ON C.oid = T.typrelid "
                     "LEFT JOIN pg_catalog.pg_roles R ON R.oid = T.typowner WHERE ") +
      kTypeKinds + QStringLiteral(" AND ") + kNamed);
  BindNames(query, Schemas, Names);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    TTypeFacts f;
    f.Schema = query.Fields()[0]->AsString();
    f.Name = query.Fields()[1]->AsString();
    f.Kind = query.Fields()[2]->AsString();
    f.Owner = query.Fields()[3]->AsString();
    f.Comment = query.Fields()[4]->AsString();
    // The later statements ask only for types recorded here, so the condition on the kinds is
    // needed just once. It keeps out the row type of a table, for instance: its typtype is c too,
    // but its relkind is r.
    types.insert(Key(f.Schema, f.Name), f);
  }
  query.Close();

  // Gives the names of one kind as two parallel lists, ready for BindNames. Their order is that of
  // the hash and means nothing, since rows find their record by key. An empty list makes the
  // caller skip the statement.
  const auto kinds = [&types](const QString& kind) {
    QStringList schemas, names;
    for (const TTypeFacts& f : std::as_const(types)) {
      if (f.Kind != kind) continue;
      schemas << f.Schema;
      names << f.Name;
    }
    return std::make_pair(schemas, names);
  };

  // Composite attributes, with a collation where it is not their type's own.
  if (const auto [schemas, names] = kinds("c"); !names.isEmpty()) {
    // The schema of an array attribute is taken from its element type, because format_type writes
    // the element's name with brackets. typlen = -1 limits this to types of variable length: point
    // also has a typelem, but a fixed length, and is no array of it. Dropped attributes keep their
    // row in pg_attribute and must be filtered out. Sorting by attnum keeps the declared order,
    // which is part of the type.
    query.SQL.SetText(
        QStringLiteral("SELECT N.nspname::text, T.typname::text, A.attname::text, "
                       "pg_catalog.format_type(A.atttypid, A.atttypmod), AN.nspname::text, "
                       "pg_catalog.quote_ident(AN.nspname), "
                       "CASE WHEN A.attcollation <> AT.typcollation THEN CO.collname END::text, "
                       "CN.nspname::text, ") +
        CommentOf(QStringLiteral("T.typrelid"), "pg_class", QStringLiteral("A.attnum")) +
        QStringLiteral(
            " FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
            "JOIN pg_catalog.pg_attribute A ON A.attrelid = T.typrelid AND A.attnum > 0 "
            "AND NOT A.attisdropped "
            "JOIN pg_catalog.pg_type AT ON AT.oid = A.atttypid "
            "LEFT JOIN pg_catalog.pg_type ET ON ET.oid = AT.typelem AND AT.typlen = -1 "
            "JOIN pg_catalog.pg_namespace AN ON AN.oid = COALESCE(ET.typnamespace, "
            "AT.typnamespace) "
            "LEFT JOIN pg_catalog.pg_collation CO ON CO.oid = A.attcollation "
            "LEFT JOIN pg_catalog.pg_namespace CN ON CN.oid = CO.collnamespace "
            "WHERE T.typtype = 'c' AND ") +
        kNamed + QStringLiteral(" ORDER BY 1, 2, A.attnum"));
    BindNames(query, schemas, names);
    ForEachType(query, types, [&](TTypeFacts& f) {
      TTypeAttribute a;
      a.Name = query.Fields()[2]->AsString();
      a.Type = QualifiedType(query.Fields()[3]->AsString(), query.Fields()[4]->AsString(),
                             query.Fields()[5]->AsString(), lower);
      // Qualified wants the schema first, though the name is column 6 and the schema column 7. The
      // CASE blanks only the name when the collation is the type's own; the schema is still
      // filled, so it is the test for an empty name that drops the collation.
      a.Collation = Qualified(query.Fields()[7]->AsString(), query.Fields()[6]->AsString(), lower);
      a.Comment = query.Fields()[8]->AsString();
      f.Attributes << a;
    });
  }

  // Enum labels in their order.
  if (const auto [schemas, names] = kinds("e"); !names.isEmpty()) {
    // The order of the labels defines how enum values compare. enumsortorder is a fraction where
    // needed: a label added later between 1 and 2 gets 1.5, so sorting by it gives the right place
    // where sorting by age would not.
    query.SQL.SetText(
        QStringLiteral("SELECT N.nspname::text, T.typname::text, E.enumlabel::text "
                       "FROM pg_catalog.pg_enum E JOIN pg_catalog.pg_type T ON T.oid = E.enumtypid "
                       "JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace WHERE ") +
        kNamed + QStringLiteral(" ORDER BY 1, 2, E.enumsortorder"));
    BindNames(query, schemas, names);
    ForEachType(query, types, [&](TTypeFacts& f) { f.Labels << query.Fields()[2]->AsString(); });
  }

  // Ranges.
  if (const auto [schemas, names] = kinds("r"); !names.isEmpty()) {
    // Multirange types came with server version 14. On an older server the column rngmultitypid
    // does not exist and naming it would fail, so a null takes its place and column 13 stays
    // valid.
    const bool multirange = Owner->DBVer >= 140000;
    // The operator class, the collation and the two functions are joined with LEFT JOIN: an unset
    // one is 0 in pg_range and matches nothing, and the range must still give its row. The alias
    // ON_ has its underscore because ON is a keyword.
    query.SQL.SetText(
        QStringLiteral(
            "SELECT N.nspname::text, T.typname::text, pg_catalog.format_type(R.rngsubtype, NULL), "
            "SN.nspname::text, pg_catalog.quote_ident(SN.nspname), O.opcname::text, "
            "ON_.nspname::text, "
            "CO.collname::text, CN.nspname::text, P.proname::text, PN.nspname::text, "
            "P2.proname::text, P2N.nspname::text, ") +
        (multirange ? QStringLiteral("MT.typname::text") : QStringLiteral("NULL::text")) +
        QStringLiteral(
            " FROM pg_catalog.pg_range R JOIN pg_catalog.pg_type T ON T.oid = R.rngtypid "
            "JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
            "JOIN pg_catalog.pg_type ST ON ST.oid = R.rngsubtype "
            "JOIN pg_catalog.pg_namespace SN ON SN.oid = ST.typnamespace "
            "LEFT JOIN pg_catalog.pg_opclass O ON O.oid = R.rngsubopc "
            "LEFT JOIN pg_catalog.pg_namespace ON_ ON ON_.oid = O.opcnamespace "
            "LEFT JOIN pg_catalog.pg_collation CO ON CO.oid = R.rngcollation "
            "LEFT JOIN pg_catalog.pg_namespace CN ON CN.oid = CO.collnamespace "
            "LEFT JOIN pg_catalog.pg_proc P ON P.oid = R.rngcanonical::pg_catalog.oid "
            "LEFT JOIN pg_catalog.pg_namespace PN ON PN.oid = P.pronamespace "
            "LEFT JOIN pg_catalog.pg_proc P2 ON P2.oid = R.rngsubdiff::pg_catalog.oid "
            "LEFT JOIN pg_catalog.pg_namespace P2N ON P2N.oid = P2.pronamespace ") +
        (multirange ? QStringLiteral("LEFT JOIN pg_catalog.pg_type MT ON MT.oid = R.rngmultitypid ")
                    : QString()) +
        QStringLiteral("WHERE ") + kNamed);
    BindNames(query, schemas, names);
    ForEachType(query, types, [&](TTypeFacts& f) {
      const auto text = [&query](int column) { return query.Fields()[column]->AsString(); };
      f.Subtype = QualifiedType(text(2), text(3), text(4), lower);
      // From here on the name stands before its schema in the SELECT list, so the higher column is
      // passed first: 6 and 5, 8 and 7, 10 and 9, 12 and 11.
      f.SubtypeOpclass = Qualified(text(6), text(5), lower);
      f.Collation = Qualified(text(8), text(7), lower);
      f.Canonical = Qualified(text(10), text(9), lower);
      f.SubtypeDiff = Qualified(text(12), text(11), lower);
      f.Multirange = text(13);
    });
  }

  // Base types.
  if (const auto [schemas, names] = kinds("b"); !names.isEmpty()) {
    QString functions;
    // The order of this array fixes the column positions. Function i has its name in column 2 + 2i
    // and its schema in 3 + 2i: typoutput, index 1, is read from columns 4 and 5. Changing the
    // array means changing the calls of function() and the value of c below.
    static const char* const kFunctions[] = {"typinput", "typoutput", "typreceive", "typsend",
                                             "typmodin", "typmodout", "typanalyze"};
    QString joins;
    int n = 0;
    for (const char* column : kFunctions) {
      const QString p = QStringLiteral("P%1").arg(n);
      const QString pn = QStringLiteral("PN%1").arg(n);
      functions += QStringLiteral(", %1.proname::text, %2.nspname::text").arg(p, pn);
      // An unset support function is 0 and finds no row in pg_proc; LEFT JOIN keeps the type and
      // leaves the function's name empty.
      joins += QStringLiteral(
                   " LEFT JOIN pg_catalog.pg_proc %1 ON %1.oid = T.%3"
                   " LEFT JOIN pg_catalog.pg_namespace %2 ON %2.oid = %1.pronamespace")
                   .arg(p, pn, QLatin1String(column));
      ++n;
    }
    query.SQL.SetText(
        QStringLiteral("SELECT N.nspname::text, T.typname::text") + functions +
        QStringLiteral(
            ", T.typlen, T.typbyval, T.typalign::text, T.typstorage::text, "
            "T.typcategory::text, T.typispreferred, T.typdefault, T.typelem::int8, "
            "pg_catalog.format_type(T.typelem, NULL), EN.nspname::text, "
            "pg_catalog.quote_ident(EN.nspname), "
            "T.typdelim::text, T.typcollation::int8 "
            "FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace") +
        joins +
        QStringLiteral(" LEFT JOIN pg_catalog.pg_type ET ON ET.oid = T.typelem"
                       " LEFT JOIN pg_catalog.pg_namespace EN ON EN.oid = ET.typnamespace"
                       " WHERE T.typtype = 'b' AND ") +
        kNamed);
    BindNames(query, schemas, names);
    ForEachType(query, types, [&](TTypeFacts& f) {
      const auto field = [&query](int column) { return query.Fields()[column]; };
      const auto function = [&](int index) {
        return Qualified(field(3 + 2 * index)->AsString(), field(2 + 2 * index)->AsString(), lower);
      };
      TBaseTypeInfo& b = f.Base;
      b.Input = function(0);
      b.Output = function(1);
      b.Receive = function(2);
      b.Send = function(3);
      b.TypmodIn = function(4);
      b.TypmodOut = function(5);
      b.Analyze = function(6);
      // First column after the functions: two for the type's schema and name, then seven pairs, 2
      // + 2 * 7 = 16.
      const int c = 16;
      b.Length = field(c)->AsInteger();
      b.ByValue = field(c + 1)->AsBoolean();
      b.Align = field(c + 2)->AsString();
      b.Storage = field(c + 3)->AsString();
      b.Category = field(c + 4)->AsString();
      b.Preferred = field(c + 5)->AsBoolean();
      // Null and empty are told apart here, since the text alone cannot do it: an empty default is
      // written as DEFAULT = '', a missing one gives no clause.
      b.HasDefault = !field(c + 6)->IsNull();
      b.Default = field(c + 6)->AsString();
      // The oid decides, not the type's name: for a typelem of 0 format_type returns "-", which
      // would end up in the script as an element type.
      b.HasElement = field(c + 7)->AsLargeInt() != 0;
      b.Element = b.HasElement ? QualifiedType(field(c + 8)->AsString(), field(c + 9)->AsString(),
                                               field(c + 10)->AsString(), lower)
                               : QString();
      b.Delimiter = field(c + 11)->AsString();
      b.Collatable = field(c + 12)->AsLargeInt() != 0;
    });

    if (Support) {
      // The VALUES list numbers the functions so that the script lists them in a fixed order.
      // Unset ones are 0 and drop out in the inner join with pg_proc. Functions in pg_catalog are
      // left out: they come with the server and need no definition in the script.
      query.SQL.SetText(
          QStringLiteral(
              "SELECT N.nspname::text, T.typname::text, pg_catalog.pg_get_functiondef(P.oid) FROM "
              "pg_catalog.pg_type T "
              "JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
              "CROSS JOIN LATERAL (VALUES (1, T.typinput), (2, T.typoutput), (3, T.typreceive), "
              "(4, T.typsend), (5, T.typmodin), (6, T.typmodout), (7, T.typanalyze)) AS F(n, fn) "
              "JOIN pg_catalog.pg_proc P ON P.oid = F.fn::pg_catalog.oid "
              "JOIN pg_catalog.pg_namespace PN ON PN.oid = P.pronamespace "
              "WHERE T.typtype = 'b' AND PN.nspname <> 'pg_catalog' AND ") +
          kNamed + QStringLiteral(" ORDER BY 1, 2, F.n"));
      BindNames(query, schemas, names);
      ForEachType(query, types,
                  [&](TTypeFacts& f) { f.SupportDefinitions << query.Fields()[2]->AsString(); });
    }
  }

  QList<TTypeFacts> facts;
  // Walks the request, not the hash, to give the facts in the caller's order. Pairs without a
  // record are passed over, so the result has to be matched by schema and name, not by index.
  for (qsizetype i = 0; i < Names.size() && i < Schemas.size(); ++i) {
    const auto it = types.constFind(Key(Schemas[i], Names[i]));
    if (it != types.constEnd()) facts << *it;
  }
  return facts;
}
