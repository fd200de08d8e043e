// The shared display settings a window gives its grids: the grid mode of the program's string
// grids, the data font of the other grids and the default column width of the transposed grid.
#include "workspace/displayoptions.h"

#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "frame_fixture.h"

#include <QFontMetrics>

namespace tvxtest {
namespace {

class DisplayOptions : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    AppOption.DataFontName = QStringLiteral("ＭＳ ゴシック");
    AppOption.DataFontSize = 13;
    AppOption.DataColWidthH = 7;
  }
};

TEST_F(DisplayOptions, GridsTakeModeFontAndWidthByClass) {
  TqoStringGrid own;
  const QFont ownFont = own.font();
  TStringGrid plain;
  TqoDBGridV records;
  TqoDBGridH transposed;
  for (QWidget* w : std::initializer_list<QWidget*>{&own, &plain, &records, &transposed})
    ApplyDisplayOptions(w);

  // The program's string grid: the editor always shown, its font left alone.
  EXPECT_EQ(own.GridMode(), geAccess);
  EXPECT_EQ(own.font(), ownFont);
  // The other grids: the data font at its size, fixed pitch.
  for (const QWidget* w : std::initializer_list<const QWidget*>{&plain, &records, &transposed}) {
    EXPECT_EQ(w->font().family(), "ＭＳ ゴシック") << w->metaObject()->className();
    EXPECT_EQ(w->font().pointSize(), 13) << w->metaObject()->className();
    EXPECT_TRUE(w->font().fixedPitch()) << w->metaObject()->className();
  }
  // The transposed grid's records are seven letters "A" of that font wide.
  const int width = QFontMetrics(transposed.font()).horizontalAdvance(QStringLiteral("AAAAAAA"));
  EXPECT_GT(width, 7 * 4);
  EXPECT_EQ(transposed.DefaultColWidth(), width);
  EXPECT_EQ(records.DefaultColWidth(), TqoDBGridV().DefaultColWidth());

  // No letters: no width.
  AppOption.DataColWidthH = 0;
  ApplyDisplayOptions(&transposed);
  EXPECT_EQ(transposed.DefaultColWidth(), 0);
}

TEST_F(DisplayOptions, AWindowPassesItsGridsThroughIt) {
  TTestForm* form = open(QStringLiteral("grids"));
  auto* grid = new TqoStringGrid(form);
  auto* records = new TqoDBGridH(form);
  EXPECT_EQ(grid->GridMode(), geNormal);
  // A window's construction ends with the settings for every component it made.
  auto* later = new TTestForm(main.get(), QStringLiteral("later"));
  auto* laterGrid = new TqoStringGrid(later);
  auto* laterRecords = new TqoDBGridH(later);
  later->InitForm();
  EXPECT_EQ(laterGrid->GridMode(), geAccess);
  EXPECT_EQ(laterRecords->font().pointSize(), 13);
  EXPECT_EQ(laterRecords->DefaultColWidth(),
            QFontMetrics(laterRecords->font()).horizontalAdvance(QStringLiteral("AAAAAAA")));
  // Grids made after that keep their own settings.
  EXPECT_EQ(grid->GridMode(), geNormal);
  EXPECT_NE(records->font().pointSize(), 13);
  delete later;
}

}  // namespace
}  // namespace tvxtest
