// Opening and scripting objects: the editor of an object by its kind, its DDL without a window,
// and the REVOKE and GRANT statements that rebuild its privileges from the catalogs.
#include "workspace/fobject.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qosub_args.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fmain.h"
#include "workspace/neighbours.h"

#include <QComboBox>
#include <QIODevice>
#include <QMap>

#include <algorithm>

namespace {

// ---- The statement: eight columns per object --------------------------------------------
// kind keyword, schema, name, owner, the access list one item a line, its number of items (NULL
// when the object has no list, so that the owner's default privileges apply; 0 for an empty
// list, which holds nothing), the object id of relations, routines and packages, and the kind's
// default access list for the owner as the server gives it (acldefault), one item a line.

QString Columns(const QString& kind, const QString& schema, const QString& name,
                const QString& owner, const QString& acl, const QString& oid,
                const QString& defaultAcl) {
  return QStringLiteral(
             "SELECT %1 AS cls, %2 AS nspname, %3 AS relname, %4 AS rolname,"
             " pg_catalog.array_to_string(%5, pg_catalog.chr(10)) AS stracl,"
             " CASE WHEN %5 IS NULL THEN NULL ELSE coalesce(pg_catalog.array_length(%5, 1), 0) END"
             " AS lenacl, %6 AS oid, pg_catalog.array_to_string(%7, pg_catalog.chr(10)) AS defacl")
      .arg(kind, schema, name, owner, acl, oid, defaultAcl);
}

// The default access list of an object kind ('r' relations, 's' sequences, 'f' routines, 'T'
// types, 't' tablespaces) for its owner. Older servers cannot say: without it only grants are
// written.
QString DefaultAcl(int DBVer, char kind, const QString& ownerColumn) {
  if (DBVer < 90200) return QStringLiteral("NULL::aclitem[]");
  return QStringLiteral("pg_catalog.acldefault('%1', %2)")
      .arg(QChar::fromLatin1(kind), ownerColumn);
}

// Tables, and what the object list shows among them (partitioned and foreign tables), views
// and materialized views: all take their privileges as tables.
QString TableRows(int DBVer) {
  return Columns("'TABLE'", "na.nspname", "cl.relname", "au.rolname", "cl.relacl", "cl.oid::int8",
                 DefaultAcl(DBVer, 'r', "cl.relowner")) +
         " FROM pg_catalog.pg_class AS cl"
         " JOIN pg_catalog.pg_namespace AS na ON na.oid = cl.relnamespace"
         " JOIN pg_catalog.pg_roles AS au ON au.oid = cl.relowner" +
         (DBVer >= 90300 ? QStringLiteral(" WHERE cl.relkind IN ('r', 'v', 'm', 'f', 'p')")
                         : QStringLiteral(" WHERE cl.relkind IN ('r', 'v', 'f')"));
}

QString RoutineRows(int DBVer, const QString& kind) {
  return Columns(kind, "na.nspname", "pr.proname", "au.rolname", "pr.proacl", "pr.oid::int8",
                 DefaultAcl(DBVer, 'f', "pr.proowner")) +
         " FROM pg_catalog.pg_proc AS pr"
         " JOIN pg_catalog.pg_namespace AS na ON na.oid = pr.pronamespace"
         " JOIN pg_catalog.pg_roles AS au ON au.oid = pr.proowner";
}

// Composite types, enums, ranges and the base types that are not built in.
QString TypeRows(int DBVer) {
  return Columns("'TYPE'", "na.nspname", "ty.typname", "au.rolname", "ty.typacl", "NULL::int8",
                 DefaultAcl(DBVer, 'T', "ty.typowner")) +
         " FROM pg_catalog.pg_type AS ty"
         " JOIN pg_catalog.pg_namespace AS na ON na.oid = ty.typnamespace"
         " LEFT JOIN pg_catalog.pg_class AS cl ON cl.oid = ty.typrelid"
         " JOIN pg_catalog.pg_roles AS au ON au.oid = ty.typowner"
         " WHERE (cl.relkind = 'c' OR ty.typtype IN ('e', 'r')"
         " OR (ty.typtype = 'b' AND ty.typcategory NOT IN"
         " ('A', 'B', 'C', 'D', 'E', 'G', 'I', 'N', 'P', 'R', 'S', 'T', 'V', 'X')))";
}

// Domains take the default privileges of types.
QString DomainRows(int DBVer) {
  return Columns("'DOMAIN'", "na.nspname", "ty.typname", "au.rolname", "ty.typacl", "NULL::int8",
                 DefaultAcl(DBVer, 'T', "ty.typowner")) +
         " FROM pg_catalog.pg_type AS ty"
         " JOIN pg_catalog.pg_namespace AS na ON na.oid = ty.typnamespace"
         " JOIN pg_catalog.pg_roles AS au ON au.oid = ty.typowner"
         " WHERE ty.typtype = 'd'";
}

QString SequenceRows(int DBVer) {
  return Columns("'SEQUENCE'", "na.nspname", "cl.relname", "au.rolname", "cl.relacl", "NULL::int8",
                 DefaultAcl(DBVer, 's', "cl.relowner")) +
         " FROM pg_catalog.pg_class AS cl"
         " JOIN pg_catalog.pg_namespace AS na ON na.oid = cl.relnamespace"
         " JOIN pg_catalog.pg_roles AS au ON au.oid = cl.relowner"
         " WHERE cl.relkind = 'S'";
}

// The default access list of a package is not known here: only its grants are written.
QString PackageRows(int DBVer) {
  return Columns("'PACKAGE'", "nsp.nspname", "pkg.pkgname", "rol.rolname", "pkg.pkgacl",
                 "pkg.oid::int8", "NULL::aclitem[]") +
         " FROM " + GetPackageCatalogSQL(DBVer) +
         " AS pkg"
         " JOIN pg_catalog.pg_namespace AS nsp ON nsp.oid = pkg.pkgnamespace"
         " JOIN pg_catalog.pg_roles AS rol ON rol.oid = pkg.pkgowner"
         " WHERE 0 = 0";
}

const QString kObjectCondition = QStringLiteral(" AND na.nspname = :SCHEMA AND %1 = :OBJNAME");

// The role :UNAME among the grantees of an access list. The list's text quotes names that need
// it, so the role is looked for among the exploded items, not in that text.
QString HoldsPrivilege(const QString& acl) {
  return QStringLiteral(
             "EXISTS (SELECT 1 FROM pg_catalog.aclexplode(%1) AS it"
             " WHERE it.grantee <> 0::pg_catalog.oid AND pg_catalog.pg_get_userbyid(it.grantee) = "
             ":UNAME)")
      .arg(acl);
}

// Everything owned by or granted to the role :UNAME, outside the system's own schemas.
QString RoleRows(int DBVer) {
  const auto ofRole = [](const QString& owner, const QString& holds) {
    return QStringLiteral(
               " AND (%1 = :UNAME OR %2)"
               " AND na.nspname NOT LIKE 'pg\\_%'::pg_catalog.text AND na.nspname <> "
               "'information_schema'")
        .arg(owner, holds);
  };
  // Procedures exist apart from functions from PostgreSQL 11 on and take their privileges
  // under their own keyword: "ON FUNCTION" fails for them.
  const QString routineKind =
      DBVer >= 110000
          ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
          : QStringLiteral("'FUNCTION'");
  // A table may hold privileges of the role on its columns only.
  const QString tableHolds =
      HoldsPrivilege("cl.relacl") +
      QStringLiteral(
          " OR EXISTS (SELECT 1 FROM pg_catalog.pg_attribute AS at, "
          "pg_catalog.aclexplode(at.attacl) AS it"
          " WHERE at.attrelid = cl.oid AND at.attnum > 0 AND NOT at.attisdropped"
          " AND it.grantee <> 0::pg_catalog.oid AND pg_catalog.pg_get_userbyid(it.grantee) = "
          ":UNAME)");
  QString sql =
      QStringLiteral("SELECT cls, nspname, relname, rolname, stracl, lenacl, oid, defacl FROM ( ");
  sql += TableRows(DBVer) + ofRole("au.rolname", tableHolds);
  sql += " UNION ALL " + RoutineRows(DBVer, routineKind) + " WHERE 0 = 0" +
         ofRole("au.rolname", HoldsPrivilege("pr.proacl"));
  sql += " UNION ALL " + SequenceRows(DBVer) + ofRole("au.rolname", HoldsPrivilege("cl.relacl"));
  if (DBVer >= 90200) {
    sql += " UNION ALL " + TypeRows(DBVer) + ofRole("au.rolname", HoldsPrivilege("ty.typacl"));
    sql += " UNION ALL " + DomainRows(DBVer) + ofRole("au.rolname", HoldsPrivilege("ty.typacl"));
  }
  sql += " ) acl_tbl ORDER BY 2,3";
  return sql;
}

QString TablespaceRows(int DBVer) {
  return Columns("'TABLESPACE'", "NULL::name", "TBS.spcname", "ROL.rolname", "TBS.spcacl",
                 "NULL::int8", DefaultAcl(DBVer, 't', "TBS.spcowner")) +
         " FROM pg_catalog.pg_tablespace AS TBS"
         " JOIN pg_catalog.pg_roles AS ROL ON ROL.oid = TBS.spcowner"
         " WHERE TBS.spcname = :TBSNM";
}

// The columns of a table that carry privileges of their own, in column order.
const QString kColumnAcls = QStringLiteral(
    "SELECT attname, pg_catalog.array_to_string(attacl, pg_catalog.chr(10)) FROM "
    "pg_catalog.pg_attribute"
    " WHERE attrelid = :RELID AND attnum > 0 AND NOT attisdropped AND attacl IS NOT NULL"
    " ORDER BY attnum");

// The statement of one call and its parameter values; empty for a kind without privileges here.
struct TGrantQuery {
  QString SQL;
  QStringList Values;
};

TGrantQuery GrantQuery(int intMode, const QString& Schema, const QString& ObjectName,
                       const QString& strObjCls, const QString& strOid, int DBVer) {
  if (intMode == 2) return {RoleRows(DBVer), {Schema}};
  if (intMode == 3) return {TablespaceRows(DBVer), {ObjectName}};
  if (intMode != 1) return {};
  const QStringList object = {Schema, ObjectName};
  // An object id that is no number finds no routine.
  const QStringList routine = {QString::number(strOid.trimmed().toUInt())};
  switch (NameToObjectType(strObjCls)) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      return {TableRows(DBVer) + kObjectCondition.arg("cl.relname"), object};
    case ot::Procedure:
      return {RoutineRows(DBVer, "'PROCEDURE'") + " WHERE pr.oid = :FUNCOID", routine};
    case ot::Function:
    case ot::Aggregate:
      return {RoutineRows(DBVer, "'FUNCTION'") + " WHERE pr.oid = :FUNCOID", routine};
    case ot::PackageBody:
      return {PackageRows(DBVer) + " AND nsp.nspname = :SCHEMA AND pkg.pkgname = :OBJNAME", object};
    case ot::Type:
      if (DBVer <= 90199) return {};
      return {TypeRows(DBVer) + kObjectCondition.arg("ty.typname"), object};
    case ot::Domain:
      if (DBVer <= 90199) return {};
      return {DomainRows(DBVer) + kObjectCondition.arg("ty.typname"), object};
    case ot::Sequence:
      return {SequenceRows(DBVer) + kObjectCondition.arg("cl.relname"), object};
    default:
      return {};
  }
}

// ---- The statements ----------------------------------------------------------------------

struct TGrantRow {
  QString Kind;
  QString Schema;
  QString Name;
  QString Owner;
  QStringList Acl;
  bool HasAcl = false;
  quint32 Oid = 0;
  QStringList DefaultAcl;
};

// The privilege letters of an access-list item, in the order the statements are written:
// CREATE for tablespaces, MAINTAIN for the tables of PostgreSQL 17 on, whose owners hold it by
// default (a letter left out here would be neither revoked nor granted).
struct TPrivilege {
  QChar Letter;
  const char* Word;
};
constexpr TPrivilege kPrivileges[] = {
    {u'd', "DELETE"}, {u'X', "EXECUTE"}, {u'a', "INSERT"},   {u'x', "REFERENCES"},
    {u'r', "SELECT"}, {u't', "TRIGGER"}, {u'D', "TRUNCATE"}, {u'w', "UPDATE"},
    {u'U', "USAGE"},  {u'C', "CREATE"},  {u'm', "MAINTAIN"},
};

// What one grantee holds by an access list: each privilege letter, with whether it carries the
// grant option. The items of several grantors add up.
struct THolding {
  QString Grantee;
  QMap<QChar, bool> Letters;
};

QList<THolding> Holdings(const QStringList& acl, const QString& owner, const QString& only) {
  QList<THolding> holdings;
  for (const QString& item : acl) {
    if (item.isEmpty()) continue;
    QString grantee, privileges;
    SplitAclItem(item, owner, grantee, privileges);
    if (!only.isEmpty() && grantee != only) continue;
    auto it = std::find_if(holdings.begin(), holdings.end(),
                           [&](const THolding& h) { return h.Grantee == grantee; });
    if (it == holdings.end()) it = holdings.insert(holdings.end(), {grantee, {}});
    for (qsizetype i = 0; i < privileges.size(); ++i) {
      if (privileges[i] == u'*') continue;
      const bool option = i + 1 < privileges.size() && privileges[i + 1] == u'*';
      it->Letters[privileges[i]] = it->Letters.value(privileges[i]) || option;
    }
  }
  return holdings;
}

QMap<QChar, bool> LettersOf(const QList<THolding>& holdings, const QString& grantee) {
  for (const THolding& h : holdings)
    if (h.Grantee == grantee) return h.Letters;
  return {};
}

QString Grantee(const QString& name) {
  // PUBLIC is a key word, not a role to be quoted.
  return name == QLatin1String("public") ? name : QuoteObjectName(name);
}

class TGrantWriter {
 public:
  TGrantWriter(int mode, const QString& role, const QString& defaultSchema)
      : mode_(mode), role_(role), defaultSchema_(defaultSchema) {}

  // The statements that turn the object's default privileges into the ones it holds: what the
  // default gives and the object lacks is revoked, what it holds beyond the default is granted.
  // Without an access list the object holds its default and nothing is written.
  void Row(const TGrantRow& row, const QString& objectText) {
    if (!row.HasAcl) return;
    const QString only = mode_ == 2 ? role_ : QString();
    Differences(Holdings(row.DefaultAcl, row.Owner, only), Holdings(row.Acl, row.Owner, only),
                objectText, QString());
  }

  // The privileges of one column: a column holds none by default.
  void Column(const QString& column, const QStringList& acl, const QString& owner,
              const QString& objectText) {
    const QString only = mode_ == 2 ? role_ : QString();
    Differences({}, Holdings(acl, owner, only), objectText, QuoteObjectName(column));
  }

  // Schema and name as the script option Owner asks: 0 always with the schema, 1 only outside
  // the log-on schema, anything else never.
  QString NamePart(const QString& schema, const QString& name) const {
    const int owner = ScriptOption.Owner;
    const bool withSchema = owner == 0 || (owner == 1 && schema != defaultSchema_);
    return withSchema ? QuoteObjectName(schema) + u'.' + QuoteObjectName(name)
                      : QuoteObjectName(name);
  }

  const QStringList& Lines() const { return lines_; }

 private:
  void Differences(const QList<THolding>& base, const QList<THolding>& held,
                   const QString& objectText, const QString& column) {
    QStringList grantees;
    for (const THolding& h : base) grantees << h.Grantee;
    for (const THolding& h : held)
      if (!grantees.contains(h.Grantee)) grantees << h.Grantee;
    const auto word = [&](const TPrivilege& p) {
      return QString::fromLatin1(p.Word) + (column.isEmpty() ? QString() : " (" + column + u')');
    };
    for (const QString& grantee : grantees) {
      const QMap<QChar, bool> from = LettersOf(base, grantee);
      const QMap<QChar, bool> to = LettersOf(held, grantee);
      for (const TPrivilege& p : kPrivileges)
        if (from.contains(p.Letter) && !to.contains(p.Letter))
          Statement("REVOKE " + word(p) + " ON " + objectText + " FROM " + Grantee(grantee));
    }
    for (const QString& grantee : grantees) {
      const QMap<QChar, bool> from = LettersOf(base, grantee);
      const QMap<QChar, bool> to = LettersOf(held, grantee);
      for (const TPrivilege& p : kPrivileges) {
        if (!to.contains(p.Letter)) continue;
        // The default privileges carry no grant option: one held is granted anew.
        const bool option = to.value(p.Letter);
        if (from.contains(p.Letter) && !option) continue;
        Statement("GRANT " + word(p) + " ON " + objectText + " TO " + Grantee(grantee) +
                  (option ? QStringLiteral(" WITH GRANT OPTION") : QString()));
      }
    }
  }

  void Statement(const QString& text) { lines_ << text << QStringLiteral(";"); }

  int mode_;
  QString role_;
  QString defaultSchema_;
  QStringList lines_;
};

}  // namespace

TqoForm* TfrmObject::OpenObject(int ObjectType, const QString& Schema, const QString& ObjectName,
                                TOpenMode OpenMode, bool ShowRefObject, int DefTopRecord,
                                int p_intOID, const QString& p_strTblNm) {
  Q_UNUSED(ShowRefObject);
  // The focus leaves the control the command came from, so it finishes what it was doing.
  if (frmMain && frmMain->cmbDBName) frmMain->cmbDBName->setFocus();
  try {
    return Neighbours.OpenEditor(this, ObjectType, Schema, ObjectName, OpenMode, DefTopRecord,
                                 p_intOID, p_strTblNm);
  } catch (const EAbort&) {
    return nullptr;  // the window of that caption is open already and came to the front
  } catch (...) {
    // An editor that cannot open (the object was dropped meanwhile, the connection broke) must
    // not look like a click that did nothing: the user is told once, and no window results.
    HandleCurrentException();
    return nullptr;
  }
}

bool TfrmObject::OutputScript(int ObjectType, const QString& Schema, const QString& ObjectName,
                              QIODevice& Stream, const QString& NewSchema,
                              const QString& NewObjectName, int p_intOID,
                              const QString& p_strTblNm) {
  try {
    Neighbours.GetScript(this, ObjectType, Schema, ObjectName, Stream, NewSchema, NewObjectName,
                         p_intOID, p_strTblNm, ScriptOption.Index);
  } catch (const EAbort&) {
    // Every script constructor ends with its silent abort once it has written the script.
  } catch (...) {
    // The stream keeps what was written before the failure; the caller learns that the script
    // is incomplete instead of taking it for a whole one.
    return false;
  }
  return true;
}

void TfrmObject::OutputGrant(const QString& Schema, const QString& ObjectName, QIODevice& Stream,
                             int intMode, const QString& strObjCls, const QString& strOid) {
  const TGrantQuery query = GrantQuery(intMode, Schema, ObjectName, strObjCls, strOid, DBVer);
  if (query.SQL.isEmpty()) return;

  TFDQuery rows;
  rows.SetConnection(dbsMain);
  rows.UpdateOptions.ReadOnly = true;
  rows.SQL.SetText(query.SQL);
  for (int i = 0; i < rows.Params().Count(); ++i)
    rows.Params()[i].SetAsString(query.Values.value(i));
  rows.Open();

  const QString defaultSchema = dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  TGrantWriter writer(intMode, Schema, defaultSchema);
  TFDQuery arguments;
  arguments.SetConnection(dbsMain);
  arguments.UpdateOptions.ReadOnly = true;
  TFDQuery columns;
  columns.SetConnection(dbsMain);
  columns.UpdateOptions.ReadOnly = true;
  columns.SQL.SetText(kColumnAcls);
  for (; !rows.Eof(); rows.Next()) {
    TGrantRow row;
    row.Kind = rows.Fields()[0]->AsString();
    row.Schema = rows.Fields()[1]->AsString();
    row.Name = rows.Fields()[2]->AsString();
    row.Owner = rows.Fields()[3]->AsString();
    row.HasAcl = !rows.Fields()[5]->IsNull();
    if (row.HasAcl && rows.Fields()[5]->AsInteger() > 0)
      row.Acl = rows.Fields()[4]->AsString().split(u'\n');
    row.Oid = rows.Fields()[6]->AsString().toUInt();
    if (!rows.Fields()[7]->IsNull()) row.DefaultAcl = rows.Fields()[7]->AsString().split(u'\n');

    QString objectText;
    const int kind = NameToObjectType(row.Kind);
    switch (kind) {
      case ot::Procedure:
      case ot::Function: {
        FncArgArray args;
        GetFunctionArguments(row.Oid, &arguments, args, DBVer);
        // GRANT names an ordered-set aggregate by all its argument types in a row: its
        // "ORDER BY" form is a syntax error there.
        for (TFuncArgument& arg : args) arg.blnOrder = false;
        QString argumentList;
        FormatArgumentList(args, 5, defaultSchema, argumentList);
        objectText =
            row.Kind + u' ' + writer.NamePart(row.Schema, row.Name) + u'(' + argumentList + u')';
        break;
      }
      case ot::Tablespace:
        objectText = QStringLiteral("TABLESPACE ") + QuoteObjectName(row.Name);
        break;
      default:
        objectText = row.Kind + u' ' + writer.NamePart(row.Schema, row.Name);
        break;
    }
    writer.Row(row, objectText);
    if (kind == ot::Table) {
      columns.Params()[0].SetAsString(QString::number(row.Oid));
      columns.Open();
      for (; !columns.Eof(); columns.Next())
        writer.Column(columns.Fields()[0]->AsString(), columns.Fields()[1]->AsString().split(u'\n'),
                      row.Owner, objectText);
      columns.Close();
    }
  }
  rows.Close();

  if (writer.Lines().isEmpty()) return;
  const QByteArray bytes = EncodeText(JoinLines(writer.Lines()), GetFileEncoding(), false);
  if (Stream.write(bytes) != bytes.size())
    throw Exception(QStringLiteral("権限の出力を書き込めません: ") + Stream.errorString());
}
