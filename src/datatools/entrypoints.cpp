#include "entrypoints.h"

#include "workspace/neighbours.h"

void RegisterDataTools() {
  // Each window of this folder sets its slots here as it is built.
}
