// The ANALYZE window against the real server: one table with or without chosen columns, its
// refusals, and the objects selected in the connection window's list.
#include "admin/fanalyze.h"
#include "admin_fixture.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "workspace/object_actions_fixture.h"

#include <QPushButton>

namespace tvxtest {
namespace {

class AnalyzeWindow : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    AppOption.UpdateToCommit = true;
    AppOption.KeepAliveInterval = 0;
    observer().exec(R"SQL(
      INSERT INTO app.orders SELECT g, g * 1.5 FROM generate_series(1, 50) g;
      INSERT INTO app.lines SELECT g FROM generate_series(1, 50) g;
      CREATE TABLE app."Mixed Case" ("Col A" int, b int);
      INSERT INTO app."Mixed Case" SELECT g, g FROM generate_series(1, 50) g;
      CREATE MATERIALIZED VIEW app.mv AS SELECT g AS n FROM generate_series(1, 50) g;
      CREATE INDEX orders_amount ON app.orders (amount);
      CREATE TABLE app.parted (k int) PARTITION BY RANGE (k);
      CREATE TABLE app.parted_1 PARTITION OF app.parted FOR VALUES FROM (0) TO (100);
      INSERT INTO app.parted SELECT g FROM generate_series(1, 50) g;
    )SQL");
    connectAndListAll();
  }

  QStringList statsOf(const std::string& table) const {
    QStringList names;
    for (const std::string& r :
         observer().rows("SELECT attname FROM pg_stats WHERE schemaname = 'app' AND tablename = '" +
                         table + "' ORDER BY attname"))
      names << QString::fromStdString(r);
    return names;
  }

  // The table's statistics are in the catalog (every table here has rows to sample). Read from
  // pg_statistic, which the ANALYZE commits, and not from the activity statistics, which servers
  // before 15 hand to their collector to be seen some time later.
  bool analyzed(const std::string& table) const { return !statsOf(table).isEmpty(); }

  static QStringList items(const TfrmAnalyze& window) {
    QStringList texts;
    for (int i = 0; i < window.cmbTableName->count(); ++i)
      texts << window.cmbTableName->itemText(i);
    return texts;
  }

  static void tick(TfrmAnalyze& window, const QString& column) {
    for (int i = 0; i < window.lstColumn->ItemCount(); ++i)
      if (window.lstColumn->Item(i)->Caption() == column)
        window.lstColumn->Item(i)->SetChecked(true);
  }
};

TEST_F(AnalyzeWindow, OneTableWithChosenColumnsOrWhole) {
  selectRows({{"orders", 45}});
  TfrmAnalyze window(form);
  window.Prepare("app", "orders");
  EXPECT_TRUE(window.L_bOnly);
  EXPECT_EQ(items(window),
            QStringList({"lines", "Mixed Case", "mv", "orders", "parted", "parted_1"}));
  EXPECT_EQ(window.cmbTableName->currentText(), "orders");
  EXPECT_FALSE(window.lstColumn->isEnabled());

  window.chkColumn->click();
  EXPECT_TRUE(window.lstColumn->isEnabled());
  ASSERT_EQ(window.lstColumn->ItemCount(), 2);
  EXPECT_EQ(window.lstColumn->Item(0)->Caption(), "id");
  EXPECT_EQ(window.lstColumn->Item(1)->Caption(), "amount");

  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(window.btnOkClick(), EAbort);
  EXPECT_EQ(prompts.asked().back().Text, "列を指定してください。");
  EXPECT_TRUE(statsOf("orders").isEmpty());

  tick(window, "amount");
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(prompts.asked().back().Text, "統計情報の収集が完了しました。");
  EXPECT_EQ(prompts.asked().back().Icon, TPromptIcon::Information);
  EXPECT_EQ(statsOf("orders"), QStringList({"amount"}));
  EXPECT_TRUE(analyzed("orders"));
  window.QWidget::show();
  screenshot(&window, "tvx-analyze.png");
  window.hide();

  // Again, now for the whole table.
  window.chkColumn->click();
  EXPECT_EQ(window.lstColumn->ItemCount(), 0);
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(statsOf("orders"), QStringList({"amount", "id"}));
}

TEST_F(AnalyzeWindow, DroppedColumnsAreNoChoice) {
  // A dropped column stays in the catalog under a made-up name until the table is rewritten;
  // here it sits between two live ones.
  observer().exec(R"SQL(
    ALTER TABLE app."Mixed Case" ADD COLUMN c int;
    ALTER TABLE app."Mixed Case" DROP COLUMN b;
    UPDATE app."Mixed Case" SET c = "Col A";
  )SQL");
  selectRows({{"Mixed Case", 45}});
  TfrmAnalyze window(form);
  window.Prepare("app", "Mixed Case");
  ASSERT_EQ(window.cmbTableName->currentText(), "Mixed Case");
  window.chkColumn->click();
  ASSERT_EQ(window.lstColumn->ItemCount(), 2);
  EXPECT_EQ(window.lstColumn->Item(0)->Caption(), "Col A");
  EXPECT_EQ(window.lstColumn->Item(1)->Caption(), "c");

  tick(window, "c");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(prompts.asked().back().Text, "統計情報の収集が完了しました。");
  EXPECT_EQ(statsOf("Mixed Case"), QStringList({"c"}));
}

TEST_F(AnalyzeWindow, NamesThatNeedQuotesAndMaterializedViews) {
  selectRows({{"Mixed Case", 45}});
  TfrmAnalyze window(form);
  window.Prepare("app", "Mixed Case");
  ASSERT_EQ(window.cmbTableName->currentText(), "Mixed Case");
  window.chkColumn->click();
  tick(window, "Col A");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(statsOf("Mixed Case"), QStringList({"Col A"}));

  // A materialized view chosen from the field.
  window.chkColumn->click();
  window.cmbTableName->setCurrentIndex(window.cmbTableName->findText("mv"));
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(statsOf("mv"), QStringList({"n"}));

  // A partitioned table, which the list shows as a table.
  window.cmbTableName->setCurrentIndex(window.cmbTableName->findText("parted"));
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(prompts.asked().back().Text, "統計情報の収集が完了しました。");
  EXPECT_EQ(statsOf("parted"), QStringList({"k"}));
}

TEST_F(AnalyzeWindow, RefusesWithoutAnExistingTable) {
  // With an index selected the field starts empty.
  selectRows({{"orders_amount", 46}});
  TfrmAnalyze window(form);
  window.Prepare("app", "orders_amount");
  EXPECT_TRUE(window.cmbTableName->currentText().isEmpty());

  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  EXPECT_THROW(window.btnOkClick(), EAbort);
  window.cmbTableName->setEditText("v_orders");  // a view is no table to collect for
  EXPECT_THROW(window.btnOkClick(), EAbort);
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "テーブルを指定してください。");
  EXPECT_EQ(prompts.asked()[1].Text, "指定したテーブルは存在しません。");
  EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Warning);

  // A server error is shown after the window's own text.
  window.cmbTableName->setEditText("orders");
  window.chkColumn->click();
  tick(window, "id");
  observer().exec("ALTER TABLE app.orders RENAME COLUMN id TO ident");
  prompts.answer(IDOK);
  EXPECT_THROW(window.btnOkClick(), EAbort);
  EXPECT_TRUE(prompts.asked().back().Text.startsWith("統計情報の集計に失敗しました。\r\nERROR: "))
      << prompts.asked().back().Text.toStdString();
}

TEST_F(AnalyzeWindow, SelectedObjectsTablesOnlyThenTheWindowCloses) {
  selectRows({{"v_orders", 47}, {"orders", 45}, {"mv", 61}});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  whenModal([](QWidget* dialog) {
    auto* window = qobject_cast<TfrmAnalyze*>(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->cmbTableName->currentText(), "(複数選択)");
    EXPECT_FALSE(window->cmbTableName->isEnabled());
    EXPECT_FALSE(window->chkColumn->isEnabled());
    window->btnOk->click();
  });
  TfrmAnalyze::ShowWindow(form, QString(), QString());
  EXPECT_EQ(prompts.asked().back().Text, "統計情報の収集が完了しました。");
  EXPECT_TRUE(analyzed("orders"));
  EXPECT_EQ(statsOf("mv"), QStringList({"n"}));
  EXPECT_EQ(selectedCaptions(), QStringList());

  // Only views: nothing to collect, and the window closes all the same.
  selectRows({{"v_orders", 47}});
  prompts.answer(IDOK);
  whenModal([](QWidget* dialog) { qobject_cast<TfrmAnalyze*>(dialog)->btnOk->click(); });
  TfrmAnalyze::ShowWindow(form, QString(), QString());
  EXPECT_EQ(prompts.asked().back().Text, "テーブルを指定してください。");
}

TEST_F(AnalyzeWindow, AFailureStopsAtItsObjectAndKeepsTheRestSelected) {
  // In list order: Mixed Case, lines, orders.
  selectRows({{"lines", 45}, {"orders", 45}, {"Mixed Case", 45}});
  observer().exec("DROP TABLE app.lines");
  TfrmAnalyze window(form);
  window.Prepare(QString(), QString());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(window.btnOkClick(), EAbort);
  EXPECT_TRUE(prompts.asked().back().Text.contains("does not exist"));
  EXPECT_EQ(selectedCaptions(), QStringList({"lines", "orders"}));
  EXPECT_TRUE(analyzed("Mixed Case"));
  EXPECT_FALSE(analyzed("orders"));
}

}  // namespace
}  // namespace tvxtest
