// Keyboard macros: the states of the shared list, what a recording keeps from several editors,
// and a replay with its modifiers, input-method text, window shortcuts and completion pop-ups.
#include "assistwindow.h"
#include "controls/qomacro.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QInputMethodEvent>

using tvxtest::AssistWindow;

namespace {

// A window of three editors sharing one list, the first focused.
class MacroWindow : public QWidget {
 public:
  explicit MacroWindow(TqoMacroList* list) {
    auto* layout = new QVBoxLayout(this);
    for (TqoMemo*& memo : memos) {
      memo = new TqoMemo(this);
      memo->MacroList = list;
      layout->addWidget(memo);
    }
    resize(500, 500);
  }
  bool showActive() {
    show();
    activateWindow();
    if (!QTest::qWaitForWindowActive(this)) return false;
    memos[0]->setFocus();
    return memos[0]->hasFocus();
  }
  // A command of the window on Ctrl+K that runs `run` on the focused editor.
  void addCommand(std::function<void(TqoMemo*)> run) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(action, &QAction::triggered, this, [this, run] {
      if (auto* memo = qobject_cast<TqoMemo*>(focusWidget())) run(memo);
    });
    addAction(action);
  }
  TqoMemo* memos[3] = {};
};

}  // namespace

TEST(KeyboardMacro, StatesOfTheList) {
  TqoMacroList list;
  TqoMemo memo;
  TqoMemo detached;
  memo.MacroList = &list;
  // Without a list every operation does nothing.
  detached.BeginRec();
  detached.Execute();
  EXPECT_EQ(list.Status(), msNone);

  for (auto op : {&TqoMemo::EndRec, &TqoMemo::CancelRec, &TqoMemo::CancelExec, &TqoMemo::Execute}) {
    (memo.*op)();
    EXPECT_EQ(list.Status(), msNone);
  }
  memo.BeginRec();
  EXPECT_EQ(list.Status(), msRecording);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(&memo, &a);
  EXPECT_EQ(list.Count(), 1);
  memo.BeginRec();  // while recording: nothing
  EXPECT_EQ(list.Count(), 1);
  memo.EndRec();
  EXPECT_EQ(list.Status(), msWaiting);
  // A new recording frees the previous macro as soon as it starts.
  memo.BeginRec();
  EXPECT_EQ(list.Count(), 0);
  QCoreApplication::sendEvent(&memo, &a);
  memo.CancelRec();
  EXPECT_EQ(list.Status(), msNone);
  EXPECT_EQ(list.Count(), 0);
  // A recording without keys: waiting, and a replay does nothing.
  memo.BeginRec();
  memo.EndRec();
  EXPECT_EQ(list.Status(), msWaiting);
  memo.Execute();
  EXPECT_EQ(list.Status(), msWaiting);
  EXPECT_EQ(memo.Lines().Text(), "aa");
  // Keys are recorded only while recording.
  QCoreApplication::sendEvent(&memo, &a);
  EXPECT_EQ(list.Count(), 0);
}

TEST(KeyboardMacro, RecordsEveryEditorAndReplaysIntoOne) {
  TqoMacroList list;
  MacroWindow w(&list);
  ASSERT_TRUE(w.showActive());
  w.memos[0]->BeginRec();
  QTest::keyClicks(w.memos[0], "ab");
  w.memos[1]->setFocus();
  QTest::keyClicks(w.memos[1], "cd");
  QTest::keyClick(w.memos[1], Qt::Key_Return);
  QInputMethodEvent commit;
  commit.setCommitString("日本");
  QCoreApplication::sendEvent(w.memos[1], &commit);
  w.memos[1]->EndRec();
  // One step per key typed (a key is offered to the shortcuts before it is pressed) and one for
  // the input-method text.
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Items(5)->Msg, WM_IME_CHAR);
  EXPECT_EQ(list.Items(5)->Text, "日本");

  w.memos[2]->setFocus();
  w.memos[2]->Execute();
  EXPECT_EQ(w.memos[2]->Lines().Text(), "abcd\n日本");
  EXPECT_EQ(list.Status(), msWaiting);
  w.memos[2]->Execute();
  EXPECT_EQ(w.memos[2]->Lines().Text(), "abcd\n日本abcd\n日本");
  EXPECT_EQ(w.memos[0]->Lines().Text(), "ab");
}

TEST(KeyboardMacro, ReplaysModifiersAndLeavesTheKeyboardStateAsItWas) {
  TqoMacroList list;
  MacroWindow w(&list);
  ASSERT_TRUE(w.showActive());
  w.memos[0]->Lines().SetText("abc");
  w.memos[0]->BeginRec();
  QTest::keyClick(w.memos[0], Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(w.memos[0], Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(w.memos[0], 'Z', Qt::ShiftModifier);
  w.memos[0]->EndRec();
  EXPECT_EQ(w.memos[0]->Lines().Text(), "Zc");
  bool shiftRecorded = false;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->CharCode == Qt::Key_Right) shiftRecorded = list.Items(i)->Shift == 0x80;
  EXPECT_TRUE(shiftRecorded);

  const Qt::KeyboardModifiers before = QGuiApplication::keyboardModifiers();
  w.memos[1]->Lines().SetText("xyz");
  w.memos[1]->setFocus();
  w.memos[1]->Execute();
  EXPECT_EQ(w.memos[1]->Lines().Text(), "Zz");
  EXPECT_EQ(QGuiApplication::keyboardModifiers(), before);
}

TEST(KeyboardMacro, CommandsOfTheWindowRunAgain) {
  TqoMacroList list;
  MacroWindow w(&list);
  w.addCommand([](TqoMemo* memo) { memo->PutStringToLine("!"); });
  ASSERT_TRUE(w.showActive());
  w.memos[0]->BeginRec();
  QTest::keyClicks(w.memos[0], "a");
  QTest::keyClick(w.memos[0], Qt::Key_K, Qt::ControlModifier);
  QTest::keyClicks(w.memos[0], "b");
  w.memos[0]->EndRec();
  ASSERT_EQ(w.memos[0]->Lines().Text(), "a!b");
  w.memos[1]->setFocus();
  w.memos[1]->Execute();
  EXPECT_EQ(w.memos[1]->Lines().Text(), "a!b");
}

TEST(KeyboardMacro, ReplayStopsWhenCancelledOrWhenItsEditorGoes) {
  TqoMacroList list;
  MacroWindow w(&list);
  bool cancel = false;
  w.addCommand([&](TqoMemo* memo) {
    memo->PutStringToLine("!");
    if (cancel) memo->CancelExec();
  });
  ASSERT_TRUE(w.showActive());
  w.memos[0]->BeginRec();
  QTest::keyClicks(w.memos[0], "a");
  QTest::keyClick(w.memos[0], Qt::Key_K, Qt::ControlModifier);
  QTest::keyClicks(w.memos[0], "b");
  w.memos[0]->EndRec();

  // Stopped by the command: the step that stopped it ends, the rest does not run.
  cancel = true;
  w.memos[1]->setFocus();
  w.memos[1]->Execute();
  EXPECT_EQ(w.memos[1]->Lines().Text(), "a!");
  EXPECT_EQ(list.Status(), msWaiting);

  // The editor being replayed into is destroyed by a step: the replay ends with it.
  cancel = false;
  w.addCommand([](TqoMemo* memo) { delete memo; });
  w.actions().first()->setShortcut({});
  QPointer<TqoMemo> doomed = w.memos[2];
  doomed->setFocus();
  doomed->Execute();
  EXPECT_TRUE(doomed.isNull());
  EXPECT_EQ(list.Status(), msWaiting);

  // An editor destroyed while recording ends the recording; what it recorded stays.
  w.memos[0]->BeginRec();
  QTest::keyClicks(w.memos[0], "xy");
  delete w.memos[0];
  EXPECT_EQ(list.Status(), msWaiting);
  EXPECT_EQ(list.Count(), 2);
}

// Keys typed into a completion pop-up are recorded too, and go to the pop-up again when the
// replay opens one: the replay completes as the user did.
TEST(KeyboardMacro, CompletionTypedDuringRecordingReplays) {
  TqoMacroList list;
  AssistWindow w;
  w.captions = {"orders", "order_items", "customers"};
  w.memo->MacroList = &list;
  ASSERT_TRUE(w.showActive());
  w.memo->BeginRec();
  QTest::keyClicks(w.memo, "select ");
  QTest::keyClick(w.memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(w.popup(), nullptr);
  QTest::keyClicks(w.popup(), "ord");
  QTest::keyClick(w.popup(), Qt::Key_Down);
  QTest::keyClick(w.popup(), Qt::Key_Comma);
  QTest::keyClicks(w.memo, " x");
  w.memo->EndRec();
  ASSERT_EQ(w.memo->Lines().Text(), "select order_items, x");

  w.memo->Lines().SetText("");
  w.memo->Execute();
  EXPECT_EQ(w.memo->Lines().Text(), "select order_items, x");
  EXPECT_EQ(w.popup(), nullptr);
}
