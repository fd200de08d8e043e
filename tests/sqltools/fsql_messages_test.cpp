// What the server says besides results reaches the SQL window: VACUUM VERBOSE's report and a
// procedure's notices go on a page "メッセージ" after the result pages, each statement's under its
// first line, until the next run; and a statement that changes the catalogs is followed by the
// connection window's list without F5, as the editors' changes are.
#include "connection_state_fixture.h"

#include <QRegularExpression>
#include <QTabWidget>

namespace tvxtest {
namespace {

class SqlMessages : public ConnectionState {
 protected:
  static QString messages(const TfrmSQL* window) {
    const auto* text = window->findChild<TqoMemo*>(QStringLiteral("txtMessage"));
    return text ? text->Lines().Text() : QString("<no message text>");
  }
  static bool showsMessages(const TfrmSQL* window) {
    return sqlwindow::Tabs(window).contains(QStringLiteral("メッセージ"));
  }
  static QStringList listed(const TfrmObject* form) {
    QStringList names;
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      names << form->lstObject->Item(i)->Caption();
    names.sort();
    return names;
  }
};

TEST_F(SqlMessages, TheServersMessagesOfARunShowOnAPageOfTheirOwn) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held transaction" : "automatic commit");
    TfrmObject* form = connectWith(!held);
    TfrmSQL* window = sqlwindow::Open(form);

    // VACUUM VERBOSE (on a side connection inside a held transaction): its report, and the page
    // shown, as the run has no result set.
    const QString done = runAnswered(window, "VACUUM VERBOSE t");
    EXPECT_TRUE(done.contains("SQLを実行しました")) << done.toStdString();
    ASSERT_TRUE(showsMessages(window)) << sqlwindow::Tabs(window).join(",").toStdString();
    EXPECT_EQ(window->pagData->tabText(window->pagData->currentIndex()), "メッセージ");
    const QString report = messages(window);
    EXPECT_TRUE(report.startsWith("-- VACUUM VERBOSE t\nINFO: ")) << report.toStdString();
    EXPECT_TRUE(
        report.contains(QRegularExpression(R"(INFO: vacuuming "([a-z_0-9]+\.)*public\.t")")))
        << report.toStdString();

    // A run without messages takes the page away.
    sqlwindow::Run(window, "SELECT 1");
    EXPECT_EQ(sqlwindow::Tabs(window), QStringList{"結果"});

    // Notices of two statements, one of them failing after its notice, beside a result set: each
    // under its statement's first line, after the result page, which stays in front.
    ScriptedPrompts prompts;
    prompts.answer(IDOK, {true});  // the failure, the run going on
    prompts.answer(IDOK);          // the rows of the last statement
    sqlwindow::Run(
        window,
        "SELECT 2\n;\n"
        "DO $$BEGIN RAISE NOTICE 'first %', 1; RAISE EXCEPTION 'stopped'; END$$\n;\n"
        "DO $$BEGIN\n  RAISE WARNING 'second' USING DETAIL = 'why', HINT = 'what';\nEND$$");
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[0].Text.contains("stopped")) << describe(prompts.asked()[0]);
    EXPECT_EQ(sqlwindow::Tabs(window), (QStringList{"結果", "メッセージ"}));
    EXPECT_EQ(window->pagData->currentIndex(), 0);
    EXPECT_EQ(messages(window),
              "-- DO $$BEGIN RAISE NOTICE 'first %', 1; RAISE EXCEPTION 'stopped'; END$$\n"
              "NOTICE: first 1\n\n"
              "-- DO $$BEGIN\n"
              "WARNING: second\nDETAIL: why\nHINT: what");
    window->Close();
    form->MdiWindow()->close();
    settle();
  }
}

// A table made and dropped in the SQL window comes and goes in its connection window's list at
// once; committed (automatic commit), the other connection window's list follows as well.
TEST_F(SqlMessages, TheConnectionWindowsListFollowsAChangeOfTheCatalogs) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held transaction" : "automatic commit");
    TfrmObject* form = connectWith(!held);
    TfrmObject* other = connectWith(!held);
    for (TfrmObject* f : {form, other}) {
      TqoTreeNode* node = tablesNode(f);
      ASSERT_NE(node, nullptr);
      click(f, node);
      ASSERT_TRUE(QTest::qWaitFor([&] { return listed(f).contains("t"); }));
      ASSERT_FALSE(listed(f).contains("made_here"));
    }
    TfrmSQL* window = sqlwindow::Open(form);
    runAnswered(window, "CREATE TABLE made_here (a int)");
    EXPECT_TRUE(listed(form).contains("made_here")) << listed(form).join(",").toStdString();
    // Another session sees the table once it is committed.
    EXPECT_EQ(listed(other).contains("made_here"), !held);
    runAnswered(window, "COMMENT ON TABLE made_here IS 'x'");
    runAnswered(window, "DROP TABLE made_here");
    EXPECT_FALSE(listed(form).contains("made_here"));
    EXPECT_FALSE(listed(other).contains("made_here"));
    // Rows changed are no change of the catalogs: the list is not read again for them.
    form->lstObject->Item(0)->SetSelected(true);
    runAnswered(window, "INSERT INTO t VALUES (1)");
    EXPECT_TRUE(form->lstObject->Item(0)->Selected());
    window->Close();
    for (TfrmObject* f : {form, other}) {
      ScriptedPrompts prompts;
      if (held && f == form) prompts.answer(IDNO);  // the INSERT: rolled back with the close
      f->MdiWindow()->close();
      settle();
    }
  }
}

}  // namespace
}  // namespace tvxtest
