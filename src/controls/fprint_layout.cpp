// Laying out texts on recorded pages.
#include "controls/fprint.h"
#include "controls/qoprinter.h"
#include "platform/editor/editorprop.h"
#include "services/qosub_tooloptions.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPicture>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Where a page splits: the longest text shorter than Page that is not higher than the body,
// but never less than one character.
qsizetype SplitPoint(const QString& Page, double BodyHeight,
                     const std::function<double(const QString&)>& Measure) {
  qsizetype low = 1;
  qsizetype high = Page.size() - 1;
  if (high < low || Measure(Page.left(low)) > BodyHeight) return 1;
  while (low < high) {
    const qsizetype mid = low + (high - low + 1) / 2;
    if (Measure(Page.left(mid)) <= BodyHeight)
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

// The texts of a page as laid out in the body: paragraphs at the line ends, wrapped at word
// boundaries (anywhere in a word longer than a line), tabs at every TabWidth characters, each
// line with the font's leading. Paragraph heights are kept, since a page is measured again
// after every line added to it.
class TTextBody {
 public:
  TTextBody(const QFont& font, QPaintDevice* device, double width, int tabWidth)
      : font_(font), device_(device), width_(width) {
    const QFontMetricsF metrics(font, device);
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab distances count at the screen's resolution and are scaled to the device's.
    const double scale = double(device->logicalDpiY()) / std::max(1, QPicture().logicalDpiY());
    option_.setTabStopDistance(std::max(1, tabWidth) * metrics.horizontalAdvance(QLatin1Char('x')) /
                               scale);
  }

  double Height(const QString& pageText) {
    if (pageText.isEmpty()) return 0;
    double height = 0;
    for (const QString& paragraph : Paragraphs(pageText)) height += ParagraphHeight(paragraph);
    return height;
  }

  void Draw(QPainter* canvas, const QString& pageText) {
    if (pageText.isEmpty()) return;
    double y = 0;
    for (const QString& paragraph : Paragraphs(pageText)) {
      QTextLayout layout(paragraph, font_, device_);
      const double height = Layout(layout);
      layout.draw(canvas, QPointF(0, y));
      y += height;
    }
  }

 private:
  static QStringList Paragraphs(const QString& pageText) {
    QStringList paragraphs = pageText.split(QLatin1Char('\n'));
    for (QString& p : paragraphs) p.remove(QLatin1Char('\r'));
    return paragraphs;
  }

  double Layout(QTextLayout& layout) const {
    layout.setTextOption(option_);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLeadingIncluded(true);
      line.setLineWidth(width_);
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    layout.endLayout();
    return height;
  }

  double ParagraphHeight(const QString& paragraph) {
    const auto cached = heights_.constFind(paragraph);
    if (cached != heights_.constEnd()) return *cached;
    QTextLayout layout(paragraph, font_, device_);
    const double height = Layout(layout);
    heights_.insert(paragraph, height);
    return height;
  }

  QFont font_;
  QPaintDevice* device_;
  double width_;
  QTextOption option_;
  QHash<QString, double> heights_;
};

TqoPrintdata& Recorder() {
  TqoPrintdata* data = MainPrintData();
  if (!data) throw TqoPrintdataError(QStringLiteral("印刷が開始されていません。"));
  return *data;
}

}  // namespace

bool TfrmPrint::FFirstPage = false;

void PaginateLines(const QStringList& Lines, double BodyHeight,
                   const std::function<double(const QString&)>& Measure,
                   const std::function<void(const QString&)>& OutputPage) {
  QString page;
  bool hasLines = false;
  auto breakPage = [&] {
    const qsizetype keep = SplitPoint(page, BodyHeight, Measure);
    QString rest = page.mid(keep);
    page.truncate(keep);
    OutputPage(page);
    if (rest.startsWith(QLatin1Char('\r'))) rest.remove(0, 1);
    if (rest.startsWith(QLatin1Char('\n'))) rest.remove(0, 1);
    page = rest;
  };
  for (const QString& line : Lines) {
    page = hasLines ? page + CRLF + line : line;
    hasLines = true;
    const double height = Measure(page);
    if (height < BodyHeight) continue;
    if (height <= BodyHeight + 1e-6) {
      // Exactly full: the page is complete as it is, and no line is torn apart for it.
      OutputPage(page);
      page.clear();
      hasLines = false;
      continue;
    }
    breakPage();
    while (!page.isEmpty() && Measure(page) > BodyHeight) breakPage();
  }
  if (!page.isEmpty()) OutputPage(page);
}

void TfrmPrint::BeginPrint() {
  Recorder().BeginDoc();
  FFirstPage = true;
}

void TfrmPrint::EndPrint() {
  if (TqoPrintdata* data = MainPrintData()) data->EndDoc();
}

void TfrmPrint::PrintSource(const QString& Title, const QStringList& Source, bool ResetPageNumber) {
  TqoPrintdata& data = Recorder();
  TqoPrinter& printer = qoPrinter();
  printer.Refresh();

  const int base = (!ResetPageNumber || FFirstPage) ? 0 : data.PageCount();
  const double width =
      printer.GetPrintableWidth(PrintOption.MMLeftMargin, PrintOption.MMRightMargin);
  const double height =
      printer.GetPrintableHeight(PrintOption.MMTopMargin, PrintOption.MMBottomMargin);

  QPainter* canvas = data.Canvas();
  QFont font(PrintOption.FontName);
  font.setPointSize(std::max(1, PrintOption.FontSize));
  canvas->setFont(font);
  // The page's metrics are the printer's: sizes of the font come out in printer dots.
  const double h = QFontMetricsF(font, canvas->device()).height();
  if (width < h || height < h) throw Exception(QStringLiteral("余白が大きすぎます。"));

  const int tabWidth = data.EditorProp ? data.EditorProp->Caret.TabSize : 8;
  TTextBody body(font, canvas->device(), width, tabWidth);

  auto outputPage = [&](const QString& text) {
    if (FFirstPage)
      FFirstPage = false;
    else
      data.NewPage();
    QPainter* page = data.Canvas();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    page->drawText(QRectF(0, -2 * h, width, 2 * h), flags, Title);
    page->drawText(QRectF(0, height, width, 2 * h), flags,
                   QString::number(data.PageCount() - base));
    body.Draw(page, text);
  };
  PaginateLines(
      Source, height, [&](const QString& text) { return body.Height(text); }, outputPage);
}
