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

// The 64-bit bits under the generator's draws: xoshiro256** (Blackman and Vigna), its state
// filled from the seed by splitmix64. A row draws a hundred numbers and more (one for every
// character of a random text); this source gives each in a few instructions, where a Mersenne
// twister took a tenth of the program's time in a run.
class TRandomBits {
 public:
  using result_type = quint64;
  explicit TRandomBits(quint64 Seed) { seed(Seed); }
  void seed(quint64 Seed) {
    for (quint64& word : s_) {
      Seed += 0x9e3779b97f4a7c15ULL;
      quint64 z = Seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type(0); }
  result_type operator()() {
    const quint64 result = Rotl(s_[1] * 5, 7) * 9;
    const quint64 t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

 private:
  static quint64 Rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
  quint64 s_[4];
};

// The random source of the generator: a uniform integer below a bound. Seeded from the system's
// entropy unless a seed is given, so that a test can repeat a run exactly.
class TDataGenRandom {
 public:
  TDataGenRandom();
  explicit TDataGenRandom(quint64 Seed) : engine_(Seed) {}
  void Seed(quint64 Seed) { engine_.seed(Seed); }
  // 0 .. N - 1; 0 when N is below 1. Any 64-bit range is drawn uniformly.
  qint64 Random(qint64 N) {
    if (N < 1) return 0;
    return std::uniform_int_distribution<qint64>(0, N - 1)(engine_);
  }

 private:
  TRandomBits engine_;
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
// The elements of an array literal of one dimension written with AppendArrayElement, braces
// included: each as it was appended.
std::vector<std::optional<QString>> ArrayElements(const QString& Array);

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
