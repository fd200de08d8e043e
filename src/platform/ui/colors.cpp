/*
 * Converts between stored colour numbers and QColor, reading system colours from the application
 * palette at each call.
 */
#include "platform/ui/colors.h"

#include <QApplication>
#include <QPalette>

QColor ToQColor(TColor color) {
  // Without this test clNone, whose high byte is 0x1F, would reach the last line and come out
  // white.
  if (color == clNone || color == clDefault) return {};
  const auto u = static_cast<std::uint32_t>(color);
  if ((u & 0xFF000000u) == 0xFF000000u) {
    const QPalette pal = QApplication::palette();
    switch (u & 0xFFu) {
      case 5: return pal.color(QPalette::Base);
      case 8: return pal.color(QPalette::Text);
      case 13: return pal.color(QPalette::Highlight);
      case 14: return pal.color(QPalette::HighlightedText);
      case 15: return pal.color(QPalette::Button);
      case 17: return pal.color(QPalette::Disabled, QPalette::Text);
      case 18: return pal.color(QPalette::ButtonText);
      case 24: return pal.color(QPalette::ToolTipBase);
      default: return pal.color(QPalette::Window);
    }
  }
  return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color) {
  if (!color.isValid()) return clNone;
  // Alpha is dropped, and red goes in the low byte: QColor(255, 128, 0) gives 0x0080FF.
  return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}
