/*
 * Checks that an exception leaving a callback ends at the boundary around it, shown as one error
 * prompt or, for an abort, not at all, and that old font names resolve to a Japanese font. The
 * boundary tests queue answers on ScriptedPrompts first, run the callbacks, then read the recorded
 * prompts in order. A boundary returns false when its callback threw.
 */
#include "platform/ui/application.h"

#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

namespace {

using tvxtest::ScriptedPrompts;

TEST(ExceptionBoundary, AbortIsSilentOthersShownOnceUnchanged) {
  SetApplicationTitle("Tarvenix for Postgres");
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);

  // The return type is spelled out because a body that only throws would deduce void.
  EXPECT_FALSE(TApplication::Deliver([]() -> bool { Abort(); }));
  EXPECT_EQ(prompts.count(), 0);

  const QString message = "ERROR: relation \"t\" does not exist\n行 1: SELECT * FROM t";
  EXPECT_FALSE(TApplication::Deliver([&]() -> bool { throw Exception(message); }));
  EXPECT_FALSE(
      TApplication::Deliver([]() -> bool { throw std::runtime_error("ファイルがありません"); }));
  EXPECT_TRUE(TApplication::Deliver([] { return true; }));

  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, message);
  EXPECT_EQ(prompts.asked()[0].Caption, "Tarvenix for Postgres");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_EQ(prompts.asked()[1].Text, "ファイルがありません");
}

TEST(ExceptionBoundary, GuardedSlotsOutsideAnEventAndNestedBoundaries) {
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK).answer(IDOK);

  // A slot called directly by a signal with an argument.
  QPushButton button;
  QObject::connect(&button, &QAbstractButton::clicked,
                   Guarded([](bool) { throw std::runtime_error("クリックの失敗"); }));
  // click() emits clicked before it returns, so this prompt is recorded ahead of the timer's.
  button.click();

  // A queued slot wrapped by the guard: the exception stops there and the loop goes on.
  bool after = false;
  QTimer::singleShot(0, qApp, Guarded([] { throw Exception("タイマーの失敗"); }));
  QTimer::singleShot(0, qApp, [&] { after = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(after);

  // The innermost boundary shows the error; the outer ones see a normal end.
  EXPECT_TRUE(TApplication::Deliver([] {
    // The inner call takes the exception and returns false, so the outer body still reaches its
    // return true and adds no fourth prompt.
    EXPECT_FALSE(RunGuarded([] { throw Exception("内側"); }));
    return true;
  }));

  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[0].Text, "クリックの失敗");
  EXPECT_EQ(prompts.asked()[1].Text, "タイマーの失敗");
  EXPECT_EQ(prompts.asked()[2].Text, "内側");
}

TEST(FontSubstitution, OldFontNamesResolveToJapaneseMonospace) {
  InstallFontSubstitutions();
  // QFont keeps the requested name, while QFontInfo reports the font matched, so the Noto font
  // must be installed.
  for (const char* stored : {"ＭＳ ゴシック", "FixedSys"}) {
    SCOPED_TRACE(stored);
    QFont font(QString::fromUtf8(stored));
    EXPECT_EQ(font.family(), QString::fromUtf8(stored));  // the stored name is kept
    EXPECT_EQ(QFontInfo(font).family(), "Noto Sans Mono CJK JP");
  }
}

}  // namespace
