// Whichever command posts a record of the result-data frame, the change is committed at once
// when the option of automatic commit is on, and stays pending in the held transaction when it
// is off: the frame's paging buttons, its insert, its clipboard copy and workbook walk, and the
// main window's select-all all post the record being edited.
#include "rdata_fixture.h"

#include "controls/qodbgrid.h"
#include "platform/ui/messagebox.h"
#include "workspace/fmain.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include <functional>

namespace tvxtest {
namespace {

class DataFramePosts : public DataFrameTest {
 protected:
  void SetUp() override {
    DataFrameTest::SetUp();
    if (HasFailure()) return;
    AppOption.ExcelDialog = true;
    AppOption.ExcelExt = QStringLiteral(".XLSX");
    AppOption.ExcelDir = currentEnvironment().root() + "/out/";
    AppOption.ExcelTop = 0;
    AppOption.ExcelLeft = 0;
    AppOption.ExcelRefresh = false;
    AppOption.SleepTime = 0;
    QDir().mkpath(AppOption.ExcelDir);
  }

  // Gives the name of record 2 the value Value, with the grid's cell current, leaving the record
  // in edit mode.
  void editSecondName(const QString& Value) {
    click(2, 2);
    q()->Edit();
    field("name")->SetAsString(Value);
    ASSERT_EQ(q()->State(), dsEdit);
  }

  // Each path that posts the record being edited, as the user takes it.
  void postThroughEveryPath(bool held) {
    AppOption.UpdateToCommit = !held;
    makeHost(QStringLiteral("frmTable"));
    show("SELECT \"id\", \"name\" FROM \"app\".\"items\" ORDER BY 1");
    TFDConnection* conn = connection()->dbsMain;
    // Showing the rows began nothing; with the option off the first post begins the transaction.
    ASSERT_FALSE(conn->InTransaction());

    struct Case {
      const char* what;
      std::function<void()> post;
    };
    const Case cases[] = {
        {"first", [&] { frame->btnFirst->click(); }},
        {"prior", [&] { frame->btnPrev->click(); }},
        {"next", [&] { frame->btnNext->click(); }},
        {"last", [&] { frame->btnLast->click(); }},
        {"insert",
         [&] {
           frame->btnIns->click();
           q()->Cancel();
         }},
        {"copy",
         [&] {
           ScriptedPrompts prompts;
           prompts.answer(IDOK);  // "クリップボードに出力しました。"
           frame->btnCopy->click();
         }},
        {"workbook",
         [&] {
           ScriptedPrompts prompts;
           prompts.answer(IDOK);
           whenModal([&](QWidget* dialog) {
             auto* files = qobject_cast<QFileDialog*>(dialog);
             ASSERT_NE(files, nullptr);
             files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                 ->setText(AppOption.ExcelDir + "posts.xlsx");
             QMetaObject::invokeMethod(files, "accept");
           });
           frame->btnExcel->click();
         }},
        {"select all",
         [&] {
           // The first press selects the cell's text, the second every record.
           main->actEditSelectAll->trigger();
           main->actEditSelectAll->trigger();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const QString value = QStringLiteral("v%1").arg(++n);
      editSecondName(value);
      c.post();
      EXPECT_EQ(q()->State(), dsBrowse);
      EXPECT_EQ(conn->InTransaction(), held);
      // What another session sees: committed at once, or nothing until the user commits.
      EXPECT_EQ(scalar("SELECT name FROM app.items WHERE id = 2"), held ? "大阪" : value);
    }
    if (held) {
      main->actDBCommit->trigger();
      EXPECT_EQ(scalar("SELECT name FROM app.items WHERE id = 2"), "v8");
      EXPECT_FALSE(conn->InTransaction());  // the next begins with the next post
    }
  }
};

TEST_F(DataFramePosts, WithAutomaticCommitEveryPostIsCommittedAtOnce) {
  postThroughEveryPath(false);
}

TEST_F(DataFramePosts, WithoutAutomaticCommitEveryPostStaysPendingInTheUsersTransaction) {
  postThroughEveryPath(true);
}

}  // namespace
}  // namespace tvxtest
