// Connection windows and their SQL windows on a database of the test's own, with the program
// editors registered, for the tests of what a connection holds: helpers that type into the SQL
// window as a user does and read what the window's own session and another session see.
#pragma once

#include "controls/qocomctrls.h"
#include "editors/objects/programs_fixture.h"
#include "services/qosub_objtype.h"
#include "sqltools_fixture.h"
#include "sqlwindow_fixture.h"
#include "support/waitbudget.h"

#include <QTest>

namespace tvxtest {

class ConnectionState : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    sql(R"SQL(
      CREATE TABLE t (a int);
      CREATE TABLE big (id int PRIMARY KEY, v text);
      INSERT INTO big SELECT g, 'v' || g FROM generate_series(1, 1000) g;
      CREATE FUNCTION public.calc(a integer) RETURNS integer LANGUAGE plpgsql
        AS $$BEGIN
        RETURN a * 2;
      END$$;
      CREATE SEQUENCE public.s_plain;
    )SQL");
  }

  // A function whose statement ignores its cancel: its first 999 rows come at once (the result
  // is being read), then it loops, catching the cancel wherever it lands: a cancel the inner block
  // does not catch (between two of its turns) the outer one does, and the loop goes on. It ends
  // once the table stop says so.
  void createStubborn() const {
    sql(R"SQL(
      CREATE TABLE stop (now boolean); INSERT INTO stop VALUES (false);
      CREATE FUNCTION stubborn(g int) RETURNS int LANGUAGE plpgsql AS $$
      BEGIN
        IF g < 1000 THEN RETURN g; END IF;
        LOOP
          BEGIN
            LOOP
              BEGIN
                PERFORM pg_catalog.pg_sleep(0.01);
                IF (SELECT now FROM public.stop) THEN RAISE EXCEPTION 'released'; END IF;
              EXCEPTION WHEN query_canceled THEN NULL;
              END;
            END LOOP;
          EXCEPTION WHEN query_canceled THEN NULL;
          END;
        END LOOP;
      END$$)SQL");
  }

  // The statement that ignores its cancel. Its series is short: a function in FROM is read whole
  // before the first row, and a long one wrote gigabytes of temporary files first, which under
  // load took longer than the tests wait.
  static constexpr const char* kStubbornStatement =
      "select stubborn(g) from generate_series(1, 2000) g";

  // A statement given up by the program runs on until it ends by itself, its transaction and
  // locks held meanwhile (nothing the server can see stops the loop): it is released, and its
  // backend has gone once this returns true; the function ignores its cancel again afterwards.
  bool releaseStubborn(int pid) const {
    sql("UPDATE stop SET now = true");
    const bool gone = QTest::qWaitFor(
        [&] {
          return scalar("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = " +
                        std::to_string(pid)) == "0";
        },
        WaitLimit(30000));
    sql("UPDATE stop SET now = false");
    return gone;
  }

  // The stubborn function of Form's session has reached its loop, where it ignores a cancel (the
  // only place it sleeps): a test waits for this before it cancels, never for a time.
  bool stubbornLoops(TfrmObject* form) const {
    return QTest::qWaitFor(
        [&] {
          return scalar(
                     "SELECT wait_event = 'PgSleep' FROM pg_catalog.pg_stat_activity"
                     " WHERE pid = " +
                     std::to_string(form->MYSID)) == "t";
        },
        WaitLimit(30000));
  }

  // A connection window made with the option of automatic commit as given. The log-on begins no
  // transaction either way: without automatic commit the user's first work does.
  TfrmObject* connectWith(bool updateToCommit) {
    AppOption.UpdateToCommit = updateToCommit;
    TfrmObject* form = connect(QStringLiteral("public"));
    EXPECT_FALSE(form->dbsMain->InTransaction());
    return form;
  }

  // Runs Text in the SQL window, answering its one dialog (rows affected, or the error) with OK;
  // gives the dialog's text.
  static QString runAnswered(TfrmSQL* window, const QString& text) {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    sqlwindow::Run(window, text);
    return prompts.count() ? prompts.asked()[0].Text : QString();
  }

  // What the window's own session sees, through its shared query.
  static QString seen(TfrmObject* form, const QString& query) {
    TFDQuery* q = form->OpenSQL(query);
    const QString value = q->Fields()[0]->AsString();
    q->Close();
    return value;
  }

  // Opens calc in the source editor of Form, replaces What with With in its text as typed and
  // compiles; gives the text of the message the compile shows. The window goes afterwards.
  QString compileCalc(TfrmObject* form, const QString& what, const QString& with) {
    QPointer<TfrmSource> editor = qobject_cast<TfrmSource*>(form->OpenObject(
        ot::Function, "public", "calc", omSource, false, 0,
        scalar("SELECT 'public.calc(integer)'::regprocedure::oid").toInt(), QString()));
    if (editor.isNull()) return "<no editor>";
    QString text = editor->txtSource->Lines().Text();
    if (!text.contains(what)) return "<no " + what + " in the text>";
    editor->txtSource->Lines().SetText(text.replace(what, with));
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    editor->actCompile->trigger();
    const QString message = prompts.count() ? prompts.asked()[0].Text : QString();
    if (!editor.isNull()) {
      editor->SetModified(false);
      editor->Close();
    }
    settle();
    return message;
  }

  // What the server says of the window's own session (judged from another session): its state
  // ("idle in transaction", "idle in transaction (aborted)", ...) and when its transaction began.
  QString sessionState(TfrmObject* form) const {
    return scalar("SELECT state FROM pg_catalog.pg_stat_activity WHERE pid = " +
                  std::to_string(form->MYSID));
  }
  // The window's session holds a transaction the server has given an id: changes its close asks
  // about.
  bool holdsChanges(TfrmObject* form) const {
    return scalar("SELECT backend_xid IS NOT NULL FROM pg_catalog.pg_stat_activity WHERE pid = " +
                  std::to_string(form->MYSID)) == "t";
  }
  QString transactionStart(TfrmObject* form) const {
    return scalar("SELECT xact_start FROM pg_catalog.pg_stat_activity WHERE pid = " +
                  std::to_string(form->MYSID));
  }

  // The tree's node of the tables of the schema public, shown, for a click.
  static TqoTreeNode* tablesNode(TfrmObject* form) {
    form->lstTree->expandAll();
    for (TqoTreeNode* node : form->lstTree->Nodes())
      if (node->Text() == ObjectTypeToName(ot::Table) && node->parent() &&
          node->parent()->text(0) == "public")
        return node;
    return nullptr;
  }
  // A click on a node of the tree, as the user makes it.
  static void click(TfrmObject* form, TqoTreeNode* node) {
    TqoTreeView* tree = form->lstTree;
    tree->setFocus();
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
  }

  // The SQL window of Form showing the first rows of a larger result.
  static TfrmSQL* halfRead(TfrmObject* form, TfrmSQL* window = nullptr) {
    if (!window) window = sqlwindow::Open(form);
    sqlwindow::Run(window, "select g from generate_series(1, 1000) g");
    EXPECT_EQ(window->fraData->qryData->RecordCount(), 200);
    EXPECT_TRUE(form->dbsMain->Streaming());
    return window;
  }
};

}  // namespace tvxtest
