#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Every modal message, question and input box of the program goes through this service. In the
// program it shows the real dialog; a test installs an answerer that records each prompt and
// answers it, so that no test ever blocks on a dialog nobody can see.

enum class TPromptKind {
  MessageBox,       // plain message box (MB_* flags)
  CheckMessageBox,  // message box with check boxes under the text
  InputBox,         // one input value with check boxes
};

enum class TPromptIcon { None, Error, Question, Warning, Information };

struct TPromptCheck {
  QString Caption;
  bool Checked = false;
};

// What a prompt shows: enough for an answerer to tell prompts apart and for tests to check the
// dialog's make-up without painting it.
struct TPrompt {
  TPromptKind Kind = TPromptKind::MessageBox;
  QString Caption;
  QString Text;
  int Flags = 0;          // message boxes: the MB_* flags as given by the caller
  QList<int> Buttons;     // the results of the buttons, in their order on the dialog
  int DefaultButton = 0;  // index into Buttons
  QList<int> TabOrder;    // indexes into Buttons, in tab order
  TPromptIcon Icon = TPromptIcon::None;
  QList<TPromptCheck> Checks;  // check boxes with their states when shown
  QString Input;               // input boxes: the text shown
  bool Numeric = false;        // input boxes: digits only
  int MaxLength = 0;           // input boxes: longest input
};

// How a prompt ended. Result is the button's result (IDOK .. IDNO), 0 when the dialog was closed
// without a button. Checks and Input hold the final states; left empty they mean "as shown".
struct TPromptAnswer {
  int Result = 0;
  std::optional<QList<bool>> Checks;
  std::optional<QString> Input;
};

using TPromptAnswerer = std::function<TPromptAnswer(const TPrompt&)>;

// Installs an answerer for the lifetime of the object; the one installed before comes back when it
// ends. An empty answerer means "show the real dialogs".
class TPromptAnswererScope {
 public:
  explicit TPromptAnswererScope(TPromptAnswerer answerer);
  ~TPromptAnswererScope();
  TPromptAnswererScope(const TPromptAnswererScope&) = delete;
  TPromptAnswererScope& operator=(const TPromptAnswererScope&) = delete;

 private:
  TPromptAnswerer previous_;
};

// Runs one prompt: the installed answerer answers it, otherwise showDialog shows the real dialog
// and returns how it ended.
TPromptAnswer RunPrompt(const TPrompt& prompt, const std::function<TPromptAnswer()>& showDialog);
