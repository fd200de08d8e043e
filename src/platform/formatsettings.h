#pragma once

#include <QString>

// The program's run-time date and time formats, in the option notation ("yyyy/MM/dd",
// "HH:mm:ss"). The main window copies the display options into them at start; every later
// date or time text of the program is formatted with them. They never follow the desktop's
// regional settings while the program runs.
struct TFormatSettings {
  QString ShortDateFormat = QStringLiteral("yyyy/MM/dd");
  QString LongDateFormat = QStringLiteral("yyyy/MM/dd");
  QString ShortTimeFormat = QStringLiteral("HH:mm:ss");
  QString LongTimeFormat = QStringLiteral("HH:mm:ss");
};

inline TFormatSettings FormatSettings;
