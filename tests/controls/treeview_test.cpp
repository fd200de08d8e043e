// The tree with header columns: lookups among the children, sub items drawn under the sections
// of the linked header (only as many as both have), custom drawing, and the header link itself.
#include "controls/qocomctrls.h"
#include "platform/ui/icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Dark pixels (text) inside a rectangle of a grab.
int InkIn(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}

// A header above a tree, as the windows lay them out.
struct TTreeForm {
  QWidget window;
  THeaderControl* header = new THeaderControl;
  TqoTreeView* tree = new TqoTreeView;
  TTreeForm() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(tree);
    tree->setFrameShape(QFrame::NoFrame);
    header->AddSection(QStringLiteral("名前"), 120);
    header->AddSection(QStringLiteral("タイプ"), 100);
    header->AddSection(QStringLiteral("パラメータ"), 100, Qt::AlignRight);
    tree->SetHeaderControl(header);
    window.resize(360, 200);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // A section's columns in the tree's viewport, on the row of `node`.
  QRect Cell(TqoTreeNode* node, int section) const {
    const QRect row = tree->visualItemRect(node);
    return QRect(header->SectionLeft(section), row.top(), header->sectionSize(section),
                 row.height());
  }
  QImage Grab() const { return tree->viewport()->grab().toImage(); }
};

}  // namespace

TEST(TreeNodes, FindNameAndFindDataWalkTheChildren) {
  TqoTreeView tree;
  TqoTreeNode* root = tree.AddChild(nullptr, "root");
  TqoTreeNode* first = tree.AddChild(root, "first");
  TqoTreeNode* grandchild = tree.AddChild(first, "Target");
  TqoTreeNode* later = tree.AddChild(root, "target");
  int a = 0, b = 0;
  grandchild->Data = &a;
  later->Data = &a;
  first->Data = &b;

  EXPECT_EQ(root->FindName("TARGET", false), later);         // direct children only
  EXPECT_EQ(root->FindName("TARGET", true), grandchild);     // depth first, before a later child
  EXPECT_EQ(root->FindName("ｔａｒｇｅｔ", true), nullptr);  // only ASCII letters ignore case
  EXPECT_EQ(root->FindName("nothing", true), nullptr);
  EXPECT_EQ(root->FindData(&a, false), later);
  EXPECT_EQ(root->FindData(&a, true), grandchild);
  EXPECT_EQ(root->FindData(&b, false), first);
  EXPECT_EQ(root->FindData(nullptr, false), nullptr);

  EXPECT_EQ(grandchild->Level(), 2);
  EXPECT_EQ(grandchild->Parent(), first);
  EXPECT_EQ(root->Count(), 2);
  EXPECT_EQ(tree.Nodes(), QList<TqoTreeNode*>({root, first, grandchild, later}));
}

TEST(TreeColumns, SubItemsDrawnUnderTheHeaderSections) {
  TTreeForm f;
  std::unique_ptr<TImageList> images(CreateMainImageList());
  f.tree->SetImages(images.get());
  TqoTreeNode* one = f.tree->AddChild(nullptr, "one");
  one->SetImageIndex(66);
  one->SetSubItems({"CHECK"});
  TqoTreeNode* three = f.tree->AddChild(nullptr, "three");
  three->SetSubItems({"UNIQUE", "12345", "ignored"});
  // A long text stops short of the second section.
  TqoTreeNode* longText = f.tree->AddChild(nullptr, QString(60, QChar('W')));

  struct TCall {
    TqoTreeNode* node;
    int subItem;
    QRect rect;
  };
  std::vector<TCall> calls;
  f.tree->OnCustomDrawSubItem = [&](TqoTreeView* sender, TqoTreeNode* node, QPainter*, bool&,
                                    const QRect& rect, QStyle::State, int subItem) {
    EXPECT_EQ(sender, f.tree);
    calls.push_back({node, subItem, rect});
  };
  QImage img = f.Grab();

  // The node with one sub item draws only that one; the node with three draws as many as the
  // header has further sections.
  std::vector<std::pair<TqoTreeNode*, int>> drawn;
  for (const auto& c : calls) drawn.emplace_back(c.node, c.subItem);
  std::sort(drawn.begin(), drawn.end());
  std::vector<std::pair<TqoTreeNode*, int>> expected{{one, 0}, {three, 0}, {three, 1}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drawn, expected);
  for (const auto& c : calls) EXPECT_EQ(c.rect, f.Cell(c.node, c.subItem + 1));

  EXPECT_GT(InkIn(img, f.Cell(one, 1)), 0);
  EXPECT_EQ(InkIn(img, f.Cell(one, 2)), 0);
  EXPECT_GT(InkIn(img, f.Cell(three, 2)), 0);
  EXPECT_GT(InkIn(img, f.Cell(longText, 0)), 0);
  EXPECT_EQ(InkIn(img, f.Cell(longText, 1)), 0);
  // Right alignment of the third section: the number sits at the right end of its cell.
  const QRect numberCell = f.Cell(three, 2);
  EXPECT_GT(InkIn(img, numberCell.adjusted(numberCell.width() / 2, 0, 0, 0)), 0);
  EXPECT_EQ(InkIn(img, numberCell.adjusted(0, 0, -numberCell.width() / 2, 0)), 0);

  // A handler that clears DefaultDraw draws the cell itself.
  f.tree->OnCustomDrawSubItem = [&](TqoTreeView*, TqoTreeNode* node, QPainter*, bool& def,
                                    const QRect&, QStyle::State, int subItem) {
    if (node == three && subItem == 1) def = false;
  };
  img = f.Grab();
  EXPECT_EQ(InkIn(img, f.Cell(three, 2)), 0);
  EXPECT_GT(InkIn(img, f.Cell(three, 1)), 0);

  // Sub items follow their changes and the header's section sizes.
  one->SetSubItem(1, "9");
  f.header->resizeSection(1, 60);
  img = f.Grab();
  EXPECT_GT(InkIn(img, f.Cell(one, 2)), 0);
}

TEST(TreeColumns, ANodesOwnColourDrawsItsTextAndSubItemsUntilItIsSelected) {
  TTreeForm f;
  f.tree->SetRowSelect(true);
  QPalette palette = f.tree->palette();
  palette.setColor(QPalette::HighlightedText, Qt::white);
  f.tree->setPalette(palette);
  TqoTreeNode* plain = f.tree->AddChild(nullptr, "plain");
  plain->SetSubItems({"TYPE", "a, b"});
  TqoTreeNode* red = f.tree->AddChild(nullptr, "red");
  red->SetSubItems({"TYPE", "a, b"});
  red->setForeground(0, QColor(Qt::red));
  const auto reddish = [&](TqoTreeNode* node, int section) {
    const QImage img = f.Grab();
    const QRect r = f.Cell(node, section);
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++n;
      }
    return n;
  };
  for (int section : {0, 1, 2}) {
    EXPECT_GT(reddish(red, section), 0) << section;
    EXPECT_EQ(reddish(plain, section), 0) << section;
  }
  f.tree->SetSelected(red);
  for (int section : {0, 1, 2}) EXPECT_EQ(reddish(red, section), 0) << section;
}

TEST(TreeColumns, HeaderLinkFollowsTheHeader) {
  TTreeForm f;
  TqoTreeNode* node = f.tree->AddChild(nullptr, "n");
  node->SetSubItems({"x"});
  int calls = 0;
  f.tree->OnCustomDrawSubItem = [&](auto&&...) { ++calls; };

  f.tree->SetHeaderControl(f.header);  // the same header again changes nothing
  EXPECT_EQ(f.tree->HeaderControl(), f.header);

  f.tree->SetHeaderControl(nullptr);  // unlinked: no sub items drawn
  f.Grab();
  EXPECT_EQ(calls, 0);

  f.tree->SetHeaderControl(f.header);
  f.Grab();
  EXPECT_EQ(calls, 1);

  delete f.header;  // a freed header unlinks itself
  EXPECT_EQ(f.tree->HeaderControl(), nullptr);
  calls = 0;
  f.Grab();
  EXPECT_EQ(calls, 0);
}

TEST(TreeView, ClickSelectsTheNodeUnderThePointerOrNoneAndScrollIsReported) {
  TTreeForm f;
  TqoTreeNode* a = f.tree->AddChild(nullptr, "a");
  f.tree->AddChild(nullptr, "b");
  QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.tree->visualItemRect(a).center());
  EXPECT_EQ(f.tree->Selected(), a);
  QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {},
                    QPoint(10, f.tree->viewport()->height() - 5));
  EXPECT_EQ(f.tree->Selected(), nullptr);

  int scrolls = 0;
  f.tree->OnScroll = [&] { ++scrolls; };
  for (int i = 0; i < 50; ++i) f.tree->AddChild(nullptr, QString::number(i));
  QApplication::processEvents();
  f.tree->verticalScrollBar()->setValue(5);
  EXPECT_EQ(scrolls, 1);
}
