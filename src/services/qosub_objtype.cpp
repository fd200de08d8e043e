#include "services/qosub_objtype.h"

#include <array>

namespace {

struct TObjTypeName {
  int code;
  const char* name;
};

// One table serves both directions. Code 3 (the connected user's picture) shares "USER" with 2;
// the reverse lookup gives the first row, 2.
constexpr std::array<TObjTypeName, 34> kObjTypeNames{{
    {ot::User, "USER"},
    {ot::User2, "USER"},
    {ot::Table, "TABLE"},
    {ot::Index, "INDEX"},
    {ot::View, "VIEW"},
    {ot::JavaSource, "JAVA SOURCE"},
    {ot::JavaClass, "JAVA CLASS"},
    {ot::JavaResource, "JAVA RESOURCE"},
    {ot::Procedure, "PROCEDURE"},
    {ot::Function, "FUNCTION"},
    {ot::Package, "PACKAGE"},
    {ot::PackageBody, "PACKAGE BODY"},
    {ot::Type, "TYPE"},
    {ot::TypeBody, "TYPE BODY"},
    {ot::Trigger, "TRIGGER"},
    {ot::Sequence, "SEQUENCE"},
    {ot::Cluster, "CLUSTER"},
    {ot::Synonym, "SYNONYM"},
    {ot::MView, "MATERIALIZED VIEW"},
    {ot::MViewLog, "MATERIALIZED VIEW LOG"},
    {ot::RefreshGroup, "REFRESH GROUP"},
    {ot::DBLink, "DATABASE LINK"},
    {ot::Library, "LIBRARY"},
    {ot::Constraint, "CONSTRAINT"},
    {ot::Profile, "PROFILE"},
    {ot::Role, "ROLE"},
    {ot::Tablespace, "TABLESPACE"},
    {ot::RollbackSegment, "ROLLBACK SEGMENT"},
    {ot::Directory, "DIRECTORY"},
    {ot::TablePartition, "TABLE PARTITION"},
    {ot::IndexPartition, "INDEX PARTITION"},
    {ot::Rule, "RULE"},
    {ot::Aggregate, "AGGREGATE"},
    {ot::Domain, "DOMAIN"},
}};

// Only ASCII letters are folded: every keyword is ASCII, and full Unicode folding would let
// look-alikes such as the long s ("ſ") match "S".
QString AsciiUpper(const QString& s) {
  QString r = s;
  for (QChar& c : r)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
  return r;
}

}  // namespace

QString ObjectTypeToName(int Code) {
  for (const auto& row : kObjTypeNames)
    if (row.code == Code) return QString::fromLatin1(row.name);
  return {};
}

int NameToObjectType(const QString& Name) {
  const QString upper = AsciiUpper(Name);
  for (const auto& row : kObjTypeNames)
    if (upper == QLatin1String(row.name)) return row.code;
  return ot::Unknown;
}
