// The fill of a list window's list from its query on a real server: rows, images and order with
// and without per-row progress, and a list, query and commands put in order when the statement
// fails half way.
#include "workspace/listwindow.h"
#include "controls/qocomctrls.h"
#include "platform/db/db.h"
#include "services/qosub_options.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

namespace {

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

}  // namespace
