#include "platform/ui/plaintext.h"

QString PlainToolTip(const QString& Text) {
  if (Text.isEmpty()) return QString();
  // A tool tip has no text format of its own: the text goes as markup whose only content is
  // the escaped text, so that nothing in it can be taken for a tag.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + Text.toHtmlEscaped() +
         QStringLiteral("</p>");
}
