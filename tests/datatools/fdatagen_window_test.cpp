// The generator's window: its modal opening through the entry point, its kept size, an opening
// that fails, and the test on a throw-away copy of the table.
#include "datagen_fixture.h"

#include "controls/qodbgrid.h"
#include "frames/rdata.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "services/qosub_globals.h"
#include "workspace/neighbours.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

namespace tvxtest {
namespace {

class DataGenWindow : public DataGenTest {
 protected:
  // The test command with its question answered Yes.
  void test() {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    form->btnTestClick();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(
        prompts.asked().front().Text,
        "データ生成のテストを行い、生成されるデータを表示します。\r\n(実際にテーブルにはデータ"
        "は生成されません。)よろしいですか？");
  }
  QStringList shown(int column) {
    QStringList values;
    TFDQuery* data = form->fraData->qryData;
    for (data->First(); !data->Eof(); data->Next()) values << data->Fields()[column]->AsString();
    return values;
  }
  std::string copies(const std::string& prefix) {
    return scalar("SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relname LIKE '" + prefix +
                  "%'");
  }
};

// The generator's window opens beside the program's other windows, not as a modal dialog: a run
// of a million rows takes minutes, and the other windows must stay usable meanwhile.
TEST_F(DataGenWindow, OpensThroughItsEntryPointBesideTheOtherWindowsAndKeepsItsSize) {
  exec("CREATE TABLE t (id integer PRIMARY KEY, name varchar(20))");
  ASSERT_TRUE(Neighbours.frmDataGenerate.ShowWindow);
  const auto shown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TfrmDataGenerate*>(w); f && f->isVisible()) return f;
    return static_cast<TfrmDataGenerate*>(nullptr);
  };
  Neighbours.frmDataGenerate.ShowWindow(window, "public", "t");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  {
    QPointer<TfrmDataGenerate> f = shown();
    ASSERT_NE(f, nullptr);
    // The first activation has applied the defaults and selected the first column.
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->lstColumn->Selected() != nullptr; }, 3000));
    EXPECT_EQ(f->windowTitle(), "データ生成ツール");
    EXPECT_TRUE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(f->cmbSchema->currentText(), "public");
    EXPECT_EQ(f->txtName->text(), "t");
    EXPECT_FALSE(f->pnlName->isEnabled());
    EXPECT_EQ(f->pagGenerate->currentWidget(), f->tabOption);
    EXPECT_TRUE(f->txtCount->isEnabled());
    EXPECT_FALSE(f->cmbMasterTable->isEnabled());
    EXPECT_FALSE(f->txtWhere->isEnabled());
    f->rdoUpdate->click();
    EXPECT_TRUE(f->txtWhere->isEnabled());
    EXPECT_TRUE(f->lblWhere->isEnabled());
    EXPECT_FALSE(f->txtCount->isEnabled());
    EXPECT_EQ(f->lstColumn->Item(1)->SubItem(2), "乱数値(文字)");
    f->resize(700, 650);
    f->btnExit->click();
    // Closed, it goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.isNull(); }, 3000));
  }
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("DATAGENERATE")));
  EXPECT_EQ(AppRegistry->GetInteger("Width", 0), 700);
  EXPECT_EQ(AppRegistry->GetInteger("Height", 0), 650);
  AppRegistry->CloseKey();

  Neighbours.frmDataGenerate.ShowWindow(window, "public", "t");
  QPointer<TfrmDataGenerate> again = shown();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->size(), QSize(700, 650));
  again->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return again.isNull(); }, 3000));
}

TEST_F(DataGenWindow, FailedCatalogReadShowsNoWindow) {
  exec("CREATE TABLE t (id integer)");
  AppOption.UpdateToCommit = false;
  window = connect();
  // The window's transaction has failed (a statement failed inside a level of the program's
  // own, which its owner has not rolled back yet): every catalog query is refused.
  window->dbsMain->StartTransaction();
  EXPECT_THROW(window->ExecuteSQL("SELECT 1 / 0"), EFDDBEngineException);
  ASSERT_TRUE(window->dbsMain->TransactionFailed());
  EXPECT_THROW(Neighbours.frmDataGenerate.ShowWindow(window, "public", "t"), EFDDBEngineException);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<TfrmDataGenerate*>(w) && w->isVisible());
}

TEST_F(DataGenWindow, TestShowsRowsOfACopyThatDoesNotOutliveIt) {
  exec(
      "CREATE TABLE a_table_with_a_long_name1 (id integer PRIMARY KEY, name varchar(10) NOT NULL);"
      "INSERT INTO a_table_with_a_long_name1 VALUES (1, 'kept')");
  open("a_table_with_a_long_name1");
  form->txtCount->setText("150");
  test();
  EXPECT_FALSE(form->txtLog->isVisibleTo(form->tabLog));
  EXPECT_TRUE(form->fraData->isVisibleTo(form->tabLog));
  EXPECT_EQ(form->pagGenerate->currentWidget(), form->tabLog);
  // The copy: the first 19 characters of the name and the time.
  EXPECT_TRUE(QRegularExpression("^SELECT \\* FROM \"public\"\\.\"a_table_with_a_long[0-9]{10}\"$")
                  .match(form->fraData->SQL())
                  .hasMatch())
      << form->fraData->SQL().toStdString();
  // At most 100 rows, the generated ones only, not to be edited.
  EXPECT_EQ(form->fraData->qryData->RecordCount(), 100);
  EXPECT_EQ(shown(0).first(), "1");
  EXPECT_EQ(shown(0).last(), "100");
  EXPECT_FALSE(form->fraData->grdData1->Options().Contains(dgEditing));
  EXPECT_FALSE(form->fraData->qryData->CanModify());
  // Nothing is left behind and nothing reached the table.
  EXPECT_EQ(copies("a_table_with_a_long"), "1");
  EXPECT_EQ(scalar("SELECT string_agg(id || name, ',') FROM a_table_with_a_long_name1"), "1kept");
  EXPECT_FALSE(window->dbsMain->InTransaction());

  // The update mode shows the first rows of the table as the update leaves them.
  exec("INSERT INTO a_table_with_a_long_name1 SELECT g, 'n' || g FROM generate_series(2, 5) g");
  clearAll();
  record("name").SetType = stVar;
  record("name").Variable = {"'masked'"};
  form->rdoUpdate->setChecked(true);
  form->txtWhere->setPlainText("id >= 3");
  test();
  QStringList names = shown(1);
  names.sort();
  EXPECT_EQ(names, (QStringList{"kept", "masked", "masked", "masked", "n2"}));
  EXPECT_EQ(scalar("SELECT count(*) FROM a_table_with_a_long_name1 WHERE name = 'masked'"), "0");
  EXPECT_EQ(copies("a_table_with_a_long"), "1");
}

// A test draws no number from a sequence: the rows it shows carry the numbers a run would draw
// next, and the sequences stand where they stood, so the run that follows draws those numbers.
TEST_F(DataGenWindow, TestShowsTheNumbersARunWouldDrawAndLeavesTheSequencesAlone) {
  exec(
      "CREATE SEQUENCE code_seq START 600 INCREMENT 5;"
      "CREATE TABLE orders (id serial PRIMARY KEY,"
      " code text NOT NULL DEFAULT 'ORD-' || nextval('code_seq'), name varchar(10) NOT NULL);"
      "INSERT INTO orders (code, name) SELECT 'old', 'old' FROM generate_series(1, 3)");
  const auto sequences = [&] {
    return scalar(
        "SELECT (SELECT last_value || '/' || is_called FROM orders_id_seq) || ' ' ||"
        " (SELECT last_value || '/' || is_called FROM code_seq)");
  };
  const std::string before = sequences();
  ASSERT_EQ(before, "3/true 600/false");
  open("orders");
  // The defaults are taken as fixed values.
  ASSERT_EQ(record("id").SetType, stVar);
  ASSERT_EQ(record("code").SetType, stVar);
  form->txtCount->setText("20");
  test();
  QStringList ids, codes;
  for (int n = 4; n <= 23; ++n) ids << QString::number(n);
  for (int n = 600; n < 700; n += 5) codes << "ORD-" + QString::number(n);
  EXPECT_EQ(shown(0), ids);
  EXPECT_EQ(shown(1), codes);
  EXPECT_EQ(sequences(), before);

  // The update mode's test: the same.
  form->rdoUpdate->setChecked(true);
  form->txtWhere->setPlainText("id >= 2");
  test();
  QStringList updated = shown(1);
  updated.sort();
  EXPECT_EQ(updated, (QStringList{"ORD-600", "ORD-605", "old"}));
  EXPECT_EQ(sequences(), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'tvx_test_sequence%'"), "0");

  // A run draws the numbers the test showed (in a window opened anew, on its defaults).
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);  // "前回の設定値を読み込みますか？"
    open("orders");
  }
  form->txtCount->setText("2");
  {
    ScriptedPrompts prompts;
    run(prompts);
  }
  EXPECT_EQ(scalar("SELECT string_agg(id || ':' || code, ',' ORDER BY id) FROM orders"
                   " WHERE name <> 'old'"),
            "4:ORD-600,5:ORD-605");
}

TEST_F(DataGenWindow, TestInsideTheUsersTransactionLeavesItUsable) {
  exec(
      "CREATE TABLE par (pid integer PRIMARY KEY);"
      "INSERT INTO par SELECT generate_series(1, 60);"
      "CREATE TABLE ch (pid integer REFERENCES par, name varchar(3) NOT NULL)");
  AppOption.UpdateToCommit = false;
  window = connect();
  window->ExecuteSQL("INSERT INTO par VALUES (61)");  // pending work of the user
  open("ch");
  ASSERT_TRUE(form->rdoMaster->isChecked());
  form->txtCountFrom->setText("2");
  form->txtCountTo->setText("2");
  test();
  // Two children for each parent row until 100 rows are made.
  EXPECT_EQ(form->fraData->qryData->RecordCount(), 100);
  EXPECT_EQ(shown(0).mid(0, 4), (QStringList{"1", "1", "2", "2"}));

  // A test whose rows the server refuses ends with the error; the user's work stays.
  record("name").ResetSettings();
  record("name").SetType = stIn;
  record("name").Variable = {"too long"};
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->btnTestClick();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked().back().Text.contains("value too long"))
      << prompts.asked().back().Text.toStdString();
  EXPECT_EQ(copies("ch"), "1");
  ASSERT_TRUE(window->dbsMain->InTransaction());
  EXPECT_FALSE(window->dbsMain->TransactionFailed());
  window->dbsMain->Commit();
  EXPECT_EQ(scalar("SELECT max(pid) FROM par"), "61");
  EXPECT_EQ(scalar("SELECT count(*) FROM ch"), "0");
}

}  // namespace
}  // namespace tvxtest
