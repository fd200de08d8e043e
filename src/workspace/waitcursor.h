#pragma once

#include "platform/ui/busycursor.h"

namespace workspace {

// Shows a cursor over the whole application for its lifetime, as the platform's busy cursor does
// (none in a job that lets the other windows work); the one shown before comes back however the
// scope ends.
using TWaitCursor = TBusyCursor;

}  // namespace workspace
using workspace::TWaitCursor;
