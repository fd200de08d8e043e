#pragma once

// The start of the program, shared by its main block and by the tests that take the user's path
// through the program as it is linked.

// Fills the program's entry-point registry with the windows above the workspace library: the
// table editors, SQL tools, object editors, data tools and administration windows. Called once,
// before the main window is created.
void RegisterEntryPoints();

// Makes the platform's own dialogs (file dialogs, the standard buttons of Qt's dialogs, the
// context menus of its edits) speak Japanese as the program's own windows do: Qt's translations
// for Japanese (qtbase_ja, from the qt6-translations-l10n package) are installed into the
// application, whatever the desktop's locale. False when they are not found; the dialogs then
// stay in Qt's English.
bool InstallPlatformTranslations();
