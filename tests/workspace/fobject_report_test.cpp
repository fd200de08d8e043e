// The report menus of a connection window against a real server: the object-list report after
// its save dialog, a workbook with a sheet per table or view, a workbook per object in a folder.
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/countingselection.h"
#include "support/fulldisk.h"
#include "support/prompts.h"
#include "support/workbookreader.h"
#include "workspace/usercmd.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace tvxtest {
namespace {

const char* const kFixture = R"SQL(
  CREATE SCHEMA app;
  CREATE TABLE app.orders (id int);
  CREATE TABLE app.lines (id int);
  CREATE VIEW app.v_orders AS SELECT id FROM app.orders;
  CREATE MATERIALIZED VIEW app.m_orders AS SELECT id FROM app.orders;
  CREATE FUNCTION app.calc() RETURNS int LANGUAGE sql AS 'SELECT 1';
)SQL";

// Answers the next file dialog with Path, or cancels it; records what it proposed.
void answerFileDialog(const QString& path, QString* proposed = nullptr) {
  whenModal([path, proposed](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    if (proposed)
      *proposed =
          files->directory().absoluteFilePath(files->selectedFiles().value(0).section('/', -1));
    if (path.isEmpty()) return files->reject();
    // Typed as the user would: the whole path into the name box.
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(files)->accept();  // the file dialog's own accept
  });
}

class Reports : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    observer().exec(kFixture);
    AppOption.TreeData = false;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.ExcelDir = currentEnvironment().root() + "/excel/";
    QDir().mkpath(AppOption.ExcelDir);
    QDir().mkpath(out(QString()));
    // A definition of the object list (no template: a new workbook) and two of tables and views.
    QDir().mkpath(ReportFolder());
    writeDefinition("オブジェクト一覧", R"(<QODOC QODOC-VERSION="2">
      <XLSDEF BODYTOP="5" BODYCOUNT="30" OUTPUTTYPE="0" TYPE="OBJECT">
       <HEADER NAME="OBJECTTYPE" ROW="2" COL="3"/>
       <BODY NAME="OBJECTNAME" ROW="1" COL="2"/>
      </XLSDEF></QODOC>)");
    writeDefinition("定義書",
                    R"(<QODOC QODOC-VERSION="2"><XLSDEF TYPE="TABLE" OUTPUTTYPE="1"/></QODOC>)");
    writeDefinition("個別",
                    R"(<QODOC QODOC-VERSION="2"><XLSDEF TYPE="TABLE" OUTPUTTYPE="0"/></QODOC>)");
    main->SetReportList();
    form = connect("app");
    // The database node lists every kind with owner and comment.
    form->lstTree->SetSelected(form->lstTree->Nodes().front());
    if (form->lstObject->ItemCount() == 0) form->ShowObject(false);
    ASSERT_GT(form->lstObject->ItemCount(), 0);
  }

  void writeDefinition(const QString& name, const QByteArray& xml) {
    QFile f(ReportFolder() + name + ".def");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
  }

  QAction* report(const QString& name) {
    form->mnuObjectClick();
    for (QAction* item : form->mnuReport->actions())
      if (item->text() == name) return item;
    ADD_FAILURE() << "no report " << name.toStdString();
    return nullptr;
  }

  void select(const QStringList& captions) {
    form->lstObject->clearSelection();
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      if (captions.contains(form->lstObject->Item(i)->Caption()))
        form->lstObject->Item(i)->SetSelected(true);
    ASSERT_EQ(form->lstObject->SelCount(), captions.size());
  }

  QJsonObject inspect(const QString& path) {
    QString error;
    const QJsonObject book = InspectXlsx(path, &error);
    EXPECT_FALSE(book.isEmpty()) << error.toStdString();
    return book;
  }

  QString out(const QString& name) const { return currentEnvironment().root() + "/out/" + name; }

  TfrmObject* form = nullptr;
};

TEST_F(Reports, ObjectListReportAfterItsSaveDialog) {
  QAction* item = report("オブジェクト一覧");
  ASSERT_TRUE(item->isEnabled());
  select({"orders", "v_orders"});

  // Cancelled: nothing is written, nothing said, the selection stays.
  ScriptedPrompts prompts;
  QString proposed;
  answerFileDialog(QString(), &proposed);
  item->trigger();
  EXPECT_EQ(proposed, AppOption.ExcelDir + "オブジェクト一覧.xlsx");
  EXPECT_EQ(form->lstObject->SelCount(), 2);

  const QString file = out("一覧.xlsx");
  answerFileDialog(file);
  prompts.answer(IDOK);
  item->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクト一覧 の出力が完了しました。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Information);
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(form->lstObject->SelCount(), 0);
  // The next report proposes the folder of this one.
  EXPECT_EQ(AppOption.ExcelDir, currentEnvironment().root() + "/out/");
}

TEST_F(Reports, SheetPerTableOrViewInTheOrderOfTheRows) {
  // Without the report writers of tables and views the report cannot run.
  EXPECT_FALSE(report("定義書")->isEnabled());
  EXPECT_FALSE(report("個別")->isEnabled());
  QStringList failing;
  auto sheetWriter = [&failing](TfrmObject*, const QString& rep, const QString& schema,
                                const QString& name, const QVariant& sheet) {
    if (failing.contains(name)) throw Exception("書けません");
    sheet.value<TExcelWorksheet>().Cells(1, 1).SetValue(rep + ":" + schema + "." + name);
  };
  Neighbours.frmTable.GetExcelSheet = sheetWriter;
  Neighbours.frmView.GetExcelSheet = sheetWriter;
  main->SetReportList();
  QAction* item = report("定義書");
  ASSERT_TRUE(item->isEnabled());

  select({"lines", "orders", "v_orders", "m_orders", "calc"});
  failing = {"orders"};  // one object that fails leaves the others
  const QString file = out("定義書.xlsx");
  ScriptedPrompts prompts;
  answerFileDialog(file);
  prompts.answer(IDOK);
  item->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "定義書 の出力が完了しました。");
  EXPECT_EQ(form->lstObject->SelCount(), 0);  // materialized view and function included

  const QJsonObject book = inspect(file);
  QStringList sheets;
  for (const QJsonValue& s : book.value("sheets").toArray()) {
    const QJsonObject sheet = s.toObject();
    sheets << sheet.value("name").toString() + "=" +
                  sheet.value("cells").toObject().value("A1").toObject().value("v").toString();
  }
  EXPECT_EQ(sheets, (QStringList{"app.lines=定義書:app.lines",
                                 "app.orders=", "app.v_orders=定義書:app.v_orders"}));

  // Nothing to write: no workbook and no completion.
  select({"calc"});
  const QString none = out("none.xlsx");
  answerFileDialog(none);
  item->trigger();
  EXPECT_FALSE(QFile::exists(none));
  EXPECT_EQ(prompts.count(), 1);
}

// A report the user stops with Esc while it writes (the object list: as it starts; the sheets
// of the tables: once the first sheet is written) writes nothing under the chosen name: an
// earlier file of that name stays byte for byte, none is made where there was none, nothing is
// left beside it, and the user is told that it was stopped, not that it was done.
TEST_F(Reports, AStoppedReportWritesNoFileAndSaysSo) {
  auto pressEsc = [this] {
    QCoreApplication::postEvent(form->lstObject,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  Neighbours.frmTable.GetExcelSheet = [&pressEsc](TfrmObject*, const QString&,
                                                  const QString& schema, const QString& name,
                                                  const QVariant& sheet) {
    sheet.value<TExcelWorksheet>().Cells(1, 1).SetValue(schema + "." + name);
    pressEsc();
  };
  main->SetReportList();
  const QByteArray earlier = QByteArray("the report of yesterday\n").repeated(50);
  const struct {
    const char* report;
    const char* file;
    bool earlierFile;
  } cases[] = {
      {"オブジェクト一覧", "list-new.xlsx", false},
      {"オブジェクト一覧", "list-kept.xlsx", true},
      {"定義書", "sheets-new.xlsx", false},
      {"定義書", "sheets-kept.xlsx", true},
  };
  const QString folder = out("stopped/");
  QDir().mkpath(folder);
  QStringList files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = folder + c.file;
    if (c.earlierFile) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(earlier);
      files << c.file;
    }
    select({"lines", "orders", "v_orders"});
    ScriptedPrompts prompts;
    whenModal([&](QWidget* dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(chooser, nullptr);
      // The dialog's own question whether to replace the earlier file is not this test's.
      chooser->setOption(QFileDialog::DontConfirmOverwrite);
      chooser->findChild<QLineEdit*>("fileNameEdit")->setText(file);
      static_cast<QDialog*>(chooser)->accept();
      // The list report looks at Esc from its first record on.
      if (QString::fromUtf8(c.report) == "オブジェクト一覧") pressEsc();
    });
    prompts.answer(IDOK);
    report(QString::fromUtf8(c.report))->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text,
              QDir::toNativeSeparators(file) +
                  " への保存を中断しました。このファイルには書き込んでいません。");
    EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Information);
    if (c.earlierFile)
      EXPECT_EQ(FullDisk::read(file), earlier);
    else
      EXPECT_FALSE(QFile::exists(file));
    files.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
  }
}

TEST_F(Reports, WorkbookPerObjectInTheChosenFolder) {
  QStringList written;
  Neighbours.frmTable.GetExcelFile =
      [&written](TfrmObject*, const QString& rep, const QString& schema, const QString& name,
                 const QString& path) { written << rep + " " + path + schema + "." + name; };
  Neighbours.frmMView.GetExcelFile = Neighbours.frmTable.GetExcelFile;
  main->SetReportList();
  QAction* item = report("個別");
  ASSERT_TRUE(item->isEnabled());
  select({"orders", "v_orders", "m_orders"});
  const QString folder = out("books");
  QDir().mkpath(folder);
  ScriptedPrompts prompts;
  answerFileDialog(folder);
  prompts.answer(IDOK);
  item->trigger();
  // The view's writer is not part of the program: the view is passed over.
  written.sort();
  EXPECT_EQ(written,
            (QStringList{"個別 " + folder + "/app.m_orders", "個別 " + folder + "/app.orders"}));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(AppOption.ExcelDir, folder + "/");
  EXPECT_EQ(form->lstObject->SelCount(), 0);
}

TEST_F(Reports, EachObjectCostsTheSelectionTheSameAtTenTimesTheObjects) {
  // Both reports of an object each take the object's row out of the selection when done with
  // it. Rows picked one by one among others (as many ranges of the selection as rows) must cost
  // the same each at ten times the rows: about ten times the selection model's work, not a
  // hundred.
  observer().exec(
      "DO $$ BEGIN FOR i IN 1 .. 264 LOOP EXECUTE format('CREATE TABLE app.w%s (id int)', "
      "lpad(i::text, 3, '0')); END LOOP; END $$");
  Neighbours.frmTable.GetExcelFile = [](TfrmObject*, const QString&, const QString&, const QString&,
                                        const QString&) {};
  Neighbours.frmTable.GetExcelSheet = [](TfrmObject*, const QString&, const QString&,
                                         const QString&, const QVariant&) {};
  main->SetReportList();
  form->ShowObject(false);
  TqoListView* list = form->lstObject;
  auto* counting = CountSelectionOf(form);
  for (const QString& name : {QStringLiteral("個別"), QStringLiteral("定義書")}) {
    SCOPED_TRACE(name.toStdString());
    qint64 work[2] = {0, 0};
    for (const int n : {12, 120}) {
      // Every other one of the first 2n tables.
      ASSERT_EQ(PickEveryOtherW(list, n), n);
      ASSERT_EQ(list->SelCount(), n);
      counting->work = 0;
      ScriptedPrompts prompts;
      QDir().mkpath(out("books"));
      answerFileDialog(name == QStringLiteral("個別") ? out("books")
                                                      : out(name + QString::number(n) + ".xlsx"));
      prompts.answer(IDOK);
      report(name)->trigger();
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(list->SelCount(), 0);
      EXPECT_TRUE(counting->selectedRows(0).isEmpty());
      work[n == 12 ? 0 : 1] = counting->work;
    }
    EXPECT_LE(work[1], 10 * work[0]) << work[0] << " then " << work[1];
  }
}

}  // namespace
}  // namespace tvxtest
