// Every writer of the program goes the one way of writing a file: on a full disk each keeps the
// earlier file byte for byte, leaves nothing beside it, and names the file in its failure.
#include "admin/qodoc.h"
#include "controls/qomemo.h"
#include "datatools/fdatagen_file.h"
#include "datatools/transfer.h"
#include "platform/excel/excel.h"
#include "platform/excel/streambook.h"
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_sqlhistory.h"
#include "support/fulldisk.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <optional>

namespace tvxtest {
namespace {

struct TWriter {
  const char* name;
  QStringList earlier;  // the files below the disk's folder the writer would replace
  std::function<void(const QString& Folder)> write;
  // What the writer needs before the disk is full (a file-size limit of the process would stop
  // the writing of its other files too).
  std::function<void()> prepare = {};
};

const QByteArray kEarlier = QByteArray("earlier content, kept whole\n").repeated(100);

TEST(FileWriters, EveryWriterKeepsTheEarlierFileOnAFullDisk) {
  std::optional<TqosubUnit> unit;
  unit.emplace();
  TqoMemo memo;
  TExcelApplication excel;
  memo.Lines().SetText("the log of a run\n");
  const TWriter writers[] = {
      {"text file",
       {"a.txt"},
       [](const QString& f) { WriteTextFile(f + "/a.txt", "new", teUTF8, true); }},
      {"editor text (SQL window, source editor)",
       {"script.sql"},
       [&](const QString& f) { memo.Lines().SaveToFile(f + "/script.sql", teUTF8); }},
      {"SQL history",
       {"SQLLOG1.RUN", "SQLLOG1.SQL", "SQLLOG.IDX"},
       [](const QString& f) {
         AppOption.TempDir = f + u'/';
         AppOption.SQLBuf = 1;
         SQLHistoryList = QStringList{"SQLLOG1.SQL"};
         RecordSQLHistory({"select 'new'"});
       }},
      {"WHERE conditions",
       {"app.orders.ini"},
       [](const QString& f) {
         AppOption.TempDir = f + u'/';
         SaveWhereConditions("app", "orders", {"id = 1"});
       }},
      {"user command and report definition",
       {"cmd.cmd"},
       [](const QString& f) { qodoc::WriteDocument(f + "/cmd.cmd", {}); }},
      {"data generator settings",
       {"t.prm"},
       [](const QString& f) { WriteDataGenFile(f + "/t.prm", TDataGenOptions{}, {}); }},
      {"log of a backup or restore",
       {"run.log"},
       [&](const QString& f) { transfer::SaveLog(&memo, f + "/run.log"); }},
      {"report workbook",
       {"report.xlsx"},
       [&](const QString& f) {
         excel.SetDisplayAlerts(false);
         excel.ActiveWorkbook().SaveAs(f + "/report.xlsx");
       },
       [&] {
         excel = TExcelApplication::Create();
         excel.Workbooks().Add().ActiveSheet().Cells(1, 1).SetValue(QStringLiteral("値"));
       }},
      {"result workbook",
       {"result.xlsx"},
       [](const QString& f) {
         TStreamWorkbook book(f + "/result.xlsx", QString(), true);
         book.Text(1, 1, QStringLiteral("値"), 0);
         book.Save();
       }},
  };
  for (const TWriter& w : writers) {
    SCOPED_TRACE(w.name);
    FullDisk disk;
    SCOPED_TRACE(disk.methodName());
    for (const QString& name : w.earlier) FullDisk::write(disk.path(name), kEarlier);
    if (w.prepare) w.prepare();
    disk.Fill();
    try {
      w.write(disk.folder());
      ADD_FAILURE() << "the write reported success";
    } catch (const Exception& e) {
      disk.Release();
      bool named = false;
      for (const QString& name : w.earlier) named = named || e.Message().contains(name);
      EXPECT_TRUE(named) << e.Message().toStdString();
    }
    for (const QString& name : w.earlier)
      EXPECT_EQ(FullDisk::read(disk.path(name)), kEarlier) << name.toStdString();
    QStringList expected = w.earlier;
    expected.sort();
    EXPECT_EQ(disk.entries(), expected);
  }
}

}  // namespace
}  // namespace tvxtest
