/*
 * Holds the parameter values and SQL lines of a query and turns each value into the text that is
 * sent. The typed setters fill in DataType only while it is ftUnknown, so a kind chosen earlier
 * stays. BindText goes by the type held in the variant, not by DataType. Every change to the SQL
 * lines ends in OnChange, through which the owning query reacts.
 */
#include "fdparams.h"

#include "fderrors.h"
#include "fdfield.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

void TFDParam::SetAsString(const QString& value) {
  value_ = value;
  if (DataType == ftUnknown) DataType = ftWideString;
}
void TFDParam::SetAsInteger(qint32 value) {
  value_ = value;
  if (DataType == ftUnknown) DataType = ftInteger;
}
void TFDParam::SetAsLargeInt(qint64 value) {
  value_ = value;
  if (DataType == ftUnknown) DataType = ftLargeint;
}
void TFDParam::SetAsFloat(double value) {
  value_ = value;
  if (DataType == ftUnknown) DataType = ftFloat;
}
void TFDParam::SetAsBoolean(bool value) {
  value_ = value;
  if (DataType == ftUnknown) DataType = ftBoolean;
}
void TFDParam::SetAsDateTime(const QDateTime& value) {
  value_ = value;
  if (DataType == ftUnknown) DataType = ftTimeStamp;
}

std::optional<QString> TFDParam::BindText() const {
  if (IsNull()) return std::nullopt;
  switch (value_.typeId()) {
    case QMetaType::Bool:
      return value_.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value_.toDouble();
      if (std::isnan(d)) return QStringLiteral("NaN");
      if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
      // The shortest digits that read back as the same double: 0.1 goes as "0.1".
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
      return value_.toDate().toString("yyyy-MM-dd");
    case QMetaType::QTime:
      return value_.toTime().toString("HH:mm:ss.zzz");
    case QMetaType::QDateTime: {
      const QDateTime dt = value_.toDateTime();
      QString text = dt.toString("yyyy-MM-dd HH:mm:ss.zzz");
      // A local time goes without an offset. Otherwise the sign comes from the offset itself, as
      // minutes is absolute: -12600 seconds gives 210 minutes and "-03:30".
      if (dt.timeSpec() != Qt::LocalTime) {
        const int offset = dt.offsetFromUtc(), minutes = std::abs(offset) / 60;
        text += QString("%1%2:%3")
                    .arg(offset < 0 ? '-' : '+')
                    .arg(minutes / 60, 2, 10, QChar('0'))
                    .arg(minutes % 60, 2, 10, QChar('0'));
      }
      return text;
    }
    case QMetaType::QByteArray:
      return QString::fromLatin1(fd::ByteaToText(value_.toByteArray()));
    default:
      return value_.toString();
  }
}

TFDParam* TFDParams::FindParam(const QString& name) {
  for (auto& p : items_)
    if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
  return nullptr;
}

TFDParam& TFDParams::ParamByName(const QString& name) {
  TFDParam* p = FindParam(name);
  if (!p) throw EDatabaseError(QString("パラメータ '%1' が見つかりません。").arg(name));
  return *p;
}

// Does not look for an existing name; FindParam would return the first of two equal ones. The
// reference stays valid as the list grows, because each item is allocated on its own.
TFDParam& TFDParams::Add(const QString& name) {
  items_.push_back(std::make_unique<TFDParam>(name));
  return *items_.back();
}

QString TFDSQLStrings::Text() const {
  QString out;
  for (const QString& line : lines_) out += line + "\n";
  return out;
}

void TFDSQLStrings::SetText(const QString& text) {
  static const QRegularExpression breaks("\r\n|\n|\r");
  lines_ = text.split(breaks);
  // "a\nb\n" splits into "a", "b" and an empty piece; dropping that piece lets Text() give back
  // the same text.
  if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
  Changed();
}

void TFDSQLStrings::Add(const QString& line) {
  static const QRegularExpression breaks("\r\n|\n|\r");
  // A text with several lines becomes several entries, so Count() may grow by more than one.
  lines_.append(line.split(breaks));
  Changed();
}

void TFDSQLStrings::Clear() {
  lines_.clear();
  Changed();
}
