// Formatting of message texts with "%" directives, in the notation the message texts of the
// program are written in: %[index:][-][width][.precision]type.
#include "services/qosub_dialogs.h"

#include "platform/exceptions.h"

#include <QLocale>
#include <QMetaType>

#include <algorithm>

namespace {

// Never returns, so callers can go on without an else branch after a failed check.
[[noreturn]] void invalidFormat(const QString& fmt) {
  throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

// Booleans are not in the list, so "%d" with a bool raises.
bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// Integers count as well, so "%f", "%n", "%e" and "%g" accept a whole number without conversion by
// the caller.
bool isFloat(const QVariant& v) {
  return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isInteger(v);
}

bool isText(const QVariant& v) {
  return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar ||
         v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::Char;
}

// "1.5E+003": mantissa with precision digits in all, exponent with at least three digits.
QString scientific(double value, int precision) {
  // Qt's 'E' precision counts the digits after the point, hence the - 1. 1500 with precision 2
  // gives "1.5E+03"; e + 2 skips the "E" and the sign, and "03" is padded to "003".
  QString text = QString::number(value, 'E', std::max(precision, 1) - 1);
  const int e = text.indexOf(QLatin1Char('E'));
  if (e < 0) return text;  // inf, nan
  QString exponent = text.mid(e + 2);
  while (exponent.size() < 3) exponent.prepend(QLatin1Char('0'));
  return text.left(e + 2) + exponent;
}

// Shortest text with at most precision significant digits.
QString general(double value, int precision) {
  QString text = QString::number(value, 'G', precision);
  const int e = text.indexOf(QLatin1Char('E'));
  if (e < 0) return text;
  // "1E+20" is written "1E20"; a negative exponent keeps its sign.
  QString exponent = text.mid(e + 1);
  if (exponent.startsWith(QLatin1Char('+'))) exponent.remove(0, 1);
  // The sign is taken off so that the loop can strip leading zeros: "-05" becomes "5" and the
  // result ends in "E-5". The last digit is always kept.
  const bool negative = exponent.startsWith(QLatin1Char('-'));
  if (negative) exponent.remove(0, 1);
  while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
  return text.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exponent;
}

// Digits grouped by three with ",", a "." before the fraction.
QString grouped(double value, int precision) {
  // The C locale leaves out group separators by default; resetting the options turns them on, so
  // 1234567.891 with precision 2 gives "1,234,567.89".
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::DefaultNumberOptions);
  return c.toString(value, 'f', precision);
}

}  // namespace

QString FormatMessageText(const QString& fmt, const QVariantList& args) {
  QString out;
  // An index is zero-based and moves this position for good: "%1:s %s" takes arguments 1 and 2.
  qsizetype next = 0;  // argument used by a directive without an index
  const qsizetype n = fmt.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = fmt[i];
    if (c != QLatin1Char('%')) {
      out += c;
      ++i;
      continue;
    }
    if (++i >= n) invalidFormat(fmt);
    if (fmt[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }

    // Reads a decimal number or "*" (taken from the arguments); -1 when there is none.
    auto readNumber = [&]() -> int {
      if (i < n && fmt[i] == QLatin1Char('*')) {
        ++i;
        // The "*" uses up an argument ahead of the value, so "%*d" with 5 and 42 gives 42 in a
        // width of 5.
        if (next >= args.size() || !isInteger(args[next])) invalidFormat(fmt);
        return args[next++].toInt();
      }
      int value = -1;
      // isDigit() also accepts digits of other scripts; the second test keeps to ASCII.
      while (i < n && fmt[i].isDigit() && fmt[i].unicode() < 128) {
        value = (value < 0 ? 0 : value * 10) + fmt[i].digitValue();
        ++i;
      }
      return value;
    };

    // This number may be an index or a width, and only a following ":" tells. In "%5d" it stays as
    // the width; in "%0:5d" the 0 becomes the index and the width is read afterwards.
    int number = readNumber();
    if (i < n && fmt[i] == QLatin1Char(':')) {
      if (number < 0) invalidFormat(fmt);
      next = number;
      ++i;
      number = -1;
    }
    bool left = false;
    // A "-" is accepted only before the width. In "%5-d" it is taken for the type and raises.
    if (number < 0 && i < n && fmt[i] == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    const int width = number >= 0 ? number : readNumber();
    // -1 means not given, and each type then applies its own default. A bare "." counts as
    // precision 0.
    int precision = -1;
    if (i < n && fmt[i] == QLatin1Char('.')) {
      ++i;
      precision = std::max(readNumber(), 0);
    }
    // Catches both a directive that ends without a type and one with no argument left, before
    // either is read.
    if (i >= n || next >= args.size()) invalidFormat(fmt);
    const QChar type = fmt[i++].toLower();
    const QVariant& arg = args[next++];

    QString text;
    switch (type.unicode()) {
      case 'd':
      case 'u': {
        if (!isInteger(arg)) invalidFormat(fmt);
        // The magnitude is computed in unsigned arithmetic because the smallest qlonglong has no
        // positive counterpart. A negative value under "%u" is printed from its low 32 bits, so -1
        // gives 4294967295.
        const qlonglong v = arg.toLongLong();
        if (type == QLatin1Char('u') && v < 0)
          text = QString::number(static_cast<quint32>(v));
        else
          text = QString::number(v < 0 ? 0ULL - static_cast<qulonglong>(v)
                                       : static_cast<qulonglong>(v));
        // Precision counts digits only, so the sign is added afterwards: "%.5d" of -42 gives
        // "-00042".
        if (precision > text.size()) text = text.rightJustified(precision, QLatin1Char('0'));
        if (type == QLatin1Char('d') && v < 0) text.prepend(QLatin1Char('-'));
        break;
      }
      case 'x': {
        if (!isInteger(arg)) invalidFormat(fmt);
        text = QString::number(arg.toULongLong(), 16).toUpper();
        if (precision > text.size()) text = text.rightJustified(precision, QLatin1Char('0'));
        break;
      }
      case 'f':
        if (!isFloat(arg)) invalidFormat(fmt);
        text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
        break;
      case 'n':
        if (!isFloat(arg)) invalidFormat(fmt);
        text = grouped(arg.toDouble(), precision < 0 ? 2 : precision);
        break;
      case 'e':
        if (!isFloat(arg)) invalidFormat(fmt);
        text = scientific(arg.toDouble(), precision < 0 ? 15 : precision);
        break;
      case 'g':
        if (!isFloat(arg)) invalidFormat(fmt);
        text = general(arg.toDouble(), precision < 0 ? 15 : std::max(precision, 1));
        break;
      case 's':
        if (!isText(arg)) invalidFormat(fmt);
        text = arg.toString();
        if (precision >= 0) text.truncate(precision);
        break;
      default:
        invalidFormat(fmt);
    }
    // Width is a minimum applied after precision; a longer text is not cut.
    if (width > text.size())
      text = left ? text.leftJustified(width, QLatin1Char(' '))
                  : text.rightJustified(width, QLatin1Char(' '));
    out += text;
  }
  return out;
}
