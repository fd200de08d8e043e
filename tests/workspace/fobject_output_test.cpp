// Script output and printing of the objects selected in the connection window: the files, their
// folders and names, appending and encodings, the GRANT statements and the failures, and the
// printed pages, with the scripts written from a real server's catalogs.
#include "controls/fprint.h"
#include "controls/printtest.h"
#include "object_actions_fixture.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "script_writers.h"
#include "services/qosub_files.h"
#include "services/qosub_tooloptions.h"
#include "support/countingselection.h"
#include "support/fulldisk.h"
#include "support/prompts.h"
#include "support/syncfault/syncfault.h"
#include "workspace/scripthead.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>

namespace tvxtest {
namespace {

const QString kDone = QStringLiteral("スクリプトが出力されました。");

class ScriptOutput : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    registerScriptWriters();
    ScriptOption = TScriptOption{};
    ScriptOption.SameName = true;
    AppOption.Encoding = teUTF8;
    AppOption.UseLowerName = false;
    Neighbours.frmScriptOption.ShowOutputWindow = [this](TfrmObject* owner, QString& path,
                                                         QString& table) {
      EXPECT_EQ(owner, form);
      path = outputPath;
      table = nameTable;
      return accept;
    };
  }

  // A folder of its own below the test's temporary folder.
  QString folder(const QString& name) {
    const QString path = dir.filePath(name) + "/";
    QDir().mkpath(path);
    return path;
  }

  // The files below a folder, relative, sorted.
  static QStringList files(const QString& root) {
    QStringList found;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
  }

  // What a file of the run begins with: the head of a script in the encoding, and the search
  // path of the names its scripts write without a schema (here the log-on schema app, or none
  // while every name carries its schema).
  static QString head(TTextEncoding encoding = teUTF8) {
    return JoinLines(ScriptFileHead(encoding)) + path();
  }
  static QString path() {
    return JoinLines(ScriptSearchPath(ScriptPathSchema(ScriptOption.Owner, "app", "app")));
  }

  static QString read(const QString& path, TTextEncoding encoding = teUTF8) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return DecodeText(file.readAll(), encoding);
  }

  // What the script constructor of a row writes, as the window's own service hands it out.
  QString scriptOf(const TqoListItem* item) {
    const TObjectRow r = ObjectRowOf(*item);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(form->OutputScript(r.Kind, r.Schema, r.Name, buffer, {}, {}, r.OID, r.TableName));
    return ScriptBufferText(buffer.data());
  }
  QString scriptOf(const QString& caption, int kind) { return scriptOf(row(caption, kind)); }

  // The GRANT statements of a row, in the encoding of the files.
  QString grantsOf(const QString& caption, int kind) {
    const TqoListItem* item = row(caption, kind);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString keyword = item->SubItem(1);
    form->OutputGrant(item->SubItem(0), caption, buffer, 1, keyword,
                      keyword == "FUNCTION" ? item->SubItem(8) : QString());
    return DecodeText(buffer.data(), GetFileEncoding());
  }

  // Runs the command on the selected rows and gives the text of the one message it shows.
  QString run() {
    EXPECT_TRUE(form->actScript->isEnabled());
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actScript->trigger();
    EXPECT_EQ(prompts.count(), 1);
    if (prompts.count() != 1) return QString();
    return prompts.asked()[0].Text;
  }
  // The same on these rows, expecting the closing message.
  void output(std::initializer_list<std::pair<const char*, int>> rows) {
    ASSERT_NO_FATAL_FAILURE(selectRows(rows));
    EXPECT_EQ(run(), kDone);
  }

  void addRow(const QString& caption, int kind, const QString& keyword) {
    TqoListItem* item = form->lstObject->AddItem(caption);
    item->SetImageIndex(kind);
    item->SetSubItems({"app", keyword});
  }

  void setKindsFirst(bool kindsFirst) {
    // The order the tree shows, without building it again.
    form->btnTree1->setChecked(!kindsFirst);
    form->btnTree2->setChecked(kindsFirst);
  }

  QTemporaryDir dir;
  QString outputPath;
  QString nameTable;
  bool accept = true;
};

TEST_F(ScriptOutput, EachObjectGetsAFileInTheFoldersTheOptionsAskFor) {
  observer().exec("CREATE INDEX lines_id_idx ON app.lines (id)");
  connectAndListAll();
  // A package body as an EnterpriseDB server lists it: no script here, but still its file.
  addRow("pk", ot::PackageBody, "PACKAGE BODY");
  struct Case {
    const char* name;
    bool dir;
    bool kindsFirst;
    QStringList files;
  };
  const Case cases[] = {
      {"flat",
       false,
       false,
       {"calc.SQL", "lines.SQL", "lines_id_idx.SQL", "orders.SQL", "pkB.SQL", "r_lines.SQL",
        "trg.SQL", "v_orders.SQL"}},
      {"schemas",
       true,
       false,
       {"app/FUNCTION/calc.SQL", "app/INDEX/lines_id_idx.SQL", "app/PACKAGE BODY/pk.SQL",
        "app/RULE/r_lines.SQL", "app/TABLE/lines.SQL", "app/TABLE/orders.SQL",
        "app/TRIGGER/trg.SQL", "app/VIEW/v_orders.SQL"}},
      {"kinds",
       true,
       true,
       {"FUNCTION/app/calc.SQL", "INDEX/app/lines_id_idx.SQL", "PACKAGE BODY/app/pk.SQL",
        "RULE/app/r_lines.SQL", "TABLE/app/lines.SQL", "TABLE/app/orders.SQL",
        "TRIGGER/app/trg.SQL", "VIEW/app/v_orders.SQL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog gives the folder without its "/": its files still go into it.
    outputPath = folder(c.name);
    outputPath.chop(1);
    ScriptOption.Dir = c.dir;
    setKindsFirst(c.kindsFirst);
    // The index of the primary key is part of its table's script and gets no file.
    ASSERT_NO_FATAL_FAILURE(output({{"orders", ot::Table},
                                    {"orders_pkey", ot::Index},
                                    {"lines", ot::Table},
                                    {"lines_id_idx", ot::Index},
                                    {"v_orders", ot::View},
                                    {"calc", ot::Function},
                                    {"trg", ot::Trigger},
                                    {"r_lines", ot::Rule},
                                    {"pk", ot::PackageBody}}));
    EXPECT_EQ(files(outputPath), c.files);
    EXPECT_TRUE(selectedCaptions().isEmpty());
  }

  const QString flat = dir.filePath("flat/");
  const struct {
    const char* file;
    const char* caption;
    int kind;
  } written[] = {
      {"orders.SQL", "orders", ot::Table},    {"lines_id_idx.SQL", "lines_id_idx", ot::Index},
      {"v_orders.SQL", "v_orders", ot::View}, {"calc.SQL", "calc", ot::Function},
      {"trg.SQL", "trg", ot::Trigger},        {"r_lines.SQL", "r_lines", ot::Rule}};
  for (const auto& w : written) {
    const QString script = read(flat + w.file);
    EXPECT_FALSE(script.isEmpty()) << w.file;
    EXPECT_EQ(script, head() + scriptOf(w.caption, w.kind)) << w.file;
  }
  EXPECT_TRUE(read(flat + "orders.SQL").startsWith(head() + "CREATE TABLE app.orders\n"));
  EXPECT_EQ(read(flat + "pkB.SQL"), head());
}

// A file for each object, and the files reach the disk together at the run's end: one sync of
// the file system and one of each folder rather than one of each file and its folder (ten
// thousand tables took fifty seconds more). A file the disk fails to sync is named, keeps what
// it held, and the others are written.
TEST_F(ScriptOutput, TheFilesOfARunReachTheDiskTogether) {
  connectAndListAll();
  outputPath = folder("synced");
  ScriptOption.Dir = true;
  const std::initializer_list<std::pair<const char*, int>> rows = {
      {"orders", ot::Table},  {"lines", ot::Table}, {"v_orders", ot::View},
      {"calc", ot::Function}, {"trg", ot::Trigger}, {"r_lines", ot::Rule}};
  const long fsyncs = tarvenix_syncfault_count(TARVENIX_FAIL_FSYNC);
  const long syncfss = tarvenix_syncfault_count(TARVENIX_FAIL_SYNCFS);
  ASSERT_NO_FATAL_FAILURE(output(rows));
  const QStringList written = files(outputPath);
  EXPECT_EQ(written.size(), 6) << written.join(' ').toStdString();
  QSet<QString> folders;
  for (const QString& file : written) folders.insert(QFileInfo(file).path());
  EXPECT_EQ(tarvenix_syncfault_count(TARVENIX_FAIL_SYNCFS) - syncfss, 1);
  EXPECT_EQ(tarvenix_syncfault_count(TARVENIX_FAIL_FSYNC) - fsyncs, folders.size());

  const QString view = outputPath + "app/VIEW/v_orders.SQL";
  FullDisk::write(view, "-- the earlier script\n");
  {
    const SyncFault fault("*/app/VIEW/.v_orders.SQL.*", TARVENIX_FAIL_FSYNC | TARVENIX_FAIL_SYNCFS);
    ASSERT_NO_FATAL_FAILURE(selectRows(rows));
    EXPECT_EQ(run(), "ファイル " + QDir::toNativeSeparators(view) +
                         " に書き込めません（ディスクの読み書きでエラーが発生しました）。");
  }
  EXPECT_EQ(FullDisk::read(view), "-- the earlier script\n");
  EXPECT_EQ(read(outputPath + "app/TABLE/orders.SQL"), head() + scriptOf("orders", ot::Table));
  EXPECT_EQ(files(outputPath), written);
  EXPECT_EQ(QDir(outputPath + "app/VIEW").entryList(QDir::Files | QDir::Hidden),
            QStringList{"v_orders.SQL"});
}

TEST_F(ScriptOutput, OneScriptAppendsOrStartsAnewInTheEncodingOfTheOptions) {
  observer().exec(
      "CREATE FUNCTION app.calc(a text) RETURNS text LANGUAGE sql AS $$SELECT a || '円'$$");
  connectAndListAll();
  const QString file = dir.filePath("all.sql");
  outputPath = file;
  ScriptOption.OneScript = true;
  QList<TqoListItem*> overloads;
  for (int i = 0; i < form->lstObject->ItemCount(); ++i)
    if (form->lstObject->Item(i)->Caption() == "calc") overloads << form->lstObject->Item(i);
  ASSERT_EQ(overloads.size(), 2);
  const auto selectAll = [&] {
    ASSERT_NO_FATAL_FAILURE(selectRows({{"v_orders", ot::View}}));
    for (TqoListItem* item : overloads) item->SetSelected(true);
  };
  // Routines before views, in list order among themselves, after the head (which keeps the
  // server from checking a body that calls a routine written later).
  const QString scripts =
      scriptOf(overloads[0]) + scriptOf(overloads[1]) + scriptOf("v_orders", ot::View);
  ASSERT_TRUE(scripts.contains("'円'"));

  struct Case {
    const char* name;
    bool sameName;
    TTextEncoding encoding;
    bool present;
    QString expected;
  };
  const QString old = QStringLiteral("-- 前の内容\n");
  for (const Case& c :
       {Case{"appended", false, teUTF8, true, old + head() + scripts},
        Case{"anew", true, teUTF8, true, head() + scripts},
        Case{"missing", false, teUTF8, false, head() + scripts},
        Case{"utf-16 appended", false, teUTF16LE, true, old + head(teUTF16LE) + scripts}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    if (c.present) WriteTextFile(file, old, c.encoding, false);
    ScriptOption.SameName = c.sameName;
    AppOption.Encoding = c.encoding;
    ASSERT_NO_FATAL_FAILURE(selectAll());
    EXPECT_EQ(run(), kDone);
    EXPECT_EQ(files(dir.path()), QStringList{"all.sql"});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xFF\xFE")) << "no byte-order mark";
    EXPECT_EQ(DecodeText(bytes, c.encoding), c.expected);
  }

  // One file per object: two overloads of a function each get a file of their own (the second
  // numbered), whether files are written anew or appended to: neither empties the other.
  ScriptOption.OneScript = false;
  AppOption.Encoding = teUTF8;
  for (const bool sameName : {true, false}) {
    outputPath = folder(sameName ? "same" : "appended");
    ScriptOption.SameName = sameName;
    form->lstObject->clearSelection();
    for (TqoListItem* item : overloads) item->SetSelected(true);
    EXPECT_EQ(run(), kDone);
    EXPECT_EQ(read(outputPath + "calc.SQL"), head() + scriptOf(overloads[0]));
    EXPECT_EQ(read(outputPath + "calc_2.SQL"), head() + scriptOf(overloads[1]));
  }
}

// "出力しない" writes every name without its schema so that the script lands where it is run:
// the files keep the settings of their head and pin no schema. (Replayed with the editors' own
// scripts in the round-trip tests.)
TEST_F(ScriptOutput, WithoutSchemasTheScriptPinsNoPath) {
  connectAndListAll();
  ScriptOption.Owner = 2;
  for (const bool one : {true, false}) {
    SCOPED_TRACE(one ? "one file" : "a file each");
    ScriptOption.OneScript = one;
    outputPath = one ? dir.filePath("never.sql") : folder("never");
    ASSERT_NO_FATAL_FAILURE(output({{"orders", ot::Table}, {"v_orders", ot::View}}));
    for (const QString& file :
         one ? QStringList{outputPath}
             : QStringList{outputPath + "orders.SQL", outputPath + "v_orders.SQL"}) {
      const QString script = read(file);
      EXPECT_TRUE(script.startsWith(JoinLines(ScriptFileHead(teUTF8)))) << script.toStdString();
      EXPECT_FALSE(script.contains("search_path")) << script.toStdString();
    }
  }
}

TEST_F(ScriptOutput, ManyObjectsInOneFileComeInAnOrderItRunsInEachOnce) {
  observer().exec(
      "CREATE TABLE app.items (id int PRIMARY KEY, n int CHECK (n > 0));"
      "CREATE INDEX items_n ON app.items (n);");
  connectAndListAll();
  const QString file = dir.filePath("all.sql");
  outputPath = file;
  ScriptOption.OneScript = true;
  // Every row of the schema: the list shows them by name, kinds mixed (the view's query rule
  // first, which the view's script writes).
  for (int i = 0; i < form->lstObject->ItemCount(); ++i)
    form->lstObject->Item(i)->SetSelected(true);
  ASSERT_EQ(form->lstObject->Item(0)->Caption(), "_RETURN");
  ASSERT_EQ(form->lstObject->Item(1)->Caption(), "calc");
  EXPECT_EQ(run(), kDone);
  EXPECT_EQ(form->lstObject->SelCount(), 0) << "every row is done";

  // The statements' first lines: the head, then the objects by kind as a dump has them, in
  // list order within a kind. The keys and checks are the tables' own and the key's index is
  // the key's: none comes again.
  QStringList heads;
  bool next = true;
  for (const QString& line : read(file).split('\n')) {
    if (next && !line.isEmpty()) heads << line.section(' ', 0, 3).section('(', 0, 0);
    next = line == ";";
  }
  EXPECT_EQ(heads, (QStringList{"SET standard_conforming_strings = on",
                                "SET client_encoding = 'UTF8'", "SET check_function_bodies = false",
                                "SET search_path = ''", "CREATE SEQUENCE app.seq",
                                "CREATE TABLE app.items", "CREATE TABLE app.lines",
                                "CREATE TABLE app.orders", "CREATE OR REPLACE FUNCTION",
                                "CREATE OR REPLACE PROCEDURE", "CREATE OR REPLACE FUNCTION",
                                "CREATE VIEW app.v_orders", "CREATE INDEX items_n ON",
                                "CREATE TRIGGER trg", "CREATE RULE r_lines AS"}));

  // One object alone is written as it always was.
  QFile::remove(file);
  ASSERT_NO_FATAL_FAILURE(selectRows({{"v_orders", ot::View}}));
  EXPECT_EQ(run(), kDone);
  EXPECT_EQ(read(file), head() + scriptOf("v_orders", ot::View));
}

TEST_F(ScriptOutput, TablesPickedAmongTheirIndexesCostTheSameEachAtTenTimesTheTables) {
  // The tables of a schema selected in its node's list, between their keys and indexes: as many
  // runs of rows as tables. The run takes each out of the selection when it is done with it; the
  // selection's work for each table must not grow with the tables selected.
  createTableSchemas({12, 120});
  connectAndListAll();
  outputPath = dir.filePath("tables.sql");
  ScriptOption.OneScript = true;
  qint64 work[2] = {0, 0};
  int k = 0;
  for (const int tables : {12, 120}) {
    TCountingSelection* counting = pickTablesOf(tables);
    ASSERT_NE(counting, nullptr);
    TqoListView* list = form->lstObject;
    EXPECT_EQ(run(), kDone);
    work[k++] = counting->work;
    // The list was shown and painted as the run went: what the user sees is part of the work.
    EXPECT_GT(counting->paints, 0);
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_TRUE(counting->selectedRows(0).isEmpty());
    EXPECT_EQ(read(outputPath).count(QStringLiteral("CREATE TABLE")), tables);
  }
  // Ten times the tables: at most ten times the work; the square of their number would be a
  // hundred times.
  EXPECT_LE(work[1], 10 * work[0]) << work[0] << " then " << work[1];
}

TEST_F(ScriptOutput, GrantStatementsGoWhereTheGrantModeSays) {
  observer().exec(
      "GRANT SELECT ON app.orders TO tvx_alice;"
      "GRANT INSERT, SELECT ON app.lines TO tvx_bob WITH GRANT OPTION;"
      "REVOKE ALL ON FUNCTION app.calc(int) FROM PUBLIC;"
      "GRANT EXECUTE ON FUNCTION app.calc(int) TO tvx_alice");
  connectAndListAll();
  ScriptOption.Grant = true;
  ScriptOption.Owner = 0;
  const QString ordersGrants = grantsOf("orders", ot::Table);
  ASSERT_TRUE(ordersGrants.contains("GRANT SELECT ON TABLE app.orders TO tvx_alice\n;\n"));
  const QString linesGrants = grantsOf("lines", ot::Table);
  ASSERT_TRUE(
      linesGrants.contains("GRANT INSERT ON TABLE app.lines TO tvx_bob WITH GRANT OPTION\n;\n"));
  const QString viewGrants = grantsOf("v_orders", ot::View);
  const QString calcGrants = grantsOf("calc", ot::Function);
  ASSERT_TRUE(calcGrants.contains("GRANT EXECUTE ON FUNCTION app.calc("))
      << calcGrants.toStdString();
  ASSERT_TRUE(calcGrants.contains(") TO tvx_alice\n;\n")) << calcGrants.toStdString();

  // Mode 0: after the script in the object's own file; a function by its identifier.
  outputPath = folder("mode0");
  ASSERT_NO_FATAL_FAILURE(output({{"orders", ot::Table}, {"calc", ot::Function}}));
  EXPECT_EQ(read(outputPath + "orders.SQL"), head() + scriptOf("orders", ot::Table) + ordersGrants);
  EXPECT_EQ(read(outputPath + "calc.SQL"), head() + scriptOf("calc", ot::Function) + calcGrants);

  // Mode 1: a file of the same name in a GRANT folder by schema.
  ScriptOption.GrantMode = 1;
  for (const bool kindsFirst : {false, true}) {
    outputPath = folder(kindsFirst ? "mode1k" : "mode1s");
    setKindsFirst(kindsFirst);
    ASSERT_NO_FATAL_FAILURE(output({{"orders", ot::Table}}));
    const QString grantFile = kindsFirst ? "GRANT/app/orders.SQL" : "app/GRANT/orders.SQL";
    EXPECT_EQ(files(outputPath), (QStringList{grantFile, "orders.SQL"}));
    EXPECT_EQ(read(outputPath + grantFile), head() + ordersGrants);
    EXPECT_EQ(read(outputPath + "orders.SQL"), head() + scriptOf("orders", ot::Table));
  }

  // Mode 2: one "_GRANT.SQL" for the run. Its first use follows the file-open rule: here an
  // existing file is appended to, since files are not written anew.
  ScriptOption.GrantMode = 2;
  ScriptOption.SameName = false;
  setKindsFirst(false);
  outputPath = folder("mode2");
  WriteTextFile(outputPath + "_GRANT.SQL", "-- old\n", teUTF8, false);
  ASSERT_NO_FATAL_FAILURE(
      output({{"orders", ot::Table}, {"lines", ot::Table}, {"v_orders", ot::View}}));
  EXPECT_EQ(read(outputPath + "_GRANT.SQL"),
            "-- old\n" + head() + linesGrants + ordersGrants + viewGrants);

  // With sub-folders by kind, each kind's folder has its own, started by the rule as well.
  ScriptOption.SameName = true;
  ScriptOption.Dir = true;
  setKindsFirst(true);
  outputPath = folder("mode2k");
  QDir().mkpath(outputPath + "VIEW");
  WriteTextFile(outputPath + "VIEW/_GRANT.SQL", "-- old\n", teUTF8, false);
  ASSERT_NO_FATAL_FAILURE(
      output({{"orders", ot::Table}, {"lines", ot::Table}, {"v_orders", ot::View}}));
  EXPECT_EQ(read(outputPath + "TABLE/_GRANT.SQL"), head() + linesGrants + ordersGrants);
  EXPECT_EQ(read(outputPath + "VIEW/_GRANT.SQL"), head() + viewGrants);
}

TEST_F(ScriptOutput, NameTableNamesTheFilesAndFailuresEndTheRun) {
  observer().exec(
      "CREATE TABLE app.script_names (owner text, object_name text, object_type text,"
      " script_name text);"
      "INSERT INTO app.script_names VALUES ('app', 'orders', 'TABLE', '受注.ddl'),"
      " ('app', 'orders', 'VIEW', 'wrong.ddl')");
  connectAndListAll();
  outputPath = folder("named");
  nameTable = "app.script_names";
  ASSERT_NO_FATAL_FAILURE(output({{"orders", ot::Table}, {"lines", ot::Table}}));
  EXPECT_EQ(files(outputPath), (QStringList{"lines.SQL", "受注.ddl"}));

  // A name table that cannot be read ends the run at the first row with the server's error.
  outputPath = folder("broken");
  nameTable = "app.missing";
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines", ot::Table}, {"orders", ot::Table}}));
  EXPECT_TRUE(run().contains("app.missing"));
  EXPECT_TRUE(files(outputPath).isEmpty());
  EXPECT_EQ(selectedCaptions(), (QStringList{"lines", "orders"}));

  // A script that cannot be made ends the run with its error, not with an incomplete file
  // taken for a whole one: the files before it stay, the rows after it stay selected.
  nameTable.clear();
  outputPath = folder("failing");
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"lines", ot::Table}, {"v_orders", ot::View}, {"seq", ot::Sequence}}));
  observer().exec("DROP VIEW app.v_orders");
  EXPECT_EQ(run(), "ビュー app.v_orders が見つかりません");
  EXPECT_EQ(files(outputPath), (QStringList{"lines.SQL", "seq.SQL"}));
  EXPECT_EQ(selectedCaptions(), QStringList{"v_orders"});

  // Cancelling the dialog writes nothing.
  accept = false;
  outputPath = folder("cancelled");
  form->actScript->trigger();
  EXPECT_TRUE(files(outputPath).isEmpty());
  EXPECT_EQ(selectedCaptions(), QStringList{"v_orders"});
  // Without the dialog in this build the command stays disabled.
  Neighbours.frmScriptOption.ShowOutputWindow = nullptr;
  form->mnuObjectClick();
  EXPECT_FALSE(form->actScript->isEnabled());
}

TEST_F(ScriptOutput, AFullDiskKeepsEveryEarlierFileAndNamesTheOneNotWritten) {
  observer().exec("INSERT INTO app.lines SELECT g FROM generate_series(100, 400) g");
  connectAndListAll();
  ScriptOption.Insert = true;  // the rows as INSERT statements in the table's own script
  FullDisk disk;
  SCOPED_TRACE(disk.methodName());
  const QByteArray earlier = QByteArray("-- kept from an earlier run\n").repeated(200);
  struct Case {
    const char* name;
    bool oneScript;
    bool sameName;
    QString file;  // the earlier file the run would replace or append to
  };
  for (const Case& c : {Case{"one file anew", true, true, disk.path("all.sql")},
                        Case{"one file appended", true, false, disk.path("all.sql")},
                        Case{"a file per object", false, true, disk.path("lines.SQL")}}) {
    SCOPED_TRACE(c.name);
    disk.Release();
    QDir(disk.folder()).removeRecursively();
    QDir().mkpath(disk.folder());
    FullDisk::write(c.file, earlier);
    disk.Fill();
    ScriptOption.OneScript = c.oneScript;
    ScriptOption.SameName = c.sameName;
    outputPath = c.oneScript ? c.file : disk.folder();
    ASSERT_NO_FATAL_FAILURE(selectRows({{"lines", ot::Table}, {"orders", ot::Table}}));
    const QString shown = run();
    EXPECT_NE(shown, kDone);
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(c.file))) << shown.toStdString();
    EXPECT_EQ(FullDisk::read(c.file), earlier);
    EXPECT_EQ(disk.entries(), QStringList{QFileInfo(c.file).fileName()});
  }
}

TEST_F(ScriptOutput, PrintPutsEachScriptUnderItsOwnTitle) {
  InstallFontSubstitutions();
  connectAndListAll();
  const QString pdf = dir.filePath("selection.pdf");
  QPrinter* printer = qoPrinter().Printer();
  printer->setOutputFileName(pdf);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setCopyCount(1);
  qoPrinter().Refresh();

  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"orders", ot::Table}, {"orders_pkey", ot::Index}, {"v_orders", ot::View}}));
  ASSERT_TRUE(form->actPrint->isEnabled());
  QString title;
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TfrmPrint*>(w);
    ASSERT_TRUE(dialog);
    title = dialog->windowTitle();
    dialog->btnPrint->click();
  });
  form->actPrint->trigger();

  TqoPrintdata* data = main->prtData;
  ASSERT_EQ(data->PageCount(), 2);
  const QStringList table = printtest::LinesOf(*data->Pages(0));
  const QStringList view = printtest::LinesOf(*data->Pages(1));
  EXPECT_EQ(table.front(), "app.orders");
  EXPECT_EQ(view.front(), "app.v_orders");
  // Each script restarts the page numbers.
  EXPECT_EQ(table.back(), "1");
  EXPECT_EQ(view.back(), "1");
  EXPECT_TRUE(table.contains("CREATE TABLE app.orders")) << table.join("|").toStdString();
  EXPECT_TRUE(view.contains("CREATE VIEW app.v_orders")) << view.join("|").toStdString();
  EXPECT_EQ(printtest::PdfPageCount(pdf), 2);
  EXPECT_EQ(printtest::PdfTitle(pdf), "QZT19R - 選択したオブジェクト");
  EXPECT_TRUE(selectedCaptions().isEmpty());
}

}  // namespace
}  // namespace tvxtest
