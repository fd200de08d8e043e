// The main window's editor commands on the focused control: their enabling rules, the clipboard
// and undo requests, find and replace, line jump, formatting, case, comments, macros, rename.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "frame_fixture.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_format.h"
#include "workspace/finddialog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvxtest {
namespace {

// Drives the main window's editing actions the way a user would: a control gets the focus, an
// action is triggered, and the control's text, selection, clipboard or recorded prompts are
// compared. The fixture puts two memos, a plain line edit and a list into one MDI window, because
// the actions take their target from the focus rather than from an argument. Tests therefore focus
// a control first, set its state next, and refresh the enabled states where a change of state
// comes after the focus. Both memos share the program-wide macro list, which is why teardown has
// to clear it between tests.
class EditCommands : public FrameTest {
 protected:
  // The base setup comes first because the window is opened inside the main window. A fatal
  // failure here, also one raised inside focus(), makes GoogleTest skip the test body.
  void SetUp() override {
    FrameTest::SetUp();
    window = open("エディタ");
    auto* column = new QVBoxLayout(window);
    memo = new TqoMemo(window);
    // Both memos get the same list object, so a macro recorded in one can be played in the other.
    memo->MacroList = MacroList;
    other = new TqoMemo(window);
    other->MacroList = MacroList;
    edit = new QLineEdit(window);
    list = new TqoListView(window);
    for (QWidget* w : {static_cast<QWidget*>(memo), static_cast<QWidget*>(other),
                       static_cast<QWidget*>(edit), static_cast<QWidget*>(list)})
      column->addWidget(w);
    window->MdiWindow()->resize(600, 500);
    main->activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so the wait has to come
    // before focus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    focus(memo);
  }
  // CancelRec() is used to drop the macro, so a recording must be running: one is started unless
  // the test left one open. This comes before the base teardown, while the memo still exists.
  void TearDown() override {
    // The macro list is the program's one: the next test starts without a macro.
    if (MacroList->Status() != msRecording) memo->BeginRec();
    memo->CancelRec();
    FrameTest::TearDown();
  }

  // Waits until the focus has really arrived, since activation is asynchronous on some platforms.
  // The ASSERT leaves only this function: in a test body a failed wait is reported but the caller
  // goes on.
  static void focus(QWidget* w) {
    w->window()->activateWindow();
    w->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }));
  }
  // Text and selection of the memo: rows joined by "\n", selection by offsets.
  void place(const QString& text, int start = 0, int length = 0) {
    memo->Lines().SetText(text);
    memo->SetSelStart(start);
    memo->SetSelLength(length);
    focus(memo);
    main->UpdateEditCommands();
  }
  // The names of the enabled commands among the rule-bound ones.
  QStringList enabled() const {
    QStringList names;
    for (QAction* a : {main->actEditUndo, main->actEditCut, main->actEditCopy, main->actEditPaste,
                       main->actEditSelectMode, main->actEditFind, main->actEditReplace,
                       main->actEditFormat, main->actEditComment, main->actEditUpperCase,
                       main->actEditOpen, main->actEditMacroSave, main->actEditMacroExec})
      if (a->isEnabled()) names << a->objectName().mid(7);
    return names;
  }
  // Clicks a dialog button with the dialog active, as the user does.
  static void click(TFindDialog* dialog, QPushButton* button) {
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    button->click();
  }

  // The four controls are children of the window, which owns them; the fixture deletes none of
  // them itself.
  TTestForm* window = nullptr;
  TqoMemo* memo = nullptr;
  TqoMemo* other = nullptr;
  QLineEdit* edit = nullptr;
  TqoListView* list = nullptr;
};

TEST_F(EditCommands, RulesFollowTheFocusedControl) {
  // Paste is enabled only with text on the clipboard, so the expected lists below depend on this
  // line.
  QGuiApplication::clipboard()->setText("x");
  // The cases run in order on the same controls. MacroExec is in none of the lists because no
  // macro has been recorded. Upper case and Open need a selection in a memo, but the ordinary edit
  // has them without one.
  const struct {
    const char* what;
    std::function<void()> setup;
    QStringList enabled;
  } cases[] = {
      {"writable editor without selection",
       [&] { place("select 1"); },
       {"Undo", "Cut", "Copy", "Paste", "SelectMode", "Find", "Replace", "Format", "Comment",
        "MacroSave"}},
      {"writable editor with a selection",
       [&] { place("select 1", 0, 6); },
       {"Undo", "Cut", "Copy", "Paste", "SelectMode", "Find", "Replace", "Format", "Comment",
        "UpperCase", "Open", "MacroSave"}},
      {"read-only editor with a selection",
       [&] {
         place("select 1", 0, 6);
         memo->SetReadOnly(true);
         // place() refreshed the commands while the memo was still writable, so the new state
         // needs a second refresh.
         main->UpdateEditCommands();
       },
       {"Copy", "SelectMode", "Find"}},
      {"blank text cannot be formatted",
       [&] { place("  \n\t"); },
       {"Undo", "Cut", "Copy", "Paste", "SelectMode", "Find", "Replace", "Comment", "MacroSave"}},
      {"box selection without a selection",
       [&] {
         place("select 1");
         memo->SetSelectionMode(smBox);
         main->UpdateEditCommands();
       },
       {"Undo", "Cut", "Copy", "Paste", "SelectMode", "Find", "Replace", "MacroSave"}},
      {"an ordinary edit",
       [&] {
         focus(edit);
         main->UpdateEditCommands();
       },
       {"Undo", "Cut", "Copy", "Paste", "UpperCase", "Open"}},
  };
  for (const auto& c : cases) {
    // Undoes what an earlier case may have left behind; without it the read-only state of the
    // third case would also apply to the fourth.
    memo->SetReadOnly(false);
    memo->SetSelectionMode(smLine);
    c.setup();
    EXPECT_EQ(enabled(), c.enabled) << c.what;
  }
  EXPECT_TRUE(main->actEditSelectMode->isChecked() == false);
  memo->SetSelectionMode(smBox);
  focus(memo);
  main->actEditSelectMode->trigger();
  EXPECT_EQ(memo->SelectionMode(), smLine);
  EXPECT_FALSE(main->actEditSelectMode->isChecked());

  // Paste needs text on the clipboard, also in an ordinary edit; the states follow the
  // clipboard and the focus without a menu being opened.
  focus(edit);
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(main->actEditPaste->isEnabled());
  QGuiApplication::clipboard()->setText("y");
  EXPECT_TRUE(main->actEditPaste->isEnabled());
  EXPECT_FALSE(main->actEditFind->isEnabled());
  focus(memo);
  EXPECT_TRUE(main->actEditFind->isEnabled());
}

TEST_F(EditCommands, ClipboardAndUndoGoToTheFocusedControl) {
  // Each paste must be an undo step of its own: after two pastes one undo leaves "hello", and redo
  // restores "hellohello".
  focus(edit);
  QTest::keyClicks(edit, "hello");
  main->actEditSelectAll->trigger();
  EXPECT_EQ(edit->selectedText(), "hello");
  main->actEditCut->trigger();
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  main->actEditPaste->trigger();
  main->actEditPaste->trigger();
  EXPECT_EQ(edit->text(), "hellohello");
  main->actEditUndo->trigger();
  EXPECT_EQ(edit->text(), "hello");
  // Redo in an ordinary edit brings back what its undo took away.
  main->actEditRedo->trigger();
  EXPECT_EQ(edit->text(), "hellohello");
  edit->setSelection(0, 5);
  main->actEditDelete->trigger();
  EXPECT_EQ(edit->text(), "hello");

  place("select 1", 7, 1);
  main->actEditCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "1");
  // Typing replaces the selected "1". A single undo must bring it back, so removal and insertion
  // count as one step.
  QTest::keyClicks(memo, "x");
  EXPECT_EQ(memo->Lines().Text(), "select x");
  main->actEditUndo->trigger();
  EXPECT_EQ(memo->Lines().Text(), "select 1");
  main->actEditRedo->trigger();
  EXPECT_EQ(memo->Lines().Text(), "select x");
  main->actEditSelectAll->trigger();
  EXPECT_EQ(memo->SelText(), "select x");
  main->actEditDelete->trigger();
  EXPECT_EQ(memo->Lines().Text(), "");
}

TEST_F(EditCommands, FindNextPreviousAndReplaceInTheFocusedEditor) {
  ScriptedPrompts prompts;
  place("select a from t\nwhere A = 1 or a > 2", 7, 1);
  main->actEditFind->trigger();
  TFindDialog* find = main->dlgFind;
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isVisible());
  // The find text is taken from the selection, here the one character at offset 7.
  EXPECT_EQ(find->FindText(), "a");
  EXPECT_EQ(find->windowTitle(), "検索");
  find->grab().save("/tmp/edcmd-find.png");

  // The dialog's button searches the editor that had the focus, ignoring case unless asked.
  click(find, find->btnFindNext);
  // Row 1 has 15 characters and a line break, so row 2 starts at 16; "where " takes six more,
  // which gives 22.
  EXPECT_EQ(memo->SelStart(), 22);  // "A" of row 2
  find->chkMatchCase->setChecked(true);
  click(find, find->btnFindNext);
  EXPECT_EQ(memo->SelStart(), 31);  // "a" of row 2
  EXPECT_EQ(prompts.count(), 0);
  prompts.answer(IDOK);
  // The hit at 31 is the last one. The search does not wrap around to offset 7 but warns and needs
  // an answer.
  click(find, find->btnFindNext);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "検索文字列 a は見つかりませんでした。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  find->hide();
  focus(memo);
  // Going back from 31 with matching case on skips the "A" at 22 and stops at the "a" at 7. The
  // dialog is hidden by now, yet its settings still count.
  main->actEditFindPrev->trigger();  // the find dialog's text and case, backwards
  EXPECT_EQ(memo->SelStart(), 7);

  // Replace: the selected hit is replaced and the next one selected; the last one warns
  // without blanks around the text.
  place("a A a", 0, 1);
  main->actEditReplace->trigger();
  TFindDialog* replace = main->dlgReplace;
  ASSERT_NE(replace, nullptr);
  replace->txtReplace->setText("bb");
  replace->grab().save("/tmp/edcmd-replace.png");
  click(replace, replace->btnReplace);
  EXPECT_EQ(memo->Lines().Text(), "bb A a");
  // "bb" is one character longer than "a", so the next hit moves from offset 2 to 3.
  EXPECT_EQ(memo->SelStart(), 3);
  click(replace, replace->btnReplace);
  EXPECT_EQ(memo->Lines().Text(), "bb bb a");
  prompts.answer(IDOK);
  click(replace, replace->btnReplace);
  EXPECT_EQ(memo->Lines().Text(), "bb bb bb");
  EXPECT_EQ(prompts.asked().last().Text, "検索文字列aは見つかりませんでした。");

  // Replace all from the start of the text, whatever the caret; none found reports 0.
  place("xa\nA a", 4, 0);
  prompts.answer(IDOK).answer(IDOK);
  click(replace, replace->btnReplaceAll);
  EXPECT_EQ(memo->Lines().Text(), "xbb\nbb bb");
  EXPECT_EQ(prompts.asked().last().Text, "3個の置換を行いました。");
  EXPECT_EQ(prompts.asked().last().Icon, TPromptIcon::Information);
  click(replace, replace->btnReplaceAll);
  EXPECT_EQ(prompts.asked().last().Text, "0個の置換を行いました。");
  // A read-only editor is left alone and nothing is reported.
  memo->SetReadOnly(true);
  const qsizetype asked = prompts.count();
  // "bb" does occur in the text, so an unchanged text comes from the read-only state and not from
  // a search without hits.
  replace->txtFind->setText("bb");
  click(replace, replace->btnReplaceAll);
  EXPECT_EQ(memo->Lines().Text(), "xbb\nbb bb");
  EXPECT_EQ(prompts.count(), asked);
}

// Input counts lines from 1 and Row() from 0: with four lines "4" gives row 3, while "0" and "5"
// are refused.
TEST_F(EditCommands, LineJumpChecksTheLineAgainstTheText) {
  const struct {
    QString input;  // empty: cancelled
    int row;        // -1: refused
  } cases[] = {{"2", 1}, {"4", 3}, {"5", -1}, {"0", -1}, {"", 2}};
  for (const auto& c : cases) {
    place("a\nb\nc\nd");
    // Starts on row 2, the row the cancelled case expects to find unchanged.
    memo->SetSelIndex(2, 0);
    ScriptedPrompts prompts;
    if (c.input.isEmpty())
      prompts.answer(IDCANCEL);
    else
      prompts.answerInput(IDOK, c.input);
    // A refused line brings up a second prompt, so its answer is queued behind the one for the
    // input.
    if (c.row < 0) prompts.answer(IDOK);
    main->actEditJump->trigger();
    ASSERT_GE(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Caption, "行ジャンプ");
    EXPECT_EQ(prompts.asked()[0].Text, "指定行");
    EXPECT_TRUE(prompts.asked()[0].Numeric);
    if (c.row < 0) {
      ASSERT_EQ(prompts.count(), 2) << c.input.toStdString();
      EXPECT_EQ(prompts.asked()[1].Text, "指定行 " + c.input + " は見つかりませんでした。");
    } else {
      EXPECT_EQ(memo->Row(), c.row) << c.input.toStdString();
    }
  }
}

TEST_F(EditCommands, FormatTakesTheSelectionFromItsFirstRowAndRefusesLongRows) {
  // FormatSQL() separates rows with "\r\n" while the memo's text uses "\n", so the expected text
  // is converted before comparing.
  auto formatted = [](const QString& sql) { return FormatSQL(sql).replace("\r\n", "\n"); };
  const QString head = "-- 日本語の説明\n-- もう一行\n";
  const QString sql = "select a, b from t where a = 1";
  // Selected from the middle of the third row to the end.
  place(head + sql, int(head.size() + 7), int(sql.size() - 7));
  main->actEditFormat->trigger();
  EXPECT_EQ(memo->Lines().Text(), head + formatted(sql));
  // Without a selection the whole text.
  place("select x from y");
  main->actEditFormat->trigger();
  EXPECT_EQ(memo->Lines().Text(), formatted("select x from y"));

  // A row past 1000 characters anywhere blocks formatting, also of another selected row.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  // 1001 is the shortest length that is refused. The long row is the second one, while only
  // "select 1" in the first is selected.
  const QString text = "select 1 from t\n" + QString(1001, 'x');
  place(text, 0, 8);
  main->actEditFormat->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "1行の文字数が1000文字を超えているため、整形できません。");
  EXPECT_EQ(memo->Lines().Text(), text);
}

TEST_F(EditCommands, CaseIndentAndCommentsChangeTheSelectedText) {
  // "select ä" has 8 characters but 9 bytes in UTF-8, so the selection must be measured in
  // characters for the "ä" to be changed too.
  place("select ä\nfrom t", 0, 8);
  main->actEditUpperCase->trigger();
  EXPECT_EQ(memo->Lines().Text(), "SELECT Ä\nfrom t");
  main->actEditUndo->trigger();  // one step back
  EXPECT_EQ(memo->Lines().Text(), "select ä\nfrom t");

  // A box: each of its rows changes, the rest stays.
  place("select a\nfrom t");
  memo->SetSelectionMode(smBox);
  memo->SendScintilla(QsciScintilla::SCI_SETRECTANGULARSELECTIONANCHOR, 0);
  // Row 2 starts at 9, so position 12 is its column 3. The box covers columns 0 to 3 of both rows,
  // "sel" and "fro". These messages take byte positions, which equal character offsets in this
  // ASCII text.
  memo->SendScintilla(QsciScintilla::SCI_SETRECTANGULARSELECTIONCARET, 12);
  main->UpdateEditCommands();
  main->actEditUpperCase->trigger();
  EXPECT_EQ(memo->Lines().Text(), "SELect a\nFROm t");
  memo->SetSelectionMode(smLine);

  place("SELECT a\nfrom t", 0, 12);
  main->actEditLowerCase->trigger();
  EXPECT_EQ(memo->Lines().Text(), "select a\nfrom t");
  // The selection ends inside row 2, after "fro", but comments and indents apply to whole rows.
  // The steps below do not select again, so each one relies on the selection still reaching both
  // rows.
  place("select a\nfrom t", 0, 12);
  main->actEditComment->trigger();
  EXPECT_EQ(memo->Lines().Text(), "--select a\n--from t");
  main->actEditComment->trigger();
  EXPECT_EQ(memo->Lines().Text(), "select a\nfrom t");
  main->actEditIndentF->trigger();
  // Only the fact of an indent is checked, not its width or whether it uses tabs or blanks.
  EXPECT_NE(memo->Lines()[1], "from t");
  EXPECT_EQ(memo->Lines()[1].trimmed(), "from t");
  main->actEditIndentR->trigger();
  EXPECT_EQ(memo->Lines().Text(), "select a\nfrom t");

  // Any other edit: its selected text.
  focus(edit);
  edit->setText("abc def");
  edit->setSelection(4, 3);
  main->actEditUpperCase->trigger();
  EXPECT_EQ(edit->text(), "abc DEF");
}

TEST_F(EditCommands, MacroRecordedInOneEditorPlaysInAnother) {
  place("");
  // The same action starts and ends the recording; its text and status tip tell which comes next.
  // Playing is disabled while recording.
  main->actEditMacroSave->trigger();
  EXPECT_EQ(main->actEditMacroSave->text(), "マクロ記録終了");
  EXPECT_EQ(main->actEditMacroSave->statusTip(), "キーボードマクロの記録を終了します。");
  EXPECT_FALSE(main->actEditMacroExec->isEnabled());
  QTest::keyClicks(memo, "ab");
  main->actEditMacroSave->trigger();
  EXPECT_EQ(main->actEditMacroSave->text(), "マクロ記録開始");
  EXPECT_EQ(memo->Lines().Text(), "ab");

  focus(other);
  ASSERT_TRUE(main->actEditMacroExec->isEnabled());
  // Each run inserts "ab" at the caret the previous run left, so two runs give "abab" and the
  // shortcut below makes it three.
  main->actEditMacroExec->trigger();
  main->actEditMacroExec->trigger();
  EXPECT_EQ(other->Lines().Text(), "abab");
  QTest::keyClick(other, Qt::Key_M, Qt::ControlModifier);  // the menu item's key
  EXPECT_EQ(other->Lines().Text(), "ababab");
  // A read-only editor neither records nor plays.
  other->SetReadOnly(true);
  main->UpdateEditCommands();
  EXPECT_FALSE(main->actEditMacroExec->isEnabled());
  EXPECT_FALSE(main->actEditMacroSave->isEnabled());
}

TEST_F(EditCommands, CopyAndSelectAllReachTheFocusedList) {
  // Select all can mark three rows only in a list that allows more than one selected item.
  list->SetMultiSelect(true);
  list->AddColumn("名前");
  for (const char* name : {"alpha", "beta", "gamma"}) list->AddItem(name);
  list->Item(1)->SetSelected(true);
  focus(list);
  // A known other text, so that a copy that does nothing cannot pass on old clipboard contents.
  QGuiApplication::clipboard()->setText("before");
  main->actEditCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta");
  main->actEditSelectAll->trigger();
  EXPECT_EQ(list->SelCount(), 3);
  main->actEditCopy->trigger();
  // Rows are joined by "\r\n" with none after the last.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha\r\nbeta\r\ngamma");
}

TEST_F(EditCommands, RenameEditsTheSelectedItemOfTheFocusedList) {
  list->AddColumn("名前");
  list->AddItem("one");
  TqoListItem* two = list->AddItem("two");
  // The second item is selected, so an editor opened on the first item would show "one" and fail.
  two->SetSelected(true);
  focus(list);
  // No editor exists before the command, so the one found afterwards was created by it.
  EXPECT_EQ(list->findChild<QLineEdit*>(), nullptr);
  main->actEditRename->trigger();
  auto* editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "two");
}

}  // namespace
}  // namespace tvxtest
