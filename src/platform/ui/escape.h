#pragma once

// Esc polling for long operations that run on the user-interface thread.
//
// A loop holds a TEscapeScope for its whole run and calls IsEscapePressed() between steps:
//
//   TEscapeScope escape;
//   for (...) {
//     if (IsEscapePressed()) break;
//     frmMain->SetLoopMessage(n, total);
//     ...one step...
//   }
//
// Each poll lets the events that are waiting run, except user input: paint and timers go on (the
// progress text stays visible, timers keep their rhythm), an Esc key press is recorded, and every
// other key, mouse, wheel, touch and spontaneous window-close event is held back and delivered
// in its original order when the outermost scope ends, as if it had waited in the queue. The Esc
// itself is used up as the stop request and is not delivered afterwards.
//
// Once seen, Esc stays pressed for every later poll until the outermost scope ends, so nested
// loops of one operation all stop. Scopes nest; only the outermost one owns the state.
// Modal dialogs shown between polls work as usual: input is only held back inside a poll.
class TEscapeScope {
 public:
  TEscapeScope();
  ~TEscapeScope();
  TEscapeScope(const TEscapeScope&) = delete;
  TEscapeScope& operator=(const TEscapeScope&) = delete;

  // True while a scope is active on this thread.
  static bool Active();
};

class QWidget;

// Makes Button the stop button of its window: a click on it while an operation polls stops the
// operation as Esc does (the click is used up, not delivered afterwards). Outside polls the
// button works as any other.
void SetStopButton(QWidget* Button);

// Lets waiting events run as described above and tells whether Esc has been pressed in the
// current operation. Without an active scope the call opens one for itself: Esc is reported for
// that call only and held-back input is released at its end.
bool IsEscapePressed();
