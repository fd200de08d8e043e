#pragma once

// Printing of the program: the metrics of the current printer (TqoPrinter), recorded pages
// (TMetafileEx) and the recorder the print procedures draw on (TqoPrintdata). A print procedure
// draws its pages in printer dots; the print dialog then sends the recorded pages to the printer
// or shows them in the preview.

#include "platform/exceptions.h"
#include "services/qosub_tooloptions.h"

#include <QObject>
#include <QPicture>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPrinter;
struct TEditorProp;

// The printer's settings a caller may edit between BeginSetting and EndSetting. Fields tells
// which of them the printer takes.
inline constexpr unsigned DM_ORIENTATION = 0x0001;
inline constexpr unsigned DM_COPIES = 0x0100;
inline constexpr unsigned DM_COLOR = 0x0800;
inline constexpr unsigned DM_COLLATE = 0x8000;

struct TDeviceMode {
  unsigned Fields = 0;
  TPrinterOrientation Orientation = poPortrait;
  int Copies = 1;
  bool Collate = false;
  bool Color = true;
};

// All sizes of the current printer, in dots unless the name says millimetres. The printer is a
// QPrinter at its high resolution: a printer of the print system, or a PDF file.
class TqoPrinter {
 public:
  TqoPrinter();
  ~TqoPrinter();
  TqoPrinter(const TqoPrinter&) = delete;
  TqoPrinter& operator=(const TqoPrinter&) = delete;

  // The printer object itself (the print dialog of the platform and the print run use it).
  QPrinter* Printer() const { return printer_.get(); }

  QString FDevice;
  QString FDriver;
  QString FPort;
  // The printer's own settings while they are edited (BeginSetting to EndSetting); else none.
  TDeviceMode* PDev = nullptr;
  QSize FDPI;
  QSize FPrintableSize;
  QSize FPaperSize;
  int FLeftMargin = 0;  // unprintable offsets
  int FTopMargin = 0;
  int FRightMargin = 0;
  int FBottomMargin = 0;
  QSizeF FMMPrintableSize;
  QSizeF FMMPaperSize;
  double FMMLeftMargin = 0;
  double FMMTopMargin = 0;
  double FMMRightMargin = 0;
  double FMMBottomMargin = 0;
  // The printers of the print system have no scale of their own: always 100.
  int FScaleFactor = 100;
  QSizeF FScaledPrintableSize;
  QSizeF FScaledPaperSize;
  double FScaledLeftMargin = 0;
  double FScaledTopMargin = 0;
  double FScaledRightMargin = 0;
  double FScaledBottomMargin = 0;
  bool FSupportColor = false;
  bool FSupportCollate = false;
  bool FSupportCopies = false;
  int FMaxCopies = 999;

  // The printers of the print system by name, and the index of the current one in that list;
  // -1 while the output goes elsewhere (a PDF file). Selecting another printer starts it from
  // its own defaults.
  static QStringList Printers();
  int PrinterIndex() const;
  void SetPrinterIndex(int Index);

  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation Value);

  // Reads every size and capability of the current printer.
  void Refresh();
  // Starts and ends an edit of the printer's settings through PDev. EndSetting hands them to
  // the printer; it raises Exception when the printer cannot take them.
  void BeginSetting();
  void EndSetting();

  int MMToDPIX(double MM) const;
  int MMToDPIY(double MM) const;
  double DPIXToMM(int Dots) const;
  double DPIYToMM(int Dots) const;
  double ScreenToPrinterRate() const;
  double PrinterToScreenRate() const;
  // The width and height left between the margins; a margin inside the unprintable offset
  // counts as the offset.
  int GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const;
  int GetPrintableHeight(double MMTopMargin, double MMBottomMargin) const;

 private:
  // The offsets of the page layout are the printer's unprintable area.
  void UseHardwareMargins();
  void ReadNames();

  std::unique_ptr<QPrinter> printer_;
  std::optional<TDeviceMode> devMode_;
};

// The one printer object, made at its first use (the application object must exist) and freed
// when the application ends.
TqoPrinter& qoPrinter();

// One recorded page. Its paint-device metrics are those of the printer it was recorded for, so
// fonts and sizes come out in printer dots.
class TMetafileEx : public QPicture {
 public:
  TMetafileEx(QSize referenceSize, QSize referenceDpi);

  QSize ReferenceSize() const { return referenceSize_; }
  QSize ReferenceDpi() const { return referenceDpi_; }

  // Plays the page on Canvas with its origin at At. The canvas's clipping is off meanwhile, so
  // that a page is never cut by the clip its target happens to have.
  void Draw(QPainter* Canvas, const QPointF& At) const;

 protected:
  int metric(PaintDeviceMetric m) const override;

 private:
  QSize referenceSize_;
  QSize referenceDpi_;
};

class TqoPrintdataError : public Exception {
 public:
  using Exception::Exception;
};

// The page recorder: BeginDoc opens the first page, NewPage the next ones, EndDoc completes the
// last. Pages are read when no recording is open.
class TqoPrintdata : public QObject {
  Q_OBJECT

 public:
  explicit TqoPrintdata(QObject* AOwner = nullptr);
  ~TqoPrintdata() override;

  // The editor settings whose tab width printed texts use (the main window's); 8 characters
  // without them.
  const TEditorProp* EditorProp = nullptr;

  // Drops the pages of an earlier recording (also of one a failed print procedure left open)
  // and opens the first page.
  void BeginDoc();
  // Completes the current page and opens the next one with the same font, pen, brush,
  // composition mode and text direction. Raises TqoPrintdataError outside a recording.
  void NewPage();
  // Completes the last page. Outside a recording it does nothing, so that a print procedure may
  // end in every case.
  void EndDoc();

  bool Printing() const { return FPrinting; }
  // The drawing surface of the current page, in printer dots; TqoPrintdataError outside a
  // recording.
  QPainter* Canvas() const;
  // Page Index (0-based); EListError outside the pages, TqoPrintdataError during a recording.
  TMetafileEx* Pages(int Index) const;
  int PageCount() const { return int(FPages.size()); }

 private:
  void ClosePage();

  bool FPrinting = false;
  std::vector<std::unique_ptr<TMetafileEx>> FPages;
  std::unique_ptr<QPainter> FCanvas;
};

// The recorder of the main window: its child object "prtData"; none while there is no such
// window.
TqoPrintdata* MainPrintData();
