// The completion pop-up: rows made as the user moves, typing that narrows the list in step with
// the editor, the commit of a candidate and the ways the pop-up closes.
#include "assistwindow.h"
#include "platform/registry/registry.h"
#include "platform/ui/icons.h"
#include "services/qosub_globals.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>

using tvxtest::AssistWindow;

namespace {

QString rowText(TqoCodeAssist* popup, int row) {
  const QAbstractItemModel* m = popup->model();
  return m->index(row, 0).data().toString() + '|' + m->index(row, 1).data().toString();
}

// The editor's text with the caret marked "|".
QString withCaret(TqoMemo* memo) {
  QString text = memo->Lines().Text();
  int offset = 0;
  for (int r = 0; r < memo->Row(); ++r) offset += memo->Lines().Strings(r).size() + 1;
  return text.insert(offset + memo->CaretIndex(), '|');
}

// The editor holding `text`, caret at its end, completion opened with Ctrl+Space.
TqoCodeAssist* typeAndOpen(AssistWindow& w, const QString& text) {
  w.memo->Lines().SetText(text);
  w.memo->SetSelIndex(w.memo->Lines().Count() - 1, int(text.section('\n', -1).size()));
  w.memo->setFocus();
  QTest::keyClick(w.memo, Qt::Key_Space, Qt::ControlModifier);
  return w.popup();
}

}  // namespace

TEST(CodeAssistPopup, RowsAreMadeAsTheUserMovesTowardsThem) {
  AssistWindow w;
  for (int i = 0; i < 150; ++i) {
    w.captions << QString("c%1").arg(i, 3, 10, QChar('0'));
    w.subItems << QString("s%1").arg(i);
    w.images << 45 + i % 3;
  }
  ASSERT_TRUE(w.showActive());
  TImageList images;
  for (int i = 0; i < 50; ++i) images.Add(QIcon(PaintMainImage(i, 16)));
  TqoCodeAssist* popup = typeAndOpen(w, "select ");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->RowCount(), 100);
  EXPECT_EQ(popup->CaptionListW.size(), 150);
  EXPECT_EQ(rowText(popup, 57), "c057|s57");
  EXPECT_EQ(popup->SelectedCaption(), "c000");

  QTest::keyClick(popup, Qt::Key_Down);
  EXPECT_EQ(popup->RowCount(), 101);
  EXPECT_EQ(popup->SelectedCaption(), "c001");
  QTest::keyClick(popup, Qt::Key_PageDown);
  EXPECT_EQ(popup->RowCount(), 109);
  popup->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(popup->RowCount(), 115);
  QTest::keyClick(popup, Qt::Key_End);
  EXPECT_EQ(popup->RowCount(), 150);
  EXPECT_EQ(rowText(popup, 149), "c149|s149");
  EXPECT_EQ(popup->SelectedCaption(), "c149");
  // Moving in the list changes nothing in the editor.
  EXPECT_EQ(withCaret(w.memo), "select |");

  // Each row shows its own candidate's picture.
  popup->SetSmallImages(&images);
  popup->ShowItems();
  const QIcon icon = popup->model()->index(4, 0).data(Qt::DecorationRole).value<QIcon>();
  EXPECT_EQ(icon.pixmap(16, 16).toImage(), images.Icon(46).pixmap(16, 16).toImage());
}

TEST(CodeAssistPopup, TypingNarrowsTheListInStepWithTheEditor) {
  AssistWindow w;
  w.captions = {"orders", "order_items", "customers", "Orbit"};
  ASSERT_TRUE(w.showActive());
  TqoCodeAssist* popup = typeAndOpen(w, "select ");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->hasFocus());
  EXPECT_EQ(popup->RowCount(), 4);

  QTest::keyClicks(popup, "or");
  EXPECT_EQ(withCaret(w.memo), "select or|");
  EXPECT_EQ(popup->CaptionListW, (QStringList{"orders", "order_items", "Orbit"}));
  EXPECT_EQ(popup->SelectedCaption(), "orders");
  QTest::keyClick(popup, Qt::Key_D);
  EXPECT_EQ(popup->CaptionListW, (QStringList{"orders", "order_items"}));
  // Left and Right move within the prefix, in both.
  QTest::keyClick(popup, Qt::Key_Left);
  EXPECT_EQ(withCaret(w.memo), "select or|d");
  EXPECT_EQ(popup->BufferCaret(), 2);
  QTest::keyClick(popup, Qt::Key_Delete);
  EXPECT_EQ(withCaret(w.memo), "select or|");
  EXPECT_EQ(popup->CaptionListW.size(), 3);
  QTest::keyClick(popup, Qt::Key_Backspace);
  QTest::keyClick(popup, Qt::Key_Backspace);
  EXPECT_EQ(withCaret(w.memo), "select |");
  EXPECT_EQ(popup->RowCount(), 4);

  // Backspace at the start of the prefix closes the list and deletes in the editor.
  QTest::keyClick(popup, Qt::Key_Backspace);
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_EQ(withCaret(w.memo), "select|");
  EXPECT_TRUE(w.memo->hasFocus());

  // Right at the end of the prefix closes it too and moves on in the editor.
  w.memo->Lines().SetText("a or b");
  w.memo->SetSelIndex(0, 4);
  QTest::keyClick(w.memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(w.popup(), nullptr);
  QTest::keyClick(w.popup(), Qt::Key_Right);
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_EQ(withCaret(w.memo), "a or |b");
}

TEST(CodeAssistPopup, CommitReplacesThePrefixAndPassesTheCharacterOn) {
  AssistWindow w;
  w.captions = {"orders", "order_items", "Order Lines"};
  ASSERT_TRUE(w.showActive());
  struct Case {
    Qt::Key key;
    int downs;
    QString result;
  } cases[] = {
      {Qt::Key_Return, 0, "select orders|\nfrom t"},
      {Qt::Key_Enter, 1, "select order_items|\nfrom t"},
      {Qt::Key_Tab, 0, "select orders\t|\nfrom t"},
      {Qt::Key_Space, 2, "select \"Order Lines\" |\nfrom t"},
      {Qt::Key_Comma, 0, "select orders,|\nfrom t"},
      {Qt::Key_Semicolon, 0, "select orders;|\nfrom t"},
      {Qt::Key_Percent, 0, "select orders%|\nfrom t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result.toStdString());
    w.memo->Lines().SetText("select ord\nfrom t");
    w.memo->SetSelIndex(0, 10);
    QTest::keyClick(w.memo, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_NE(w.popup(), nullptr);
    for (int i = 0; i < c.downs; ++i) QTest::keyClick(w.popup(), Qt::Key_Down);
    QTest::keyClick(w.popup(), c.key, Qt::NoModifier);
    EXPECT_EQ(w.popup(), nullptr);
    EXPECT_EQ(withCaret(w.memo), c.result);
    EXPECT_TRUE(w.memo->hasFocus());
  }

  // A period commits and asks for the members of the name at once.
  w.memo->Lines().SetText("select ord");
  w.memo->SetSelIndex(0, 10);
  QTest::keyClick(w.memo, Qt::Key_Space, Qt::ControlModifier);
  const int requests = w.requests;
  QTest::keyClick(w.popup(), Qt::Key_Period);
  EXPECT_EQ(withCaret(w.memo), "select orders.|");
  EXPECT_EQ(w.requests, requests + 1);
  ASSERT_NE(w.popup(), nullptr);
  w.memo->CloseCodeAssist();

  // With the caret moved left inside the prefix, the commit replaces all of it; a double click
  // commits as Enter.
  TqoCodeAssist* popup = typeAndOpen(w, "select ");
  QTest::keyClicks(popup, "ord");
  QTest::keyClick(popup, Qt::Key_Left);
  QTest::keyClick(popup, Qt::Key_Left);
  EXPECT_EQ(withCaret(w.memo), "select o|rd");
  const QRect row = popup->visualRect(popup->model()->index(0, 0));
  QTest::mouseDClick(popup->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_EQ(withCaret(w.memo), "select orders|");
}

TEST(CodeAssistPopup, ClosingWithoutCommitLeavesTheText) {
  AssistWindow w;
  w.captions = {"orders", "customers"};
  ASSERT_TRUE(w.showActive());
  TqoCodeAssist* popup = typeAndOpen(w, "select or");
  ASSERT_NE(popup, nullptr);
  // Ctrl+Space changes nothing while the list is open.
  QTest::keyClick(popup, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(w.popup(), popup);
  EXPECT_EQ(withCaret(w.memo), "select or|");
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_EQ(withCaret(w.memo), "select or|");
  EXPECT_TRUE(w.memo->hasFocus());

  // Nothing matches: the commit character alone reaches the editor.
  popup = typeAndOpen(w, "select zz");
  EXPECT_EQ(popup->RowCount(), 0);
  QTest::keyClick(popup, Qt::Key_Comma);
  EXPECT_EQ(withCaret(w.memo), "select zz,|");

  // The focus moving to another control closes the list; the focus stays there.
  popup = typeAndOpen(w, "select ");
  w.other->setFocus();
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_TRUE(w.other->hasFocus());

  // The text around the caret changed behind the list: the commit replaces nothing.
  popup = typeAndOpen(w, "select or");
  w.memo->Lines().SetText("select x");
  w.memo->SetSelIndex(0, 8);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_EQ(withCaret(w.memo), "select x|");
}

TEST(CodeAssistPopup, PasteGoesToTheEditorAndClosesTheList) {
  AssistWindow w;
  w.captions = {"orders"};
  ASSERT_TRUE(w.showActive());
  QApplication::clipboard()->setText("xyz");
  TqoCodeAssist* popup = typeAndOpen(w, "select or");
  QTest::keyClick(popup, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.popup(), nullptr);
  EXPECT_EQ(withCaret(w.memo), "select orxyz|");
}

TEST(CodeAssistPopup, JapaneseInputNarrowsTheList) {
  AssistWindow w;
  w.captions = {"顧客", "顧問", "売上"};
  ASSERT_TRUE(w.showActive());
  TqoCodeAssist* popup = typeAndOpen(w, "select ");
  QInputMethodEvent compose("こ", {});
  QCoreApplication::sendEvent(popup, &compose);
  EXPECT_EQ(w.memo->Lines().Text(), "select ");
  QInputMethodEvent commit;
  commit.setCommitString("顧");
  QCoreApplication::sendEvent(popup, &commit);
  EXPECT_EQ(withCaret(w.memo), "select 顧|");
  EXPECT_EQ(popup->CaptionListW, (QStringList{"顧客", "顧問"}));
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(withCaret(w.memo), "select 顧問|");
}

TEST(CodeAssistPopup, PlacedBelowTheCaretAndSizedByTheUser) {
  AssistWindow w;
  w.captions = {"orders", "customers"};
  ASSERT_TRUE(w.showActive());
  w.memo->CASize = {300, 200, {120, 80}};
  TqoCodeAssist* popup = typeAndOpen(w, "select ");
  ASSERT_NE(popup, nullptr);
  const QPoint caret = w.memo->mapTo(&w, w.memo->CaretPos());
  EXPECT_EQ(popup->parentWidget(), &w);
  EXPECT_EQ(popup->x(), caret.x());
  EXPECT_GT(popup->y(), caret.y());
  EXPECT_LT(popup->y(), caret.y() + 40);
  EXPECT_EQ(popup->size(), QSize(300, 200));
  EXPECT_EQ(popup->columnWidth(0), 120);

  // The frame resizes the list; the next list of the editor opens in the size it was left.
  const QPoint corner(popup->width() - 2, popup->height() - 2);
  QTest::mousePress(popup, Qt::LeftButton, {}, corner);
  QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(40, 30)),
                   QPointF(popup->mapToGlobal(corner + QPoint(40, 30))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(popup, &move);
  QTest::mouseRelease(popup, Qt::LeftButton, {}, corner + QPoint(40, 30));
  EXPECT_EQ(popup->size(), QSize(340, 230));
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_EQ(w.memo->CASize.Width, 340);
  EXPECT_EQ(w.memo->CASize.Height, 230);
  popup = typeAndOpen(w, "select ");
  EXPECT_EQ(popup->size(), QSize(340, 230));
  QTest::keyClick(popup, Qt::Key_Escape);

  // Near the editor's right edge the list moves left and opens low.
  w.memo->Lines().SetText(QString(70, 'x') + " ");
  w.memo->SetSelIndex(0, 71);
  const QPoint far = w.memo->CaretPos();
  popup = w.open(far.x(), far.y());
  EXPECT_EQ(popup->x() + popup->width(), w.memo->mapTo(&w, QPoint(w.memo->width() - 30, 0)).x());
  EXPECT_EQ(popup->height(), 150);
  w.memo->CloseCodeAssist();
}

TEST(CodeAssistCommit, QuotesNamesThatAreNotPlainLowerCase) {
  const QStringList reserved = {"SELECT", "Orders"};
  struct Case {
    QString caption, inserted;
  } cases[] = {
      {"orders", "orders"},
      {"Orders", "Orders"},  // a reserved word as it stands
      {"SELECT", "SELECT"},
      {"select", "select"},
      {"Customers", "\"Customers\""},
      {"order-items", "\"order-items\""},
      {"order items", "\"order items\""},
      {"fn(x)", "\"fn(x)\""},
      {"関数（x）", "\"関数（x）\""},
      {"a@b", "\"a@b\""},
      {"a=b", "\"a=b\""},
      {" x", "\" x\""},
      // a candidate is a catalog name: one that looks quoted holds those quotes
      {"\"Ab\"", "\"\"\"Ab\"\"\""},
      {"\"ab\"", "\"\"\"ab\"\"\""},
      {"\"Ab c\"", "\"\"\"Ab c\"\"\""},
      {"\"a-b\"", "\"\"\"a-b\"\"\""},
      {"\t\"ab\"", "\"\t\"\"ab\"\"\""},
      {"顧客", "顧客"},
      {"*", "*"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeAssistCommitText(c.caption, reserved), c.inserted);
}

// The commit leaves the program's current reserved words unquoted: a list changed in the editor
// options counts at once (the settings key is written only at exit), and an emptied list stays
// empty.
TEST(CodeAssistCommit, ReservedWordsAreTheProgramsCurrentList) {
  const QStringList before = ReserveWordList;
  const auto restore = qScopeGuard([&] { ReserveWordList = before; });
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey + "\\RESERVE", true));
    reg.WriteString("Stale", "");
    reg.CloseKey();
  }
  ReserveWordList.clear();
  EXPECT_TRUE(CodeAssistReserveWords().isEmpty());

  AssistWindow w;
  w.captions = {"Orders", "Order_Lines"};
  ASSERT_TRUE(w.showActive());
  TqoCodeAssist* popup = typeAndOpen(w, "select ");
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(withCaret(w.memo), "select \"Orders\"|");

  ReserveWordList = {"Orders", "FROM"};
  EXPECT_EQ(CodeAssistReserveWords(), (QStringList{"FROM", "Orders"}));
  popup = typeAndOpen(w, "select ");
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(withCaret(w.memo), "select Orders|");
  popup = typeAndOpen(w, "select ");
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(withCaret(w.memo), "select \"Order_Lines\"|");
}

TEST(CodeAssistPopup, Screenshot) {
  AssistWindow w;
  w.captions = {"*", "order_id", "customer", "amount", "note", "注文日"};
  w.subItems = {"", "int4", "varchar(40)", "numeric(10,2)", "text", "date"};
  w.images = {-1, 46, -1, -1, -1, -1};
  ASSERT_TRUE(w.showActive());
  w.memo->Lines().SetText("select o\n  from sales.orders o");
  w.memo->SetSelIndex(0, 8);
  TImageList images;
  for (int i = 0; i < 50; ++i) images.Add(QIcon(PaintMainImage(i, 16)));
  QTest::keyClick(w.memo, Qt::Key_Period);
  ASSERT_NE(w.popup(), nullptr);
  w.popup()->SetSmallImages(&images);
  w.popup()->ShowItems();
  QTest::qWait(50);
  const QImage shot = w.grab().toImage();
  EXPECT_TRUE(shot.save("/tmp/tvx_codeassist_popup.png"));
}
