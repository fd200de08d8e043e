/*
 * Wraps one application-wide printer and records print pages as pictures that can be drawn later.
 * Settings go straight to the QPrinter, while names, paper sizes, margins and resolution are a
 * snapshot taken by Refresh, so measures and conversions follow a change only after the next
 * Refresh. BeginSetting and EndSetting bracket the editing of a copy of the settings. A print run
 * goes from BeginDoc through drawing on Canvas, with NewPage for each further page, to EndDoc;
 * Pages refuses access while the run lasts.
 */
#include "controls/qoprinter.h"

#include "controls/qolisterror.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString NotStarted = QStringLiteral("印刷が開始されていません。");
const QString NotFinished = QStringLiteral("印刷が完了していません。");

TqoPrinter* thePrinter = nullptr;

// Clearing the pointer lets a later qoPrinter() build a new object instead of returning the freed
// one.
void FreePrinter() {
  delete thePrinter;
  thePrinter = nullptr;
}

QPageLayout::Orientation ToLayout(TPrinterOrientation o) {
  return o == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

TqoPrinter::TqoPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  UseHardwareMargins();
  Refresh();
}

TqoPrinter::~TqoPrinter() = default;

QStringList TqoPrinter::Printers() {
  return QPrinterInfo::availablePrinterNames();
}

int TqoPrinter::PrinterIndex() const {
  // PDF output belongs to no entry of the printer list, so it reads as -1, as does a name missing
  // from the list.
  if (printer_->outputFormat() != QPrinter::NativeFormat) return -1;
  return int(Printers().indexOf(printer_->printerName()));
}

void TqoPrinter::SetPrinterIndex(int Index) {
  if (Index == PrinterIndex()) return;
  const QStringList names = Printers();
  QString name;
  if (Index == -1) {
    name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) return;
  } else {
    CheckListIndex(Index, int(names.size()));
    name = names.at(Index);
  }
  // A printer chosen anew starts from its own defaults, not from what the previous printer was
  // set to.
  const QPrinterInfo info = QPrinterInfo::printerInfo(name);
  // The order matters: switching to the native format selects the default printer, so the wanted
  // name is set after it.
  printer_->setOutputFileName(QString());
  printer_->setOutputFormat(QPrinter::NativeFormat);
  printer_->setPrinterName(name);
  printer_->setPageSize(info.defaultPageSize());
  printer_->setPageOrientation(QPageLayout::Portrait);
  printer_->setCopyCount(1);
  printer_->setCollateCopies(false);
  printer_->setColorMode(info.defaultColorMode());
  printer_->setDuplex(info.defaultDuplexMode());
  // Comes last because the smallest margins depend on the printer, page size and orientation set
  // above.
  UseHardwareMargins();
}

TPrinterOrientation TqoPrinter::Orientation() const {
  return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TqoPrinter::SetOrientation(TPrinterOrientation Value) {
  printer_->setPageOrientation(ToLayout(Value));
  UseHardwareMargins();
}

// Sets the page margins to the smallest the current layout allows, read and written in the
// layout's own units so that nothing needs converting.
void TqoPrinter::UseHardwareMargins() {
  const QPageLayout layout = printer_->pageLayout();
  printer_->setPageMargins(layout.minimumMargins(), layout.units());
}

void TqoPrinter::ReadNames() {
  if (printer_->outputFormat() == QPrinter::PdfFormat) {
    FDevice = QStringLiteral("PDF");
    FDriver = QStringLiteral("PDF");
  } else {
    FDevice = printer_->printerName();
    FDriver = QPrinterInfo(*printer_).makeAndModel();
  }
  FPort = printer_->outputFileName();
}

void TqoPrinter::Refresh() {
  ReadNames();
  // Kept at 1 or more because the millimetre conversions divide by it.
  FDPI = QSize(std::max(1, printer_->logicalDpiX()), std::max(1, printer_->logicalDpiY()));
  const QRect paper = printer_->paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = printer_->pageRect(QPrinter::DevicePixel).toRect();
  FPaperSize = paper.size();
  FPrintableSize = page.size();
  FLeftMargin = page.left() - paper.left();
  FTopMargin = page.top() - paper.top();
  // The far margins are what remains: paper 5000 dots wide, printable 4800 and left margin 120
  // leave 80 on the right.
  FRightMargin = FPaperSize.width() - FPrintableSize.width() - FLeftMargin;
  FBottomMargin = FPaperSize.height() - FPrintableSize.height() - FTopMargin;

  FMMPaperSize = QSizeF(DPIXToMM(FPaperSize.width()), DPIYToMM(FPaperSize.height()));
  FMMPrintableSize = QSizeF(DPIXToMM(FPrintableSize.width()), DPIYToMM(FPrintableSize.height()));
  FMMLeftMargin = DPIXToMM(FLeftMargin);
  FMMTopMargin = DPIYToMM(FTopMargin);
  FMMRightMargin = DPIXToMM(FRightMargin);
  FMMBottomMargin = DPIYToMM(FBottomMargin);

  // The factor is a percentage: at 50, a paper width of 210 mm is kept as 105 mm.
  const double scale = FScaleFactor / 100.0;
  FScaledPaperSize = FMMPaperSize * scale;
  FScaledPrintableSize = FMMPrintableSize * scale;
  FScaledLeftMargin = FMMLeftMargin * scale;
  FScaledTopMargin = FMMTopMargin * scale;
  FScaledRightMargin = FMMRightMargin * scale;
  FScaledBottomMargin = FMMBottomMargin * scale;

  // The print system makes copies (and collates them) itself where it can; a PDF file gets
  // each copy written out by the print run.
  FSupportCopies = printer_->supportsMultipleCopies();
  FSupportCollate = FSupportCopies;
  FSupportColor = printer_->outputFormat() == QPrinter::PdfFormat ||
                  QPrinterInfo(*printer_).supportedColorModes().contains(QPrinter::Color);
  // The print system names no upper limit of copies; the copies edit keeps to 999.
  FMaxCopies = 999;
}

void TqoPrinter::BeginSetting() {
  ReadNames();
  TDeviceMode mode;
  // These bits decide what EndSetting writes back; copies and collation take part only where the
  // print system makes copies itself.
  mode.Fields = DM_ORIENTATION | DM_COLOR;
  if (printer_->supportsMultipleCopies()) mode.Fields |= DM_COPIES | DM_COLLATE;
  mode.Orientation = Orientation();
  mode.Copies = printer_->copyCount();
  mode.Collate = printer_->collateCopies();
  mode.Color = printer_->colorMode() == QPrinter::Color;
  devMode_ = mode;
  // Points into devMode_, so it is valid only until EndSetting; edits made through it reach the
  // printer there.
  PDev = &*devMode_;
}

void TqoPrinter::EndSetting() {
  if (!PDev) return;
  // Copied first, since the reset destroys what PDev points to. The edit is thus over even when
  // the check below throws, and another try needs a new BeginSetting.
  const TDeviceMode mode = *PDev;
  PDev = nullptr;
  devMode_.reset();
  if (!printer_->isValid())
    throw Exception(QStringLiteral("プリンタ \"%1\" を開けません。").arg(FDevice));
  // Goes through SetOrientation so that the margins are fitted to the turned page.
  if (mode.Fields & DM_ORIENTATION) SetOrientation(mode.Orientation);
  if (mode.Fields & DM_COLOR)
    printer_->setColorMode(mode.Color ? QPrinter::Color : QPrinter::GrayScale);
  if (mode.Fields & DM_COPIES) printer_->setCopyCount(std::max(1, mode.Copies));
  if (mode.Fields & DM_COLLATE) printer_->setCollateCopies(mode.Collate);
}

// Rounds to the nearest dot: at 600 dpi, 10 mm is 236.22 and gives 236. Converting back gives
// about 9.99 mm, so a round trip is not exact.
int TqoPrinter::MMToDPIX(double MM) const {
  return int(std::lround(FDPI.width() * MM / 25.4));
}

int TqoPrinter::MMToDPIY(double MM) const {
  return int(std::lround(FDPI.height() * MM / 25.4));
}

double TqoPrinter::DPIXToMM(int Dots) const {
  return double(Dots) / FDPI.width() * 25.4;
}

double TqoPrinter::DPIYToMM(int Dots) const {
  return double(Dots) / FDPI.height() * 25.4;
}

// Takes the screen as 96 dpi and uses the vertical resolution alone: a 600 dpi printer gives 6.25.
double TqoPrinter::ScreenToPrinterRate() const {
  return FDPI.height() / 96.0;
}

double TqoPrinter::PrinterToScreenRate() const {
  return 96.0 / FDPI.height();
}

// A margin narrower than the printer's own is widened to it. At 600 dpi with 5000 dots of paper
// and own margins of 100, margins of 10 mm and 2 mm take 236 and 100 dots, leaving 4664.
int TqoPrinter::GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const {
  return FPaperSize.width() - std::max(MMToDPIX(MMLeftMargin), FLeftMargin) -
         std::max(MMToDPIX(MMRightMargin), FRightMargin);
}

int TqoPrinter::GetPrintableHeight(double MMTopMargin, double MMBottomMargin) const {
  return FPaperSize.height() - std::max(MMToDPIY(MMTopMargin), FTopMargin) -
         std::max(MMToDPIY(MMBottomMargin), FBottomMargin);
}

TqoPrinter& qoPrinter() {
  if (!thePrinter) {
    thePrinter = new TqoPrinter;
    // Freed while the application object still exists: the print system's plug-in is gone
    // after it.
    qAddPostRoutine(FreePrinter);
  }
  return *thePrinter;
}

// ---- TMetafileEx ----

TMetafileEx::TMetafileEx(QSize referenceSize, QSize referenceDpi)
    : referenceSize_(referenceSize),
      referenceDpi_(std::max(1, referenceDpi.width()), std::max(1, referenceDpi.height())) {}

// Answers with the reference size and resolution, so that a painter on this picture lays out text
// as on that device; 4800 dots at 600 dpi report 203 mm.
int TMetafileEx::metric(PaintDeviceMetric m) const {
  switch (m) {
    case PdmWidth:
      return referenceSize_.width();
    case PdmHeight:
      return referenceSize_.height();
    case PdmWidthMM:
      return int(std::lround(referenceSize_.width() * 25.4 / referenceDpi_.width()));
    case PdmHeightMM:
      return int(std::lround(referenceSize_.height() * 25.4 / referenceDpi_.height()));
    case PdmDpiX:
    case PdmPhysicalDpiX:
      return referenceDpi_.width();
    case PdmDpiY:
    case PdmPhysicalDpiY:
      return referenceDpi_.height();
    default:
      return QPicture::metric(m);
  }
}

void TMetafileEx::Draw(QPainter* Canvas, const QPointF& At) const {
  Canvas->save();
  Canvas->setClipping(false);
  Canvas->translate(At);
  // Playing a picture scales it from the screen's resolution to its target's. A page's dots are
  // the canvas's own units, so that scaling is undone.
  if (const QPaintDevice* target = Canvas->device()) {
    // The qualified call skips this class's override and gets the picture's own resolution. With
    // 96 there and 600 on the canvas the factor is 0.16, cancelling an enlargement of 6.25.
    Canvas->scale(double(QPicture::metric(PdmDpiX)) / std::max(1, target->logicalDpiX()),
                  double(QPicture::metric(PdmDpiY)) / std::max(1, target->logicalDpiY()));
  }
  Canvas->drawPicture(QPointF(0, 0), *this);
  Canvas->restore();
}

// ---- TqoPrintdata ----

TqoPrintdata::TqoPrintdata(QObject* AOwner) : QObject(AOwner) {}

TqoPrintdata::~TqoPrintdata() {
  ClosePage();
}

void TqoPrintdata::BeginDoc() {
  // The old painter must end before its page is freed below. With no canvas left, the first page
  // also starts from the default font rather than the last run's. Page pointers from an earlier
  // run become invalid here.
  ClosePage();
  FPages.clear();
  FPrinting = true;
  NewPage();
}

void TqoPrintdata::NewPage() {
  if (!FPrinting) throw TqoPrintdataError(NotStarted);
  const QPrinter* printer = qoPrinter().Printer();
  auto page = std::make_unique<TMetafileEx>(QSize(printer->width(), printer->height()),
                                            QSize(printer->logicalDpiX(), printer->logicalDpiY()));
  auto canvas = std::make_unique<QPainter>(page.get());
  // The new page takes over font, pen, brush, composition mode and layout direction; other painter
  // state, such as transformations and clipping, starts afresh.
  if (FCanvas) {
    canvas->setFont(FCanvas->font());
    canvas->setPen(FCanvas->pen());
    canvas->setBrush(FCanvas->brush());
    canvas->setCompositionMode(FCanvas->compositionMode());
    canvas->setLayoutDirection(FCanvas->layoutDirection());
  } else {
    // 9 points at the printer's resolution: the page's metrics are the printer's.
    QFont font = canvas->font();
    font.setPointSize(9);
    canvas->setFont(font);
  }
  // Only now may the old canvas go, as its state was read above. Ending it completes the previous
  // page's recording.
  ClosePage();
  FPages.push_back(std::move(page));
  FCanvas = std::move(canvas);
}

void TqoPrintdata::EndDoc() {
  if (!FPrinting) return;
  ClosePage();
  FPrinting = false;
}

void TqoPrintdata::ClosePage() {
  if (!FCanvas) return;
  FCanvas->end();
  FCanvas.reset();
}

// The painter is replaced by each NewPage and deleted by EndDoc, so callers must fetch it again
// rather than keep the pointer.
QPainter* TqoPrintdata::Canvas() const {
  if (!FPrinting || !FCanvas) throw TqoPrintdataError(NotStarted);
  return FCanvas.get();
}

TMetafileEx* TqoPrintdata::Pages(int Index) const {
  // While the run lasts, the last page is still being recorded by its painter.
  if (FPrinting) throw TqoPrintdataError(NotFinished);
  CheckListIndex(Index, PageCount());
  return FPages[std::size_t(Index)].get();
}

// Finds the first top-level window with a direct child of that type and object name; the result is
// null when there is none, and the window keeps ownership.
TqoPrintdata* MainPrintData() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows)
    if (auto* data =
            window->findChild<TqoPrintdata*>(QStringLiteral("prtData"), Qt::FindDirectChildrenOnly))
      return data;
  return nullptr;
}
