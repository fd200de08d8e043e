#pragma once

// What the print tests share: a stand-in main window that owns the recorder, print options and
// a printer writing PDF files into a temporary folder, and a reader of the texts a recorded page
// draws.

#include "controls/fprint.h"
#include "controls/qoprinter.h"
#include "platform/editor/editorprop.h"
#include "platform/ui/application.h"
#include "services/qosub_tooloptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMainWindow>
#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextItem>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace printtest {

// One run of text a page drew: where (top of the line: the baseline minus the ascent), what and
// in which font, in the page's dots.
struct TDrawnText {
  QPointF Pos;
  QString Text;
  double PixelSize = 0;
};

// A paint device that keeps the text drawn on it instead of painting.
class TTextCollector : public QPaintDevice {
 public:
  explicit TTextCollector(QSize dpi) : dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QList<TDrawnText>& Texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
      case PdmHeight:
        return 100000;
      case PdmWidthMM:
      case PdmHeightMM:
        return int(100000 * 25.4 / dpi_.width());
      case PdmDpiX:
      case PdmPhysicalDpiX:
        return dpi_.width();
      case PdmDpiY:
      case PdmPhysicalDpiY:
        return dpi_.height();
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  struct TEngine : QPaintEngine {
    TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & QPaintEngine::DirtyTransform) transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QFontMetricsF metrics(item.font());
      const QPointF top = transform.map(QPointF(p.x(), p.y() - metrics.ascent()));
      texts.append({top, item.text(),
                    item.font().pixelSize() > 0 ? double(item.font().pixelSize())
                                                : QFontInfo(item.font()).pixelSize()});
    }
    Type type() const override { return QPaintEngine::User; }
    QTransform transform;
    QList<TDrawnText> texts;
  };
  QSize dpi_;
  mutable TEngine engine_;
};

inline QList<TDrawnText> TextsOf(const TMetafileEx& page) {
  TTextCollector collector(page.ReferenceDpi());
  QPainter painter(&collector);
  page.Draw(&painter, QPointF(0, 0));
  painter.end();
  return collector.Texts();
}

// The page's texts as lines: runs at the same height joined left to right.
inline QStringList LinesOf(const TMetafileEx& page) {
  std::map<int, QList<TDrawnText>> rows;
  for (const TDrawnText& t : TextsOf(page)) rows[int(std::lround(t.Pos.y()))].append(t);
  QStringList lines;
  for (auto& [y, runs] : rows) {
    std::sort(runs.begin(), runs.end(),
              [](const TDrawnText& a, const TDrawnText& b) { return a.Pos.x() < b.Pos.x(); });
    QString line;
    for (const TDrawnText& r : runs) line += r.Text;
    lines << line;
  }
  return lines;
}

// The pages of a PDF file Qt wrote.
inline int PdfPageCount(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(f.readAll());
  return int(text.count(QRegularExpression(QStringLiteral("/Type /Page[^s]"))));
}

// The drawing commands of every page of a PDF file Qt wrote, in page order.
inline QList<QByteArray> PdfPageContents(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray pdf = f.readAll();
  QList<QByteArray> pages;
  static const QRegularExpression page(QStringLiteral("/Type /Page\\s[^>]*?/Contents (\\d+) 0 R"));
  for (auto m = page.globalMatch(QString::fromLatin1(pdf)); m.hasNext();) {
    const QByteArray object = "\n" + m.next().captured(1).toLatin1() + " 0 obj";
    const qsizetype start = pdf.indexOf("stream\n", pdf.indexOf(object)) + 7;
    const qsizetype end = pdf.indexOf("endstream", start);
    // Deflated; qUncompress wants the size in front, and a generous one will do.
    QByteArray deflated(4, '\0');
    qToBigEndian<quint32>(1u << 24, deflated.data());
    pages << qUncompress(deflated + pdf.mid(start, end - start));
  }
  return pages;
}

// The document title of a PDF file Qt wrote: a literal string of UTF-16 with its byte-order
// mark.
inline QString PdfTitle(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray pdf = f.readAll();
  qsizetype i = pdf.indexOf("/Title (");
  if (i < 0) return {};
  QByteArray bytes;
  for (i += 8; i < pdf.size() && pdf[i] != ')'; ++i) {
    if (pdf[i] == '\\') ++i;
    bytes += pdf[i];
  }
  QString title;
  for (qsizetype k = 2; k + 1 < bytes.size(); k += 2)
    title += QChar(char16_t((uchar(bytes[k]) << 8) | uchar(bytes[k + 1])));
  return title;
}

// A main window with its recorder, print options as the settings give them by default, and the
// printer writing to out.pdf in a folder of its own, on A4 paper without unprintable edges.
class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFontSubstitutions();
    data = new TqoPrintdata(&main);
    data->setObjectName(QStringLiteral("prtData"));
    data->EditorProp = &editor;
    PrintOption = {poPortrait, 20, 20, 20, 20, QStringLiteral("ＭＳ ゴシック"), 10};
    QPrinter* printer = qoPrinter().Printer();
    printer->setOutputFileName(PdfFile());
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setCopyCount(1);
    qoPrinter().SetOrientation(poPortrait);
    qoPrinter().Refresh();
  }

  QString PdfFile() const { return dir.filePath(QStringLiteral("out.pdf")); }

  // Records Lines as one source the way a window's print procedure does.
  void Record(const QStringList& lines, const QString& title = QStringLiteral("public.t"));

  QTemporaryDir dir;
  QMainWindow main;
  TEditorProp editor;
  TqoPrintdata* data = nullptr;
};

inline void PrintFixture::Record(const QStringList& lines, const QString& title) {
  TfrmPrint::BeginPrint();
  TfrmPrint::PrintSource(title, lines, true);
  TfrmPrint::EndPrint();
}

}  // namespace printtest
