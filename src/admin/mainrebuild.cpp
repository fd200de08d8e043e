/*
 * Defines the one shared set of rebuild slots, empty at start.
 */
#include "admin/mainrebuild.h"

TMainWindowRebuilds MainWindowRebuilds;
