/*
 * Filters lists of cluster-wide names by exact, case-sensitive match against a fixed set, the pg_
 * prefix, the user of serverParams() and the caller's own names.
 */
#include "clusternames.h"

#include "pgtest.h"

namespace tvxtest {

bool SettledClusterName(const QString& Name) {
  static const QStringList settled{QStringLiteral("postgres"),  QStringLiteral("template0"),
                                   QStringLiteral("template1"), QStringLiteral("tvx_alice"),
                                   QStringLiteral("tvx_bob"),   QStringLiteral("tvx_group")};
  return Name.startsWith(QLatin1String("pg_")) || settled.contains(Name) ||
         Name == QString::fromStdString(serverParams().user);
}

QStringList FencedClusterNames(const QStringList& Names, const QStringList& Own) {
  // A name listed twice stays twice; one in Own that Names lacks is not added.
  QStringList fenced;
  for (const QString& name : Names)
    if (SettledClusterName(name) || Own.contains(name)) fenced << name;
  return fenced;
}

}  // namespace tvxtest
