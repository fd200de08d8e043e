// The comment extraction against the real server: the comment lines of the selected programs'
// scripts, literals and quoted names that hold comment marks, a program without comments, an
// unterminated block comment; opening the program's editor at a line; Excel and clipboard.
#include "admin/fcomment.h"
#include "admin/entrypoints.h"
#include "admin_fixture.h"
#include "controls/qomemo.h"
#include "editors/objects/entrypoints.h"
#include "platform/excel/excel.h"
#include "platform/grids/stringgrid.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "support/prompts.h"
#include "workspace/neighbours.h"
#include "workspace/object_actions_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>

namespace tvxtest {
namespace {

TEST(CommentScan, CommentMarksOutsideLiteralsAndNames) {
  const struct {
    const char* line;
    int before;
    bool counts;
    int after;
  } cases[] = {
      {"x := 1; -- note", TfrmComment::csCode, true, TfrmComment::csLine},
      {"x := '--not'; y := \"a--b\";", TfrmComment::csCode, false, TfrmComment::csCode},
      {"x := '--not'; -- but this", TfrmComment::csCode, true, TfrmComment::csLine},
      {"x := 'it''s' || '/*'; -- once", TfrmComment::csCode, true, TfrmComment::csLine},
      {"/* opens", TfrmComment::csCode, true, TfrmComment::csBlock},
      {"   inside", TfrmComment::csBlock, true, TfrmComment::csBlock},
      {"closes */ x := 1;", TfrmComment::csBlock, true, TfrmComment::csCode},
      {"a /* b */ c", TfrmComment::csCode, true, TfrmComment::csCode},
      {"a /*/ b", TfrmComment::csCode, true, TfrmComment::csBlock},
      {"x := 'open", TfrmComment::csCode, false, TfrmComment::csLiteral},
      {"-- still in the literal' x", TfrmComment::csLiteral, false, TfrmComment::csCode},
      {"", TfrmComment::csBlock, true, TfrmComment::csBlock},
      {"$$ -- dollar quotes are not known $$", TfrmComment::csCode, true, TfrmComment::csLine},
  };
  for (const auto& c : cases) {
    int state = c.before;
    EXPECT_EQ(TfrmComment::ScanCommentLine(QString::fromUtf8(c.line), state), c.counts) << c.line;
    EXPECT_EQ(state, c.after) << c.line;
  }
  // Tab stops: full-width characters count two columns; an earlier TAB moves to its stop.
  EXPECT_EQ(TfrmComment::GetTabPadding("", 4), 4);
  EXPECT_EQ(TfrmComment::GetTabPadding("ab", 4), 2);
  EXPECT_EQ(TfrmComment::GetTabPadding("漢字", 4), 4);
  EXPECT_EQ(TfrmComment::GetTabPadding("a\tb", 4), 3);
  EXPECT_EQ(TfrmComment::GetTabPadding("漢", 8), 6);
}

class CommentWindow : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    AppOption.KeepAliveInterval = 0;
    AppOption.ExcelExt = ".XLSX";
    observer().exec(R"SQL(
      CREATE FUNCTION app.commented(a integer, b text) RETURNS integer LANGUAGE plpgsql AS $$
      DECLARE
        x text := 'not -- a comment';
        "odd--name" int := 1;
      BEGIN
        x := '/* no */' || b; -- a real comment
        /* three
           line
           block */
        RETURN a;
      END
      $$;
      SET check_function_bodies = off;
      CREATE FUNCTION app.a_open() RETURNS int LANGUAGE sql AS $$ SELECT 1 /* never closed $$;
      CREATE AGGREGATE app.mysum(int) (sfunc = int4pl, stype = int);
      CREATE TYPE app.pair AS (a int, b int);
    )SQL");
    RegisterObjectEditors();
    RegisterAdminTools();
    connectAndListAll();
  }

  // The script of a program as the window reads it.
  QStringList script(int kind, const QString& name, int oid) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    form->OutputScript(kind, "app", name, buffer, QString(), QString(), oid, QString());
    return SplitLines(ScriptBufferText(bytes));
  }

  // The grid's rows as "name|type|args|line|text" (the OID aside).
  static QStringList rowsOf(const TfrmComment* window) {
    QStringList out;
    const TStringGrid* g = window->grdComment;
    for (int r = 1; r < g->RowCount(); ++r) {
      QStringList cells;
      for (int c = 1; c < 6; ++c) cells << g->Cells(c, r);
      out << cells.join('|');
    }
    return out;
  }

  TfrmComment* open() {
    form->actCommentExecute(form->actComment);
    settle();
    auto* window = qobject_cast<TfrmComment*>(main->MdiArea()->currentSubWindow()->widget());
    EXPECT_NE(window, nullptr);
    return window;
  }
};

// Every comment line of the selected programs, their name, kind and arguments on the first row
// of each; a program without comments gets one row; an unterminated block comment ends with its
// program; tables and types are left out.
TEST_F(CommentWindow, ListsTheCommentLinesOfTheSelectedPrograms) {
  selectRows({{"a_open", ot::Function},
              {"calc", ot::Function},
              {"commented", ot::Function},
              {"orders", ot::Table},
              {"pair", ot::Type}});
  TfrmComment* window = open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "コメントチェック - " + form->ConnectionText());
  ASSERT_EQ(window->L_wProgramList.size(), 3);
  EXPECT_EQ(window->grdComment->Rows(0),
            (QStringList{"OID", "プログラム名", "タイプ", "引数", "行番号", "コメント"}));

  const int commented = oidOf("app.commented(integer, text)").toInt();
  const QStringList lines = script(ot::Function, "commented", commented);
  auto lineOf = [&](const char* marker) {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains(QString::fromUtf8(marker))) return i + 1;
    ADD_FAILURE() << marker;
    return 0;
  };
  const QStringList openLines = script(ot::Function, "a_open", oidOf("app.a_open()").toInt());
  int openFrom = 0;
  for (int i = 0; i < openLines.size() && !openFrom; ++i)
    if (openLines[i].contains("/* never closed")) openFrom = i + 1;
  ASSERT_GT(openFrom, 0);

  QStringList expected;
  for (int n = openFrom; n <= openLines.size(); ++n)
    expected << (n == openFrom ? "a_open|FUNCTION||" : "|||") + QString::number(n) + "|" +
                    openLines[n - 1];
  expected << "calc|FUNCTION|int4|-|（コメントはありません）";
  const int real = lineOf("-- a real comment");
  expected << "commented|FUNCTION|int4,text|" + QString::number(real) + "|" + lines[real - 1];
  for (int n = lineOf("/* three"); n <= lineOf("block */"); ++n)
    expected << "|||" + QString::number(n) + "|" + lines[n - 1];
  EXPECT_EQ(rowsOf(window), expected);
  EXPECT_EQ(window->grdComment->Cells(0, int(expected.size())), QString::number(commented));
  EXPECT_EQ(window->grdComment->ColWidths(0), 0);
  screenshot(window, "comment.png");

  // A refresh reads the same programs again, whatever the list shows now.
  observer().exec(
      "CREATE OR REPLACE FUNCTION app.calc(a int) RETURNS int LANGUAGE sql AS $$ SELECT a -- now "
      "$$");
  form->lstObject->clearSelection();
  window->actRefresh->trigger();
  EXPECT_TRUE(rowsOf(window)
                  .filter(QRegularExpression("^calc\\|FUNCTION\\|int4\\|\\d+\\|.*-- now"))
                  .size() == 1)
      << rowsOf(window).join('\n').toStdString();
}

// A comment row opens the program's editor at its line; another line of the same program brings
// that window back and moves it; an aggregate opens the aggregate editor.
TEST_F(CommentWindow, OpensTheProgramAtTheLine) {
  selectRows({{"commented", ot::Function}, {"mysum", ot::Aggregate}});
  TfrmComment* window = open();
  ASSERT_NE(window, nullptr);
  const QStringList rows = rowsOf(window);
  ASSERT_GE(rows.size(), 5);
  const int first = rows[0].section('|', 3, 3).toInt();
  const int last = rows[3].section('|', 3, 3).toInt();

  window->grdComment->SetRow(1);
  window->mnuSourceClick();
  settle();
  QWidget* editor = main->MdiArea()->currentSubWindow()->widget();
  EXPECT_TRUE(editor->windowTitle().startsWith("FUNCTION - app.commented(\"int4\",\"text\") @ "))
      << editor->windowTitle().toStdString();
  auto* source = editor->findChild<TqoMemo*>("txtSource");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Row(), first - 1);

  const int windows = main->MdiArea()->subWindowList().size();
  window->grdComment->SetRow(4);
  window->mnuSourceClick();
  settle();
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), windows);
  EXPECT_EQ(source->Row(), last - 1);
  EXPECT_EQ(main->MdiArea()->currentSubWindow()->widget(), editor);

  // The aggregate's row: its editor opens; a row without a line number jumps nowhere.
  window->grdComment->SetRow(5);
  EXPECT_EQ(rowsOf(window)[4].section('|', 0, 1), "mysum|AGGREGATE");
  window->mnuSourceClick();
  settle();
  QWidget* aggregate = main->MdiArea()->currentSubWindow()->widget();
  EXPECT_TRUE(aggregate->windowTitle().startsWith("AGGREGATE - app.mysum(\"int4\") @ "))
      << aggregate->windowTitle().toStdString();
}

// The list to a workbook (without the OID column) and to the clipboard (with it, without the
// header row), separated as the paste option says.
TEST_F(CommentWindow, ExcelAndClipboard) {
  selectRows({{"calc", ot::Function}, {"commented", ot::Function}});
  TfrmComment* window = open();
  ASSERT_NE(window, nullptr);
  const QString dir = currentEnvironment().root() + "/comments/";
  QDir().mkpath(dir);
  AppOption.ExcelDir = dir;
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QString proposed;
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->findChild<QLineEdit*>("fileNameEdit")->setText(dir + "comments.xlsx");
    QMetaObject::invokeMethod(files, "accept");
  });
  window->actExcel->trigger();
  EXPECT_EQ(proposed, "COMMENT.XLSX");
  EXPECT_EQ(prompts.asked().last().Text, "ファイルに出力しました。");
  const QStringList rows = rowsOf(window);
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorksheet sheet = excel.Workbooks().Open(dir + "comments.xlsx").ActiveSheet();
    EXPECT_EQ(sheet.Cells(1, 1).Value().toString(), "プログラム名");
    EXPECT_EQ(sheet.Cells(1, 5).Value().toString(), "コメント");
    EXPECT_NEAR(sheet.Columns(5).ColumnWidth(), 100, 0.01);
    for (int r = 1; r <= rows.size(); ++r)
      for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(sheet.Cells(r + 1, c).Value().toString(), window->grdComment->Cells(c, r));
    EXPECT_FALSE(sheet.Cells(rows.size() + 2, 5).Value().isValid());
    excel.Quit();
  }

  AppOption.PasteDialog = true;
  AppOption.PasteColumn = 0;
  prompts.answer(IDYES, {true}).answer(IDOK);
  window->actCopy->trigger();
  EXPECT_EQ(prompts.asked()[1].Text, "結果をクリップボードにコピーしますか？");
  EXPECT_EQ(AppOption.PasteColumn, 1);
  const QStringList copied = QApplication::clipboard()->text().split("\r\n");
  ASSERT_EQ(copied.size(), rows.size() + 1);
  EXPECT_EQ(copied.last(), "");
  EXPECT_EQ(copied[0],
            oidOf("app.calc(integer)") + ",calc,FUNCTION,int4,-,（コメントはありません）");
  // Refused, the clipboard stays as it was.
  QApplication::clipboard()->setText("keep");
  prompts.answer(IDNO);
  window->actCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "keep");
}

}  // namespace
}  // namespace tvxtest
