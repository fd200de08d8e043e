#include "entrypoints.h"

#include "workspace/neighbours.h"

void RegisterSqlTools() {
  // Each window of this folder sets its slots here as it is built.
}
