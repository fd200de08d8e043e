/*
 * Asks for printer, copies, paper direction, margins, page range and font, then has the caller
 * record its pages and prints or previews them. ShowWindow drives each round: it builds a new
 * dialog, fills it with FormShow and, once accepted, writes the controls to the shared printer
 * object and to PrintOption. PrintProc has to run after that, because PrintSource lays out its
 * pages from those two. The print and preview buttons just leave a code in FState and close the
 * dialog; PrintPages later replays the recorded pages of MainPrintData on the printer.
 */
#include "controls/fprint.h"

#include "controls/fpreview.h"
#include "controls/qoprinter.h"
#include "controls/qostdctl.h"
#include "platform/ui/application.h"
#include "platform/ui/busycursor.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_tooloptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget* MainWindow() {
  // The recorder's QObject parent serves as the dialog's parent widget; without a recorder the
  // dialog gets none.
  if (TqoPrintdata* data = MainPrintData()) return qobject_cast<QWidget*>(data->parent());
  return nullptr;
}

TqoNumEdit* NumEdit(QWidget* parent, const char* name, int maxLength, int width) {
  auto* edit = new TqoNumEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(maxLength);
  edit->setFixedWidth(width);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

// A number edit with its arrows, in one row.
QWidget* WithUpDown(TqoNumEdit* edit, TUpDown* upDown) {
  // The row layout reparents the edit and its arrows to the box, which has no parent itself until
  // the caller adds it to a layout.
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(edit);
  row->addWidget(upDown);
  return box;
}

}  // namespace

// ---- TUpDown ----

TUpDown::TUpDown(TqoNumEdit* Associate, int Min, int Max, QWidget* parent)
    : QWidget(parent), associate_(Associate), min_(Min), max_(Max) {
  btnUp = new QToolButton(this);
  btnUp->setArrowType(Qt::UpArrow);
  btnDown = new QToolButton(this);
  btnDown->setArrowType(Qt::DownArrow);
  // Each arrow takes half the edit's height, so that the pair is as high as the edit: a hint of 22
  // gives 11 each. Below 16 the minimum of 8 applies.
  const int h = std::max(8, Associate->sizeHint().height() / 2);
  for (QToolButton* b : {btnUp, btnDown}) {
    b->setFixedSize(16, h);
    // Holding an arrow down repeats clicked, and so Step. Without focus of their own the arrows
    // leave the cursor in the edit.
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(btnUp);
  column->addWidget(btnDown);
  connect(btnUp, &QToolButton::clicked, this, [this] { Step(1); });
  connect(btnDown, &QToolButton::clicked, this, [this] { Step(-1); });
  // The Up and Down keys arrive at the edit, not at this widget, so eventFilter has to watch the
  // edit for them.
  Associate->installEventFilter(this);
}

void TUpDown::Step(int delta) {
  // SetMax may put max_ below min_, and std::clamp needs ordered bounds, hence the inner max. With
  // 1 to 999, a typed 1500 steps up to 1501 and comes out as 999.
  const int value = std::clamp(associate_->ValueInt() + delta, min_, std::max(min_, max_));
  associate_->SetValueInt(value);
  // If SetValueInt leaves the edit empty, the number is written as text, so a margin stepped down
  // to 0 shows 0 and not a blank.
  if (associate_->text().isEmpty()) associate_->setText(QString::number(value));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      // The key is used up here; the edit does not handle it a second time.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- TfrmPrint ----

TfrmPrint::TfrmPrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPrint"));
  setWindowTitle(QStringLiteral("印刷"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  SetHelpContext(this, 20400);
  CreateComponents();
}

void TfrmPrint::CreateComponents() {
  auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };

  // プリンタ
  auto* grpPrinter = new QGroupBox(QStringLiteral(" プリンタ "), this);
  cmbPrinter = new QComboBox(grpPrinter);
  named(cmbPrinter, "cmbPrinter");
  cmbPrinter->setMinimumWidth(280);
  auto* lblPrinter = new QLabel(QStringLiteral("プリンタ名(&N)"), grpPrinter);
  lblPrinter->setBuddy(cmbPrinter);
  btnProperty = new QPushButton(QStringLiteral("プロパティ(&P)..."), grpPrinter);
  named(btnProperty, "btnProperty");
  auto* printerRow = new QHBoxLayout(grpPrinter);
  printerRow->addWidget(lblPrinter);
  printerRow->addWidget(cmbPrinter, 1);
  printerRow->addWidget(btnProperty);

  // 部数
  auto* grpCopies = new QGroupBox(QStringLiteral(" 部数 "), this);
  txtCopies = NumEdit(grpCopies, "txtCopies", 5, 48);
  udCopies = new TUpDown(txtCopies, 1, 999, grpCopies);
  named(udCopies, "udCopies");
  auto* lblCopies = new QLabel(QStringLiteral("部数(&C)"), grpCopies);
  lblCopies->setBuddy(txtCopies);
  chkCollate = new QCheckBox(QStringLiteral("部単位で印刷"), grpCopies);
  named(chkCollate, "chkCollate");
  auto* copiesGrid = new QGridLayout(grpCopies);
  copiesGrid->addWidget(lblCopies, 0, 0);
  copiesGrid->addWidget(WithUpDown(txtCopies, udCopies), 0, 1, Qt::AlignLeft);
  copiesGrid->addWidget(chkCollate, 1, 0, 1, 2);

  // 用紙方向
  auto* grpOrientation = new QGroupBox(QStringLiteral(" 用紙方向 "), this);
  named(grpOrientation, "rdgOrientation");
  // Radio buttons exclude one another among children of the same parent. The group boxes thus keep
  // the choice of direction apart from the choice of page range.
  rdoPortrait = new QRadioButton(QStringLiteral("縦"), grpOrientation);
  named(rdoPortrait, "rdoPortrait");
  rdoLandscape = new QRadioButton(QStringLiteral("横"), grpOrientation);
  named(rdoLandscape, "rdoLandscape");
  auto* orientationColumn = new QVBoxLayout(grpOrientation);
  orientationColumn->addWidget(rdoPortrait);
  orientationColumn->addWidget(rdoLandscape);

  // 余白(mm)
  auto* grpMargin = new QGroupBox(QStringLiteral(" 余白(mm) "), this);
  auto* marginGrid = new QGridLayout(grpMargin);
  struct TMarginDef {
    TqoNumEdit* TfrmPrint::*member;
    const char* name;
    const char* caption;
    int row;
    int column;
  };
  // Each row names the TfrmPrint field that receives the edit, so the loop can create the four
  // margin edits alike. The arrows go up to 999, the largest number that fits in three characters.
  const TMarginDef margins[] = {{&TfrmPrint::txtTop, "txtTop", "上", 0, 0},
                                {&TfrmPrint::txtBottom, "txtBottom", "下", 0, 2},
                                {&TfrmPrint::txtLeft, "txtLeft", "左", 1, 0},
                                {&TfrmPrint::txtRight, "txtRight", "右", 1, 2}};
  for (const TMarginDef& m : margins) {
    TqoNumEdit* edit = NumEdit(grpMargin, m.name, 3, 40);
    this->*m.member = edit;
    auto* label = new QLabel(QString::fromUtf8(m.caption), grpMargin);
    label->setBuddy(edit);
    marginGrid->addWidget(label, m.row, m.column);
    marginGrid->addWidget(WithUpDown(edit, new TUpDown(edit, 0, 999, grpMargin)), m.row,
                          m.column + 1);
  }

  // 印刷範囲
  auto* grpRange = new QGroupBox(QStringLiteral(" 印刷範囲 "), this);
  rdoAll = new QRadioButton(QStringLiteral("すべて(&A)"), grpRange);
  named(rdoAll, "rdoAll");
  rdoRange = new QRadioButton(QStringLiteral("ページ指定(&G)"), grpRange);
  named(rdoRange, "rdoRange");
  txtFrom = NumEdit(grpRange, "txtFrom", 5, 48);
  txtTo = NumEdit(grpRange, "txtTo", 5, 48);
  lblRange = new QLabel(QStringLiteral("～"), grpRange);
  named(lblRange, "lblRange");
  auto* rangeGrid = new QGridLayout(grpRange);
  rangeGrid->addWidget(rdoAll, 0, 0, 1, 4);
  rangeGrid->addWidget(rdoRange, 1, 0);
  rangeGrid->addWidget(txtFrom, 1, 1);
  rangeGrid->addWidget(lblRange, 1, 2);
  rangeGrid->addWidget(txtTo, 1, 3);

  // フォント
  auto* grpFont = new QGroupBox(QStringLiteral(" フォント "), this);
  lstFont = new QListWidget(grpFont);
  named(lstFont, "lstFont");
  lstFont->setMinimumSize(200, 120);
  txtFontSize = NumEdit(grpFont, "txtFontSize", 3, 40);
  auto* lblSize = new QLabel(QStringLiteral("サイズ"), grpFont);
  lblSize->setBuddy(txtFontSize);
  auto* fontGrid = new QGridLayout(grpFont);
  fontGrid->addWidget(lstFont, 0, 0, 1, 3);
  fontGrid->addWidget(lblSize, 1, 0);
  fontGrid->addWidget(txtFontSize, 1, 1);
  fontGrid->addWidget(new QLabel(QStringLiteral("pt."), grpFont), 1, 2, Qt::AlignLeft);
  fontGrid->setRowStretch(0, 1);
  fontGrid->setColumnStretch(2, 1);

  btnPrint = new QPushButton(QStringLiteral("印刷"), this);
  named(btnPrint, "btnPrint");
  btnPrint->setDefault(true);
  btnPreview = new QPushButton(QStringLiteral("プレビュー"), this);
  named(btnPreview, "btnPreview");
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  named(btnCancel, "btnCancel");
  btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
  named(btnHelp, "btnHelp");

  auto* left = new QVBoxLayout;
  auto* copiesRow = new QHBoxLayout;
  copiesRow->addWidget(grpCopies, 1);
  copiesRow->addWidget(grpOrientation);
  left->addLayout(copiesRow);
  left->addWidget(grpMargin);
  left->addWidget(grpRange);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left);
  middle->addWidget(grpFont, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btnPrint, btnPreview, btnCancel, btnHelp}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grpPrinter);
  layout->addLayout(middle);
  layout->addLayout(buttons);
  // The window keeps the size its layout asks for; the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // activated comes from the user's choice and not from setCurrentIndex, so filling the list in
  // FormShow does not run cmbPrinterChange. The same holds below for clicked and setChecked on the
  // direction buttons.
  connect(cmbPrinter, &QComboBox::activated, this,
          Guarded([this](int index) { cmbPrinterChange(index); }));
  connect(btnProperty, &QPushButton::clicked, this, Guarded([this](bool) { btnPropertyClick(); }));
  for (QRadioButton* r : {rdoPortrait, rdoLandscape})
    connect(r, &QRadioButton::clicked, this, Guarded([this](bool) { rdoOrientationClick(); }));
  connect(txtCopies, &QLineEdit::textChanged, this, [this] { txtCopiesChange(); });
  // toggled also fires when rdoAll switches this button off, so the one connection both enables
  // and disables the page edits.
  connect(rdoRange, &QRadioButton::toggled, this, [this] { rdoRangeClick(); });
  connect(btnPrint, &QPushButton::clicked, this, Guarded([this](bool) { btnPrintClick(); }));
  connect(btnPreview, &QPushButton::clicked, this, Guarded([this](bool) { btnPreviewClick(); }));
  // Leaves exec() without Accepted, and ShowWindow then returns before any setting is stored.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] { HelpContext(20400); });
}

// The settings the dialog opens with: the current printer and its copies limit, the stored
// print options.
void TfrmPrint::FormShow() {
  TqoPrinter& printer = qoPrinter();
  cmbPrinter->addItems(TqoPrinter::Printers());
  cmbPrinter->setCurrentIndex(printer.PrinterIndex());
  ReadPrinter();
  txtCopies->SetValueInt(1);
  // Called directly because textChanged stays silent when the text does not change.
  txtCopiesChange();

  QStringList families = QFontDatabase::families();
  // A stored font this system does not list (an older setting's name, resolved by font
  // substitution) stays choosable, so opening the dialog never changes it.
  if (!PrintOption.FontName.isEmpty() && !families.contains(PrintOption.FontName))
    families.prepend(PrintOption.FontName);
  lstFont->addItems(families);
  // When nothing matches, no row is selected here, and StoreOptions leaves the font name alone as
  // long as there is no current row.
  const auto found = lstFont->findItems(PrintOption.FontName, Qt::MatchExactly);
  if (!found.isEmpty()) lstFont->setCurrentItem(found.constFirst());

  (PrintOption.Orientation == poLandscape ? rdoLandscape : rdoPortrait)->setChecked(true);
  txtTop->SetValueInt(PrintOption.MMTopMargin);
  txtBottom->SetValueInt(PrintOption.MMBottomMargin);
  txtLeft->SetValueInt(PrintOption.MMLeftMargin);
  txtRight->SetValueInt(PrintOption.MMRightMargin);
  txtFontSize->SetValueInt(PrintOption.FontSize);
  rdoAll->setChecked(true);
  // rdoRange was already off, so checking rdoAll does not toggle it; the page edits are disabled
  // by this call.
  rdoRangeClick();
}

void TfrmPrint::ReadPrinter() {
  TqoPrinter& printer = qoPrinter();
  printer.Refresh();
  // The copies limit belongs to the printer, so it is read again after every change of printer,
  // direction or properties. It bounds the arrows only; a typed number is checked in
  // btnPrintClick.
  udCopies->SetMax(printer.FMaxCopies);
}

void TfrmPrint::cmbPrinterChange(int index) {
  if (index >= 0) qoPrinter().SetPrinterIndex(index);
  ReadPrinter();
}

void TfrmPrint::btnPropertyClick() {
  // The system dialog works on the same QPrinter as the rest of the code. After acceptance the
  // list and the copies limit are brought in line with what was chosen there.
  QPrintDialog dialog(qoPrinter().Printer(), this);
  dialog.setObjectName(QStringLiteral("dlgPrinterSetup"));
  if (dialog.exec() != QDialog::Accepted) return;
  cmbPrinter->setCurrentIndex(qoPrinter().PrinterIndex());
  ReadPrinter();
}

void TfrmPrint::rdoOrientationClick() {
  qoPrinter().SetOrientation(rdoLandscape->isChecked() ? poLandscape : poPortrait);
  ReadPrinter();
}

void TfrmPrint::txtCopiesChange() {
  // Collating has a meaning from two copies on. The check mark itself stays as it was while the
  // box is disabled.
  chkCollate->setEnabled(txtCopies->ValueInt() > 1);
}

void TfrmPrint::rdoRangeClick() {
  const bool range = rdoRange->isChecked();
  txtFrom->setEnabled(range);
  txtTo->setEnabled(range);
  lblRange->setEnabled(range);
}

int TfrmPrint::Copies() const {
  return std::max(1, txtCopies->ValueInt());
}

void TfrmPrint::btnPrintClick() {
  // The dialog stays open with the focus in the edit, since neither FState nor the dialog's result
  // has been set yet.
  if (Copies() > qoPrinter().FMaxCopies) {
    txtCopies->setFocus();
    ShowMessageBox(QStringLiteral("印刷部数の値を小さくして下さい。"), MB_OK | MB_ICONWARNING);
    return;
  }
  FState = 1;
  accept();
}

void TfrmPrint::btnPreviewClick() {
  // Accepting, not just closing, makes ShowWindow apply and store the settings first, so the
  // preview shows pages laid out with them.
  FState = 2;
  accept();
}

void TfrmPrint::ApplyPrinterSettings() {
  TqoPrinter& printer = qoPrinter();
  if (cmbPrinter->currentIndex() >= 0) printer.SetPrinterIndex(cmbPrinter->currentIndex());
  // FormShow checks a direction button without telling the printer, so the direction is handed
  // over here even if the user never clicked one. Refresh follows, before the support flags are
  // read.
  printer.SetOrientation(rdoLandscape->isChecked() ? poLandscape : poPortrait);
  printer.Refresh();
  printer.BeginSetting();
  if (printer.FSupportCollate) printer.PDev->Collate = chkCollate->isChecked();
  // With collating checked on a printer that cannot collate, PrintPages sends the whole document
  // once per copy. The printer must then make one copy of each: with 3 left here, 3 passes would
  // give 9.
  if (printer.FSupportCopies)
    printer.PDev->Copies = chkCollate->isChecked() && !printer.FSupportCollate ? 1 : Copies();
  printer.EndSetting();
}

void TfrmPrint::StoreOptions() {
  PrintOption.Orientation = rdoLandscape->isChecked() ? poLandscape : poPortrait;
  PrintOption.MMTopMargin = txtTop->ValueInt();
  PrintOption.MMBottomMargin = txtBottom->ValueInt();
  PrintOption.MMLeftMargin = txtLeft->ValueInt();
  PrintOption.MMRightMargin = txtRight->ValueInt();
  if (const QListWidgetItem* font = lstFont->currentItem()) PrintOption.FontName = font->text();
  // QFont takes only point sizes above zero, so an empty or zero size is stored as 1.
  PrintOption.FontSize = std::max(1, txtFontSize->ValueInt());
}

void TfrmPrint::PrintPages(const QString& Title) {
  TBusyCursor busy;
  TqoPrinter& printer = qoPrinter();
  printer.Refresh();
  TqoPrintdata* data = MainPrintData();
  if (!data) return;

  // Drawing starts at the printer's own left and top margin, so that part is taken off the wanted
  // one: 236 dots with an own margin of 100 give 136. A wanted margin smaller than the printer's
  // gives 0.
  const QPointF at(std::max(0, printer.MMToDPIX(PrintOption.MMLeftMargin) - printer.FLeftMargin),
                   std::max(0, printer.MMToDPIY(PrintOption.MMTopMargin) - printer.FTopMargin));
  // Who makes the copies: the printer (with or without collating), the run sending the whole
  // document again (collated), or the run sending each page again.
  int passes = 1;
  int repeats = 1;
  // For 3 copies of pages 1 and 2, three passes put out 1 2 1 2 1 2, while three repeats put out 1
  // 1 1 2 2 2. Where the printer makes the copies, both counts stay at 1.
  if (!printer.FSupportCollate) {
    if (chkCollate->isChecked())
      passes = Copies();
    else if (!printer.FSupportCopies)
      repeats = Copies();
  }
  int first = 1;
  int last = data->PageCount();
  if (rdoRange->isChecked()) {
    // An empty or zero bound leaves that side open, and the upper one is cut to the pages
    // recorded. Of 5 pages, 4 to 9 prints 4 and 5, and a start of 7 prints nothing.
    if (txtFrom->ValueInt() > 0) first = txtFrom->ValueInt();
    if (txtTo->ValueInt() > 0) last = std::min(last, txtTo->ValueInt());
  }
  // A range without pages starts no job: an empty job would still put out a blank sheet.
  if (first > last) return;

  QPrinter* device = printer.Printer();
  // The name has to be set before the painter begins, as that starts the job.
  device->setDocName(QStringLiteral("QZT19R - ") + Title);
  QPainter canvas;
  if (!canvas.begin(device)) throw Exception(QStringLiteral("印刷を開始できません。"));
  try {
    // begin() already opens the first sheet. newPage() therefore comes before each later sheet and
    // not after one, which would leave a blank sheet at the end.
    bool firstSheet = true;
    for (int pass = 0; pass < passes; ++pass)
      for (int index = first; index <= last; ++index)
        for (int repeat = 0; repeat < repeats; ++repeat) {
          if (!firstSheet && !device->newPage())
            throw Exception(QStringLiteral("印刷を続けられません。"));
          firstSheet = false;
          // Page numbers count from 1 in the dialog, recorded pages from 0.
          data->Pages(index - 1)->Draw(&canvas, at);
        }
  } catch (...) {
    // The job is aborted before the painter ends, because ending it first would complete the job
    // with the pages sent so far. The error then passes on through ShowWindow.
    device->abort();
    canvas.end();
    throw;
  }
  canvas.end();
}

void TfrmPrint::ShowWindow(const QString& Title, const std::function<void()>& PrintProc) {
  if (!PrintProc) return;
  // The starting value only lets the loop begin; what to do is read from the form's FState after
  // each dialog.
  int state = 1;
  while (state != 0) {
    // Each round has a new dialog, so copies and page range start over, while margins, font and
    // direction come back from PrintOption.
    TfrmPrint form(MainWindow());
    form.FormShow();
    form.FState = 0;
    if (form.exec() != QDialog::Accepted) return;
    form.ApplyPrinterSettings();
    form.StoreOptions();
    state = form.FState;
    if (state == 1) {
      PrintProc();
      form.PrintPages(Title);
      state = 0;
    } else if (state == 2) {
      PrintProc();
      // 1 does not print by itself: it keeps the loop going, and the dialog opens again for the
      // user to confirm.
      state = TfrmPreview::ShowWindow() ? 1 : 0;
    }
  }
}
