// Opening and scripting objects: the editor of an object by its kind, its DDL without a window,
// and the GRANT statements of its privileges rebuilt from the catalogs.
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

namespace {

// ---- The statement: seven columns per object --------------------------------------------
// kind keyword, schema, name, owner, the access list one item a line, its number of items (NULL
// when the object has no list, so that the owner's default privileges apply; 0 for an empty
// list, which grants nothing) and the object id of routines and packages.

QString Columns(const QString& kind, const QString& schema, const QString& name,
                const QString& owner, const QString& acl, const QString& oid) {
  return QStringLiteral(
             "SELECT %1 AS cls, %2 AS nspname, %3 AS relname, %4 AS rolname,"
             " array_to_string(%5, chr(10)) AS stracl,"
             " CASE WHEN %5 IS NULL THEN NULL ELSE coalesce(array_length(%5, 1), 0) END"
             " AS lenacl, %6 AS oid")
      .arg(kind, schema, name, owner, acl, oid);
}

// Tables, and what the object list shows among them (partitioned and foreign tables), views
// and materialized views: all take their privileges as tables.
QString TableRows(int DBVer) {
  return Columns("'TABLE'", "na.nspname", "cl.relname", "au.rolname", "cl.relacl", "NULL::int8") +
         " FROM pg_class AS cl"
         " JOIN pg_namespace AS na ON na.oid = cl.relnamespace"
         " JOIN pg_roles AS au ON au.oid = cl.relowner" +
         (DBVer >= 90300 ? QStringLiteral(" WHERE cl.relkind IN ('r', 'v', 'm', 'f', 'p')")
                         : QStringLiteral(" WHERE cl.relkind IN ('r', 'v', 'f')"));
}

QString RoutineRows(const QString& kind) {
  return Columns(kind, "na.nspname", "pr.proname", "au.rolname", "pr.proacl", "pr.oid::int8") +
         " FROM pg_proc AS pr"
         " JOIN pg_namespace AS na ON na.oid = pr.pronamespace"
         " JOIN pg_roles AS au ON au.oid = pr.proowner";
}

// Composite types, enums, ranges and the base types that are not built in.
QString TypeRows() {
  return Columns("'TYPE'", "na.nspname", "ty.typname", "au.rolname", "ty.typacl", "NULL::int8") +
         " FROM pg_type AS ty"
         " JOIN pg_namespace AS na ON na.oid = ty.typnamespace"
         " LEFT JOIN pg_class AS cl ON cl.oid = ty.typrelid"
         " JOIN pg_roles AS au ON au.oid = ty.typowner"
         " WHERE (cl.relkind = 'c' OR ty.typtype IN ('e', 'r')"
         " OR (ty.typtype = 'b' AND ty.typcategory NOT IN"
         " ('A', 'B', 'C', 'D', 'E', 'G', 'I', 'N', 'P', 'R', 'S', 'T', 'V', 'X')))";
}

QString SequenceRows() {
  return Columns("'SEQUENCE'", "na.nspname", "cl.relname", "au.rolname", "cl.relacl",
                 "NULL::int8") +
         " FROM pg_class AS cl"
         " JOIN pg_namespace AS na ON na.oid = cl.relnamespace"
         " JOIN pg_roles AS au ON au.oid = cl.relowner"
         " WHERE cl.relkind = 'S'";
}

QString PackageRows(int DBVer) {
  return Columns("'PACKAGE'", "nsp.nspname", "pkg.pkgname", "rol.rolname", "pkg.pkgacl",
                 "pkg.oid::int8") +
         " FROM " + GetPackageCatalogSQL(DBVer) +
         " AS pkg"
         " JOIN pg_namespace AS nsp ON nsp.oid = pkg.pkgnamespace"
         " JOIN pg_roles AS rol ON rol.oid = pkg.pkgowner"
         " WHERE 0 = 0";
}

const QString kObjectCondition = QStringLiteral(" AND na.nspname = :SCHEMA AND %1 = :OBJNAME");

// Everything owned by or granted to the role :UNAME, outside the system's own schemas.
QString RoleRows(int DBVer) {
  const auto ofRole = [](const QString& owner, const QString& acl) {
    return QStringLiteral(
               " AND (%1 = :UNAME OR position(:UNAME IN array_to_string(%2, chr(10))) > 0)"
               " AND na.nspname NOT LIKE 'pg_%' AND na.nspname <> 'information_schema'")
        .arg(owner, acl);
  };
  // Procedures exist apart from functions from PostgreSQL 11 on and take their privileges
  // under their own keyword: "ON FUNCTION" fails for them.
  const QString routineKind =
      DBVer >= 110000
          ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
          : QStringLiteral("'FUNCTION'");
  QString sql =
      QStringLiteral("SELECT cls, nspname, relname, rolname, stracl, lenacl, oid FROM ( ");
  sql += TableRows(DBVer) + ofRole("au.rolname", "cl.relacl");
  sql +=
      " UNION ALL " + RoutineRows(routineKind) + " WHERE 0 = 0" + ofRole("au.rolname", "pr.proacl");
  sql += " UNION ALL " + SequenceRows() + ofRole("au.rolname", "cl.relacl");
  if (DBVer >= 90200) sql += " UNION ALL " + TypeRows() + ofRole("au.rolname", "ty.typacl");
  sql += " ) acl_tbl ORDER BY 2,3";
  return sql;
}

QString TablespaceRows() {
  return Columns("'TABLESPACE'", "NULL::name", "TBS.spcname", "ROL.rolname", "TBS.spcacl",
                 "NULL::int8") +
         " FROM pg_tablespace AS TBS"
         " JOIN pg_roles AS ROL ON ROL.oid = TBS.spcowner"
         " WHERE TBS.spcname = :TBSNM";
}

// The statement of one call and its parameter values; empty for a kind without privileges here.
struct TGrantQuery {
  QString SQL;
  QStringList Values;
};

TGrantQuery GrantQuery(int intMode, const QString& Schema, const QString& ObjectName,
                       const QString& strObjCls, const QString& strOid, int DBVer) {
  if (intMode == 2) return {RoleRows(DBVer), {Schema}};
  if (intMode == 3) return {TablespaceRows(), {ObjectName}};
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
      return {RoutineRows("'PROCEDURE'") + " WHERE pr.oid = :FUNCOID", routine};
    case ot::Function:
    case ot::Aggregate:
      return {RoutineRows("'FUNCTION'") + " WHERE pr.oid = :FUNCOID", routine};
    case ot::PackageBody:
      return {PackageRows(DBVer) + " AND nsp.nspname = :SCHEMA AND pkg.pkgname = :OBJNAME", object};
    case ot::Type:
      if (DBVer <= 90199) return {};
      return {TypeRows() + kObjectCondition.arg("ty.typname"), object};
    case ot::Sequence:
      return {SequenceRows() + kObjectCondition.arg("cl.relname"), object};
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
};

// The privilege letters of an access-list item, in the order the statements are written.
struct TPrivilege {
  QChar Letter;
  const char* Word;
};
constexpr TPrivilege kPrivileges[] = {
    {u'd', "DELETE"}, {u'X', "EXECUTE"},  {u'a', "INSERT"},   {u'x', "REFERENCES"},
    {u'r', "SELECT"}, {u't', "TRIGGER"},  {u'D', "TRUNCATE"}, {u'w', "UPDATE"},
    {u'U', "USAGE"},  {u'm', "MAINTAIN"},  // tables from PostgreSQL 17 on
};

// What the owner holds when the object has no access list: per kind, the privileges and whether
// PUBLIC holds them too.
struct TDefaults {
  QStringList Words;
  bool Public = false;
};
TDefaults DefaultsOf(int kind, int dbVer) {
  switch (kind) {
    case ot::Table: {
      TDefaults table{{"DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"},
                      false};
      if (dbVer >= 170000) table.Words << QStringLiteral("MAINTAIN");
      return table;
    }
    case ot::Function:
      return {{"EXECUTE"}, true};
    case ot::Sequence:
      return {{"SELECT", "UPDATE", "USAGE"}, false};
    case ot::Type:
      return {{"USAGE"}, true};
    default:
      return {};
  }
}

QString Grantee(const QString& name) {
  // PUBLIC is a key word, not a role to be quoted.
  return name == QLatin1String("public") ? name : QuoteObjectName(name);
}

class TGrantWriter {
 public:
  TGrantWriter(int mode, const QString& role, const QString& defaultSchema, int dbVer)
      : mode_(mode), role_(role), defaultSchema_(defaultSchema), dbVer_(dbVer) {}

  void Row(const TGrantRow& row, const QString& objectText) {
    const int kind = NameToObjectType(row.Kind);
    if (mode_ == 3) {
      for (const QString& item : row.Acl) {
        QString grantee, privileges;
        SplitAclItem(item, row.Owner, grantee, privileges);
        if (privileges.contains(u'C'))
          Grant("CREATE", objectText, grantee, privileges.contains(QLatin1String("C*")));
      }
      return;
    }
    if (!row.HasAcl) {
      if (mode_ == 1 || row.Owner == role_) {
        const TDefaults defaults = DefaultsOf(kind, dbVer_);
        for (const QString& word : defaults.Words) {
          if (defaults.Public && mode_ == 1) Grant(word, objectText, "public", false);
          Grant(word, objectText, mode_ == 1 ? row.Owner : role_, false);
        }
      }
      return;
    }
    for (const QString& item : row.Acl) {
      QString grantee, privileges;
      SplitAclItem(item, row.Owner, grantee, privileges);
      if (mode_ == 2 && grantee != role_) continue;
      for (const TPrivilege& p : kPrivileges) {
        const qsizetype at = privileges.indexOf(p.Letter);
        if (at < 0) continue;
        const bool withGrant = at + 1 < privileges.size() && privileges.at(at + 1) == u'*';
        Grant(p.Word, objectText, mode_ == 2 ? role_ : grantee, withGrant);
      }
    }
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
  void Grant(const QString& word, const QString& objectText, const QString& grantee,
             bool withGrant) {
    lines_ << QStringLiteral("GRANT ") + word + QStringLiteral(" ON ") + objectText +
                  QStringLiteral(" TO ") + Grantee(grantee) +
                  (withGrant ? QStringLiteral(" WITH GRANT OPTION") : QString());
    lines_ << QStringLiteral(";");
  }

  int mode_;
  QString role_;
  QString defaultSchema_;
  int dbVer_;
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
  TGrantWriter writer(intMode, Schema, defaultSchema, DBVer);
  TFDQuery arguments;
  arguments.SetConnection(dbsMain);
  arguments.UpdateOptions.ReadOnly = true;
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

    QString objectText;
    switch (NameToObjectType(row.Kind)) {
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
  }
  rows.Close();

  if (writer.Lines().isEmpty()) return;
  const QByteArray bytes = EncodeText(JoinLines(writer.Lines()), GetFileEncoding(), false);
  if (Stream.write(bytes) != bytes.size())
    throw Exception(QStringLiteral("権限の出力を書き込めません: ") + Stream.errorString());
}
