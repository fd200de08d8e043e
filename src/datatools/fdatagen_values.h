#pragma once

// The values of generated rows: sequences computed from the row number, random numbers, strings,
// dates and times, values drawn from lists and template files. Linked-table and parent values
// come from the window's queries (fdatagen.h); everything here depends on the settings of one
// column, the row number and the random source alone.

#include "datatools/fdatagen_params.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <random>

namespace datatools {

// The random source of the generator: a uniform integer below a bound. Seeded from the system's
// entropy unless a seed is given, so that a test can repeat a run exactly.
class TDataGenRandom {
 public:
  TDataGenRandom();
  explicit TDataGenRandom(quint64 Seed) : engine_(Seed) {}
  void Seed(quint64 Seed) { engine_.seed(Seed); }
  // 0 .. N - 1; 0 when N is below 1. Any 64-bit range is drawn uniformly.
  qint64 Random(qint64 N);

 private:
  std::mt19937_64 engine_;
};

}  // namespace datatools
using datatools::TDataGenRandom;

// The date-time of a date kind when none is set: the day zero of the settings (1899-12-30).
QDateTime DataGenZeroDate();

// A random date ("DATE"), time ("TIME") or date and time ("DATETIME") from DateFrom to DateTo,
// both included, to the second. Each part (year, month, day, hour, minute, second) is drawn in
// turn within what the bounds and the parts drawn before it allow, so every result is a real
// date within the bounds. "DATE" keeps DateFrom's time, "TIME" its date.
QDateTime RandomDateTime(const QString& Kind, const QDateTime& DateFrom, const QDateTime& DateTo,
                         TDataGenRandom& Rand);

// The NULL draw made for every column before its value: true when the column gets NULL this
// time (never for a fixed value, which is part of the statement).
bool DrawNull(const TColParams& Column, TDataGenRandom& Rand);

// The value of a column of one of the kinds computed from the settings (sequences, random
// values, value lists, templates) for row Row, counted from 0. Integral numbers come as qint64,
// other numbers as double or as exact decimal text, dates and times as QDateTime, everything
// else as QString. A null QVariant is NULL (an empty value list). Other kinds give NULL. Dates
// and times are the values as they read, held in UTC: no time zone takes part in them.
QVariant GenerateValue(const TColParams& Column, int Row, TDataGenRandom& Rand, bool IsSJIS);

// A value of GenerateValue as the server reads it: numbers in their shortest exact text, dates
// and times as "yyyy-MM-dd HH:mm:ss", texts as they are; none for NULL.
std::optional<QString> DataGenValueText(const QVariant& Value);

// DataGenValueText(GenerateValue(...)): the same draws and the same text, made faster where a
// kind allows (a random date or time is written from its parts).
std::optional<QString> GenerateValueText(const TColParams& Column, int Row, TDataGenRandom& Rand,
                                         bool IsSJIS);

// Appends Value to Array as an element of an array literal: in double quotes, its quotes and
// backslashes escaped; NULL unquoted.
void AppendArrayElement(QString& Array, const std::optional<QString>& Value);

// Parts of the above, for the kinds that have rules of their own.
QVariant SequenceValue(const TColParams& Column, int Row);
QVariant RandomNumberValue(const TColParams& Column, TDataGenRandom& Rand);
QString RandomStringValue(const TColParams& Column, TDataGenRandom& Rand, bool IsSJIS);
QString TemplateValue(const TColParams& Column, TDataGenRandom& Rand);

// The database encoding is a Shift-JIS variant that does not begin the name (IsSJIS).
bool IsSJISEncoding(const QString& EncodingName);

// ---- Files of the generator in the data folder ----
// The folder of settings and template files: the data folder's "DATAGEN/".
QString DataGenDir();
// The template names: the files "*.txt" of the folder without their extension, in name order.
QStringList TemplateNames();
// Reads the template files of a テンプレート column into Template1 and Template2, in the text-file
// encoding of the options. A file that cannot be read leaves its list as it was; when the first
// cannot be read the second is not read either.
void LoadTemplateFiles(TColParams& Column);
