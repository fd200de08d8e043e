// Opening and creating objects from the connection window: the selection loop, the open
// commands by kind and page, the row-count question, run, dependencies, synonyms and the
// new-object commands, on the objects of a real server.
#include "object_actions_fixture.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "support/prompts.h"

#include <QAction>
#include <QKeyEvent>

namespace tvxtest {
namespace {

class ObjectActions : public ObjectActionsTest {};

const QString kEscHint = QStringLiteral(" [ESC]キーを押すと処理を中断");

// The rows are named out of order here, yet the loop takes them as the list shows them: lines,
// orders, v_orders. Esc arrives during the second open, so orders is still completed and v_orders
// is not started.
TEST_F(ObjectActions, SelectionLoopVisitsRowsInOrderAndStopsOnEsc) {
  registerEditors();
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"v_orders", ot::View}, {"lines", ot::Table}, {"orders", ot::Table}}));
  QStringList progress;
  QList<bool> waiting;
  // Runs while the command is still in its loop, the only time the progress text and the wait
  // cursor can be seen.
  onOpen = [&](const QString&) {
    progress << statusText();
    // overrideCursor() is null when no override is set, so it is tested before its shape is read.
    waiting << (QGuiApplication::overrideCursor() &&
                QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    // The user presses Esc while the second window opens.
    if (progress.size() == 2)
      QCoreApplication::postEvent(form->lstObject,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  // The key was posted, not sent, so it takes effect only because the loop handles pending events
  // between two rows.
  form->actOpenDefine->trigger();

  EXPECT_EQ(calls, (QStringList{"TABLE app.lines 0 top=0", "TABLE app.orders 0 top=0"}));
  EXPECT_EQ(progress, (QStringList{"1 / 3" + kEscHint, "2 / 3" + kEscHint}));
  EXPECT_EQ(waiting, (QList<bool>{true, true}));
  // Exactly the row not handled stays selected; status and cursor are back.
  EXPECT_EQ(selectedCaptions(), QStringList{"v_orders"});
  // The total is read from the list because it depends on what the server holds.
  EXPECT_EQ(statusText(),
            QString::number(form->lstObject->ItemCount()) + "個中 1個のオブジェクトを選択中。");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Without a selected row nothing happens at all.
  form->lstObject->clearSelection();
  calls.clear();
  // Calls the handler directly, since trigger() does nothing on a disabled action and would prove
  // nothing about the handler.
  form->actOpenDefineExecute(nullptr);
  EXPECT_TRUE(calls.isEmpty());
}

// StepLoop takes row indexes in the caller's order, and one row may occur more than once: orders
// is both step 0 and step 2 here.
TEST_F(ObjectActions, StepLoopRunsItsOwnOrderAndLetsARowGoAfterItsLastStep) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"v_orders", ot::View}, {"lines", ot::Table}, {"orders", ot::Table}}));
  const int view = row("v_orders", ot::View)->Index();
  const int lines = row("lines", ot::Table)->Index();
  const int orders = row("orders", ot::Table)->Index();
  QStringList seen, progress;
  // The second argument is the position in the given order, not the row's index in the list.
  const auto step = [&](TqoListItem& item, size_t i) {
    seen << item.Caption() + u':' + QString::number(i);
    progress << statusText();
    // The user presses Esc during the third step.
    if (i == 2)
      QCoreApplication::postEvent(form->lstObject,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  // False reports the interruption: Esc during step 2 keeps step 3, lines, from running. The
  // progress counts the four steps, not the three rows.
  EXPECT_FALSE(form->StepLoop(true, {orders, view, orders, lines}, step));
  EXPECT_EQ(seen, (QStringList{"orders:0", "v_orders:1", "orders:2"}));
  EXPECT_EQ(progress, (QStringList{"1 / 4" + kEscHint, "2 / 4" + kEscHint, "3 / 4" + kEscHint}));
  // The rows whose last step ran are done; the one whose step did not run stays selected.
  EXPECT_EQ(selectedCaptions(), QStringList{"lines"});
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  seen.clear();
  // The earlier Esc does not carry over: a new loop runs to its end, returns true and releases the
  // last selected row.
  EXPECT_TRUE(
      form->StepLoop(false, {lines}, [&](TqoListItem& item, size_t) { seen << item.Caption(); }));
  EXPECT_EQ(seen, QStringList{"lines"});
  EXPECT_TRUE(selectedCaptions().isEmpty());
}

TEST_F(ObjectActions, OpenCommandsPassEachKindItsIdentityAndPage) {
  registerEditors();
  // Only the plain open command takes its page from this option; the other three bring their own,
  // so the first case expects omSource because of this line.
  AppOption.OpenMode = omSource;
  connectAndListAll();
  // The oid differs from server to server, so it is looked up by signature instead of being
  // written into the expected text.
  const QString calc = oidOf("app.calc(int)");
  struct Case {
    QAction* TfrmObject::*action;
    TOpenMode page;
  };
  for (const Case& c :
       {Case{&TfrmObject::actOpen, omSource}, Case{&TfrmObject::actOpenDefine, omDefine},
        Case{&TfrmObject::actOpenSource, omSource}, Case{&TfrmObject::actOpenData, omData}}) {
    calls.clear();
    // Selected anew for each case, because the previous command has released every row.
    ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function},
                                        {"orders", ot::Table},
                                        {"orders_pkey", ot::Index},
                                        {"r_lines", ot::Rule},
                                        {"trg", ot::Trigger}}));
    QAction* action = form->*c.action;
    ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    action->trigger();
    const QString p = QString::number(c.page);
    // What identifies an object depends on its kind: a function needs its kind number and oid, a
    // table a row limit, a rule or trigger the table it belongs to. The index is passed with an
    // empty table.
    EXPECT_EQ(
        calls,
        (QStringList{
            "SOURCE app.calc " + p + " kind=52 oid=" + calc, "TABLE app.orders " + p + " top=0",
            "INDEX app.orders_pkey " + p + " table=", "RULE app.r_lines " + p + " table=lines",
            "TRIGGER app.trg " + p + " table=orders"}))
        << action->objectName().toStdString();
    EXPECT_TRUE(selectedCaptions().isEmpty());
  }

  // The list's double click and Enter key open with the option's page as well.
  calls.clear();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"seq", ot::Sequence}}));
  const QRect rect = form->lstObject->visualRect(
      form->lstObject->model()->index(row("seq", ot::Sequence)->Index(), 0));
  // As a mouse delivers it: a click, then the double click.
  QTest::mouseClick(form->lstObject->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(form->lstObject->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines", ot::Table}}));
  QTest::keyClick(form->lstObject, Qt::Key_Return);
  // One entry for seq shows that the single click before the double click opens nothing.
  EXPECT_EQ(calls, (QStringList{"SEQUENCE app.seq 1", "TABLE app.lines 1 top=0"}));
}

TEST_F(ObjectActions, DataWithRowCountAsksAndMayKeepTheCount) {
  registerEditors();
  AppOption.DefTopRecord = 1000;
  connectAndListAll();
  struct Case {
    const char* answer;
    bool keep;
    const char* rows;
    int defTop;
  };
  // The cases share DefTopRecord, so their order matters: 500 is kept and replaces 1000; 0 is used
  // for this open but not kept although the box is checked; an empty answer counts as 0; 20
  // applies once and leaves 500.
  for (const Case& c : {Case{"500", true, "500", 500}, Case{"0", true, "0", 500},
                        Case{"", false, "0", 500}, Case{"20", false, "20", 500}}) {
    calls.clear();
    ASSERT_NO_FATAL_FAILURE(selectRows({{"orders", ot::Table}, {"v_orders", ot::View}}));
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, c.answer, {c.keep});
    form->actOpenDataTop->trigger();
    // One question serves both selected rows. The assertion also guards the index access below.
    ASSERT_EQ(prompts.count(), 1);
    const TPrompt& asked = prompts.asked()[0];
    EXPECT_EQ(asked.Caption, "データを開く(件数指定)");
    EXPECT_EQ(asked.Text, "レコード件数");
    EXPECT_TRUE(asked.Numeric);
    ASSERT_EQ(asked.Checks.size(), 1);
    EXPECT_EQ(asked.Checks[0].Caption, "既定値にする");
    EXPECT_FALSE(asked.Checks[0].Checked);
    EXPECT_EQ(calls, (QStringList{QString("TABLE app.orders 2 top=") + c.rows,
                                  QString("VIEW app.v_orders 2 top=") + c.rows}))
        << c.answer;
    EXPECT_EQ(AppOption.DefTopRecord, c.defTop) << c.answer;
  }
  // The proposed value is the option; cancel opens nothing.
  calls.clear();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"orders", ot::Table}}));
  ScriptedPrompts prompts;
  prompts.answer(IDCANCEL);
  form->actOpenDataTop->trigger();
  ASSERT_EQ(prompts.count(), 1);
  // The proposal is the 500 kept by the first case, neither the initial 1000 nor the 20 typed
  // last.
  EXPECT_EQ(prompts.asked()[0].Input, "500");
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(selectedCaptions(), QStringList{"orders"});
}

TEST_F(ObjectActions, RunOpensTheRunnerForRoutinesAndPackagesOnly) {
  connectAndListAll();
  // Without the runner in this build the command stays disabled.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function}}));
  EXPECT_FALSE(form->actExec->isEnabled());

  // Registering a creator is what enables the command. It returns no window, which the command has
  // to accept.
  Neighbours.frmExecProc.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                         int kind, int oid, bool plpgsql) -> TqoForm* {
    EXPECT_EQ(o, form);
    calls << QString("%1.%2 kind=%3 oid=%4 plpgsql=%5").arg(s, n).arg(kind).arg(oid).arg(plpgsql);
    return nullptr;
  };
  // A package row as an EnterpriseDB server lists it.
  TqoListItem* package = form->lstObject->AddItem("pk");
  package->SetImageIndex(ot::Package);
  package->SetSubItems({"app", "PACKAGE"});
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function},
                                      {"orders", ot::Table},
                                      {"proc", ot::Procedure},
                                      {"pk", ot::Package}}));
  ASSERT_TRUE(form->actExec->isEnabled());
  form->actExec->trigger();
  // The table gets no call but is released like the others. The package comes last because its row
  // was appended, and its oid is -1 as none was set on that row.
  EXPECT_EQ(calls, (QStringList{"app.calc kind=52 oid=" + oidOf("app.calc(int)") + " plpgsql=1",
                                "app.proc kind=51 oid=" + oidOf("app.proc()") + " plpgsql=1",
                                "app.pk kind=53 oid=-1 plpgsql=1"}));
  EXPECT_TRUE(selectedCaptions().isEmpty());
}

TEST_F(ObjectActions, DependencyPagesByKindAndFailuresOfDirectWindows) {
  registerEditors();
  connectAndListAll();
  // An editor open already comes to the front: that row is done, the loop goes on.
  onOpen = [](const QString& call) {
    if (call.startsWith("TABLE")) Abort();
  };
  // The index and the constraint share the name orders_pkey, so only the kind tells their rows
  // apart. Neither gets a call below, yet both are released.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function},
                                      {"orders", ot::Table},
                                      {"orders_pkey", ot::Index},
                                      {"orders_pkey", ot::Constraint},
                                      {"r_lines", ot::Rule},
                                      {"seq", ot::Sequence},
                                      {"trg", ot::Trigger}}));
  form->actCross->trigger();
  const QString cross = QString::number(omCross);
  EXPECT_EQ(calls,
            (QStringList{"SOURCE app.calc " + cross + " kind=52 oid=" + oidOf("app.calc(int)"),
                         "TABLE app.orders " + cross + " top=0",
                         "RULE app.r_lines " + cross + " table=lines", "SEQUENCE app.seq " + cross,
                         "TRIGGER app.trg " + cross + " table=orders"}));
  EXPECT_TRUE(selectedCaptions().isEmpty());

  // Any other failure ends the loop: it is shown once, the rows not handled stay selected.
  calls.clear();
  onOpen = [](const QString& call) {
    if (call.startsWith("RULE")) throw Exception("ERROR: rule \"r_lines\" does not exist");
  };
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"orders", ot::Table}, {"r_lines", ot::Rule}, {"seq", ot::Sequence}}));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCross->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "ERROR: rule \"r_lines\" does not exist");
  // The call is recorded before the hook throws, so orders and the failing rule are counted and
  // seq is never reached.
  EXPECT_EQ(calls.size(), 2);
  EXPECT_EQ(selectedCaptions(), (QStringList{"r_lines", "seq"}));
  // The wait cursor has to be removed on the failure path too, or it would stay on for the whole
  // application.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(statusText().endsWith("個のオブジェクトを選択中。"));
}

TEST_F(ObjectActions, SynonymForEachTargetKind) {
  connectAndListAll();
  Neighbours.frmSynonym.Create = [this](TfrmObject*, const QString& s, const QString& n,
                                        TOpenMode m, const QString& ts, const QString& tn,
                                        const QString& kind) -> TqoForm* {
    calls << QString("%1.[%2] %3 -> %4.%5 %6").arg(s, n).arg(m).arg(ts, tn, kind);
    return nullptr;
  };
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function},
                                      {"orders", ot::Table},
                                      {"orders_pkey", ot::Index},
                                      {"trg", ot::Trigger}}));
  ASSERT_TRUE(form->actSynonym->isEnabled());
  form->actSynonym->trigger();
  // The synonym's own name is empty, for the user to fill in. The index and the trigger are
  // skipped without a message but still lose their selection.
  EXPECT_EQ(calls, (QStringList{"app.[] 0 -> app.calc FUNCTION", "app.[] 0 -> app.orders TABLE"}));
  EXPECT_TRUE(selectedCaptions().isEmpty());
}

TEST_F(ObjectActions, NewObjectsOfTheirKindInTheDefaultSchema) {
  connectAndListAll();
  // New views go through the same creator as existing ones; the empty name marks a new object.
  Neighbours.frmView.Create = [this](TfrmObject* o, const QString& s, const QString& n, TOpenMode m,
                                     int top) -> TqoForm* {
    EXPECT_EQ(o, form);
    calls << QString("VIEW %1.[%2] %3 top=%4").arg(s, n).arg(m).arg(top);
    return nullptr;
  };
  // The main window's buttons follow the registered editors when the connection list changes.
  main->cmbDBNameChange();
  // Refreshes the enabled state of this window's commands, which has to follow the creator
  // registered after connecting.
  form->mnuObjectClick();
  EXPECT_TRUE(form->actNewView->isEnabled());
  EXPECT_FALSE(form->actNewTable->isEnabled());  // no table editor in this build
  EXPECT_FALSE(form->actNewPackB->isEnabled());  // a package body has no editor of its own
  EXPECT_TRUE(main->btnNewView->isEnabled());
  EXPECT_FALSE(main->btnNewTable->isEnabled());

  form->actNewView->trigger();
  main->btnNewView->trigger();
  // The kind node VIEW under the schema: one new command for that kind.
  ASSERT_NO_FATAL_FAILURE(selectNode({"app", "VIEW"}));
  ASSERT_TRUE(form->actNew->isVisible());
  ASSERT_TRUE(form->actNew->isEnabled());
  form->actNew->trigger();
  // Three equal entries, one for each way in: the window's command, the main window's button and
  // the command of the kind node.
  EXPECT_EQ(calls, QStringList(3, "VIEW app.[] 0 top=0"));
}

}  // namespace
}  // namespace tvxtest
