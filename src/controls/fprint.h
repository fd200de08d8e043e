#pragma once

// The print dialog. A window prints by calling TfrmPrint::ShowWindow with a title and its print
// procedure; the procedure records its pages with BeginPrint, PrintSource (once or more) and
// EndPrint; the dialog then prints them or shows them in the preview.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class TqoNumEdit;

// The arrows beside a number edit: a click (or the Up and Down keys in the edit) steps the
// edit's value by one within Min and Max. Typed text is not limited.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  TUpDown(TqoNumEdit* Associate, int Min, int Max, QWidget* parent = nullptr);

  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetMax(int value) { max_ = value; }
  void Step(int delta);

  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TqoNumEdit* associate_;
  int min_;
  int max_;
};

class TfrmPrint : public QDialog {
  Q_OBJECT

 public:
  // The dialog loop: print records the pages through PrintProc and prints them; preview records
  // them and shows them, and "印刷(&P)" there opens the dialog again. Nothing happens without a
  // print procedure. Errors of the procedure or the printer end the loop and pass on.
  static void ShowWindow(const QString& Title, const std::function<void()>& PrintProc);
  // Starts and ends the recording on the main window's recorder.
  static void BeginPrint();
  static void EndPrint();
  // Lays out the lines of Source on pages in the print-option font inside the print-option
  // margins, Title centred above and the page number centred below each page. Page numbers
  // start again at 1 when ResetPageNumber, else they go on from the pages recorded before.
  static void PrintSource(const QString& Title, const QStringList& Source, bool ResetPageNumber);

  QComboBox* cmbPrinter = nullptr;
  QPushButton* btnProperty = nullptr;
  TqoNumEdit* txtCopies = nullptr;
  TUpDown* udCopies = nullptr;
  QCheckBox* chkCollate = nullptr;
  QRadioButton* rdoPortrait = nullptr;
  QRadioButton* rdoLandscape = nullptr;
  TqoNumEdit* txtTop = nullptr;
  TqoNumEdit* txtBottom = nullptr;
  TqoNumEdit* txtLeft = nullptr;
  TqoNumEdit* txtRight = nullptr;
  QRadioButton* rdoAll = nullptr;
  QRadioButton* rdoRange = nullptr;
  TqoNumEdit* txtFrom = nullptr;
  TqoNumEdit* txtTo = nullptr;
  QLabel* lblRange = nullptr;
  QListWidget* lstFont = nullptr;
  TqoNumEdit* txtFontSize = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnPreview = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 private:
  explicit TfrmPrint(QWidget* parent);

  void CreateComponents();
  void FormShow();
  void ReadPrinter();
  void cmbPrinterChange(int index);
  void btnPropertyClick();
  void rdoOrientationClick();
  void txtCopiesChange();
  void rdoRangeClick();
  void btnPrintClick();
  void btnPreviewClick();
  // The copies asked for: 1 when the edit holds no number.
  int Copies() const;
  void ApplyPrinterSettings();
  void StoreOptions();
  void PrintPages(const QString& Title);

  // 1 print, 2 preview, 0 finished.
  int FState = 0;
  // Set by BeginPrint: the page the recording opened is filled first.
  static bool FFirstPage;
};

// The page texts of Lines (each page's lines joined by CR LF, as the page shows them). Lines
// are added one by one. A page exactly as high as BodyHeight (Measure) goes to OutputPage as
// it is; a higher one passes characters from its end to the next page (at least one, then as
// long as it is still too high), goes out, and the rest, without one leading CR and then one
// leading LF, starts the next page. A rest that is itself too high fills pages of its own
// straight away, so the end of a long last line is never lost, and each page keeps at least
// one character. The last page goes out when it is not empty. Measure must not fall when the
// text grows.
void PaginateLines(const QStringList& Lines, double BodyHeight,
                   const std::function<double(const QString&)>& Measure,
                   const std::function<void(const QString&)>& OutputPage);
