#pragma once

// The smoke run of CI (scripts/smoke.sh), for the program binary as it is shipped. Only the
// environment variable TARVENIX_SMOKE starts it; without it nothing of this runs.

#include <QStringList>

class TfrmMain;

// With TARVENIX_SMOKE set to "schema.table" the program, once logged on from its command line,
// opens that table's editor from the connection window's list, shows every page and reports a
// page whose rows are not those the catalog holds (columns, constraints, indexes, triggers,
// partitions, policies, privileges, the relations on either side of the dependency page), a
// message nobody expected and a keyboard shortcut that two commands hold at once: it presses
// every key sequence of every command on each control of the connection window and of each
// page (no command runs meanwhile) and fails where Qt finds two commands for one; then it closes
// the editor with a change pending (Cancel keeps the window and the change, No closes it and leaves
// the table as it was) and closes the main window. The program then ends with 0 when everything
// held, else 1; each step and each fault is a line "smoke: ..." on the standard error.
// TARVENIX_SMOKE_SHOTS names a folder that receives a picture of the main window on every page.
void ScheduleSmokeRun(TfrmMain& Window);

// In a smoke run, keeps every warning printed from now on (Qt's and the program's; they are
// still printed): the run fails on any. Called first thing in main, so that
// the warnings of the program's start count too.
void WatchSmokeMessages();

// The keyboard shortcuts that more than one enabled command would take for the widget that has
// the focus now, in the active window, by Qt's rules of shortcut contexts: Qt runs neither of
// them and warns of an ambiguous shortcut. Each entry is "<keys>: <command>, <command>".
QStringList AmbiguousShortcuts();
