#pragma once

#include "platform/ui/prompt.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace tvxtest {

// Answers the prompts of a test from a script and records every prompt asked. A prompt beyond
// the script, or an answer that the dialog could not give (a button it does not have, text its
// edit would refuse), fails the test; so do answers left over when the object ends.
class ScriptedPrompts {
 public:
  ScriptedPrompts();
  ~ScriptedPrompts();
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

  // Queues the answer of the next prompt: a button result (0: closed without one), optionally the
  // final check states and the input text; left out, they stay as shown.
  ScriptedPrompts& answer(int result);
  ScriptedPrompts& answer(int result, QList<bool> checks);
  ScriptedPrompts& answerInput(int result, QString input, QList<bool> checks = {});
  ScriptedPrompts& answer(TPromptAnswer answer);

  const QList<TPrompt>& asked() const { return asked_; }
  qsizetype count() const { return asked_.size(); }

 private:
  TPromptAnswer respond(const TPrompt& prompt);

  QList<TPromptAnswer> script_;
  QList<TPrompt> asked_;
  std::unique_ptr<TPromptAnswererScope> scope_;
};

// Shows the real dialogs while it lives, for tests that drive a dialog with QTest.
class RealDialogs {
 public:
  RealDialogs() : scope_(TPromptAnswerer()) {}

 private:
  TPromptAnswererScope scope_;
};

// Waits until every job of the program has ended: a click whose work gave the thread back while it
// waited returns before that work is done, and what it shows comes with the job's end.
void awaitJobs();

// Runs Act inside an event loop of its own, as the program's handlers run inside the application's:
// the commands Act sets off (a click, a tree's change) then run as work of their own (jobs), as
// they do in the program, where in a test's body, which runs no event loop, they would run on the
// spot. Returns once Act has returned.
void inEventLoop(const std::function<void()>& Act);

// Runs act with the modal dialog as soon as one is up (the dialog's event loop runs it). When no
// dialog comes, or the dialog is still open long after act (a bound far beyond any busy machine's
// pace, so only a hang meets it), the test fails and the dialog is closed.
void whenModal(std::function<void(QWidget* dialog)> act);

// A prompt as text, for failure messages.
std::string describe(const TPrompt& prompt);

// Installed once by the test main: a prompt that nobody answers fails the running test and ends
// as if it were closed without an answer, instead of waiting for a user who is not there.
void installUnansweredPromptGuard();

}  // namespace tvxtest
