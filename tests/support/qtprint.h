#pragma once

// How GoogleTest prints Qt's texts in a failed expectation: as the text itself, quoted, rather
// than as the bytes of the object. Every test program shares these (one definition each).

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& s, std::ostream* os) {
  *os << '{' << s.join("|").toStdString() << '}';
}
