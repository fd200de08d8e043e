/*
 * Checks the message and input dialogs from the caller's side: the text shown, the button code
 * returned and the variables written back. The first four tests queue answers in ScriptedPrompts,
 * call the dialog function, then inspect the recorded request through asked(). The last two use
 * RealDialogs and operate the actual widgets from a whenModal callback. An answer or callback has
 * to be in place before the call, since the call returns only once the dialog has been answered.
 */
#include "services/qosub_dialogs.h"

#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using tvxtest::RealDialogs;
using tvxtest::ScriptedPrompts;
using tvxtest::whenModal;

TEST(ShowMessageBox, DriverPrefixAndEmptyServerError) {
  SetApplicationTitle("Tarvenix for Postgres");
  // The trailing space belongs to the prefix. It is removed wherever it occurs, not just at the
  // start, and a text that is exactly ": " afterwards is replaced by the general syntax error
  // message.
  const QString prefix = "[FireDAC][Phys][PG][libpq] ";
  const struct {
    QString given, shown;
  } cases[] = {
      {prefix + "ERROR: syntax error at or near \"x\"", "ERROR: syntax error at or near \"x\""},
      {"接続エラー: " + prefix + "a" + prefix + prefix + "b", "接続エラー: ab"},
      {prefix + ": ", "ERROR: SQL構文エラー"},
      {": ", "ERROR: SQL構文エラー"},
      {" : ", " : "},
      {"[FireDAC][Phys][PG][libpq]: x", "[FireDAC][Phys][PG][libpq]: x"},  // not the prefix
  };
  ScriptedPrompts prompts;
  for (size_t i = 0; i < std::size(cases); ++i) prompts.answer(IDOK);
  for (const auto& c : cases) EXPECT_EQ(ShowMessageBox(c.given, MB_OK | MB_ICONSTOP), IDOK);
  // Stops the test here on a mismatch, because the loop below indexes asked() by case number.
  ASSERT_EQ(prompts.count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(prompts.asked()[i].Text, cases[i].shown);
    EXPECT_EQ(prompts.asked()[i].Caption, "Tarvenix for Postgres");
    EXPECT_EQ(prompts.asked()[i].Flags, MB_OK | MB_ICONSTOP);
  }
}

TEST(ShowMessageFmt, FormatsBeforeShowing) {
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  EXPECT_EQ(ShowMessageFmt("%s.%s を削除しますか？", {"public", "注文"}, MB_YESNO), IDYES);
  EXPECT_EQ(prompts.asked()[0].Text, "public.注文 を削除しますか？");

  // The format syntax is Delphi's, not printf's. An explicit index also moves the position for
  // what follows: in "%1:s %0:s %s" the last specifier comes after index 0, so it takes argument 1
  // and the result is "b a b". For integers the precision is a minimum digit count, so -42 with
  // "%.4d" gives "-0042", and "%u" reads -1 as 32 bits, giving 4294967295.
  const struct {
    const char* fmt;
    QVariantList args;
    const char* text;
  } cases[] = {
      {"%d件 / %d件", {7, 12}, "7件 / 12件"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"[%5s][%-5s][%.2s]", {"ab", "cd", "xyz"}, "[   ab][cd   ][xy]"},
      {"%.4d %x %u %%", {-42, 255, -1}, "-0042 FF 4294967295 %"},
      {"%.3f %n %g", {2.5, 1234567.891, 0.5}, "2.500 1,234,567.89 0.5"},
      {"%e", {1500.0}, "1.50000000000000E+003"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMessageText(c.fmt, c.args), c.text) << c.fmt;

  // A format that doesn't fit its arguments raises an exception instead of showing a damaged text:
  // a wrong type, too few arguments, and a percent sign with nothing after it.
  EXPECT_THROW(FormatMessageText("%d", {"x"}), Exception);
  EXPECT_THROW(FormatMessageText("%s %s", {"only one"}), Exception);
  EXPECT_THROW(FormatMessageText("100%", {}), Exception);
}

// An answer of 0 means the dialog was closed without a button, which the function reports as 8.
// The check box states are stored for that answer too, and for No and Cancel.
TEST(ShowCheckMessageBox, BooleansWrittenBackOnEveryAnswerAndResult8) {
  const struct {
    int answer, result;
  } cases[] = {{IDYES, IDYES}, {IDNO, IDNO}, {IDCANCEL, IDCANCEL}, {0, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The two start with opposite values and the scripted answer flips both, so a missing or
    // swapped write-back shows up.
    bool cascade = false, comma = true;
    ScriptedPrompts prompts;
    prompts.answer(c.answer, {true, false});
    EXPECT_EQ(ShowCheckMessageBox("[FireDAC][Phys][PG][libpq] 削除しますか？", MB_YESNOCANCEL,
                                  {{"CASCADE オプション", &cascade}, {"カンマ区切り", &comma}}),
              c.result);
    EXPECT_TRUE(cascade);
    EXPECT_FALSE(comma);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "削除しますか？");
    EXPECT_EQ(prompts.asked()[0].Checks[1].Caption, "カンマ区切り");
    // The request records the state the box was opened with, so it is still true after the answer
    // cleared it.
    EXPECT_TRUE(prompts.asked()[0].Checks[1].Checked);
  }

  // Without check boxes: the plain dialog's make-up, still 8 when closed without a button.
  ScriptedPrompts prompts;
  prompts.answer(0);
  EXPECT_EQ(ShowCheckMessageBox("よろしいですか？", MB_YESNO | MB_ICONQUESTION, {}), 8);
  EXPECT_EQ(prompts.asked()[0].Buttons, (QList<int>{IDYES, IDNO}));
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Question);
}

TEST(InputBoxCheck, OkStoresValueAndChecksCancelLeavesThem) {
  QString value = "1000";
  bool all = false;
  {
    ScriptedPrompts prompts;
    // The script supplies a new text and a ticked box along with Cancel, so unchanged variables
    // prove that both were discarded.
    prompts.answerInput(IDCANCEL, "5", {true});
    EXPECT_FALSE(InputBoxCheck("件数指定", "表示する件数", value, true, {{"全件", &all}}));
    EXPECT_EQ(value, "1000");
    EXPECT_FALSE(all);
    const TPrompt& p = prompts.asked()[0];
    EXPECT_EQ(p.Kind, TPromptKind::InputBox);
    EXPECT_EQ(p.Caption, "件数指定");
    EXPECT_EQ(p.Text, "表示する件数");
    EXPECT_EQ(p.Input, "1000");
    EXPECT_TRUE(p.Numeric);
    // Numeric input is limited to nine digits, so the largest entry, 999999999, still fits a
    // signed 32-bit integer. Free text gets 255 characters, as checked below.
    EXPECT_EQ(p.MaxLength, 9);
  }
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "250", {true});
    EXPECT_TRUE(InputBoxCheck("件数指定", "表示する件数", value, true, {{"全件", &all}}));
    EXPECT_EQ(value, "250");
    EXPECT_TRUE(all);
  }
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "新しい名前");
    QString name = "old";
    EXPECT_TRUE(InputBoxCheck("名前の変更", "新しい名前", name, false, {}));
    EXPECT_EQ(name, "新しい名前");
    EXPECT_EQ(prompts.asked()[0].MaxLength, 255);
  }
}

TEST(InputBoxCheckReal, NumericEditTakesNineDigitsAndLayoutStacks) {
  RealDialogs real;
  // The callback runs while InputBoxCheck is waiting further down, and its click on OK is what
  // lets that call return.
  whenModal([](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("Edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), "12");  // shown all selected
    // The first key replaces the selected "12". Letters, signs, dots and blanks are refused,
    // leaving the digits 987654321099, of which the length limit keeps the first nine.
    QTest::keyClicks(edit, "9a8-7.6 54321099");
    EXPECT_EQ(edit->text(), "987654321");

    // Prompt, edit, check boxes and buttons stack downwards without overlapping.
    auto* prompt = dialog->findChild<QLabel*>("Prompt");
    auto* first = dialog->findChild<QCheckBox*>("Check0");
    auto* second = dialog->findChild<QCheckBox*>("Check1");
    auto* ok = dialog->findChild<QPushButton*>("OK");
    auto* cancel = dialog->findChild<QPushButton*>("Cancel");
    ASSERT_TRUE(prompt && first && second && ok && cancel);
    EXPECT_LE(prompt->geometry().bottom(), edit->y());
    EXPECT_LE(edit->geometry().bottom(), first->y());
    EXPECT_LE(first->geometry().bottom(), second->y());
    EXPECT_LT(second->y(), ok->y());
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->geometry().right(), cancel->x());
    EXPECT_TRUE(dialog->rect().contains(cancel->geometry()));
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), "キャンセル");
    EXPECT_TRUE(ok->isDefault());

    // Clicks near the left edge, on the box itself: a check box reacts only over its indicator and
    // label, and the middle of a wide one may be neither.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(4, second->height() / 2));
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  QString value = "12";
  // Only the second box is clicked, so a must keep its initial true while b changes to true.
  bool a = true, b = false;
  EXPECT_TRUE(InputBoxCheck("件数",
                            "件数を入力してください。長い説明文は折り返されて表示されます。", value,
                            true, {{"先頭から", &a}, {"末尾から", &b}}));
  EXPECT_EQ(value, "987654321");
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

// Escape must act as Cancel even after the edit was changed: the typed "x" is dropped and the
// caller's "abc" stays.
TEST(InputBoxCheckReal, EscapeCancels) {
  RealDialogs real;
  whenModal([](QWidget* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>("Edit"), "x");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QString value = "abc";
  EXPECT_FALSE(InputBoxCheck("c", "p", value, false, {}));
  EXPECT_EQ(value, "abc");
}

}  // namespace
