// The report list: column-click sorting (numbers in right-aligned columns, text elsewhere,
// reversing on a second click), selection kept with the items, copy text and select-all, and
// speed with many rows.
#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "platform/ui/icons.h"
#include "support/countingselection.h"
#include "support/markupnames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <numeric>
#include <optional>
#include <set>

namespace {

struct TList {
  TqoListView view;
  explicit TList(std::initializer_list<std::pair<const char*, Qt::Alignment>> columns) {
    for (const auto& [caption, align] : columns)
      view.AddColumn(QString::fromUtf8(caption), 80, align);
    view.resize(400, 300);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  void Add(const QString& caption, const QStringList& subItems = {}) {
    view.AddItem(caption)->SetSubItems(subItems);
  }
  void Click(int column) {
    QHeaderView* h = view.header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
  }
  QStringList Captions() const {
    QStringList r;
    for (int i = 0; i < view.ItemCount(); ++i) r << view.Item(i)->Caption();
    return r;
  }
};

}  // namespace

TEST(ListViewSort, ColumnClicksAscendReverseAndSwitch) {
  TList l({{"名前", Qt::AlignLeft}, {"種類", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  l.Add("b", {"y", "2"});
  l.Add("c", {"x", "10"});
  l.Add("a", {"z", "1"});
  std::vector<int> clicked;
  l.view.OnColumnClick = [&](int column) {
    clicked.push_back(column);
    EXPECT_EQ(l.Captions().size(), 3);  // called after sorting
  };

  // The list counts as sorted on its captions from the start: the first click reverses.
  EXPECT_EQ(l.view.SortID(), 1);
  l.Click(0);
  EXPECT_EQ(l.Captions(), QStringList({"c", "b", "a"}));
  EXPECT_EQ(l.view.SortID(), -1);

  l.Click(1);
  EXPECT_EQ(l.Captions(), QStringList({"c", "b", "a"}));  // x, y, z
  EXPECT_EQ(l.view.SortID(), 2);
  l.Click(1);
  EXPECT_EQ(l.Captions(), QStringList({"a", "b", "c"}));  // z, y, x
  EXPECT_EQ(l.view.SortID(), -2);
  l.Click(2);
  EXPECT_EQ(l.Captions(), QStringList({"a", "b", "c"}));  // 1, 2, 10: numbers, not text
  EXPECT_EQ(l.view.SortID(), 3);
  EXPECT_EQ(clicked, std::vector<int>({0, 1, 1, 2}));

  // CustomSort re-applies the current order after a change.
  l.view.Item(0)->SetSubItem(1, "99");
  l.view.CustomSort();
  EXPECT_EQ(l.Captions(), QStringList({"b", "c", "a"}));
  l.view.SetSortID(0);  // unsorted: nothing moves
  l.view.Item(0)->SetCaption("zz");
  l.view.CustomSort();
  EXPECT_EQ(l.Captions(), QStringList({"zz", "c", "a"}));
}

TEST(ListViewSort, NumbersInRightAlignedColumnsTextElsewhere) {
  struct Case {
    Qt::Alignment alignment;
    QStringList values;    // sub item 0 of items "0", "1", ...
    QStringList expected;  // captions after an ascending sort on column 1
  } cases[] = {
      // 1,200 with its thousands comma is a number above 300; as text it sorts before "300".
      {Qt::AlignRight, {"1,200", "300"}, {"1", "0"}},
      {Qt::AlignLeft, {"1,200", "300"}, {"0", "1"}},
      // Far apart: the hundredths of the difference do not fit a 32-bit integer.
      {Qt::AlignRight, {"60,000,000", "30,000,000", "-25,000,000"}, {"2", "1", "0"}},
      {Qt::AlignRight, {"9e15", "-9e15", "0"}, {"1", "2", "0"}},
      // Closer than 0.005: equal, so the order stays as it was.
      {Qt::AlignRight, {"1.004", "1.001"}, {"0", "1"}},
      {Qt::AlignRight, {"1.01", "1.001"}, {"1", "0"}},
      // Not a number counts as 0, a missing sub item as an empty text.
      {Qt::AlignRight, {"5", "abc", "-1"}, {"2", "1", "0"}},
      {Qt::AlignLeft, {"b", "", "a"}, {"1", "2", "0"}},
  };
  for (const auto& c : cases) {
    TqoListView view;
    view.AddColumn("c0");
    view.AddColumn("c1", 50, c.alignment);
    for (int i = 0; i < c.values.size(); ++i) {
      TqoListItem* item = view.AddItem(QString::number(i));
      if (!c.values[i].isEmpty()) item->AddSubItem(c.values[i]);
    }
    view.SetSortID(2);
    view.CustomSort();
    QStringList captions;
    for (int i = 0; i < view.ItemCount(); ++i) captions << view.Item(i)->Caption();
    EXPECT_EQ(captions, c.expected) << c.values.join('|').toStdString();

    // Descending is the exact reverse, except that equal items keep their order.
    view.SetSortID(-2);
    view.CustomSort();
    QStringList down;
    for (int i = 0; i < view.ItemCount(); ++i) down << view.Item(i)->Caption();
    if (c.values == QStringList({"1.004", "1.001"}))
      EXPECT_EQ(down, c.expected);
    else
      EXPECT_EQ(down, QStringList(c.expected.rbegin(), c.expected.rend()));
  }
}

TEST(ListViewSort, SelectionFocusAndDataStayWithTheirItemsAndOnCompareDecides) {
  TqoListView view;
  view.AddColumn("name");
  view.SetMultiSelect(true);
  int tags[3] = {0, 1, 2};
  for (const char* caption : {"b", "c", "a"}) view.AddItem(caption);
  for (int i = 0; i < 3; ++i) view.Item(i)->Data = &tags[i];
  view.Item(0)->SetSelected(true);  // "b"
  view.Item(2)->SetSelected(true);  // "a"
  view.Item(1)->SetFocused(true);   // "c"
  view.CustomSort();
  ASSERT_EQ(view.Item(0)->Caption(), "a");
  EXPECT_EQ(view.Item(0)->Index(), 0);
  EXPECT_EQ(view.Item(0)->Data, &tags[2]);
  EXPECT_EQ(view.SelCount(), 2);
  EXPECT_EQ(view.Selected()->Caption(), "a");
  QStringList selected;
  for (TqoListItem* item : view.SelectedItems()) selected << item->Caption();
  EXPECT_EQ(selected, QStringList({"a", "b"}));
  EXPECT_EQ(view.ItemFocused()->Caption(), "c");
  EXPECT_FALSE(view.Item(2)->Selected());

  // OnCompare sees the view's answer and has the last word: here, by length of the caption.
  view.Item(0)->SetCaption("aaa");
  view.OnCompare = [](TqoListItem* a, TqoListItem* b, int& compare) {
    EXPECT_NE(a, b);
    compare = int(a->Caption().size() - b->Caption().size());
  };
  view.CustomSort();
  EXPECT_EQ(view.Item(2)->Caption(), "aaa");
}

TEST(ListViewCommands, CopyAndSelectAll) {
  TList l({{"名前", Qt::AlignLeft}});
  for (const char* c : {"テーブル1", "t2", "t3"}) l.Add(QString::fromUtf8(c));
  QClipboard* clipboard = QApplication::clipboard();

  clipboard->setText("untouched");
  l.view.copy();  // nothing selected: the clipboard keeps its text
  EXPECT_EQ(clipboard->text(), "untouched");

  l.view.selectAll();  // single selection: select-all does nothing
  EXPECT_EQ(l.view.SelCount(), 0);

  l.view.SetMultiSelect(true);
  l.view.Item(2)->SetSelected(true);
  l.view.Item(0)->SetSelected(true);
  l.view.setFocus();
  QTest::keyClick(&l.view, Qt::Key_C, Qt::ControlModifier);
  // List order, CR LF between, none after the last.
  EXPECT_EQ(clipboard->text(), QStringLiteral("テーブル1\r\nt3"));

  QTest::keyClick(&l.view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(l.view.SelCount(), 3);

  // While a caption is being edited the list neither copies nor selects.
  l.view.clearSelection();
  l.view.Item(1)->SetSelected(true);
  l.view.EditCaption(l.view.Item(1));
  ASSERT_TRUE(l.view.IsEditing());
  clipboard->setText("untouched");
  l.view.copy();
  l.view.selectAll();
  EXPECT_EQ(clipboard->text(), "untouched");
  EXPECT_EQ(l.view.SelCount(), 1);
}

TEST(ListViewCommands, CaptionEditGoesThroughOnEdited) {
  TList l({{"名前", Qt::AlignLeft}});
  l.Add("old");
  l.Add("keep");
  l.view.OnEdited = [](TqoListItem* item, QString& s) {
    if (item->Caption() == "keep")
      s = item->Caption();  // refused
    else
      s = s.trimmed();
  };
  for (int row : {0, 1}) {
    l.view.EditCaption(l.view.Item(row));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, " new ");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the edit is committed from the event loop
  }
  EXPECT_EQ(l.view.Item(0)->Caption(), "new");
  EXPECT_EQ(l.view.Item(1)->Caption(), "keep");

  l.view.SetReadOnly(true);
  l.view.EditCaption(l.view.Item(0));
  EXPECT_FALSE(l.view.IsEditing());
}

TEST(ListViewSpeed, FiftyThousandRowsFillSortAndSelect) {
  std::unique_ptr<TImageList> images(CreateMainImageList());
  TList l({{"オブジェクト名", Qt::AlignLeft},
           {"スキーマ", Qt::AlignLeft},
           {"タイプ", Qt::AlignLeft},
           {"サイズ", Qt::AlignRight}});
  l.view.SetSmallImages(images.get());
  l.view.SetMultiSelect(true);
  const int n = 50000;
  QElapsedTimer timer;
  timer.start();
  l.view.BeginUpdate();
  for (int i = 0; i < n; ++i) {
    TqoListItem* item =
        l.view.AddItem(QStringLiteral("table_%1").arg((qint64(i) * 7919) % n, 6, 10, QChar('0')));
    item->SetImageIndex(45);
    item->SetSubItems(
        {"public", "TABLE", QLocale(QLocale::English).toString((qint64(i) * 104729) % 1000003)});
  }
  l.view.EndUpdate();
  const qint64 fill = timer.restart();
  l.Click(3);
  const qint64 numericSort = timer.restart();
  l.Click(0);
  const qint64 textSort = timer.restart();
  l.view.selectAll();
  const int selected = l.view.SelCount();
  const qint64 selectAll = timer.restart();
  QApplication::processEvents();
  std::printf(
      "[ timing ] %d rows: fill %lld ms, numeric sort %lld ms, text sort %lld ms, "
      "select all + count %lld ms\n",
      n, fill, numericSort, textSort, selectAll);
  EXPECT_EQ(selected, n);
  // Ascending on the captions after the second click on column 0 (SortID was 4).
  EXPECT_EQ(l.view.Item(0)->Caption(), "table_000000");
  EXPECT_EQ(l.view.Item(n - 1)->Caption(),
            QStringLiteral("table_%1").arg(n - 1, 6, 10, QChar('0')));
  // Generous bounds that still catch work growing with the square of the rows.
  EXPECT_LT(fill + numericSort + textSort + selectAll, 20000);
}

// A long list is sorted in two halves on two threads and merged: the order must be the one a
// single stable sort by the same keys gives, ties keeping the order the rows had, ascending and
// descending, texts and numbers.
TEST(ListViewSort, ALongListSortsAsOneStableSortWouldAndKeepsTiesInPlace) {
  TList l({{"名前", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  const int n = 30000;
  l.view.BeginUpdate();
  static const char* const stems[] = {"k", "K", "ä", "a", "Z", "テ"};
  for (int i = 0; i < n; ++i) {
    TqoListItem* item =
        l.view.AddItem(QString::fromUtf8(stems[i % 6]) + QString::number((qint64(i) * 7919) % 500));
    item->SetSubItems({QString::number(((qint64(i) * 104729) % 1000) / 10.0)});
    item->Data = reinterpret_cast<void*>(quintptr(i));
  }
  l.view.EndUpdate();
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  struct Case {
    int column;
    bool descending;
  };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}}) {
    // The rows as they stand, then the expected order by a single stable sort.
    std::vector<TqoListItem*> rows;
    for (int i = 0; i < n; ++i) rows.push_back(l.view.Item(i));
    const auto key = [&](const TqoListItem* item) {
      return c.column == 0 ? item->Caption() : item->SubItem(0);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](TqoListItem* a, TqoListItem* b) {
      if (c.descending) std::swap(a, b);
      if (c.column == 1) return key(a).toDouble() < key(b).toDouble();
      return collator.compare(key(a), key(b)) < 0;
    });
    l.view.SetSortID(c.descending ? -(c.column + 1) : c.column + 1);
    l.view.CustomSort();
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(l.view.Item(i), rows[size_t(i)])
          << "column " << c.column << (c.descending ? " descending" : "") << ", row " << i;
  }
}

// A list whose rows came in the order of the sorted column is left as it is; one out of order
// anywhere, even in its last two rows, is sorted. Either way the rows end in the order a single
// stable sort gives, ties (the same name twice, names equal but for their case) included.
TEST(ListViewSort, AListThatCameInItsOrderEndsAsASortedOneWould) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  const auto sorted = [&](QStringList names, bool descending) {
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
      return descending ? collator.compare(b, a) < 0 : collator.compare(a, b) < 0;
    });
    return names;
  };
  const QStringList base = {"a_b", "a1", "ab", "Ab", "b", "b", "テ", "z_9"};
  const QStringList ascending = sorted(base, false);
  QStringList lastPairOut = ascending;
  lastPairOut.swapItemsAt(lastPairOut.size() - 2, lastPairOut.size() - 1);
  QStringList firstPairOut = ascending;
  firstPairOut.swapItemsAt(0, 1);
  const struct {
    const char* what;
    QStringList rows;
    bool descending;
  } cases[] = {
      {"in order", ascending, false},
      {"in order, sorted descending", ascending, true},
      {"in descending order, sorted descending", sorted(base, true), true},
      {"the last two rows out of order", lastPairOut, false},
      {"the first two rows out of order", firstPairOut, false},
      {"one row", {"x"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TList l({{"名前", Qt::AlignLeft}});
    std::vector<TqoListItem*> items;
    for (const QString& name : c.rows) items.push_back(l.view.AddItem(name));
    // The expected rows: a stable sort of the items by their captions.
    std::vector<TqoListItem*> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [&](TqoListItem* a, TqoListItem* b) {
      return c.descending ? collator.compare(b->Caption(), a->Caption()) < 0
                          : collator.compare(a->Caption(), b->Caption()) < 0;
    });
    l.view.SetSortID(c.descending ? -1 : 1);
    l.view.CustomSort();
    for (int i = 0; i < int(items.size()); ++i) EXPECT_EQ(l.view.Item(i), expected[size_t(i)]) << i;
  }
}

TEST(ListViewItems, CheckBoxesAndSubItemsFollowTheUser) {
  TList l({{"列", Qt::AlignLeft}, {"型", Qt::AlignLeft}});
  TqoListItem* item = l.view.AddItem("id");
  item->SetSubItem(2, "late");  // sub items before it are filled with empty texts
  EXPECT_EQ(item->SubItems(), QStringList({"", "", "late"}));
  EXPECT_EQ(item->SubItem(7), "");

  l.view.SetCheckboxes(true);
  l.view.setFocus();
  item->SetFocused(true);
  QTest::keyClick(&l.view, Qt::Key_Space);
  EXPECT_TRUE(item->Checked());
  QTest::keyClick(&l.view, Qt::Key_Space);
  EXPECT_FALSE(item->Checked());

  l.view.DeleteItem(0);
  EXPECT_EQ(l.view.ItemCount(), 0);
  EXPECT_EQ(l.view.Selected(), nullptr);
  EXPECT_EQ(l.view.ItemFocused(), nullptr);
}

// A row with a note is drawn dimmed and shows the note as its tool tip, in every column.
// Sub items are kept packed in one block a row: whatever they hold (empty texts, characters
// that might pass for separators, surrogate pairs, long texts) comes back as it was set.
TEST(ListViewItems, SubItemsComeBackAsTheyWereSet) {
  const QString longText(70000, QChar(u'x'));
  const QList<QStringList> cases = {
      {},
      {""},
      {"", "", ""},
      {"public", "TABLE", "1,024"},
      {QString(QChar(0)),
       QStringLiteral("a\x1f"
                      "b\ttab"),
       QString(QChar(0xFFFF))},
      {QStringLiteral("テーブル 𠮷"), QString(1, QChar(0xD800)), "end"},
      {longText, "after"},
      // Where the block's numbers turn from one character to two: the characters in all, and
      // the count of texts.
      {QString(65535, QChar(u'y'))},
      {QString(65535, QChar(u'y')), "z"},
      QStringList(32767, QStringLiteral("ab")),
      QStringList(32768, QStringLiteral("ab")),
  };
  TList l({{"名前", Qt::AlignLeft}});
  for (const QStringList& texts : cases) {
    TqoListItem* item = l.view.AddItem("row");
    item->SetSubItems(texts);
    EXPECT_EQ(item->SubItems(), texts);
    EXPECT_EQ(item->SubItemCount(), texts.size());
    for (int i = -1; i <= int(texts.size()); ++i) EXPECT_EQ(item->SubItem(i), texts.value(i)) << i;
    item->AddSubItem("added");
    EXPECT_EQ(item->SubItems(), texts + QStringList{"added"});
    item->SetSubItem(0, "first");
    EXPECT_EQ(item->SubItem(0), "first");
    EXPECT_EQ(item->SubItems().mid(1), (texts + QStringList{"added"}).mid(1));
    // The caption is kept beside the sub items: neither disturbs the other.
    EXPECT_EQ(item->Caption(), "row");
    item->SetCaption(texts.value(0, "other"));
    EXPECT_EQ(item->Caption(), texts.value(0, "other"));
    EXPECT_EQ(item->SubItem(0), "first");
    EXPECT_EQ(item->SubItems().mid(1), (texts + QStringList{"added"}).mid(1));
  }
  // A row made with its sub items in one go, and items without a caption.
  {
    TqoListAppend append(&l.view);
    append.Add("whole", {"a", "", "c"});
    append.Add("", {});
  }
  const int last = l.view.ItemCount() - 1;
  EXPECT_EQ(l.view.Item(last - 1)->Caption(), "whole");
  EXPECT_EQ(l.view.Item(last - 1)->SubItems(), QStringList({"a", "", "c"}));
  TqoListItem* bare = l.view.Item(last);
  EXPECT_EQ(bare->Caption(), "");
  EXPECT_EQ(bare->SubItemCount(), 0);
  bare->AddSubItem("only");
  EXPECT_EQ(bare->Caption(), "");
  EXPECT_EQ(bare->SubItems(), QStringList({"only"}));
}

// Rows added through a TqoListAppend are made whole before the list hears of them: one
// insertion for all the rows made so far, and no change for their setters.
TEST(ListViewItems, AppendedRowsReachTheListTogetherAndWhole) {
  TList l({{"名前", Qt::AlignLeft}, {"スキーマ", Qt::AlignLeft}});
  l.Add("before", {"s"});
  int inserted = 0, changed = 0;
  QObject::connect(l.view.model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) {
                     EXPECT_EQ(first, 1);
                     EXPECT_EQ(last, 1000);
                     // The rows are whole when the list hears of them.
                     EXPECT_EQ(l.view.Item(last)->SubItem(0), "s999");
                     ++inserted;
                   });
  QObject::connect(l.view.model(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
  {
    TqoListAppend append(&l.view);
    for (int i = 0; i < 1000; ++i) {
      TqoListItem* item = append.Add(QStringLiteral("r%1").arg(i));
      item->SetImageIndex(3);
      item->SetSubItems({QStringLiteral("s%1").arg(i)});
      item->SetNote("n");
    }
    EXPECT_EQ(l.view.ItemCount(), 1);
  }
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(changed, 0);
  ASSERT_EQ(l.view.ItemCount(), 1001);
  for (int i : {0, 1, 500, 1000}) EXPECT_EQ(l.view.Item(i)->Index(), i);
  EXPECT_EQ(l.view.Item(1000)->Caption(), "r999");
  // Once in the list, a row's changes are heard again.
  l.view.Item(1000)->SetSubItem(0, "x");
  EXPECT_EQ(changed, 1);
}

TEST(ListViewItems, ANoteDimsTheRowAndIsItsToolTip) {
  TList l({{"名前", Qt::AlignLeft}, {"スキーマ", Qt::AlignLeft}});
  TqoListItem* marked = l.view.AddItem("similarity");
  marked->SetSubItems({"shop"});
  TqoListItem* plain = l.view.AddItem("valid_sku");
  plain->SetSubItems({"shop"});
  // A note holds names from the database (an extension's), which may look like markup: shown as
  // rich text, the bait's image would be read and the tags would vanish.
  const tvxtest::TMarkupBait bait;
  const QString note =
      QStringLiteral("拡張機能 <b>") + bait.Name() + QStringLiteral("</b> のオブジェクト");
  marked->SetNote(note);
  const QBrush dimmed = l.view.palette().brush(QPalette::Disabled, QPalette::Text);
  for (int column : {0, 1}) {
    const QModelIndex m = l.view.model()->index(0, column);
    const QModelIndex p = l.view.model()->index(1, column);
    // Shown as a tool tip shows it: a label that takes what looks like markup for rich text.
    QLabel tip;
    tip.setText(m.data(Qt::ToolTipRole).toString());
    EXPECT_EQ(tvxtest::ShownText(&tip), note);
    EXPECT_EQ(bait.Opens(), 0);
    EXPECT_EQ(m.data(Qt::ForegroundRole).value<QBrush>(), dimmed);
    EXPECT_FALSE(p.data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(p.data(Qt::ForegroundRole).isValid());
  }
  const QImage before = l.view.viewport()->grab().toImage();
  marked->SetNote(QString());
  EXPECT_FALSE(l.view.model()->index(0, 0).data(Qt::ToolTipRole).isValid());
  EXPECT_NE(l.view.viewport()->grab().toImage(), before);
}

TEST(ListViewSelection, TheKeptSelectionAgreesWithTheSelectionModelWhateverChanges) {
  // Random steps of everything that changes the selection or the rows under it; after each one
  // the view's answers (count, first row, each row, the selected items) are those the selection
  // model itself gives.
  TList l({{"名前", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  l.view.SetMultiSelect(true);
  for (int i = 0; i < 40; ++i) l.Add(QStringLiteral("r%1").arg(i), {QString::number(i * 7 % 13)});
  QItemSelectionModel* model = l.view.selectionModel();
  const auto check = [&](int step, const char* what) {
    QModelIndexList rows = model->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<TqoListItem*> expected;
    for (const QModelIndex& index : rows) expected << l.view.Item(index.row());
    SCOPED_TRACE(std::to_string(step) + " " + what);
    ASSERT_EQ(l.view.SelCount(), expected.size());
    ASSERT_EQ(l.view.SelectedItems(), expected);
    ASSERT_EQ(l.view.Selected(), expected.isEmpty() ? nullptr : expected.front());
    for (int i = 0; i < l.view.ItemCount(); ++i)
      ASSERT_EQ(l.view.Item(i)->Selected(), model->isRowSelected(i, {})) << i;
  };
  std::srand(25);
  const auto any = [&] { return std::rand() % std::max(1, l.view.ItemCount()); };
  const auto click = [&](int row, Qt::KeyboardModifiers keys) {
    const QModelIndex index = l.view.model()->index(row, 0);
    l.view.scrollTo(index);
    QTest::mouseClick(l.view.viewport(), Qt::LeftButton, keys, l.view.visualRect(index).center());
  };
  for (int step = 0; step < 400; ++step) {
    switch (std::rand() % 11) {
      case 10: {
        // A form that moves the selection with the selection model's signals held back, so
        // that its own handler runs once afterwards.
        {
          const QSignalBlocker blocker(model);
          if (std::rand() % 2 == 0) l.view.clearSelection();
          l.view.Item(any())->SetSelected(true);
        }
        check(step, "held back");
        break;
      }
      case 0:
        click(any(), Qt::ControlModifier);
        check(step, "control click");
        break;
      case 1:
        click(any(), Qt::ShiftModifier);
        check(step, "shift click");
        break;
      case 2:
        click(any(), Qt::NoModifier);
        check(step, "click");
        break;
      case 3:
        l.view.Item(any())->SetSelected(std::rand() % 2 == 0);
        check(step, "item");
        break;
      case 4:
        if (l.view.ItemCount() > 5) l.view.DeleteItem(any());
        check(step, "delete");
        break;
      case 5:
        if (std::rand() % 2 == 0) {
          l.view.InsertItem(any(), QStringLiteral("n%1").arg(step))->SetSubItems({"1"});
          check(step, "insert");
        } else {
          TqoListAppend append(&l.view);
          for (int i = std::rand() % 3; i >= 0; --i)
            append.Add(QStringLiteral("a%1_%2").arg(step).arg(i))->SetSubItems({"2"});
          append.Flush();
          check(step, "append");
        }
        break;
      case 6:
        l.Click(std::rand() % 2);
        check(step, "sort");
        break;
      case 7:
        l.view.setFocus();
        QTest::keyClick(&l.view, Qt::Key_Down, Qt::ShiftModifier);
        check(step, "shift down");
        break;
      case 8:
        if (std::rand() % 4 == 0) {
          l.view.clearSelection();
          check(step, "clear");
        } else {
          l.view.selectAll();
          check(step, "all");
        }
        break;
      default: {
        const int a = any(), b = any();
        if (std::rand() % 3 == 0) {
          // One cell of a row: the row does not count as selected.
          model->select(l.view.model()->index(a, 1), QItemSelectionModel::Select);
          check(step, "cell");
          break;
        }
        model->select(QItemSelection(l.view.model()->index(std::min(a, b), 0),
                                     l.view.model()->index(std::max(a, b), 1)),
                      QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        check(step, "toggle range");
        break;
      }
    }
  }
  l.view.ClearItems();
  check(400, "cleared");
}

namespace {

// The work of deselecting, one by one from the top, every Step-th of Rows rows picked one by one
// (every table among its indexes and constraints), inside a deselect batch when Batch, as the
// loops over selected rows do.
qint64 DeselectWork(int rows, int step, bool batch) {
  TList l({{"名前", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  l.view.SetMultiSelect(true);
  auto* counting = new tvxtest::TCountingSelection(l.view.model(), &l.view);
  l.view.setSelectionModel(counting);
  for (int i = 0; i < rows; ++i) l.Add(QStringLiteral("r%1").arg(i), {QString::number(i)});
  for (int i = 0; i < rows; i += step) l.view.Item(i)->SetSelected(true);
  EXPECT_EQ(l.view.SelCount(), (rows + step - 1) / step);
  counting->work = 0;
  {
    std::optional<TDeselectBatch> held;
    if (batch) held.emplace(&l.view);
    for (int i = 0; i < rows; i += step) {
      l.view.Item(i)->SetSelected(false);
      // The view answers at once, whatever the selection model still holds.
      EXPECT_FALSE(l.view.Item(i)->Selected());
      const int next = i + step;
      EXPECT_EQ(l.view.Selected(), next < rows ? l.view.Item(next) : nullptr);
      if (i == rows / 2) {
        EXPECT_EQ(l.view.SelCount(), (rows - next + step - 1) / step);
      }
    }
  }
  EXPECT_EQ(l.view.SelCount(), 0);
  EXPECT_TRUE(counting->selectedRows(0).isEmpty());
  return counting->work;
}

}  // namespace

TEST(ListViewSelection, RowsDeselectedOneByOneCostTheSameEachAtTenTimesTheRows) {
  // The program selects rows of a list one by one (the rows to script, to paste, to drop) and
  // takes them out again one by one; each step must not grow with the rows selected before it.
  // The rows in one run (a kind's list), and every seventh row (the tables in the list of their
  // schema), in a loop's deselect batch.
  for (const int step : {1, 7}) {
    const qint64 small = DeselectWork(700, step, true);
    const qint64 large = DeselectWork(7000, step, true);
    EXPECT_LE(large, 12 * small) << "every " << step << ": " << small << " then " << large;
  }
  // Rows in one run cost the same each even outside a batch, as the selection model keeps them
  // in one range.
  EXPECT_LE(DeselectWork(7000, 1, false), 12 * DeselectWork(700, 1, false));
}

TEST(ListViewSelection, ADeselectBatchKeepsWhatTheLoopDoesNotReach) {
  // Rows changed around a batch's rows, and the rows themselves moved: the view answers with the
  // rows the steps left selected throughout, and the selection model ends with exactly those.
  TList l({{"名前", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  l.view.SetMultiSelect(true);
  for (int i = 0; i < 40; ++i) l.Add(QStringLiteral("r%1").arg(i), {QString::number(i % 5)});
  std::set<TqoListItem*> selected;
  const auto pick = [&](TqoListItem* item, bool on) {
    item->SetSelected(on);
    if (on)
      selected.insert(item);
    else
      selected.erase(item);
  };
  for (int i = 0; i < 40; i += 2) pick(l.view.Item(i), true);
  const auto agree = [&](const char* what, bool model) {
    QList<TqoListItem*> expected(selected.begin(), selected.end());
    std::sort(expected.begin(), expected.end(),
              [](const TqoListItem* a, const TqoListItem* b) { return a->Index() < b->Index(); });
    EXPECT_EQ(l.view.SelectedItems(), expected) << what;
    EXPECT_EQ(l.view.SelCount(), expected.size()) << what;
    for (int i = 0; i < l.view.ItemCount(); ++i)
      EXPECT_EQ(l.view.Item(i)->Selected(), selected.count(l.view.Item(i)) > 0) << what << i;
    if (!model) return;
    QList<TqoListItem*> held;
    for (const QModelIndex& index : l.view.selectionModel()->selectedRows(0))
      held << l.view.Item(index.row());
    std::sort(held.begin(), held.end(),
              [](const TqoListItem* a, const TqoListItem* b) { return a->Index() < b->Index(); });
    EXPECT_EQ(held, expected) << what;
  };
  {
    TDeselectBatch batch(&l.view);
    pick(l.view.Item(0), false);
    pick(l.view.Item(2), false);
    pick(l.view.Item(3), true);  // a row selected meanwhile
    agree("a row selected", false);
    pick(l.view.Item(4), false);
    l.Click(1);  // sorted while the batch holds the selection
    agree("sorted", false);
    EXPECT_EQ(l.view.SelCount(), 18);
    pick(l.view.SelectedItems().front(), false);
    TqoListItem* last = l.view.Item(l.view.ItemCount() - 1);
    selected.erase(last);
    l.view.DeleteItem(l.view.ItemCount() - 1);
    agree("a row deleted", false);
    l.view.InsertItem(1, QStringLiteral("new"));
    agree("a row inserted", false);
    pick(l.view.SelectedItems().back(), false);
    agree("the last deselected", false);
  }
  agree("the batch ended", true);
}

namespace {

// Milliseconds of processor time the calling thread has used.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The least processor time of a few paints of View's rows, as the window paints them.
double PaintMilliseconds(QAbstractItemView* view) {
  double least = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double start = ThreadMilliseconds();
    view->viewport()->repaint();
    least = std::min(least, ThreadMilliseconds() - start);
  }
  return least;
}

// The processor time of a paint of the rows of each of two views of one size, summed over bands
// of a few rows, each band's the least of many paints. A screenful takes longer to paint than a
// busy machine leaves a process on its processor, so that nearly every paint of it comes back to
// caches the other processes emptied and pays for them as if it were the work measured, more the
// longer it is: the two views' times then drew together. A band mostly paints undisturbed at least
// once. Each band is painted by both views in turns, the first of a turn changing every round, so
// that the machine's moments and what one paint leaves in the caches for the next fall on both.
std::pair<double, double> PaintMillisecondsByBands(QAbstractItemView* a, QAbstractItemView* b) {
  constexpr int kBand = 100;
  constexpr int kRounds = 40;
  const QSize size = a->viewport()->size();
  EXPECT_EQ(b->viewport()->size(), size);
  const int bands = (size.height() + kBand - 1) / kBand;
  std::vector<double> leastA(bands, 1e9), leastB(bands, 1e9);
  for (int round = 0; round < kRounds; ++round) {
    for (int band = 0; band < bands; ++band) {
      const QRect rows(0, band * kBand, size.width(), kBand);
      for (const bool aFirst : {round % 2 == 0, round % 2 != 0}) {
        QAbstractItemView* view = aFirst ? a : b;
        double& least = (aFirst ? leastA : leastB)[band];
        const double start = ThreadMilliseconds();
        view->viewport()->repaint(rows);
        least = std::min(least, ThreadMilliseconds() - start);
      }
    }
  }
  return {std::accumulate(leastA.begin(), leastA.end(), 0.0),
          std::accumulate(leastB.begin(), leastB.end(), 0.0)};
}

}  // namespace

TEST(ListViewPaint, RowsPickedOneByOnePaintAsCheaplyAsOneRunOfThem) {
  // Every other table of twenty thousand picked (Ctrl+click, or Ctrl+A and Ctrl+click): ten
  // thousand ranges of the selection model. A paint of the list costs what a paint of the list
  // with every row selected costs, and a click on a row while they stay picked is served and
  // painted at once.
  TList l({{"名前", Qt::AlignLeft}, {"種類", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  l.view.SetMultiSelect(true);
  l.view.resize(900, 900);
  constexpr int kRows = 20000;
  {
    TqoListAppend append(&l.view);
    for (int i = 0; i < kRows; ++i)
      append.Add(QStringLiteral("w%1").arg(i), {QStringLiteral("テーブル"), QString::number(i)});
  }
  l.view.setFocus();
  l.view.selectAll();
  ASSERT_EQ(l.view.selectionModel()->selection().size(), 1);
  const double oneRun = PaintMilliseconds(&l.view);

  // Picked as the clicks pick them, a range each, in one command to keep the test short.
  l.view.clearSelection();
  QItemSelection picked;
  for (int i = 1; i < kRows; i += 2)
    picked.select(l.view.model()->index(i, 0), l.view.model()->index(i, 2));
  l.view.selectionModel()->select(picked, QItemSelectionModel::Select);
  // Closed as the next click closes it: the selection model then holds the ranges as the clicks
  // leave them.
  l.view.selectionModel()->select(QItemSelection(), QItemSelectionModel::Select);
  ASSERT_EQ(l.view.selectionModel()->selection().size(), kRows / 2);
  ASSERT_EQ(l.view.SelCount(), kRows / 2);
  const double everyOther = PaintMilliseconds(&l.view);
  EXPECT_LE(everyOther, 3 * oneRun + 2)
      << "one run " << oneRun << " ms, every other row " << everyOther << " ms";

  // A click with Ctrl adds a row, and the view paints it selected with the others.
  const QModelIndex row10 = l.view.model()->index(10, 0);
  const double start = ThreadMilliseconds();
  QTest::mouseClick(l.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                    l.view.visualRect(row10).center());
  l.view.viewport()->repaint();
  const double click = ThreadMilliseconds() - start;
  EXPECT_TRUE(l.view.Item(10)->Selected());
  EXPECT_EQ(l.view.SelCount(), kRows / 2 + 1);
  const QImage painted = l.view.viewport()->grab().toImage();
  const auto rowColour = [&](int row) {
    const QRect r = l.view.visualRect(l.view.model()->index(row, 1));
    return painted.pixelColor(r.right() - 2, r.center().y());
  };
  EXPECT_NE(rowColour(10), rowColour(12));
  EXPECT_EQ(rowColour(11), rowColour(13));
  EXPECT_NE(rowColour(11), rowColour(12));
  RecordProperty("paint_one_run_ms", QString::number(oneRun, 'f', 2).toStdString());
  RecordProperty("paint_every_other_ms", QString::number(everyOther, 'f', 2).toStdString());
  RecordProperty("click_ms", QString::number(click, 'f', 2).toStdString());
}

namespace {

// A list that draws its rows the tree view's own way when Reference, with the selected state of
// each row as the list's items tell it: the rows as the list drew them before it drew them
// itself.
class TReferenceList : public TqoListView {
 public:
  bool reference = false;
  QImage Grab(const QRect& area = {}) {
    return viewport()->grab(area.isNull() ? viewport()->rect() : area).toImage();
  }

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
    if (!reference) {
      TqoListView::drawRow(painter, option, index);
      return;
    }
    QStyleOptionViewItem row(option);
    row.state.setFlag(QStyle::State_Selected, Item(index.row())->Selected());
    QTreeView::drawRow(painter, row, index);
  }
};

}  // namespace

TEST(ListViewPaint, RowsLookAsTheTreeViewDrawsThem) {
  // Every look of a row (selected, current with the focus or without, checked, with pictures,
  // dimmed, elided, aligned right, alternating, hovered, a cell picked alone, the first or last
  // of the columns painted, held by a loop) drawn by the list is pixel for pixel the tree view's.
  std::unique_ptr<TImageList> images(CreateMainImageList());
  QWidget window;
  TReferenceList view;
  QLineEdit elsewhere;
  view.setParent(&window);
  elsewhere.setParent(&window);
  elsewhere.move(0, 420);
  view.resize(500, 400);
  window.resize(520, 460);
  view.SetMultiSelect(true);
  view.AddColumn(QStringLiteral("名前"), 120);
  view.AddColumn(QStringLiteral("種類"), 90);
  view.AddColumn(QStringLiteral("件数"), 70, Qt::AlignRight);
  view.AddColumn(QStringLiteral("コメント"), 100);
  view.SetSmallImages(images.get());
  view.SetStateImages(images.get());
  view.SetCheckboxes(true);
  view.setAlternatingRowColors(true);
  for (int i = 0; i < 40; ++i) {
    TqoListItem* item = view.AddItem(QStringLiteral("テーブル_%1_とても長い名前のテーブル").arg(i));
    item->SetSubItems({i % 3 ? QStringLiteral("表") : QStringLiteral("ビュー"),
                       QString::number(i * 1234567), QStringLiteral("説明 %1").arg(i)});
    item->SetImageIndex(i % 5);
    item->SetStateIndex(i % 4 == 0 ? 1 : -1);
    item->SetChecked(i % 3 == 0);
    if (i % 7 == 0) item->SetNote(QStringLiteral("拡張機能のオブジェクト"));
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int i = 1; i < 40; i += 2) view.Item(i)->SetSelected(true);
  for (int i = 6; i < 10; ++i) view.Item(i)->SetSelected(true);
  view.Item(8)->SetFocused(true);

  const auto same = [&](const char* what, const QRect& area = {}) {
    SCOPED_TRACE(what);
    view.reference = true;
    const QImage expected = view.Grab(area);
    view.reference = false;
    const QImage drawn = view.Grab(area);
    EXPECT_EQ(drawn.size(), expected.size());
    if (drawn.size() != expected.size()) return drawn;
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) differ += drawn.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels differ";
    return drawn;
  };
  view.setFocus();
  QApplication::processEvents();
  const QImage focused = same("focused");
  // The current cell in the last column: the whole row shows the focus.
  view.selectionModel()->setCurrentIndex(view.model()->index(9, 3), QItemSelectionModel::NoUpdate);
  same("current cell in the last column");
  same("the middle columns alone", QRect(130, 0, 150, 300));
  elsewhere.setFocus();
  QApplication::processEvents();
  EXPECT_NE(same("without the focus"), focused);
  view.setFocus();
  // A cell picked alone, and a row keeping some cells after one was taken away.
  view.selectionModel()->select(view.model()->index(12, 2), QItemSelectionModel::Select);
  view.selectionModel()->select(view.model()->index(7, 1), QItemSelectionModel::Deselect);
  EXPECT_FALSE(view.Item(7)->Selected());
  EXPECT_TRUE(view.Item(9)->Selected());
  same("cells");
  view.selectionModel()->select(view.model()->index(7, 1), QItemSelectionModel::Select);
  view.selectionModel()->select(view.model()->index(12, 2), QItemSelectionModel::Deselect);
  same("whole rows again");

  // Hovered rows and the columns' places show with a style sheet that draws them.
  view.setStyleSheet(
      QStringLiteral("QTreeView::item:hover { background: #ffd080; }"
                     "QTreeView::item:first { border-left: 3px solid #c00000; }"
                     "QTreeView::item:last { border-right: 3px solid #0000c0; }"
                     "QTreeView::item:only-one { border-top: 2px solid #00a000; }"));
  QHoverEvent hover(QEvent::HoverMove, view.visualRect(view.model()->index(4, 1)).center(),
                    QPointF(), QPointF(-1, -1));
  QApplication::sendEvent(view.viewport(), &hover);
  const QImage hovered = same("hovered");
  same("the middle columns alone, styled", QRect(130, 0, 150, 300));
  same("the last column alone, styled", QRect(300, 0, 150, 300));
  QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(), QPointF(-1, -1));
  QApplication::sendEvent(view.viewport(), &leave);
  EXPECT_NE(same("left"), hovered);
  view.setStyleSheet({});

  // Held by a loop, rows deselected there are drawn as such before the selection model hears.
  {
    TDeselectBatch batch(&view);
    view.Item(1)->SetSelected(false);
    view.Item(7)->SetSelected(false);
    view.Item(2)->SetSelected(true);
    same("held by a loop");
  }
  same("let go");
  view.setColumnHidden(1, true);
  view.setColumnWidth(0, 400);
  QApplication::processEvents();  // the scroll bars follow the columns' widths
  view.horizontalScrollBar()->setValue(60);
  ASSERT_EQ(view.horizontalScrollBar()->value(), 60);
  same("a column hidden, scrolled");
}

namespace {

// The widths of View's viewport at each of its paints.
class TPaintWidths : public QObject {
 public:
  explicit TPaintWidths(QAbstractItemView* view) : viewport_(view->viewport()) {
    viewport_->installEventFilter(this);
  }
  std::vector<int> widths;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == viewport_ && e->type() == QEvent::Paint) widths.push_back(viewport_->width());
    return false;
  }

 private:
  QWidget* viewport_;
};

}  // namespace

TEST(ListViewPaint, AListFilledWhileHeldPaintsOnceInTheRoomItsScrollBarLeaves) {
  // A list filled while held (the object list's fill) paints once when let go: with the
  // scroll bar its rows need already in place, not a first time without it and then again,
  // whole, in the narrower room it leaves. The same when the rows shrink and the bar goes.
  TList l({{"名前", Qt::AlignLeft}, {"種類", Qt::AlignLeft}, {"件数", Qt::AlignRight}});
  QApplication::processEvents();
  struct Case {
    const char* what;
    int rows;
    bool barAfter;
  };
  for (const Case c : {Case{"grows past the view", 200, true}, Case{"shrinks within it", 3, false},
                       Case{"grows again", 5000, true}, Case{"emptied", 0, false}}) {
    SCOPED_TRACE(c.what);
    TPaintWidths paints(&l.view);
    l.view.BeginUpdate();
    l.view.ClearItems();
    {
      TqoListAppend append(&l.view);
      for (int i = 0; i < c.rows; ++i)
        append.Add(QStringLiteral("t_%1").arg(i), {QStringLiteral("TABLE"), QString::number(i)});
    }
    l.view.CustomSort();
    l.view.EndUpdate();
    // Everything the let-go list has posted, paints included, delivered.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(l.view.verticalScrollBar()->isVisible(), c.barAfter);
    EXPECT_EQ(paints.widths, std::vector<int>{l.view.viewport()->width()});
  }
}

TEST(ListViewPaint, CellsOfPlainTextLookAsTheStyleDrawsThemAtAFractionOfTheCost) {
  // The list's own delegate draws a cell of one line of text from one layout: every look of such
  // a cell (aligned left, right or centred, selected, dimmed by a note, alternating, of a window
  // without the focus or disabled, right to left) is the style's pixel for pixel, and so is every
  // cell it leaves to the style (pictures, check boxes, texts elided or on two lines, the current
  // cell). A list of plain cells paints in well under the style's time.
  std::unique_ptr<TImageList> images(CreateMainImageList());
  struct TPair {
    TqoListView own, reference;
    TPair() { reference.setItemDelegate(new QStyledItemDelegate(&reference)); }
    void ForBoth(const std::function<void(TqoListView&)>& f) {
      f(own);
      f(reference);
    }
  } lists;
  const QStringList texts = {"t_1",
                             "public",
                             "TABLE",
                             "テーブル 12",
                             "1,234,567",
                             "",
                             "AVAWAy fi ffl",
                             "全角１２３ＡＢ",
                             "مرحبا 123",
                             "a\nb",
                             "name_that_is_far_too_long_to_fit_in_its_column",
                             "  spaced  ",
                             "ｶﾀｶﾅ"};
  lists.ForBoth([&](TqoListView& v) {
    v.resize(560, 420);
    v.SetMultiSelect(true);
    v.setAlternatingRowColors(true);
    v.AddColumn(QStringLiteral("名前"), 110);
    v.AddColumn(QStringLiteral("種類"), 90);
    v.AddColumn(QStringLiteral("件数"), 80, Qt::AlignRight);
    v.AddColumn(QStringLiteral("中央"), 70, Qt::AlignHCenter);
    v.AddColumn(QStringLiteral("コメント"), 100);
    for (int i = 0; i < 26; ++i) {
      const QString t = texts[i % texts.size()];
      TqoListItem* item = v.AddItem(t);
      item->SetSubItems({texts[(i + 3) % texts.size()], texts[(i + 5) % texts.size()],
                         texts[(i + 7) % texts.size()], texts[(i + 9) % texts.size()]});
      if (i % 6 == 0) item->SetNote(QStringLiteral("拡張機能のオブジェクト"));
      if (i % 4 == 1) item->SetSelected(true);
    }
    v.Item(5)->SetFocused(true);
    v.show();
  });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.own));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.reference));

  // Each list grabbed with the focus when Focused (one window has it at a time).
  bool focused = false;
  const auto grab = [&](TqoListView& v) {
    if (focused) {
      v.activateWindow();
      v.setFocus();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&v));
    }
    QApplication::processEvents();
    return v.viewport()->grab().toImage();
  };
  const auto same = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage drawn = grab(lists.own);
    const QImage expected = grab(lists.reference);
    ASSERT_EQ(drawn.size(), expected.size());
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) differ += drawn.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels differ";
  };
  same("plain");
  focused = true;
  same("focused, with its current row");
  lists.ForBoth([&](TqoListView& v) { v.SetSmallImages(images.get()); });
  same("pictures");
  lists.ForBoth([](TqoListView& v) { v.SetCheckboxes(true); });
  same("check boxes");
  lists.ForBoth([](TqoListView& v) {
    v.SetCheckboxes(false);
    v.SetSmallImages(nullptr);
    v.setEnabled(false);
  });
  focused = false;
  same("disabled");
  lists.ForBoth([](TqoListView& v) {
    v.setEnabled(true);
    v.setLayoutDirection(Qt::RightToLeft);
  });
  same("right to left");
  lists.ForBoth([](TqoListView& v) {
    v.setLayoutDirection(Qt::LeftToRight);
    QFont font = v.font();
    font.setPointSize(font.pointSize() + 3);
    font.setBold(true);
    v.setFont(font);
  });
  same("a larger bold font");

  // The time of a paint of a screenful of plain cells, the least of a few.
  lists.ForBoth([](TqoListView& v) {
    v.ClearItems();
    v.resize(900, 900);
    TqoListAppend append(&v);
    for (int i = 0; i < 200; ++i)
      append.Add(QStringLiteral("table_%1").arg(i),
                 {QStringLiteral("public"), QString::number(i * 37), QStringLiteral("TABLE"),
                  QStringLiteral("テーブル %1").arg(i)});
  });
  QApplication::processEvents();
  const auto [own, reference] = PaintMillisecondsByBands(&lists.own, &lists.reference);
  EXPECT_LT(own, 0.8 * reference) << "own " << own << " ms, the style's " << reference << " ms";
  RecordProperty("paint_own_ms", QString::number(own, 'f', 2).toStdString());
  RecordProperty("paint_style_ms", QString::number(reference, 'f', 2).toStdString());
}
