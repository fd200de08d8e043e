// Every hard value through the SQL window's result as a user moves it: the result grid's record
// copy pasted into another table's result, and the result's Excel output read back by the
// independent reader; each arrived value compared with its source on the server.
#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/fxlssql.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "platform/excel/xlsxmodel.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_options.h"
#include "sqltools/fsql.h"
#include "sqltools_fixture.h"
#include "support/hardvalues.h"
#include "support/prompts.h"
#include "support/workbookreader.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

namespace tvxtest {
namespace {

class SqlWindowValues : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    observer().exec(hardvalues::CreateSql("hv") + hardvalues::CreateCopySql("hv", "pasted") +
                    hardvalues::CreateCopySql("hv", "arrived"));
    AppOption.SQLBuf = 0;
    window = static_cast<TfrmSQL*>(TfrmSQL::Create(form));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Edit mode, so that the result of the copy's table takes the paste.
    window->fraData->btnUpdate->setChecked(true);
  }

  void run(const QString& text) {
    window->txtSQL->Lines().SetText(text);
    window->actExecExecute(nullptr);
    QApplication::processEvents();
  }

  TqoDBGridV* grid() const { return window->fraData->grdData1; }
  void click(int Col, int Row, Qt::KeyboardModifiers Mods = {}) {
    QApplication::setActiveWindow(window);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Mods,
                      grid()->CellRect(Col, Row).center());
  }

  std::vector<hardvalues::Difference> compare(const std::string& copy) const {
    return hardvalues::Compare(observer(), "hv.hard_values", copy);
  }

  TfrmSQL* window = nullptr;
};

// The result grid's records copied (a click on the first record's indicator, Shift+Down to the
// last, the record menu's copy) and pasted into the result over an empty table of the same
// columns: every value arrives as it was.
TEST_F(SqlWindowValues, ResultRecordsCopiedAndPastedKeepEveryValue) {
  run("select * from hv.hard_values order by id");
  TFDQuery* q = window->fraData->qryData;
  ASSERT_EQ(q->RecordCount(), hardvalues::kRowCount);
  click(0, 1);
  for (int i = 1; i < hardvalues::kRowCount; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(grid()->SelectedRows()->Count(), hardvalues::kRowCount);
  window->fraData->mnuCopy->trigger();

  run("select * from hv.pasted");
  click(1, 1);
  ScriptedPrompts failures;
  window->fraData->mnuPaste->trigger();
  ASSERT_EQ(failures.count(), 0) << failures.asked().value(0).Text.toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  const auto differences = compare("hv.pasted");
  EXPECT_TRUE(differences.empty()) << hardvalues::Describe(differences);
}

// The result's Excel output through its options dialog, read back the way each cell shows it:
// every value arrives as it was but the 1 MB text, cut at the cell's 32,767 characters as the
// closing message says.
TEST_F(SqlWindowValues, ResultWrittenToAWorkbookReadsBackAsItWas) {
  AppOption.ExcelDialog = false;
  AppOption.ExcelMode = 0;
  AppOption.ExcelTitle = tmColumnName;
  AppOption.ExcelRefresh = false;
  AppOption.ExcelForm.clear();
  AppOption.ExcelSheet.clear();
  AppOption.ExcelTop = 0;
  AppOption.ExcelLeft = 0;
  run("select * from hv.hard_values order by id");
  const QString file = QDir::tempPath() + QString("/tvx_sqlwindow_%1.xlsx").arg(getpid());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  whenModal([&](QWidget* dialog) {
    auto* options = qobject_cast<TfrmXlsSQL*>(dialog);
    ASSERT_NE(options, nullptr);
    options->txtSaveFile->setText(file);
    options->btnOk->click();
  });
  window->fraData->btnExcelClick();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.startsWith("ファイルに出力しました。"));
  EXPECT_TRUE(prompts.asked()[0].Text.contains(
      "32,767 文字を超える値が 1 件あり、32,767 文字までを出力しました (最初のセル: C" +
      QString::number(hardvalues::kMegabyte + 1) + ")"))
      << prompts.asked()[0].Text.toStdString();

  QString error;
  const QJsonObject book = InspectXlsx(file, &error);
  QFile::remove(file);
  ASSERT_FALSE(book.isEmpty()) << error.toStdString();
  EXPECT_EQ(book.value("problems").toArray(), QJsonArray());
  const QJsonObject cells =
      book.value("sheets").toArray().at(0).toObject().value("cells").toObject();
  // The titles, then one row per record.
  EXPECT_EQ(cells.value("C1").toObject().value("v").toString(), "txt");
  std::vector<hardvalues::TextRow> rows;
  const int fields = int(hardvalues::Columns().size()) + 2;
  for (int k = 0; k < hardvalues::kRowCount; ++k) {
    hardvalues::TextRow row;
    for (int f = 0; f < fields; ++f) {
      const auto text = CellText(book, cells.value(xlsx::CellName(k + 2, f + 1)).toObject());
      row.push_back(text ? std::optional<std::string>(text->toStdString()) : std::nullopt);
    }
    rows.push_back(row);
  }
  hardvalues::InsertTexts(observer(), "hv.arrived", rows);
  const auto differences = compare("hv.arrived");
  ASSERT_EQ(differences.size(), 1u) << hardvalues::Describe(differences);
  EXPECT_EQ(differences[0].id, hardvalues::kMegabyte);
  EXPECT_EQ(differences[0].column, "txt");
}

}  // namespace
}  // namespace tvxtest
