#pragma once

#include <QDialog>
#include <QPixmap>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;
class TqoPrintdata;

// The print preview: the recorded pages one at a time on a sheet of paper, with page
// navigation and zoom. It takes the place of the main window while it is open.
class TfrmPreview : public QDialog {
  Q_OBJECT

 public:
  // Shows the pages of the main window's recorder; true when the user chose "印刷(&P)".
  static bool ShowWindow();

  QToolBar* tolMain = nullptr;
  QAction* actPrint = nullptr;
  QAction* actPrev = nullptr;
  QAction* actNext = nullptr;
  QAction* actZoomIn = nullptr;
  QAction* actZoomOut = nullptr;
  QAction* actExit = nullptr;
  QScrollArea* scrPage = nullptr;
  QLabel* imgPage = nullptr;

  // The page shown (1-based) and the zoom (1.0: the paper at its real size on a 96-dpi screen).
  int PageNo() const { return FPageNo; }
  double Zoom() const { return FZoom; }

  // The picture of one page: paper with its shadow on a silver ground, the recorded page inside
  // the margins of the print options, scaled by the zoom.
  static QPixmap DrawPage(TqoPrintdata& Data, int PageNo, double Zoom);

 private:
  TfrmPreview(TqoPrintdata& Data, QWidget* parent);

  void CreateComponents();
  void ShowPage();
  void MovePage(int delta);
  void ChangeZoom(double delta);

  TqoPrintdata& FData;
  int FPageNo = 1;
  double FZoom = 1.0;
};
