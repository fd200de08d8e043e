// The values of the test-data generator, without a server: sequences, random numbers, strings,
// dates and templates, each against the settings that shape it.
#include "datatools/fdatagen_values.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

TColParams Column(const QString& type, int length = 0, int scale = 0) {
  TColParams c;
  c.ColumnName = "c";
  c.DataType = type;
  c.Length = length;
  c.Scale = scale;
  c.CharUsed = IsCharType(type);
  return c;
}

// Many draws of a seeded generator.
template <class F>
void Draws(int count, F f) {
  TDataGenRandom rand(20240131);
  for (int i = 0; i < count; ++i) f(rand);
}

TEST(DataGenSequence, NumbersTextsAndPrefixes) {
  struct Case {
    TColParams column;
    double from, step;
    bool full, prefixOn;
    QString prefix;
    QList<QVariant> expected;  // rows 0, 1, 2
  };
  const QList<Case> cases = {
      {Column("integer"), 1, 1, false, false, "", {qint64(1), qint64(2), qint64(3)}},
      {Column("character", 5), 1, 1, true, false, "", {"00001", "00002", "00003"}},
      {Column("character", 5), 1, 1, true, true, "A", {"A0001", "A0002", "A0003"}},
      {Column("character varying", 10), 7, 3, false, true, "K-", {"K-7", "K-10", "K-13"}},
      {Column("text"), 1, 1, true, false, "", {"1", "2", "3"}},
      // Halves: integral values go as integers, the others as floating point.
      {Column("numeric"), 1, 0.5, false, false, "", {qint64(1), 1.5, qint64(2)}},
      // A bigint sequence beyond the 32-bit range.
      {Column("bigint"),
       3e9,
       1,
       false,
       false,
       "",
       {qint64(3000000000), qint64(3000000001), qint64(3000000002)}},
  };
  for (const Case& t : cases) {
    TColParams c = t.column;
    c.SetType = stSeqNum;
    c.NumFrom = t.from;
    c.Marume = t.step;
    c.StrFull = t.full;
    c.FlgPrefix = t.prefixOn;
    c.StrPrefix = t.prefix;
    for (int row = 0; row < 3; ++row) {
      const QVariant v = SequenceValue(c, row);
      EXPECT_EQ(v, t.expected[row])
          << c.DataType.toStdString() << " row " << row << ": " << v.toString().toStdString();
      EXPECT_EQ(v.typeId(), t.expected[row].typeId()) << c.DataType.toStdString();
    }
  }
}

TEST(DataGenSequence, DatesAdvanceByDayAndTimesBySecond) {
  TDataGenRandom rand(1);
  TColParams date = Column("date");
  date.SetType = stSeqDate;
  date.DateFrom = QDateTime(QDate(2024, 2, 28), QTime(0, 0));
  EXPECT_EQ(GenerateValue(date, 2, rand, false).toDateTime().date(), QDate(2024, 3, 1));
  TColParams time = Column("time without time zone");
  time.SetType = stSeqTime;
  time.DateFrom = QDateTime(QDate::currentDate(), QTime(9, 0, 0));
  EXPECT_EQ(GenerateValue(time, 0, rand, false).toDateTime().time(), QTime(9, 0, 0));
  EXPECT_EQ(GenerateValue(time, 61, rand, false).toDateTime().time(), QTime(9, 1, 1));
}

TEST(DataGenRandomNumber, BoundsRoundingAndScale) {
  // From 1 to 10 on an integer column: 1 to 9, never 10.
  {
    TColParams c = Column("integer");
    c.NumFrom = 1;
    c.NumTo = 10;
    QSet<qint64> seen;
    Draws(2000, [&](TDataGenRandom& r) {
      const QVariant v = RandomNumberValue(c, r);
      ASSERT_EQ(v.typeId(), QMetaType::LongLong);
      seen << v.toLongLong();
    });
    EXPECT_EQ(seen, (QSet<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
  // From 0 to 100 rounded to 5: the multiples of 5 from 0 to 95.
  {
    TColParams c = Column("integer");
    c.NumTo = 100;
    c.Marume = 5;
    QSet<qint64> seen;
    Draws(3000, [&](TDataGenRandom& r) { seen << RandomNumberValue(c, r).toLongLong(); });
    QSet<qint64> multiples;
    for (int m = 0; m < 100; m += 5) multiples << m;
    EXPECT_EQ(seen, multiples);
  }
  // numeric(5,2) without a range: 0.00 to 999.99, at most two decimals.
  {
    TColParams c = Column("numeric", 5, 2);
    double high = 0;
    Draws(3000, [&](TDataGenRandom& r) {
      const QString text = RandomNumberValue(c, r).toString();
      const double v = text.toDouble();
      ASSERT_GE(v, 0) << text.toStdString();
      ASSERT_LT(v, 1000) << text.toStdString();
      ASSERT_LE(text.section('.', 1).size(), 2) << text.toStdString();
      high = std::max(high, v);
    });
    EXPECT_GT(high, 900);
  }
  // bigint without a range: the 32-bit positive range.
  {
    TColParams c = Column("bigint");
    Draws(500, [&](TDataGenRandom& r) {
      const qint64 v = RandomNumberValue(c, r).toLongLong();
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 2147483646);
    });
  }
  // A rounding unit finer than the column's scale keeps the range of the bounds.
  {
    TColParams c = Column("numeric", 6, 1);
    c.NumFrom = 10;
    c.NumTo = 20;
    c.Marume = 0.25;
    double high = 0;
    Draws(2000, [&](TDataGenRandom& r) {
      const double v = RandomNumberValue(c, r).toDouble();
      ASSERT_GE(v, 10);
      ASSERT_LT(v, 20);
      ASSERT_EQ(std::fmod(v * 4, 1.0), 0.0) << v;
      high = std::max(high, v);
    });
    EXPECT_EQ(high, 19.75);
  }
}

TEST(DataGenRandomNumber, WithoutAnUpperBoundValuesStayWithinTheColumn) {
  const struct {
    const char* type;
    int length, scale;
    double from, lowest, highest, reached;
  } cases[] = {
      {"smallint", 0, 0, 0, 0, 32767, 30000},
      {"smallint[]", 0, 0, 0, 0, 32767, 30000},
      {"smallint", 0, 0, 32000, 32000, 32767, 32700},
      {"smallint", 0, 0, -100, -100, 32767, 30000},
      {"integer", 0, 0, 2147483000, 2147483000, 2147483647, 2147483600},
      {"numeric", 5, 2, 0, 0, 999.99, 900},
      {"numeric", 5, 2, 900, 900, 999.99, 999},
      {"numeric", 3, 0, 500, 500, 999, 990},
      {"bigint", 0, 0, 0, 0, 2147483646, 2e9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "(" + std::to_string(c.length) + "," +
                 std::to_string(c.scale) + ") from " + std::to_string(c.from));
    TColParams column = Column(c.type, c.length, c.scale);
    column.NumFrom = c.from;
    double high = -1e300;
    Draws(3000, [&](TDataGenRandom& r) {
      const double v = RandomNumberValue(column, r).toDouble();
      ASSERT_GE(v, c.lowest);
      ASSERT_LE(v, c.highest);
      high = std::max(high, v);
    });
    // The draws cover the column's range, not a sliver of it.
    EXPECT_GE(high, c.reached);
  }
}

TEST(DataGenRandomString, LengthsAndCharacterSets) {
  struct Case {
    TColParams column;
    int strType;
    bool full;
    QString digit;
    QRegularExpression pattern;
    int minLength, maxLength;
  };
  const QList<Case> cases = {
      {Column("character varying", 8), 0, false, "", QRegularExpression("^[A-Z]+$"), 1, 8},
      {Column("character varying", 8), 0, true, "", QRegularExpression("^[A-Z]+$"), 8, 8},
      {Column("character varying", 8), 1, false, "3", QRegularExpression("^[0-9]+$"), 1, 3},
      {Column("character", 6), 2, false, "", QRegularExpression("^[0-9A-Z]+$"), 1, 6},
      {Column("character varying", 4), 3, true, "",
       QRegularExpression("^[０-９あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                          "アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ\u3000]+$"),
       4, 4},
      // A text column (and any column without a length) takes its most from the digit box.
      {Column("text"), 0, false, "200", QRegularExpression("^[A-Z]+$"), 1, 200},
      {Column("character varying"), 0, false, "30", QRegularExpression("^[A-Z]+$"), 1, 30},
      {Column("character varying", 20), 6, false, "",
       QRegularExpression("^(0[346]-\\d{4}-\\d{4}|0\\d{2}-\\d{3}-\\d{4}|0\\d{3}-\\d{2}-\\d{4})$"),
       12, 12},
      {Column("character varying", 20), 7, false, "", QRegularExpression("^\\d{3}-\\d{4}$"), 8, 8},
  };
  for (const Case& t : cases) {
    TColParams c = t.column;
    c.SetType = stRandStr;
    c.StrType = t.strType;
    c.StrFull = t.full;
    c.StrDigit = t.digit;
    int shortest = 10000, longest = 0;
    Draws(3000, [&](TDataGenRandom& r) {
      const QString s = RandomStringValue(c, r, false);
      ASSERT_TRUE(t.pattern.match(s).hasMatch()) << t.strType << ": " << s.toStdString();
      shortest = std::min(shortest, int(s.size()));
      longest = std::max(longest, int(s.size()));
    });
    EXPECT_EQ(shortest, t.minLength) << c.DataType.toStdString() << " kind " << t.strType;
    EXPECT_EQ(longest, t.maxLength) << c.DataType.toStdString() << " kind " << t.strType;
  }
}

TEST(DataGenRandomString, UrlsAndMailAddresses) {
  const QRegularExpression url(
      "^www\\.([a-z]+)(\\.com|\\.co\\.jp|\\.ne\\.jp|\\.or\\.jp|\\.jp|\\.net)$");
  for (int length : {20, 12}) {
    TColParams c = Column("character varying", length);
    c.StrType = 4;
    int fewest = 100, most = 0;
    Draws(400, [&](TDataGenRandom& r) {
      const QRegularExpressionMatch m = url.match(RandomStringValue(c, r, false));
      ASSERT_TRUE(m.hasMatch());
      fewest = std::min(fewest, int(m.captured(1).size()));
      most = std::max(most, int(m.captured(1).size()));
    });
    // Ten characters of the length are left for the host label and the suffix, at least three
    // letters stay.
    EXPECT_EQ(fewest, 3);
    EXPECT_EQ(most, length == 20 ? 10 : 3);
  }
  TColParams c = Column("character varying", 30);
  c.StrType = 5;
  const QRegularExpression mail(
      "^([a-z]+)@([a-z]+)(\\.com|\\.co\\.jp|\\.ne\\.jp|\\.or\\.jp|\\.jp|\\.net)$");
  Draws(400, [&](TDataGenRandom& r) {
    const QString s = RandomStringValue(c, r, false);
    const QRegularExpressionMatch m = mail.match(s);
    ASSERT_TRUE(m.hasMatch()) << s.toStdString();
    // The letter before the at sign is repeated after it; at least two letters stand before it.
    ASSERT_GE(m.captured(1).size(), 2);
    ASSERT_EQ(m.captured(1).back(), m.captured(2).front()) << s.toStdString();
  });
}

TEST(DataGenRandomDate, EveryDrawIsARealDateWithinTheBounds) {
  const QDateTime from(QDate(2024, 1, 31), QTime(0, 0)), to(QDate(2024, 3, 1), QTime(0, 0));
  QSet<QDate> days;
  Draws(3000, [&](TDataGenRandom& r) {
    const QDateTime v = RandomDateTime("DATE", from, to, r);
    ASSERT_TRUE(v.isValid());
    ASSERT_GE(v, from);
    ASSERT_LE(v, to);
    ASSERT_EQ(v.time(), QTime(0, 0));
    days << v.date();
  });
  EXPECT_TRUE(days.contains(QDate(2024, 2, 29)));
  EXPECT_TRUE(days.contains(QDate(2024, 1, 31)));
  EXPECT_TRUE(days.contains(QDate(2024, 3, 1)));
  // February has its 29th in the leap years only: 2000 is one, 1900 and 2100 are not.
  for (const int year : {1900, 2000, 2023, 2100}) {
    QSet<int> february;
    Draws(2000, [&](TDataGenRandom& r) {
      const QDateTime v = RandomDateTime("DATE", QDateTime(QDate(year, 2, 1), QTime(0, 0)),
                                         QDateTime(QDate(year, 2, 28), QTime(0, 0)).addDays(1), r);
      ASSERT_EQ(v.date().year(), year) << v.toString(Qt::ISODate).toStdString();
      if (v.date().month() == 2) february << v.date().day();
    });
    EXPECT_EQ(february.size(), QDate::isLeapYear(year) ? 29 : 28) << year;
  }

  const QDateTime a(QDate(2023, 12, 31), QTime(22, 30, 15)), b(QDate(2024, 1, 1), QTime(1, 5, 0));
  Draws(3000, [&](TDataGenRandom& r) {
    const QDateTime v = RandomDateTime("DATETIME", a, b, r);
    ASSERT_GE(v, a);
    ASSERT_LE(v, b);
  });
  // A time keeps the date of its bounds and varies only within the times.
  const QDate today = QDate::currentDate();
  Draws(500, [&](TDataGenRandom& r) {
    const QDateTime v =
        RandomDateTime("TIME", QDateTime(today, QTime(9, 0)), QDateTime(today, QTime(9, 2, 30)), r);
    ASSERT_EQ(v.date(), today);
    ASSERT_GE(v.time(), QTime(9, 0));
    ASSERT_LE(v.time(), QTime(9, 2, 30));
  });
}

// The text of a drawn date or time is written straight from the drawn parts: it is the text of
// the date-time the same draws make, over bounds at the edges of the calendar (leap days, the
// first and last years of four digits, the epoch, the settings' day zero, a day on which local
// clocks change), and the draws that follow are the same.
TEST(DataGenRandomDate, TheTextOfADrawIsThatOfTheDateTimeDrawn) {
  struct Case {
    TSetType kind;
    QDateTime from, to;
  };
  const QDate today = QDate::currentDate();
  const QList<Case> cases = {
      {stRandDate, QDateTime(QDate(2024, 1, 31), QTime(0, 0)),
       QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
      {stRandDtTm, QDateTime(QDate(2023, 12, 31), QTime(22, 30, 15)),
       QDateTime(QDate(2024, 1, 1), QTime(1, 5, 0))},
      {stRandDtTm, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
       QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))},
      {stRandDtTm, QDateTime(QDate(1, 1, 1), QTime(0, 0)),
       QDateTime(QDate(1, 12, 31), QTime(0, 0))},
      {stRandDtTm, QDateTime(QDate(9998, 12, 31), QTime(0, 0)),
       QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
      {stRandDtTm, QDateTime(QDate(1969, 12, 31), QTime(23, 0)),
       QDateTime(QDate(1970, 1, 1), QTime(1, 0))},
      {stRandDtTm, QDateTime(QDate(2024, 3, 31), QTime(1, 0)),
       QDateTime(QDate(2024, 3, 31), QTime(3, 0))},
      {stRandDate, QDateTime(), QDateTime()},
      {stRandDate, QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
       QDateTime(QDate(1900, 3, 1), QTime(0, 0))},
      {stRandTime, QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59))},
      {stRandTime, QDateTime(today, QTime(9, 0, 30)), QDateTime(today, QTime(9, 2, 0))},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.from.toString(Qt::ISODate).toStdString() + " " +
                 t.to.toString(Qt::ISODate).toStdString());
    TColParams c = Column(t.kind == stRandDate   ? "date"
                          : t.kind == stRandTime ? "time without time zone"
                                                 : "timestamp without time zone");
    c.SetType = t.kind;
    c.DateFrom = t.from;
    c.DateTo = t.to;
    TDataGenRandom a(7), b(7);
    for (int i = 0; i < 500; ++i) {
      const std::optional<QString> fast = GenerateValueText(c, i, a, false);
      const std::optional<QString> made = DataGenValueText(GenerateValue(c, i, b, false));
      ASSERT_EQ(fast, made) << i;
      ASSERT_TRUE(fast.has_value());
      ASSERT_EQ(fast->size(), 19) << fast->toStdString();
    }
    EXPECT_EQ(a.Random(1000000), b.Random(1000000));
  }
}

// The values of a batch are read back from the array literals they were written into when the
// server refuses the batch and its rows go one by one: every value as it was, NULL as NULL, the
// text "NULL" and the empty text as texts.
TEST(DataGenValues, ArrayElementsReadBackAsWritten) {
  const std::vector<std::optional<QString>> values = {
      QString("quote's \"dq\" back\\slash"),
      std::nullopt,
      QString("NULL"),
      QString(""),
      QString("comma, brace}{ \\\""),
      QString("日本語\ttab\nline"),
      QString("\\"),
      QString("\""),
      std::nullopt,
      QString("2024-02-29 23:59:59"),
      QString("-0.5"),
  };
  for (size_t n = 1; n <= values.size(); ++n) {
    QString array;
    for (size_t i = 0; i < n; ++i) {
      array += i == 0 ? u'{' : u',';
      AppendArrayElement(array, values[i]);
    }
    array += u'}';
    const std::vector<std::optional<QString>> read = ArrayElements(array);
    EXPECT_EQ(read, std::vector<std::optional<QString>>(values.begin(), values.begin() + n))
        << array.toStdString();
  }
}

TEST(DataGenValues, ListsTemplatesAndNullShare) {
  TColParams list = Column("integer");
  list.SetType = stIn;
  list.Variable = {"10", "20", "30"};
  QSet<QString> values;
  Draws(200, [&](TDataGenRandom& r) { values << GenerateValue(list, 0, r, false).toString(); });
  EXPECT_EQ(values, (QSet<QString>{"10", "20", "30"}));
  list.Variable.clear();
  TDataGenRandom rand(5);
  EXPECT_TRUE(GenerateValue(list, 0, rand, false).isNull());

  // Two templates joined by the separator, cut to the column's length; a column without a
  // declared length takes the whole text.
  TColParams templ = Column("character varying", 6);
  templ.SetType = stTemplate;
  templ.Template1 = {"Tokyo"};
  templ.Template2 = {"Chiyoda"};
  templ.TemplateSep = "/";
  EXPECT_EQ(TemplateValue(templ, rand), "Tokyo/");
  templ.Length = 0;
  EXPECT_EQ(TemplateValue(templ, rand), "Tokyo/Chiyoda");
  templ.Template1.clear();
  EXPECT_EQ(TemplateValue(templ, rand), "Chiyoda");

  // A share of 100 makes every value NULL, of any type; a fixed value is part of the statement.
  for (const char* type : {"character varying", "integer", "date"}) {
    TColParams c = Column(type, 10);
    c.SetType = stRandStr;
    c.NullPar = 100;
    EXPECT_TRUE(DrawNull(c, rand)) << type;
    c.SetType = stVar;
    EXPECT_FALSE(DrawNull(c, rand)) << type;
  }
  TColParams half = Column("integer");
  half.SetType = stRandNum;
  half.NullPar = 30;
  int nulls = 0;
  Draws(2000, [&](TDataGenRandom& r) { nulls += DrawNull(half, r) ? 1 : 0; });
  EXPECT_NEAR(nulls, 600, 80);
}

}  // namespace
