// The statistics monitor against the real server: the database statistics with their
// descriptions, snapshot files written, read back as history columns and as differences,
// deleted through the dialog; the object pages with their search; the Excel output; the
// statements of older servers; the connection selector.
#include "admin/fperform.h"
#include "admin/entrypoints.h"
#include "admin/fstatlist.h"
#include "admin_fixture.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"
#include "services/qosub_tooloptions.h"
#include "support/workbookreader.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

namespace tvxtest {
namespace {

class PerformWindow : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    form = connect();
    AppOption.ExcelExt = ".XLSX";
    AppOption.ExcelDir = currentEnvironment().root() + "/";
  }

  TfrmPerform* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmPerform*>(TfrmPerform::Create(owner ? owner : form));
  }

  static QStringList column(const TqoListView* list, int col) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
      out << (col == 0 ? list->Item(i)->Caption() : list->Item(i)->SubItem(col - 1));
    return out;
  }
  static QStringList captions(const TqoListView* list) {
    QStringList out;
    for (int c = 0; c < list->ColumnCount(); ++c) out << list->ColumnCaption(c);
    return out;
  }
  static QString valueOf(const TqoListView* list, const QString& name, int col) {
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->SubItem(0) == name) return list->Item(i)->SubItem(col - 1);
    ADD_FAILURE() << "no row " << name.toStdString();
    return {};
  }

  // A snapshot of the database page with the value Value(name) per row, as the window saves it.
  void writeSnapshot(TfrmPerform* window, const QString& file,
                     const std::function<QString(const QString&)>& Value) {
    QStringList lines;
    for (const QString& name : column(window->lstDbStat, 1)) lines << name + "\t" + Value(name);
    QDir().mkpath(TfrmPerform::StatDir());
    WriteTextFile(TfrmPerform::StatDir() + file, JoinLines(lines, "\r\n"), teSystem, false);
  }

  TfrmObject* form = nullptr;
};

TEST(PerformStatements, ColumnsFollowTheServerVersion) {
  EXPECT_EQ(TfrmPerform::DbStatSQL(110000, false),
            " SELECT datid, datname, numbackends, xact_commit, xact_rollback, blks_read, "
            "blks_hit,\n tup_returned,\n tup_fetched,\n tup_inserted,\n tup_updated,\n "
            "tup_deleted\n, \n conflicts,\n temp_files,\n temp_bytes,\n deadlocks,\n "
            "blk_read_time,\n blk_write_time,\n pg_catalog.to_char( stats_reset , 'yyyy/mm/dd "
            "hh24:mi:ss') stats_reset\n FROM pg_catalog.pg_stat_database WHERE datname = :datname");
  // The columns of later servers are read from the version that has them.
  const struct {
    int version;
    bool checksums, sessions, workers;
  } versions[] = {{110000, false, false, false},
                  {120000, true, false, false},
                  {140000, true, true, false},
                  {150000, true, true, false},
                  {180000, true, true, true}};
  for (const auto& v : versions) {
    const QString sql = TfrmPerform::DbStatSQL(v.version, false);
    EXPECT_EQ(sql.contains("checksum_failures,\n pg_catalog.to_char( checksum_last_failure ,"),
              v.checksums)
        << v.version;
    EXPECT_EQ(sql.contains(", session_time, active_time, idle_in_transaction_time,\n sessions, "
                           "sessions_abandoned, sessions_fatal, sessions_killed"),
              v.sessions)
        << v.version;
    EXPECT_EQ(sql.contains("parallel_workers_launched"), v.workers) << v.version;
    EXPECT_TRUE(sql.endsWith("\n FROM pg_catalog.pg_stat_database WHERE datname = :datname"));
  }
  const QString v91 = TfrmPerform::DbStatSQL(90100, false);
  EXPECT_TRUE(v91.contains("tup_deleted\n, \n conflicts,\n pg_catalog.to_char( stats_reset"));
  EXPECT_FALSE(v91.contains("temp_files"));
  EXPECT_FALSE(TfrmPerform::DbStatSQL(90000, false).contains("conflicts"));
  EXPECT_TRUE(TfrmPerform::DbStatSQL(100000, true).contains("blks_hit,\n blks_icache_hit,\n"));
  EXPECT_FALSE(TfrmPerform::DbStatSQL(110000, true).contains("icache"));

  const QString access = TfrmPerform::TblAcStatSQL(150000);
  EXPECT_TRUE(access.startsWith(" SELECT relid, schemaname, relname, seq_scan,"));
  EXPECT_TRUE(
      access.contains(", n_dead_tup, n_mod_since_analyze, pg_catalog.to_char( last_vacuum , "
                      "'yyyy/mm/dd hh24:mi:ss') last_vacuum,"));
  EXPECT_TRUE(
      access.endsWith("last_autoanalyze,  vacuum_count, autovacuum_count, "
                      "analyze_count, autoanalyze_count FROM pg_catalog.pg_stat_user_tables  "
                      "WHERE 0 = 0"));
  EXPECT_FALSE(TfrmPerform::TblAcStatSQL(90300).contains("n_mod_since_analyze"));
  EXPECT_TRUE(TfrmPerform::TblAcStatSQL(90000).endsWith(
      "last_autoanalyze FROM pg_catalog.pg_stat_user_tables  WHERE 0 = 0"));
}

// The database page: one row per column of pg_stat_database in catalog order, the values of the
// statement, the described rows marked and their description shown when selected.
TEST_F(PerformWindow, DatabaseStatisticsWithDescriptions) {
  TfrmPerform* window = open();
  EXPECT_EQ(window->windowTitle(), "パフォーマンス情報 - " + form->ConnectionText());
  EXPECT_EQ(window->pagStat->currentIndex(), 0);
  EXPECT_TRUE(window->actLog->isEnabled());
  const TqoListView* list = window->lstDbStat;
  EXPECT_EQ(captions(list), (QStringList{"No.", "項目名", "現在値"}));
  EXPECT_EQ(column(list, 1),
            rows("SELECT attname FROM pg_attribute WHERE attrelid = 'pg_stat_database'::regclass "
                 "AND attnum > 0 ORDER BY attnum"));
  EXPECT_EQ(list->Item(0)->Caption(), "  1");
  EXPECT_EQ(valueOf(list, "datname", 2), database());
  EXPECT_EQ(valueOf(list, "datid", 2),
            QString::fromStdString(observer().scalar(
                "SELECT oid FROM pg_database WHERE datname = current_database()")));
  EXPECT_GE(valueOf(list, "numbackends", 2).toInt(), 1);
  EXPECT_FALSE(valueOf(list, "blk_read_time", 2).isEmpty());
  // Every statistic the server keeps has its value, those of PostgreSQL 12 and 14 among them
  // (checksum_failures is NULL, so empty, on a cluster without data checksums).
  const std::string stat = "FROM pg_stat_database WHERE datname = current_database()";
  std::vector<const char*> asStored{"checksum_failures"}, filled;
  const bool sessions = serverMajor() >= 14;  // the session statistics came with 14
  if (sessions) {
    asStored.insert(asStored.end(), {"sessions_abandoned", "sessions_fatal", "sessions_killed"});
    filled = {"session_time", "active_time", "idle_in_transaction_time", "sessions"};
  }
  for (const char* name : asStored)
    EXPECT_EQ(valueOf(list, name, 2),
              QString::fromStdString(observer().scalar(std::string("SELECT coalesce(") + name +
                                                       "::text, '') " + stat)))
        << name;
  for (const char* name : filled) EXPECT_FALSE(valueOf(list, name, 2).isEmpty()) << name;
  if (sessions) {
    // The observer's own sessions count on after the window read the figure.
    EXPECT_GE(valueOf(list, "sessions", 2).toLongLong(), 1);
    EXPECT_LE(valueOf(list, "sessions", 2).toLongLong(),
              QString::fromStdString(observer().scalar("SELECT sessions " + stat)).toLongLong());
  }
  for (int i = 0; i < list->ItemCount(); ++i) {
    const QString name = list->Item(i)->SubItem(0);
    // NULL until they happen: the checksum failures and a reset of the statistics.
    if (name.startsWith("checksum_") || name == "stats_reset") continue;
    EXPECT_FALSE(list->Item(i)->SubItem(1).isEmpty()) << name.toStdString();
  }

  for (int i = 0; i < list->ItemCount(); ++i) {
    const TqoListItem* item = list->Item(i);
    const bool described = window->ItemList.contains(item->SubItem(0));
    EXPECT_EQ(item->ImageIndex(), described ? 118 : -1) << item->SubItem(0).toStdString();
  }
  EXPECT_EQ(window->ItemList.size(), 19);
  EXPECT_TRUE(window->DescList[window->ItemList.indexOf("xact_rollback")].endsWith("数です。 "));

  // Selecting a row shows its description; a row without one shows nothing.
  auto select = [&](const QString& name) {
    window->lstDbStat->clearSelection();
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->SubItem(0) == name) list->Item(i)->SetSelected(true);
  };
  select("blks_hit");
  EXPECT_TRUE(
      window->txtHint->Lines().Text().startsWith("読み取りが不要だったディスクブロック数です。"));
  EXPECT_EQ(window->txtHint->Lines().Count(), 5);
  select("checksum_failures");
  EXPECT_EQ(window->txtHint->Lines().Text().trimmed(), "");
  screenshot(window, "perform_database.png");
}

// Saving writes the snapshot of the database page: named after the sanitised database name and
// the minute, one line per row, UTF-8 without byte-order mark, CR LF; a second save in the same
// minute gets "01". The saved snapshots come back as history columns.
TEST_F(PerformWindow, SnapshotsAreWrittenAndShownAsHistory) {
  // A database whose name holds characters a file name cannot.
  const std::string name = "tvx_統計/db:" + std::to_string(::getpid());
  const PgConn& admin = adminSession();
  admin.exec("CREATE DATABASE \"" + name + "\"");
  auto* conn = new TfrmObject(main.get(), host(), port(), QString::fromStdString(name), QString(),
                              user(), password());
  TfrmPerform* window = open(conn);
  const QString stem = "DBSTATtvx_統計db" + QString::number(::getpid());
  ScriptedPrompts prompts;

  // A snapshot of this minute exists already, so the save's name gets "01".
  const QString minute = QDateTime::currentDateTime().toString("yyyyMMddHHmm");
  QDir().mkpath(TfrmPerform::StatDir());
  writeSnapshot(window, stem + minute + ".log", [](const QString&) { return "0"; });
  prompts.answer(IDYES).answer(IDOK);
  const TDateTime before = LastAutoSave;
  window->SaveExecute(false);
  EXPECT_EQ(prompts.asked()[0].Text, "現在のデータベース統計を保存しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(prompts.asked()[1].Text, "保存が完了しました。");
  EXPECT_GT(LastAutoSave, before);

  const QStringList files = window->SnapshotFiles();
  ASSERT_EQ(files.size(), 2);
  const QString saved = files.last();
  if (saved.endsWith("01.log"))
    EXPECT_EQ(saved, stem + minute + "01.log");
  else  // the minute turned between the two
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(stem) + "\\d{12}\\.log$")
                    .match(saved)
                    .hasMatch())
        << saved.toStdString();
  QFile file(TfrmPerform::StatDir() + saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  const QStringList lines = QString::fromUtf8(bytes).split("\r\n");
  EXPECT_EQ(lines.last(), "");  // every line ends in CR LF
  EXPECT_EQ(lines.size() - 1, window->lstDbStat->ItemCount());
  EXPECT_TRUE(lines.contains("datname\t" + QString::fromStdString(name)));
  EXPECT_EQ(lines[0].section('\t', 0, 0), "datid");

  // Both snapshots stand beside the current values, newest first, as yy/mm/dd HH:nn.
  const QStringList shown = captions(window->lstDbStat);
  ASSERT_EQ(shown.size(), 5);
  const QString newest = window->FileNameToDate(files.last());
  EXPECT_EQ(shown[3], newest);
  EXPECT_TRUE(QRegularExpression(R"(^\d\d/\d\d/\d\d \d\d:\d\d$)").match(newest).hasMatch());
  EXPECT_EQ(window->FileNameToDate(stem + "202403151742.log"), "24/03/15 17:42");
  EXPECT_EQ(window->FileNameToDate(stem + "20240315174201.log"), "24/03/15 17:42");
  EXPECT_EQ(valueOf(window->lstDbStat, "datname", 3), QString::fromStdString(name));
  EXPECT_EQ(valueOf(window->lstDbStat, "datname", 4), "0");
  // The answer No saves nothing.
  prompts.answer(IDNO);
  window->SaveExecute(false);
  EXPECT_EQ(window->SnapshotFiles().size(), 2);

  window->Close();
  conn->MdiWindow()->close();
  settle();
  dropDatabase(admin, name);
}

// The history count keeps the newest snapshots; the increments show the change against the
// column to the right, "0" for texts and fractions, the oldest column as it was; files of
// another database and unreadable ones do not disturb the page.
TEST_F(PerformWindow, HistoryCountIncrementsAndDeletion) {
  TfrmPerform* window = open();
  const QString stem = "DBSTAT" + database();
  auto value = [](int k) {
    return [k](const QString& name) -> QString {
      if (name == "xact_commit") return QString::number(100 * k);
      if (name == "blk_read_time") return QString::number(k) + ".5";
      if (name == "datname") return "db";
      return QString::number(k);
    };
  };
  for (int k = 1; k <= 5; ++k)
    writeSnapshot(window, stem + QString("2024010%1").arg(k) + "1200.log", value(k));
  // Another database whose name begins with this one's, and a snapshot of another shape.
  writeSnapshot(window, stem + "x202401061200.log", value(9));
  QFile shortFile(TfrmPerform::StatDir() + stem + "202312311200.log");
  ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
  shortFile.write("datid\t1\r\n");
  shortFile.close();

  window->txtLogCount->setText("3");
  window->Reload(nullptr);
  EXPECT_EQ(captions(window->lstDbStat), (QStringList{"No.", "項目名", "現在値", "24/01/05 12:00",
                                                      "24/01/04 12:00", "24/01/03 12:00"}));
  EXPECT_EQ(valueOf(window->lstDbStat, "xact_commit", 3), "500");
  EXPECT_EQ(valueOf(window->lstDbStat, "xact_commit", 5), "300");
  window->txtLogCount->setText("10");
  window->Reload(nullptr);
  EXPECT_EQ(window->lstDbStat->ColumnCount(), 3 + 6);
  EXPECT_EQ(window->lstDbStat->ColumnCaption(8), "23/12/31 12:00");
  EXPECT_EQ(valueOf(window->lstDbStat, "xact_commit", 8), "");  // not of this shape

  window->txtLogCount->setText("3");
  window->Reload(nullptr);
  const TqoListView* list = window->lstDbStat;
  const qint64 current = valueOf(list, "xact_commit", 2).toLongLong();
  window->chkInc->click();
  // The current value less the newest snapshot's (commits may have gone on meanwhile).
  const qint64 change = valueOf(list, "xact_commit", 2).toLongLong();
  EXPECT_GE(change, current - 500);
  EXPECT_LT(change, current);
  EXPECT_EQ(valueOf(list, "xact_commit", 3), "100");
  EXPECT_EQ(valueOf(list, "xact_commit", 4), "100");
  EXPECT_EQ(valueOf(list, "xact_commit", 5), "300");  // the oldest shown keeps its value
  EXPECT_EQ(valueOf(list, "datname", 2), "0");
  EXPECT_EQ(valueOf(list, "datname", 5), "db");
  EXPECT_EQ(valueOf(list, "blk_read_time", 3), "0");
  EXPECT_EQ(valueOf(list, "blk_read_time", 5), "3.5");
  screenshot(window, "perform_history.png");

  // The deletion dialog lists the snapshots by date; the checked ones go, the page reloads.
  QStringList lines;
  whenModal([&](QWidget* dialog) {
    auto* list = qobject_cast<TfrmStatList*>(dialog);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "データベース統計履歴の削除");
    for (int i = 0; i < list->lstLog->count(); ++i) lines << list->lstLog->item(i)->text();
    list->lstLog->item(5)->setCheckState(Qt::Checked);
    list->lstLog->item(4)->setCheckState(Qt::Checked);
    screenshot(list, "perform_statlist.png");
    list->btnDelete->click();
  });
  window->actDeleteExecute();
  EXPECT_EQ(lines, (QStringList{"23/12/31 12:00", "24/01/01 12:00", "24/01/02 12:00",
                                "24/01/03 12:00", "24/01/04 12:00", "24/01/05 12:00"}));
  EXPECT_EQ(window->SnapshotFiles().size(), 4);
  EXPECT_TRUE(QFile::exists(TfrmPerform::StatDir() + stem + "x202401061200.log"));
  EXPECT_EQ(window->lstDbStat->ColumnCaption(3), "24/01/03 12:00");
  // Closing the dialog deletes nothing.
  whenModal([](QWidget* dialog) {
    auto* list = qobject_cast<TfrmStatList*>(dialog);
    list->lstLog->item(0)->setCheckState(Qt::Checked);
    list->btnClose->click();
  });
  window->actDeleteExecute();
  EXPECT_EQ(window->SnapshotFiles().size(), 4);

  // The history count and the increment box are kept for the next window; below 1 reads as 1.
  window->Close();
  settle();
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("PERFORM")));
  EXPECT_EQ(AppRegistry->ReadInteger("LogCount"), 3);
  EXPECT_TRUE(AppRegistry->ReadBool("Inc"));
  AppRegistry->CloseKey();
  ASSERT_TRUE(AppRegistry->OpenKey(TqoForm::WindowSettingsKey("PERFORM"), true));
  AppRegistry->WriteInteger("LogCount", 0);
  AppRegistry->CloseKey();
  window = open();
  EXPECT_EQ(window->txtLogCount->text(), "1");
  EXPECT_TRUE(window->chkInc->isChecked());
}

// The object pages: the view's columns with their captions, one row per table or index, the
// search by name (any case) or OID text.
TEST_F(PerformWindow, ObjectPagesAndTheirSearch) {
  observer().exec(R"SQL(
    CREATE SCHEMA "MySchema";
    CREATE TABLE "MySchema"."Abc_One" (id int PRIMARY KEY);
    CREATE TABLE public.xabcx (id int);
    CREATE TABLE public.other (id int);
    CREATE INDEX other_abc ON public.other (id);
    INSERT INTO public.other VALUES (1), (2);
    ANALYZE public.other;
  )SQL");
  TfrmPerform* window = open();
  window->pagStat->setCurrentIndex(1);
  EXPECT_FALSE(window->actLog->isEnabled());
  EXPECT_FALSE(window->txtLogCount->isVisible());
  EXPECT_EQ(window->pnlFind->parentWidget(), window->tabTblIoSTAT);
  TqoListView* io = window->lstTblIoStat;
  QStringList expected{"ﾃｰﾌﾞﾙOID", "ｽｷｰﾏ名", "ﾃｰﾌﾞﾙ名"};
  expected << rows(
      "SELECT attname FROM pg_attribute WHERE attrelid = "
      "'pg_statio_user_tables'::regclass AND attnum > 3 ORDER BY attnum");
  EXPECT_EQ(captions(io), expected);
  EXPECT_EQ(io->ColumnAlignment(2), Qt::AlignLeft);
  EXPECT_EQ(io->ColumnAlignment(3), Qt::AlignRight);
  QStringList names = column(io, 2);
  names.sort();
  EXPECT_EQ(names, (QStringList{"Abc_One", "other", "xabcx"}));

  const QString oid =
      QString::fromStdString(observer().scalar("SELECT 'public.other'::regclass::oid"));
  const struct {
    QString search;
    QStringList tables;
  } searches[] = {{"abc", {"Abc_One", "xabcx"}},
                  {"myschema", {"Abc_One"}},
                  {oid, {"other"}},
                  {"", {"Abc_One", "other", "xabcx"}}};
  for (const auto& s : searches) {
    window->txtFind->setText(s.search);
    window->btnFind->click();
    names = column(io, 2);
    names.sort();
    EXPECT_EQ(names, s.tables) << s.search.toStdString();
  }

  // Table access: the formatted times of the statement, the counters of the view.
  window->pagStat->setCurrentIndex(2);
  EXPECT_EQ(window->txtFind->text(), "");
  TqoListView* access = window->lstTblAcStat;
  int row = -1;
  for (int i = 0; i < access->ItemCount(); ++i)
    if (access->Item(i)->SubItem(1) == "other") row = i;
  ASSERT_GE(row, 0);
  // The inserting session's counts reach the server's statistics when it has ended (before
  // PostgreSQL 15 through the statistics collector, some time later); its ANALYZE, reported
  // before them, has reached them by then.
  const int inserted = captions(access).indexOf("n_tup_ins") - 1;
  for (int i = 0; i < 300 && access->Item(row)->SubItem(inserted) != "2"; ++i) {
    // Before 15 a session sends its counts when a transaction of its own ends and the last
    // sending is half a second old: an idle observer would keep them for good.
    observer().exec("SELECT 1");
    QTest::qWait(100);
    window->Reload(nullptr);
    for (int r = 0; r < access->ItemCount(); ++r)
      if (access->Item(r)->SubItem(1) == "other") row = r;
  }
  EXPECT_EQ(access->Item(row)->SubItem(inserted), "2");
  const int analyzed = captions(access).indexOf("last_analyze");
  ASSERT_GT(analyzed, 0);
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$)")
                  .match(access->Item(row)->SubItem(analyzed - 1))
                  .hasMatch())
      << access->Item(row)->SubItem(analyzed - 1).toStdString();

  // Index pages: two more captions on the left.
  window->pagStat->setCurrentIndex(4);
  window->txtFind->setText("other_");
  window->btnFind->click();
  TqoListView* idx = window->lstIdxAcStat;
  EXPECT_EQ(captions(idx).mid(0, 5),
            (QStringList{"ﾃｰﾌﾞﾙOID", "ｲﾝﾃﾞｯｸｽOID", "ｽｷｰﾏ名", "ﾃｰﾌﾞﾙ名", "ｲﾝﾃﾞｯｸｽ名"}));
  EXPECT_EQ(idx->ColumnAlignment(4), Qt::AlignLeft);
  EXPECT_EQ(idx->ColumnAlignment(5), Qt::AlignRight);
  EXPECT_EQ(column(idx, 4), (QStringList{"other_abc"}));
  screenshot(window, "perform_index.png");
}

// Any page to a workbook under its kind word: the captions in row 1, a row per list row,
// numbers as numbers.
TEST_F(PerformWindow, PagesToExcel) {
  observer().exec("CREATE TABLE public.t1 (id int); INSERT INTO t1 VALUES (1);");
  TfrmPerform* window = open();
  ScriptedPrompts prompts;
  const QString dir = currentEnvironment().root() + "/stat-out/";
  QDir().mkpath(dir);
  QString proposed;
  auto save = [&](const QString& name) {
    whenModal([&, name](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
      files->findChild<QLineEdit*>("fileNameEdit")->setText(dir + name);
      QMetaObject::invokeMethod(files, "accept");
    });
  };
  prompts.answer(IDOK).answer(IDOK);
  save("db.xlsx");
  window->actExcel->trigger();
  EXPECT_EQ(proposed, "DBSTAT.XLSX");
  EXPECT_EQ(AppOption.ExcelDir, dir);
  window->pagStat->setCurrentIndex(1);
  save("io.xlsx");
  window->actExcel->trigger();
  EXPECT_EQ(proposed, "TBLIOSTAT.XLSX");
  EXPECT_EQ(prompts.asked().last().Text, "ファイルに出力しました。");

  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet db = excel.Workbooks().Open(dir + "db.xlsx").ActiveSheet();
  EXPECT_EQ(db.Cells(1, 2).Value().toString(), "項目名");
  EXPECT_EQ(db.Cells(2, 1).Value().toDouble(), 1);
  EXPECT_EQ(db.Cells(2, 2).Value().toString(), "datid");
  EXPECT_EQ(db.Cells(3, 3).Value().toString(), database());
  EXPECT_EQ(db.Cells(4, 3).Value().typeId(), QMetaType::Double);
  // The description travels with the row, not into the sheet.
  EXPECT_FALSE(db.Cells(2, 4).Value().isValid());
  TExcelWorksheet io = excel.Workbooks().Open(dir + "io.xlsx").ActiveSheet();
  EXPECT_EQ(io.Cells(1, 3).Value().toString(), "ﾃｰﾌﾞﾙ名");
  EXPECT_EQ(io.Cells(2, 3).Value().toString(), "t1");
  excel.Quit();
  QString error;
  EXPECT_EQ(InspectXlsx(dir + "io.xlsx", &error).value("problems").toArray(), QJsonArray());
}

// One monitor per connection, opened by the connection window's command; it follows the
// connection list and closes with its connection.
TEST_F(PerformWindow, OneWindowPerConnectionThatFollowsTheConnectionList) {
  RegisterAdminTools();
  form->actPerformExecute(form->actPerform);
  settle();
  auto* window =
      main->FindWindow<TfrmPerform>("パフォーマンス情報 - " + form->ConnectionText(), false);
  ASSERT_NE(window, nullptr);
  EXPECT_THROW(open(), EAbort);

  TfrmObject* second =
      new TfrmObject(main.get(), host(), port(), database(), QString(), "tvx_alice", "alice_pw");
  QPointer<TfrmPerform> first(window);
  ASSERT_EQ(window->cmbDBName->count(), 2);
  window->cmbDBName->setCurrentIndex(window->cmbDBName->findText(second->ConnectionText()));
  window->cmbDBNameChange();
  EXPECT_EQ(window->OwnerForm(), second);
  EXPECT_EQ(window->windowTitle(), "パフォーマンス情報 - " + second->ConnectionText());
  QPointer<TfrmPerform> other(open(form));
  second->MdiWindow()->close();
  settle();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(other.isNull());
  EXPECT_EQ(other->cmbDBName->currentText(), form->ConnectionText());
}

}  // namespace
}  // namespace tvxtest
