// The result-data frame's Excel output against the real server: both layouts with every title
// mode, a template with a sheet name and a start cell, values by field kind, chunked pastes, the
// data read again, the limits of the old format and the user's clipboard; the options dialog.
// Workbooks are read back with the automation's own reader and the independent one.
#include "frames/fxlssql.h"
#include "platform/excel/excel.h"
#include "platform/excel/xlsxmodel.h"
#include "platform/ui/application.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/waitcover.h"
#include "rdata_fixture.h"
#include "support/fulldisk.h"
#include "support/hardvalues.h"
#include "support/waitbudget.h"
#include "support/workbookreader.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace tvxtest {
namespace {

void typeFileName(QFileDialog* Dialog, const QString& Path) {
  ASSERT_NE(Dialog, nullptr);
  auto* edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(Path);
  QMetaObject::invokeMethod(Dialog, "accept");
}

// Runs Step in the program's event loop every few milliseconds, as the user's clicks come, until
// it returns true (true then; false after the test's wait limit). Work that a click starts there
// is a job, as it is in the program.
bool inEventLoop(const std::function<bool()>& Step) {
  QEventLoop loop;
  QTimer ticks;
  bool done = false;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
    if (done || !Step()) return;
    done = true;
    loop.quit();
  });
  ticks.start();
  QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
  loop.exec();
  return done;
}

QJsonObject inspectBook(const QString& Path) {
  QString error;
  const QJsonObject o = InspectXlsx(Path, &error);
  EXPECT_FALSE(o.isEmpty()) << error.toStdString();
  EXPECT_EQ(o.value("problems").toArray(), QJsonArray()) << Path.toStdString();
  return o;
}

QJsonObject sheetNamed(const QJsonObject& Book, const QString& Name) {
  for (const QJsonValue& s : Book.value("sheets").toArray())
    if (s.toObject().value("name").toString() == Name) return s.toObject();
  ADD_FAILURE() << "no sheet " << Name.toStdString();
  return {};
}

QJsonObject cellOf(const QJsonObject& Sheet, const QString& Ref) {
  return Sheet.value("cells").toObject().value(Ref).toObject();
}

// The number format code of a cell as the independent reader sees it.
QString formatOf(const QJsonObject& Book, const QJsonObject& Cell) {
  const QJsonObject xf = Book.value("xfs").toArray().at(Cell.value("s").toInt()).toObject();
  const QString id = xf.value("numFmtId").toString();
  if (id == "0" || id.isEmpty()) return "General";
  if (id == "49") return "@";
  if (id == "14" || id == "22") return "date" + id;
  return Book.value("numFmts").toObject().value(id).toString();
}

class DataFrameExcel : public DataFrameTest {
 protected:
  void SetUp() override {
    DataFrameTest::SetUp();
    if (HasFailure()) return;
    AppOption.ExcelDialog = false;
    AppOption.ExcelExt = QStringLiteral(".XLSX");
    AppOption.ExcelDir = out();
    AppOption.ExcelSheet.clear();
    AppOption.ExcelForm.clear();
    AppOption.ExcelTop = 0;
    AppOption.ExcelLeft = 0;
    AppOption.ExcelMode = 0;
    AppOption.ExcelTitle = tmColumnName;
    AppOption.ExcelRefresh = false;
    AppOption.SleepTime = 0;
    QDir().mkpath(out());
  }

  static QString out() { return currentEnvironment().root() + "/out/"; }

  // One output through the options dialog with these settings.
  struct TRun {
    QString File = {};
    int Mode = 0;
    int Title = tmColumnName;
    int Column = 0;  // index of the start column
    QString Row = QStringLiteral("1");
    QString Sheet = {};
    QString Form = {};
    bool Refresh = false;
  };
  void output(const TRun& Run) {
    whenModal([&](QWidget* dialog) {
      auto* form = qobject_cast<TfrmXlsSQL*>(dialog);
      ASSERT_NE(form, nullptr);
      form->txtSaveFile->setText(Run.File);
      form->rdoExcel->SetItemIndex(Run.Mode);
      form->rdoExcelTitle->SetItemIndex(Run.Title);
      form->cmbColumn->setCurrentIndex(Run.Column);
      form->txtRow->setText(Run.Row);
      form->txtSheet->setText(Run.Sheet);
      form->txtFormFile->setText(Run.Form);
      form->chkRefresh->setChecked(Run.Refresh);
      form->btnOk->click();
    });
    frame->btnExcelClick();
  }

  // The frame over app.items in an editor named Name; the table editor has a column grid whose
  // comment column names two columns.
  void showItems(const QString& Name = QStringLiteral("frmTable")) {
    makeHost(Name);
    auto* grid = new TqoStringGrid(host.get());
    grid->setObjectName(QStringLiteral("grdColumn"));
    grid->SetColCount(7);
    grid->SetRowCount(4);
    grid->SetCells(1, 1, QStringLiteral("id"));
    grid->SetCells(6, 1, QStringLiteral("番号"));
    grid->SetCells(1, 2, QStringLiteral("name"));
    grid->SetCells(1, 3, QStringLiteral("note"));
    grid->SetCells(6, 3, QStringLiteral("備考"));
    grid->hide();
    show("SELECT id, name, note, price, qty, born, stamp, pic FROM app.items ORDER BY id");
  }
};

// Both layouts with every title mode, from a start cell other than A1: the titles in the first
// row (column) of the block, the records after them, each value in the form its kind asks for.
TEST_F(DataFrameExcel, LayoutsAndTitleModesPlaceTitlesAndRecordsFromTheStartCell) {
  showItems();
  ScriptedPrompts prompts;
  const struct {
    int mode;
    int title;
    QStringList titles;  // of id, name, note
  } cases[] = {
      {0, tmColumnName, {"id", "name", "note"}},
      {0, tmComment, {"番号", "name", "備考"}},
      {0, tmNone, {}},
      {1, tmColumnName, {"id", "name", "note"}},
      {1, tmComment, {"番号", "name", "備考"}},
      {1, tmNone, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("mode %1 title %2").arg(c.mode).arg(c.title).toStdString());
    const QString file = out() + QString("layout%1.xlsx").arg(++n);
    prompts.answer(IDOK);
    // Start cell C3: column index 2, row 3.
    output({.File = file, .Mode = c.mode, .Title = c.title, .Column = 2, .Row = "3"});
    ASSERT_EQ(prompts.asked().last().Text, "ファイルに出力しました。");
    EXPECT_EQ(AppOption.ExcelMode, c.mode);
    EXPECT_EQ(AppOption.ExcelLeft, 2);
    EXPECT_EQ(AppOption.ExcelTop, 2);

    // Sheet position of field f (0-based) of record k (0-based; -1 for the title).
    const bool vertical = c.mode == 0;
    const int first = c.title == tmNone ? 0 : 1;
    auto at = [&](int f, int k) {
      const int row = vertical ? 3 + first + k : 3 + f;
      const int col = vertical ? 3 + f : 3 + first + k;
      return std::pair<int, int>{row, col};
    };
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorksheet sheet = excel.Workbooks().Open(file).ActiveSheet();
    auto value = [&](int f, int k) {
      const auto [row, col] = at(f, k);
      return sheet.Cells(row, col).Value();
    };
    for (int f = 0; f < c.titles.size(); ++f) EXPECT_EQ(value(f, -1).toString(), c.titles[f]);
    if (c.title == tmNone) {
      // Nothing before the first record.
      EXPECT_EQ(value(0, 0).toDouble(), 1);
      EXPECT_FALSE(sheet.Cells(vertical ? 2 : 3, vertical ? 3 : 2).Value().isValid());
    }
    // Record 1 and record 3 by field kind.
    EXPECT_EQ(value(0, 0).typeId(), QMetaType::Double);
    EXPECT_EQ(value(0, 2).toDouble(), 3);
    EXPECT_EQ(value(1, 0).toString(), "東京");
    EXPECT_EQ(value(2, 2).toString(), "一行目\r\n二行目");  // the line end as it is
    EXPECT_EQ(value(2, 3).toString(), "タブ\tあり");
    EXPECT_EQ(value(2, 4).toString(), "say \"hi\"");
    EXPECT_EQ(value(3, 0).toDouble(), 1200.5);
    EXPECT_FALSE(value(4, 2).isValid());  // NULL
    EXPECT_EQ(value(5, 0).toDate(), QDate(2024, 1, 31));
    EXPECT_EQ(value(6, 0).toDateTime().toString("yyyy-MM-dd HH:mm:ss"), "2024-01-31 12:34:56");
    EXPECT_FALSE(value(7, 0).isValid());           // NULL bytea
    EXPECT_EQ(value(7, 1).toString(), "\\x00ff");  // bytea as its hex text
    // Nothing after the last record or beside the last field.
    EXPECT_FALSE(value(0, 5).isValid());
    EXPECT_FALSE(value(8, 0).isValid());
    excel.Quit();

    // The independent reader: texts as texts in text-formatted columns (rows), numbers as
    // numbers, dates with a date format.
    const QJsonObject book = inspectBook(file);
    const QJsonObject s = book.value("sheets").toArray().at(0).toObject();
    auto ref = [&](int f, int k) {
      const auto [row, col] = at(f, k);
      return xlsx::CellName(row, col);
    };
    // Texts are strings: inline in a workbook written row after row, shared otherwise.
    EXPECT_EQ(cellOf(s, ref(1, 1)).value("t").toString(), vertical ? "inlineStr" : "s");
    EXPECT_EQ(formatOf(book, cellOf(s, ref(1, 1))), "@");
    EXPECT_EQ(cellOf(s, ref(3, 1)).value("t").toString(), "n");
    EXPECT_EQ(cellOf(s, ref(3, 1)).value("v").toString(), "980");
    EXPECT_EQ(formatOf(book, cellOf(s, ref(3, 1))), "0.00");  // numeric(10,2) shows its scale
    EXPECT_EQ(formatOf(book, cellOf(s, ref(5, 0))), "yyyy/mm/dd");
    EXPECT_EQ(formatOf(book, cellOf(s, ref(6, 0))), "yyyy/mm/dd hh:mm:ss");
    if (c.title != tmNone) {
      EXPECT_EQ(cellOf(s, ref(1, -1)).value("v").toString(), c.titles[1]);
    }
  }
}

// A template with a named sheet and content around the block: the named sheet takes the data and
// keeps what lies beside it; a sheet name the template lacks becomes a new sheet of that name.
TEST_F(DataFrameExcel, TemplateSheetsAndStartCell) {
  const QString form = out() + "form.xlsx";
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorkbook book = excel.Workbooks().Add();
    TExcelWorksheet first = book.ActiveSheet();
    first.SetName("表紙");
    first.Cells(1, 1).SetValue(QStringLiteral("表紙の見出し"));
    book.Worksheets(1).CopyAfter(first);
    TExcelWorksheet data = excel.ActiveSheet();
    data.SetName("データ");
    data.Cells(1, 2).SetValue(QStringLiteral("一覧"));
    data.Cells(3, 4).SetValue(QStringLiteral("右の欄"));  // beside the block
    data.Cells(8, 2).SetValue(QStringLiteral("下の欄"));  // below the block
    first.Activate();
    excel.SetDisplayAlerts(false);
    book.SaveAs(form);
    excel.Quit();
  }
  makeHost(QStringLiteral("frmSQL"));
  show("SELECT id, name FROM app.items ORDER BY id", QStringLiteral("SQL"));
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);

  // Row 2, column B of the sheet "データ": titles in row 2, records in rows 3 to 7.
  output({.File = out() + "named.xlsx", .Column = 1, .Row = "2", .Sheet = "データ", .Form = form});
  output({.File = out() + "added.xlsx",
          .Mode = 1,
          .Title = tmNone,
          .Sheet = "新しいシート",
          .Form = form});
  EXPECT_EQ(AppOption.ExcelSheet, "新しいシート");
  EXPECT_EQ(AppOption.ExcelForm, form);

  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorkbook named = excel.Workbooks().Open(out() + "named.xlsx");
  EXPECT_EQ(named.WorksheetCount(), 2);
  EXPECT_EQ(named.ActiveSheet().Name(), "データ");
  TExcelWorksheet data = named.Worksheets("データ");
  EXPECT_EQ(data.Cells(1, 2).Value().toString(), "一覧");
  EXPECT_EQ(data.Cells(2, 2).Value().toString(), "id");
  EXPECT_EQ(data.Cells(2, 3).Value().toString(), "name");
  EXPECT_EQ(data.Cells(3, 3).Value().toString(), "東京");
  EXPECT_EQ(data.Cells(7, 2).Value().toDouble(), 5);
  EXPECT_EQ(data.Cells(3, 4).Value().toString(), "右の欄");
  EXPECT_EQ(data.Cells(8, 2).Value().toString(), "下の欄");
  EXPECT_EQ(named.Worksheets("表紙").Cells(1, 1).Value().toString(), "表紙の見出し");

  TExcelWorkbook added = excel.Workbooks().Open(out() + "added.xlsx");
  EXPECT_EQ(added.WorksheetCount(), 3);
  EXPECT_EQ(added.ActiveSheet().Name(), "新しいシート");
  // Transposed without titles: record k in column k, fields down from row 1.
  EXPECT_EQ(added.ActiveSheet().Cells(1, 1).Value().toDouble(), 1);
  EXPECT_EQ(added.ActiveSheet().Cells(2, 5).Value().toString(), "福岡");
  EXPECT_FALSE(added.ActiveSheet().Cells(3, 1).Value().isValid());
  excel.Quit();

  const QJsonObject book = inspectBook(out() + "added.xlsx");
  QStringList names;
  for (const QJsonValue& s : book.value("sheets").toArray())
    names << s.toObject().value("name").toString();
  EXPECT_EQ(names, (QStringList{"新しいシート", "表紙", "データ"}));
  EXPECT_EQ(cellOf(sheetNamed(book, "新しいシート"), "E2").value("v").toString(), "福岡");
}

// A result larger than one paste chunk arrives whole, record after record; the user's clipboard
// comes back after the output and after a failure.
TEST_F(DataFrameExcel, LargeResultsAndTheUsersClipboard) {
  makeHost(QStringLiteral("frmSQL"));
  show("SELECT n, repeat('あ', 3000) || n AS t FROM generate_series(1, 50) n",
       QStringLiteral("SQL"));
  auto* kept = new QMimeData;
  kept->setText(QStringLiteral("ユーザーの文"));
  kept->setData(QStringLiteral("application/x-tarvenix-test"), QByteArray("\x01\x02", 2));
  QApplication::clipboard()->setMimeData(kept);

  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  output({.File = out() + "large.xlsx"});
  EXPECT_EQ(QApplication::clipboard()->text(), "ユーザーの文");
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("application/x-tarvenix-test"),
            QByteArray("\x01\x02", 2));
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorksheet sheet = excel.Workbooks().Open(out() + "large.xlsx").ActiveSheet();
    for (int n = 1; n <= 50; ++n) {
      ASSERT_EQ(sheet.Cells(n + 1, 1).Value().toDouble(), n);
      ASSERT_EQ(sheet.Cells(n + 1, 2).Value().toString(),
                QString(3000, u'あ') + QString::number(n));
    }
    EXPECT_FALSE(sheet.Cells(52, 1).Value().isValid());
    excel.Quit();
  }

  // A template that is no workbook: the output fails with the reader's message, the clipboard
  // is the user's again and no target file appears.
  QFile broken(out() + "broken.xlsx");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a workbook");
  broken.close();
  try {
    output({.File = out() + "failed.xlsx", .Form = out() + "broken.xlsx"});
    ADD_FAILURE() << "the output did not fail";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("broken.xlsx")) << e.Message().toStdString();
  }
  EXPECT_EQ(QApplication::clipboard()->text(), "ユーザーの文");
  EXPECT_FALSE(QFile::exists(out() + "failed.xlsx"));
}

// A closed result is read again through the owner; the refresh option reads it again anyway;
// an owner that shows nothing gets the warning and no file.
TEST_F(DataFrameExcel, DataReadAgainThroughTheOwner) {
  makeHost(QStringLiteral("frmTable"));
  host->onReload = [this] {
    show("SELECT id, name FROM app.items WHERE id <= " + QString::number(host->reloads));
  };
  frame->SetSQL(QStringLiteral("SELECT id FROM app.items"));
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);

  output({.File = out() + "reloaded.xlsx"});
  EXPECT_EQ(host->reloads, 1);
  // The refresh box is there while a result is shown; checked, the data are read again.
  output({.File = out() + "refreshed.xlsx", .Refresh = true});
  EXPECT_EQ(host->reloads, 2);
  EXPECT_TRUE(AppOption.ExcelRefresh);
  TExcelApplication excel = TExcelApplication::Create();
  EXPECT_EQ(excel.Workbooks().Open(out() + "reloaded.xlsx").ActiveSheet().Cells(3, 1).Value(),
            QVariant());
  EXPECT_EQ(excel.Workbooks().Open(out() + "refreshed.xlsx").ActiveSheet().Cells(3, 1).Value(),
            QVariant(2.0));
  excel.Quit();

  host->onReload = [] {};
  frame->qryData->Close();
  prompts.answer(IDOK);
  output({.File = out() + "nothing.xlsx"});
  EXPECT_EQ(prompts.asked().last().Text, "SQL が結果を返しませんでした。");
  EXPECT_EQ(prompts.asked().last().Flags, MB_OK | MB_ICONWARNING);
  EXPECT_FALSE(QFile::exists(out() + "nothing.xlsx"));
}

// The old format's column limit: 300 records across are refused for .XLS and written for .XLSX;
// the statement's parameters reach the count.
TEST_F(DataFrameExcel, OldFormatLimitsOfTheTransposedLayout) {
  makeHost(QStringLiteral("frmSQL"));
  show("SELECT n FROM generate_series(1, 300) n", QStringLiteral("SQL"));
  ScriptedPrompts prompts;
  AppOption.ExcelExt = QStringLiteral(".XLS");
  prompts.answer(IDOK);
  output({.File = out() + "across.xls", .Mode = 1});
  EXPECT_EQ(prompts.asked().last().Text, "Excelの最大列数を超えているため、出力できません。");
  EXPECT_FALSE(QFile::exists(out() + "across.xls"));

  AppOption.ExcelExt = QStringLiteral(".XLSX");
  prompts.answer(IDOK);
  output({.File = out() + "across.xlsx", .Mode = 1, .Title = tmNone});
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(out() + "across.xlsx").ActiveSheet();
  EXPECT_EQ(sheet.Cells(1, 1).Value().toDouble(), 1);
  EXPECT_EQ(sheet.Cells(1, 300).Value().toDouble(), 300);
  EXPECT_FALSE(sheet.Cells(1, 301).Value().isValid());
  excel.Quit();
}

// With ExcelDialog on a plain save dialog asks for the file, proposing the table's name made
// unique in the Excel folder; the output starts at A1 with the titles.
TEST_F(DataFrameExcel, PlainSaveDialog) {
  showItems();
  AppOption.ExcelDialog = true;
  AppOption.ExcelTop = 5;
  AppOption.ExcelLeft = 3;
  QFile taken(out() + "app.items.XLSX");
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QString proposed;
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    EXPECT_TRUE(files->nameFilters().first().contains("*.xlsx"));
    EXPECT_EQ(files->nameFilters().last(), "すべてのファイル(*.*)");
    typeFileName(files, out() + "plain.xlsx");
  });
  frame->btnExcelClick();
  EXPECT_EQ(proposed, "app.items01.XLSX");
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(out() + "plain.xlsx").ActiveSheet();
  EXPECT_EQ(sheet.Cells(1, 1).Value().toString(), "id");
  EXPECT_EQ(sheet.Cells(2, 2).Value().toString(), "東京");
  excel.Quit();
}

// The options dialog: the start row's range, a missing template, an existing target, the
// extension of a chosen name; only the start button stores the options.
TEST_F(DataFrameExcel, OptionsDialogChecksItsValues) {
  AppOption.ExcelSheet = "S";
  AppOption.ExcelTop = 9;
  AppOption.ExcelLeft = 255;
  AppOption.ExcelTitle = tmNone;
  AppOption.ExcelMode = 1;
  AppOption.ExcelRefresh = true;
  ScriptedPrompts prompts;
  {
    TfrmXlsSQL form(nullptr);
    EXPECT_EQ(form.windowTitle(), "EXCEL出力(SQL結果)");
    EXPECT_EQ(form.txtRow->text(), "10");
    EXPECT_EQ(form.cmbColumn->count(), 256);
    EXPECT_EQ(form.cmbColumn->currentText(), "IV");
    EXPECT_EQ(form.cmbColumn->itemText(26), "AA");
    EXPECT_EQ(form.cmbColumn->itemText(52), "BA");
    EXPECT_EQ(form.rdoExcel->ItemIndex(), 1);
    EXPECT_EQ(form.rdoExcelTitle->ItemIndex(), 2);
    EXPECT_TRUE(form.chkRefresh->isChecked());
    EXPECT_EQ(form.txtSheet->text(), "S");
    form.show();
    form.grab().save("/tmp/frames_xlssql.png");

    // Cancel after editing changes nothing.
    form.txtSheet->setText("T");
    form.txtRow->setText("3");
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(AppOption.ExcelSheet, "S");
    EXPECT_EQ(AppOption.ExcelTop, 9);
  }

  const QString existing = out() + "there.xlsx";
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const struct {
    const char* row;
    QString form;
    QString target;
    int answer;  // of the overwrite question; 0 when none comes
    bool accepted;
    const char* message;
  } cases[] = {
      {"0", "", out() + "a.xlsx", 0, false, "行は 1 ～ 65536 の範囲で指定して下さい。"},
      {"65537", "", out() + "a.xlsx", 0, false, "行は 1 ～ 65536 の範囲で指定して下さい。"},
      {"", "", out() + "a.xlsx", 0, false, "行は 1 ～ 65536 の範囲で指定して下さい。"},
      {"65536", out() + "none.xlsx", out() + "a.xlsx", 0, false, ""},
      {"65536", "", existing, IDNO, false, ""},
      {"65536", "", existing, IDYES, true, ""},
      {"1", "", out() + "a.xlsx", 0, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.target.toStdString());
    TfrmXlsSQL form(nullptr);
    form.txtRow->setText(c.row);
    form.txtFormFile->setText(c.form);
    form.txtSaveFile->setText(c.target);
    form.txtSheet->setText("U");
    const qsizetype before = prompts.count();
    const bool asks = !c.accepted || c.answer;
    if (asks) prompts.answer(c.answer ? c.answer : IDOK);
    form.btnOkClick();
    ASSERT_EQ(prompts.count(), before + (asks ? 1 : 0));
    if (asks) {
      const TPrompt& p = prompts.asked().last();
      if (*c.message) {
        EXPECT_EQ(p.Text, c.message);
      }
      if (!c.form.isEmpty()) {
        EXPECT_EQ(p.Text, c.form + " が存在しません。");
      }
      if (c.answer) {
        EXPECT_EQ(p.Text, existing + " はすでに存在します。\r\n上書きしますか？");
        EXPECT_EQ(p.Flags, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
      }
    }
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(AppOption.ExcelSheet, c.accepted ? "U" : "S");
    if (c.accepted) {
      EXPECT_EQ(AppOption.ExcelTop, QString(c.row).toInt() - 1);
      EXPECT_EQ(AppOption.ExcelLeft, 255);
      AppOption.ExcelSheet = "S";
    }
  }

  // A chosen name gets the default extension unless it has a workbook's.
  const struct {
    const char* chosen;
    const char* expected;
  } names[] = {{"book.txt", "book.txt.XLSX"},
               {"book", "book.XLSX"},
               {"book.XLS", "book.XLS"},
               {"book.xlsx", "book.xlsx"}};
  for (const auto& n : names) {
    TfrmXlsSQL form(nullptr);
    form.txtSaveFile->setText(out() + "start.xlsx\\");
    whenModal([&](QWidget* d) { typeFileName(qobject_cast<QFileDialog*>(d), out() + n.chosen); });
    form.btnSaveFileClick();
    EXPECT_EQ(form.txtSaveFile->text(), out() + n.expected);
  }
}

// Every value of the shared table of hard values through the Excel output, read back by the
// independent reader the way each cell shows it and compared on the server with its source: a new
// workbook in both layouts and a template's sheet from C4. Everything arrives as it was (NULL and
// '' apart, CR LF kept, wide numbers, NaN and -0 as texts, date-times whole with their zone's
// offset in a summer-time zone, bytea, arrays, jsonb, enum, composite) but the 1 MB text, which is
// cut at the cell's 32,767 characters, as the closing message says.
TEST_F(DataFrameExcel, EveryHardValueReadsBackAsItWas) {
  exec(hardvalues::CreateSql("hv"));
  exec(hardvalues::CreateCopySql("hv", "arrived"));
  const QString form = out() + "hv_form.xlsx";
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorkbook book = excel.Workbooks().Add();
    book.ActiveSheet().SetName("データ");
    book.ActiveSheet().Cells(1, 1).SetValue(QStringLiteral("見出し"));
    excel.SetDisplayAlerts(false);
    book.SaveAs(form);
    excel.Quit();
  }
  makeHost(QStringLiteral("frmSQL"));
  connection()->dbsMain->ExecSQL(QStringLiteral("SET TimeZone = 'America/New_York'"));
  show("SELECT * FROM hv.hard_values ORDER BY id", QStringLiteral("SQL"));
  const int fieldCount = int(hardvalues::Columns().size()) + 2;
  const int txt = 2;  // the field of the texts

  const struct {
    const char* name;
    int mode;
    QString form;
    int column;  // start column index
    int row;     // start row
  } cases[] = {
      {"new workbook, one row per record", 0, {}, 0, 1},
      {"new workbook, one column per record", 1, {}, 0, 1},
      {"template's sheet, from C4", 0, form, 2, 4},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = out() + QString("hard%1.xlsx").arg(++n);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    output({.File = file,
            .Mode = c.mode,
            .Column = c.column,
            .Row = QString::number(c.row),
            .Sheet = c.form.isEmpty() ? QString() : QStringLiteral("データ"),
            .Form = c.form});
    // The cell of field f of record k (0-based) under the titles.
    auto at = [&](int f, int k) {
      return c.mode == 0 ? xlsx::CellName(c.row + 1 + k, c.column + 1 + f)
                         : xlsx::CellName(c.row + f, c.column + 2 + k);
    };
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text,
              "ファイルに出力しました。\r\nExcel のセルに入る 32,767 文字を超える値が 1 件あり、"
              "32,767 文字までを出力しました (最初のセル: " +
                  at(txt, hardvalues::kMegabyte - 1) + ")。");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONWARNING);

    const QJsonObject book = inspectBook(file);
    const QJsonObject sheet = c.form.isEmpty() ? book.value("sheets").toArray().at(0).toObject()
                                               : sheetNamed(book, "データ");
    if (!c.form.isEmpty()) {
      EXPECT_EQ(cellOf(sheet, "A1").value("v").toString(), "見出し");
    }
    // One column, one kind of cell: every column of numbers or date-times here holds a value no
    // spreadsheet number or date serial holds (beyond 15 digits, NaN, -0, microseconds, before
    // 1900), so each is the server's text throughout; Booleans and texts are their own.
    auto cell = [&](int id, const char* column) {
      int f = 2;
      while (std::string(hardvalues::Columns()[size_t(f - 2)].name) != column) ++f;
      return cellOf(sheet, at(f, id - 1));
    };
    const bool stream = c.form.isEmpty();
    const QString text = stream && c.mode == 0 ? "inlineStr" : "s";
    const struct {
      int id;
      const char* column;
      QString type;
      QString format;
    } kinds[] = {
        {hardvalues::kNull, "txt", "", ""},
        {hardvalues::kEmpty, "txt", stream ? "str" : "s", "@"},
        {hardvalues::kEmpty, "flag", "b", "General"},
        {hardvalues::kPlainNumber, "num", text, "General"},
        {hardvalues::kPlainNumber, "flt", text, "General"},
        {hardvalues::kWideNumber, "num", text, "General"},
        {hardvalues::kNegativeZero, "flt", text, "General"},
        {hardvalues::kMilliseconds, "tstz", text, "General"},
        {hardvalues::kMilliseconds, "ts", text, "General"},
        {hardvalues::kMilliseconds, "d", text, "General"},
        {hardvalues::kMilliseconds, "tm", text, "General"},
        {hardvalues::kMicroseconds, "tstz", text, "General"},
    };
    for (const auto& k : kinds) {
      const QJsonObject x = cell(k.id, k.column);
      EXPECT_EQ(x.value("t").toString(), k.type) << k.id << " " << k.column;
      if (!k.type.isEmpty()) {
        EXPECT_EQ(formatOf(book, x), k.format) << k.id << " " << k.column;
      }
    }

    std::vector<hardvalues::TextRow> rows;
    for (int k = 0; k < hardvalues::kRowCount; ++k) {
      hardvalues::TextRow row;
      for (int f = 0; f < fieldCount; ++f) {
        const std::optional<QString> text = CellText(book, cellOf(sheet, at(f, k)));
        row.push_back(text ? std::optional<std::string>(text->toStdString()) : std::nullopt);
      }
      rows.push_back(row);
    }
    exec("TRUNCATE hv.arrived");
    hardvalues::InsertTexts(observer(), "hv.arrived", rows);
    const auto differences = hardvalues::Compare(observer(), "hv.hard_values", "hv.arrived");
    ASSERT_EQ(differences.size(), 1u) << hardvalues::Describe(differences);
    EXPECT_EQ(differences[0].id, hardvalues::kMegabyte);
    EXPECT_EQ(differences[0].column, "txt");
    EXPECT_EQ(scalar("SELECT a.txt = left(s.txt, 32767) FROM hv.arrived a JOIN hv.hard_values s"
                     " USING (id) WHERE id = " +
                     std::to_string(hardvalues::kMegabyte)),
              "t");
  }
}

// A workbook that cannot be written (the disk is full) is reported with its file and reason;
// the earlier workbook of that name stays whole, and no file stays open, so that the space the
// output took is free again at once.
TEST_F(DataFrameExcel, AFailedOutputKeepsTheEarlierWorkbookAndNoFileOpen) {
  FullDisk disk;
  SCOPED_TRACE(disk.methodName());
  const QString file = disk.path("items.xlsx");
  const QByteArray earlier = QByteArray("an earlier workbook\n").repeated(500);
  FullDisk::write(file, earlier);
  showItems();
  disk.Fill();
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);           // the earlier file is to be replaced
  RunGuarded([&] { output({.File = file}); });  // as the button's click runs it
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_FALSE(prompts.asked()[1].Text.startsWith("ファイルに出力しました。"));
  EXPECT_TRUE(prompts.asked()[1].Text.contains(file)) << describe(prompts.asked()[1]);
  EXPECT_EQ(FullDisk::read(file), earlier);
  EXPECT_EQ(disk.entries(), QStringList{"items.xlsx"});
  EXPECT_EQ(disk.openFiles(), 0);
}

// One column, one kind of cell: a column is written as numbers or date serials only when every
// one of its values is one, so that sorting and filtering the sheet take the column as a whole.
// Timestamps of which a few have exactly three fractional digits and the rest six (as a payment
// table holds them) are the server's text throughout, not a few date serials among texts.
TEST_F(DataFrameExcel, EveryValueOfAColumnIsTheSameKindOfCell) {
  exec(R"SQL(
    CREATE TABLE app.payment (id int, paid timestamptz, booked timestamptz, amount numeric(5,2),
                              ref bigint, day date);
    INSERT INTO app.payment VALUES
      (1, '2007-02-15 22:25:46.996577+00', '2007-02-15 22:25:46+00',   5.99,  1,                 '2007-02-15'),
      (2, '2007-02-16 17:23:14.123+00',    '2007-02-16 17:23:14.5+00', 0.99,  12345678901234567, '2007-02-16'),
      (3, '2007-02-16 22:41:45.270711+00', NULL,                        NULL,  3,                 '1899-12-31');
  )SQL");
  makeHost(QStringLiteral("frmSQL"));
  connection()->dbsMain->ExecSQL(QStringLiteral("SET TimeZone = 'UTC'"));
  show("SELECT * FROM app.payment ORDER BY id", QStringLiteral("SQL"));
  const QString file = out() + "payment.xlsx";
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  output({.File = file});
  ASSERT_EQ(prompts.count(), 1);
  const QJsonObject book = inspectBook(file);
  const QJsonObject sheet = book.value("sheets").toArray().at(0).toObject();
  // The kind and number format of each column's cells, rows 2 to 4, "-" for no cell.
  auto column = [&](const char* letter) {
    QStringList kinds;
    for (int row = 2; row <= 4; ++row) {
      const QJsonObject cell = cellOf(sheet, letter + QString::number(row));
      kinds << (cell.isEmpty() ? "-" : cell.value("t").toString() + " " + formatOf(book, cell));
    }
    return kinds;
  };
  EXPECT_EQ(column("B"),
            QStringList({"inlineStr General", "inlineStr General", "inlineStr General"}));
  EXPECT_EQ(column("C"), QStringList({"n yyyy/mm/dd hh:mm:ss.000\"+00\"",
                                      "n yyyy/mm/dd hh:mm:ss.000\"+00\"", "-"}));
  EXPECT_EQ(column("D"), QStringList({"n 0.00", "n 0.00", "-"}));
  EXPECT_EQ(column("E"),
            QStringList({"inlineStr General", "inlineStr General", "inlineStr General"}));
  EXPECT_EQ(column("F"),
            QStringList({"inlineStr General", "inlineStr General", "inlineStr General"}));
  // Read back as each cell shows it, every value is the server's.
  EXPECT_EQ(CellText(book, cellOf(sheet, "B3")), "2007-02-16 17:23:14.123+00");
  EXPECT_EQ(CellText(book, cellOf(sheet, "C3")), "2007-02-16 17:23:14.500+00");
  EXPECT_EQ(CellText(book, cellOf(sheet, "E3")), "12345678901234567");
}

// An output the user stops while it writes, with Esc or the stop button of the window's veil,
// started as the user starts it (the button clicked, its work a job of the event loop): nothing
// is written under the target's name (an earlier file of that name stays byte for byte, no
// temporary file is left beside it), and the message says that the output was stopped, not that
// it was written.
TEST_F(DataFrameExcel, AStoppedOutputLeavesNoFileAndSaysSo) {
  makeHost(QStringLiteral("frmSQL"));
  show("SELECT n, pg_catalog.md5(n::text) AS code FROM pg_catalog.generate_series(1, 300000) n",
       QStringLiteral("SQL"));
  // Every row read before: the output's own work is what is stopped.
  QTest::mouseClick(frame->btnLast, Qt::LeftButton);
  ASSERT_EQ(q()->RecordCount(), 300000);
  const QString folder = out() + "stopped/";
  QDir().mkpath(folder);
  const QByteArray earlier = QByteArray("the workbook of yesterday\n").repeated(100);
  const struct {
    const char* file;
    bool earlierFile;
    bool escape;  // else the veil's stop button
    QString said;
  } cases[] = {
      {"new.xlsx", false, true,
       "ファイルへの出力を中断しました。" + QDir::toNativeSeparators(folder) +
           "new.xlsx は作成していません。"},
      {"kept.xlsx", true, false,
       "ファイルへの出力を中断しました。" + QDir::toNativeSeparators(folder) +
           "kept.xlsx は以前の内容のままです。"},
  };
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
    ScriptedPrompts prompts;
    if (c.earlierFile) prompts.answer(IDYES);  // replace it
    prompts.answer(IDOK);
    whenModal([&](QWidget* dialog) {
      auto* form = qobject_cast<TfrmXlsSQL*>(dialog);
      ASSERT_NE(form, nullptr);
      form->txtSaveFile->setText(file);
      form->btnOk->click();
    });
    const int asked = c.earlierFile ? 2 : 1;
    enum { Starting, Working, Stopped } step = Starting;
    const bool ended = inEventLoop([&] {
      switch (step) {
        case Starting:
          QTest::mouseClick(frame->btnExcel, Qt::LeftButton);
          step = Working;
          return false;
        case Working:
          // The window shows that it works: the user stops it there.
          if (auto* cover = dynamic_cast<TWaitCover*>(
                  host->findChild<QWidget*>(QStringLiteral("waitCover")))) {
            if (c.escape)
              QTest::keyClick(frame->grdData1, Qt::Key_Escape);
            else
              QTest::mouseClick(cover->StopButton(), Qt::LeftButton);
            step = Stopped;
          }
          return prompts.count() == asked;
        case Stopped:
          return prompts.count() == asked && jobs::Running() == 0;
      }
      return false;
    });
    ASSERT_TRUE(ended) << "the output never ended";
    ASSERT_EQ(step, Stopped) << "the output ended before it could be stopped";
    ASSERT_EQ(prompts.count(), asked);
    EXPECT_EQ(prompts.asked().last().Text, c.said);
    if (c.earlierFile)
      EXPECT_EQ(FullDisk::read(file), earlier);
    else
      EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
  }
  EXPECT_EQ(q()->RecNo(), 300000);  // the user's place is back
}

// A block that would reach past the sheet's last column is refused before anything is written.
TEST_F(DataFrameExcel, ABlockPastTheSheetIsRefused) {
  makeHost(QStringLiteral("frmSQL"));
  show("SELECT n FROM generate_series(1, 16200) n", QStringLiteral("SQL"));
  ScriptedPrompts prompts;

  // One column per record from column IV: 16,200 records and the titles do not fit.
  prompts.answer(IDOK);
  output({.File = out() + "past.xlsx", .Mode = 1, .Column = 255});
  EXPECT_EQ(prompts.asked().last().Text, "Excelの最大列数を超えているため、出力できません。");
  EXPECT_EQ(prompts.asked().last().Flags, MB_OK | MB_ICONWARNING);
  EXPECT_FALSE(QFile::exists(out() + "past.xlsx"));
  // From column A they do: the last record in the sheet's column 16,201.
  prompts.answer(IDOK);
  output({.File = out() + "across.xlsx", .Mode = 1});
  EXPECT_EQ(prompts.asked().last().Text, "ファイルに出力しました。");
  const QJsonObject across = inspectBook(out() + "across.xlsx");
  EXPECT_EQ(cellOf(across.value("sheets").toArray().at(0).toObject(), xlsx::CellName(1, 16201))
                .value("v")
                .toString(),
            "16200");
}

// The message of a machine without Excel, and every other failure passed on.
TEST(ExcelOutput, MissingExcelIsAWarningOtherFailuresTravelOn) {
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  for (const char* text : {"クラス: 無効なクラス文字列です", "無効なｸﾗｽ文字列です。"})
    RunExcelOutput([&] { throw Exception(QString::fromUtf8(text)); });
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "Microsoft Excel が必要です。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONWARNING);
  EXPECT_THROW(RunExcelOutput([] { throw Exception(QStringLiteral("ディスクがいっぱいです")); }),
               Exception);
}

}  // namespace
}  // namespace tvxtest
