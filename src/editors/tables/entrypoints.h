#pragma once

// Fills the entry points of the table, index, constraint, trigger, rule, view and materialized-view
// editors in the program's entry-point registry (workspace/neighbours.h). Called once from the main
// block before the main window is created; tests call it to open these windows from the
// connection window's commands.
void RegisterTableEditors();
