// The report-definition editor and its files: what is written reads back exactly, the versions
// a reader accepts, names, renames, the checks before a write, the sections and their actions,
// the questions, the layout and the menu rebuild when it closes.
#include "admin/fxlssetup.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qoreg.h"
#include "workspace/frame_fixture.h"
#include "workspace/qoforms.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

namespace tvxtest {
namespace {

// Each test drives the real editor: it puts .def files into the report folder, hands show() a
// callback, and the callback works on the dialog through its own fields and actions. The dialog
// runs modally, so the callback has to end it with close(), done(0) or the exit action before the
// test can go on to check files, menu and prompts. The folder on disk is what successive sessions
// share, which is how a test writes in one session and reads back in the next. Answers to message
// boxes must be queued in ScriptedPrompts before the step that raises them.
class ReportDefinitions : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // mkpath succeeds when the folder already exists. It must be there before a test calls
    // write(), because QFile creates no missing directories.
    QDir().mkpath(TfrmXLSSetup::ReportFolder());
  }
  // The callback is registered first because ShowWindow comes back only after the dialog has
  // ended. static_cast checks nothing at run time, so the widget handed over must be the editor
  // itself.
  static void show(std::function<void(TfrmXLSSetup*)> act) {
    whenModal([act](QWidget* dialog) { act(static_cast<TfrmXLSSetup*>(dialog)); });
    TfrmXLSSetup::ShowWindow();
  }

  // The parts are simply joined, so ReportFolder() has to end with a slash.
  static QString path(const QString& name) { return TfrmXLSSetup::ReportFolder() + name + ".def"; }
  // WriteOnly truncates, so writing the same name again replaces the old definition. A failed
  // ASSERT leaves only this helper, not the calling test.
  static void write(const QString& name, const QByteArray& content) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // The marker keeps a file that cannot be opened apart from an empty one and shows up in the
  // failure text.
  static QByteArray read(const QString& name) {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Texts come in tab order, so an index found in this list can be passed straight to
  // setCurrentIndex.
  static QStringList tabs(const TfrmXLSSetup* f) {
    QStringList texts;
    for (int i = 0; i < f->tabReport->count(); ++i) texts << f->tabReport->tabText(i);
    return texts;
  }
  // A table definition with a header, a column and a constraint item.
  static void writeTable(const QString& name) {
    // BODYTOP and BODYCOUNT are above 0 so that a test can change one field and still pass the
    // checks before a write. In the grids ROW is column 0, COL is column 1 and the item's label is
    // column 2.
    write(name,
          "<QODOC QODOC-VERSION=\"2\"><XLSDEF XLSFILE=\"t.xlsx\" BODYTOP=\"5\" BODYCOUNT=\"1\" "
          "OUTPUTTYPE=\"1\" TYPE=\"TABLE\"><HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"2\"/>"
          "<BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"3\"/><BODY2 NAME=\"CONSTNAME\" ROW=\"1\" "
          "COL=\"4\"/></XLSDEF></QODOC>");
  }
  // Types Text into a cell the way the grid's editor hands it over.
  static void enter(TqoStringGrid* grid, int col, int row, const QString& text) {
    // Filling the empty last row makes the grid grow by a new empty one, so items must be entered
    // from row 1 downwards.
    grid->SetCells(col, row, text);
    grid->SetEditText(col, row, text);
  }
  // Setting the index from code does not raise the combo box's signal for a pick by the user, so
  // the handler is called here directly.
  static void chooseType(TfrmXLSSetup* f, int type) {
    f->cmbDataType->setCurrentIndex(type);
    f->cmbDataTypeSelect();
  }
  // The data rows of a grid (the empty last row left out).
  static QList<QStringList> rows(const TqoStringGrid* grid) {
    QList<QStringList> result;
    // Row 0 is skipped as well. With a RowCount of 4 this returns rows 1 and 2; with 2 it returns
    // an empty list.
    for (int r = 1; r < grid->RowCount() - 1; ++r) result << grid->Rows(r);
    return result;
  }

  // The reports of the main window's menu: what it was last rebuilt from.
  QStringList menu() const {
    QStringList names;
    for (const QAction* item : main->mnuReportMenu->actions()) {
      // Entries after the first separator are not reports.
      if (item->isSeparator()) break;
      names << item->text();
    }
    return names;
  }
};

TEST_F(ReportDefinitions, ADefinitionIsWrittenAsTheDocumentAndReadsBackExactly) {
  // Holds the characters an XML attribute cannot carry as they are. A raw line break in an
  // attribute is read back as a space, so the \r\n survives only if it is written as character
  // references.
  const QString xlsFile = "C:\\forms\\\"quoted\" & <odd>\r\nname.xlsx";
  show([&](TfrmXLSSetup* f) {
    EXPECT_EQ(f->windowTitle(), "レポート定義");
    // No definition yet: only "追加" starts one.
    EXPECT_TRUE(f->actAdd->isEnabled());
    EXPECT_FALSE(f->actDelete->isEnabled());
    f->actAdd->trigger();
    chooseType(f, TfrmXLSSetup::dtTable);
    EXPECT_EQ(f->txtName->text(), "テーブル定義");
    f->txtName->setText("TABLE_SHEET");
    f->txtXlsFile->setText(xlsFile);
    f->txtBodyTop->setText("7");
    f->txtBodyCount->setText("2");
    f->rdoOutputType->SetItemIndex(1);
    enter(f->grdHeaderCol, 0, 1, "1");
    enter(f->grdHeaderCol, 1, 1, "2");
    enter(f->grdHeaderCol, 2, 1, "テーブル名");
    enter(f->grdHeaderCol, 0, 2, "3");
    enter(f->grdHeaderCol, 1, 2, "4");
    enter(f->grdHeaderCol, 2, 2, "表領域名");
    enter(f->grdBodyCol1, 0, 1, "1");
    enter(f->grdBodyCol1, 1, 1, "1");
    enter(f->grdBodyCol1, 2, 1, "カラム名");
    enter(f->grdBodyCol1, 0, 2, "9");  // no item: neither checked nor written
    enter(f->grdBodyCol2, 0, 1, "2");
    enter(f->grdBodyCol2, 1, 1, "5");
    enter(f->grdBodyCol2, 2, 1, "制約・索引情報");
    EXPECT_TRUE(f->actOk->isEnabled());
    f->actOk->trigger();
    // Registering clears the changed state, which lets close() go through here without a question;
    // no answer is queued for one.
    EXPECT_FALSE(f->IsChanged());
    EXPECT_EQ(tabs(f), QStringList({"TABLE_SHEET"}));
    f->close();
  });
  const QByteArray written = read("TABLE_SHEET");
  // Compared as raw bytes: nothing, not even an XML declaration, may come before the root element.
  EXPECT_TRUE(written.startsWith("<QODOC QODOC-VERSION=\"2\">")) << written.toStdString();
  QDomDocument document;
  ASSERT_TRUE(document.setContent(written));
  const QDomElement definition = document.documentElement().firstChildElement("XLSDEF");
  EXPECT_EQ(definition.attribute("XLSFILE"), xlsFile);
  EXPECT_EQ(definition.attribute("BODYTOP"), "7");
  EXPECT_EQ(definition.attribute("BODYCOUNT"), "2");
  EXPECT_EQ(definition.attribute("OUTPUTTYPE"), "1");
  EXPECT_EQ(definition.attribute("TYPE"), "TABLE");
  QStringList items;
  // Items must follow section order, then grid row order. The labels shown in the grid are stored
  // as fixed names, for example 表領域名 as STORAGE, and the row holding only "9" must not appear.
  for (QDomElement e = definition.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    items << e.tagName() + " " + e.attribute("NAME") + " " + e.attribute("ROW") + " " +
                 e.attribute("COL");
  EXPECT_EQ(items, QStringList({"HEADER TABLENAME 1 2", "HEADER STORAGE 3 4", "BODY COLUMNNAME 1 1",
                                "BODY2 CONSTVALUE 2 5"}));

  show([&](TfrmXLSSetup* f) {
    EXPECT_EQ(f->txtName->text(), "TABLE_SHEET");
    EXPECT_EQ(f->txtXlsFile->text(), xlsFile);
    EXPECT_EQ(f->txtBodyTop->text(), "7");
    EXPECT_EQ(f->txtBodyCount->text(), "2");
    EXPECT_EQ(f->rdoOutputType->ItemIndex(), 1);
    EXPECT_EQ(f->cmbDataType->currentText(), "テーブル定義");
    EXPECT_EQ(rows(f->grdHeaderCol),
              QList<QStringList>({{"1", "2", "テーブル名"}, {"3", "4", "表領域名"}}));
    EXPECT_EQ(rows(f->grdBodyCol1), QList<QStringList>({{"1", "1", "カラム名"}}));
    EXPECT_EQ(rows(f->grdBodyCol2), QList<QStringList>({{"2", "5", "制約・索引情報"}}));
    EXPECT_FALSE(f->IsChanged());
    // Registered again unchanged, the file keeps every byte.
    f->txtBodyTop->setText("7");
    f->txtName->setText("TABLE_SHEET");
    enter(f->grdHeaderCol, 1, 1, "2");
    f->actOk->trigger();
    f->close();
  });
  EXPECT_EQ(read("TABLE_SHEET"), written);
  EXPECT_EQ(menu(), QStringList{"TABLE_SHEET"});  // rebuilt when the editor closed
}

TEST_F(ReportDefinitions, VersionsAboveTwoAndForeignFilesAreRefusedWhenLoaded) {
  struct TCase {
    const char* content;
    const char* message;  // none: accepted
  };
  // In turn: a version too high, no version, no QODOC root, broken XML, and "2.0", which must be
  // accepted just like "2".
  const TCase cases[] = {
      {"<QODOC QODOC-VERSION=\"3\"><XLSDEF TYPE=\"VIEW\"/></QODOC>",
       "このバージョンのファイルには対応していません。"},
      {"<QODOC><XLSDEF TYPE=\"VIEW\"/></QODOC>", "このバージョンのファイルには対応していません。"},
      {"<XLSDEF TYPE=\"VIEW\"/>", "このバージョンのファイルには対応していません。"},
      {"<QODOC QODOC-VERSION=\"2\"><XLSDEF TYPE=\"VIEW\"></QODOC>",
       "指定されたファイルの形式を認識できません。"},
      {"<QODOC QODOC-VERSION=\"2.0\"><XLSDEF TYPE=\"VIEW\"/></QODOC>", nullptr},
  };
  for (const TCase& c : cases) {
    write("ONE", c.content);
    // Created anew for each case so that count() covers this case alone. The answer is queued
    // before the editor opens because the message comes while the file is loaded.
    ScriptedPrompts prompts;
    if (c.message) prompts.answer(IDOK);
    show([&](TfrmXLSSetup* f) {
      EXPECT_EQ(tabs(f), QStringList({"ONE"})) << c.content;
      // A refused file keeps its tab, but no type is shown for it.
      EXPECT_EQ(f->cmbDataType->currentText(), c.message ? "" : "ビュー定義") << c.content;
      f->close();
    });
    // ASSERT rather than EXPECT, since the next check indexes the first prompt.
    ASSERT_EQ(prompts.count(), c.message ? 1 : 0) << c.content;
    if (c.message) {
      EXPECT_EQ(prompts.asked()[0].Text, QString::fromUtf8(c.message));
    }
  }
  EXPECT_EQ(menu(), QStringList{"ONE"});
}

TEST_F(ReportDefinitions, ANewDefinitionIsNamedAfterItsTypeAndTheTypeDecidesTheRest) {
  // Both the plain default name and the one with 1 are taken, so the new definition has to get 2.
  write("テーブル定義", "<QODOC QODOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\"/></QODOC>");
  write("テーブル定義1", "<QODOC QODOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\"/></QODOC>");
  show([&](TfrmXLSSetup* f) {
    f->actAdd->trigger();
    EXPECT_TRUE(f->IsChanged());
    // Only one new definition can be pending at a time.
    EXPECT_FALSE(f->actAdd->isEnabled());
    chooseType(f, TfrmXLSSetup::dtTable);
    EXPECT_EQ(f->txtName->text(), "テーブル定義2");
    EXPECT_TRUE(f->rdoOutputType->isEnabled());
    // An item without a position already counts as a data row, so the later check for empty
    // sections has something to lose.
    enter(f->grdHeaderCol, 2, 1, "スキーマ");
    enter(f->grdBodyCol2, 2, 1, "連番");
    // The pick lists offer the items of the type and section, in the table's order.
    QStringList items;
    f->grdBodyCol2->OnGetPickListitems(2, 1, items);
    EXPECT_EQ(items, QStringList({"連番", "制約・索引名", "制約・索引情報"}));
    // Another type empties every section; the object list has no second body section and no
    // output choice.
    chooseType(f, TfrmXLSSetup::dtObject);
    EXPECT_EQ(rows(f->grdHeaderCol), QList<QStringList>());
    EXPECT_EQ(rows(f->grdBodyCol2), QList<QStringList>());
    EXPECT_FALSE(f->rdoOutputType->isEnabled());
    // The list still holds the three table items from the call above, so the handler must clear it
    // and not just append.
    f->grdBodyCol2->OnGetPickListitems(2, 1, items);
    EXPECT_EQ(items, QStringList());
    f->grdHeaderCol->OnGetPickListitems(2, 1, items);
    EXPECT_EQ(items, QStringList({"オブジェクトタイプ", "スキーマ"}));
    // The name given stays.
    EXPECT_EQ(f->txtName->text(), "テーブル定義2");
    chooseType(f, TfrmXLSSetup::dtView);
    EXPECT_TRUE(f->rdoOutputType->isEnabled());
    f->grdHeaderCol->OnGetPickListitems(2, 1, items);
    EXPECT_EQ(items, QStringList({"スキーマ", "コメント", "参照", "被参照", "ビュー名", "DDL文"}));
    // Ends the dialog with the changes still pending; no answer is queued for a save question.
    f->done(0);
  });
}

// Each failing check warns and points at its field; a row without an item is not checked.
TEST_F(ReportDefinitions, ChecksBeforeAWriteNameTheFirstProblem) {
  ScriptedPrompts prompts;
  // One answer for each of the six refused writes below.
  for (int i = 0; i < 6; ++i) prompts.answer(IDOK);
  show([&](TfrmXLSSetup* f) {
    f->actAdd->trigger();
    f->actOk->trigger();  // no type
    chooseType(f, TfrmXLSSetup::dtTable);
    // Set after the type, because choosing a type fills in a default name. Blanks alone count as
    // no name.
    f->txtName->setText("  ");
    f->actOk->trigger();  // no name
    f->txtName->setText("CHECKED");
    f->actOk->trigger();  // 明細開始位置 0
    f->txtBodyTop->setText("3");
    f->actOk->trigger();  // 明細行数 0
    f->txtBodyCount->setText("1");
    enter(f->grdHeaderCol, 0, 1, "x");  // no item in this row: passed over
    enter(f->grdBodyCol1, 0, 1, "0");
    enter(f->grdBodyCol1, 1, 1, "1");
    enter(f->grdBodyCol1, 2, 1, "カラム名");
    f->actOk->trigger();  // 行 0
    // The grid's current cell is moved to the faulty value: column 0 for the row, and further down
    // column 1 for the column.
    EXPECT_EQ(f->grdBodyCol1->Row(), 1);
    EXPECT_EQ(f->grdBodyCol1->Col(), 0);
    enter(f->grdBodyCol1, 0, 1, "2");
    enter(f->grdBodyCol1, 1, 1, "-1");
    f->actOk->trigger();  // 桁 -1
    EXPECT_EQ(f->grdBodyCol1->Col(), 1);
    EXPECT_FALSE(QFile::exists(path("CHECKED")));
    f->done(0);
  });
  QStringList texts;
  for (const TPrompt& p : prompts.asked()) texts << p.Text;
  // The row message comes three times: for the start position 0, the line count 0 and the item's
  // row 0. Only the last attempt, with -1, gets the column message.
  EXPECT_EQ(texts, QStringList({"定義タイプを入力して下さい。", "Excel定義名を入力して下さい。",
                                "行の指定が無効です。", "行の指定が無効です。",
                                "行の指定が無効です。", "桁の指定が無効です。"}));
}

TEST_F(ReportDefinitions, ARenameLeavesOneFileAndAnUnknownItemBecomesTheObjectList) {
  writeTable("OLD");
  write("ODD",
        "<QODOC QODOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"1\" BODYCOUNT=\"1\">"
        "<HEADER NAME=\"NOSUCH\" ROW=\"1\" COL=\"1\"/></XLSDEF></QODOC>");
  show([&](TfrmXLSSetup* f) {
    ASSERT_EQ(tabs(f).size(), 2);
    // The tab is looked up by name, so the test does not depend on where a renamed definition ends
    // up.
    f->tabReport->setCurrentIndex(int(tabs(f).indexOf("OLD")));
    f->txtName->setText("NEW");
    f->actOk->trigger();
    EXPECT_EQ(tabs(f).count("NEW"), 1);
    EXPECT_FALSE(tabs(f).contains("OLD"));
    // Only the letter case, or blanks at the ends: still one file.
    f->tabReport->setCurrentIndex(int(tabs(f).indexOf("NEW")));
    // The blanks are trimmed and the new case is kept. Old and new name differ only in case here,
    // so removing the old file must not take the newly written one with it.
    f->txtName->setText(" New ");
    f->actOk->trigger();
    EXPECT_EQ(tabs(f).filter("new", Qt::CaseInsensitive), QStringList({"New"}));

    f->tabReport->setCurrentIndex(int(tabs(f).indexOf("ODD")));
    EXPECT_EQ(rows(f->grdHeaderCol), QList<QStringList>({{"1", "1", "オブジェクト一覧"}}));
    // The edit has nothing to do with the item, yet the write replaces NOSUCH with OBJECT, the
    // name belonging to the label shown.
    f->txtBodyCount->setText("2");
    f->actOk->trigger();
    f->close();
  });
  EXPECT_FALSE(QFile::exists(path("OLD")));
  // On a case-sensitive file system NEW and New are different files, so a leftover from the second
  // rename would be found here.
  EXPECT_FALSE(QFile::exists(path("NEW")));
  EXPECT_TRUE(read("New").contains("TABLENAME"));
  EXPECT_TRUE(read("ODD").contains("<HEADER NAME=\"OBJECT\" ROW=\"1\" COL=\"1\"/>"))
      << read("ODD").toStdString();
}

TEST_F(ReportDefinitions, SectionActionsMoveRowsAndFollowTheCurrentRow) {
  writeTable("T");
  show([&](TfrmXLSSetup* f) {
    TqoStringGrid* grid = f->grdBodyCol1;
    // Section 1 is the one whose actions work on grdBodyCol1.
    const TfrmXLSSetup::TSection& s = f->Sections[1];
    enter(grid, 0, 2, "2");
    enter(grid, 1, 2, "2");
    enter(grid, 2, 2, "データ型");
    ASSERT_EQ(grid->RowCount(), 4);  // two items and the empty row
    grid->SetRow(1);
    // Called by hand so that the actions match the row just set.
    f->UpdateSectionActions(1);
    EXPECT_TRUE(s.actAdd->isEnabled());
    EXPECT_FALSE(s.actUp->isEnabled());
    EXPECT_TRUE(s.actDown->isEnabled());
    s.actDown->trigger();
    EXPECT_EQ(grid->Row(), 2);
    // The two rows have swapped places and the current row went along with the moved item, from 1
    // to 2.
    EXPECT_EQ(rows(grid), QList<QStringList>({{"2", "2", "データ型"}, {"1", "3", "カラム名"}}));
    EXPECT_TRUE(s.actUp->isEnabled());
    // The empty row below does not count as a place to move to.
    EXPECT_FALSE(s.actDown->isEnabled());
    s.actUp->trigger();
    EXPECT_EQ(rows(grid), QList<QStringList>({{"1", "3", "カラム名"}, {"2", "2", "データ型"}}));
    // The blank row goes in at the current row and pushes the items down; it becomes the current
    // row, so the delete that follows removes it and leaves the two items.
    s.actAdd->trigger();
    EXPECT_EQ(rows(grid).value(0), QStringList({"", "", ""}));
    EXPECT_EQ(grid->Row(), 1);
    s.actDelete->trigger();
    EXPECT_EQ(rows(grid).size(), 2);
    // On the empty row nothing may be done.
    grid->SetRow(grid->RowCount() - 1);
    f->UpdateSectionActions(1);
    for (QAction* a : {s.actAdd, s.actDelete, s.actUp, s.actDown}) EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(f->IsChanged());
    // Deleting the whole definition is not offered while changes are pending.
    EXPECT_FALSE(f->actDelete->isEnabled());
    f->done(0);
  });
}

// The move buttons while a cell's editor is open: the typed value moves with its item and the
// neighbour keeps its own.
TEST_F(ReportDefinitions, AnItemBeingEditedMovesWithItsValue) {
  writeTable("T");
  show([&](TfrmXLSSetup* f) {
    TqoStringGrid* grid = f->grdBodyCol1;
    const TfrmXLSSetup::TSection& s = f->Sections[1];
    enter(grid, 0, 2, "2");
    enter(grid, 1, 2, "2");
    enter(grid, 2, 2, "データ型");
    // Without an active window the cell editor would not get the keyboard focus awaited below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    for (const bool down : {true, false}) {
      SCOPED_TRACE(down ? "down" : "up");
      // The item starts in row 1 and is in row 2 after the first pass, so the second pass picks it
      // up there.
      const int from = down ? 1 : 2;
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, from).center());
      ASSERT_TRUE(QTest::qWaitFor(
          [grid] { return grid->InplaceEditor() && grid->InplaceEditor()->hasFocus(); }, 5000));
      // The typed digit must replace the old value: 3 becomes 7, not 37.
      grid->InplaceEditor()->selectAll();
      QTest::keyClicks(grid->InplaceEditor(), down ? "7" : "8");
      QAction* move = down ? s.actDown : s.actUp;
      ASSERT_TRUE(QTest::qWaitFor([move] { return move->isEnabled(); }, 5000));
      // Clicks the real tool button instead of calling trigger(), so the move happens as it does
      // for a user whose cell editor is still open.
      QTest::mouseClick(s.Tools->widgetForAction(move), Qt::LeftButton);
      EXPECT_EQ(grid->Row(), down ? 2 : 1);
    }
    // Down: カラム名 goes below with 7; up: it comes back with 8; データ型 keeps its 2 throughout.
    EXPECT_EQ(rows(grid), QList<QStringList>({{"1", "8", "カラム名"}, {"2", "2", "データ型"}}));
    f->done(0);
  });
}

TEST_F(ReportDefinitions, ChangingTabOrClosingWithChangesAsks) {
  writeTable("A");
  writeTable("B");
  ScriptedPrompts prompts;
  // Used up in this order: three for the tab changes, two for the exit action.
  prompts.answer(IDCANCEL).answer(IDNO).answer(IDYES).answer(IDCANCEL).answer(IDYES);
  show([&](TfrmXLSSetup* f) {
    ASSERT_EQ(tabs(f), QStringList({"A", "B"}));
    f->txtBodyTop->setText("8");
    f->tabReport->setCurrentIndex(1);  // Cancel: stays on A with the change
    EXPECT_EQ(f->tabReport->currentIndex(), 0);
    EXPECT_EQ(f->txtBodyTop->text(), "8");
    f->tabReport->setCurrentIndex(1);  // No: B shown, A unchanged
    // No drops the 8 typed for A. The value A has in the end comes from the later edit to 6.
    EXPECT_EQ(f->txtName->text(), "B");
    f->txtBodyTop->setText("9");
    f->tabReport->setCurrentIndex(0);  // Yes: B saved, back on the first tab
    EXPECT_EQ(f->tabReport->currentIndex(), 0);
    EXPECT_EQ(f->txtName->text(), "A");
    f->txtBodyTop->setText("6");
    f->actExit->trigger();  // Cancel keeps it open
    EXPECT_TRUE(f->isVisible());
    f->actExit->trigger();  // Yes saves and closes
  });
  // Five questions for five attempts to leave: none was skipped and none was asked twice.
  ASSERT_EQ(prompts.count(), 5);
  EXPECT_EQ(prompts.asked()[0].Text, "情報が変更されています。保存しますか？");
  EXPECT_TRUE(read("A").contains("BODYTOP=\"6\""));
  EXPECT_TRUE(read("B").contains("BODYTOP=\"9\""));
}

TEST_F(ReportDefinitions, TheTemplateButtonPutsTheChosenFilesFullPathIntoTheField) {
  writeTable("T");
  const QString form = TfrmXLSSetup::ReportFolder() + "form.xlsx";
  // An empty file is enough, as only its path is used. The temporary QFile closes it at the end of
  // the statement.
  QFile(form).open(QIODevice::WriteOnly);
  QString title, start;
  show([&](TfrmXLSSetup* f) {
    // Registered inside the first callback and before the click, because the file dialog is modal
    // too and click() returns only after it has closed.
    whenModal([&](QWidget* dialog) {
      auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(fileDialog, nullptr);
      title = fileDialog->windowTitle();
      // absolutePath() has no slash at the end, while ReportFolder() has one.
      start = fileDialog->directory().absolutePath() + "/";
      // This is the object name of the input line in Qt's own file dialog. accept() is protected
      // there, hence the call by name through the meta-object.
      fileDialog->findChild<QLineEdit*>("fileNameEdit")->setText("form.xlsx");
      QMetaObject::invokeMethod(fileDialog, "accept");
    });
    f->btnXlsFile->click();
    EXPECT_EQ(f->txtXlsFile->text(), form);
    EXPECT_TRUE(f->IsChanged());
    f->done(0);
  });
  EXPECT_EQ(title, "フォームファイルの選択");
  EXPECT_EQ(start, TfrmXLSSetup::ReportFolder());
}

TEST_F(ReportDefinitions, DeleteAsksWithNoAsTheDefaultAndLayoutIsKept) {
  writeTable("A");
  writeTable("B");
  ScriptedPrompts prompts;
  // The first answer leaves A in place, so the second trigger asks about A again and then removes
  // it.
  prompts.answer(IDNO).answer(IDYES);
  show([&](TfrmXLSSetup* f) {
    f->actDelete->trigger();
    f->actDelete->trigger();
    EXPECT_EQ(tabs(f), QStringList({"B"}));
    f->resize(800, 600);
    // Kept under the value name BODY22 checked below: section BODY2, column 2.
    f->grdBodyCol2->SetColWidths(2, 123);
    f->close();
  });
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "このExcel定義を削除しますか？");
  EXPECT_EQ(prompts.asked()[0].DefaultButton, 1);
  EXPECT_FALSE(QFile::exists(path("A")));
  // Stops here if closing the editor left no settings key, as the reads below need it open.
  ASSERT_TRUE(AppRegistry->OpenKey(TqoForm::WindowSettingsKey("XLSSETUP"), false));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 800);
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), 600);
  EXPECT_EQ(AppRegistry->ReadInteger("BODY22"), 123);
  AppRegistry->CloseKey();
  // A second session must come up with the stored size and column width.
  show([&](TfrmXLSSetup* f) {
    EXPECT_EQ(f->width(), 800);
    EXPECT_EQ(f->grdBodyCol2->ColWidths(2), 123);
    f->close();
  });
}

}  // namespace
}  // namespace tvxtest
