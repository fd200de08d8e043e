// The SQL window: bind variables, asked for in the grid beside the editor and converted by the
// type chosen for each.
#include "sqltools/fsql.h"

#include "controls/qogrid.h"
#include "platform/db/fdparams.h"
#include "platform/exceptions.h"
#include "platform/formatsettings.h"
#include "platform/ui/colors.h"
#include "sqltools/sqleditorparts.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QSplitter>

#include <limits>

namespace {

// Turns what the user types in a grid of name, value and type into the parameters of a statement.
// ApplyBindVariables lays the grid out for the statement's parameters and ends the run with Abort
// when the layout had to change, so the user can fill it in; the next run finds it unchanged and
// binds row by row. A type name leads through BindTypeToFieldType to a field type, and that to one
// of the converters, which throw on text they can't read. After execution WriteBackParams puts the
// parameters' values back into the same rows.
const QString kHeaderName = QStringLiteral("バインド変数名");
const QString kHeaderValue = QStringLiteral("値");
const QString kHeaderType = QStringLiteral("型");

// Since it never returns, the converters can call it in a condition and carry on with a valid
// result below. The message quotes the value as typed, before trimming.
[[noreturn]] void ConversionError(const QString& Value, const QString& What) {
  throw Exception(QStringLiteral("'%1' は有効な%2ではありません。").arg(Value, What));
}

qint64 ToInteger(const QString& Value, qint64 Min, qint64 Max) {
  bool ok = false;
  const qint64 n = Value.trimmed().toLongLong(&ok, 10);
  if (!ok || n < Min || n > Max) ConversionError(Value, QStringLiteral("整数値"));
  return n;
}

// The words are tried first, without regard to case, then an integer, where nonzero means true:
// "2" gives true and "0" false. Other text, such as "y" or "1.5", is refused.
bool ToBoolean(const QString& Value) {
  const QString v = Value.trimmed().toLower();
  if (v == QLatin1String("true") || v == QLatin1String("t") || v == QLatin1String("yes") ||
      v == QLatin1String("on"))
    return true;
  if (v == QLatin1String("false") || v == QLatin1String("f") || v == QLatin1String("no") ||
      v == QLatin1String("off"))
    return false;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  if (!ok) ConversionError(Value, QStringLiteral("ブール値"));
  return n != 0;
}

// A number is checked, then bound with the digits as typed: numeric values keep every digit.
QString ToFloatText(const QString& Value) {
  bool ok = false;
  // The C locale makes the point the decimal sign whatever the desktop uses. The double only
  // proves that the text is a number and is dropped, so "1.50" is bound as "1.50".
  QLocale::c().toDouble(Value.trimmed(), &ok);
  if (!ok) ConversionError(Value, QStringLiteral("浮動小数点値"));
  return Value.trimmed();
}

// Dates and times in the program's run-time formats, or in the ISO form.
QDate ToDate(const QString& Value) {
  const QString v = Value.trimmed();
  // The run-time format has precedence, so a text that fits both forms is read by the user's own
  // order of day and month.
  QDate d = QDate::fromString(v, FormatSettings.ShortDateFormat);
  if (!d.isValid()) d = QDate::fromString(v, Qt::ISODate);
  if (!d.isValid()) ConversionError(Value, QStringLiteral("日付"));
  return d;
}

QTime ToTime(const QString& Value) {
  const QString v = Value.trimmed();
  QTime t = QTime::fromString(v, FormatSettings.LongTimeFormat);
  if (!t.isValid()) t = QTime::fromString(v, Qt::ISODateWithMs);
  if (!t.isValid()) t = QTime::fromString(v, Qt::ISODate);
  if (!t.isValid()) ConversionError(Value, QStringLiteral("時刻"));
  return t;
}

QDateTime ToDateTime(const QString& Value) {
  const QString v = Value.trimmed();
  QDateTime dt = QDateTime::fromString(
      v, FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat);
  // A date alone is accepted and gets the time 00:00:00.
  if (!dt.isValid()) dt = QDateTime::fromString(v, FormatSettings.ShortDateFormat);
  if (!dt.isValid()) dt = QDateTime::fromString(v, Qt::ISODateWithMs);
  // The ISO form joins date and time with a "T"; this lets "2024-01-31 10:20:30" be read as
  // "2024-01-31T10:20:30".
  if (!dt.isValid()) dt = QDateTime::fromString(QString(v).replace(u' ', u'T'), Qt::ISODateWithMs);
  if (!dt.isValid()) ConversionError(Value, QStringLiteral("日付および時刻"));
  return dt;
}

void SetParamValue(TFDParam& Param, TFieldType Type, const QString& Value, bool Array) {
  if (Array) {
    // An array value is an array literal; the server reads it by the statement's types.
    Param.SetValue(Value);
    return;
  }
  switch (Type) {
    case ftSmallint:
    case ftInteger:
      Param.SetValue(int(ToInteger(Value, std::numeric_limits<qint32>::min(),
                                   std::numeric_limits<qint32>::max())));
      break;
    // ftLongWord stands for the three serial names in the type table, bigserial among them, so it
    // needs the 64-bit range too.
    case ftLargeint:
    case ftLongWord:
      Param.SetValue(
          ToInteger(Value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
      break;
    case ftBoolean:
      Param.SetValue(ToBoolean(Value));
      break;
    case ftFloat:
      Param.SetValue(ToFloatText(Value));
      break;
    case ftDate:
      Param.SetValue(ToDate(Value));
      break;
    case ftTime:
      Param.SetValue(ToTime(Value));
      break;
    case ftTimeStamp:
      Param.SetValue(ToDateTime(Value));
      break;
    default:
      Param.SetValue(Value);
      break;
  }
}

}  // namespace

// Looks up the element type: "integer[]" loses its last two characters and is found as "integer".
// The comparison is exact and minds case. An unlisted name falls back to ftString, and only Known,
// which may be null, tells that apart from a real text type.
TFieldType BindTypeToFieldType(const QString& TypeName, bool* Known) {
  QString name = TypeName;
  if (name.contains(QLatin1String("[]"))) name.chop(2);
  struct TEntry {
    const char* name;
    TFieldType type;
  };
  static const TEntry table[] = {
      {"smallint", ftSmallint},
      {"integer", ftInteger},
      {"bigint", ftLargeint},
      {"numeric", ftFloat},
      {"real", ftFloat},
      {"double precision", ftFloat},
      {"smallserial", ftLongWord},
      {"serial", ftLongWord},
      {"bigserial", ftLongWord},
      {"char", ftString},
      {"varchar", ftString},
      {"character", ftString},
      {"character varying", ftString},
      {"text", ftString},
      {"time(6) without time zone", ftTime},
      {"timestamp(6) without time zone", ftTimeStamp},
      {"date", ftDate},
      {"boolean", ftBoolean},
  };
  for (const TEntry& e : table)
    if (name == QLatin1String(e.name)) {
      if (Known) *Known = true;
      return e.type;
    }
  if (Known) *Known = false;
  return ftString;
}

// Offers only the types of the owner's list that BindTypeToFieldType knows. Array names pass as
// well and keep their "[]", which SetBindParamValue later looks for.
QStringList BindTypeNames(TfrmObject* Owner, int ObjType) {
  QStringList all;
  Owner->GetDataType(all, ObjType);
  QStringList names;
  for (const QString& name : all) {
    bool known = false;
    BindTypeToFieldType(name, &known);
    if (known) names.append(name);
  }
  return names;
}

void SetUpBindGrid(TqoStringGrid* Grid, std::function<QStringList()> TypeNames) {
  Grid->SetColCount(3);
  Grid->SetRowCount(2);
  Grid->SetFixedCols(0);
  Grid->SetFixedRows(1);
  Grid->SetEditStyles(2, gePickList);
  // The type names are asked for when the pick list needs them, not while the grid is being set
  // up.
  Grid->OnGetPickListitems = [TypeNames = std::move(TypeNames)](int ACol, int, QStringList& Items) {
    if (ACol == 2) Items = TypeNames();
  };
  // goEditing holds for the whole grid, so it is switched with each cell selected: off in the name
  // column, on in the other two.
  Grid->OnSelectCell = [Grid](TCustomGrid*, int ACol, int, bool&) {
    TGridOptions options = Grid->Options();
    if (ACol == 0)
      options -= goEditing;
    else
      options += goEditing;
    Grid->SetOptions(options);
  };
  // No column is fixed, so the name cells are painted here in the button colour to show that they
  // can't be edited.
  Grid->OnDrawCell = [Grid](TCustomGrid*, int ACol, int ARow, const QRect& Rect, TGridDrawState) {
    if (ACol != 0 || ARow < Grid->FixedRows()) return;
    QPainter* canvas = Grid->Canvas();
    if (!canvas) return;
    canvas->fillRect(Rect, ToQColor(clBtnFace));
    canvas->setPen(ToQColor(clWindowText));
    canvas->drawText(Rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     Grid->Cells(ACol, ARow));
  };
}

void SetBindParamValue(TFDParam& Param, const QString& TypeName, const QString& Value) {
  const TFieldType type = BindTypeToFieldType(TypeName);
  Param.ParamType = ptInputOutput;
  Param.DataType = type;
  // The size leaves room for the value and one more character, with 255 as the least: 10
  // characters give 255, 300 give 301.
  Param.Size = qMax(int(Value.size()) + 1, 255);
  SetParamValue(Param, type, Value, TypeName.contains(QLatin1String("[]")));
}

void TfrmSQL::SetParamGridVisible(bool Visible) {
  grdParam->setVisible(Visible);
}

void TfrmSQL::ApplyBindVariables(TFDParams& Params) {
  const int count = Params.Count();
  if (count == 0) {
    SetParamGridVisible(false);
    return;
  }
  bool changed = false;
  // isHidden tells whether the grid itself was hidden, not whether it can be seen at the moment. A
  // grid shown for the first time counts as changed even if its names still match.
  if (grdParam->isHidden()) {
    // The grid gets a third of the panel: a width of 900 gives it 300, and each of its three
    // columns 98.
    const int width = pnlSQL->width() / 3;
    splParam->setSizes({qMax(1, splParam->width() - width), width});
    for (int c = 0; c < 3; ++c) grdParam->SetColWidths(c, width / 3 - 2);
    changed = true;
  }
  if (grdParam->RowCount() != count + 1) {
    grdParam->SetRowCount(count + 1);
    changed = true;
  }
  grdParam->SetHeader({kHeaderName, kHeaderValue, kHeaderType});
  // Row 0 holds the titles, so row k belongs to parameter k - 1.
  for (int k = 1; k <= count; ++k) {
    const QString name = Params[k - 1].Name();
    if (grdParam->Cells(0, k) != name) {
      // A value typed for another name must not be bound to this one, so it is cleared. The type
      // cell keeps its choice.
      changed = true;
      grdParam->SetCells(1, k, QString());
    }
    grdParam->SetCells(0, k, name);
  }
  grdParam->SetFixedRows(1);
  grdParam->SetCol(1);
  grdParam->SetRow(1);
  SetParamGridVisible(true);
  if (changed) {
    ShowMainStatus(QStringLiteral("バインド変数値を入力して下さい。"));
    // Abort leaves by EAbort, so nothing below is bound. ExecuteStatement catches it and marks the
    // run as stopped, without an error message.
    Abort();
  }
  for (int k = 1; k <= count; ++k)
    SetBindParamValue(Params[k - 1], grdParam->Cells(2, k), grdParam->Cells(1, k));
}

void TfrmSQL::WriteBackParams(const TFDParams& Params) {
  // The grid's row count, which includes the title row, is a second limit, so no row is written
  // that the grid doesn't have.
  for (int k = 1; k <= Params.Count() && k < grdParam->RowCount(); ++k)
    grdParam->SetCells(1, k, Params[k - 1].AsString());
}

QStringList TfrmSQL::BindTypeList() {
  if (!FTypeListBuilt) {
    TfrmObject* owner = OwnerForm();
    // Without an owner the list stays unbuilt and the flag unset, so a later call tries again.
    if (!owner) return {};
    L_tstrTypLst = BindTypeNames(owner, ObjType());
    FTypeListBuilt = true;
  }
  return L_tstrTypLst;
}
