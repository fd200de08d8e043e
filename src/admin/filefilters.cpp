/*
 * Walks the "|"-separated parts in pairs, rebuilding each pair as one dialog entry, and drops a
 * last part that has no partner.
 */
#include "admin/filefilters.h"

QStringList NameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // The description's own pattern text gives way to the real patterns.
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    if (open > 0 && description.endsWith(QLatin1Char(')'))) description.truncate(open);
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "Text (*.txt)|*.txt;*.*" comes out as "Text (*.txt *)".
    filters.append(description + QLatin1Char('(') + patterns + QLatin1Char(')'));
  }
  return filters;
}
