/*
 * Shows the pages of the current print data in a modal dialog, one at a time, and tells the caller
 * whether the user chose to print. ShowWindow fits the dialog to the main window, draws the first
 * picture, hides the main window and runs the dialog. The page and zoom commands change FPageNo or
 * FZoom and then call ShowPage, which has DrawPage paint a new pixmap and sets which commands are
 * enabled. Nothing is printed here: the print command only closes the dialog with Accepted.
 */
#include "controls/fpreview.h"

#include "controls/qoprinter.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_tooloptions.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 2.0;
constexpr double ZoomStep = 0.25;

// A picture of the main image list, sharp at the sizes a tool button uses.
QIcon MainImage(int index) {
  QIcon icon;
  for (int size : {16, 24, 32, 48}) icon.addPixmap(PaintMainImage(index, size));
  return icon;
}

// The main window makes room for the preview and comes back however the preview ends.
class THiddenWindow {
 public:
  // A window that is null or not visible is not kept, so the destructor does not show one that was
  // hidden before.
  explicit THiddenWindow(QWidget* window)
      : window_(window && window->isVisible() ? window : nullptr) {
    if (!window_) return;
    // A window manager forgets the state of a window it unmaps: the state comes back from
    // here, not from the window.
    state_ = window_->windowState() & ~Qt::WindowMinimized;
    window_->hide();
  }
  ~THiddenWindow() {
    if (!window_) return;
    // Both flags can be set at once; full screen is tested first and wins.
    if (state_ & Qt::WindowFullScreen)
      window_->showFullScreen();
    else if (state_ & Qt::WindowMaximized)
      window_->showMaximized();
    else
      window_->show();
  }
  THiddenWindow(const THiddenWindow&) = delete;
  THiddenWindow& operator=(const THiddenWindow&) = delete;

 private:
  // Turns null if the window is destroyed while the preview is open, and the destructor then does
  // nothing.
  QPointer<QWidget> window_;
  Qt::WindowStates state_;
};

}  // namespace

TfrmPreview::TfrmPreview(TqoPrintdata& Data, QWidget* parent) : QDialog(parent), FData(Data) {
  setObjectName(QStringLiteral("frmPreview"));
  setWindowTitle(QStringLiteral("印刷プレビュー"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowIcon(MainImage(99));
  SetHelpContext(this, 12100);
  CreateComponents();
}

void TfrmPreview::CreateComponents() {
  tolMain = new QToolBar(this);
  tolMain->setObjectName(QStringLiteral("tolMain"));
  tolMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tolMain->setMovable(false);
  struct TActionDef {
    QAction* TfrmPreview::*member;
    const char* name;
    const char* caption;
    int image;
  };
  // The previous page points left (picture 33), the next one right (picture 32).
  const TActionDef defs[] = {{&TfrmPreview::actPrint, "actPrint", "印刷(&P)", 98},
                             {&TfrmPreview::actPrev, "actPrev", "前頁(&R)", 33},
                             {&TfrmPreview::actNext, "actNext", "次頁(&N)", 32},
                             {&TfrmPreview::actZoomIn, "actZoomIn", "拡大(&U)", 100},
                             {&TfrmPreview::actZoomOut, "actZoomOut", "縮小(&D)", 101},
                             {&TfrmPreview::actExit, "actExit", "終了(&X)", 42}};
  for (const TActionDef& d : defs) {
    const QString caption = QString::fromUtf8(d.caption);
    auto* action = new QAction(MainImage(d.image), caption, this);
    action->setObjectName(QString::fromLatin1(d.name));
    // The underlined letter of a caption works as on a button.
    action->setShortcut(QKeySequence::mnemonic(caption));
    tolMain->addAction(action);
    if (auto* button = qobject_cast<QToolButton*>(tolMain->widgetForAction(action)))
      button->setFixedWidth(78);
    // Fills the action members, so the loop must run before the connect calls below use them.
    this->*d.member = action;
  }

  imgPage = new QLabel;
  imgPage->setObjectName(QStringLiteral("imgPage"));
  scrPage = new QScrollArea(this);
  scrPage->setObjectName(QStringLiteral("scrPage"));
  scrPage->setAlignment(Qt::AlignCenter);
  scrPage->setBackgroundRole(QPalette::Dark);
  // The scroll area takes ownership of the label but does not resize it; ShowPage does that for
  // each new pixmap.
  scrPage->setWidget(imgPage);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolMain);
  layout->addWidget(scrPage, 1);

  connect(actPrint, &QAction::triggered, this, &QDialog::accept);
  connect(actExit, &QAction::triggered, this, &QDialog::reject);
  connect(actPrev, &QAction::triggered, this, Guarded([this](bool) { MovePage(-1); }));
  connect(actNext, &QAction::triggered, this, Guarded([this](bool) { MovePage(1); }));
  connect(actZoomIn, &QAction::triggered, this, Guarded([this](bool) { ChangeZoom(ZoomStep); }));
  connect(actZoomOut, &QAction::triggered, this, Guarded([this](bool) { ChangeZoom(-ZoomStep); }));
}

bool TfrmPreview::ShowWindow() {
  TqoPrintdata* data = MainPrintData();
  if (!data) return false;
  auto* mainWindow = qobject_cast<QWidget*>(data->parent());
  // No parent is given, because the main window is hidden while the dialog is open.
  TfrmPreview form(*data, nullptr);
  if (mainWindow) {
    // The normal geometry is the size outside the maximized state, so the preview has a sensible
    // size to return to when restored.
    form.setGeometry(mainWindow->normalGeometry());
    form.setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
  } else {
    form.resize(800, 600);
  }
  form.ShowPage();
  // Hidden only after the first page is drawn, so an exception from drawing leaves the main window
  // as it was.
  THiddenWindow hidden(mainWindow);
  return form.exec() == QDialog::Accepted;
}

QPixmap TfrmPreview::DrawPage(TqoPrintdata& Data, int PageNo, double Zoom) {
  TqoPrinter& printer = qoPrinter();
  printer.Refresh();
  // PageNo counts from 1, Pages from 0; the caller keeps PageNo within the page count.
  const TMetafileEx* page = Data.Pages(PageNo - 1);
  const QSize paper = printer.FPaperSize;
  // In printer dots: 50 of grey before the paper, a shadow shifted by another 50, and 50 of grey
  // after it. A paper 2100 wide gives a sheet of 2250, with the page at 50 to 2150 and its shadow
  // ending at 2200.
  const QSize sheet(paper.width() + 150, paper.height() + 150);
  const double rate = printer.PrinterToScreenRate() * Zoom;
  // At least one pixel each way, since a painter cannot open on an empty pixmap.
  const QSize image(std::max(1, int(std::lround(sheet.width() * rate))),
                    std::max(1, int(std::lround(sheet.height() * rate))));

  QPixmap pixmap(image);
  QPainter canvas(&pixmap);
  canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                        QPainter::SmoothPixmapTransform);
  // Scaled by the rounded pixel size, not by rate, so the sheet fills the pixmap to its edge: 2250
  // dots at 0.25 give 563 pixels and a scale of 563/2250.
  canvas.scale(double(image.width()) / sheet.width(), double(image.height()) / sheet.height());
  canvas.fillRect(QRect(QPoint(0, 0), sheet), QColor(0xC0, 0xC0, 0xC0));
  canvas.fillRect(QRect(QPoint(100, 100), paper), QColor(0x80, 0x80, 0x80));
  QPen frame(Qt::black);
  // A cosmetic pen stays one pixel wide at any zoom instead of shrinking with the scale.
  frame.setCosmetic(true);
  canvas.setPen(frame);
  canvas.setBrush(Qt::white);
  canvas.drawRect(QRect(QPoint(50, 50), paper));
  canvas.setBrush(Qt::NoBrush);
  // The larger of the chosen margin and the printer's own counts, from the paper's corner at 50:
  // margins of 30 and 40 dots start the page at 90.
  const QPointF at(50 + std::max(printer.MMToDPIX(PrintOption.MMLeftMargin), printer.FLeftMargin),
                   50 + std::max(printer.MMToDPIY(PrintOption.MMTopMargin), printer.FTopMargin));
  page->Draw(&canvas, at);
  return pixmap;
}

void TfrmPreview::ShowPage() {
  const int count = FData.PageCount();
  if (count > 0) {
    // Clamping needs an upper bound of at least 1, hence the count test; without pages the old
    // picture stays.
    FPageNo = std::clamp(FPageNo, 1, count);
    imgPage->setPixmap(DrawPage(FData, FPageNo, FZoom));
    imgPage->resize(imgPage->pixmap().size());
  }
  actPrev->setEnabled(count > 0 && FPageNo > 1);
  actNext->setEnabled(FPageNo < count);
  actZoomIn->setEnabled(count > 0 && FZoom < MaxZoom);
  actZoomOut->setEnabled(count > 0 && FZoom > MinZoom);
}

void TfrmPreview::MovePage(int delta) {
  // With no pages the upper bound is still 1, which keeps the clamp valid.
  FPageNo = std::clamp(FPageNo + delta, 1, std::max(1, FData.PageCount()));
  ShowPage();
}

void TfrmPreview::ChangeZoom(double delta) {
  // Clamping lands exactly on the limits, so the comparisons in ShowPage disable the command
  // there.
  FZoom = std::clamp(FZoom + delta, MinZoom, MaxZoom);
  ShowPage();
}
