#pragma once

#include <QString>
#include <QStringList>

// The font names the settings dialogs offer: the families of the font database in its order,
// without the vertical-writing ones (beginning with "@"), then the names the program maps onto
// an installed font ("ＭＳ ゴシック", "FixedSys"), which stored settings use.
QStringList ScreenFontNames();

// Every character of the font's Latin range is equally wide. Japanese monospaced fonts whose
// full-width characters are twice as wide count too.
bool IsFixedPitchFont(const QString& Family);
