#pragma once

class QWidget;

// Gives one control of a new window the shared display settings, by its class (the first match
// only):
//   plain text edit (the memo)  the font of the main window's editor properties;
//   TqoMemo                     every editor property of the main window's prpEditor, its
//                               editor pop-up menu popEditor and the shared macro list;
//   TqoStringGrid               grid mode geAccess (its font stays);
//   other string grids,         the data font of the options (DataFontName, DataFontSize,
//   TqoDBGridV                  fixed pitch);
//   TqoDBGridH                  the data font, then the default column width: the width of
//                               DataColWidthH letters "A" in that font;
//   anything else               nothing.
// Windows pass each of their controls through it when they are created. Without a main window
// nothing happens.
void ApplyDisplayOptions(QWidget* Control);
