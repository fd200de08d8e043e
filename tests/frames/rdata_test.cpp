// The result-data frame against the real server: the statement with its row limit and sort,
// both layouts, paging, the enabling of the buttons, drawing by field kind and the column
// widths kept per table.
#include "rdata_fixture.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "support/filemodes.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPaintEngine>
#include <QTextItem>

#include <climits>
#include <map>

namespace tvxtest {
namespace {

TEST(DataFrameText, StatementTerminatorSelectItemsAndExportQuoting) {
  const struct {
    QString in, out;
  } terminators[] = {
      {"select 1;\n", "select 1\n"},
      {"select 1; select 2;", "select 1 select 2;"},  // only the first
      {"select ';' from t;", "select ';' from t"},
      {"select 'it''s;' from t;", "select 'it''s;' from t"},
      {"select E'a\\';b' from t;", "select E'a\\';b' from t"},
      {"select \"a;b\" from t -- c;\n;", "select \"a;b\" from t -- c;\n"},
      {"select /* x; /* y; */ */ 1;", "select /* x; /* y; */ */ 1"},
      {"select $q$a;b$q$, $1 from t;", "select $q$a;b$q$, $1 from t"},
      {"select 1", "select 1"},
  };
  for (const auto& t : terminators)
    EXPECT_EQ(RemoveStatementTerminator(t.in), t.out) << t.in.toStdString();

  EXPECT_EQ(CountSelectItems("SELECT \"a\", \"b\", \"c\" FROM \"s\".\"t\""), 3);
  EXPECT_EQ(CountSelectItems("SELECT \"a,b\", coalesce(x, y) FROM t WHERE z IN (1, 2)"), 2);
  EXPECT_EQ(CountSelectItems("SELECT 1"), 0);

  const struct {
    QString in, out;
  } values[] = {
      {"plain", "plain"},           {"", ""},
      {"a\tb", "\"a\tb\""},         {"one\r\ntwo", "\"one\ntwo\""},
      {"one\rtwo", "\"one\ntwo\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"東京,大阪", "東京,大阪"},
  };
  for (const auto& v : values) EXPECT_EQ(QuoteExportValue(v.in), v.out) << v.in.toStdString();
}

class DataFrame : public DataFrameTest {};

TEST_F(DataFrame, EditorResultsGetTheRowLimitAndSortByClickedTitles) {
  makeHost(QStringLiteral("frmTable"), QStringLiteral("3"));
  AppOption.CharacterSet = QStringLiteral("EUC_JP");
  // Nothing open yet: only what works without a result is enabled.
  EXPECT_FALSE(frame->btnCopy->isEnabled());
  EXPECT_FALSE(frame->btnIns->isEnabled());
  // The Excel output reads the data itself when nothing is open.
  EXPECT_TRUE(frame->btnExcel->isEnabled());
  EXPECT_TRUE(frame->btnUpdate->isChecked());
  EXPECT_TRUE(frame->GridType());
  EXPECT_TRUE(frame->grdData1->isVisible());
  EXPECT_FALSE(frame->grdData2->isVisible());

  show("SELECT \"id\", \"name\", \"qty\" FROM \"app\".\"items\"");
  EXPECT_EQ(q()->SQL.Text(), "SELECT \"id\", \"name\", \"qty\" FROM \"app\".\"items\"\nLIMIT 3\n");
  EXPECT_EQ(column("id"), (QStringList{"1", "2", "3"}));
  EXPECT_TRUE(frame->btnCopy->isEnabled() && frame->btnIns->isEnabled());
  // The editors' results come in the client encoding of the options.
  EXPECT_EQ(connection()->OpenSQL("SHOW client_encoding")->Fields()[0]->AsString(), "EUC_JP");
  EXPECT_EQ(column("name"), (QStringList{"東京", "大阪", "名古屋"}));

  // A click on a title sorts by that column ascending, a second one descending; another
  // column starts ascending again. LIMIT follows ORDER BY.
  click(3, 0);  // qty
  EXPECT_EQ(frame->Sort(), "3");
  EXPECT_FALSE(frame->Desc());
  EXPECT_EQ(q()->SQL.Text(),
            "SELECT \"id\", \"name\", \"qty\" FROM \"app\".\"items\"\n ORDER BY 3\nLIMIT 3\n");
  EXPECT_EQ(column("qty"), (QStringList{"1", "3", "5"}));
  click(3, 0);
  EXPECT_TRUE(frame->Desc());
  EXPECT_EQ(column("id"), (QStringList{"3", "4", "2"}));  // NULLs first when descending
  click(2, 0);
  EXPECT_EQ(frame->Sort(), "2");
  EXPECT_FALSE(frame->Desc());
  EXPECT_EQ(column("name"), rows("SELECT name FROM app.items ORDER BY 1 LIMIT 3"));

  // The ordinal is the field's place in the statement, also after the user dragged a column.
  frame->grdData1->Columns()->Items(2)->SetIndex(0);  // qty first
  click(1, 0);
  EXPECT_EQ(frame->Sort(), "3");

  // A new statement forgets the sort; one with ORDER BY of its own never gets a second one,
  // while its sort state still toggles.
  show("SELECT \"id\", \"qty\" FROM \"app\".\"items\" ORDER BY id DESC");
  EXPECT_TRUE(frame->Sort().isEmpty());
  frame->grdData1TitleClick(frame->grdData1->Columns()->Items(1));
  frame->grdData1TitleClick(frame->grdData1->Columns()->Items(1));
  EXPECT_EQ(frame->Sort(), "2");
  EXPECT_TRUE(frame->Desc());
  EXPECT_EQ(q()->SQL.Text().count("ORDER BY"), 1);
  EXPECT_EQ(column("id"), (QStringList{"5", "4", "3"}));

  // An empty row-limit edit: the whole result.
  txtRecord->clear();
  show("SELECT \"id\" FROM \"app\".\"items\"");
  EXPECT_EQ(q()->RecordCount(), 5);
  EXPECT_FALSE(q()->SQL.Text().contains("LIMIT"));
}

TEST_F(DataFrame, OtherWindowsGetNoLimitAndKeepTheirParameterValuesWhenSorting) {
  makeHost(QStringLiteral("frmSQL1"), QStringLiteral("2"));
  AppOption.CharacterSet = QStringLiteral("EUC_JP");
  // The SQL window gives the frame its statement and opens the query itself, without the
  // statement's ";".
  frame->SetSQL("select id, name from app.items where qty >= :minimum;");
  q()->SQL.SetText(frame->SQL().chopped(1));
  q()->ParamByName("minimum").SetAsString("3");
  q()->Open();
  EXPECT_EQ(column("id"), (QStringList{"1", "2", "4"}));
  frame->grdData1TitleClick(frame->grdData1->Columns()->Items(1));
  frame->grdData1TitleClick(frame->grdData1->Columns()->Items(1));
  EXPECT_EQ(q()->SQL.Text(),
            "select id, name from app.items where qty >= :minimum\n ORDER BY 2 DESC\n");
  EXPECT_EQ(column("name"), rows("SELECT name FROM app.items WHERE qty >= 3 ORDER BY 1 DESC"));
  EXPECT_EQ(q()->ParamByName("minimum").AsString(), "3");
  EXPECT_EQ(connection()->OpenSQL("SHOW client_encoding")->Fields()[0]->AsString(), "UTF8");
}

TEST_F(DataFrame, LayoutSwitchPagingAndReadOnlyResults) {
  makeHost(QStringLiteral("frmView"), QString(), ot::View);
  show("SELECT \"id\", \"name\" FROM \"app\".\"items\"");

  frame->btnGridType->click();
  EXPECT_FALSE(frame->GridType());
  EXPECT_FALSE(frame->grdData1->isVisible());
  EXPECT_TRUE(frame->grdData2->isVisible());
  EXPECT_EQ(frame->grdData2->DataSource(), frame->dsrTableData);
  EXPECT_EQ(frame->VisibleGrid(), frame->grdData2);

  frame->btnLast->click();
  EXPECT_EQ(q()->RecNo(), 5);
  frame->btnPrev->click();
  EXPECT_EQ(q()->RecNo(), 4);
  frame->grdData2->SelectedRows()->SetCurrentRowSelected(true);
  frame->btnFirst->click();
  EXPECT_EQ(q()->RecNo(), 1);
  EXPECT_EQ(frame->grdData2->SelectedRows()->Count(), 0);  // paging clears the selection
  frame->btnNext->click();
  EXPECT_EQ(q()->RecNo(), 2);
  frame->btnGridType->click();
  EXPECT_TRUE(frame->grdData1->isVisible());

  // Up: the result is read-only, the grids do not edit.
  frame->btnUpdate->click();
  EXPECT_FALSE(frame->btnUpdate->isChecked());
  EXPECT_FALSE(q()->CanModify());
  EXPECT_FALSE(frame->btnIns->isEnabled() || frame->btnDel->isEnabled());
  EXPECT_FALSE(frame->mnuPaste->isEnabled());
  EXPECT_FALSE(frame->grdData1->Options().Contains(dgEditing));
  EXPECT_TRUE(frame->btnCopy->isEnabled() && frame->mnuCount->isEnabled());

  // Down again on a result nobody can write: the warning, and the button goes up.
  show("SELECT \"name\" FROM \"app\".\"items\"");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  frame->btnUpdate->click();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "この結果セットには書き込み出来ません。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONWARNING);
  EXPECT_FALSE(frame->btnUpdate->isChecked());
  EXPECT_TRUE(q()->Active());

  // Closed: paging does nothing, everything that needs a result is off.
  q()->Close();
  frame->btnNext->click();
  EXPECT_FALSE(frame->btnCopy->isEnabled() || frame->btnFirst->isEnabled() ||
               frame->mnuSort->isEnabled() || frame->mnuCopy->isEnabled());
}

// The share of pixels in a rectangle that have a colour.
int countPixels(const QImage& Image, const QRect& Rect, const std::function<bool(QColor)>& Test) {
  int n = 0;
  for (int y = Rect.top(); y <= Rect.bottom(); ++y)
    for (int x = Rect.left(); x <= Rect.right(); ++x)
      if (Test(Image.pixelColor(x, y))) ++n;
  return n;
}

bool isBlue(QColor c) {
  return c.blue() > 150 && c.red() < 90 && c.green() < 90;
}
bool isInk(QColor c) {
  return c.lightness() < 110;
}

TEST_F(DataFrame, DrawsValuesByFieldKind) {
  AppOption.AddStripe = true;
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"name\", \"note\", \"qty\", \"born\", \"stamp\" FROM \"app\".\"items\"");
  TqoDBGridV* g = frame->grdData1;
  click(1, 5);  // the current cell away from the cells looked at
  const QImage image = paint(g->viewport());
  auto cell = [&](int Col, int Row) { return g->CellRect(Col, Row).adjusted(1, 1, -1, -1); };

  // Dates in the date format, timestamps with the time unless it is midnight.
  q()->First();
  EXPECT_EQ(field("born")->DisplayText(), "2024/01/31");
  EXPECT_EQ(field("stamp")->DisplayText(), "2024/01/31 12:34:56");
  q()->Next();
  EXPECT_EQ(field("stamp")->DisplayText(), "2024/02/01");
  EXPECT_EQ(FieldValueText(field("born")), "");

  // Odd records light yellow, even ones white (row 1 is the first record).
  const QColor stripe(0xFF, 0xFF, 0xCC);
  EXPECT_EQ(image.pixelColor(cell(2, 1).right() - 1, cell(2, 1).bottom() - 1), stripe);
  EXPECT_EQ(image.pixelColor(cell(2, 2).right() - 1, cell(2, 2).bottom() - 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(cell(2, 3).right() - 1, cell(2, 3).bottom() - 1), stripe);

  // NULL in blue (the qty of record 3, the note of record 2).
  EXPECT_GT(countPixels(image, cell(4, 3), isBlue), 10);
  EXPECT_GT(countPixels(image, cell(3, 2), isBlue), 10);
  EXPECT_EQ(countPixels(image, cell(4, 1), isBlue), 0);
  // Numbers on the right, texts on the left.
  const QRect qty = cell(4, 1);
  EXPECT_GT(countPixels(image, QRect(qty.right() - 12, qty.top(), 12, qty.height()), isInk), 0);
  EXPECT_EQ(countPixels(image, QRect(qty.left(), qty.top(), 12, qty.height()), isInk), 0);
  // The long text itself, not its kind's placeholder: a text of two characters is narrow.
  const QRect note = cell(3, 1);
  EXPECT_GT(countPixels(image, QRect(note.left(), note.top(), 10, note.height()), isInk), 0);
  EXPECT_EQ(
      countPixels(image, QRect(note.left() + 40, note.top(), note.width() - 40, note.height()),
                  isInk),
      0);

  // Selected records are not striped.
  q()->First();
  g->SelectedRows()->SetCurrentRowSelected(true);
  const QImage selected = paint(g->viewport());
  EXPECT_NE(selected.pixelColor(cell(2, 1).right() - 1, cell(2, 1).bottom() - 1), stripe);

  // The transposed grid by the show mode: 2 puts NULL and every value on the right.
  AppOption.DataShowMode = 2;
  frame->btnGridTypeClick();
  TqoDBGridH* h = frame->grdData2;
  const int third = h->TitleOffset() + 2;  // the column of record 3
  const QRect hqty = h->CellRect(third, h->DataToRawRow(3)).adjusted(1, 1, -1, -1);
  const QImage transposed = paint(h->viewport());
  EXPECT_GT(
      countPixels(transposed, QRect(hqty.right() - 30, hqty.top(), 30, hqty.height()), isBlue), 10);
  EXPECT_EQ(countPixels(transposed, QRect(hqty.left(), hqty.top(), 10, hqty.height()), isBlue), 0);
  const QRect hname = h->CellRect(third, h->DataToRawRow(1)).adjusted(1, 1, -1, -1);
  EXPECT_EQ(countPixels(transposed, QRect(hname.left(), hname.top(), 8, hname.height()), isInk), 0);
  // Mode 1: everything on the left.
  AppOption.DataShowMode = 1;
  const QImage left = paint(h->viewport());
  EXPECT_GT(countPixels(left, QRect(hqty.left(), hqty.top(), 30, hqty.height()), isBlue), 10);
}

// A paint device that draws nothing and notes where each text was written.
class TTextSpy : public QPaintDevice {
 public:
  explicit TTextSpy(QSize Size) : size_(Size), engine_(this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  // The points at which texts were written, in the device's coordinates.
  const QList<QPointF>& Texts() const { return texts_; }

 protected:
  int metric(PaintDeviceMetric Metric) const override {
    switch (Metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(Metric);
    }
  }

 private:
  class TEngine : public QPaintEngine {
   public:
    explicit TEngine(TTextSpy* Spy) : QPaintEngine(AllFeatures), spy_(Spy) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& State) override {
      if (State.state() & DirtyTransform) transform_ = State.transform();
      // A text drawn from its glyphs comes with its glyphs' places alone (the item at the
      // origin): it is placed by the clip of the cell it is drawn in.
      if ((State.state() & DirtyClipRegion) && State.clipOperation() != Qt::NoClip)
        clip_ = transform_.mapRect(QRectF(State.clipRegion().boundingRect()));
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawRects(const QRect*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& At, const QTextItem& Item) override {
      spy_->texts_.append(Item.text().isEmpty() && At.isNull() ? clip_.center()
                                                                : transform_.map(At));
    }
    Type type() const override { return User; }

   private:
    TTextSpy* spy_;
    QTransform transform_;
    QRectF clip_;
  };

  QSize size_;
  mutable TEngine engine_;
  QList<QPointF> texts_;
  friend class TEngine;
};

// How many texts a paint of Grid's cells writes into each cell, by grid coordinates.
std::map<std::pair<int, int>, int> TextsPerCell(TqoDBGridBase* Grid) {
  QWidget* view = Grid->viewport();
  TTextSpy spy(view->size());
  view->render(&spy);
  std::map<std::pair<int, int>, int> cells;
  for (const QPointF& at : spy.Texts())
    for (int col = 0; col < Grid->ColCount(); ++col)
      for (int row = 0; row < Grid->RowCount(); ++row)
        if (Grid->CellRect(col, row).contains(at.toPoint())) ++cells[{col, row}];
  return cells;
}

// Every cell's value is written once, whoever draws it (the grid, the stripe, the rules of its
// kind, the transposed grid's show modes): a value written over by the next drawing costs the
// shaping of its text for nothing, and a screenful of such cells is what stands between a
// result's first rows and the user.
TEST_F(DataFrame, EachValueIsWrittenOnce) {
  // Read-only, as the SQL window's results are: no editor over the current cell.
  AppOption.UpdateMode = false;
  makeHost(QStringLiteral("frmTable"));
  host->resize(1500, 300);
  // A text of two scripts is written in two runs of glyphs, one per font: the long texts here
  // are of one script.
  show(
      "SELECT \"id\", \"name\","
      " CASE WHEN \"note\" IS NOT NULL THEN 'note ' || \"id\" END AS \"note\","
      " \"price\", \"qty\", \"born\", \"pic\" FROM \"app\".\"items\" ORDER BY \"id\"");
  const struct {
    bool vertical, stripes;
    int showMode;
  } cases[] = {
      {true, false, 0}, {true, true, 0},   {false, false, 0}, {false, true, 0},
      {false, true, 1}, {false, false, 2}, {false, true, 2},
  };
  for (const auto& c : cases) {
    AppOption.AddStripe = c.stripes;
    AppOption.DataShowMode = c.showMode;
    if (frame->GridType() != c.vertical) frame->btnGridTypeClick();
    TqoDBGridBase* grid = c.vertical ? static_cast<TqoDBGridBase*>(frame->grdData1)
                                     : static_cast<TqoDBGridBase*>(frame->grdData2);
    const std::string what = std::string(c.vertical ? "vertical" : "transposed") +
                             (c.stripes ? ", striped" : "") + ", mode " +
                             std::to_string(c.showMode);
    const auto cells = TextsPerCell(grid);
    int values = 0;
    for (const auto& [cell, texts] : cells) {
      EXPECT_EQ(texts, 1) << what << ": cell " << cell.first << ", " << cell.second;
      const bool data =
          c.vertical ? cell.second >= grid->TitleOffset() : cell.first >= grid->TitleOffset();
      if (data) ++values;
    }
    // All 5 records of 7 fields are on the screen, and each shows a text (NULL as "(NULL)").
    EXPECT_EQ(values, 35) << what;
  }
}

// A result run again is closed and opened anew: while the next one is on its way the notes
// under the grid (the row count, the note of a result still being read) are hidden in their
// places, so the grid keeps its size and nothing around it is laid out and painted anew twice
// for each run. A result without a note gives the note's place back to the grid.
TEST_F(DataFrame, NotesKeepTheirPlacesWhileTheNextResultComes) {
  AppOption.UpdateMode = false;
  makeHost(QStringLiteral("frmView"));
  const QString many = "SELECT g FROM pg_catalog.generate_series(1, 1000) g";
  show(many);
  TqoDBGridV* grid = frame->grdData1;
  ASSERT_TRUE(frame->lblCount->isVisible());
  ASSERT_TRUE(frame->lblRead->isVisible());  // the rest of the rows is still to be read
  const QRect shown = grid->geometry();
  q()->Close();
  QApplication::processEvents();
  EXPECT_TRUE(frame->lblCount->isHidden());
  EXPECT_TRUE(frame->lblRead->isHidden());
  EXPECT_EQ(grid->geometry(), shown);
  show(many);
  EXPECT_EQ(grid->geometry(), shown);
  EXPECT_TRUE(frame->lblRead->isVisible());
  // A whole result has no note: the grid takes its place.
  show("SELECT 1 AS one");
  EXPECT_TRUE(frame->lblRead->isHidden());
  EXPECT_GT(grid->geometry().height(), shown.height());
}

TEST_F(DataFrame, ColumnWidthsAreKeptPerTableBesideTheConditions) {
  UsualUmask umask;
  makeHost(QStringLiteral("frmTable"));
  SaveWhereConditions("app", "items", {"qty > 1"});
  show("SELECT \"id\", \"name\", \"note\" FROM \"app\".\"items\"");
  TDBGridColumns* columns = frame->grdData1->Columns();
  // Without stored widths each column is at most DataColWidthV letters "A" wide.
  const int limit = QFontMetrics(frame->grdData1->font()).horizontalAdvance(QString(30, 'A'));
  for (int i = 0; i < columns->Count(); ++i) EXPECT_LE(columns->Items(i)->Width(), limit);

  columns->Items(1)->SetWidth(211);
  frame->grdData2->SetDefaultColWidth(133);
  q()->Close();  // the widths are written before every close
  const QString file = AppOption.TempDir + "app.items.ini";
  const QString text = ReadTextFile(file, GetFileEncoding());
  EXPECT_TRUE(text.contains("[COLWIDTH_V]")) << text.toStdString();
  EXPECT_TRUE(text.contains("name=211")) << text.toStdString();
  EXPECT_TRUE(text.contains("[COLWIDTH_H]\n(ALL)=133")) << text.toStdString();
  QStringList conditions;
  LoadWhereConditions("app", "items", conditions);
  EXPECT_EQ(conditions, QStringList{"qty > 1"});
  // The widths share the file of the conditions, which stays the user's alone.
  EXPECT_EQ(fileMode(file), "0600");

  // The next run of the program: the stored widths come back, the others are limited.
  host.reset();
  frame = nullptr;
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"name\", \"qty\" FROM \"app\".\"items\"");
  EXPECT_EQ(frame->grdData1->Columns()->Items(1)->Width(), 211);
  EXPECT_EQ(frame->grdData2->DefaultColWidth(), 133);
  q()->Close();
  // A column not shown this time keeps its width in the file.
  EXPECT_TRUE(ReadTextFile(file, GetFileEncoding()).contains("note="));

  // Other windows keep no widths.
  QFile::remove(file);
  host.reset();
  frame = nullptr;
  makeHost(QStringLiteral("frmView"), QString(), ot::View);
  show("SELECT \"id\" FROM \"app\".\"items\"");
  q()->Close();
  EXPECT_FALSE(QFile::exists(file));

  // Nor do results of 100 columns or more, whose widths stay the grid's.
  host.reset();
  frame = nullptr;
  makeHost(QStringLiteral("frmTable"));
  QStringList items;
  for (int i = 0; i < 100; ++i) items << QString("repeat('x', 60)::varchar(60) AS c%1").arg(i);
  show("SELECT " + items.join(", ") + " FROM \"app\".\"items\"");
  EXPECT_GT(frame->grdData1->Columns()->Items(0)->Width(), limit);
  q()->Close();
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DataFrame, PopUpMenusByMousePosition) {
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"name\", \"qty\" FROM \"app\".\"items\"");
  TqoDBGridV* g = frame->grdData1;
  QMenu* shown = nullptr;
  auto rightClick = [&](QWidget* Viewport, QPoint At) {
    shown = nullptr;
    for (QMenu* m : {frame->popRecord, frame->popColumn})
      QObject::connect(
          m, &QMenu::aboutToShow, m, [&shown, m] { shown = m; }, Qt::SingleShotConnection);
    QTest::mouseClick(Viewport, Qt::RightButton, {}, At);
    QContextMenuEvent e(QContextMenuEvent::Mouse, At, Viewport->mapToGlobal(At));
    QApplication::sendEvent(Viewport, &e);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  };
  rightClick(g->viewport(), {4, g->CellRect(1, 2).center().y()});
  EXPECT_EQ(shown, frame->popRecord);
  rightClick(g->viewport(), g->CellRect(3, 0).center());
  EXPECT_EQ(shown, frame->popColumn);
  EXPECT_EQ(frame->SelectedColumn(), g->Columns()->Items(2));
  rightClick(g->viewport(), g->CellRect(2, 3).center());
  EXPECT_EQ(shown, nullptr);

  // The record menu's copy goes to the focused grid, which copies its selected records.
  for (int recNo : {2, 3}) {
    q()->SetRecNo(recNo);
    g->SelectedRows()->SetCurrentRowSelected(true);
  }
  g->setFocus();
  frame->mnuCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "大阪\r\n名古屋\r\n");

  frame->btnGridTypeClick();
  TqoDBGridH* h = frame->grdData2;
  rightClick(h->viewport(), {h->CellRect(1, 0).center().x(), 3});
  EXPECT_EQ(shown, frame->popRecord);
  rightClick(h->viewport(), h->CellRect(0, h->DataToRawRow(1)).center());
  EXPECT_EQ(shown, frame->popColumn);
  EXPECT_EQ(frame->SelectedRow(), h->Rows()->Items(1));

  // A window that hides the frame's buttons gets no menus.
  frame->btnUpdate->hide();
  rightClick(h->viewport(), {h->CellRect(1, 0).center().x(), 3});
  EXPECT_EQ(shown, nullptr);
}

}  // namespace
}  // namespace tvxtest
