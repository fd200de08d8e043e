#pragma once

#include <QIcon>
#include <QString>

class QWidget;
class TqoMemo;

// What the DDL preview and the DDL execution window share: their icon, their read-only text,
// the shared display settings and their place on the screen.
namespace ddlwindow {

// The icon of both windows: picture 10 of the main image list.
QIcon WindowIcon();

// The read-only text "txtLog" of both windows, in its look before the display settings: a
// fixed-pitch font in black, a vertical scroll bar, no word wrap.
TqoMemo* CreateLog(QWidget* parent);

// The shared display settings, then every colour class of the text in the font colour and no
// comment brackets: a log is plain text, whatever SQL it quotes.
void ApplyPlainTextSettings(TqoMemo* memo);

// Name as one component of a file path: without the characters a file name cannot hold, and
// never "." or "..", which would name the folder itself or the one above it. Empty only for an
// empty name.
QString FileNamePart(const QString& name);

// Left, Top, Width and Height of the window under SettingsKey + Key ("\GUI\..."): read
// without creating the key (nothing changes when it is missing), written creating it.
void LoadWindowPlace(QWidget* window, const QString& key);
void SaveWindowPlace(QWidget* window, const QString& key);

}  // namespace ddlwindow
