// The result-data frame: how the grids draw values by field kind, the stripes, and the texts of
// date and time fields in the program's date and time formats.
#include "frames/rdata.h"

#include "controls/qodbgrid.h"
#include "platform/db/db.h"
#include "platform/db/fieldsize.h"
#include "platform/formatsettings.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"

#include <QPainter>

namespace {

// Odd records of a striped grid: light yellow.
const QColor kStripe(0xFF, 0xFF, 0xCC);
const QColor kNull(Qt::blue);
const QString kNullText = QStringLiteral("(NULL)");

bool IsDateKind(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp ||
         t == ftTimeStampOffset;
}

// The text of a date or time value in the program's formats; a value the formats cannot hold
// (infinity, a date before Christ) keeps the server's text.
QString DateText(const TField* Field, const QString& ServerText) {
  QDateTime value;
  try {
    value = Field->AsDateTime();
  } catch (const std::exception&) {
    return ServerText;
  }
  switch (Field->DataType()) {
    case ftDate:
      return value.date().toString(FormatSettings.ShortDateFormat);
    case ftTime:
      // 24:00:00, the end of a day, is no time of day: read as the next day's start, it would
      // show and copy as 00:00:00, another value.
      if (value.date() != QDate(1899, 12, 30)) return ServerText;
      return value.time().toString(FormatSettings.LongTimeFormat);
    default:
      // Date and time; a value at midnight shows its date alone.
      if (value.time() == QTime(0, 0)) return value.date().toString(FormatSettings.ShortDateFormat);
      return value.toString(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat);
  }
}

// Reads a text typed in the program's formats; other texts go to the server as typed, which
// knows every form of its types ("2024-01-31", "today", "infinity" ...).
void SetDateText(TField* Field, const QString& Text) {
  const QString t = Text.trimmed();
  if (t.isEmpty()) return Field->Clear();
  const QString dateFormat = FormatSettings.ShortDateFormat;
  const QString timeFormat = FormatSettings.LongTimeFormat;
  switch (Field->DataType()) {
    case ftDate: {
      QDate d = QDate::fromString(t, dateFormat);
      if (!d.isValid()) d = QDateTime::fromString(t, dateFormat + u' ' + timeFormat).date();
      if (d.isValid()) return Field->SetAsString(d.toString(QStringLiteral("yyyy-MM-dd")));
      break;
    }
    case ftTime: {
      const QTime time = QTime::fromString(t, timeFormat);
      if (time.isValid()) return Field->SetAsString(time.toString(QStringLiteral("HH:mm:ss.zzz")));
      break;
    }
    default: {
      QDateTime dt = QDateTime::fromString(t, dateFormat + u' ' + timeFormat);
      if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, dateFormat);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
      }
      // Without a zone: the server reads it in the session's time zone, the one it showed.
      if (dt.isValid())
        return Field->SetAsString(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
      break;
    }
  }
  Field->SetAsString(Text);
}

}  // namespace

QString FieldValueText(const TField* Field) {
  if (Field->DataType() == ftBlob) return Field->DisplayText();
  return Field->Text();
}

void TfraData::InstallDisplayTexts(TDataSet* DataSet) {
  for (const auto& f : DataSet->Fields()) {
    if (!IsDateKind(f->DataType())) continue;
    f->OnGetText = [](TField* Field, QString& Text, bool) {
      if (!Field->IsNull()) Text = DateText(Field, Text);
    };
    f->OnSetText = [](TField* Field, const QString& Text) { SetDateText(Field, Text); };
  }
}

// ---- drawing ----

bool TfraData::DrawStripe(TqoDBGridBase* Grid) const {
  if (!AppOption.AddStripe) return false;
  const TBookmark record = qryData->ReadBookmark();
  if (!record.isEmpty() && Grid->SelectedRows()->IndexOf(record) >= 0) return false;
  return (qryData->ReadPosition() + 1) % 2 == 1;
}

namespace {

void DrawLeft(TqoDBGridBase* Grid, const QRect& Rect, const QString& Text) {
  Grid->DrawCellText(Rect, 2, 2, Text, taLeftJustify);
}

// Right-aligned: 2 pixels between the text and the cell's right edge.
void DrawRight(TqoDBGridBase* Grid, const QRect& Rect, const QString& Text) {
  Grid->DrawCellText(Rect, 2, 2, Text, taRightJustify);
}

void DrawNull(TqoDBGridBase* Grid, const QRect& Rect, bool Right) {
  Grid->Canvas()->setPen(kNull);
  if (Right)
    DrawRight(Grid, Rect, kNullText);
  else
    DrawLeft(Grid, Rect, kNullText);
}

// The text of a value in the transposed grid's left and right modes: a long value's start and
// size, never the whole value.
QString CellValueText(const TField* Field) {
  if (Field->DataType() == ftBlob) return Field->DisplayText();
  if (fd::IsLongValue(Field)) return LongValueText(Field);
  return Field->Text();
}

// A byte string as hexadecimal digits, two per byte.
QString HexText(const TField* Field) {
  return StringToHex(Field->AsString(), int(Field->AsBytes().size()));
}

// Whether DrawByKind draws the value of Field itself; for the other kinds the grid's own
// drawing stays.
bool DrawnByKind(const TField* Field) {
  switch (Field->DataType()) {
    case ftOraBlob:
    case ftOraClob:
      return true;
    default:
      break;
  }
  if (Field->IsNull()) return true;
  switch (Field->DataType()) {
    case ftInteger:
    case ftFloat:
    case ftBCD:
    case ftLargeint:
    case ftBytes:
    case ftVarBytes:
    case ftMemo:
    case ftWideMemo:
    case ftLongWord:
      return true;
    default:
      return false;
  }
}

// The vertical grid's rules; also the transposed grid's in mode 0.
void DrawByKind(TqoDBGridBase* Grid, const QRect& Rect, const TField* Field) {
  if (!DrawnByKind(Field)) return;  // the grid's own drawing stays
  switch (Field->DataType()) {
    case ftOraBlob:
    case ftOraClob:
      return DrawLeft(Grid, Rect, Field->DisplayText().toUpper());
    default:
      break;
  }
  if (Field->IsNull()) return DrawNull(Grid, Rect, false);
  switch (Field->DataType()) {
    case ftInteger:
    case ftFloat:
    case ftBCD:
    case ftLargeint: {
      QString text = Field->DisplayText();
      if (text.startsWith(u'.')) text.prepend(u'0');
      return DrawRight(Grid, Rect, text);
    }
    case ftBytes:
    case ftVarBytes:
      return DrawLeft(Grid, Rect, HexText(Field));
    case ftMemo:
    case ftWideMemo:
    case ftLongWord:
      return DrawLeft(Grid, Rect,
                      fd::IsLongValue(Field) ? LongValueText(Field) : Field->AsString());
    default:
      return;
  }
}

// Whether the transposed grid's rules in the current show mode draw the value of Field.
bool DrawnInShowMode(const TField* Field) {
  const TFieldType type = Field->DataType();
  if (type == ftBytes || type == ftOraBlob || type == ftOraClob) return true;
  return AppOption.DataShowMode > 0 || DrawnByKind(Field);
}

}  // namespace

// A cell the handler paints over wholly is not drawn by the grid first: every text of a cell
// costs its shaping, and a screenful of cells drawn two or three times over is what the user
// waits for before the first rows show.
bool TfraData::DrawsCell(TqoDBGridBase* Grid, const TField* Field) const {
  if (!Field || Grid->FieldCount() == 0) return false;
  if (DrawStripe(Grid)) return true;
  return Grid == grdData1 ? DrawnByKind(Field) : DrawnInShowMode(Field);
}

void TfraData::grdData1DrawColumnCell(const QRect& Rect, TColumn* Column) {
  QPainter* canvas = grdData1->Canvas();
  TField* field = Column ? Column->Field() : nullptr;
  if (grdData1->FieldCount() == 0 || !canvas || !field) return;
  if (DrawStripe(grdData1)) {
    canvas->setBrush(kStripe);
    canvas->setPen(QColor(Qt::black));
    // A value drawn by its kind fills the cell with the stripe itself.
    if (!DrawnByKind(field)) grdData1->DefaultDrawColumnCell(Rect, Column->Index(), Column, {});
  }
  DrawByKind(grdData1, Rect, field);
}

void TfraData::grdData2DrawRowCell(const QRect& Rect, TRow* Row) {
  QPainter* canvas = grdData2->Canvas();
  TField* field = Row ? Row->Field() : nullptr;
  if (grdData2->FieldCount() == 0 || !canvas || !field) return;
  if (DrawStripe(grdData2)) {
    canvas->setBrush(kStripe);
    canvas->setPen(QColor(Qt::black));
    if (!DrawnInShowMode(field)) grdData2->DefaultDrawRowCell(Rect, Row->Index(), Row, {});
  }
  const int mode = AppOption.DataShowMode;
  const TFieldType type = field->DataType();
  if (type == ftBytes || type == ftOraBlob || type == ftOraClob) {
    const QString text = field->DisplayText().toUpper();
    return mode > 1 ? DrawRight(grdData2, Rect, text) : DrawLeft(grdData2, Rect, text);
  }
  if (mode <= 0) return DrawByKind(grdData2, Rect, field);
  if (field->IsNull()) return DrawNull(grdData2, Rect, mode > 1);
  if (type == ftVarBytes) return DrawLeft(grdData2, Rect, HexText(field));
  if (mode == 1) return DrawLeft(grdData2, Rect, CellValueText(field));
  DrawRight(grdData2, Rect, CellValueText(field));
}
