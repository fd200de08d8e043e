#pragma once

#include <functional>

// The main window's rebuilds that the settings dialogs ask for once they have changed what the
// main window shows: its user-command menu and its report menu after the definition editors
// close, and the connection windows' copies of its shortcuts after the options dialog. The main
// window offers them as SetCommandList, SetReportList and SetShortCut; until it does, these
// slots stand in for them and an empty slot does nothing.
struct TMainWindowRebuilds {
  std::function<void()> SetCommandList;
  std::function<void()> SetReportList;
  std::function<void()> SetShortCut;
};
extern TMainWindowRebuilds MainWindowRebuilds;

// Runs a slot when it is filled.
inline void RunRebuild(const std::function<void()>& Rebuild) {
  if (Rebuild) Rebuild();
}
