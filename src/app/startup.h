#pragma once

// The start of the program, shared by its main block and by the tests that take the user's path
// through the program as it is linked.

// Fills the program's entry-point registry with the windows above the workspace library: the
// table editors, SQL tools, object editors, data tools and administration windows. Called once,
// before the main window is created.
void RegisterEntryPoints();
