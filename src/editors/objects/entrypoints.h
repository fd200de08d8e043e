#pragma once

// Fills the entry points of the program, security and storage editors
// in the program's entry-point registry (workspace/neighbours.h). Called once from the main
// block before the main window is created; tests call it to open these windows from the
// connection window's commands.
void RegisterObjectEditors();
