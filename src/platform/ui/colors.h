#pragma once

#include <QColor>

#include <cstdint>

// Colours are kept as the stored numbers: the low three bytes blue, green, red ($BBGGRR), or a
// system colour (high byte $FF, low byte the system colour index), or "none". They become
// QColor only where something is painted.
using TColor = std::int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The QColor of a stored colour; system colours come from the application palette, "none" and
// "default" give an invalid QColor.
QColor ToQColor(TColor color);

// The stored number of an RGB colour.
TColor FromQColor(const QColor& color);
