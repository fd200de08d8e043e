// The generator's column list against a real server: columns, keys and parent table from the
// catalog, the default kinds, the kinds offered, the panel, the settings file and the checks
// before a run.
#include "datagen_fixture.h"

#include "datatools/fdatagen_file.h"
#include "platform/formatsettings.h"

#include <QDateEdit>
#include <QFile>

namespace tvxtest {
namespace {

class DataGenColumns : public DataGenTest {};

struct Expected {
  QString name, type, required, kind, summary;
  QStringList offered;
  int image = -1;
};

TEST_F(DataGenColumns, CatalogFactsDefaultKindsAndOfferedKinds) {
  exec(
      "CREATE TABLE t ("
      " id integer PRIMARY KEY,"
      " gone integer,"
      " big bigint NOT NULL,"
      " amount numeric(7,2),"
      " note text,"
      " code varchar(10) NOT NULL,"
      " flag char(3),"
      " born date NOT NULL,"
      " stamp timestamp,"
      " ok boolean NOT NULL DEFAULT true,"
      " uid uuid,"
      " doc json,"
      " created timestamp NOT NULL DEFAULT now(),"
      " serialcol serial,"
      " doubled integer GENERATED ALWAYS AS (id * 2) STORED,"
      " clock time NOT NULL,"
      " ts timestamp(3),"
      " CONSTRAINT u_a UNIQUE (code), CONSTRAINT u_b UNIQUE (ts));"
      "ALTER TABLE t DROP COLUMN gone");
  open("t");
  const QString today = QDate::currentDate().toString(FormatSettings.ShortDateFormat);
  const QString midnight = today + " 00:00:00";
  const QStringList keyKinds = {"連番", "固定値", "リンクテーブル値"};
  const QList<Expected> expected = {
      {"id", "integer", "Y", "連番", "1～(1)", keyKinds, 115},
      {"big",
       "bigint",
       "Y",
       "乱数値(数値)",
       "",
       {"連番", "固定値", "乱数値(数値)", "選択値", "テンプレート", "リンクテーブル値"}},
      {"amount",
       "numeric(7,2)",
       "",
       "未指定",
       "",
       {"未指定", "連番", "固定値", "乱数値(数値)", "選択値", "テンプレート", "リンクテーブル値"}},
      {"note",
       "text",
       "",
       "乱数値(文字)",
       "英字のみ",
       {"未指定", "連番", "固定値", "乱数値(文字)", "選択値", "テンプレート", "リンクテーブル値"}},
      // Every unique constraint makes its columns keys: sequences, no random kinds.
      {"code", "character varying(10)", "Y", "連番", "1～(1)", keyKinds},
      {"flag",
       "character(3)",
       "",
       "乱数値(文字)",
       "英字のみ",
       {"未指定", "連番", "固定値", "乱数値(文字)", "選択値", "テンプレート", "リンクテーブル値"}},
      {"born",
       "date",
       "Y",
       "乱数値(日付)",
       today + "～" + today,
       {"連番(日付)", "固定値", "乱数値(日付)", "選択値", "テンプレート", "リンクテーブル値"}},
      {"stamp",
       "timestamp without time zone",
       "",
       "未指定",
       "",
       {"未指定", "連番(日時)", "固定値", "乱数値(日時)", "選択値", "テンプレート",
        "リンクテーブル値"}},
      // Types the generator has no values of its own for take what the server reads as theirs:
      // an expression (the column's default by default), entries of a list, another table's.
      {"ok", "boolean", "Y", "固定値", "true", {"固定値", "選択値", "リンクテーブル値"}},
      {"uid", "uuid", "", "未指定", "", {"未指定", "固定値", "選択値", "リンクテーブル値"}},
      {"doc", "json", "", "未指定", "", {"未指定", "固定値", "選択値", "リンクテーブル値"}},
      {"created",
       "timestamp without time zone",
       "Y",
       "固定値",
       "now()",
       {"連番(日時)", "固定値", "乱数値(日時)", "選択値", "テンプレート", "リンクテーブル値"}},
      {"serialcol",
       "integer",
       "Y",
       "固定値",
       "nextval('t_serialcol_seq'::regclass)",
       {"連番", "固定値", "乱数値(数値)", "選択値", "テンプレート", "リンクテーブル値"}},
      // The server makes a generated value itself.
      {"doubled", "integer", "", "未指定", "", {"未指定"}},
      {"clock",
       "time without time zone",
       "Y",
       "乱数値(時間)",
       "00:00:00～00:00:00",
       {"連番(時間)", "固定値", "乱数値(時間)", "選択値", "テンプレート", "リンクテーブル値"}},
      {"ts",
       "timestamp(3) without time zone",
       "",
       "連番(日時)",
       "",
       {"未指定", "連番(日時)", "固定値", "リンクテーブル値"}},
  };
  ASSERT_EQ(form->lstColumn->ItemCount(), expected.size());
  // After the opening the first column is selected.
  EXPECT_EQ(form->lstColumn->Selected(), form->lstColumn->Item(0));
  for (int i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    TqoListItem* item = form->lstColumn->Item(i);
    EXPECT_EQ(item->Caption(), e.name);
    EXPECT_EQ(item->SubItem(0), e.type) << e.name.toStdString();
    EXPECT_EQ(item->SubItem(1), e.required) << e.name.toStdString();
    EXPECT_EQ(item->SubItem(2), e.kind) << e.name.toStdString();
    if (e.name != "ts") {
      EXPECT_EQ(item->SubItem(3), e.summary) << e.name.toStdString();
    }
    EXPECT_EQ(item->ImageIndex(), e.image) << e.name.toStdString();
    select(e.name);
    EXPECT_EQ(offered(), e.offered) << e.name.toStdString();
  }
  // A key of a date-like type starts at the opening's date and time.
  EXPECT_TRUE(form->lstColumn->Item(15)->SubItem(3).startsWith(today + " "))
      << form->lstColumn->Item(15)->SubItem(3).toStdString();
  EXPECT_EQ(record("note").StrDigit, "100");
  EXPECT_TRUE(record("code").StrFull);
  EXPECT_FALSE(record("id").StrFull);
  EXPECT_EQ(record("amount").Length, 7);
  EXPECT_EQ(record("amount").Scale, 2);
  EXPECT_EQ(record("code").Length, 10);
  EXPECT_TRUE(record("code").CharUsed);
  EXPECT_EQ(record("born").DateFrom, QDateTime(QDate::currentDate(), QTime(0, 0)));
  // The column's default, as for any type.
  EXPECT_EQ(record("ok").SetType, stVar);
  EXPECT_EQ(record("doubled").SetType, stNone);
  EXPECT_EQ(form->FPrimary, QStringList{"id"});
  EXPECT_EQ(form->FUnique, (QStringList{"code", "ts"}));
  EXPECT_TRUE(form->rdoNormal->isChecked());
  (void)midnight;
}

TEST_F(DataGenColumns, OneColumnForeignKeyFollowsItsParentInAnySchema) {
  exec(
      "CREATE SCHEMA m;"
      "CREATE TABLE m.parent (pid integer PRIMARY KEY, region text, a integer, b integer,"
      " UNIQUE (a, b));"
      "CREATE TABLE child (cid integer PRIMARY KEY, pref integer REFERENCES m.parent(pid),"
      " region text, other text);"
      "CREATE TABLE pair (x integer, y integer, FOREIGN KEY (x, y) REFERENCES m.parent(a, b))");
  open("child");
  EXPECT_TRUE(form->rdoMaster->isChecked());
  EXPECT_EQ(form->cmbMasterSchema->currentText(), "m");
  EXPECT_EQ(form->cmbMasterTable->currentText(), "parent");
  EXPECT_EQ(form->FForeign1, QStringList{"pref"});
  EXPECT_EQ(form->FForeign2, QStringList{"pid"});
  QStringList parentColumns;
  for (int i = 0; i < form->cmbColumn->count(); ++i) parentColumns << form->cmbColumn->itemText(i);
  EXPECT_EQ(parentColumns, (QStringList{"pid", "region", "a", "b"}));
  EXPECT_EQ(record("pref").SetType, stMaster);
  EXPECT_EQ(record("pref").LinkColumn, "pid");
  // A column named like a parent column is the child's own: only the foreign key follows the
  // parent.
  EXPECT_EQ(record("region").SetType, stRandStr);
  EXPECT_EQ(record("other").SetType, stRandStr);
  TqoListItem* pref = select("pref");
  EXPECT_TRUE(offered().contains("親テーブル値"));
  EXPECT_EQ(pref->SubItem(2), "親テーブル値");
  EXPECT_EQ(pref->SubItem(3), "pid");

  // Outside the parent mode the column shows as unset but keeps its kind, also when selected.
  form->rdoNormal->setChecked(true);
  EXPECT_EQ(pref->SubItem(2), "");
  EXPECT_EQ(pref->SubItem(3), "");
  EXPECT_FALSE(offered().contains("親テーブル値"));
  EXPECT_EQ(form->cmbSetType->currentIndex(), -1);
  EXPECT_EQ(record("pref").SetType, stMaster);
  EXPECT_FALSE(form->MakeInsertSQL().contains("\"pref\""));
  form->rdoMaster->setChecked(true);
  EXPECT_EQ(pref->SubItem(2), "親テーブル値");
  EXPECT_EQ(pref->SubItem(3), "pid");

  // A foreign key of two columns leaves the normal mode.
  open("pair");
  EXPECT_TRUE(form->rdoNormal->isChecked());
  EXPECT_TRUE(form->FForeign1.isEmpty());
}

TEST_F(DataGenColumns, PanelWritesTheRecordAndItsSummary) {
  exec("CREATE TABLE p (n numeric(9,3), s varchar(12), d timestamp, v text)");
  open("p");
  TqoListItem* n = select("n");
  choose(stRandNum);
  form->txtNumFrom->setText("-5");
  form->txtNumTo->setText("10.5");
  form->txtMarume->setText("0.25");
  form->txtNull->setText("30");
  EXPECT_EQ(form->updNull->value(), 30);
  EXPECT_EQ(n->SubItem(2), "乱数値(数値)");
  EXPECT_EQ(n->SubItem(3), "-5～10.5(0.25) NULL30%");
  EXPECT_EQ(record("n").NumFrom, -5);
  EXPECT_EQ(record("n").Marume, 0.25);
  EXPECT_EQ(record("n").NullPar, 30);
  // A share above 100 is held at 100.
  form->txtNull->setText("250");
  EXPECT_EQ(form->txtNull->text(), "100");
  EXPECT_EQ(record("n").NullPar, 100);

  TqoListItem* s = select("s");
  choose(stSeqNum);
  EXPECT_FALSE(form->txtNumTo->isEnabled());
  form->txtNumFrom->setText("1");
  form->txtMarume->setText("1");
  form->chkPrefix->setChecked(true);
  form->txtPrefix->setText("AB");
  EXPECT_EQ(s->SubItem(3), "AB + 1～(1)");
  EXPECT_TRUE(record("s").FlgPrefix);
  // A list keeps its values without the empty rows at its end.
  choose(stIn);
  form->grdIn->SetCells(0, 0, "x");
  form->grdIn->SetEditText(0, 0, "x");
  ASSERT_EQ(form->grdIn->RowCount(), 2);
  form->grdIn->SetEditText(0, 1, "y,");
  EXPECT_EQ(form->grdIn->RowCount(), 3);
  EXPECT_EQ(record("s").Variable, (QStringList{"x", "y,"}));
  EXPECT_EQ(s->SubItem(3), "x,y");

  TqoListItem* d = select("d");
  choose(stRandDtTm);
  form->dtpFromDt->setDate(QDate(2024, 1, 2));
  form->dtpToDt->setDate(QDate(2024, 3, 4));
  EXPECT_EQ(record("d").DateFrom, QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
  EXPECT_EQ(record("d").DateTo, QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
  EXPECT_EQ(d->SubItem(3), "2024/01/02 00:00:00～2024/03/04 00:00:00");

  // The settings come back when the column is selected again.
  select("n");
  EXPECT_EQ(form->txtNumTo->text(), "10.5");
  EXPECT_EQ(form->txtNull->text(), "100");
  select("s");
  EXPECT_EQ(form->grdIn->Cells(0, 1), "y,");

  // A blank most for a text column is kept as 100; "0" empties the box.
  select("v");
  choose(stRandStr);
  form->txtStrDigit->setText("0");
  EXPECT_EQ(form->txtStrDigit->text(), "");
  EXPECT_EQ(record("v").StrDigit, "100");
  EXPECT_FALSE(form->chkStrFull->isVisibleTo(form->tabStr));
}

TEST_F(DataGenColumns, InputCheckRefusesWithItsMessage) {
  exec(
      "CREATE TABLE c (id integer PRIMARY KEY, n numeric(5,2), s varchar(10), w varchar,"
      " x text, d date, i integer)");
  exec("CREATE TABLE nokey (a integer)");
  open("c");
  struct Case {
    QString column;
    std::function<void(TColParams&)> set;
    QString message;  // empty: accepted
  };
  auto kind = [](TSetType k, std::function<void(TColParams&)> more = {}) {
    return [k, more](TColParams& c) {
      c.SetType = k;
      if (more) more(c);
    };
  };
  const QList<Case> cases = {
      {"n",
       kind(stSeqNum,
            [](TColParams& c) {
              c.NumFrom = 1000;
              c.Marume = 1;
            }),
       "開始値の値が大きすぎます。"},
      {"n",
       kind(stSeqNum,
            [](TColParams& c) {
              c.NumFrom = 999.99;
              c.Marume = 1;
            }),
       ""},
      {"n", kind(stRandNum, [](TColParams& c) { c.NumTo = 1000.5; }), "終了値の値が大きすぎます。"},
      {"n", kind(stRandNum, [](TColParams& c) { c.NumTo = 1000; }), ""},
      {"i", kind(stSeqNum, [](TColParams& c) { c.NumFrom = 1; }), "増分値が指定されていません。"},
      {"s",
       kind(stSeqNum,
            [](TColParams& c) {
              c.Marume = 1;
              c.FlgPrefix = true;
            }),
       "接頭句が指定されていません。"},
      {"s", kind(stRandStr, [](TColParams& c) { c.StrDigit = "11"; }),
       "指定した長さが列の長さを超えています。"},
      {"s", kind(stRandStr, [](TColParams& c) { c.StrDigit = "10"; }), ""},
      // Columns without a declared length take any length.
      {"w", kind(stRandStr, [](TColParams& c) { c.StrDigit = "5"; }), ""},
      {"x", kind(stRandStr, [](TColParams& c) { c.StrDigit = "5000"; }), ""},
      {"d",
       kind(stRandDate,
            [](TColParams& c) {
              c.DateFrom = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
              c.DateTo = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
            }),
       "From ＞ To の指定はできません。"},
      {"i", kind(stIn), "選択値が指定されていません。"},
      {"i", kind(stVar, [](TColParams& c) { c.Variable = {"  "}; }),
       "固定値が指定されていません。"},
      {"i", kind(stVar, [](TColParams& c) { c.Variable = {"no_such_function()"}; }),
       "固定値として設定された値が無効です。"},
      {"i",
       kind(stVar,
            [](TColParams& c) {
              c.Variable = {"(SELECT 40 +", "2)"};
            }),
       ""},
      {"i", kind(stTemplate), "テンプレートファイルが指定されていません。"},
      {"i", kind(stLink, [](TColParams& c) { c.LinkColumn = "a"; }),
       "リンクテーブルが指定されていません。"},
      {"i", kind(stLink, [](TColParams& c) { c.LinkTable = "t"; }),
       "リンクテーブル列が指定されていません。"},
      {"i", [](TColParams&) {}, "いずれかの項目に設定値を指定して下さい。"},
  };
  form->txtCount->setText("10");
  for (const Case& t : cases) {
    clearAll();
    t.set(record(t.column));
    ScriptedPrompts prompts;
    if (!t.message.isEmpty()) prompts.answer(IDOK);
    if (t.message.isEmpty()) {
      EXPECT_NO_THROW(form->InputCheck()) << t.column.toStdString();
      continue;
    }
    EXPECT_THROW(form->InputCheck(), EAbort) << t.message.toStdString();
    ASSERT_EQ(prompts.count(), 1) << t.message.toStdString();
    EXPECT_EQ(prompts.asked().front().Text, t.message);
    EXPECT_EQ(prompts.asked().front().Icon, TPromptIcon::Warning);
    if (t.message != "いずれかの項目に設定値を指定して下さい。") {
      EXPECT_EQ(form->lstColumn->Selected()->Caption(), t.column) << t.message.toStdString();
    }
  }
  // The fixed value was tried in a transaction of its own that left nothing open.
  EXPECT_FALSE(window->dbsMain->InTransaction());

  // Options first: the row count, and the update mode needs a primary key.
  clearAll();
  record("i").SetType = stRandNum;
  struct OptionCase {
    std::function<void()> set;
    QString message;
  };
  const QList<OptionCase> options = {
      {[&] { form->txtCount->clear(); }, "作成件数を入力して下さい。"},
      {[&] {
         form->rdoMaster->setChecked(true);
         form->cmbMasterTable->setEditText("");
       },
       "親テーブルを指定して下さい。"},
      {[&] {
         form->rdoMaster->setChecked(true);
         form->cmbMasterTable->setEditText("c");
         form->txtCountFrom->setText("1");
       },
       "作成件数を入力して下さい。"},
  };
  for (const OptionCase& t : options) {
    t.set();
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->InputCheck(), EAbort);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().front().Text, t.message);
  }
  open("nokey");
  form->rdoUpdate->setChecked(true);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(form->InputCheck(), EAbort);
  EXPECT_EQ(prompts.asked().front().Text, "主キーのないテーブルのUPDATEは行えません。");
}

TEST_F(DataGenColumns, SettingsFileIsOfferedForTheTableNameInAnySchema) {
  exec(
      "CREATE SCHEMA other;"
      "CREATE TABLE items (id integer PRIMARY KEY, name varchar(20), price numeric(8,2));"
      "CREATE TABLE other.items (id integer, name text, extra integer)");
  open("items");
  select("price");
  choose(stRandNum);
  form->txtNumTo->setText("500");
  select("name");
  choose(stIn);
  form->grdIn->SetEditText(0, 0, "apple");
  form->rdoUpdate->setChecked(true);
  form->txtWhere->setPlainText("id > 1\nAND id < 9");
  form->SaveSettingFile();
  ASSERT_TRUE(QFile::exists(DataGenDir() + "items.prm"));

  {
    // The other schema's table of that name: the settings by column name, the rest by default.
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    open("items", "other");
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().front().Text, "前回の設定値を読み込みますか？");
    EXPECT_TRUE(form->rdoUpdate->isChecked());
    EXPECT_EQ(form->txtWhere->toPlainText(), "id > 1\nAND id < 9");
    EXPECT_EQ(record("name").SetType, stIn);
    EXPECT_EQ(record("name").Variable, QStringList{"apple"});
    // "id" was a sequence kept in the file; here it is no key and keeps it.
    EXPECT_EQ(record("id").SetType, stSeqNum);
    // A column the file does not name stays unset: no defaults are mixed in.
    EXPECT_EQ(record("extra").SetType, stNone);
  }
  {
    // No: the defaults.
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    open("items");
    EXPECT_TRUE(form->rdoNormal->isChecked());
    EXPECT_EQ(record("price").SetType, stNone);
    EXPECT_EQ(record("name").SetType, stRandStr);
  }
  {
    // A file of a later version loads nothing and leaves every column unset.
    QFile file(DataGenDir() + "items.prm");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<QODOC QODOC-VERSION=\"3\"><DATAGEN MODE=\"2\"/></QODOC>");
    file.close();
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    open("items");
    EXPECT_TRUE(form->rdoNormal->isChecked());
    for (const TColParams& c : form->ColParams)
      EXPECT_EQ(c.SetType, stNone) << c.ColumnName.toStdString();
  }
}

}  // namespace
}  // namespace tvxtest

namespace tvxtest {
namespace {

TEST(DataGenColumnSQL, ServerMadeValuesByVersion) {
  // Version 15 runs on the server in the tests above; the older forms are checked as text.
  EXPECT_TRUE(DataGenColumnSQL(150000).contains(
      "a.attgenerated <> '' OR a.attidentity = 'a' AS server_value"));
  EXPECT_TRUE(DataGenColumnSQL(110000).contains("       a.attidentity = 'a' AS server_value"));
  EXPECT_TRUE(DataGenColumnSQL(90600).contains("       false AS server_value"));
  EXPECT_FALSE(DataGenColumnSQL(90600).contains("attidentity"));
}

}  // namespace
}  // namespace tvxtest
