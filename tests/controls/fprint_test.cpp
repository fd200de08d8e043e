// The print dialog and the preview, driven as a user drives them: settings shown and stored,
// copies and page ranges in the PDF written, the preview's pages and zoom, the way back from the
// preview to printing, and failures.
#include "controls/fprint.h"
#include "controls/fpreview.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "printtest.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

using printtest::LinesOf;
using printtest::PdfPageContents;
using printtest::PdfTitle;
using printtest::PrintFixture;
using tvxtest::whenModal;

namespace {

// A source of about three pages.
QStringList ThreePages() {
  QStringList lines;
  for (int i = 1; i <= 130; ++i) lines << QStringLiteral("%1行目　SELECT * FROM 受注;").arg(i);
  return lines;
}

TfrmPrint* PrintDialog(QWidget* w) {
  auto* dialog = qobject_cast<TfrmPrint*>(w);
  EXPECT_TRUE(dialog) << "the modal window is not the print dialog";
  return dialog;
}

void Click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// Whether an arrow picture points left: its broad end, and so most of its ink, is on the right.
bool PointsLeft(const QIcon& icon) {
  const QImage image = icon.pixmap(16, 16).toImage();
  long left = 0, right = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      (x < image.width() / 2 ? left : right) += qAlpha(image.pixel(x, y));
  return right > left;
}

void Trigger(TfrmPreview* preview, QAction* action) {
  QTest::mouseClick(preview->tolMain->widgetForAction(action), Qt::LeftButton);
}

}  // namespace

TEST_F(PrintFixture, DialogShowsStoredSettingsAndPrintsCollatedCopies) {
  PrintOption.Orientation = poLandscape;
  PrintOption.MMTopMargin = 15;
  int calls = 0;
  const auto printProc = [&] {
    ++calls;
    Record(ThreePages(), QStringLiteral("public.受注"));
  };
  whenModal([](QWidget* w) {
    TfrmPrint* f = PrintDialog(w);
    if (!f) return;
    EXPECT_EQ(f->windowTitle(), "印刷");
    EXPECT_TRUE(f->rdoLandscape->isChecked());
    EXPECT_EQ(f->txtTop->text(), "15");
    EXPECT_EQ(f->txtLeft->text(), "20");
    EXPECT_EQ(f->txtFontSize->text(), "10");
    // The stored font name stays chosen although this system knows it only by substitution.
    ASSERT_TRUE(f->lstFont->currentItem());
    EXPECT_EQ(f->lstFont->currentItem()->text(), "ＭＳ ゴシック");
    EXPECT_EQ(f->txtCopies->text(), "1");
    EXPECT_FALSE(f->chkCollate->isEnabled());
    EXPECT_TRUE(f->rdoAll->isChecked());
    EXPECT_FALSE(f->txtFrom->isEnabled());

    f->udCopies->Step(1);
    EXPECT_EQ(f->txtCopies->text(), "2");
    EXPECT_TRUE(f->chkCollate->isEnabled());
    Click(f->chkCollate);
    Click(f->rdoPortrait);
    f->txtLeft->setText(QStringLiteral("30"));
    f->grab().save(QDir::current().filePath(QStringLiteral("print_dialog.png")));
    // "プロパティ(&P)..." is the platform's printer dialog; closing it changes nothing here.
    whenModal([f](QWidget* setup) {
      EXPECT_TRUE(qobject_cast<QPrintDialog*>(setup));
      EXPECT_NE(setup, f);
      qobject_cast<QDialog*>(setup)->reject();
    });
    Click(f->btnProperty);
    EXPECT_EQ(f->cmbPrinter->currentIndex(), qoPrinter().PrinterIndex());
    Click(f->btnPrint);
  });
  TfrmPrint::ShowWindow(QStringLiteral("public.受注"), printProc);

  EXPECT_EQ(calls, 1);
  const int pages = data->PageCount();
  ASSERT_GE(pages, 3);
  // Collated by the print run: the whole document twice.
  EXPECT_EQ(printtest::PdfPageCount(PdfFile()), 2 * pages);
  EXPECT_EQ(PdfTitle(PdfFile()), "QZT19R - public.受注");
  // What the dialog showed is stored in the print options.
  EXPECT_EQ(PrintOption.Orientation, poPortrait);
  EXPECT_EQ(PrintOption.MMLeftMargin, 30);
  EXPECT_EQ(PrintOption.MMTopMargin, 15);
  EXPECT_EQ(PrintOption.FontName, "ＭＳ ゴシック");
}

TEST_F(PrintFixture, UncollatedCopiesRepeatEachPageAndARangeLimitsThePages) {
  // Pages told apart by their drawings alone, so that they compare equal from file to file.
  const auto shapes = [&] {
    TfrmPrint::BeginPrint();
    for (int page = 1; page <= 4; ++page) {
      if (page > 1) data->NewPage();
      for (int i = 0; i < page; ++i) data->Canvas()->fillRect(300 * i, 0, 200, 200, Qt::black);
    }
    TfrmPrint::EndPrint();
  };
  const auto printWith = [&](const std::function<void(TfrmPrint*)>& settings) {
    whenModal([settings](QWidget* w) {
      if (TfrmPrint* f = PrintDialog(w)) {
        settings(f);
        Click(f->btnPrint);
      }
    });
    TfrmPrint::ShowWindow(QStringLiteral("t"), shapes);
    return PdfPageContents(PdfFile());
  };
  // A page is known by its number of filled rectangles.
  const auto sheets = [](const QList<QByteArray>& contents) {
    QList<int> numbers;
    for (const QByteArray& c : contents) numbers << int(c.count("h\nf*\n"));
    return numbers;
  };
  const QList<QByteArray> all = printWith([](TfrmPrint*) {});
  EXPECT_EQ(sheets(all), QList<int>({1, 2, 3, 4}));
  // A page's origin lands on the margins (in printer dots: the paper has no unprintable edge).
  const QByteArray origin = QByteArray::number(qoPrinter().MMToDPIX(20)) + ' ' +
                            QByteArray::number(qoPrinter().MMToDPIY(20)) + " m\n";
  EXPECT_TRUE(all.value(0).contains(origin)) << all.value(0).toStdString();
  EXPECT_EQ(sheets(printWith([](TfrmPrint* f) { f->txtCopies->setText("2"); })),
            QList<int>({1, 1, 2, 2, 3, 3, 4, 4}));
  // From page 2, no end given: to the last page.
  EXPECT_EQ(sheets(printWith([](TfrmPrint* f) {
              Click(f->rdoRange);
              EXPECT_TRUE(f->txtFrom->isEnabled());
              f->txtFrom->setText("2");
              f->txtTo->setText("0");
            })),
            QList<int>({2, 3, 4}));
  EXPECT_EQ(sheets(printWith([](TfrmPrint* f) {
              Click(f->rdoRange);
              f->txtTo->setText("3");
              f->txtCopies->setText("2");
              Click(f->chkCollate);
            })),
            QList<int>({1, 2, 3, 1, 2, 3}));
  // A range without pages starts no job.
  QFile::remove(PdfFile());
  printWith([](TfrmPrint* f) {
    Click(f->rdoRange);
    f->txtFrom->setText("5");
  });
  EXPECT_FALSE(QFileInfo::exists(PdfFile()));
}

TEST_F(PrintFixture, TooManyCopiesKeepTheDialogOpen) {
  tvxtest::ScriptedPrompts prompts;
  prompts.answer(IDOK);
  bool called = false;
  whenModal([](QWidget* w) {
    TfrmPrint* f = PrintDialog(w);
    if (!f) return;
    f->txtCopies->setText("1000");
    Click(f->btnPrint);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->txtCopies->hasFocus());
    Click(f->btnCancel);
  });
  TfrmPrint::ShowWindow(QStringLiteral("t"), [&] { called = true; });
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "印刷部数の値を小さくして下さい。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_FALSE(called);
  EXPECT_FALSE(QFileInfo::exists(PdfFile()));
}

TEST_F(PrintFixture, PreviewPagesAndZoom) {
  main.setGeometry(40, 30, 900, 700);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  Record(ThreePages(), QStringLiteral("public.受注"));
  const int pages = data->PageCount();
  ASSERT_EQ(pages, 3);

  bool mainHidden = false;
  whenModal([&](QWidget* w) {
    auto* p = qobject_cast<TfrmPreview*>(w);
    ASSERT_TRUE(p);
    mainHidden = !main.isVisible();
    EXPECT_EQ(p->windowTitle(), "印刷プレビュー");
    EXPECT_EQ(p->geometry(), main.geometry());
    EXPECT_EQ(p->PageNo(), 1);
    EXPECT_DOUBLE_EQ(p->Zoom(), 1.0);
    EXPECT_FALSE(p->actPrev->isEnabled());
    EXPECT_TRUE(p->actNext->isEnabled());
    EXPECT_EQ(p->actNext->text(), "次頁(&N)");
    EXPECT_TRUE(PointsLeft(p->actPrev->icon()));
    EXPECT_FALSE(PointsLeft(p->actNext->icon()));
    EXPECT_EQ(p->tolMain->widgetForAction(p->actNext)->width(), 78);

    // At zoom 1 the paper (and its 150-dot border) has its real size on a 96-dpi screen.
    TqoPrinter& printer = qoPrinter();
    const QSize one = p->imgPage->pixmap().size();
    EXPECT_EQ(one.width(),
              std::lround((printer.FPaperSize.width() + 150) * printer.PrinterToScreenRate()));
    for (int i = 0; i < 4; ++i) Trigger(p, p->actZoomIn);
    EXPECT_DOUBLE_EQ(p->Zoom(), 2.0);
    EXPECT_FALSE(p->actZoomIn->isEnabled());
    EXPECT_NEAR(p->imgPage->pixmap().width(), 2 * one.width(), 1);
    for (int i = 0; i < 6; ++i) p->actZoomOut->trigger();
    EXPECT_DOUBLE_EQ(p->Zoom(), 0.5);
    EXPECT_FALSE(p->actZoomOut->isEnabled());
    EXPECT_TRUE(p->actZoomIn->isEnabled());
    EXPECT_NEAR(p->imgPage->pixmap().width(), one.width() / 2.0, 1);

    Trigger(p, p->actNext);
    // The underlined letters work as shortcuts.
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    QTest::keyClick(p, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(p->PageNo(), 3);
    EXPECT_FALSE(p->actNext->isEnabled());
    EXPECT_TRUE(p->actPrev->isEnabled());
    Trigger(p, p->actPrev);
    EXPECT_EQ(p->PageNo(), 2);
    p->grab().save(QDir::current().filePath(QStringLiteral("preview_window.png")));
    Trigger(p, p->actExit);
  });
  EXPECT_FALSE(TfrmPreview::ShowWindow());
  EXPECT_TRUE(mainHidden);
  EXPECT_TRUE(main.isVisible());
}

// The main window hidden behind the preview comes back maximized when it was, also when the
// window manager dropped its state while it was hidden.
TEST_F(PrintFixture, PreviewGivesTheMainWindowBackMaximized) {
  main.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  Record(ThreePages(), QStringLiteral("public.受注"));
  whenModal([&](QWidget* w) {
    auto* p = qobject_cast<TfrmPreview*>(w);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isMaximized());
    main.setWindowState(Qt::WindowNoState);  // as an unmapped window loses it
    Trigger(p, p->actExit);
  });
  EXPECT_FALSE(TfrmPreview::ShowWindow());
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isMaximized());
}

TEST_F(PrintFixture, PreviewShowsThePageInItsMargins) {
  Record({QStringLiteral("SELECT 受注番号, 顧客名 -- 日本語のコメント"),
          QStringLiteral("  FROM 受注 WHERE 金額 > 1000;")},
         QStringLiteral("public.受注"));
  const QImage image = TfrmPreview::DrawPage(*data, 1, 1.0).toImage();
  image.save(QDir::current().filePath(QStringLiteral("preview_look.png")));

  TqoPrinter& printer = qoPrinter();
  const double rate = printer.PrinterToScreenRate();
  const auto at = [&](double dotsX, double dotsY) {
    return image.pixelColor(int(dotsX * rate), int(dotsY * rate));
  };
  EXPECT_EQ(at(20, 20), QColor(0xC0, 0xC0, 0xC0));  // the silver ground
  EXPECT_EQ(at(printer.FPaperSize.width() + 75, printer.FPaperSize.height() + 75),
            QColor(0x80, 0x80, 0x80));  // the shadow
  // Ink only inside the paper, and the text starts at the left margin.
  const int margin = printer.MMToDPIX(20);
  int firstInk = image.width();
  int inkOutside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) > 80) continue;
      const double dx = x / rate - 50;
      const double dy = y / rate - 50;
      const bool onFrame = std::abs(dx) < 2 / rate || std::abs(dy) < 2 / rate ||
                           std::abs(dx - printer.FPaperSize.width()) < 2 / rate ||
                           std::abs(dy - printer.FPaperSize.height()) < 2 / rate;
      if (onFrame) continue;
      if (dx < 0 || dy < 0 || dx > printer.FPaperSize.width() || dy > printer.FPaperSize.height())
        ++inkOutside;
      else if (dy > printer.MMToDPIY(20))
        firstInk = std::min(firstInk, x);
    }
  EXPECT_EQ(inkOutside, 0);
  EXPECT_NEAR(firstInk / rate - 50, margin, 4 / rate);
}

TEST_F(PrintFixture, PreviewThenPrintOpensTheDialogAgainAndRecordsAgain) {
  int calls = 0;
  const auto printProc = [&] {
    ++calls;
    Record(ThreePages());
  };
  whenModal([](QWidget* w) {
    TfrmPrint* f = PrintDialog(w);
    if (!f) return;
    f->txtCopies->setText("3");
    f->txtLeft->setText("25");
    Click(f->btnPreview);
    whenModal([](QWidget* w) {
      auto* p = qobject_cast<TfrmPreview*>(w);
      ASSERT_TRUE(p);
      whenModal([](QWidget* w) {
        TfrmPrint* again = PrintDialog(w);
        if (!again) return;
        // The stored settings come back; the copies start again at 1.
        EXPECT_EQ(again->txtLeft->text(), "25");
        EXPECT_EQ(again->txtCopies->text(), "1");
        Click(again->btnPrint);
      });
      Trigger(p, p->actPrint);
    });
  });
  TfrmPrint::ShowWindow(QStringLiteral("t"), printProc);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(printtest::PdfPageCount(PdfFile()), data->PageCount());
}

TEST_F(PrintFixture, FailuresEndTheDialogAndPassOn) {
  // Without a print procedure there is nothing to print: no dialog.
  TfrmPrint::ShowWindow(QStringLiteral("t"), {});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  const auto expectFailure = [&](const std::function<void()>& printProc, const QString& message) {
    whenModal([](QWidget* w) {
      if (TfrmPrint* f = PrintDialog(w)) Click(f->btnPrint);
    });
    try {
      TfrmPrint::ShowWindow(QStringLiteral("t"), printProc);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  expectFailure(
      [&] {
        TfrmPrint::BeginPrint();
        TfrmPrint::EndPrint();
        throw Exception(QStringLiteral("ERROR: relation \"受注\" does not exist"));
      },
      QStringLiteral("ERROR: relation \"受注\" does not exist"));

  qoPrinter().Printer()->setOutputFileName(dir.filePath(QStringLiteral("missing/out.pdf")));
  expectFailure([&] { Record({QStringLiteral("x")}); }, QStringLiteral("印刷を開始できません。"));
}
