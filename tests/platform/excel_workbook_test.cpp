// The spreadsheet automation's workbooks: values written, saved and read back (by the automation
// and by an independent reader), saving safely, alerts, and the life of an application instance.
#include "excel_fixture.h"
#include "platform/ui/messagebox.h"
#include "support/prompts.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <sys/resource.h>
#include <csignal>

using namespace tvxtest;

namespace {

// Records what would have been opened with the desktop's default application.
class TOpenRecorder : public QObject {
  Q_OBJECT
 public:
  // Paths are kept in order of arrival, so comparing the whole list also shows a file opened
  // twice.
  QStringList Opened;
 public slots:
  // QDesktopServices finds this by its name, "open", through the meta-object system. It therefore
  // has to stay a slot of a Q_OBJECT class, and the .moc file has to be included at the end.
  void open(const QUrl& url) { Opened << url.toLocalFile(); }
};

// Gives a running instance with one workbook of one sheet. The sheet count is set before Add
// because it applies to workbooks made afterwards. With alerts off, replacing a file or deleting a
// sheet asks nothing. The caller ends the instance with Quit.
TExcelApplication newApplication() {
  TExcelApplication excel = TExcelApplication::Create();
  excel.SetSheetsInNewWorkbook(1);
  excel.SetDisplayAlerts(false);
  excel.Workbooks().Add();
  return excel;
}

// 32767 characters is the most a cell can hold, and one more is refused in the array test. Each of
// these characters takes three bytes in UTF-8, so a limit counted in bytes would show up here.
QString longText() {
  return QString(32767, u'長');
}

}  // namespace

// One table drives three passes: the values are written and saved, read by a second instance, then
// compared with what the independent reader finds in the file.
TEST(ExcelWorkbook, ValuesRoundTripThroughTheFileAndAnIndependentReader) {
  TExcelApplication excel = newApplication();
  TExcelWorksheet sheet = excel.ActiveSheet();
  EXPECT_EQ(sheet.Name(), "Sheet1");
  struct Case {
    const char* ref;
    QVariant value;
    // Differs from the value written where the cell loses a distinction: the integer 42 returns as
    // the double 42.0, and a local date-time returns with the same clock time in UTC.
    QVariant readBack;      // through the automation, after the save
    const char* type;       // the cell type in the file
    // Null means that the file must hold the same text as readBack.
    const char* fileValue;  // what the file holds (text of <v>, or the string)
  };
  // Each part can be lost in XML: line ends get normalised, \x01 is not allowed in XML 1.0, and
  // the literal _x0041_ looks like the file format's own escape for "A" and must not come back as
  // that letter.
  const QString tricky = QStringLiteral("タブ\t改行\r\n終わり\x01 _x0041_ <&> ");
  // Dates are stored as day numbers and times as fractions of a day: noon adds .5 and 6:00 is
  // 0.25. The date system counts a 29 February 1900 that never existed, so 28 February is 59 and 1
  // March is 61. A leading apostrophe marks text and is dropped, while a string starting with "="
  // stays a string and does not become a formula.
  const Case cases[] = {
      {"A1", QStringLiteral("日本語のテキスト"), QStringLiteral("日本語のテキスト"), "s",
       "日本語のテキスト"},
      {"A2", 42, 42.0, "n", "42"},
      {"A3", -1234.5678, -1234.5678, "n", "-1234.5678"},
      {"A4", QDate(2024, 1, 2), QDate(2024, 1, 2), "n", "45293"},
      {"A5", QDateTime(QDate(2024, 1, 2), QTime(12, 0)),
       QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC), "n", "45293.5"},
      {"A6", QTime(6, 0), QTime(6, 0), "n", "0.25"},
      {"A7", QDate(1900, 2, 28), QDate(1900, 2, 28), "n", "59"},
      {"A8", QDate(1900, 3, 1), QDate(1900, 3, 1), "n", "61"},
      // Before the first day of the date system: kept as text.
      {"A9", QDate(1899, 12, 1), QStringLiteral("1899-12-01"), "s", "1899-12-01"},
      {"A10", true, true, "b", "1"},
      {"A11", tricky, tricky, "s", nullptr},
      {"A12", QStringLiteral("'0123"), QStringLiteral("0123"), "s", "0123"},
      {"A13", QStringLiteral("=SUM(A2:A3)"), QStringLiteral("=SUM(A2:A3)"), "s", "=SUM(A2:A3)"},
      {"A14", longText(), longText(), "s", nullptr},
      {"A15", QStringLiteral("  前後に空白  "), QStringLiteral("  前後に空白  "), "s",
       "  前後に空白  "},
  };
  for (const Case& c : cases) sheet.Range(c.ref).SetValue(c.value);
  sheet.Range("A16").SetValue(QStringLiteral("消える"));
  // An invalid QVariant empties the cell. A16 must then be missing from the file altogether, and
  // the sheet's dimension must end at A15.
  sheet.Range("A16").SetValue(QVariant());

  const QString file = scratch("values.xlsx");
  excel.ActiveWorkbook().SaveAs(file);
  excel.Quit();

  // A second instance opens the file, so the values compared come from the disk and not from the
  // first instance's memory.
  TExcelApplication again = TExcelApplication::Create();
  TExcelWorksheet read = again.Workbooks().Open(file).ActiveSheet();
  for (const Case& c : cases) EXPECT_EQ(read.Range(c.ref).Value(), c.readBack) << c.ref;
  EXPECT_FALSE(read.Range("A16").Value().isValid());
  again.Quit();

  const QJsonObject book = inspect(file);
  const QJsonObject s = sheetOf(book, "Sheet1");
  for (const Case& c : cases) {
    const QJsonObject cell = cellOf(s, c.ref);
    EXPECT_EQ(cell.value("t").toString(), c.type) << c.ref;
    const QString expected = c.fileValue ? QString::fromUtf8(c.fileValue) : c.readBack.toString();
    EXPECT_EQ(cell.value("v").toString(), expected) << c.ref;
  }
  EXPECT_FALSE(s.value("cells").toObject().contains("A16"));
  // Dates take the built-in date formats, texts none.
  const QJsonArray xfs = book.value("xfs").toArray();
  // Follows a cell's style index "s" into the xfs table to its number format. A cell without "s"
  // gives index 0, the first entry.
  auto numFmt = [&](const char* ref) {
    return xfs.at(cellOf(s, ref).value("s").toInt()).toObject().value("numFmtId").toString();
  };
  EXPECT_EQ(numFmt("A4"), "14");
  EXPECT_EQ(numFmt("A5"), "22");
  EXPECT_EQ(numFmt("A6"), "21");
  EXPECT_EQ(numFmt("A1"), "0");
  EXPECT_EQ(s.value("dimension").toString(), "A1:A15");
}

TEST(ExcelWorkbook, ArraysGoIntoRangesWholeOrNotAtAll) {
  TExcelApplication excel = newApplication();
  TExcelWorksheet sheet = excel.ActiveSheet();
  // Array indices start at 0 and cell indices at 1: grid(0, 0) lands in Cells(5, 2), which is B5,
  // and grid(1, 2) in D6. Elements never assigned stay invalid and read back as empty cells.
  TExcelArray grid(2, 3);
  grid(0, 0) = 1;
  grid(0, 1) = QStringLiteral("二");
  grid(1, 2) = QDate(2020, 2, 29);
  sheet.Range(sheet.Cells(5, 2), sheet.Cells(6, 4)).SetValue(grid);
  const TExcelArray back = sheet.Range("B5:D6").Values();
  EXPECT_EQ(back(0, 0), 1.0);
  EXPECT_EQ(back(0, 1), QStringLiteral("二"));
  EXPECT_FALSE(back(1, 0).isValid());
  EXPECT_EQ(back(1, 2), QDate(2020, 2, 29));

  // A value no cell can hold, or an array smaller than the range: nothing is written.
  TExcelArray bad(1, 2);
  // The good value comes first on purpose: writing cell by cell would fill A1 before B1 is
  // refused, so every element has to be checked before the first is written.
  bad(0, 0) = QStringLiteral("先に書かれない");
  bad(0, 1) = longText() + u'!';
  EXPECT_THROW(sheet.Range("A1:B1").SetValue(bad), EExcelError);
  EXPECT_FALSE(sheet.Range("A1").Value().isValid());
  EXPECT_THROW(sheet.Range("A1:C1").SetValue(TExcelArray(1, 2)), EExcelError);
  EXPECT_THROW(sheet.Cells(0, 1), EExcelError);
  // 16384 is the last column, so this is one past the edge.
  EXPECT_THROW(sheet.Cells(1, 16385), EExcelError);
  EXPECT_THROW(sheet.Range("A1").SetValue(std::nan("")), EExcelError);
  excel.Quit();
}

TEST(ExcelWorkbook, PasteSpecialReadsClipboardTextLikeTheApplication) {
  TExcelApplication excel = newApplication();
  TExcelWorksheet sheet = excel.ActiveSheet();
  // The format has to be set before the paste, because it decides whether a field is converted or
  // kept as text.
  sheet.Columns(2).SetNumberFormat("@");
  // Tabs separate fields, and both \r\n and a bare \n end a row. Inside quotes, tabs and line
  // breaks belong to the field and a doubled quote stands for one. The four rows of three fields
  // fill A3:C6.
  QGuiApplication::clipboard()->setText(
      "1.5\t007\t\"tab\there\"\r\n"
      "007\t1.5\t\"line\nbreak \"\"quoted\"\"\"\n"
      "2024-01-02\t12345678901234567\t'apostrophe\n"
      "2024/01/02 10:30:00\t08:15\t-0.25e2\r\n");
  sheet.Cells(3, 1).PasteSpecial();
  const TExcelArray v = sheet.Range("A3:C6").Values();
  // Column B has the text format: everything stays text there.
  EXPECT_EQ(v(0, 0), 1.5);
  EXPECT_EQ(v(0, 1), QStringLiteral("007"));
  EXPECT_EQ(v(0, 2), QStringLiteral("tab\there"));
  EXPECT_EQ(v(1, 0), QStringLiteral("007"));  // a number would lose the zeros
  EXPECT_EQ(v(1, 1), QStringLiteral("1.5"));
  EXPECT_EQ(v(1, 2), QStringLiteral("line\nbreak \"quoted\""));
  EXPECT_EQ(v(2, 0), QDate(2024, 1, 2));
  // This number is odd and above 2^53, so a double could not hold it exactly; as text it keeps
  // every digit.
  EXPECT_EQ(v(2, 1), QStringLiteral("12345678901234567"));
  // Unlike SetValue, which drops a leading apostrophe, pasting keeps it as part of the text.
  EXPECT_EQ(v(2, 2), QStringLiteral("'apostrophe"));
  EXPECT_EQ(v(3, 0), QDateTime(QDate(2024, 1, 2), QTime(10, 30), Qt::UTC));
  EXPECT_EQ(v(3, 1), QStringLiteral("08:15"));
  EXPECT_EQ(v(3, 2), -25.0);
  // The line break after the last row does not start a fifth one.
  EXPECT_FALSE(sheet.Cells(7, 1).Value().isValid());
  EXPECT_EQ(sheet.Cells(3, 2).NumberFormat(), "@");
  // Values written into the text format become the text they would show.
  const std::pair<QVariant, QString> shown[] = {
      {42, "42"},
      {-0.125, "-0.125"},
      {true, "TRUE"},
      {QDate(2024, 5, 6), "2024/5/6"},
      {QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), "2024/5/6 7:08:09"},
      {QTime(23, 59), "23:59:00"}};
  for (const auto& [value, text] : shown) {
    sheet.Cells(10, 2).SetValue(value);
    EXPECT_EQ(sheet.Cells(10, 2).Value(), QVariant(text)) << text.toStdString();
    EXPECT_EQ(sheet.Cells(10, 2).NumberFormat(), "@");
  }
  excel.Quit();
}

TEST(ExcelWorkbook, ColumnWidthsAreKeptInCharacters) {
  TExcelApplication excel = newApplication();
  TExcelWorksheet sheet = excel.ActiveSheet();
  sheet.Columns(5).SetColumnWidth(100);
  // A width of 0 hides the column, which the file records as hidden="1".
  sheet.Columns(2).SetColumnWidth(0);
  EXPECT_DOUBLE_EQ(sheet.Columns(5).ColumnWidth(), 100);
  EXPECT_DOUBLE_EQ(sheet.Columns(1).ColumnWidth(), 8.43);
  EXPECT_THROW(sheet.Columns(1).SetColumnWidth(256), EExcelError);
  const QString file = scratch("widths.xlsx");
  excel.ActiveWorkbook().SaveAs(file);
  excel.Quit();
  const QJsonArray cols = sheetOf(inspect(file), "Sheet1").value("cols").toArray();
  // Only columns given a width are listed, in column order: B comes first although E was set
  // before it.
  ASSERT_EQ(cols.size(), 2);
  EXPECT_EQ(cols[0].toObject().value("hidden").toString(), "1");
  EXPECT_EQ(cols[1].toObject().value("min").toString(), "5");
  // The width in the file includes the cell's padding, so 100 characters are stored as 100 +
  // 182/256.
  EXPECT_EQ(cols[1].toObject().value("width").toString(), "100.7109375");
}

TEST(ExcelWorkbook, AFailedSaveLeavesNoPartialFileAndKeepsTheOldOne) {
  const QString folder = scratch("out");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/report.xlsx";
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous report");
  }
  TExcelApplication excel = newApplication();
  TExcelWorksheet sheet = excel.ActiveSheet();
  // The 40000 texts all differ, so the saved file is large enough to run into the size limit set
  // below.
  TExcelArray grid(2000, 20);
  for (int r = 0; r < 2000; ++r)
    for (int c = 0; c < 20; ++c) grid(r, c) = QStringLiteral("値 %1-%2").arg(r).arg(c);
  sheet.Range(sheet.Cells(1, 1), sheet.Cells(2000, 20)).SetValue(grid);

  // The file system refuses to let the file grow past 64 KiB: the save fails half-way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, the write returns an error that
  // the save can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    excel.ActiveWorkbook().SaveAs(file);
  } catch (const EExcelError& e) {
    // The flag is set only if the message names the file. It is checked after the limit and the
    // signal handler are restored, since both affect the whole process, the test's own output
    // included.
    failed = e.Message().contains(file);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(failed);
  // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.xlsx"});
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "the previous report");

  // A target that cannot be replaced (a folder of that name) fails the same clean way.
  const QString blocked = folder + "/blocked.xlsx";
  ASSERT_TRUE(QDir().mkpath(blocked));
  EXPECT_THROW(excel.ActiveWorkbook().SaveAs(blocked), EExcelError);
  // The filter lists files only, so the folder blocked.xlsx does not appear here.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.xlsx"});

  // The workbook is still usable after two failed saves, and now replaces the old report. Column T
  // is the twentieth.
  excel.ActiveWorkbook().SaveAs(file);
  EXPECT_EQ(sheetOf(inspect(file), "Sheet1").value("dimension").toString(), "A1:T2000");
  excel.Quit();
}

TEST(ExcelWorkbook, DisplayAlertsAskBeforeReplacingOrDeleting) {
  const QString file = scratch("alerts.xlsx");
  TExcelApplication excel = newApplication();
  excel.SetDisplayAlerts(true);
  excel.ActiveSheet().Range("A1").SetValue(1);
  excel.ActiveWorkbook().SaveAs(file);  // nothing to replace: no question
  const QDateTime first = QFileInfo(file).lastModified();

  ScriptedPrompts prompts;
  // The answers are used in this order: No for the first save over the file, Yes for the second,
  // Cancel for deleting the sheet.
  prompts.answer(IDNO).answer(IDYES).answer(IDCANCEL);
  // Declining the replacement is reported as an exception, whereas declining a deletion only makes
  // Delete return false.
  EXPECT_THROW(excel.ActiveWorkbook().SaveAs(file), EExcelError);
  excel.ActiveWorkbook().SaveAs(file);
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked()[0].Text.contains(file));
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);

  TExcelWorkbook book = excel.ActiveWorkbook();
  TExcelWorksheet first_sheet = book.ActiveSheet();
  // A second sheet is needed because the last one of a workbook cannot be deleted.
  first_sheet.CopyAfter(first_sheet);
  EXPECT_FALSE(first_sheet.Delete());  // answered Cancel: the sheet stays
  EXPECT_EQ(book.WorksheetCount(), 2);
  excel.SetDisplayAlerts(false);
  EXPECT_TRUE(first_sheet.Delete());
  EXPECT_EQ(book.WorksheetCount(), 1);
  EXPECT_THROW(book.ActiveSheet().Delete(), EExcelError);  // the last sheet stays
  // Two questions came from saving and one from deleting; with alerts off, the later Delete calls
  // asked nothing.
  EXPECT_EQ(prompts.count(), 3);
  excel.Quit();
  Q_UNUSED(first);
}

TEST(ExcelWorkbook, TheFinishedFileIsOpenedWithTheDesktopOutsideTests) {
  TOpenRecorder recorder;
  QDesktopServices::setUrlHandler("file", &recorder, "open");
  const QString file = scratch("opened.xlsx");
  TExcelApplication excel = newApplication();
  excel.ActiveWorkbook().SaveAs(file);
  EXPECT_TRUE(recorder.Opened.isEmpty());  // the test environment switches it off
  // The variable belongs to the whole process, so it is put back right after the one save that
  // needs it unset.
  const QByteArray saved = qgetenv("TARVENIX_NO_DESKTOP_OPEN");
  qunsetenv("TARVENIX_NO_DESKTOP_OPEN");
  excel.ActiveWorkbook().SaveAs(file);
  qputenv("TARVENIX_NO_DESKTOP_OPEN", saved);
  // The recorder is a local object, so the handler must be removed before it goes out of scope.
  QDesktopServices::unsetUrlHandler("file");
  // Exactly one entry: the first save opened nothing, the second opened the file once by its
  // absolute path.
  EXPECT_EQ(recorder.Opened, QStringList{QFileInfo(file).absoluteFilePath()});
  excel.Quit();
}

TEST(ExcelApplication, HandlesStopWhenTheInstanceEnds) {
  TExcelApplication excel = TExcelApplication::Create();
  EXPECT_EQ(excel.Version(), "12.0");
  // Without a workbook, ActiveWorkbook gives an empty handle, while ActiveSheet throws.
  EXPECT_TRUE(excel.ActiveWorkbook().IsEmpty());
  EXPECT_THROW(excel.ActiveSheet(), EExcelError);
  EXPECT_THROW(excel.SetSheetsInNewWorkbook(0), EExcelError);
  excel.SetSheetsInNewWorkbook(3);
  TExcelWorkbook book = excel.Workbooks().Add();
  EXPECT_EQ(book.WorksheetCount(), 3);
  EXPECT_EQ(excel.Worksheets(3).Name(), "Sheet3");
  EXPECT_THROW(excel.Worksheets("Sheet4"), EExcelError);
  TExcelWorksheet sheet = excel.Worksheets("sheet2");  // names compare without letter case
  TExcelRange cell = sheet.Cells(1, 1);

  // The window answers while the instance lives, also after Quit while a handle holds it.
  const TExcelWindow window = excel.hwnd();
  excel.Quit();
  EXPECT_THROW(excel.Workbooks(), EExcelError);
  EXPECT_THROW(cell.SetValue(1), EExcelError);
  EXPECT_THROW(sheet.Name(), EExcelError);
  // Dropping this handle does not end the instance: book, sheet and cell still hold it although
  // their calls now throw, so the window keeps answering until Terminate.
  excel = TExcelApplication();
  EXPECT_TRUE(window.Responds());
  window.Terminate();
  EXPECT_FALSE(window.Responds());

  // Closing one workbook leaves the other usable; the closed one's handles stop.
  TExcelWindow w2;
  {
    TExcelApplication second = TExcelApplication::Create();
    TExcelWorkbook a = second.Workbooks().Add();
    TExcelWorkbook b = second.Workbooks().Add();
    TExcelWorksheet inA = a.ActiveSheet();
    a.Close();
    EXPECT_THROW(inA.Name(), EExcelError);
    EXPECT_EQ(second.Workbooks().Count(), 1);
    // With a closed, b is the only workbook left and its sheet is the active one.
    EXPECT_EQ(second.ActiveSheet().Name(), "Sheet1");
    w2 = second.hwnd();
    second.Quit();
    EXPECT_TRUE(w2.Responds());  // the handles of this block still hold it
  }
  // Leaving the block released the last handles and so ended the instance; a TExcelWindow does not
  // keep it alive.
  EXPECT_FALSE(w2.Responds());
}

#include "excel_workbook_test.moc"
