#include "entrypoints.h"

#include "workspace/neighbours.h"

void RegisterAdminTools() {
  // Each window of this folder sets its slots here as it is built.
}
