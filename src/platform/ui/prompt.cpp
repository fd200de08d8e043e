#include "platform/ui/prompt.h"

#include <utility>

namespace {

// The answerer in charge; empty in the program.
TPromptAnswerer& currentAnswerer() {
  static TPromptAnswerer answerer;
  return answerer;
}

}  // namespace

TPromptAnswererScope::TPromptAnswererScope(TPromptAnswerer answerer)
    : previous_(std::exchange(currentAnswerer(), std::move(answerer))) {}

TPromptAnswererScope::~TPromptAnswererScope() {
  currentAnswerer() = std::move(previous_);
}

TPromptAnswer RunPrompt(const TPrompt& prompt, const std::function<TPromptAnswer()>& showDialog) {
  // A copy, so that an answerer that installs another one while it runs stays alive.
  const TPromptAnswerer answerer = currentAnswerer();
  if (answerer) return answerer(prompt);
  return showDialog();
}
