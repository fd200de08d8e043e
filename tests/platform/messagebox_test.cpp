/*
 * Checks the message boxes at three depths: the pure layout worked out from the flags, the prompt
 * handed to a scripted answerer, and the real dialog on screen. MessageBoxLayout turns flags into
 * buttons, default, tab order, icon and Esc result, so those cases need no window. The scripted
 * cases queue their answers before the call and then read back what was asked. The real ones
 * register a callback first, because the call that opens the dialog returns only once that
 * callback has closed it.
 */
#include "platform/ui/messagebox.h"

#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

using tvxtest::RealDialogs;
using tvxtest::ScriptedPrompts;
using tvxtest::whenModal;

// Each set runs left to right. The order counts: QList compares element by element, and default
// buttons and tab orders are given as positions in these lists.
const QList<int> OK{IDOK};
const QList<int> OC{IDOK, IDCANCEL};
const QList<int> ARI{IDABORT, IDRETRY, IDIGNORE};
const QList<int> YNC{IDYES, IDNO, IDCANCEL};
const QList<int> YN{IDYES, IDNO};
const QList<int> RC{IDRETRY, IDCANCEL};

// Values past 5 mix the bits of several sets. For example, 6 holds the bits of both 2 and 4 and
// gives Yes/No, and 7 gives Retry/Cancel as 5 does. From 8 on the table repeats, since bit 3
// changes nothing.
TEST(MessageBoxLayout, ButtonsForEveryButtonValue) {
  // 0..5 are the standard sets; the rest are read bit by bit, the last matching test winning.
  const QList<int> expected[16] = {OK, OC, ARI, YNC, YN, RC, YN, RC,
                                   OK, OC, ARI, YNC, YN, RC, YN, RC};
  for (int type = 0; type < 16; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(MessageBoxLayout(type, false).Buttons, expected[type]);
    // The icon flag lies above the four bits counted here, so neither it nor the check-box variant
    // may alter the buttons.
    EXPECT_EQ(MessageBoxLayout(type | MB_ICONSTOP, true).Buttons, expected[type]);
  }
}

TEST(MessageBoxLayout, DefaultButtonLeadsTheTabOrder) {
  // defaultButton and tabOrder hold positions in the button list, not ids. The tab order is that
  // list rotated to begin at the default: three buttons with default 1 give 1, 2, 0.
  struct Case {
    int flags;
    int defaultButton;
    QList<int> tabOrder;
  };
  const Case cases[] = {
      {MB_YESNO, 0, {0, 1}},
      {MB_YESNO | MB_DEFBUTTON2, 1, {1, 0}},  // No is default, Yes moves to the end
      {MB_YESNOCANCEL | MB_DEFBUTTON2, 1, {1, 2, 0}},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 2, {2, 0, 1}},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_ICONWARNING, 2, {2, 0, 1}},
      {MB_OK | MB_DEFBUTTON2, 0, {0}},           // no second button: the first stays default
      {MB_OKCANCEL | MB_DEFBUTTON4, 0, {0, 1}},  // nor a fourth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const TMessageLayout layout = MessageBoxLayout(c.flags, true);
    EXPECT_EQ(layout.DefaultButton, c.defaultButton);
    EXPECT_EQ(layout.TabOrder, c.tabOrder);
  }
}

TEST(MessageBoxLayout, IconsAndEscape) {
  EXPECT_EQ(MessageBoxLayout(MB_ICONSTOP, false).Icon, TPromptIcon::Error);
  EXPECT_EQ(MessageBoxLayout(MB_ICONQUESTION, false).Icon, TPromptIcon::Question);
  EXPECT_EQ(MessageBoxLayout(MB_ICONWARNING, false).Icon, TPromptIcon::Warning);
  EXPECT_EQ(MessageBoxLayout(MB_ICONINFORMATION, false).Icon, TPromptIcon::Information);
  EXPECT_EQ(MessageBoxLayout(MB_OK, false).Icon, TPromptIcon::None);
  // The dialog with check boxes shows the information icon when the flags name none.
  EXPECT_EQ(MessageBoxLayout(MB_OK, true).Icon, TPromptIcon::Information);

  // Esc gives Cancel where there is one, and OK when that is the sole button.
  EXPECT_EQ(MessageBoxLayout(MB_OK, false).EscapeResult, IDOK);
  EXPECT_EQ(MessageBoxLayout(MB_YESNOCANCEL, false).EscapeResult, IDCANCEL);
  // Yes/No has no button that Esc could stand for: -1 keeps the plain dialog open, while 0 lets
  // the one with check boxes close without an answer.
  EXPECT_EQ(MessageBoxLayout(MB_YESNO, false).EscapeResult, -1);
  EXPECT_EQ(MessageBoxLayout(MB_YESNO, true).EscapeResult, 0);
}

TEST(MessageDialog, PromptCarriesTheDialogMakeUp) {
  ScriptedPrompts prompts;
  // Answers are used in the order queued: No for the first box, then 0, a close without a button,
  // for the second.
  prompts.answer(IDNO).answer(0);
  EXPECT_EQ(MessageDialog("題名", "削除しますか？", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
  // A box closed without a button answers as Esc does.
  EXPECT_EQ(MessageDialog("題名", "続けますか？", MB_OKCANCEL), IDCANCEL);

  ASSERT_EQ(prompts.count(), 2);
  const TPrompt& p = prompts.asked()[0];
  EXPECT_EQ(p.Kind, TPromptKind::MessageBox);
  EXPECT_EQ(p.Caption, "題名");
  EXPECT_EQ(p.Text, "削除しますか？");
  EXPECT_EQ(p.Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(p.Buttons, YN);
  EXPECT_EQ(p.DefaultButton, 1);
  EXPECT_EQ(p.Icon, TPromptIcon::Question);
}

TEST(MessageDialog, CheckStatesComeBackWithEveryAnswer) {
  // The prompts and the checks are made anew for each result, so the count of one holds per round.
  // Both boxes flip, one on and one off, so a state that was not copied back would show either
  // way.
  for (int result : {IDYES, IDNO, 0}) {
    SCOPED_TRACE(result);
    ScriptedPrompts prompts;
    prompts.answer(result, {true, false});
    QList<TPromptCheck> checks{{"CASCADE オプション", false}, {"エラーを無視", true}};
    // Unlike the plain dialog, a 0 comes back as 0 here, not as the result of some button.
    EXPECT_EQ(CheckMessageDialog("t", "削除しますか？", MB_YESNO, checks), result);
    EXPECT_TRUE(checks[0].Checked);
    EXPECT_FALSE(checks[1].Checked);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Kind, TPromptKind::CheckMessageBox);
    EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "CASCADE オプション");
    // The recorded prompt keeps the state the box was asked with, though the caller's list has
    // already changed to checked.
    EXPECT_FALSE(prompts.asked()[0].Checks[0].Checked);
  }
}

TEST(MessageDialogReal, ButtonsCaptionsDefaultAndTabOrder) {
  RealDialogs real;
  bool inspected = false;
  // A failed ASSERT leaves only this lambda, not the test, so the inspected flag tells whether the
  // checks ran through to the end.
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TMessageDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Tarvenix for Postgres");
    const auto buttons = dialog->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(dialog->Button(IDYES)->text(), "はい(&Y)");
    EXPECT_EQ(dialog->Button(IDNO)->text(), "いいえ(&N)");
    EXPECT_EQ(dialog->Button(IDCANCEL)->text(), "キャンセル");
    // Left to right in the order Yes, No, Cancel.
    EXPECT_LT(dialog->Button(IDYES)->x(), dialog->Button(IDNO)->x());
    EXPECT_LT(dialog->Button(IDNO)->x(), dialog->Button(IDCANCEL)->x());
    EXPECT_TRUE(dialog->Button(IDNO)->isDefault());
    EXPECT_FALSE(dialog->Button(IDYES)->isDefault());
    // No is the default at position 1, so focus goes No, Cancel, Yes: the rotation 1, 2, 0 seen on
    // real widgets.
    EXPECT_EQ(dialog->Button(IDNO)->nextInFocusChain(), dialog->Button(IDCANCEL));
    EXPECT_EQ(dialog->Button(IDCANCEL)->nextInFocusChain(), dialog->Button(IDYES));
    auto* image = dialog->findChild<QLabel*>("Image");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());
    auto* check = dialog->findChild<QCheckBox*>("Check0");
    ASSERT_NE(check, nullptr);
    auto* message = dialog->findChild<QLabel*>("Message");
    EXPECT_GT(check->y(), message->y());
    QTest::mouseClick(check, Qt::LeftButton);
    inspected = true;
    // Return presses the default button, hence IDNO below; the tick made just before must survive
    // that answer.
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  QList<TPromptCheck> checks{{"CASCADE オプション", false}};
  EXPECT_EQ(CheckMessageDialog("Tarvenix for Postgres", "削除しますか？",
                               MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, checks),
            IDNO);
  EXPECT_TRUE(inspected);
  EXPECT_TRUE(checks[0].Checked);
}

// A server error may list a hundred objects under its first line: the dialog keeps to the screen,
// the text scrolls, and the buttons stay within reach.
TEST(MessageDialogReal, ALongMessageScrollsWithinTheScreen) {
  RealDialogs real;
  QStringList lines{"ERROR: role \"r\" cannot be dropped because some objects depend on it"};
  for (int i = 0; i < 100; ++i) lines << QString("DETAIL: owner of table t%1").arg(i);
  const QString text = lines.join('\n');
  bool inspected = false;
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TMessageDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->height(), screen.height());
    auto* message = dialog->findChild<QLabel*>("Message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), text);  // all of it, to scroll through
    QPushButton* ok = dialog->Button(IDOK);
    ASSERT_NE(ok, nullptr);
    // The button's bottom edge, mapped into the dialog's coordinates, must not fall below the
    // dialog, or a long text would have pushed the button out of view.
    EXPECT_LE(ok->mapTo(dialog, QPoint(0, ok->height())).y(), dialog->height());
    inspected = true;
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_EQ(MessageDialog("t", text, MB_OK | MB_ICONERROR), IDOK);
  EXPECT_TRUE(inspected);
}

TEST(MessageDialogReal, EscapeFollowsTheButtons) {
  RealDialogs real;
  // Esc on a plain Yes/No question does nothing; the user has to choose.
  whenModal([](QWidget* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Esc left the dialog open, so a button has to be clicked for MessageDialog to return at all.
    QTest::mouseClick(static_cast<TMessageDialog*>(dialog)->Button(IDYES), Qt::LeftButton);
  });
  EXPECT_EQ(MessageDialog("t", "q", MB_YESNO), IDYES);

  whenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(MessageDialog("t", "i", MB_OK | MB_ICONINFORMATION), IDOK);

  // With check boxes the dialog can be closed without an answer.
  whenModal([](QWidget* dialog) { dialog->close(); });
  // Even an empty list gets the check-box behaviour: a Yes/No question that may be closed, giving
  // 0.
  QList<TPromptCheck> none;
  EXPECT_EQ(CheckMessageDialog("t", "q", MB_YESNO, none), 0);
}

}  // namespace
