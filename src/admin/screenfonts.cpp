/*
 * Lists the font names to choose from and tests a font for equal letter widths, measuring glyphs
 * when the font database does not report it as fixed.
 */
#include "admin/screenfonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>

QStringList ScreenFontNames(const QStringList& Stored) {
  QStringList names;
  for (const QString& family : QFontDatabase::families())
    if (!family.startsWith(QLatin1Char('@')) && !names.contains(family)) names.append(family);
  // A stored name is added only if a substitution is registered for it.
  for (const QString& name : Stored)
    if (!name.isEmpty() && !names.contains(name) && !QFont::substitutes(name).isEmpty())
      names.append(name);
  return names;
}

bool IsFixedPitchFont(const QString& Family) {
  if (QFontDatabase::isFixedPitch(Family)) return true;
  QFont font(Family);
  font.setPointSize(12);
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
  // One glyph whose width differs from that of "M" settles the answer.
  for (const QChar c : QStringLiteral("il.W0_"))
    if (metrics.horizontalAdvance(c) != width) return false;
  return width > 0;
}
