// Printing without the dialog: the printer's metrics, the page recorder, and texts laid out on
// recorded pages with their titles and page numbers.
#include "controls/fprint.h"
#include "controls/qolisterror.h"
#include "controls/qoprinter.h"
#include "printtest.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <set>

using printtest::LinesOf;
using printtest::PrintFixture;
using printtest::TextsOf;

namespace {

// Lines of 10 characters, 10 units high: a text's height is its wrapped line count times 10.
double FakeHeight(const QString& text) {
  if (text.isEmpty()) return 0;
  double height = 0;
  for (QString paragraph : text.split(QLatin1Char('\n'))) {
    paragraph.remove(QLatin1Char('\r'));
    height += 10 * std::max<qsizetype>(1, (paragraph.size() + 9) / 10);
  }
  return height;
}

QStringList Paginate(const QStringList& lines, double bodyHeight) {
  QStringList pages;
  PaginateLines(lines, bodyHeight, FakeHeight, [&](const QString& page) { pages << page; });
  return pages;
}

}  // namespace

TEST(PaginateLines, BreaksPagesWithoutLosingText) {
  const QString long25 = QStringLiteral("0123456789abcdefghijABCDE");
  const struct {
    const char* name;
    QStringList lines;
    double body;
    QStringList pages;
  } cases[] = {
      {"fits on one page", {"a", "b"}, 30, {"a\r\nb"}},
      {"an exactly full page stays whole",
       {"aaa", "bbb", "ccc", "d"},
       30,
       {"aaa\r\nbbb\r\nccc", "d"}},
      {"the line that does not fit starts the next page",
       {"a", "b", "c", "d"},
       25,
       {"a\r\nb\r", "c\r\nd"}},
      // A line longer than the rest of the page continues on the next one in its middle.
      {"a long line breaks in its middle",
       {"x", long25, "y"},
       30,
       {"x\r\n0123456789abcdefghij", "ABCDE\r\ny"}},
      // The end of a long last line fills pages of its own rather than running off the body.
      {"a long last line is kept whole",
       {long25 + long25},
       20,
       {"0123456789abcdefghij", "ABCDE0123456789abcde", "fghijABCDE"}},
      {"empty lines keep their places", {"a", "", "b"}, 25, {"a\r\n\r", "b"}},
      {"an empty source gives no page text", {}, 30, {}},
      // A body lower than one line still moves on, one character a page.
      {"a body lower than a line", {"abc"}, 5, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Paginate(c.lines, c.body), c.pages);
  }
}

TEST_F(PrintFixture, PrinterMetricsFollowThePaperAndItsMargins) {
  TqoPrinter& p = qoPrinter();
  EXPECT_EQ(p.FDevice, "PDF");
  EXPECT_EQ(p.FPort, PdfFile());
  EXPECT_GE(p.FDPI.height(), 300);
  EXPECT_EQ(p.MMToDPIX(25.4), p.FDPI.width());
  EXPECT_NEAR(p.DPIYToMM(p.FDPI.height()), 25.4, 1e-9);
  EXPECT_NEAR(p.FMMPaperSize.width(), 210, 0.5);
  EXPECT_NEAR(p.FMMPaperSize.height(), 297, 0.5);
  EXPECT_EQ(p.FPrintableSize, p.FPaperSize);  // a PDF file has no unprintable edge
  EXPECT_DOUBLE_EQ(p.ScreenToPrinterRate() * p.PrinterToScreenRate(), 1.0);
  // No copies of its own: the print run makes them, up to 999.
  EXPECT_FALSE(p.FSupportCopies);
  EXPECT_FALSE(p.FSupportCollate);
  EXPECT_EQ(p.FMaxCopies, 999);
  EXPECT_EQ(p.PrinterIndex(), -1);

  // An unprintable edge of half an inch: margins inside it count as the edge.
  p.Printer()->setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
  p.Refresh();
  EXPECT_EQ(p.FLeftMargin, p.FDPI.width() / 2);
  EXPECT_EQ(p.FBottomMargin, p.FDPI.height() / 2);
  EXPECT_NEAR(p.FMMRightMargin, 12.7, 1e-9);
  EXPECT_EQ(p.GetPrintableWidth(5, 30), p.FPaperSize.width() - p.FLeftMargin - p.MMToDPIX(30));
  EXPECT_EQ(p.GetPrintableHeight(0, 20), p.FPaperSize.height() - p.FTopMargin - p.MMToDPIY(20));

  const QSize portrait = p.FPaperSize;
  p.SetOrientation(poLandscape);
  p.Refresh();
  EXPECT_EQ(p.Orientation(), poLandscape);
  EXPECT_EQ(p.FPaperSize, portrait.transposed());
  EXPECT_EQ(p.FLeftMargin, 0);  // choosing the orientation goes back to the printer's edges
}

TEST_F(PrintFixture, RecorderKeepsPagesAndRefusesCallsOutOfOrder) {
  const auto expectError = [](const std::function<void()>& call, const QString& message) {
    try {
      call();
      ADD_FAILURE() << "no error for " << message.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  const QString notStarted = QStringLiteral("印刷が開始されていません。");
  expectError([&] { data->Canvas(); }, notStarted);
  expectError([&] { data->NewPage(); }, notStarted);
  data->EndDoc();  // a print procedure's closing call may come without a recording
  expectError([&] { data->Pages(-1); },
              QStringLiteral("リストのインデックスが範囲を超えています (-1)"));

  data->BeginDoc();
  QFont font(QStringLiteral("Noto Sans"), 14);
  font.setBold(true);
  data->Canvas()->setFont(font);
  data->Canvas()->drawText(QPointF(100, 200), QStringLiteral("一頁目"));
  expectError([&] { data->Pages(0); }, QStringLiteral("印刷が完了していません。"));
  data->NewPage();
  // The next page goes on with the font the previous one ended with.
  EXPECT_EQ(data->Canvas()->font(), font);
  data->Canvas()->drawText(QPointF(100, 200), QStringLiteral("二頁目"));
  data->EndDoc();
  ASSERT_EQ(data->PageCount(), 2);
  EXPECT_EQ(LinesOf(*data->Pages(0)), QStringList{"一頁目"});
  EXPECT_EQ(LinesOf(*data->Pages(1)), QStringList{"二頁目"});
  // Fonts are in printer dots: 14 points at the printer's resolution.
  const auto texts = TextsOf(*data->Pages(1));
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_NEAR(texts.first().PixelSize, 14.0 * qoPrinter().FDPI.height() / 72, 2);
  expectError([&] { data->Pages(2); },
              QStringLiteral("リストのインデックスが範囲を超えています (2)"));

  // A recording left open by a failed print procedure gives way to the next one.
  data->BeginDoc();
  data->NewPage();
  data->BeginDoc();
  data->EndDoc();
  EXPECT_EQ(data->PageCount(), 1);
}

namespace {

// The texts of a recorded source page: title, body lines, page number.
struct TPageTexts {
  QString Title;
  QStringList Body;
  QString Number;
};

TPageTexts Split(const QStringList& lines) {
  TPageTexts page;
  if (lines.size() < 2) return page;
  page.Title = lines.first();
  page.Number = lines.last();
  page.Body = lines.mid(1, lines.size() - 2);
  return page;
}

}  // namespace

TEST_F(PrintFixture, SourceIsLaidOutOnPagesWithTitleAndNumbers) {
  QStringList source;
  for (int i = 1; i <= 130; ++i)
    source << QStringLiteral("%1: SELECT 受注番号, 顧客名 FROM 受注 WHERE id = %1;").arg(i);
  Record(source, QStringLiteral("public.受注"));

  TqoPrinter& p = qoPrinter();
  const double width = p.GetPrintableWidth(20, 20);
  const double height = p.GetPrintableHeight(20, 20);
  ASSERT_GE(data->PageCount(), 3);
  QStringList printed;
  for (int i = 0; i < data->PageCount(); ++i) {
    SCOPED_TRACE(i);
    const TPageTexts page = Split(LinesOf(*data->Pages(i)));
    EXPECT_EQ(page.Title, "public.受注");
    EXPECT_EQ(page.Number, QString::number(i + 1));
    printed << page.Body;

    // Title in the band above the body, centred; the number in the band below.
    const auto texts = TextsOf(*data->Pages(i));
    const auto title = std::min_element(texts.begin(), texts.end(),
                                        [](auto& a, auto& b) { return a.Pos.y() < b.Pos.y(); });
    const auto number = std::max_element(texts.begin(), texts.end(),
                                         [](auto& a, auto& b) { return a.Pos.y() < b.Pos.y(); });
    std::set<double> rows;
    for (const auto& t : texts) rows.insert(t.Pos.y());
    ASSERT_GE(rows.size(), 4u);
    const double h = *std::next(rows.begin(), 2) - *std::next(rows.begin());  // one body line
    EXPECT_NEAR(title->Pos.y(), -2 * h, 2);
    // The body ends inside its height, and a page goes on until the next line would not fit.
    const double lastLine = *std::prev(rows.end(), 2);
    EXPECT_LE(lastLine + h, height + 1);
    if (i + 1 < data->PageCount()) {
      EXPECT_GT(lastLine + 2 * h, height);
    }
    EXPECT_GE(number->Pos.y(), height - 1);
    EXPECT_LT(number->Pos.y(), height + h);
    EXPECT_GT(number->Pos.x(), width / 2 - h);
    EXPECT_LT(number->Pos.x(), width / 2 + h);
    // 10 points at the printer's resolution.
    EXPECT_NEAR(texts.at(2).PixelSize, 10.0 * p.FDPI.height() / 72, 2);
  }
  // Every line once, in order, none torn apart.
  EXPECT_EQ(printed, source);
}

TEST_F(PrintFixture, PageNumbersRestartOrContinue) {
  const QStringList longSource(80, QStringLiteral("SELECT 1;"));
  const auto numbers = [&] {
    QStringList n;
    for (int i = 0; i < data->PageCount(); ++i) n << Split(LinesOf(*data->Pages(i))).Number;
    return n;
  };
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    TfrmPrint::BeginPrint();
    TfrmPrint::PrintSource(QStringLiteral("a"), longSource, reset);
    TfrmPrint::PrintSource(QStringLiteral("b"), longSource, reset);
    TfrmPrint::EndPrint();
    const int half = data->PageCount() / 2;
    ASSERT_GE(half, 2);
    QStringList expected;
    for (int i = 1; i <= 2 * half; ++i)
      expected << QString::number(reset && i > half ? i - half : i);
    EXPECT_EQ(numbers(), expected);
    // The second source starts on a page of its own, under its own title.
    EXPECT_EQ(Split(LinesOf(*data->Pages(half))).Title, "b");
  }
}

TEST_F(PrintFixture, EmptySourceLeavesTheFirstPageEmpty) {
  Record({});
  ASSERT_EQ(data->PageCount(), 1);
  EXPECT_TRUE(TextsOf(*data->Pages(0)).isEmpty());
}

TEST_F(PrintFixture, LongLineContinuesOnTheNextPage) {
  QString line;
  for (int i = 0; i < 400; ++i) line += QStringLiteral("あいうえおかきくけこ");
  Record({QStringLiteral("先頭"), line, QStringLiteral("末尾")});
  ASSERT_GE(data->PageCount(), 2);
  QStringList body;
  for (int i = 0; i < data->PageCount(); ++i) body << Split(LinesOf(*data->Pages(i))).Body;
  EXPECT_EQ(body.first(), "先頭");
  EXPECT_EQ(body.last(), "末尾");
  EXPECT_EQ(body.mid(1, body.size() - 2).join(QString()), line);
}

TEST_F(PrintFixture, TabsStopEveryEditorTabWidth) {
  const auto xOfB = [&](int tabSize) {
    editor.Caret.TabSize = tabSize;
    Record({QStringLiteral("\tB")});
    for (const auto& t : TextsOf(*data->Pages(0)))
      if (t.Text == "B") return t.Pos.x();
    return -1.0;
  };
  const double four = xOfB(4);
  const double eight = xOfB(8);
  ASSERT_GT(four, 0);
  EXPECT_NEAR(eight / four, 2.0, 0.01);
}

TEST_F(PrintFixture, MarginsTooLargeForALineAreRefused) {
  PrintOption.MMTopMargin = 150;
  PrintOption.MMBottomMargin = 150;
  TfrmPrint::BeginPrint();
  try {
    TfrmPrint::PrintSource(QStringLiteral("t"), {QStringLiteral("x")}, true);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "余白が大きすぎます。");
  }
  TfrmPrint::EndPrint();
}
