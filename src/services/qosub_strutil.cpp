// The small string, list, variant and control helpers shared by every window.
#include "services/qosub_quote.h"
#include "services/qosub_script.h"

#include "services/qosub_tooloptions.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <limits>

void PostActiveControl() {
  // Controls take over what is being typed when they lose the focus; a focus-out and focus-in
  // pair runs that handling without moving the focus anywhere.
  QPointer<QWidget> w = QApplication::focusWidget();
  if (!w) return;
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(w, &out);
  if (w && w->hasFocus()) {
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &in);
  }
}

QString CopyRange(const QString& S, int First, int Last) {
  const int first = std::max(First, 1);
  if (Last < first) return {};
  return S.mid(first - 1, Last - first + 1);
}

int PosAfter(const QString& SubStr, const QString& S, int Index) {
  qsizetype from = 0;
  if (Index > 0) {
    from = Index;
    if (Index <= S.size() && S[Index - 1].isHighSurrogate()) ++from;
  }
  if (from > S.size()) return 0;
  return static_cast<int>(S.indexOf(SubStr, from) + 1);
}

int AnsiPosEx(const QByteArray& SubStr, const QByteArray& S, int Offset) {
  if (Offset < 1 || Offset > S.size() || SubStr.isEmpty()) return 0;
  return static_cast<int>(S.indexOf(SubStr, Offset - 1) + 1);
}

QString TrimBlanks(const QString& S) {
  auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  qsizetype b = 0, e = S.size();
  while (b < e && blank(S[b])) ++b;
  while (e > b && blank(S[e - 1])) --e;
  return S.mid(b, e - b);
}

bool IsOneOf(const QString& S, const QStringList& Values) {
  return Values.contains(S);
}

QVariant IfThenVariant(bool Condition, const QVariant& ATrue, const QVariant& AFalse) {
  return Condition ? ATrue : AFalse;
}

int GetDisplayLength(const QString& S) {
  int width = 0;
  for (const char32_t c : S.toUcs4())
    width += ((c >= 0x20 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
  return width;
}

QString StringToHex(const QString& S, int MaxBytes) {
  QByteArray bytes;
  bytes.reserve(S.size() * 2);
  for (const QChar c : S) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  if (MaxBytes >= 0) bytes.resize(MaxBytes, '\0');
  return QString::fromLatin1(bytes.toHex().toUpper());
}

namespace {

bool IsNullVariant(const QVariant& V) {
  return !V.isValid() || V.isNull();
}

bool IsNumberType(const QVariant& V) {
  switch (V.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

// Date-time values count in days from 1899-12-30, the fraction being the time of day.
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0));

}  // namespace

double VarToFloatDef(const QVariant& V, double Default) {
  if (IsNullVariant(V)) return Default;
  if (IsNumberType(V)) return V.toDouble();
  if (V.typeId() == QMetaType::QString || V.typeId() == QMetaType::QByteArray) {
    bool ok = false;
    const double d = QLocale::c().toDouble(V.toString().trimmed(), &ok);
    return ok && std::isfinite(d) ? d : Default;
  }
  return Default;
}

int VarToIntDef(const QVariant& V, int Default) {
  if (IsNullVariant(V)) return Default;
  if (IsNumberType(V)) {
    // Half-way values go to the even neighbour, as the rounding of the default FPU mode does.
    const double d = std::nearbyint(V.toDouble());
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
      return Default;
    return static_cast<int>(d);
  }
  if (V.typeId() == QMetaType::QString || V.typeId() == QMetaType::QByteArray) {
    bool ok = false;
    const int i = V.toString().trimmed().toInt(&ok);
    return ok ? i : Default;
  }
  return Default;
}

QDateTime VarToDateTimeDef(const QVariant& V, const QDateTime& Default) {
  if (IsNullVariant(V)) return Default;
  switch (V.typeId()) {
    case QMetaType::QDateTime:
      return V.toDateTime().isValid() ? V.toDateTime() : Default;
    case QMetaType::QDate:
      return V.toDate().isValid() ? QDateTime(V.toDate(), QTime(0, 0)) : Default;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QString text = V.toString().trimmed();
      static const char* const formats[] = {"yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d",
                                            "yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d"};
      for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(f));
        if (dt.isValid()) return dt;
      }
      const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
      return iso.isValid() ? iso : Default;
    }
    default:
      break;
  }
  if (IsNumberType(V) && V.typeId() != QMetaType::Bool) {
    const double days = V.toDouble();
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return Default;
    return kDayZero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
  }
  return Default;
}

int IndexOfText(const QStringList& Strings, const QString& Text) {
  return static_cast<int>(Strings.indexOf(Text));
}

int IndexOfComboItem(const QComboBox* Combo, const QString& Text) {
  if (!Combo) return -1;
  for (int i = 0; i < Combo->count(); ++i)
    if (Combo->itemText(i) == Text) return i;
  return -1;
}

void SelectComboItem(QComboBox* Combo, const QString& Text) {
  if (Combo) Combo->setCurrentIndex(IndexOfComboItem(Combo, Text));
}

void DeleteNullLines(QStringList& Lines, bool NullLine) {
  if (!NullLine) return;
  // Only the empty lines between statements and clauses are layout. One inside a string
  // literal, a quoted name, a dollar-quoted body or a block comment (a comment on an object, a
  // default, a view's constant) belongs to that text, and leaving it out would change the data.
  TScriptSplitter texts;
  QStringList kept;
  kept.reserve(Lines.size());
  for (const QString& line : Lines) {
    if (line.isEmpty() && !texts.InText()) continue;
    // A line may hold several (a body kept whole): a "--" comment ends at each of them.
    for (const QString& part : line.split(u'\n')) texts.IsSeparator(part);
    kept.append(line);
  }
  Lines = std::move(kept);
}

void DeleteNullLines(QStringList& Lines) {
  DeleteNullLines(Lines, ScriptOption.NullLine);
}
