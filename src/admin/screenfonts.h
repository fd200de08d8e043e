#pragma once

#include <QString>
#include <QStringList>

// The font names the settings dialogs offer: the families of the font database in its order,
// without the vertical-writing ones (beginning with "@"), then those of the Stored names (the
// fonts the settings hold now) that the program maps onto an installed font ("ＭＳ ゴシック",
// "FixedSys"), so that a stored name stays a choice.
QStringList ScreenFontNames(const QStringList& Stored);

// Every character of the font's Latin range is equally wide. Japanese monospaced fonts whose
// full-width characters are twice as wide count too.
bool IsFixedPitchFont(const QString& Family);
