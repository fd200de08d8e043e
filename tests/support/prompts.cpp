#include "prompts.h"

#include "platform/ui/jobs.h"
#include "waitbudget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace tvxtest {
namespace {

const char* kindName(TPromptKind kind) {
  switch (kind) {
    case TPromptKind::MessageBox:
      return "message box";
    case TPromptKind::CheckMessageBox:
      return "check message box";
    case TPromptKind::InputBox:
      return "input box";
  }
  return "prompt";
}

// An answer the real dialog could not have given points at a fault in the test.
void checkAnswerFits(const TPrompt& prompt, const TPromptAnswer& answer) {
  if (answer.Result != 0 && !prompt.Buttons.contains(answer.Result))
    ADD_FAILURE() << "answer " << answer.Result << " is not a button of " << describe(prompt);
  if (answer.Checks && answer.Checks->size() != prompt.Checks.size())
    ADD_FAILURE() << "answer has " << answer.Checks->size() << " check states for "
                  << describe(prompt);
  if (answer.Input) {
    const QString& input = *answer.Input;
    bool digits = true;
    for (QChar c : input) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (input.size() > prompt.MaxLength || (prompt.Numeric && !digits))
      ADD_FAILURE() << "the edit of " << describe(prompt) << " cannot hold \""
                    << input.toStdString() << "\"";
  }
}

}  // namespace

std::string describe(const TPrompt& prompt) {
  std::string text = std::string(kindName(prompt.Kind)) + " \"" + prompt.Caption.toStdString() +
                     "\": \"" + prompt.Text.toStdString() + "\"";
  if (!prompt.Checks.isEmpty()) {
    text += " checks [";
    for (const TPromptCheck& check : prompt.Checks)
      text += " \"" + check.Caption.toStdString() + "\"=" + (check.Checked ? "1" : "0");
    text += " ]";
  }
  return text;
}

ScriptedPrompts::ScriptedPrompts()
    : scope_(std::make_unique<TPromptAnswererScope>(
          [this](const TPrompt& prompt) { return respond(prompt); })) {}

ScriptedPrompts::~ScriptedPrompts() {
  scope_.reset();
  if (!script_.isEmpty())
    ADD_FAILURE() << script_.size()
                  << " scripted answer(s) left over; prompts asked: " << asked_.size();
}

ScriptedPrompts& ScriptedPrompts::answer(int result) {
  return answer(TPromptAnswer{result, {}, {}});
}

ScriptedPrompts& ScriptedPrompts::answer(int result, QList<bool> checks) {
  return answer(TPromptAnswer{result, std::move(checks), {}});
}

ScriptedPrompts& ScriptedPrompts::answerInput(int result, QString input, QList<bool> checks) {
  TPromptAnswer a{result, {}, std::move(input)};
  if (!checks.isEmpty()) a.Checks = std::move(checks);
  return answer(std::move(a));
}

ScriptedPrompts& ScriptedPrompts::answer(TPromptAnswer answer) {
  script_.append(std::move(answer));
  return *this;
}

TPromptAnswer ScriptedPrompts::respond(const TPrompt& prompt) {
  asked_.append(prompt);
  if (script_.isEmpty()) {
    ADD_FAILURE() << "unanswered " << describe(prompt);
    return {};
  }
  TPromptAnswer answer = script_.takeFirst();
  checkAnswerFits(prompt, answer);
  return answer;
}

void awaitJobs() {
  // The bound only ends a test that would hang; a loaded machine is far inside it.
  if (!QTest::qWaitFor([] { return jobs::Running() == 0; }, 120000))
    ADD_FAILURE() << "the program's work did not end";
}

void inEventLoop(const std::function<void()>& Act) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    Act();
    loop.quit();
  });
  loop.exec();
}

void whenModal(std::function<void(QWidget* dialog)> act) {
  auto* timer = new QTimer(qApp);
  // The bounds only end a test that would hang: a dialog that comes, or closes, after work that
  // waits for the server does so however busy the machine is, well inside them.
  auto since = std::make_shared<QElapsedTimer>();
  since->start();
  const int comesWithin = WaitLimit(60000);
  // The dialog to act on is the next one to come up: one already open when the action is set
  // (the dialog whose button opens it) is not it, however long the new one takes to open.
  const QPointer<QWidget> open(QApplication::activeModalWidget());
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, since, comesWithin, open, act = std::move(act)] {
                     QWidget* dialog = QApplication::activeModalWidget();
                     if (!dialog || (open && dialog == open.data())) {
                       if (since->elapsed() > comesWithin) {
                         ADD_FAILURE() << "no modal dialog came up";
                         timer->deleteLater();
                       }
                       return;
                     }
                     timer->stop();
                     timer->deleteLater();
                     QPointer<QWidget> watched(dialog);
                     act(dialog);
                     QTimer::singleShot(WaitLimit(60000), qApp, [watched] {
                       if (watched && watched->isVisible()) {
                         ADD_FAILURE() << "the dialog stayed open";
                         if (auto* d = qobject_cast<QDialog*>(watched.data()))
                           d->done(0);
                         else
                           watched->close();
                       }
                     });
                   });
  timer->start();
}

void installUnansweredPromptGuard() {
  static TPromptAnswererScope guard([](const TPrompt& prompt) {
    ADD_FAILURE() << "a prompt came up that the test does not answer: " << describe(prompt);
    return TPromptAnswer{};
  });
}

}  // namespace tvxtest
