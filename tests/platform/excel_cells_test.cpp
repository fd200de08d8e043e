// Typed cells: the streamed new workbook and a template sheet of the automation store every value
// exactly (texts as they are, the empty text as a value, numbers, Booleans, date-time serials
// with their number formats), read back by the independent reader; the streamed file replaces
// its target only once complete; what no sheet can take is refused.
#include "excel_fixture.h"
#include "platform/excel/cellwriter.h"
#include "platform/excel/streambook.h"

#include <memory>
#include <optional>

namespace tvxtest {
namespace {

struct TCase {
  const char* cell;
  std::optional<QString> text;  // as CellText reads it back; nullopt: no cell
  QString type;                 // the cell's type in the file ("n", "b", "str", ...)
  QString format;               // the number format's code ("" for General)
};

// Writes the same values through either writer; the text cells of column B have the text format.
void writeValues(TCellWriter& w) {
  const int text = w.NumberFormat(QStringLiteral("@"));
  const int scale = w.NumberFormat(QStringLiteral("0.00"));
  const int stamp = w.NumberFormat(QStringLiteral("yyyy/mm/dd hh:mm:ss.000\"+09\""));
  const int day = w.NumberFormat(QStringLiteral("yyyy/mm/dd"));
  const int time = w.NumberFormat(QStringLiteral("hh:mm:ss"));
  EXPECT_EQ(w.NumberFormat(QStringLiteral("@")), text);  // the same code, the same handle
  w.SetColumn(2, 30, text);
  w.Text(1, 1, QStringLiteral("plain"), 0);
  w.Text(1, 2, QString(), text);
  w.Text(2, 1, QStringLiteral("a\r\nb\tc"), 0);
  w.Text(2, 2, QStringLiteral("_x0041_ stays _x0041_"), text);
  w.Text(3, 1, QStringLiteral("'apostrophe"), 0);
  w.Text(3, 2, QStringLiteral("=1+2"), text);
  w.Text(4, 1, QStringLiteral("😀 👨‍👩‍👧 日本"), 0);
  w.Text(4, 2, QString(32767, u'あ'), text);
  w.Number(5, 1, 0.1, 0);
  w.Number(5, 2, -1200.5, scale);
  w.Number(5, 3, 1e300, 0);
  w.Boolean(6, 1, true);
  w.Boolean(6, 3, false);
  EXPECT_TRUE(w.DateTime(7, 1, QDate(2024, 2, 29), 45296789, stamp));
  EXPECT_TRUE(w.DateTime(7, 2, QDate(1900, 1, 1), 0, day));
  EXPECT_TRUE(w.DateTime(7, 3, QDate(), 45296000, time));
  EXPECT_FALSE(w.DateTime(8, 1, QDate(1899, 12, 31), 0, day));  // before the date system
  // Row after row: a row's format comes before its cells.
  w.SetRowFormat(9, text);
  w.Text(9, 1, QStringLiteral("row of text"), text);
}

const TCase kCases[] = {
    {"A1", "plain", "", ""},
    {"B1", "", "", "@"},  // type per writer, below
    {"A2", "a\r\nb\tc", "", ""},
    {"B2", "_x0041_ stays _x0041_", "", "@"},
    {"A3", "'apostrophe", "", ""},
    {"B3", "=1+2", "", "@"},
    {"A4", "😀 👨‍👩‍👧 日本", "", ""},
    {"A5", "0.1", "n", ""},
    {"B5", "-1200.5", "n", "0.00"},
    {"C5", "1e+300", "n", ""},
    {"A6", "true", "b", ""},
    {"C6", "false", "b", ""},
    {"A7", "2024-02-29 12:34:56.789+09", "n", "yyyy/mm/dd hh:mm:ss.000\"+09\""},
    {"B7", "1900-01-01", "n", "yyyy/mm/dd"},
    {"C7", "12:34:56.000", "n", "hh:mm:ss"},
    {"A8", std::nullopt, "", ""},
    {"A9", "row of text", "", "@"},
};

QString formatCode(const QJsonObject& book, const QJsonObject& cell) {
  const QJsonObject xf = book.value("xfs").toArray().at(cell.value("s").toInt()).toObject();
  const QString id = xf.value("numFmtId").toString();
  if (id == "0" || id.isEmpty()) return QString();
  if (id == "49") return QStringLiteral("@");
  if (id == "2") return QStringLiteral("0.00");  // a built-in format
  return book.value("numFmts").toObject().value(id).toString();
}

void checkValues(const QJsonObject& book, const QJsonObject& sheet, bool streamed) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.cell);
    const QJsonObject cell = cellOf(sheet, c.cell);
    EXPECT_EQ(CellText(book, cell), c.text);
    if (!c.text) continue;
    QString type = c.type;
    // Texts: inline strings when streamed row after row, shared strings in a template; the empty
    // text, which a string of the file cannot be, as the formula ="" when streamed.
    if (type.isEmpty()) type = streamed ? "inlineStr" : "s";
    if (QString(c.cell) == "B1" && streamed) type = "str";
    EXPECT_EQ(cell.value("t").toString(), type);
    EXPECT_EQ(formatCode(book, cell), c.format);
  }
  EXPECT_EQ(CellText(book, cellOf(sheet, "B4"))->size(), 32767);
  // The text column's width and format, the text row's format.
  bool column = false;
  for (const QJsonValue& v : sheet.value("cols").toArray()) {
    const QJsonObject col = v.toObject();
    if (col.value("min").toString() != "2") continue;
    column = true;
    EXPECT_NEAR(col.value("width").toString().toDouble(), 30.71, 0.01);
    EXPECT_EQ(formatCode(book, {{"s", col.value("style").toString().toInt()}}), "@");
  }
  EXPECT_TRUE(column);
}

TEST(ExcelCells, AStreamedWorkbookStoresEveryValueExactly) {
  const QString file = scratch("streamed.xlsx");
  {
    TStreamWorkbook book(file, QStringLiteral("値"), true);
    writeValues(book);
    book.Save();
  }
  const QJsonObject book = inspect(file);
  EXPECT_EQ(sheetNames(book), QStringList{"値"});
  checkValues(book, sheetOf(book, "値"), true);
}

TEST(ExcelCells, ATemplateSheetStoresEveryValueExactlyAndKeepsItsLook) {
  const QString form = scratch("form.xlsx");
  makeTemplate(form);
  const QString file = scratch("from_form.xlsx");
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorkbook workbook = excel.Workbooks().Open(form);
  TExcelWorksheet sheet = workbook.Worksheets(QStringLiteral("Template"));
  TExcelWorksheet added = workbook.AddWorksheet();
  added.SetName(QStringLiteral("値"));
  writeValues(*added.CellWriter());
  // Into the template's own cells: B4 has a border, C4 a border and a date format.
  const std::unique_ptr<TCellWriter> w = sheet.CellWriter();
  w->Text(4, 2, QStringLiteral("名前"), 0);
  EXPECT_TRUE(w->DateTime(4, 3, QDate(2024, 1, 31), 43200000,
                          w->NumberFormat(QStringLiteral("yyyy/mm/dd hh:mm:ss"))));
  excel.SetDisplayAlerts(false);
  workbook.SaveAs(file);
  excel.Quit();

  const QJsonObject book = inspect(file);
  checkValues(book, sheetOf(book, "値"), false);
  const QJsonObject before = inspect(form);
  auto xfOf = [](const QJsonObject& b, const char* ref) {
    return b.value("xfs")
        .toArray()
        .at(cellOf(sheetOf(b, "Template"), ref).value("s").toInt())
        .toObject();
  };
  for (const char* ref : {"B4", "C4"}) {
    // Each cell keeps its font, fill and border; only the number format is the one given.
    for (const char* part : {"fontId", "fillId", "borderId"})
      EXPECT_EQ(xfOf(book, ref).value(part), xfOf(before, ref).value(part)) << ref << " " << part;
  }
  EXPECT_EQ(CellText(book, cellOf(sheetOf(book, "Template"), "B4")), QString("名前"));
  EXPECT_EQ(CellText(book, cellOf(sheetOf(book, "Template"), "C4")),
            QString("2024-01-31 12:00:00.000"));
  EXPECT_EQ(formatCode(book, cellOf(sheetOf(book, "Template"), "C4")), "yyyy/mm/dd hh:mm:ss");
}

TEST(ExcelCells, AStreamedFileReplacesItsTargetOnlyOnceComplete) {
  const QString folder = scratch("out");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/result.xlsx";
  auto oldContent = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the previous result");
  }
  {
    // Given up before Save (a failure, say): the old file stays, no temporary file is left.
    TStreamWorkbook book(file, QString(), true);
    for (int r = 1; r <= 2000; ++r) book.Text(r, 1, QStringLiteral("row %1").arg(r), 0);
    EXPECT_EQ(oldContent(), "the previous result");
  }
  EXPECT_EQ(oldContent(), "the previous result");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"result.xlsx"});

  {
    TStreamWorkbook book(file, QString(), true);
    book.Number(1, 1, 1, 0);
    book.Number(2, 1, 2, 0);
    // Row after row: an earlier row is refused.
    EXPECT_THROW(book.Number(1, 2, 3, 0), EExcelError);
    // What a cell cannot hold is refused, not cut or dropped silently.
    EXPECT_THROW(book.Text(3, 1, QString(32768, u'x'), 0), EExcelError);
    EXPECT_THROW(book.Number(3, 1, std::nan(""), 0), EExcelError);
    book.Save();
  }
  const QJsonObject book = inspect(file);
  EXPECT_EQ(sheetNames(book), QStringList{"Sheet1"});
  EXPECT_EQ(CellText(book, cellOf(sheetOf(book, "Sheet1"), "A2")), QString("2"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"result.xlsx"});

  // Names no sheet can have, and the old format, are refused before anything is written.
  const struct {
    QString file, sheet, message;
  } refused[] = {
      {folder + "/a.xlsx", "a/b",
       "シート名 'a/b' は使えません: 次の文字は使えません: : \\ / ? * [ ]"},
      {folder + "/a.xlsx", "History", "シート名 'History' は使えません: 予約されている名前です。"},
      {folder + "/a.xls", "", folder + "/a.xls: Excel 97-2003 形式 (.xls) では保存できません。"},
  };
  for (const auto& r : refused) {
    try {
      TStreamWorkbook book(r.file, r.sheet, true);
      ADD_FAILURE() << "accepted " << r.sheet.toStdString();
    } catch (const EExcelError& e) {
      EXPECT_TRUE(e.Message().startsWith(r.message)) << e.Message().toStdString();
    }
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"result.xlsx"});
}

}  // namespace
}  // namespace tvxtest
