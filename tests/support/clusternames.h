// Roles, tablespaces and databases belong to the whole cluster, which every test of a run shares:
// the tests running beside one make and drop their own all the time. A test that reads a list of
// them judges the names that stay put for the whole run and those it made itself, never its
// neighbours'.
#pragma once

#include <QString>
#include <QStringList>

namespace tvxtest {

// A name of a cluster-wide list that no test makes or drops: the server's own objects (the
// predefined roles and tablespaces, pg_..., the bootstrap superuser, the template and postgres
// databases) and the login roles the test command makes for the run.
bool SettledClusterName(const QString& Name);

// Names, in their order, without the neighbours' objects: the settled names and Own.
QStringList FencedClusterNames(const QStringList& Names, const QStringList& Own = {});

}  // namespace tvxtest
