// "定義情報": the definition windows of every object whose name is selected in the focused SQL
// editor, found with one statement over the catalogs of every object kind.
#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qosub_catalog.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

namespace {

// One kind: its keyword and code, whether the catalog clause gets the connection's
// EnterpriseDB flag, the columns behind SchemaNm, ObjNm, OID and TblNm, and the conditions on
// the name and the schema.
struct TLookupPart {
  const char* keyword;
  int code;
  bool connectionFlag;
  const char* schema;
  const char* name;
  const char* oid;
  const char* table;
  const char* nameCondition;
  const char* schemaCondition;
};

// A trigger's table is a table or a view; the one that exists names schema and table.
const char* const kTriggerSchema =
    "CASE WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname ELSE TblShe.schemaname END";
const char* const kTriggerTable =
    "CASE WHEN TblShe.tablename IS NULL THEN VieShe.viewname ELSE TblShe.tablename END";

QString PartSQL(const TLookupPart& part, int number, int DBVer, bool IsEDB) {
  QString from, where;
  GetCatalogFromClause(part.code, from, where, DBVer, part.connectionFlag && IsEDB);
  const QString nameCondition =
      part.nameCondition ? QString::fromLatin1(part.nameCondition)
                         : QString::fromLatin1(part.name) + QStringLiteral(" =   :OBJNM");
  const QString schemaCondition =
      part.schemaCondition ? QString::fromLatin1(part.schemaCondition)
                           : QString::fromLatin1(part.schema) + QStringLiteral(" =   :OWNER");
  QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(part.schema) +
                QStringLiteral(" AS SchemaNm, '") + QString::fromLatin1(part.keyword) +
                QStringLiteral("' AS ObjTyp, ") + QString::number(number) +
                QStringLiteral(" AS ObjNo, ") + QString::fromLatin1(part.name) +
                QStringLiteral(" AS ObjNm, ") + QString::fromLatin1(part.oid) +
                QStringLiteral(" AS OID, ") + QString::fromLatin1(part.table) +
                QStringLiteral(" AS TblNm\n") + from + QLatin1Char('\n');
  if (!where.isEmpty()) sql += where + QLatin1Char('\n');
  sql += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + nameCondition +
         QStringLiteral("\n AND ") + schemaCondition + QLatin1Char('\n');
  return sql;
}

}  // namespace

QString DefinitionLookupSQL(int DBVer, bool IsEDB) {
  const TLookupPart parts[] = {
      {"TABLE", ot::Table, false, "TblNsp.nspname", "TblInf.relname", "0", "TblInf.relname",
       nullptr, nullptr},
      {"VIEW", ot::View, false, "TblNsp.nspname", "TblInf.relname", "0", "TblInf.relname", nullptr,
       nullptr},
      {"INDEX", ot::Index, false, "N.nspname", "C.relname", "0", "''", nullptr, nullptr},
      {"FUNCTION", ot::Function, true, "Nms.nspname", "Prc.proname", "Prc.oid", "''", nullptr,
       nullptr},
      {"TYPE", ot::Type, false, "N.nspname", "T.typname", "0", "''", nullptr, nullptr},
      {"TRIGGER", ot::Trigger, false, kTriggerSchema, "TrgInf.tgname", "0", kTriggerTable,
       "TrgInf.tgname =   :OBJNM",
       "(TblShe.schemaname =   :OWNER OR VieShe.schemaname =   :OWNER)"},
      {"SEQUENCE", ot::Sequence, false, "N.nspname", "C.relname", "0", "''", nullptr, nullptr},
      {"CONSTRAINT", ot::Constraint, false, "ConNsp.nspname", "ConInf.conname", "0",
       "TblInf.relname", nullptr, nullptr},
      {"RULE", ot::Rule, false, "ns.nspname", "r.rulename", "0", "c.relname", nullptr, nullptr},
      {"MATERIALIZED VIEW", ot::MView, false, "TblNsp.nspname", "TblInf.relname", "0",
       "TblInf.relname", nullptr, nullptr},
      {"AGGREGATE", ot::Aggregate, false, "Nms.nspname", "Prc.proname", "Prc.oid", "''", nullptr,
       nullptr},
      {"PROCEDURE", ot::Procedure, true, "Nms.nspname", "Prc.proname", "Prc.oid", "''", nullptr,
       nullptr},
      {"PACKAGE", ot::Package, true, "Nms.nspname", "pac.pkgname", "pac.oid", "''", nullptr,
       nullptr},
      {"SYNONYM", ot::Synonym, false, "nms.nspname", "syn.synname", "0", "''", nullptr, nullptr},
      {"DOMAIN", ot::Domain, false, "N.nspname", "T.typname", "0", "''", nullptr, nullptr},
  };
  QStringList selects;
  for (int i = 0; i < int(std::size(parts)); ++i) {
    const int number = i + 1;
    if (number == 10 && DBVer <= 90299) continue;
    if (number == 11 && DBVer <= 90399) continue;
    if (number >= 12 && number <= 14 && !IsEDB) continue;
    selects << PartSQL(parts[i], number, DBVer, IsEDB);
  }
  return selects.join(QStringLiteral("UNION ALL\n"));
}

void TfrmMain::actEditOpenExecute() {
  try {
    TqoMemo* memo = FocusedMemo();
    TfrmObject* form = CurrentForm();
    if (!memo || !form) return;
    // The selection as it stands: a name is matched with its exact letter case.
    const QString selected = memo->SelText();
    QString schema, name = selected;
    if (const qsizetype dot = selected.indexOf(QLatin1Char('.')); dot >= 0) {
      schema = selected.left(dot);
      name = selected.mid(dot + 1);
    }
    if (schema.isEmpty()) schema = form->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));

    struct TFound {
      int Type;
      QString Schema;
      int Oid;
      QString Table;
    };
    QList<TFound> found;
    {
      TFDQuery query;
      query.SetConnection(form->dbsMain);
      query.UpdateOptions.ReadOnly = true;
      query.SQL.SetText(DefinitionLookupSQL(form->DBVer, form->g_bPostgresPlus));
      query.ParamByName(QStringLiteral("OBJNM")).SetAsString(name);
      // Without a schema nothing matches: the parameter stays null.
      if (!schema.isEmpty()) query.ParamByName(QStringLiteral("OWNER")).SetAsString(schema);
      query.Open();
      for (; !query.Eof(); query.Next()) {
        // An oid is unsigned: one above 2^31 - 1 keeps its bits in the int the editors take.
        const int oid = int(query.Fields()[4]->AsLongWord());
        found.append({NameToObjectType(query.Fields()[1]->AsString()),
                      query.Fields()[0]->AsString(), oid == 0 ? -1 : oid,
                      query.Fields()[5]->AsString()});
      }
    }
    for (const TFound& f : found)
      form->OpenObject(f.Type, f.Schema, name, AppOption.OpenMode, true, 0, f.Oid, f.Table);
  } catch (...) {
    // The lookup is a convenience: whatever fails ends it without a word.
  }
}
