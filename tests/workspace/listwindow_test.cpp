// The fill of a list window's list from its query on a real server: rows, images and order with
// and without per-row progress, and a list, query and commands put in order when the statement
// fails half way. The list windows' base: which command and which key of the list reaches which
// handler, and when none does.
#include "workspace/listwindow.h"
#include "controls/qocomctrls.h"
#include "platform/db/db.h"
#include "services/qosub_options.h"
#include "support/countingselection.h"
#include "support/pgtest.h"
#include "workspace/listform.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tvxtest;

namespace {

// The loop over a list window's selected rows deselects each row once it is done with it. Rows
// picked one by one among others (as many ranges of the selection as rows, the worst case) must
// each cost the same at ten times the rows: the selection model's work at 10n rows is about ten
// times its work at n, not a hundred.
TEST(SelectedRowsLoop, EachRowCostsTheSameAtTenTimesTheRows) {
  qint64 work[2] = {0, 0};
  for (const int n : {40, 400}) {
    TqoListView list;
    list.SetMultiSelect(true);
    list.AddColumn(QStringLiteral("名前"), 100);
    list.AddColumn(QStringLiteral("値"), 100);
    for (int i = 0; i < 2 * n; ++i) list.AddItem(QString::number(i))->SetSubItems({"v"});
    auto* counting = new TCountingSelection(list.model(), &list);
    list.setSelectionModel(counting);
    for (int i = 1; i < 2 * n; i += 2) list.Item(i)->SetSelected(true);
    ASSERT_EQ(list.SelCount(), n);
    counting->work = 0;
    QStringList seen;
    SelectedRowsLoop(&list, false, [&](TqoListItem& row) {
      // The row being done is the first one still selected.
      EXPECT_EQ(list.Selected(), &row);
      seen << row.Caption();
    });
    EXPECT_EQ(seen.size(), n);
    EXPECT_EQ(seen.value(n - 1), QString::number(2 * n - 1));
    EXPECT_EQ(list.SelCount(), 0);
    EXPECT_TRUE(counting->selectedRows(0).isEmpty());
    work[n == 40 ? 0 : 1] = counting->work;
  }
  EXPECT_LE(work[1], 10 * work[0]) << work[0] << " then " << work[1];
}

class ListFill : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    AppOption = TqoOption{};
    const ServerParams p = serverParams();
    conn_.Params.SetValues("Server", QString::fromStdString(p.host));
    conn_.Params.SetValues("Port", QString::fromStdString(p.port));
    conn_.Params.SetValues("Database", QStringLiteral("postgres"));
    conn_.Params.SetValues("User_Name", QString::fromStdString(p.user));
    conn_.Params.SetValues("Password", QString::fromStdString(p.password));
    conn_.Open();
    query_.SetConnection(&conn_);
    list_.AddColumn(QStringLiteral("名前"), 100);
    list_.AddColumn(QStringLiteral("値"), 100);
    list_.AddColumn(QStringLiteral("数"), 100);
  }
  void TearDown() override { AppOption = TqoOption{}; }

  QStringList Row(int i) const {
    return QStringList{list_.Item(i)->Caption()} + list_.Item(i)->SubItems();
  }

  TFDConnection conn_;
  TFDQuery query_;
  TqoListView list_;
  int done_ = 0;
};

TEST_F(ListFill, RowsComeWithTheirSubItemsAndImageSortedByCaption) {
  for (const bool progress : {false, true}) {
    SCOPED_TRACE(progress ? "row by row" : "one update");
    AppOption.Progress = progress;
    list_.ClearItems();
    done_ = 0;
    query_.SQL.SetText(
        "SELECT n, 'v' || n, NULL::int FROM (VALUES ('b'), ('c'), ('a')) AS t(n) ORDER BY n DESC");
    FillListFromQuery(&list_, &query_, 7, [this] { ++done_; });
    ASSERT_EQ(list_.ItemCount(), 3);
    EXPECT_EQ(Row(0), (QStringList{"a", "va", ""}));
    EXPECT_EQ(Row(2), (QStringList{"c", "vc", ""}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list_.Item(i)->ImageIndex(), 7);
    EXPECT_EQ(done_, 1);
    EXPECT_FALSE(query_.Active());
    EXPECT_TRUE(list_.updatesEnabled());
  }
}

TEST_F(ListFill, AFailingStatementLeavesTheListQueryAndCommandsInOrder) {
  for (const bool progress : {false, true}) {
    SCOPED_TRACE(progress ? "row by row" : "one update");
    AppOption.Progress = progress;
    list_.ClearItems();
    done_ = 0;
    // Fails on its third row, after the server has sent the first ones.
    query_.SQL.SetText("SELECT x::text, (10 / (3 - x))::text, '' FROM generate_series(1, 5) x");
    EXPECT_ANY_THROW(FillListFromQuery(&list_, &query_, 1, [this] { ++done_; }));
    EXPECT_LE(list_.ItemCount(), 2);
    EXPECT_EQ(done_, 1);
    EXPECT_FALSE(query_.Active());
    EXPECT_TRUE(list_.updatesEnabled());
    // The connection is usable for the next fill.
    query_.SQL.SetText("SELECT 'ok', '', ''");
    FillListFromQuery(&list_, &query_, 1, [this] { ++done_; });
    EXPECT_EQ(list_.Item(list_.ItemCount() - 1)->Caption(), "ok");
  }
}

// A list window that only counts what reaches its handlers.
class CountingListForm : public TqoListForm {
 public:
  CountingListForm() : TqoListForm(nullptr, "一覧", "COUNTING", "frmCounting", 0) {
    CreateListCommands(1, TListHints());
    list = new TqoListView(this);
    other = new QLineEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(other);
  }
  void actNewExecute() override { calls << "new"; }
  void actOpenExecute() override { calls << "open"; }
  void actScriptExecute() override { calls << "script"; }
  void actDeleteExecute() override { calls << "delete"; }
  void Reload(QObject* Sender) override {
    calls << (Sender == actRefresh ? "reload by refresh" : "reload");
  }
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override {
    if (!ListKeyDown(list, Key, Shift)) TqoListForm::FormKeyDown(Key, Shift);
  }
  TqoListView* list = nullptr;
  QLineEdit* other = nullptr;
  QStringList calls;
};

TEST(ListForm, EachCommandReachesItsHandlerAndDeleteOnlyWhileEnabled) {
  CountingListForm form;
  for (QAction* action :
       {form.actNew, form.actOpen, form.actScript, form.actDelete, form.actRefresh})
    action->trigger();
  EXPECT_EQ(form.calls, (QStringList{"new", "open", "script", "delete", "reload by refresh"}));
  form.calls.clear();
  form.actDelete->setEnabled(false);
  form.actDelete->trigger();
  EXPECT_TRUE(form.calls.isEmpty());
}

TEST(ListForm, TheListsEnterAndDeleteKeysAreTakenOnlyWhereTheyBelong) {
  CountingListForm form;
  form.resize(300, 200);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  form.list->setFocus();
  ASSERT_EQ(form.focusWidget(), form.list);
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool deleteEnabled;
    QStringList calls;
  };
  const Case cases[] = {
      {"Enter opens", Qt::Key_Return, Qt::NoModifier, true, {"open"}},
      {"keypad Enter opens", Qt::Key_Enter, Qt::NoModifier, true, {"open"}},
      {"Delete drops", Qt::Key_Delete, Qt::NoModifier, true, {"delete"}},
      {"Delete with the command disabled", Qt::Key_Delete, Qt::NoModifier, false, {}},
      {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, true, {}},
      {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.calls.clear();
    form.actDelete->setEnabled(c.deleteEnabled);
    QTest::keyClick(form.list, Qt::Key(c.key), c.modifiers);
    EXPECT_EQ(form.calls, c.calls);
  }
  // Outside the list the keys are the other widget's.
  form.actDelete->setEnabled(true);
  form.other->setFocus();
  form.calls.clear();
  QTest::keyClick(form.other, Qt::Key_Delete);
  QTest::keyClick(form.other, Qt::Key_Return);
  EXPECT_TRUE(form.calls.isEmpty());
}

}  // namespace
