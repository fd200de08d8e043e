#pragma once

// Waits of the user-interface thread. Work that takes long runs on the user-interface thread (the
// steps of a loop) or beside it (a statement on the server), and while it waits the other windows
// are served. Long work started by a user's command (a slot wrapped by Guarded, or RunAsJob) runs
// as a job (platform/ui/jobs.h): it waits by giving the thread back to the event loop, so that
// two works never wait one inside the other and each goes on as soon as what it waits for has
// come. Code that cannot give the thread back (a test that calls a handler itself, a handler of a
// window message) waits by running the events inside its wait, as described for each kind below.
//
// A loop of steps holds a TEscapeScope for its whole run and calls IsEscapePressed() between
// steps:
//
//   TEscapeScope escape;
//   for (...) {
//     if (IsEscapePressed()) break;
//     frmMain->SetLoopMessage(n, total);
//     ...one step...
//   }
//
// In a job, the loop belongs to the window whose handler started the job (or the document in
// front, when the main window's own command started it): that window waits with it, as the
// windows of a wait for work do (below), and shows the wait once the loop has lasted; every other
// window stays usable, and its handlers run between the loop's steps, each turn at most
// jobs::kSliceMilliseconds of the loop's own work apart. What the loop walks must therefore be its
// own (copied before it starts) or held by its window's wait.
//
// Elsewhere it holds ALL user input back while it polls: an Esc key press is recorded, and every
// other key, mouse, wheel, touch and spontaneous window-close event is held back and delivered in
// its original order when the loop's outermost scope ends, as if it had waited in the queue; the
// Esc itself is used up as the stop request. Once seen, Esc stays pressed for every later poll of
// the loop, so nested loops of one operation all stop. Modal dialogs shown between polls work as
// usual; one that opens inside a poll (an error message of a timer) gets its input too.
//
// A wait for work that belongs to some windows (a statement of a connection, whose windows are
// the connection window and the windows working for it) holds a TWaitScope and calls Poll() while
// it waits. Only those windows wait with it, with the window whose handler started the wait (in a
// job: the window whose handler started the job): each shows that it runs, with a stop button, and
// drops what the user does in it but Esc, which stops the work; every other window stays usable,
// and its own work may run and wait in turn. The rules that keep this sound on one thread:
//
//  1. Outside a job the waits nest: a handler that runs inside a poll may start a wait of its own,
//     which ends before the one under it can return. Its windows show that it has finished
//     meanwhile (ShowFinished), when the wait knows it. Jobs never nest their waits.
//  2. No window of a wait is closed while the wait lasts: its close (its close button, its
//     connection window's, the log-off, the main window's) asks whether to stop the work, asks it
//     to stop, and is carried out once the code that waited has returned (a job: has ended), never
//     inside a dialog the same code shows afterwards. A close the user confirmed is not asked
//     again.
//  3. The window messages that make a window read again (WM_DBCHANGE, WM_RELOAD) reach a window of
//     a wait after the wait, the same way: its code never runs beside itself.
//  4. Esc stops the wait that holds the window with the focus; in any other window it is that
//     window's own key. A pop-up menu of a waiting window closes on Esc and on a click beside it,
//     and runs none of its commands.
//  5. A wait that starts inside a loop of steps (not inside one of its polls) is part of the loop:
//     it holds what the loop holds, and the loop's Esc stops it.
//  6. The work's connection stays one-entrant: what a handler of another window tries on a busy
//     connection waits for its turn when it runs as a job of its own (its window shows the wait,
//     Esc ends it), and is refused there, with a word, when the turn does not come or the code
//     cannot wait (TFDConnection).

#include <QList>

#include <functional>
#include <memory>

namespace jobs {
class TNoSuspend;
}
class QEvent;
class QObject;
class QWidget;
struct TWaitOperation;

class TEscapeScope {
 public:
  // Whether the loop's polls let the waiting events run. A window that is being taken apart waits
  // (for the end of its work on the server) with them held: an event delivered then could reach
  // its half-destroyed widgets, or a handler of another window act on them. Esc cannot be seen
  // then; such a wait must be bounded by itself (a cancel is).
  enum class TEvents { Run, Held };
  explicit TEscapeScope(TEvents Events = TEvents::Run);
  ~TEscapeScope();
  TEscapeScope(const TEscapeScope&) = delete;
  TEscapeScope& operator=(const TEscapeScope&) = delete;

  // True while a wait of either kind is on the stack that runs now.
  static bool Active();

 private:
  std::unique_ptr<jobs::TNoSuspend> noSuspend_;
  TWaitOperation* operation_;
  bool eventsHeld_;
  bool holdsAll_ = false;
};

class QWidget;

// The pace at which a loop of many small steps (records written into a workbook) looks whether it
// is to stop: at every step it gives the other windows their turn once its job's turn is over
// (jobs::GiveTurn), and it looks at Esc at its first step and then at most every 100 ms (where
// the loop is no job, a look lets the waiting events run, which costs more than a step). Used
// inside the loop's TEscapeScope.
class TLoopPace {
 public:
  // False once the user asked the loop to stop (Esc, the stop button, a confirmed close).
  bool Step();
  // Whether the last Step looked (the loop shows its progress then).
  bool Looked() const { return looked_; }

 private:
  qint64 last_ = -1;  // when it looked last, in milliseconds of a steady clock
  bool looked_ = false;
  bool stopped_ = false;
};

// Makes Button the stop button of its window: a click on it while an operation polls stops the
// operation as Esc does (the click is used up, not delivered afterwards). Outside polls the
// button works as any other.
void SetStopButton(QWidget* Button);

// Makes Control (a button, or an action whose tool buttons count) its window's own close command
// (its 終了): while the window's work runs, a click on it asks as the window's close box does, also
// through the veil the window shows, instead of being refused as the window's other controls are.
void SetCloseCommand(QObject* Control);
// Whether Widget is such a command, enabled and shown.
bool IsCloseCommand(const QWidget* Widget);

// Lets waiting events run as described above and tells whether Esc has been pressed in the
// current loop. Without an active scope the call opens one for itself: Esc is reported for that
// call only and held-back input is released at its end.
bool IsEscapePressed();

class TWaitScope {
 public:
  // Windows: the windows the work belongs to; the window whose handler starts the wait (the one
  // with the focus or an open modal dialog, or the window a TWaitOrigin names) joins them. Stop
  // asks the work to stop; it is called on this thread, also while another wait runs on top of
  // this one, so it must only ask (a cancel request, a flag). Without any window (none given,
  // none started it) the wait holds all input, as a loop of steps does.
  TWaitScope(const QList<QWidget*>& Windows, std::function<void()> Stop);
  ~TWaitScope();
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;

  // Lets the waiting events run; true once the user asked the work to stop (Esc, the stop button,
  // a confirmed close), when Stop has been called.
  bool Poll();
  // The work was asked to stop by other means (a bound of its own): its windows say so.
  void ShowStopping();
  // The work has ended; the wait ends as soon as the waits on top of it have.
  void ShowFinished();
  // An object that lives as long as the scope, for calls queued to it from another thread: they
  // run inside a poll, or not at all.
  QObject* Context() const;

 private:
  TWaitOperation* operation_;
  int stopId_ = 0;
  bool joined_ = false;
  bool holdsAll_ = false;
  bool waitCursor_ = false;
  QObject* context_;
};

// The window on whose behalf the waits this handler starts run, when it is not the window with the
// focus (a timer's handler): for its lifetime, the waits started below it (not inside their
// polls) take Window as the window that started them; none, when Window is null, beyond the
// windows of the work.
class TWaitOrigin {
 public:
  explicit TWaitOrigin(QWidget* Window);
  ~TWaitOrigin();
  TWaitOrigin(const TWaitOrigin&) = delete;
  TWaitOrigin& operator=(const TWaitOrigin&) = delete;
};

// For its lifetime, the user's input that is being delivered (a click, a key, a shortcut) names the
// window whose command starts work now: that window is the work's, not the one that has the
// keyboard focus (a click on another window is delivered before the desktop makes that window
// the active one). The application's delivery of every event holds one.
class TInputDelivery {
 public:
  TInputDelivery(QObject* Receiver, const QEvent* Event);
  ~TInputDelivery();
  TInputDelivery(const TInputDelivery&) = delete;
  TInputDelivery& operator=(const TInputDelivery&) = delete;

 private:
  bool input_ = false;
};

// The window (or the window it belongs to) waits for work of its own that is not the code running
// now: that work's code is suspended in a job or on the stack under a wait, and nothing may act
// in the window until the wait has ended.
bool IsWindowBusy(const QWidget* Window);
// How far the work of the code that runs now has come ("120 / 1000"): its windows show it beside
// the time it has run.
void ShowWorkProgress(const QString& Progress);

// Refuses, with a word, what a command would do in Window while it is busy.
void CheckWindowFree(const QWidget* Window);

// The windows (those of a connection the job has begun to use) wait with the current job until
// it ends, as its own window does; nothing outside a job.
void HoldForJob(const QList<QWidget*>& Windows);

// Runs Work as a job (platform/ui/jobs.h) whose windows are those of the handler that runs now,
// when a job can start here; else at once. Guarded slots run this way.
void RunAsJob(std::function<void()> Work);
