#pragma once

#include "platform/ui/prompt.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QPushButton;
class QWidget;

// The message dialog of the program. It keeps the numeric flags and results of the Windows message
// box, because callers combine and compare them as numbers.
inline constexpr int MB_OK = 0x0000;
inline constexpr int MB_OKCANCEL = 0x0001;
inline constexpr int MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr int MB_YESNOCANCEL = 0x0003;
inline constexpr int MB_YESNO = 0x0004;
inline constexpr int MB_RETRYCANCEL = 0x0005;
inline constexpr int MB_TYPEMASK = 0x000F;

inline constexpr int MB_ICONHAND = 0x0010;
inline constexpr int MB_ICONSTOP = MB_ICONHAND;
inline constexpr int MB_ICONERROR = MB_ICONHAND;
inline constexpr int MB_ICONQUESTION = 0x0020;
inline constexpr int MB_ICONEXCLAMATION = 0x0030;
inline constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr int MB_ICONASTERISK = 0x0040;
inline constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr int MB_ICONMASK = 0x00F0;

inline constexpr int MB_DEFBUTTON1 = 0x0000;
inline constexpr int MB_DEFBUTTON2 = 0x0100;
inline constexpr int MB_DEFBUTTON3 = 0x0200;
inline constexpr int MB_DEFBUTTON4 = 0x0300;
inline constexpr int MB_DEFMASK = 0x0F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The make-up of a message dialog for a set of flags.
struct TMessageLayout {
  QList<int> Buttons;     // results in dialog order
  int DefaultButton = 0;  // index into Buttons
  QList<int> TabOrder;    // indexes into Buttons, the default first
  TPromptIcon Icon = TPromptIcon::None;
  int EscapeResult = 0;  // result of Esc or the close button; -1 when they do nothing
};

// The buttons, default button, tab order and icon for Flags. Button values beyond the six standard
// sets are read bit by bit (see the source). A dialog with check boxes shows the information icon
// when Flags name none, and may always be closed without an answer (result 0).
TMessageLayout MessageBoxLayout(int flags, bool withChecks);

// The caption of the button with the given result ("OK", "キャンセル", "はい(&Y)", ...).
QString MessageButtonCaption(int result);

// The window a modal dialog belongs to: the active modal dialog, else the active window.
QWidget* ActiveDialogParent();

// The dialog itself; built from a prompt, so that what the answerer of a test sees and what the
// user sees come from the same description.
class TMessageDialog : public QDialog {
  Q_OBJECT

 public:
  TMessageDialog(const TPrompt& prompt, int escapeResult, QWidget* parent = nullptr);

  QPushButton* Button(int result) const;
  QList<bool> CheckStates() const;

 protected:
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  int escapeResult_;
  QList<QPushButton*> buttons_;
  QList<QCheckBox*> checks_;
};

// Shows a message box with Caption, Text and Flags and returns the result of the button that
// closed it.
int MessageDialog(const QString& caption, const QString& text, int flags);

// The same with a check box under the text for each entry of Checks. Checks receive the final
// states however the dialog ended. Returns the button's result, 0 when the dialog was closed
// without one.
int CheckMessageDialog(const QString& caption, const QString& text, int flags,
                       QList<TPromptCheck>& checks);
