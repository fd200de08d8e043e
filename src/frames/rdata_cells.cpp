// The result frame's workbook output: one field's value into one cell, exactly (see
// rdata_cells.h for the rules).
#include "frames/rdata_cells.h"

#include "platform/db/dataset.h"
#include "platform/db/db.h"
#include "platform/excel/cellwriter.h"
#include "platform/excel/xlsxmodel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Field kinds whose sheet column (row) is formatted as text, so that the spreadsheet keeps what
// the user types there as text.
bool IsTextKind(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

bool IsDateTimeKind(TFieldType Type) {
  return Type == ftDate || Type == ftTime || Type == ftTimeStamp || Type == ftTimeStampOffset;
}

// The value of a number's text as the server writes it ("-1200.5", "1e+300", "NaN") when a
// spreadsheet holds it exactly: at most 15 significant digits, finite, not -0, not so small that
// the spreadsheet takes it for 0.
bool SpreadsheetNumber(const char* s, int n, double& value) {
  int i = 0;
  const bool negative = n > 0 && s[0] == '-';
  if (negative) ++i;
  int significant = 0;
  int zeros = 0;  // zeros after the last other digit, significant once another digit follows
  bool leading = true;
  bool digits = false;
  auto scan = [&] {
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      digits = true;
      if (s[i] == '0') {
        if (!leading) ++zeros;
        continue;
      }
      leading = false;
      significant += zeros + 1;
      zeros = 0;
    }
  };
  scan();
  if (i < n && s[i] == '.') {
    ++i;
    scan();
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const int start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  if (i != n || significant > 15) return false;
  const auto result = std::from_chars(s, s + n, value);
  if (result.ec != std::errc() || result.ptr != s + n || !std::isfinite(value)) return false;
  if (value == 0) return !negative;
  return std::fabs(value) >= 1e-307;
}

// Whether the bytes are well-formed UTF-8 (a database of SQL_ASCII sends any bytes as they are
// stored): only then is a text written as its bytes, which read back as the value.
bool WellFormedUtf8(const char* data, int length) {
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  int i = 0;
  while (i < length) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + more >= length) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (int k = 2; k <= more; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += more + 1;
  }
  return true;
}

int Digits(const char* s, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// A date, time or timestamp as the server writes it (ISO: "2024-01-31", "12:34:56.789",
// "2024-01-31 12:34:56.123456+09", "... BC", "infinity"), when a date serial holds it exactly.
struct TDateTimeText {
  QDate date;             // invalid for a time alone
  qint64 msecs = 0;       // of the day
  bool fraction = false;  // the value has milliseconds
  QString offset;         // the zone's offset as written ("+09", "-03:30"); empty for none
};

bool ParseTime(const char* s, int n, TDateTimeText& v) {
  if (n < 8 || s[2] != ':' || s[5] != ':') return false;
  const int h = Digits(s, 2), m = Digits(s + 3, 2), sec = Digits(s + 6, 2);
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  int i = 8;
  int micros = 0;
  if (i < n && s[i] == '.') {
    int count = 0;
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++count) {
      if (count >= 6) return false;
      micros = micros * 10 + (s[i] - '0');
    }
    if (count == 0) return false;
    for (; count < 6; ++count) micros *= 10;
    // A serial keeps milliseconds exactly; finer values stay text.
    if (micros % 1000 != 0) return false;
  }
  if (i < n) {
    if (s[i] != '+' && s[i] != '-') return false;
    // [+-]HH, [+-]HH:MM or [+-]HH:MM:SS
    const int rest = n - i;
    if (rest != 3 && rest != 6 && rest != 9) return false;
    for (int k = i + 1; k < n; ++k) {
      const bool colon = (k - i) % 3 == 0;
      if (colon ? s[k] != ':' : (s[k] < '0' || s[k] > '9')) return false;
    }
    v.offset = QString::fromLatin1(s + i, n - i);
  }
  v.msecs = (qint64(h) * 3600 + m * 60 + sec) * 1000 + micros / 1000;
  v.fraction = micros != 0;
  return true;
}

bool ParseDateTime(TFieldType Type, const char* s, int n, TDateTimeText& v) {
  if (Type == ftTime) return ParseTime(s, n, v);
  // Four-digit years only: a fifth digit is beyond the spreadsheet's last year, " BC" before its
  // first.
  if (n < 10 || s[4] != '-' || s[7] != '-') return false;
  const int y = Digits(s, 4), mo = Digits(s + 5, 2), d = Digits(s + 8, 2);
  if (y < 0 || mo < 0 || d < 0) return false;
  v.date = QDate(y, mo, d);
  if (!v.date.isValid()) return false;
  if (n == 10) return Type == ftDate;
  if (Type == ftDate || s[10] != ' ') return false;
  return ParseTime(s + 11, n - 11, v);
}

// The number format that shows a date-time value (or every value of a column) whole.
QString DateTimeCode(TFieldType Type, const TDateTimeText& v) {
  if (Type == ftDate) return QStringLiteral("yyyy/mm/dd");
  QString code =
      Type == ftTime ? QStringLiteral("hh:mm:ss") : QStringLiteral("yyyy/mm/dd hh:mm:ss");
  if (v.fraction) code += QStringLiteral(".000");
  if (!v.offset.isEmpty()) code += u'"' + v.offset + u'"';
  return code;
}

}  // namespace

TResultCells::TResultCells(TCellWriter& Writer) : writer_(Writer) {}

bool TResultCells::Plan(TDataSet* DataSet, const std::vector<TField*>& Fields,
                        const std::function<bool()>& Go) {
  // What every value of a column allows, as far as the records read so far tell.
  struct TScan {
    const TField* field;
    bool numbers = true;  // every number a spreadsheet number
    bool dates = true;    // every date-time a serial
    bool fraction = false;
    bool offsetSeen = false;
    QString offset{};  // the one offset of every value
  };
  std::vector<TScan> scans;
  for (const TField* f : Fields)
    if (f->IsNumeric() || IsDateTimeKind(f->DataType())) scans.push_back({f});
  bool whole = true;
  if (!scans.empty()) {
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
      if (Go && !Go()) {
        whole = false;
        break;
      }
      for (TScan& scan : scans) {
        if (!scan.numbers || !scan.dates) continue;
        const fd::CellView raw = DataSet->CurrentCell(scan.field->Index());
        if (raw.null) continue;
        if (scan.field->IsNumeric()) {
          double value = 0;
          scan.numbers = SpreadsheetNumber(raw.data, raw.length, value);
          continue;
        }
        TDateTimeText v;
        if (!ParseDateTime(scan.field->DataType(), raw.data, raw.length, v) ||
            !writer_.HoldsDate(v.date)) {
          scan.dates = false;
          continue;
        }
        scan.fraction = scan.fraction || v.fraction;
        if (!scan.offsetSeen) {
          scan.offsetSeen = true;
          scan.offset = v.offset;
        } else if (scan.offset != v.offset) {
          scan.dates = false;  // one format cannot show two offsets
        }
      }
    }
    DataSet->First();
  }
  plans_.clear();
  for (const TField* f : Fields) {
    TColumnPlan plan;
    plan.field = f;
    plan.lineFormat = LineFormat(f);
    const TFieldType type = f->DataType();
    // A decimal of a declared scale shows its digits, as the grid does.
    if ((type == ftBCD || type == ftFMTBcd) && f->Size() > 0)
      plan.numberFormat = Format(QStringLiteral("0.") + QString(f->Size(), u'0'));
    // Texts of the text kinds are the value's bytes, when they came as UTF-8.
    plan.utf8 =
        IsTextKind(type) && type != ftBytes && type != ftVarBytes && DataSet->RowCodec().IsUtf8();
    plans_.push_back(plan);
  }
  for (const TScan& scan : scans) {
    TColumnPlan& plan = *std::find_if(plans_.begin(), plans_.end(),
                                      [&](const TColumnPlan& p) { return p.field == scan.field; });
    if (scan.field->IsNumeric()) {
      plan.kind = scan.numbers ? TCellKind::Value : TCellKind::Text;
    } else if (!scan.dates) {
      plan.kind = TCellKind::Text;
    } else {
      TDateTimeText shape;
      shape.fraction = scan.fraction;
      shape.offset = scan.offset;
      plan.kind = TCellKind::DateTime;
      plan.numberFormat = Format(DateTimeCode(scan.field->DataType(), shape));
    }
  }
  return whole;
}

int TResultCells::Format(const QString& Code) {
  const auto it = formats_.constFind(Code);
  if (it != formats_.cend()) return it.value();
  const int handle = writer_.NumberFormat(Code);
  formats_.insert(Code, handle);
  return handle;
}

int TResultCells::LineFormat(const TField* Field) {
  return IsTextKind(Field->DataType()) ? Format(QStringLiteral("@")) : 0;
}

void TResultCells::Title(int Row, int Column, const QString& Text) {
  WriteText(Row, Column, Text, 0);
}

void TResultCells::WriteText(int Row, int Column, QString Text, int Format) {
  if (Text.size() > xlsx::MaxCellText) {
    // Cut at the cell's limit, never between the two halves of a character.
    qsizetype keep = xlsx::MaxCellText;
    if (Text[keep - 1].isHighSurrogate()) --keep;
    Text.truncate(keep);
    if (cuts_++ == 0) firstCut_ = xlsx::CellName(Row, Column);
  }
  writer_.Text(Row, Column, Text, Format);
}

void TResultCells::Write(int Row, int Column, int Index) {
  const TColumnPlan& plan = plans_[size_t(Index)];
  const TField* Field = plan.field;
  const fd::CellView raw = Field->DataSet()->CurrentCell(Field->Index());
  if (raw.null) return;
  const TFieldType type = Field->DataType();
  if (type == ftBoolean) {
    writer_.Boolean(Row, Column, Field->AsBoolean());
    return;
  }
  if (Field->IsNumeric()) {
    double value = 0;
    if (plan.kind != TCellKind::Text && SpreadsheetNumber(raw.data, raw.length, value)) {
      writer_.Number(Row, Column, value, plan.numberFormat);
      return;
    }
    writer_.TextUtf8(Row, Column, raw.data, raw.length, 0);
    return;
  }
  if (IsDateTimeKind(type)) {
    TDateTimeText v;
    if (plan.kind == TCellKind::DateTime && ParseDateTime(type, raw.data, raw.length, v) &&
        writer_.DateTime(Row, Column, v.date, v.msecs, plan.numberFormat))
      return;
    WriteText(Row, Column, Field->AsString(), 0);
    return;
  }
  if (type == ftBlob) {
    // The server's hex text, as psql shows it.
    WriteText(Row, Column, QStringLiteral("\\x") + QString::fromLatin1(Field->AsBytes().toHex()),
              0);
    return;
  }
  // A text that fits a cell in bytes fits it in characters: it goes as it came.
  if (plan.utf8 && raw.length <= xlsx::MaxCellText && WellFormedUtf8(raw.data, raw.length)) {
    writer_.TextUtf8(Row, Column, raw.data, raw.length, plan.lineFormat);
    return;
  }
  WriteText(Row, Column, Field->AsString(), plan.lineFormat);
}
