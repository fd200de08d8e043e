// The two-column check list: the boxes as the mouse and the keyboard change them (with the
// coupling of a grant option to its privilege), what the program writes, saved states, the
// disabled boxes, the line layout and its look.
#include "controls/qochklst.h"
#include "controls/qolisterror.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

namespace {

struct TList {
  TqoCheckListBox list;
  QStringList events;

  explicit TList(std::initializer_list<const char*> lines) {
    for (const char* line : lines) list.addItem(QString::fromUtf8(line));
    list.OnClickCheckL = [this] { events << QStringLiteral("L%1").arg(list.currentRow()); };
    list.OnClickCheckR = [this] { events << QStringLiteral("R%1").arg(list.currentRow()); };
    list.resize(300, 200);
    list.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
  }

  QPoint BoxCenter(int row, bool right) const {
    const QRect line = list.visualItemRect(list.item(row));
    return list.CellRect(line, right).center();
  }
  void Click(int row, bool right) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BoxCenter(row, right));
  }
  // The pair of a line as "LR" with u, c, g for unchecked, checked, grayed.
  QString States(int row) const {
    const auto letter = [](Qt::CheckState s) {
      return s == Qt::Checked            ? QLatin1Char('c')
             : s == Qt::PartiallyChecked ? QLatin1Char('g')
                                         : QLatin1Char('u');
    };
    return QString(letter(list.StateL(row))) + letter(list.StateR(row));
  }
};

}  // namespace

TEST(CheckList, ClicksToggleBoxesAndCoupleGrantToPrivilege) {
  TList t({"SELECT", "INSERT", "UPDATE"});
  // Nothing set yet: unchecked and enabled.
  EXPECT_EQ(t.States(0), "uu");
  EXPECT_TRUE(t.list.ItemEnabledL(0));
  EXPECT_TRUE(t.list.ItemEnabledR(0));

  // The grant option brings the privilege with it: R's event first.
  t.Click(1, true);
  EXPECT_EQ(t.States(1), "cc");
  EXPECT_EQ(t.events, QStringList({"R1", "L1"}));

  // Taking the privilege away takes the grant option too: L's event first.
  t.events.clear();
  t.Click(1, false);
  EXPECT_EQ(t.States(1), "uu");
  EXPECT_EQ(t.events, QStringList({"L1", "R1"}));

  // One box alone: no coupling where none is needed.
  t.events.clear();
  t.Click(2, false);
  EXPECT_EQ(t.States(2), "cu");
  t.Click(2, true);
  t.Click(2, true);
  EXPECT_EQ(t.States(2), "cu");
  EXPECT_EQ(t.events, QStringList({"L2", "R2", "R2"}));

  // The space bar works on the current line's left box; a click beside the boxes on nothing.
  t.events.clear();
  t.list.setCurrentRow(0);
  QTest::keyClick(&t.list, Qt::Key_Space);
  EXPECT_EQ(t.States(0), "cu");
  const QRect line = t.list.visualItemRect(t.list.item(0));
  QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {}, t.list.TextRect(line).center());
  QTest::mouseClick(t.list.viewport(), Qt::RightButton, {}, t.BoxCenter(0, true));
  EXPECT_EQ(t.States(0), "cu");
  EXPECT_EQ(t.events, QStringList({"L0"}));

  // Each press of a double click counts (the second comes as the double click).
  QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {}, t.BoxCenter(2, false));
  QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.BoxCenter(2, false));
  EXPECT_EQ(t.States(2), "cu");
  EXPECT_EQ(t.events, QStringList({"L0", "L2", "L2"}));
}

TEST(CheckList, GrayedStatesCycleWhenAllowed) {
  TList t({"CREATE"});
  t.list.AllowGrayed = true;
  QStringList seen;
  for (int i = 0; i < 4; ++i) {
    t.Click(0, true);
    seen << t.States(0);
  }
  // A grayed grant option does not force the privilege; a checked one does, and clearing the
  // privilege clears the grant option however it was set.
  EXPECT_EQ(seen, QStringList({"ug", "cc", "cu", "cg"}));
  t.Click(0, false);
  EXPECT_EQ(t.States(0), "uu");
}

TEST(CheckList, DisabledBoxesIgnoreTheUserAndGrayTheText) {
  TList t({"SELECT", "USAGE"});
  t.list.Style = lbOwnerDrawFixed;
  QMap<int, QColor> textColors;
  t.list.OnDrawItem = [&](TqoCheckListBox* control, int index, QPainter* canvas, const QRect& rect,
                          QStyle::State) {
    textColors[index] = canvas->pen().color();
    canvas->drawText(rect, Qt::AlignVCenter, control->item(index)->text());
  };
  t.list.SetItemEnabledL(0, false);
  t.list.SetItemEnabledR(1, false);
  EXPECT_FALSE(t.list.ItemEnabledL(0));
  EXPECT_TRUE(t.list.ItemEnabledR(0));

  t.Click(0, false);
  t.list.setCurrentRow(0);
  QTest::keyClick(&t.list, Qt::Key_Space);
  t.Click(1, true);
  EXPECT_EQ(t.States(0), "uu");
  EXPECT_EQ(t.States(1), "uu");
  EXPECT_TRUE(t.events.isEmpty());
  // An enabled right box still brings its left box, even when that one is disabled.
  t.Click(0, true);
  EXPECT_EQ(t.States(0), "cc");

  t.list.clearSelection();
  t.list.repaint();
  const QColor gray = t.list.palette().color(QPalette::Disabled, QPalette::Text);
  EXPECT_EQ(textColors.value(0), gray);
  EXPECT_NE(textColors.value(1), gray);
}

TEST(CheckList, ProgramWritesNeitherCoupleNorRaiseEvents) {
  TList t({"a", "b"});
  t.list.SetCheckedR(0, true);
  t.list.SetStateL(1, Qt::PartiallyChecked);
  t.list.SetData(1, 42);
  EXPECT_EQ(t.States(0), "uc");
  EXPECT_TRUE(t.list.CheckedR(0));
  EXPECT_FALSE(t.list.CheckedL(1));  // grayed is not checked
  EXPECT_EQ(t.list.Data(1), 42);
  EXPECT_TRUE(t.events.isEmpty());

  // Positions that do not exist are refused with the list error.
  for (int index : {-1, 2}) {
    SCOPED_TRACE(index);
    try {
      t.list.StateR(index);
      ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    }
    EXPECT_THROW(t.list.SetCheckedL(index, true), EListError);
  }
}

TEST(CheckList, SavedStatesTellWhichLinesChanged) {
  TList t({"a", "b", "c"});
  t.list.SetCheckedL(0, true);
  t.list.Save();
  EXPECT_FALSE(t.list.IsChanged());
  EXPECT_FALSE(t.list.IsChangedLines(0));

  t.Click(1, true);
  EXPECT_TRUE(t.list.IsChanged());
  EXPECT_FALSE(t.list.IsChangedLines(0));
  EXPECT_TRUE(t.list.IsChangedLines(1));
  t.Click(1, false);  // back to the saved pair
  EXPECT_FALSE(t.list.IsChanged());

  // A line added after Save counts as changed, and so does the list.
  t.list.addItem(QStringLiteral("d"));
  EXPECT_TRUE(t.list.IsChangedLines(3));
  EXPECT_TRUE(t.list.IsChanged());
  EXPECT_TRUE(t.list.IsChangedLines(-1));
  t.list.Save();
  EXPECT_FALSE(t.list.IsChanged());
  // Removing a line frees its states: the lines after it move up with theirs.
  delete t.list.takeItem(0);
  EXPECT_TRUE(t.list.IsChanged());
  EXPECT_EQ(t.States(0), "uu");
  t.list.clear();
  EXPECT_TRUE(t.list.IsChanged());

  // AutoSave remembers the states each time the list gets the focus.
  t.list.addItem(QStringLiteral("e"));
  t.list.AutoSave = true;
  t.list.SetCheckedL(0, true);
  EXPECT_TRUE(t.list.IsChanged());
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&t.list, &focusIn);
  EXPECT_FALSE(t.list.IsChanged());
}

TEST(CheckList, LinesFollowTheFontAndMirrorRightToLeft) {
  TList t({"a", "b"});
  QFont font = t.list.font();
  font.setPixelSize(12);
  t.list.setFont(font);
  EXPECT_EQ(t.list.ItemHeight(), QFontMetrics(font).height());
  const int small = t.list.visualItemRect(t.list.item(0)).height();
  font.setPixelSize(30);
  t.list.setFont(font);
  QApplication::processEvents();
  EXPECT_EQ(t.list.ItemHeight(), QFontMetrics(font).height());
  EXPECT_EQ(t.list.visualItemRect(t.list.item(1)).height(), t.list.ItemHeight());
  EXPECT_GT(t.list.ItemHeight(), small);
  EXPECT_EQ(t.list.CellWidth(), t.list.BoxSize().width() + 2);

  // Right to left: the left box is the outermost on the right.
  t.list.setLayoutDirection(Qt::RightToLeft);
  const QRect line = t.list.visualItemRect(t.list.item(0));
  EXPECT_EQ(t.list.CellRect(line, false).right(), line.right());
  EXPECT_LT(t.list.CellRect(line, true).right(), t.list.CellRect(line, false).left());
  t.Click(0, false);
  EXPECT_EQ(t.States(0), "cu");
}

TEST(CheckList, LooksLikeAPrivilegeList) {
  InstallFontSubstitutions();
  TList t({"SELECT", "INSERT", "UPDATE", "DELETE", "public [CREATE]", "受注スキーマ [USAGE] "});
  t.list.setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 11));
  t.list.Style = lbOwnerDrawFixed;
  // As the security editors draw them: red while the grant option is checked.
  t.list.OnDrawItem = [](TqoCheckListBox* control, int index, QPainter* canvas, const QRect& rect,
                         QStyle::State) {
    if (control->CheckedR(index)) canvas->setPen(Qt::red);
    canvas->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter, control->item(index)->text());
  };
  t.list.SetCheckedL(0, true);
  t.list.SetCheckedL(1, true);
  t.list.SetCheckedR(1, true);
  t.list.SetStateL(2, Qt::PartiallyChecked);
  t.list.SetItemEnabledL(3, false);
  t.list.SetItemEnabledR(3, false);
  t.list.SetCheckedL(5, true);
  t.list.resize(260, 6 * t.list.ItemHeight() + 8);
  QApplication::processEvents();
  const QImage image = t.list.grab().toImage();
  image.save(QDir::current().filePath(QStringLiteral("chklst_look.png")));

  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
    }
  EXPECT_GT(red, 20);
}
