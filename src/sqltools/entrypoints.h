#pragma once

// Fills the entry points of the SQL window and the other SQL development tools
// in the program's entry-point registry (workspace/neighbours.h). Called once from the main
// block before the main window is created; tests call it to open these windows from the
// connection window's commands.
void RegisterSqlTools();
