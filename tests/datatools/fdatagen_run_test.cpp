// Runs of the test-data generator against a real server: rows inserted in batches, every kind of
// value as the server stores it, child rows per parent row, updates, Esc, failing rows, a
// transaction the user holds.
#include "datagen_fixture.h"

#include "platform/db/fdconnection.h"
#include "services/qosub_globals.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace tvxtest {
namespace {

class DataGenRun : public DataGenTest {
 protected:
  // A sequence from 1 by 1 in the column.
  void sequence(const QString& column, double from = 1, double step = 1) {
    TColParams& c = record(column);
    c.ResetSettings();
    c.SetType = stSeqNum;
    c.NumFrom = from;
    c.Marume = step;
  }
  int count(const std::string& table) { return std::stoi(scalar("SELECT count(*) FROM " + table)); }
};

TEST_F(DataGenRun, BatchesAreCommittedAndCounted) {
  // tx records the transaction each row went in with (rows go in under savepoints, so their
  // xmin is that of the savepoint, not of the transaction).
  exec(
      "CREATE TABLE b (id integer PRIMARY KEY, name varchar(10) NOT NULL,"
      " tx bigint DEFAULT txid_current())");
  struct Case {
    int commit;
    QStringList counts;
    std::string transactions;
  };
  const QList<Case> cases = {
      {50, {"50 件のデータを確定", "100 件のデータを確定", "120 件のデータを確定"}, "3"},
      {0, {"120 件のデータを確定"}, "1"},
  };
  for (const Case& t : cases) {
    exec("TRUNCATE b");
    AppOption.DataGenCommit = t.commit;
    ScriptedPrompts prompts;
    if (QFile::exists(DataGenDir() + "b.prm")) prompts.answer(IDNO);
    open("b");
    form->txtCount->setText("120");
    run(prompts);
    EXPECT_EQ(prompts.asked().back().Text, "データを生成します。よろしいですか？");
    const QStringList expected = QStringList{"SQL 文の生成中...", "データ生成開始"} + t.counts +
                                 QStringList{"", "データ作成処理が終了しました。"};
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(count("b"), 120);
    EXPECT_EQ(scalar("SELECT min(id) || '-' || max(id) FROM b"), "1-120");
    // Each batch is a transaction of its own.
    EXPECT_EQ(scalar("SELECT count(DISTINCT tx) FROM b"), t.transactions);
    EXPECT_FALSE(window->dbsMain->InTransaction());
    EXPECT_EQ(form->pagGenerate->currentWidget(), form->tabLog);
  }
  // The run kept its settings for the next opening.
  EXPECT_TRUE(QFile::exists(DataGenDir() + "b.prm"));
}

// The server computes a generated column's values, stored or virtual (PostgreSQL 18): the
// generator offers it no kind and leaves it out of its statement, and the rows go in.
TEST_F(DataGenRun, ComputedColumnsAreLeftToTheServer) {
  const bool virtual18 = serverMajor() >= 18;
  exec(
      "CREATE TABLE g (id integer PRIMARY KEY, name varchar(10) NOT NULL,"
      " shout text GENERATED ALWAYS AS (upper(name)) STORED" +
      std::string(virtual18 ? ", size int GENERATED ALWAYS AS (length(name)) VIRTUAL" : "") + ")");
  ScriptedPrompts prompts;
  if (QFile::exists(DataGenDir() + "g.prm")) prompts.answer(IDNO);
  open("g");
  for (const QString column : {"shout", "size"}) {
    if (column == "size" && !virtual18) continue;
    select(column);
    EXPECT_EQ(record(column).SetType, stNone) << column.toStdString();
    QStringList kinds;
    for (int i = 0; i < form->cmbSetType->count(); ++i) kinds << form->cmbSetType->itemText(i);
    EXPECT_EQ(kinds, QStringList{"未指定"}) << column.toStdString();
  }
  form->txtCount->setText("20");
  run(prompts);
  EXPECT_TRUE(log().contains("20 件のデータを確定")) << log().join('\n').toStdString();
  EXPECT_EQ(count("g"), 20);
  EXPECT_EQ(scalar("SELECT count(*) FROM g WHERE shout = upper(name)"), "20");
  if (virtual18) {
    EXPECT_EQ(scalar("SELECT count(*) FROM g WHERE size = length(name)"), "20");
  }
}

TEST_F(DataGenRun, EveryKindGivesValuesTheServerTakes) {
  exec(
      "CREATE TABLE src (code varchar(5), label text);"
      "INSERT INTO src VALUES ('A1', 'alpha'), ('B2', 'beta'), ('C3', 'gamma');"
      "CREATE TABLE k ("
      " id integer PRIMARY KEY, code char(6) NOT NULL, qty integer, price numeric(6,2),"
      " word varchar(8), nothing varchar(5), kana varchar(4), mail varchar(40),"
      " phone varchar(13), day date, tm time, ts timestamp, color text, city varchar(6),"
      " lcode varchar(5), llabel text, fixed integer, big bigint)");
  QDir().mkpath(DataGenDir());
  for (const auto& [name, text] :
       {std::pair{"pref", "東京都\n大阪府\n"}, {"ward", "港区\n北区\n"}}) {
    QFile file(DataGenDir() + name + ".txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(text));
  }
  open("k");
  clearAll();
  sequence("id", 10, 10);
  {
    TColParams& c = record("code");
    c.SetType = stSeqNum;
    c.NumFrom = 1;
    c.Marume = 1;
    c.StrFull = true;
    c.FlgPrefix = true;
    c.StrPrefix = "K";
  }
  auto set = [&](const QString& column, TSetType kind) -> TColParams& {
    TColParams& c = record(column);
    c.SetType = kind;
    return c;
  };
  set("qty", stRandNum).NumFrom = 1;
  record("qty").NumTo = 10;
  set("price", stRandNum).NullPar = 50;
  set("word", stRandStr).StrType = 0;
  set("nothing", stRandStr).NullPar = 100;
  set("kana", stRandStr).StrType = 3;
  record("kana").StrFull = true;
  set("mail", stRandStr).StrType = 5;
  set("phone", stRandStr).StrType = 6;
  set("day", stSeqDate).DateFrom = QDateTime(QDate(2024, 2, 27), QTime(0, 0));
  set("tm", stRandTime).DateFrom = QDateTime(QDate::currentDate(), QTime(9, 0));
  record("tm").DateTo = QDateTime(QDate::currentDate(), QTime(10, 0));
  set("ts", stRandDtTm).DateFrom = QDateTime(QDate(2024, 1, 31), QTime(0, 0));
  record("ts").DateTo = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
  set("color", stIn).Variable = {"red", "green", "blue"};
  set("city", stTemplate).TemplateName1 = "pref";
  record("city").TemplateName2 = "ward";
  record("city").TemplateSep = "-";
  set("lcode", stLink).LinkOwner = "public";
  record("lcode").LinkTable = "src";
  record("lcode").LinkColumn = "code";
  set("llabel", stLink).LinkTable = "src";
  record("llabel").LinkOwner = "public";
  record("llabel").LinkColumn = "label";
  set("fixed", stVar).Variable = {"(SELECT 40 +", "2),"};
  set("big", stSeqNum).NumFrom = 3000000000;
  record("big").Marume = 1;

  form->txtCount->setText("200");
  ScriptedPrompts prompts;
  run(prompts);
  ASSERT_EQ(count("k"), 200) << log().join('\n').toStdString();
  auto none = [&](const std::string& condition) {
    return scalar("SELECT count(*) FROM k WHERE NOT (" + condition + ")");
  };
  EXPECT_EQ(scalar("SELECT min(id) || ' ' || max(id) || ' ' || count(DISTINCT id) FROM k"),
            "10 2000 200");
  EXPECT_EQ(none("code ~ '^K[0-9]{5}$'"), "0");
  EXPECT_EQ(scalar("SELECT max(code) FROM k"), "K00200");
  EXPECT_EQ(scalar("SELECT min(qty) || ' ' || max(qty) FROM k"), "1 9");
  EXPECT_EQ(none("price IS NULL OR (price >= 0 AND price < 10000)"), "0");
  const int prices = std::stoi(scalar("SELECT count(price) FROM k"));
  EXPECT_GT(prices, 60);
  EXPECT_LT(prices, 140);
  EXPECT_EQ(none("word ~ '^[A-Z]{1,8}$'"), "0");
  // A share of 100 stores NULL, not empty strings.
  EXPECT_EQ(scalar("SELECT count(*) FROM k WHERE nothing IS NULL"), "200");
  EXPECT_EQ(none("char_length(kana) = 4"), "0");
  EXPECT_EQ(none("mail ~ '^[a-z]{2,}@[a-z]+\\.(com|co\\.jp|ne\\.jp|or\\.jp|jp|net)$'"), "0");
  EXPECT_EQ(none("phone ~ '^0[0-9-]{11}$'"), "0");
  EXPECT_EQ(scalar("SELECT min(day) || ' ' || max(day) FROM k"), "2024-02-27 2024-09-13");
  EXPECT_EQ(scalar("SELECT count(*) FROM k WHERE day = '2024-02-29'"), "1");
  EXPECT_EQ(none("tm BETWEEN '09:00' AND '10:00'"), "0");
  EXPECT_EQ(none("ts BETWEEN '2024-01-31' AND '2024-03-01 12:00'"), "0");
  EXPECT_EQ(scalar("SELECT string_agg(DISTINCT color, ',' ORDER BY color) FROM k"),
            "blue,green,red");
  EXPECT_EQ(scalar("SELECT string_agg(DISTINCT city, ',' ORDER BY city) FROM k"),
            "大阪府-北区,大阪府-港区,東京都-北区,東京都-港区");
  // Both linked columns come from the same row of the linked table.
  EXPECT_EQ(scalar("SELECT count(*) FROM k JOIN src ON src.code = k.lcode AND src.label = "
                   "k.llabel"),
            "200");
  EXPECT_EQ(scalar("SELECT count(DISTINCT lcode) FROM k"), "3");
  EXPECT_EQ(none("fixed = 42"), "0");
  EXPECT_EQ(scalar("SELECT max(big) FROM k"), "3000000199");
}

TEST_F(DataGenRun, ChildRowsPerParentRow) {
  exec(
      "CREATE TABLE par (pid integer PRIMARY KEY, pname text);"
      "INSERT INTO par SELECT g, 'p' || g FROM generate_series(1, 5) g;"
      "CREATE TABLE ch (pid integer REFERENCES par, seq integer, pname text)");
  open("ch");
  ASSERT_TRUE(form->rdoMaster->isChecked());
  ASSERT_EQ(record("pid").SetType, stMaster);
  // A column beside the key takes a parent column the user chooses for it.
  record("pname").ResetSettings();
  record("pname").SetType = stMaster;
  record("pname").LinkColumn = "pname";
  sequence("seq");
  form->txtCountFrom->setText("2");
  form->txtCountTo->setText("2");
  {
    ScriptedPrompts prompts;
    run(prompts);
  }
  EXPECT_EQ(rows("SELECT pid || ':' || string_agg(seq::text, ',' ORDER BY seq) || ':' || "
                 "min(pname) FROM ch GROUP BY pid ORDER BY pid"),
            (std::vector<std::string>{"1:1,2:p1", "2:1,2:p2", "3:1,2:p3", "4:1,2:p4", "5:1,2:p5"}));
  exec("TRUNCATE ch");
  form->txtCountFrom->setText("1");
  form->txtCountTo->setText("3");
  {
    ScriptedPrompts prompts;
    run(prompts);
  }
  // Each parent draws anew: one to three children, the sequence restarting for each.
  for (const std::string& row :
       rows("SELECT count(*) || ' ' || max(seq) FROM ch GROUP BY pid ORDER BY pid")) {
    const int n = std::stoi(row.substr(0, row.find(' ')));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 3);
    EXPECT_EQ(row, std::to_string(n) + " " + std::to_string(n));
  }
  EXPECT_EQ(scalar("SELECT count(DISTINCT pid) FROM ch"), "5");
}

TEST_F(DataGenRun, UpdateModeChangesChosenRowsAndNeverTheKey) {
  exec(
      "CREATE TABLE u (id integer PRIMARY KEY, name text, secret text, n integer);"
      "INSERT INTO u SELECT g, 'name' || g, 'secret' || g, 0 FROM generate_series(1, 10) g");
  open("u");
  clearAll();
  sequence("id", 500);
  record("secret").SetType = stVar;
  record("secret").Variable = {"'*****'"};
  sequence("n", 100);
  form->rdoUpdate->setChecked(true);
  form->txtWhere->setPlainText("id <= 5");
  {
    ScriptedPrompts prompts;
    run(prompts);
    EXPECT_EQ(prompts.asked().front().Text, "データを更新します。よろしいですか？");
  }
  EXPECT_EQ(log().mid(0, 2), (QStringList{"SQL 文の生成中...", "データ更新開始"}));
  EXPECT_EQ(log().back(), "データ更新処理が終了しました。");
  EXPECT_EQ(rows("SELECT id || ' ' || name || ' ' || secret FROM u WHERE id IN (1, 5, 6) ORDER BY "
                 "id"),
            (std::vector<std::string>{"1 name1 *****", "5 name5 *****", "6 name6 secret6"}));
  EXPECT_EQ(scalar("SELECT string_agg(n::text, ',' ORDER BY n) FROM u WHERE id <= 5"),
            "100,101,102,103,104");
  EXPECT_EQ(scalar("SELECT sum(id) FROM u"), "55");

  // A condition the server refuses: its message, and nothing updated.
  exec("UPDATE u SET secret = 'x'");
  form->txtWhere->setPlainText("id <=");
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->btnExecClick();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked().back().Text,
            "エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。");
  EXPECT_EQ(prompts.asked().back().Icon, TPromptIcon::Error);
  EXPECT_TRUE(log().join('\n').contains("syntax error")) << log().join('\n').toStdString();
  EXPECT_EQ(scalar("SELECT count(*) FROM u WHERE secret <> 'x'"), "0");
  EXPECT_FALSE(window->dbsMain->InTransaction());
}

// Esc stops a run between its batches: the rows committed stay, those not committed yet go.
TEST_F(DataGenRun, EscapeKeepsTheCommittedBatches) {
  exec("CREATE TABLE e (id integer PRIMARY KEY)");
  for (const int commit : {50, 0}) {
    SCOPED_TRACE(commit);
    exec("TRUNCATE e");
    AppOption.DataGenCommit = commit;
    ScriptedPrompts prompts;
    if (QFile::exists(DataGenDir() + "e.prm")) prompts.answer(IDNO);
    open("e");
    form->txtCount->setText("100000");
    // Esc comes once 70 rows are in.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (form->SuccessCount() < 70) return;
      timer.stop();
      QCoreApplication::postEvent(form->txtLog,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    timer.start();
    run(prompts);
    const QStringList lines = log();
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"", "処理を中断しました。", "", "データ作成処理が終了しました。"}));
    const int stayed = count("e");
    EXPECT_EQ(form->SuccessCount(), stayed);
    EXPECT_LT(stayed, 100000);
    if (commit == 0) {
      EXPECT_EQ(stayed, 0);  // nothing was committed
    } else {
      EXPECT_GE(stayed, 100);
      EXPECT_EQ(stayed % 50, 0);
      EXPECT_EQ(lines.at(lines.size() - 5), QString("%1 件のデータを確定").arg(stayed));
    }
    EXPECT_FALSE(window->dbsMain->InTransaction());
  }
}

TEST_F(DataGenRun, AFailingRowTakesBackOnlyItselfAndTheRunGoesOnOrStops) {
  exec("CREATE TABLE f (id integer PRIMARY KEY CHECK (id <> 75))");
  open("f");
  form->txtCount->setText("120");
  {
    // Go on, and ask no more.
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDYES, {true});
    form->btnExecClick();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked().back().Text,
              "データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
    EXPECT_EQ(prompts.asked().back().Checks.front().Caption, "以降のエラーを無視する");
  }
  // The rows of the open batch that the server took stay; only the refused one is missing.
  EXPECT_EQ(count("f"), 119);
  EXPECT_EQ(scalar("SELECT count(*) FROM f WHERE id BETWEEN 51 AND 75"), "24");
  EXPECT_EQ(form->SuccessCount(), 119);
  // The row that failed is named by its number and values, with all the server said of it.
  const QStringList lines = log();
  EXPECT_EQ(
      lines.mid(2),
      (QStringList{"50 件のデータを確定", "75 行目: \"id\"='75'",
                   "ERROR: new row for relation \"f\" violates check constraint \"f_id_check\"",
                   "DETAIL: Failing row contains (75).", "100 件のデータを確定",
                   "119 件のデータを確定", "エラー: 1 件", "", "データ作成処理が終了しました。"}));

  // Stop at the error: what the server took before it stays, the open batch included.
  exec("TRUNCATE f");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDNO);
    form->btnExecClick();
  }
  EXPECT_EQ(count("f"), 74);
  EXPECT_EQ(scalar("SELECT max(id) FROM f"), "74");
  EXPECT_EQ(log().back(), "データ作成処理が終了しました。");
  EXPECT_EQ(log().filter("件のデータを確定"),
            (QStringList{"50 件のデータを確定", "74 件のデータを確定"}));

  // Every row failing: nothing committed and no count logged.
  exec("TRUNCATE f; ALTER TABLE f ADD CHECK (id < 0)");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDYES, {true});
    form->btnExecClick();
  }
  EXPECT_EQ(count("f"), 0);
  EXPECT_TRUE(log().filter("件のデータを確定").isEmpty());
  EXPECT_EQ(log().filter("エラー: "), QStringList{"エラー: 120 件"});
  EXPECT_FALSE(window->dbsMain->InTransaction());
}

// A child table's own keys numbered within each parent would repeat with the second parent:
// by default such a key is numbered over the whole run, while a key that holds the reference to
// the parent starts again with each parent.
TEST_F(DataGenRun, TheDefaultsOfAChildTableSucceed) {
  exec(
      "CREATE TABLE par (pid integer PRIMARY KEY, pname text);"
      "INSERT INTO par SELECT g, 'p' || g FROM generate_series(1, 300) g;"
      "CREATE TABLE line (id integer PRIMARY KEY, pid integer NOT NULL REFERENCES par,"
      " no integer NOT NULL, code varchar(8) NOT NULL UNIQUE, UNIQUE (pid, no))");
  open("line");
  ASSERT_TRUE(form->rdoMaster->isChecked());
  EXPECT_EQ(record("id").SetType, stSeqNum);
  EXPECT_EQ(record("no").SetType, stSeqNum);
  EXPECT_EQ(record("code").SetType, stSeqNum);
  form->txtCountFrom->setText("1");
  form->txtCountTo->setText("2");
  ScriptedPrompts prompts;
  run(prompts);
  EXPECT_EQ(prompts.count(), 1) << log().join('\n').toStdString();
  EXPECT_TRUE(log().filter("ERROR").isEmpty()) << log().join('\n').toStdString();
  const int made = count("line");
  EXPECT_EQ(form->SuccessCount(), made);
  EXPECT_EQ(scalar("SELECT count(DISTINCT pid) FROM line"), "300");
  EXPECT_EQ(scalar("SELECT min(id) || ' ' || max(id) FROM line"), "1 " + std::to_string(made));
  EXPECT_EQ(scalar("SELECT max(code) FROM line"),
            QString("%1").arg(made, 8, 10, QChar('0')).toStdString());
  // Numbered within its parent: 1, then 2 where a second child was drawn.
  EXPECT_EQ(scalar("SELECT count(*) FROM (SELECT pid FROM line GROUP BY pid"
                   " HAVING min(no) <> 1 OR max(no) <> count(*)) bad"),
            "0");
}

// A child whose own key bears the parent key's name: only the foreign key takes the parent's
// values, the child's key keeps its sequence, so every child of every parent goes in with the
// defaults as they stand. A settings file that gave the key the parent's values still loads so.
TEST_F(DataGenRun, AChildsOwnKeyNamedLikeTheParentKeyKeepsItsOwnDefault) {
  exec(
      "CREATE TABLE gen_parent (id serial PRIMARY KEY, name text NOT NULL);"
      "INSERT INTO gen_parent (name) SELECT 'p' || g FROM generate_series(1, 200) g;"
      "CREATE TABLE gen_child (id serial PRIMARY KEY, pid integer REFERENCES gen_parent(id),"
      " code varchar(6) UNIQUE, name text)");
  open("gen_child");
  ASSERT_TRUE(form->rdoMaster->isChecked());
  EXPECT_EQ(record("pid").SetType, stMaster);
  EXPECT_EQ(record("pid").LinkColumn, "id");
  EXPECT_EQ(record("id").SetType, stVar);
  EXPECT_TRUE(record("id").Variable.join(' ').contains("nextval"))
      << record("id").Variable.join(' ').toStdString();
  EXPECT_EQ(record("name").SetType, stRandStr);
  form->txtCountFrom->setText("1");
  form->txtCountTo->setText("3");
  {
    ScriptedPrompts prompts;
    run(prompts);
    EXPECT_EQ(prompts.count(), 1) << log().join('\n').toStdString();
  }
  EXPECT_TRUE(log().filter("ERROR").isEmpty()) << log().join('\n').toStdString();
  const int made = count("gen_child");
  EXPECT_EQ(form->SuccessCount(), made);
  EXPECT_GT(made, 200);
  EXPECT_EQ(scalar("SELECT count(*) FROM (SELECT pid FROM gen_child GROUP BY pid"
                   " HAVING count(*) BETWEEN 1 AND 3) ok"),
            "200");
  EXPECT_EQ(scalar("SELECT count(DISTINCT id) = count(*) AND max(id) = " + std::to_string(made) +
                   " FROM gen_child"),
            "t");

  // The settings as a file of the earlier defaults had them: the key from the parent's key.
  record("id").ResetSettings();
  record("id").SetType = stMaster;
  record("id").LinkColumn = "id";
  form->SaveSettingFile();
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  open("gen_child");
  EXPECT_EQ(record("id").SetType, stMaster);
  EXPECT_EQ(record("id").LinkColumn, "id");
}

// The types the generator made no values of before: a NOT NULL column of each is filled by
// default, and the values are of the kinds asked for (arrays of generated elements, a domain's
// type beneath it with the domain's own checks, an enum's labels, JSON objects, random UUIDs).
TEST_F(DataGenRun, EveryCommonTypeIsFilledByDefault) {
  exec(
      "CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy');"
      "CREATE DOMAIN short5 AS varchar(5) CHECK (VALUE <> 'AAAAA');"
      "CREATE TABLE ty (u uuid PRIMARY KEY, tz timestamptz NOT NULL, ttz timetz NOT NULL,"
      " b boolean NOT NULL, j json NOT NULL, jb jsonb NOT NULL, raw bytea NOT NULL,"
      " ints integer[] NOT NULL, words varchar(3)[] NOT NULL, nums numeric(5,2)[] NOT NULL,"
      " days date[] NOT NULL, m mood NOT NULL, d short5 NOT NULL, other uuid NOT NULL)");
  open("ty");
  for (const char* column : {"u", "other", "j", "jb"})
    EXPECT_EQ(record(column).SetType, stVar) << column;
  for (const char* column : {"b", "m"}) EXPECT_EQ(record(column).SetType, stIn) << column;
  EXPECT_EQ(record("m").Variable, (QStringList{"sad", "ok", "happy"}));
  EXPECT_EQ(record("raw").SetType, stRandStr);
  EXPECT_EQ(record("d").SetType, stRandStr);
  EXPECT_EQ(record("ints").SetType, stRandNum);
  EXPECT_EQ(record("tz").SetType, stRandDtTm);
  EXPECT_EQ(record("days").SetType, stRandDate);
  select("d");
  EXPECT_EQ(form->lstColumn->Selected()->SubItem(0), "short5");
  form->txtCount->setText("300");
  ScriptedPrompts prompts;
  run(prompts);
  ASSERT_EQ(count("ty"), 300) << log().join('\n').toStdString();
  EXPECT_TRUE(log().filter("ERROR").isEmpty()) << log().join('\n').toStdString();
  auto none = [&](const std::string& condition) {
    return scalar("SELECT count(*) FROM ty WHERE NOT (" + condition + ")");
  };
  EXPECT_EQ(scalar("SELECT count(DISTINCT u) + count(DISTINCT other) FROM ty"), "600");
  EXPECT_EQ(scalar("SELECT string_agg(DISTINCT b::text, ',' ORDER BY b::text) FROM ty"),
            "false,true");
  EXPECT_EQ(scalar("SELECT count(DISTINCT m) FROM ty"), "3");
  EXPECT_EQ(none("j::jsonb ? 'n' AND jb ? 's'"), "0");
  EXPECT_EQ(none("length(raw) BETWEEN 1 AND 100"), "0");
  EXPECT_EQ(none("cardinality(ints) BETWEEN 1 AND 3 AND cardinality(nums) BETWEEN 1 AND 3"), "0");
  EXPECT_EQ(none("array_to_string(words, '') ~ '^[A-Z]+$' AND"
                 " (SELECT bool_and(char_length(w) <= 3) FROM unnest(words) w)"),
            "0");
  EXPECT_EQ(none("(SELECT bool_and(x >= 0 AND x < 1000) FROM unnest(nums) x)"), "0");
  // Without a range a random date is the day of the run, as the pickers show it.
  const std::string today = "'" + QDate::currentDate().toString(Qt::ISODate).toStdString() + "'";
  EXPECT_EQ(none("cardinality(days) BETWEEN 1 AND 3 AND days[1] = " + today), "0");
  EXPECT_EQ(none("char_length(d) BETWEEN 1 AND 5"), "0");
  EXPECT_EQ(none("tz::date = " + today), "0");
}

// Values with the characters a text array and an INSERT treat specially reach the column as they
// are; a value longer than the column or against its domain is refused, as in an INSERT, and
// only its row fails, named with its values.
TEST_F(DataGenRun, BatchedValuesArriveUnchangedAndRefusedOnesAloneFail) {
  const QStringList hostile = {
      "quote's \"dq\" back\\slash", "comma, brace}{ NULL", "NULL", "", "日本語\ttab", "{\"a\",b}"};
  exec(
      "CREATE DOMAIN short6 AS varchar(6);"
      "CREATE TABLE hv (id integer PRIMARY KEY, v text, s short6, w varchar(6))");
  open("hv");
  clearAll();
  sequence("id");
  record("v").SetType = stIn;
  record("v").Variable = hostile;
  for (const char* column : {"s", "w"}) {
    record(column).SetType = stIn;
    record(column).Variable = {"fits", "toolong"};
  }
  form->txtCount->setText("200");
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDYES, {true});
  form->btnExecClick();
  // Every row that drew "toolong" into s or w failed alone.
  const int failed = std::stoi(scalar("SELECT 200 - count(*) FROM hv"));
  EXPECT_GT(failed, 0);
  EXPECT_EQ(log().filter("エラー: "), QStringList{QString("エラー: %1 件").arg(failed)});
  EXPECT_EQ(log().filter("value too long for type character varying(6)").size(), failed)
      << log().join('\n').toStdString();
  const QStringList named = log().filter(QRegularExpression("^[0-9]+ 行目: \"id\"="));
  EXPECT_EQ(named.size(), failed);
  for (const QString& line : named) EXPECT_TRUE(line.contains("'toolong'")) << line.toStdString();
  EXPECT_EQ(scalar("SELECT count(*) FROM hv WHERE s = 'toolong' OR w = 'toolong'"), "0");
  // The values as they were listed: none changed on the way.
  QStringList seen;
  for (const std::string& row : rows("SELECT DISTINCT v FROM hv ORDER BY 1"))
    seen << QString::fromStdString(row);
  QStringList listed = hostile;
  listed.sort();
  EXPECT_EQ(seen, listed);
  EXPECT_EQ(scalar("SELECT count(*) FROM hv WHERE v IS NULL"), "0");
}

// The rows go to the server in batches: a few statements per thousand rows, not three per row;
// so too with the settings read back from the file of the run before.
TEST_F(DataGenRun, RowsGoInBatches) {
  exec("CREATE TABLE many (id integer PRIMARY KEY, name varchar(20) NOT NULL, at timestamp)");
  AppOption.DataGenCommit = 0;
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "settings read back" : "defaults");
    exec("TRUNCATE many");
    ScriptedPrompts prompts;
    if (again) prompts.answer(IDYES);  // 前回の設定値を読み込みますか？
    open("many");
    form->txtCount->setText("5000");
    const quint64 before = window->dbsMain->RoundTrips();
    run(prompts);
    EXPECT_EQ(count("many"), 5000) << log().join('\n').toStdString();
    EXPECT_LT(window->dbsMain->RoundTrips() - before, 50u);
    EXPECT_EQ(scalar("SELECT min(id) || ' ' || max(id) FROM many"), "1 5000");
    EXPECT_EQ(prompts.count(), again ? 2 : 1);
  }
}

// With one commit at the end the rows go in a few large statements: every statement costs a
// round trip and a savepoint of its own, and on a busy machine each round trip waits for the
// two processes to be scheduled in turn.
TEST_F(DataGenRun, OneCommitAtTheEndTakesAFewRoundTrips) {
  exec("CREATE TABLE few (id integer PRIMARY KEY, name varchar(20) NOT NULL)");
  AppOption.DataGenCommit = 0;
  open("few");
  form->txtCount->setText("50000");
  const quint64 before = window->dbsMain->RoundTrips();
  ScriptedPrompts prompts;
  run(prompts);
  EXPECT_EQ(count("few"), 50000) << log().join('\n').toStdString();
  EXPECT_LT(window->dbsMain->RoundTrips() - before, 40u);
}

// At the default cadence a batch is a whole commit unit: on a connection outside a transaction
// it goes alone and commits by itself, one round trip per unit, where a BEGIN and a COMMIT
// around it would make three; each unit is still a transaction of its own and every count is
// logged.
TEST_F(DataGenRun, ACommitUnitOfItsOwnCostsOneRoundTrip) {
  exec(
      "CREATE TABLE u (id integer PRIMARY KEY, name varchar(10) NOT NULL,"
      " tx bigint DEFAULT txid_current())");
  AppOption.DataGenCommit = 50;
  open("u");
  form->txtCount->setText("1000");
  const quint64 before = window->dbsMain->RoundTrips();
  ScriptedPrompts prompts;
  run(prompts);
  EXPECT_EQ(count("u"), 1000) << log().join('\n').toStdString();
  EXPECT_LE(window->dbsMain->RoundTrips() - before, 25u);
  EXPECT_EQ(scalar("SELECT count(DISTINCT tx) FROM u"), "20");
  EXPECT_EQ(scalar("SELECT count(*) FROM (SELECT tx FROM u GROUP BY tx HAVING count(*) <> 50) x"),
            "0");
  EXPECT_EQ(log().filter("件のデータを確定").size(), 20);
  EXPECT_EQ(log().filter("件のデータを確定").back(), "1000 件のデータを確定");
  EXPECT_FALSE(window->dbsMain->InTransaction());
}

// A date or time drawn between equal bounds is that bound, and the server reads its text as
// such in each column type: at the edges of the calendar, the epoch and the settings' day zero.
TEST_F(DataGenRun, DrawnDatesAreReadByTheServerAsDrawn) {
  struct Case {
    TSetType kind;
    QDateTime at;
    std::string timestamp, date, time;
  };
  const QDate today = QDate::currentDate();
  const std::string day = today.toString(Qt::ISODate).toStdString();
  const QList<Case> cases = {
      {stRandDtTm, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), "2024-02-29 23:59:59",
       "2024-02-29", "23:59:59"},
      {stRandDtTm, QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "1970-01-01 00:00:00", "1970-01-01",
       "00:00:00"},
      {stRandDtTm, QDateTime(QDate(1, 1, 1), QTime(0, 0, 1)), "0001-01-01 00:00:01", "0001-01-01",
       "00:00:01"},
      {stRandDtTm, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), "9999-12-31 23:59:59",
       "9999-12-31", "23:59:59"},
      {stRandDate, QDateTime(QDate(2023, 2, 28), QTime(0, 0)), "2023-02-28 00:00:00", "2023-02-28",
       "00:00:00"},
      {stRandDate, QDateTime(), "1899-12-30 00:00:00", "1899-12-30", "00:00:00"},
      {stRandTime, QDateTime(today, QTime(12, 5, 9)), day + " 12:05:09", day, "12:05:09"},
  };
  for (const Case& t : cases) {
    TColParams c;
    c.DataType = "timestamp without time zone";
    c.SetType = t.kind;
    c.DateFrom = c.DateTo = t.at;
    TDataGenRandom rand(1);
    const std::optional<QString> text = GenerateValueText(c, 0, rand, false);
    ASSERT_TRUE(text.has_value());
    const std::string literal = "'" + text->toStdString() + "'";
    EXPECT_EQ(scalar("SELECT CAST(" + literal + " AS timestamp)::text || '|' || CAST(" + literal +
                     " AS date)::text || '|' || CAST(" + literal + " AS time)::text"),
              t.timestamp + "|" + t.date + "|" + t.time)
        << text->toStdString();
  }
}

TEST_F(DataGenRun, RandomNumbersWithoutARangeFitNarrowColumns) {
  // NOT NULL columns get random numbers without a range by default.
  exec(
      "CREATE TABLE n (s smallint NOT NULL, i integer NOT NULL, d numeric(4,2) NOT NULL,"
      " z numeric(6) NOT NULL)");
  open("n");
  for (const char* column : {"s", "i", "d", "z"})
    EXPECT_EQ(record(column).SetType, stRandNum) << column;
  record("s").NumFrom = 30000;  // a start without an end keeps the column's end
  form->txtCount->setText("300");
  ScriptedPrompts prompts;
  run(prompts);
  EXPECT_EQ(count("n"), 300) << log().join("\n").toStdString();
  EXPECT_TRUE(log().filter("ERROR").isEmpty()) << log().join("\n").toStdString();
  // The draws spread over each column's range.
  EXPECT_EQ(scalar("SELECT min(s) >= 30000 AND max(s) > 32000 AND max(i) > 1000000000"
                   " AND max(d) > 90 AND max(z) > 900000 FROM n"),
            "t");
}

TEST_F(DataGenRun, TransactionOfTheUserIsNotCommitted) {
  exec("CREATE TABLE h (id integer PRIMARY KEY)");
  AppOption.UpdateToCommit = false;
  window = connect();  // the run's rows begin the user's transaction
  ASSERT_FALSE(window->dbsMain->InTransaction());
  open("h");
  form->txtCount->setText("60");
  ScriptedPrompts prompts;
  run(prompts);
  EXPECT_EQ(count("h"), 0);
  ASSERT_TRUE(window->dbsMain->InTransaction());
  window->dbsMain->Commit();
  EXPECT_EQ(count("h"), 60);
}

}  // namespace
}  // namespace tvxtest
