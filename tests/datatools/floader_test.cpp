// The loader against the real server: the COPY statements it writes, its checks, and files
// unloaded into a server folder and loaded back, with the server's errors in the execution log.
#include "datatools/floader.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qomemo_assist.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_tooloptions.h"
#include "transfer_fixture.h"
#include "workspace/fddlexec.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace tvxtest {
namespace {

// Watches for the DDL execution window: once its run has ended (or stopped on an error) it keeps
// the window's log and closes the window, as the user would after reading it. The question that
// closing a stopped run asks goes to the test's prompts.
class ExecWindowCloser {
 public:
  explicit ExecWindowCloser(QWidget* main) : main_(main) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
    timer_.start(20);
  }
  QString log;
  bool stopped = false;

 private:
  void check() {
    for (TfrmDDLExec* exec : main_->findChildren<TfrmDDLExec*>()) {
      if (!exec->isVisible()) continue;
      const bool finished = exec->btnCancel->text() == "終了(&X)";
      if (!finished && !exec->btnOK->isEnabled()) continue;
      log = exec->txtLog->Lines().Text();
      stopped = !finished;
      timer_.stop();
      exec->close();
      return;
    }
  }
  QWidget* main_;
  QTimer timer_;
};

class Loader : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    AppOption.CloseDDL = false;
    exec(R"(
      CREATE SCHEMA "Mixed";
      CREATE TABLE public.items (id int, name text, note text, price numeric);
      INSERT INTO public.items VALUES
        (1, 'りんご', NULL, 1.5),
        (2, E'tab\there', 'has|pipe', NULL),
        (3, 'quote "q"', 'comma, here', 0);
      CREATE TABLE "Mixed"."Odd ""T""" (v text);
      INSERT INTO "Mixed"."Odd ""T""" VALUES ('odd');
      CREATE VIEW public.v AS SELECT id FROM public.items;
    )");
  }

  TfrmLoader* open(const QString& schema = {}, const QString& table = {}) {
    TfrmLoader::ShowWindow(connection(), schema, table);
    auto* form = main->FindWindow<TfrmLoader>("ロード - " + connection()->ConnectionText(), false);
    EXPECT_NE(form, nullptr);
    return form;
  }

  // Selects the named rows of a page's available list and adds them with the page's button.
  static void choose(TfrmLoader* form, bool load, const QStringList& names) {
    TqoListView* list = load ? form->lstAllFrom : form->lstAllTo;
    for (int i = 0; i < list->ItemCount(); ++i)
      list->Item(i)->SetSelected(names.contains(list->Item(i)->Caption()));
    form->findChild<QToolButton*>(load ? "btnAddFrom" : "btnAddTo")->click();
  }

  // Runs the active page with Yes to its question and OK to its closing message; the texts of
  // the prompts. A run that stops on an error is closed with Yes to the question of its window.
  QStringList run(TfrmLoader* form, ExecWindowCloser& closer, bool expectStop = false) {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    if (expectStop) prompts.answer(IDYES);
    prompts.answer(IDOK);
    form->btnExec->trigger();
    EXPECT_EQ(closer.stopped, expectStop) << closer.log.toStdString();
    QStringList texts;
    for (const TPrompt& prompt : prompts.asked()) texts << prompt.Text;
    return texts;
  }

  // Unloads public.items with the format set by Set, then empties the table and loads the file
  // back with the same settings on the load page. The file's bytes come back.
  QByteArray roundTrip(const std::function<void(TfrmLoader&, bool Unload)>& Set) {
    const QString folder = serverFolder();
    TfrmLoader* form = open("public", "items");
    EXPECT_NE(form, nullptr);
    if (!form) return {};
    form->txtSaveDir->setText(folder);
    Set(*form, true);
    {
      ExecWindowCloser closer(main.get());
      EXPECT_EQ(run(form, closer).constLast(), "処理を完了しました。\n3 行を書き出しました。");
    }
    const QString file = folder + "/public.items.dat";
    const QByteArray bytes = readFile(file);
    exec("TRUNCATE public.items");

    form->pagLoader->setCurrentWidget(form->tabLoad);
    form->txtDataFile->setText(file);
    form->cmbSchemaFrom->setEditText("public");
    form->cmbTableFrom->setEditText("items");
    Set(*form, false);
    {
      ExecWindowCloser closer(main.get());
      run(form, closer);
      EXPECT_TRUE(closer.log.contains("《正常終了》")) << closer.log.toStdString();
    }
    form->Close();
    settle();
    return bytes;
  }

  QStringList items() const { return rows("SELECT * FROM public.items ORDER BY id"); }
};

TEST(LoaderFolder, SaveFolderEndsInTheServersSeparator) {
  struct Case {
    QString text;
    bool linux;
    int version;
    QString expected;
  };
  const Case cases[] = {
      {"/tmp", true, 150000, "/tmp/"},
      {"/tmp/", true, 150000, "/tmp/"},
      {" /srv/dump ", true, 150000, "/srv/dump/"},
      {"C:\\dump", false, 90600, "C:\\dump\\"},
      {"C:\\dump\\", false, 90600, "C:\\dump\\"},
      {"C:\\dump", false, 90000, "C:/dump/"},
      {"C:/dump/", false, 90000, "C:/dump/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TfrmLoader::NormalizeSaveDir(c.text, c.linux, c.version), c.expected)
        << c.text.toStdString();
}

TEST_F(Loader, StatementsFollowTheControls) {
  TfrmLoader* form = open("public\r\nMixed", "items\r\nOdd \"T\"");
  ASSERT_NE(form, nullptr);
  form->txtSaveDir->setText("/srv/dump/");

  // Tables in text format: names stay exact, the file names cannot leave the folder.
  form->rdoFormatTo->SetItemIndex(0);
  form->txtDelimiterTo->setText(" ");
  EXPECT_EQ(
      form->UnloadStatements(),
      QStringList({"COPY \"public\".\"items\"", "TO '/srv/dump/public.items.dat'", ";",
                   "COPY \"Mixed\".\"Odd \"\"T\"\"\"", "TO '/srv/dump/Mixed.Odd T.dat'", ";"}));

  struct Case {
    const char* name;
    std::function<void(TfrmLoader&)> set;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"CSV with header and forced quotes",
       [](TfrmLoader& f) {
         f.rdoFormatTo->SetItemIndex(1);
         f.chkHeaderTo->setChecked(true);
         f.chkForceQuote->setChecked(true);
       },
       {"CSV", "HEADER", "FORCE QUOTE *"}},
      {"every text of CSV",
       [](TfrmLoader& f) {
         f.rdoFormatTo->SetItemIndex(1);
         f.cmbEncodingTo->setEditText("sjis");
         f.txtDelimiterTo->setText(";");
         f.txtNullTo->setText("<null>");
         f.txtQuoteTo->setText("'");
         f.txtEscapeTo->setText("\\");
         f.chkOidTo->setChecked(true);
       },
       {"CSV", "ENCODING 'sjis'", "DELIMITER ';'", "NULL '<null>'", "QUOTE ''''", "ESCAPE '\\'"}},
      {"binary keeps the NULL text, never the delimiter",
       [](TfrmLoader& f) {
         f.rdoFormatTo->SetItemIndex(2);
         f.txtDelimiterTo->setText("|");
         f.txtNullTo->setText("N");
         f.chkHeaderTo->setChecked(true);
       },
       {"BINARY", "NULL 'N'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TqoStrEdit* edit :
         {form->txtDelimiterTo, form->txtNullTo, form->txtQuoteTo, form->txtEscapeTo})
      edit->clear();
    form->cmbEncodingTo->setEditText("");
    for (TqoCheckBox* box : {form->chkHeaderTo, form->chkForceQuote, form->chkOidTo})
      box->setChecked(false);
    c.set(*form);
    EXPECT_EQ(form->OptionLines(true), c.expected);
  }

  // Chosen columns of one table.
  form->rdoFormatTo->SetItemIndex(0);
  form->txtDelimiterTo->clear();
  form->txtNullTo->clear();
  form->rdoOutput->SetItemIndex(1);
  form->cmbSchemaTo->setEditText("public");
  form->cmbTableTo->setEditText("items");
  ASSERT_EQ(form->lstAllTo->ItemCount(), 4);
  EXPECT_EQ(form->lstAllTo->Item(3)->SubItem(0), "numeric");
  choose(form, false, {"price", "id"});
  EXPECT_EQ(form->UnloadStatements(), QStringList({"COPY \"public\".\"items\"(\"id\",\"price\")",
                                                   "TO '/srv/dump/public.items.dat'", ";"}));

  // A query: the next free name when query.dat is there already (as the client sees it).
  QFile(clientFolder() + "/query.dat").open(QIODevice::WriteOnly);
  form->txtSaveDir->setText(clientFolder() + "/");
  form->rdoOutput->SetItemIndex(2);
  form->txtQuery->Lines().SetText("SELECT id\nFROM public.items");
  EXPECT_EQ(form->UnloadStatements(),
            QStringList({"COPY (", "SELECT id", "FROM public.items", ")",
                         "TO '" + clientFolder() + "/query01.dat'", ";"}));

  // Loading a table: FORCE NOT NULL names the live columns of string types in column order; the
  // others keep their NULLs.
  exec("ALTER TABLE public.items DROP COLUMN note");
  form->rdoInput->SetItemIndex(0);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("items");
  form->txtDataFile->setText("/srv/it's.dat");
  form->rdoFormatFrom->SetItemIndex(1);
  form->txtDelimiterFrom->clear();
  form->txtNullFrom->clear();
  form->txtQuoteFrom->clear();
  form->txtEscapeFrom->clear();
  form->cmbEncodingFrom->setEditText("");
  form->chkHeaderFrom->setChecked(false);
  form->chkForceNotNull->setChecked(true);
  EXPECT_EQ(form->LoadStatements(),
            QStringList({"COPY \"public\".\"items\"", "FROM '/srv/it''s.dat'", "CSV",
                         "FORCE NOT NULL \"name\"", ";"}));
  form->rdoInput->SetItemIndex(1);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("items");
  choose(form, true, {"price", "name"});
  EXPECT_EQ(form->LoadStatements(),
            QStringList({"COPY \"public\".\"items\"(\"name\",\"price\")", "FROM '/srv/it''s.dat'",
                         "CSV", "FORCE NOT NULL \"name\"", ";"}));
  // Chosen columns of no string type: nothing to read as an empty string.
  form->findChild<QToolButton*>("btnDelAllFrom")->click();
  choose(form, true, {"price", "id"});
  EXPECT_EQ(form->LoadStatements(), QStringList({"COPY \"public\".\"items\"(\"id\",\"price\")",
                                                 "FROM '/srv/it''s.dat'", "CSV", ";"}));
}

// A table of hard values, one a row, unloaded as CSV and loaded back with the window's default
// settings: every value comes back as it was, NULLs of every type included; only the NULLs of
// the string columns come back as empty strings, as "NULL値を空文字として読み込む" says.
TEST_F(Loader, HardValuesComeBackThroughCsvWithTheDefaultSettings) {
  exec(R"(
    CREATE TYPE public.mood AS ENUM ('calm', 'odd ''one''');
    CREATE DOMAIN public.label AS varchar(40);
    CREATE TABLE public.hard (
      id int PRIMARY KEY, t text, v varchar(20), c char(3), l public.label, n numeric(38,10),
      f float8, d date, ts timestamptz, i interval, b boolean, u uuid, j jsonb, m public.mood,
      a int[], y bytea);
    INSERT INTO public.hard (id) VALUES (1);
    INSERT INTO public.hard VALUES
      (2, '', '', '', '', 0, '-0', '2024-02-29', '2024-03-31 02:30:00.123456-05', '0',
       false, '00000000-0000-0000-0000-000000000000', '""', 'calm', '{}', ''),
      (3, E'line\nnext\r\nend\ttab "q" \\ back', '  both ends  ', 'ab', 'ラベル😀',
       1234567890123456789012345678.0123456789, 'NaN', '0001-01-01', 'infinity',
       '1 year 2 mons -3 days 04:05:06.789', true, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',
       '{"a": [1, "x", null], "b": "é"}', 'odd ''one''', '{1,NULL,3}', '\x00ff00'),
      (4, 'NULL', '\N', ' ', ',', -1.5, '-Infinity', '-infinity', '-infinity', '-1 days', NULL,
       NULL, 'null', NULL, '{{1,2},{3,4}}', '\x5c4e');
    CREATE TABLE public.loaded (LIKE public.hard);
  )");
  const QString folder = serverFolder();
  TfrmLoader* form = open("public", "hard");
  ASSERT_NE(form, nullptr);
  // The settings of a first run.
  ASSERT_TRUE(form->chkHeaderTo->isChecked());
  ASSERT_TRUE(form->chkForceQuote->isChecked());
  ASSERT_TRUE(form->chkHeaderFrom->isChecked());
  ASSERT_TRUE(form->chkForceNotNull->isChecked());
  for (TqoStrEdit* edit :
       {form->txtDelimiterTo, form->txtNullTo, form->txtQuoteTo, form->txtEscapeTo,
        form->txtDelimiterFrom, form->txtNullFrom, form->txtQuoteFrom, form->txtEscapeFrom})
    ASSERT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
  form->txtSaveDir->setText(folder);
  form->rdoFormatTo->SetItemIndex(1);
  {
    ExecWindowCloser closer(main.get());
    EXPECT_EQ(run(form, closer).constLast(), "処理を完了しました。\n4 行を書き出しました。");
  }
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->txtDataFile->setText(folder + "/public.hard.dat");
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("loaded");
  form->rdoFormatFrom->SetItemIndex(1);
  {
    ExecWindowCloser closer(main.get());
    run(form, closer);
    EXPECT_TRUE(closer.log.contains("《正常終了》")) << closer.log.toStdString();
  }

  EXPECT_EQ(rows("SELECT count(*) FROM public.loaded"), QStringList{"4"});
  // Value by value against the source: a string column's NULL reads as an empty string, every
  // other value is itself (NULL is not '', -0 is not 0, CR LF is not LF).
  QStringList differences;
  const QStringList strings{"t", "v", "c", "l"};
  for (const QString column :
       {"t", "v", "c", "l", "n", "f", "d", "ts", "i", "b", "u", "j", "m", "a", "y"}) {
    const QString source =
        strings.contains(column) ? "coalesce(s." + column + ", '')" : "s." + column;
    // A float's -0 equals 0: its text tells them apart.
    const QString compare = column == "f" ? "CAST(%1 AS text) IS DISTINCT FROM CAST(%2 AS text)"
                                          : "%1 IS DISTINCT FROM %2";
    const QString sql =
        "SELECT s.id FROM public.hard s LEFT JOIN public.loaded l USING (id) WHERE " +
        compare.arg(source, "l." + column);
    for (const QString& id : rows(sql.toStdString())) differences << column + "@" + id;
  }
  EXPECT_TRUE(differences.isEmpty()) << differences.join(' ').toStdString();
}

TEST_F(Loader, TextCsvAndEncodedFilesLoadBackUnchanged) {
  const QStringList before = items();
  {
    SCOPED_TRACE("text with delimiter and NULL text");
    const QByteArray file = roundTrip([](TfrmLoader& f, bool unload) {
      (unload ? f.rdoFormatTo : f.rdoFormatFrom)->SetItemIndex(0);
      (unload ? f.txtDelimiterTo : f.txtDelimiterFrom)->setText("|");
      (unload ? f.txtNullTo : f.txtNullFrom)->setText("NULL");
    });
    EXPECT_EQ(QString::fromUtf8(file),
              "1|りんご|NULL|1.5\n2|tab\\there|has\\|pipe|NULL\n3|quote \"q\"|comma, here|0\n");
    EXPECT_EQ(items(), before);
  }
  {
    SCOPED_TRACE("CSV with header and forced quotes");
    const QByteArray file = roundTrip([](TfrmLoader& f, bool unload) {
      (unload ? f.rdoFormatTo : f.rdoFormatFrom)->SetItemIndex(1);
      (unload ? f.txtDelimiterTo : f.txtDelimiterFrom)->clear();
      (unload ? f.txtNullTo : f.txtNullFrom)->clear();
      (unload ? f.chkHeaderTo : f.chkHeaderFrom)->setChecked(true);
      f.chkForceQuote->setChecked(true);
      f.chkForceNotNull->setChecked(false);
    });
    EXPECT_EQ(QString::fromUtf8(file),
              "id,name,note,price\n\"1\",\"りんご\",,\"1.5\"\n\"2\",\"tab\there\",\"has|pipe\",\n"
              "\"3\",\"quote \"\"q\"\"\",\"comma, here\",\"0\"\n");
    EXPECT_EQ(items(), before);
  }
  {
    SCOPED_TRACE("Shift_JIS file");
    const QByteArray file = roundTrip([](TfrmLoader& f, bool unload) {
      (unload ? f.rdoFormatTo : f.rdoFormatFrom)->SetItemIndex(0);
      (unload ? f.cmbEncodingTo : f.cmbEncodingFrom)->setEditText("sjis");
    });
    EXPECT_TRUE(file.startsWith(QByteArray("1\t\x82\xe8\x82\xf1\x82\xb2\t\\N\t1.5\n")))
        << file.toHex().toStdString();
    EXPECT_EQ(items(), before);
  }
  // The confirmed pages' options are kept.
  EXPECT_EQ(LoadOption.EncodingTo, "sjis");
  EXPECT_EQ(LoadOption.EncodingFrom, "sjis");
  EXPECT_TRUE(LoadOption.SaveDir.endsWith("/server/"));
}

TEST_F(Loader, ChosenColumnsAndQueryResults) {
  const QString folder = serverFolder();
  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->txtSaveDir->setText(folder);
  form->rdoFormatTo->SetItemIndex(0);
  form->rdoOutput->SetItemIndex(1);
  form->cmbSchemaTo->setEditText("public");
  form->cmbTableTo->setEditText("items");
  choose(form, false, {"name", "id"});
  {
    ExecWindowCloser closer(main.get());
    run(form, closer);
  }
  EXPECT_EQ(QString::fromUtf8(readFile(folder + "/public.items.dat")),
            "1\tりんご\n2\ttab\\there\n3\tquote \"q\"\n");

  form->rdoOutput->SetItemIndex(2);
  form->txtQuery->Lines().SetText("SELECT name FROM public.items\nWHERE id > 1 ORDER BY id");
  {
    ExecWindowCloser closer(main.get());
    run(form, closer);
  }
  EXPECT_EQ(QString::fromUtf8(readFile(folder + "/query.dat")), "tab\\there\nquote \"q\"\n");

  // Loading into chosen columns leaves the others to their defaults.
  exec("CREATE TABLE public.names (id serial, name text, extra text DEFAULT 'd')");
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->txtDataFile->setText(folder + "/query.dat");
  form->rdoFormatFrom->SetItemIndex(0);
  form->rdoInput->SetItemIndex(1);
  EXPECT_FALSE(form->pagInput->isHidden());
  EXPECT_EQ(form->grpColumnFrom->title(), "カラム指定");
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("names");
  choose(form, true, {"name"});
  {
    ExecWindowCloser closer(main.get());
    run(form, closer);
  }
  EXPECT_EQ(rows("SELECT * FROM public.names ORDER BY id"),
            QStringList({"1|tab\there|d", "2|quote \"q\"|d"}));
}

// A COPY the server refuses is told in the program's words (what failed, why), with the
// server's text, DETAIL and CONTEXT below, in the log and again at the end, when the log window
// has gone: the end names the failure itself rather than the log.
TEST_F(Loader, ServerErrorsAreToldInJapaneseWithTheServersTextAtTheEnd) {
  TfrmLoader* form = open("public", "items");
  ASSERT_NE(form, nullptr);
  auto end = [](const QStringList& texts) { return texts.isEmpty() ? QString() : texts.last(); };
  // The server may not write into the folder.
  form->txtSaveDir->setText(lockedFolder());
  {
    ExecWindowCloser closer(main.get());
    const QStringList texts = run(form, closer, true);
    EXPECT_EQ(texts.mid(0, 2),
              QStringList({"データベースの内容をファイルに書き込みます。よろしいですか？",
                           "処理を中断しますか？"}));
    const QString told = "public.items を「" + lockedFolder() +
                         "/public.items.dat」に書き出せませんでした。\n"
                         "サーバーのファイルを読み書きする権限がありません。\n\nERROR: ";
    EXPECT_TRUE(end(texts).startsWith("処理中にエラーが発生しました。\n\n" + told))
        << end(texts).toStdString();
    EXPECT_TRUE(end(texts).contains("Permission denied")) << end(texts).toStdString();
    EXPECT_FALSE(end(texts).contains("実行ログ")) << end(texts).toStdString();
    EXPECT_TRUE(closer.log.contains("《エラー》\n" + told)) << closer.log.toStdString();
  }
  // A query that fails after the server wrote part of its file: the end names the file left
  // behind, which the program cannot remove on the server (the refused runs above opened none).
  const QString folder = serverFolder();
  form->txtSaveDir->setText(folder);
  form->rdoOutput->SetItemIndex(2);
  form->txtQuery->Lines().SetText(
      "SELECT CASE WHEN g < 200000 THEN g ELSE 1 / (g - g) END\n"
      "FROM generate_series(1, 200000) g");
  {
    ExecWindowCloser closer(main.get());
    const QStringList texts = run(form, closer, true);
    EXPECT_EQ(end(texts),
              "処理中にエラーが発生しました。\n"
              "書きかけのファイルがサーバーに残っている場合があります。\n" +
                  folder + "/query.dat\n\nクエリの結果を「" + folder +
                  "/query.dat」に書き出せませんでした。\n"
                  "値の計算または変換に失敗しました。\n\nERROR: division by zero");
    EXPECT_TRUE(closer.log.contains("division by zero")) << closer.log.toStdString();
  }
  EXPECT_GT(QFileInfo(folder + "/query.dat").size(), 0);
  // A file that is not there.
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->txtDataFile->setText(serverFolder() + "/missing.dat");
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("items");
  {
    ExecWindowCloser closer(main.get());
    const QStringList texts = run(form, closer, true);
    EXPECT_TRUE(end(texts).startsWith("処理中にエラーが発生しました。\n\n「" + serverFolder() +
                                      "/missing.dat」を public.items に読み込めませんでした。\n"
                                      "サーバーにそのファイルまたはフォルダがありません。\n\n"
                                      "ERROR: "))
        << end(texts).toStdString();
    EXPECT_TRUE(end(texts).contains("No such file or directory")) << end(texts).toStdString();
  }
  EXPECT_EQ(rows("SELECT count(*) FROM public.items"), QStringList({"3"}));
}

// The save folder is a folder on the server: a file's name or a folder that is not there is
// refused before anything runs, and the text typed stays as it was, not turned into a folder.
TEST_F(Loader, TheSaveFolderMustBeAFolderOnTheServer) {
  const QString folder = serverFolder();
  QFile file(folder + "/dump.dat");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  struct Case {
    QString typed;
    QString message;
  };
  const Case cases[] = {
      {folder + "/dump.dat", "保存先「" + folder +
                                 "/dump.dat」はサーバーのファイルです。保存先にはフォルダを指定し"
                                 "て下さい。"},
      {folder + "/nowhere/", "保存先のフォルダ「" + folder + "/nowhere」がサーバーにありません。"},
  };
  TfrmLoader* form = open("public", "items");
  ASSERT_NE(form, nullptr);
  for (const Case& c : cases) {
    form->txtSaveDir->setText(c.typed);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->btnExec->trigger();
    ASSERT_EQ(prompts.count(), 1) << c.typed.toStdString();
    EXPECT_EQ(prompts.asked().first().Text, c.message);
    EXPECT_EQ(form->txtSaveDir->text(), c.typed);
    EXPECT_TRUE(main->findChildren<TfrmDDLExec*>().isEmpty());
  }
  EXPECT_EQ(QFileInfo(folder + "/dump.dat").size(), 0);
  EXPECT_FALSE(QFileInfo::exists(folder + "/dump.dat/public.items.dat"));
}

// A load tells how many rows it read, in the log under the statement and at its end; a load that
// a check refuses on a late line of its file says which line, as psql does, and loads nothing.
TEST_F(Loader, ALoadTellsItsRowsAndAFailureTheLineOfTheFile) {
  exec("CREATE TABLE public.nums (n int CHECK (n < 1000))");
  const QString folder = serverFolder();
  auto write = [&](const QString& name, int broken) {
    QFile file(folder + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (int line = 1; line <= 5000; ++line)
      file.write(QByteArray::number(line == broken ? 5000 : line % 1000) + "\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ReadOther | QFile::ReadGroup);
    return file.fileName();
  };
  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("nums");
  form->rdoFormatFrom->SetItemIndex(0);
  form->txtDataFile->setText(write("good.dat", 0));
  {
    ExecWindowCloser closer(main.get());
    EXPECT_EQ(run(form, closer),
              QStringList({"ファイルの内容をデータベースに読み込みます。よろしいですか？",
                           "処理を完了しました。\n5000 行を読み込みました。"}));
    EXPECT_TRUE(closer.log.contains("《正常終了》\n5000 行を読み込みました。\n"))
        << closer.log.toStdString();
  }
  form->txtDataFile->setText(write("broken.dat", 4321));
  {
    ExecWindowCloser closer(main.get());
    const QString told =
        "「" + folder +
        "/broken.dat」を public.nums に読み込めませんでした。\n"
        "データファイルの行がテーブルの制約に違反しています。\n\n"
        "ERROR: new row for relation \"nums\" violates check constraint \"nums_n_check\"\n"
        "DETAIL: Failing row contains (5000).\n"
        "CONTEXT: COPY nums, line 4321: \"5000\"";
    EXPECT_EQ(run(form, closer, true),
              QStringList({"ファイルの内容をデータベースに読み込みます。よろしいですか？",
                           "処理を中断しますか？", "処理中にエラーが発生しました。\n\n" + told}));
    EXPECT_TRUE(closer.log.contains("《エラー》\n" + told + "\n")) << closer.log.toStdString();
  }
  EXPECT_EQ(rows("SELECT count(*) FROM public.nums"), QStringList{"5000"});
}

// A file that changes on the server while the load reads it (a trigger rewrites it at the
// first row, when the server has read the file's first block only): emptied, the COPY would
// end at the block's end with the last row's value cut short; grown, it would read rows the file
// did not hold when the load began. Either way the load is rolled back and the end says why.
TEST_F(Loader, AFileThatChangesWhileItIsReadIsNotLoaded) {
  const QString folder = serverFolder();
  const QString path = folder + "/cut.csv";
  // Lines "000001," and 40 x: every block boundary of the server's reads falls inside the x.
  const auto lines = [](int count) {
    return "SELECT pg_catalog.lpad(CAST(g AS text), 6, '0') || ',' || pg_catalog.repeat('x', 40)"
           " FROM pg_catalog.generate_series(1, " +
           std::to_string(count) + ") g";
  };
  exec(
      "CREATE TABLE public.cut (n int, s text);"
      "CREATE FUNCTION public.rewrite_file() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " IF NEW.n = 1 THEN EXECUTE pg_catalog.format('COPY (%s) TO %L', TG_ARGV[1], TG_ARGV[0]);"
      " END IF; RETURN NEW; END $$");
  struct Case {
    const char* what;
    int rewritten;  // lines of the file once the first row is in
    QString change;
  };
  const Case cases[] = {
      {"emptied", 0, "データファイルが読み込み中に小さくなりました（960000 → 0 バイト）。"},
      {"grown", 40000, "データファイルが読み込み中に大きくなりました（960000 → 1920000 バイト）。"},
  };
  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("cut");
  form->rdoFormatFrom->SetItemIndex(1);
  form->chkHeaderFrom->setChecked(false);
  form->txtDataFile->setText(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("COPY (" + lines(20000) + ") TO '" + path.toStdString() + "'");
    exec(
        "DROP TRIGGER IF EXISTS rewrite_file ON public.cut;"
        "CREATE TRIGGER rewrite_file BEFORE INSERT ON public.cut FOR EACH ROW EXECUTE FUNCTION"
        " public.rewrite_file('" +
        path.toStdString() + "', '" +
        QString::fromStdString(lines(c.rewritten)).replace("'", "''").toStdString() + "')");
    ExecWindowCloser closer(main.get());
    const QStringList texts = run(form, closer, true);
    ASSERT_EQ(texts.size(), 3);
    const QRegularExpression told(
        QRegularExpression::escape("処理中にエラーが発生しました。\n\n「" + path +
                                   "」を public.cut に読み込めませんでした。\n" + c.change) +
        "読み込んだ \\d+ 行は取り消しました。$");
    EXPECT_TRUE(told.match(texts[2]).hasMatch()) << texts[2].toStdString();
    EXPECT_TRUE(closer.log.contains("《エラー》\n「" + path)) << closer.log.toStdString();
    EXPECT_EQ(rows("SELECT count(*) FROM public.cut"), QStringList{"0"});
    EXPECT_FALSE(connection()->dbsMain->InTransaction());
  }
  // The same file, left as it is, loads whole.
  exec("DROP TRIGGER rewrite_file ON public.cut");
  exec("COPY (" + lines(20000) + ") TO '" + path.toStdString() + "'");
  ExecWindowCloser closer(main.get());
  EXPECT_EQ(run(form, closer).constLast(), "処理を完了しました。\n20000 行を読み込みました。");
  EXPECT_EQ(rows("SELECT count(*), max(n), min(length(s)) FROM public.cut"),
            QStringList{"20000|20000|40"});
}

// Inside a transaction of the user's the load commits nothing: the end says the rows wait for
// the user's COMMIT, which another session then sees.
TEST_F(Loader, ALoadIntoTheUsersTransactionWaitsForItsCommit) {
  exec("CREATE TABLE public.waits (n int)");
  const QString folder = serverFolder();
  QFile file(folder + "/waits.dat");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("1\n2\n3\n");
  file.close();
  file.setPermissions(file.permissions() | QFile::ReadOther | QFile::ReadGroup);
  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("waits");
  form->rdoFormatFrom->SetItemIndex(0);
  form->txtDataFile->setText(file.fileName());
  TFDConnection* connection = this->connection()->dbsMain;
  connection->ExecScript("BEGIN");
  {
    ExecWindowCloser closer(main.get());
    EXPECT_EQ(run(form, closer).constLast(),
              "処理を完了しました。\n3 行を読み込みました。\n"
              "トランザクション中のため、COMMIT するまで確定しません。");
  }
  EXPECT_EQ(rows("SELECT count(*) FROM public.waits"), QStringList{"0"});
  ASSERT_TRUE(connection->InTransaction());
  EXPECT_EQ(connection->TransactionLevels(), 0);
  connection->ExecScript("COMMIT");
  EXPECT_EQ(rows("SELECT count(*) FROM public.waits"), QStringList{"3"});
}

// "中止(&A)" stops a load that runs as Esc does (here one that waits for another session's lock,
// which would never end by itself): the server cancels it, the log and the end say so in the
// program's words, nothing is loaded, and the status bar loses the Esc hint of the wait.
TEST_F(Loader, TheStopButtonEndsARunningLoad) {
  exec("CREATE TABLE public.locked (n int)");
  const QString folder = serverFolder();
  QFile file(folder + "/locked.dat");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("1\n2\n3\n");
  file.close();
  file.setPermissions(file.permissions() | QFile::ReadOther | QFile::ReadGroup);
  const PgConn holder = db->connect();
  holder.exec("BEGIN");
  holder.exec("LOCK TABLE public.locked IN ACCESS EXCLUSIVE MODE");

  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("locked");
  form->rdoFormatFrom->SetItemIndex(0);
  form->txtDataFile->setText(file.fileName());
  const QString before = main->MessagePanel()->Text();
  // Once the server shows the COPY waiting for the lock, the stop button is clicked.
  bool clicked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const auto execs = main->findChildren<TfrmDDLExec*>();
    if (execs.isEmpty() ||
        observer().scalar(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
            "wait_event_type = 'Lock' AND query LIKE 'COPY%'") != "1")
      return;
    watch.stop();
    clicked = true;
    QTest::mouseClick(execs.constLast()->btnCancel, Qt::LeftButton);
  });
  watch.start(20);
  QElapsedTimer timer;
  timer.start();
  {
    ExecWindowCloser closer(main.get());
    EXPECT_EQ(run(form, closer),
              QStringList({"ファイルの内容をデータベースに読み込みます。よろしいですか？",
                           "処理を中断しました。データは読み込まれていません。"}));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(closer.log.contains("《中断》\n処理を中断しました。\n"))
        << closer.log.toStdString();
    EXPECT_FALSE(closer.log.contains("canceling statement")) << closer.log.toStdString();
  }
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                              "current_database() AND query LIKE 'COPY%'"
                              " AND state = 'active'"),
            "0");
  EXPECT_FALSE(main->MessagePanel()->Text().contains("ESC"))
      << main->MessagePanel()->Text().toStdString();
  EXPECT_EQ(main->MessagePanel()->Text(), before);
  holder.exec("COMMIT");
  EXPECT_EQ(rows("SELECT count(*) FROM public.locked"), QStringList{"0"});
}

// A load that lasts says on the status bar, beside its Esc hint, how far the server has got: the
// rows and bytes read of the file's size. The load is held half-way (a row waits for a lock the
// test holds) until the bar has said so.
TEST_F(Loader, ALongLoadShowsTheRowsAndBytesItHasRead) {
  if (serverVersionNum() < 140000) GTEST_SKIP() << "the server reports no progress of a COPY";
  exec(
      "CREATE TABLE public.slow (n int);"
      "CREATE FUNCTION public.slow_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " IF NEW.n = 2500 THEN PERFORM pg_advisory_xact_lock_shared(4242); END IF; RETURN NEW;"
      " END $$;"
      "CREATE TRIGGER slow_row BEFORE INSERT ON public.slow FOR EACH ROW"
      " EXECUTE FUNCTION public.slow_row()");
  const QString folder = serverFolder();
  QFile file(folder + "/slow.dat");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (int line = 1; line <= 5000; ++line) file.write(QByteArray::number(line) + "\n");
  file.close();
  file.setPermissions(file.permissions() | QFile::ReadOther | QFile::ReadGroup);
  const PgConn holder = db->connect();
  holder.exec("SELECT pg_advisory_lock(4242)");

  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("slow");
  form->rdoFormatFrom->SetItemIndex(0);
  form->txtDataFile->setText(file.fileName());
  // Once the bar tells the rows read, the lock is let go; a bar that never tells lets it go
  // after a while, and the test fails.
  const QRegularExpression told("読み込み中: ([0-9,]+) 行, .+ / .+ \\((\\d+)%\\)");
  QString seen;
  QElapsedTimer waited;
  waited.start();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = main->MessagePanel()->Text();
    if (told.match(text).hasMatch()) {
      seen = text;
      shot(main.get(), "loader_progress");
    } else if (waited.elapsed() < 20000) {
      return;
    }
    watch.stop();
    holder.exec("SELECT pg_advisory_unlock(4242)");
  });
  watch.start(20);
  {
    ExecWindowCloser closer(main.get());
    EXPECT_EQ(run(form, closer),
              QStringList({"ファイルの内容をデータベースに読み込みます。よろしいですか？",
                           "処理を完了しました。\n5000 行を読み込みました。"}));
  }
  const QRegularExpressionMatch match = told.match(seen);
  ASSERT_TRUE(match.hasMatch()) << "the bar showed: " << seen.toStdString();
  EXPECT_TRUE(seen.contains("ESC")) << seen.toStdString();
  const int rowsRead = match.captured(1).remove(',').toInt();
  EXPECT_GE(rowsRead, 1);
  EXPECT_LT(rowsRead, 2500);
  EXPECT_LE(match.captured(2).toInt(), 100);
  EXPECT_FALSE(main->MessagePanel()->Text().contains("読み込み中"))
      << main->MessagePanel()->Text().toStdString();
  EXPECT_EQ(rows("SELECT count(*) FROM public.slow"), QStringList{"5000"});
}

TEST_F(Loader, ChecksRefuseARunWithTheirMessage) {
  struct Case {
    const char* name;
    bool load;
    std::function<void(TfrmLoader&)> set;
    QString message;
  };
  const std::vector<Case> cases = {
      {"no folder", false, [](TfrmLoader& f) { f.txtSaveDir->setText(" "); },
       "保存先ディレクトリ名を入力して下さい。"},
      {"no table", false, [](TfrmLoader& f) { f.lstSelectTo->ClearItems(); },
       "オブジェクトを選択して下さい。"},
      {"columns without schema", false, [](TfrmLoader& f) { f.rdoOutput->SetItemIndex(1); },
       "スキーマを選択して下さい。"},
      {"columns without table", false,
       [](TfrmLoader& f) {
         f.rdoOutput->SetItemIndex(1);
         f.cmbSchemaTo->setEditText("public");
       },
       "テーブルを選択して下さい。"},
      {"columns without columns", false,
       [](TfrmLoader& f) {
         f.rdoOutput->SetItemIndex(1);
         f.cmbSchemaTo->setEditText("public");
         f.cmbTableTo->setEditText("items");
       },
       "カラムを選択して下さい。"},
      {"blank query", false,
       [](TfrmLoader& f) {
         f.rdoOutput->SetItemIndex(2);
         f.txtQuery->Lines().SetText("  \n");
       },
       "クエリを入力して下さい。"},
      {"full-width delimiter", false, [](TfrmLoader& f) { f.txtDelimiterTo->setText("｜"); },
       "列の区切り文字は1バイト文字を入力して下さい。"},
      {"full-width CSV quote", false,
       [](TfrmLoader& f) {
         f.rdoFormatTo->SetItemIndex(1);
         f.txtQuoteTo->setText("”");
       },
       "引用符用文字は1バイト文字を入力して下さい。"},
      {"full-width CSV escape", false,
       [](TfrmLoader& f) {
         f.rdoFormatTo->SetItemIndex(1);
         f.txtEscapeTo->setText("＼");
       },
       "引用符の前の文字は1バイト文字を入力して下さい。"},
      {"no data file", true, [](TfrmLoader& f) { f.txtDataFile->setText(""); },
       "データファイルを選択して下さい。"},
      {"no schema", true, [](TfrmLoader& f) { f.cmbSchemaFrom->setEditText(""); },
       "スキーマを選択して下さい。"},
      {"no table to load", true, [](TfrmLoader& f) { f.cmbTableFrom->setEditText(""); },
       "テーブルを選択して下さい。"},
      {"no column to load", true,
       [](TfrmLoader& f) {
         f.rdoInput->SetItemIndex(1);
         f.cmbSchemaFrom->setEditText("public");
         f.cmbTableFrom->setEditText("items");
       },
       "カラムを選択して下さい。"},
      {"full-width load delimiter", true, [](TfrmLoader& f) { f.txtDelimiterFrom->setText("、"); },
       "列の区切り文字は1バイト文字を入力して下さい。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmLoader* form = open("public", "items");
    ASSERT_NE(form, nullptr);
    form->txtSaveDir->setText("/srv/dump");
    form->rdoFormatTo->SetItemIndex(0);
    form->rdoFormatFrom->SetItemIndex(0);
    form->txtDataFile->setText("/srv/in.dat");
    form->cmbSchemaFrom->setEditText("public");
    form->cmbTableFrom->setEditText("items");
    form->pagLoader->setCurrentWidget(c.load ? form->tabLoad : form->tabUnload);
    c.set(*form);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->btnExec->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().front().Text, c.message);
    EXPECT_EQ(prompts.asked().front().Icon, TPromptIcon::Warning);
    form->Close();
    settle();
  }
  // Refused runs keep the saved folder as it was.
  EXPECT_NE(LoadOption.SaveDir, "/srv/dump/");
}

TEST_F(Loader, OpensOnTablesWithItsFirstModes) {
  LoadOption.Output = 2;
  LoadOption.Input = 1;
  LoadOption.OidFrom = true;
  // From the object list: a table and a view; the view drops out.
  TfrmLoader* form = open("public\r\npublic", "items\r\nv");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->pagLoader->currentWidget(), form->tabUnload);
  EXPECT_EQ(form->rdoOutput->ItemIndex(), 0);
  EXPECT_EQ(form->rdoInput->ItemIndex(), 0);
  EXPECT_TRUE(form->pagInput->isHidden());
  EXPECT_TRUE(form->chkOidTo->isHidden());
  EXPECT_TRUE(form->chkOidFrom->isHidden());
  ASSERT_EQ(form->lstSelectTo->ItemCount(), 1);
  EXPECT_EQ(form->lstSelectTo->Item(0)->SubItem(0), "items");
  form->Close();
  settle();

  // From the main window: nothing selected, every table of pg_tables available.
  TfrmLoader* plain = open();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->lstSelectTo->ItemCount(), 0);
  QStringList offered;
  for (int i = 0; i < plain->lstAllTo->ItemCount(); ++i)
    offered << plain->lstAllTo->Item(i)->Caption() + "." + plain->lstAllTo->Item(i)->SubItem(0);
  EXPECT_TRUE(offered.contains("pg_catalog.pg_class"));
  EXPECT_TRUE(offered.contains("public.items"));
  EXPECT_FALSE(offered.contains("public.v"));
}

// At the size it opens with, in a main window of 1600 x 1000, no text of the window is cut: every
// label, check box and radio button shown is as wide as its text needs, on both pages and with
// the CSV settings shown or not. TARVENIX_SCREENSHOT_DIR keeps a picture of each state.
TEST_F(Loader, TheDefaultSizeCutsNoText) {
  main->resize(1600, 1000);
  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  settle();
  const QString pictures = qEnvironmentVariable("TARVENIX_SCREENSHOT_DIR");
  for (const bool load : {false, true}) {
    for (const int format : {0, 1}) {
      form->pagLoader->setCurrentWidget(load ? form->tabLoad : form->tabUnload);
      (load ? form->rdoFormatFrom : form->rdoFormatTo)->SetItemIndex(format);
      QWidget* page = load ? form->tabLoad : form->tabUnload;
      QCoreApplication::processEvents();
      QWidget* shown = form->MdiWindow() ? static_cast<QWidget*>(form->MdiWindow()) : form;
      if (!pictures.isEmpty())
        shown->grab().save(pictures + QString("/tvx-loader-%1-%2.png").arg(load).arg(format));
      QStringList cut;
      auto check = [&](QWidget* w, const QString& text) {
        if (!w->isVisibleTo(form) || text.isEmpty()) return;
        const int needs = w->sizeHint().width();
        if (w->width() < needs)
          cut << QString("%1 \"%2\" %3 < %4").arg(w->objectName(), text).arg(w->width()).arg(needs);
      };
      for (QLabel* label : page->findChildren<QLabel*>()) check(label, label->text());
      for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
        check(button, button->text());
      for (QGroupBox* group : page->findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(form)) continue;
        const int needs = group->fontMetrics().horizontalAdvance(group->title()) + 16;
        if (group->width() < needs) cut << "group \"" + group->title() + "\"";
      }
      EXPECT_TRUE(cut.isEmpty()) << (load ? "load" : "unload") << " format " << format << ": "
                                 << cut.join(", ").toStdString();
    }
  }
}

TEST_F(Loader, QueryEditorCompletesFromTheConnection) {
  const bool saved = AppOption.CodeAssist;
  AppOption.CodeAssist = true;
  TfrmLoader* form = open();
  ASSERT_NE(form, nullptr);
  form->rdoOutput->SetItemIndex(2);
  main->MdiArea()->setActiveSubWindow(form->MdiWindow());
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  form->txtQuery->setFocus();
  QTest::keyClicks(form->txtQuery, "select * from public.");
  TqoCodeAssist* popup = form->txtQuery->CodeAssist.data();
  ASSERT_NE(popup, nullptr);
  QStringList offered;
  for (int i = 0; i < popup->RowCount(); ++i)
    offered << popup->model()->index(i, 0).data().toString();
  EXPECT_TRUE(offered.contains("items")) << offered.join(",").toStdString();
  QTest::keyClick(popup, Qt::Key_Escape);
  AppOption.CodeAssist = saved;
}

// COPY takes no generated column in either direction: a table with computed columns (virtual
// ones from PostgreSQL 18 on) goes out and comes back in whole, with the CSV settings of a first
// run (FORCE NOT NULL on the string columns), and its computed columns are offered for no list.
TEST_F(Loader, ComputedColumnsAreLeftToTheServer) {
  const bool virtual18 = serverMajor() >= 18;
  exec(
      "CREATE TABLE public.computed (id int, name text, shout text GENERATED ALWAYS AS "
      "(upper(name)) STORED" +
      std::string(virtual18 ? ", whisper text GENERATED ALWAYS AS (lower(name)) VIRTUAL" : "") +
      ");"
      "INSERT INTO public.computed (id, name) VALUES (1, 'Ab'), (2, NULL);");
  const QString folder = serverFolder();
  TfrmLoader* form = open("public", "computed");
  ASSERT_NE(form, nullptr);
  form->txtSaveDir->setText(folder);
  form->rdoFormatTo->SetItemIndex(1);
  {
    ExecWindowCloser closer(main.get());
    EXPECT_EQ(run(form, closer).constLast(), "処理を完了しました。\n2 行を書き出しました。");
    EXPECT_TRUE(closer.log.contains("《正常終了》")) << closer.log.toStdString();
  }
  exec("TRUNCATE public.computed");
  form->pagLoader->setCurrentWidget(form->tabLoad);
  form->txtDataFile->setText(folder + "/public.computed.dat");
  form->cmbSchemaFrom->setEditText("public");
  form->cmbTableFrom->setEditText("computed");
  form->rdoFormatFrom->SetItemIndex(1);
  ASSERT_TRUE(form->chkForceNotNull->isChecked());
  {
    ExecWindowCloser closer(main.get());
    run(form, closer);
    EXPECT_TRUE(closer.log.contains("《正常終了》")) << closer.log.toStdString();
    EXPECT_FALSE(closer.log.contains("《エラー》")) << closer.log.toStdString();
  }
  // A string column's NULL reads back as an empty string, as FORCE NOT NULL says.
  EXPECT_EQ(rows("SELECT id, name, shout FROM public.computed ORDER BY id"),
            (QStringList{"1|Ab|AB", "2||"}));

  // The column lists of both pages offer the columns COPY takes.
  for (const bool load : {false, true}) {
    if (load) {
      form->rdoInput->SetItemIndex(1);
      form->cmbSchemaFrom->setEditText("public");
      form->cmbTableFrom->setEditText("computed");
    } else {
      form->pagLoader->setCurrentWidget(form->tabUnload);
      form->rdoOutput->SetItemIndex(1);
      form->cmbSchemaTo->setEditText("public");
      form->cmbTableTo->setEditText("computed");
    }
    TqoListView* list = load ? form->lstAllFrom : form->lstAllTo;
    QStringList offered;
    for (int i = 0; i < list->ItemCount(); ++i) offered << list->Item(i)->Caption();
    EXPECT_EQ(offered, (QStringList{"id", "name"})) << load;
  }
}

}  // namespace
}  // namespace tvxtest
