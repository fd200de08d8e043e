// The waits of the user-interface thread (escape.h): the stack of waits, the event filter that
// decides for each event which wait holds it, and the closes and window messages that wait for
// the end of a wait.
#include "platform/ui/escape.h"

#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/waitcover.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

// One wait, with the scopes of its own code that joined it.
struct TWaitOperation {
  // The job whose code waits; null: the thread's own stack.
  jobs::TJob* job = nullptr;
  // Scopes of a loop of steps (or of a wait without windows) that cannot give the thread back:
  // while there are any, all input is held back while it polls.
  int holdAllScopes = 0;
  bool HoldsAll() const { return holdAllScopes > 0; }
  // A loop of steps, or a whole job: its windows show the wait once it has lasted.
  bool loop = false;
  QElapsedTimer started;
  int scopes = 1;
  // Its poll runs now: what runs is an event, not its own code.
  bool polling = false;
  // A loop's input is held back now: inside its poll, until a modal loop opens there.
  bool holding = false;
  bool stopAsked = false;
  // The windows of the work (their document windows in the main window's area, or top-level
  // windows).
  QList<QPointer<QWidget>> windows;
  // What asks the work to stop: each scope's own, for as long as the scope lasts.
  std::vector<std::pair<int, std::function<void()>>> stops;
  int lastStop = 0;
  std::vector<QPointer<TWaitCover>> covers;
  // How far the work has come, for covers made later as well.
  QString progress;
  // Closes confirmed while it waited, and window messages that came meanwhile: they follow once
  // its call has returned.
  QList<QPointer<QWidget>> closes;
  std::vector<std::pair<QPointer<QObject>, QEvent::Type>> messages;
  // A loop's input held back, in order.
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
  // The cursors of the whole program that were set when the wait began; only its windows show
  // the wait now.
  std::vector<QCursor> cursors;
};

namespace {

class TWaitFilter;

struct TOriginMark {
  QPointer<QWidget> window;
  int polls;
};

// The waits of one stack: the thread's own, or a job's.
struct TWaitContext {
  std::vector<TWaitOperation*> waits;  // the outermost first
  // Polls running now, one inside the other.
  int polls = 0;
  // Scopes on the stack whose polls let no event run (a window being taken apart waits).
  int eventsHeld = 0;
  std::vector<TOriginMark> origins;
  // A job's: the window whose handler started it, since when it runs, and the wait that holds
  // its windows from its first wait to its end.
  QPointer<QWidget> origin;
  bool hasOrigin = false;
  QElapsedTimer running;
  TWaitOperation* jobWait = nullptr;
  // The windows of the connections the job has used: they wait with every wait of the job.
  QList<QPointer<QWidget>> jobWindows;
};

thread_local TWaitContext t_threadContext;
// Every wait of every stack, in the order they began.
thread_local std::vector<TWaitOperation*> t_waits;
thread_local TWaitFilter* t_waitFilter = nullptr;
// Closes the user has confirmed for windows that were busy, until they happen.
thread_local QList<QPointer<QWidget>> t_confirmed;
// The windows of the widgets that receive the user's input being delivered now, the innermost
// last.
thread_local std::vector<QPointer<QWidget>> t_inputs;

TWaitContext& Context() {
  jobs::TJob* job = jobs::Current();
  if (!job) return t_threadContext;
  auto* context = static_cast<TWaitContext*>(jobs::Local(job));
  if (!context) {
    context = new TWaitContext;
    jobs::SetLocal(job, context, [](void* p) { delete static_cast<TWaitContext*>(p); });
  }
  return *context;
}

// A wait shorter than this shows nothing: most loops end sooner.
constexpr int kQuietMilliseconds = 250;

QMdiSubWindow* AsDocument(QWidget* w) {
  return qobject_cast<QMdiSubWindow*>(w);
}

// The window a widget belongs to for a wait: its document window in the main window's area, else
// its top-level window; a pop-up belongs to the window it pops up from.
QWidget* WindowOf(QWidget* w) {
  while (w) {
    if (AsDocument(w)) return w;
    if (w->isWindow()) {
      const Qt::WindowType type = w->windowType();
      if ((type == Qt::Popup || type == Qt::ToolTip) && w->parentWidget()) {
        w = w->parentWidget();
        continue;
      }
      return w;
    }
    w = w->parentWidget();
  }
  return nullptr;
}

// The widget an event is for: the receiver, or the widget an action or a shortcut belongs to.
QWidget* WidgetFor(QObject* receiver) {
  for (QObject* o = receiver; o; o = o->parent())
    if (o->isWidgetType()) return static_cast<QWidget*>(o);
  return nullptr;
}

// The main window: the frame of the document windows, never a window of a wait itself (its
// menus, task bar and other documents stay usable); closing it closes them all.
bool IsFrameWindow(const QWidget* w) {
  const auto* main = qobject_cast<const QMainWindow*>(w);
  const QWidget* central = main ? main->centralWidget() : nullptr;
  return central && (qobject_cast<const QMdiArea*>(central) ||
                     central->findChild<QMdiArea*>(QString(), Qt::FindDirectChildrenOnly));
}

bool InCover(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (dynamic_cast<TWaitCover*>(w)) return true;
  return false;
}

bool InPopup(QWidget* w) {
  return w->window()->windowType() == Qt::Popup;
}

// The property that marks a stop button (SetStopButton).
constexpr char kStopButton[] = "tvxStopButton";

bool IsStopButton(const QWidget* widget) {
  return widget && widget->property(kStopButton).toBool() && widget->isEnabled() &&
         widget->isVisible();
}

// The property that marks a window's own close command (SetCloseCommand).
constexpr char kCloseCommand[] = "tvxCloseCommand";

bool IsLeftRelease(const QEvent* event) {
  return event->type() == QEvent::MouseButtonRelease &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

bool IsMouseButton(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}

bool IsEscape(const QEvent* event) {
  const QEvent::Type type = event->type();
  return (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
          type == QEvent::ShortcutOverride) &&
         static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

bool Holds(const TWaitOperation* wait, const QWidget* window) {
  if (wait->HoldsAll() || !window) return false;
  for (const QPointer<QWidget>& w : wait->windows)
    if (w == window) return true;
  return false;
}

// Closing Target takes a window of the wait with it: the window itself, its form, or a window
// that holds it (the main window holds the documents).
bool CloseTakes(const TWaitOperation* wait, const QWidget* target) {
  if (wait->HoldsAll()) return false;
  for (const QPointer<QWidget>& w : wait->windows) {
    if (!w) continue;
    if (QMdiSubWindow* document = AsDocument(w); document && document->widget() == target)
      return true;
    for (const QWidget* up = w; up; up = up->parentWidget())
      if (up == target) return true;
  }
  return false;
}

// The code of the wait runs now (not an event its poll runs): what it does to its own windows
// is its own work, not another window's handler acting on them.
bool OwnCode(const TWaitOperation* wait) {
  return wait->job == jobs::Current() && !wait->polling;
}

// The first wait that holds the window; with Others, only a wait whose code does not run now.
TWaitOperation* OutermostHolding(const QWidget* window, bool others = false) {
  for (TWaitOperation* wait : t_waits)
    if (Holds(wait, window) && !(others && OwnCode(wait))) return wait;
  return nullptr;
}

TWaitOperation* OutermostTaking(const QWidget* target, bool others = false) {
  for (TWaitOperation* wait : t_waits)
    if (CloseTakes(wait, target) && !(others && OwnCode(wait))) return wait;
  return nullptr;
}

bool Confirmed(const QWidget* w) {
  return std::any_of(t_confirmed.begin(), t_confirmed.end(),
                     [w](const QPointer<QWidget>& c) { return c == w; });
}

void Forget(const QWidget* w) {
  t_confirmed.removeIf([w](const QPointer<QWidget>& c) { return !c || c == w; });
}

void Cover(TWaitOperation* wait);

void RequestStop(TWaitOperation* wait) {
  const bool closing = !wait->closes.isEmpty();
  for (const QPointer<TWaitCover>& cover : wait->covers)
    if (cover) cover->SetStopping(closing);
  if (wait->stopAsked) return;
  wait->stopAsked = true;
  const auto stops = wait->stops;
  for (const auto& [id, stop] : stops) stop();
  // A job that waits for something else looks at the request at once.
  jobs::Wake(wait->job);
}

// Runs Act once the code that calls this has returned to the event loop it came from: a deferred
// delete is delivered at that level of the event loops only, never in a loop that code opens
// afterwards (a message it shows).
class TAfterReturn : public QObject {
 public:
  explicit TAfterReturn(std::function<void()> act) : act_(std::move(act)) { deleteLater(); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::DeferredDelete && act_) {
      const std::function<void()> act = std::exchange(act_, nullptr);
      RunGuarded(act);
    }
    return QObject::event(e);
  }

 private:
  std::function<void()> act_;
};

// Runs Act once the code of Job has ended (Job null: the code on the thread's own stack has
// returned to its event loop).
void AfterReturn(jobs::TJob* job, std::function<void()> act) {
  if (job) {
    jobs::AfterEnd(job, [act = std::move(act)] { RunGuarded(act); });
    return;
  }
  new TAfterReturn(std::move(act));
}

void CloseAfterReturn(QPointer<QWidget> window, jobs::TJob* job) {
  AfterReturn(job, [window] {
    if (window) window->close();
  });
}

void SendAfterReturn(QPointer<QObject> receiver, QEvent::Type type, jobs::TJob* job) {
  AfterReturn(job, [receiver, type] {
    if (receiver) SendMessage(receiver, type);
  });
}

class TWaitFilter : public QObject {
 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) return FilterClose(receiver, static_cast<QCloseEvent*>(event));
    if (type == WM_DBCHANGE || type == WM_RELOAD) return FilterMessage(receiver, type);
    if (type == QEvent::DeferredDelete) return FilterDelete(receiver);
    if (!IsInput(type)) return false;
    QWidget* widget = WidgetFor(receiver);
    QWidget* window = WindowOf(widget);
    // A stop button stops the wait that holds its window, else the latest wait, whichever
    // windows that wait holds: the button's own window (a log of the work) need not be one of
    // them.
    if (!t_waits.empty()) {
      TWaitOperation* stopped = OutermostHolding(window);
      if (StopClick(stopped ? stopped : t_waits.back(), widget, event)) return true;
    }
    for (auto it = t_waits.rbegin(); it != t_waits.rend(); ++it) {
      TWaitOperation* wait = *it;
      // Its own code sends it (a key the work sends to its own control).
      if (OwnCode(wait)) continue;
      if (wait->HoldsAll()) {
        // Its own code runs (a modal dialog it shows): the input is that code's.
        if (!wait->holding) continue;
        return HoldForLoop(wait, receiver, event);
      }
      if (Holds(wait, window)) return DropForWait(wait, window, widget, event);
    }
    return false;
  }

 private:
  // A click on a stop button of the work is its stop request, as Esc is: used up here, never
  // delivered after the work (where it would stop the next one).
  static bool StopClick(TWaitOperation* wait, const QWidget* widget, QEvent* event) {
    if (!IsMouseButton(event->type()) || !IsStopButton(widget)) return false;
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      RequestStop(wait);
    event->accept();
    return true;
  }

  // A loop of steps: Esc stops it, the rest waits for its end.
  static bool HoldForLoop(TWaitOperation* wait, QObject* receiver, QEvent* event) {
    if (IsEscape(event)) {
      if (event->type() == QEvent::KeyPress) RequestStop(wait);
      event->accept();
      return true;
    }
    // Accepting the override keeps shortcuts from firing now; the key press itself follows and
    // is held back.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    wait->held.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
    return true;
  }

  // A window of a wait: its stop button works, its frame can be moved and closed, Esc stops the
  // wait; the rest is dropped (what the user did there meanwhile is not done later, when the user
  // has gone on elsewhere).
  static bool DropForWait(TWaitOperation* wait, QWidget* window, QWidget* widget, QEvent* event) {
    if (InCover(widget)) return false;
    // The window's own close command asks as its close box does (the close is filtered there).
    if (IsMouseButton(event->type()) && IsCloseCommand(widget)) {
      // As the close box does: the close asks at once, while the work still runs.
      if (IsLeftRelease(event)) window->close();
      event->accept();
      return true;
    }
    const bool frame = widget == window && AsDocument(window);
    const bool popup = InPopup(widget);
    // What the user does there is refused where it is done, visibly: the window shows its wait
    // now if it did not yet (a wait shows itself only once it lasts).
    const QEvent::Type type = event->type();
    if (!frame && !popup && wait->covers.empty() &&
        (type == QEvent::MouseButtonPress || (type == QEvent::KeyPress && !IsEscape(event))))
      Cover(wait);
    switch (event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (IsEscape(event)) {
          if (popup) return false;
          if (event->type() == QEvent::KeyPress) RequestStop(wait);
        }
        event->accept();
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        if (frame) return false;
        if (!popup) return true;
        // A click beside a pop-up closes it; one on it does nothing.
        const QPoint at =
            widget->mapTo(widget->window(), static_cast<QMouseEvent*>(event)->position().toPoint());
        return widget->window()->rect().contains(at);
      }
      case QEvent::MouseMove:
        return !frame && !popup;
      case QEvent::ContextMenu:
        return !frame;
      default:
        return true;
    }
  }

  static bool FilterClose(QObject* receiver, QCloseEvent* event) {
    auto* target = qobject_cast<QWidget*>(receiver);
    if (!target) return false;
    // The work's own code closes its window as it ends: that is its own business.
    if (OutermostTaking(target, true)) {
      event->ignore();
      if (!Confirmed(target) && !Ask(target)) return true;
      // Every wait the close would cut short stops; the outermost one closes the window after.
      TWaitOperation* closer = OutermostTaking(target, true);
      if (!closer) return true;  // the waits ended while the question was open: closed below
      if (!closer->closes.contains(target)) closer->closes.append(target);
      for (TWaitOperation* wait : t_waits)
        if (CloseTakes(wait, target) && !OwnCode(wait)) RequestStop(wait);
      return true;
    }
    Forget(target);
    for (auto it = t_waits.rbegin(); it != t_waits.rend(); ++it) {
      if (!(*it)->HoldsAll() || !(*it)->holding) continue;
      // The window manager's close button while a loop holds input: the loop runs inside that
      // window.
      if (!event->spontaneous()) return false;
      return HoldForLoop(*it, receiver, event);
    }
    return false;
  }

  // The question before a busy window closes; true when the user agreed.
  static bool Ask(QWidget* target) {
    static QList<QPointer<QWidget>> asking;
    for (const QPointer<QWidget>& w : asking)
      if (w == target) return false;  // its question is open already
    asking.append(target);
    const bool frame = IsFrameWindow(target);
    const int answer = MessageDialog(
        ApplicationTitle(),
        frame ? QStringLiteral("実行中の処理があります。処理を中断して終了しますか？")
              : QStringLiteral(
                    "このウィンドウの処理を実行中です。処理を中断してウィンドウを閉じますか？"),
        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    asking.removeIf([target](const QPointer<QWidget>& w) { return !w || w == target; });
    if (answer != IDYES) return false;
    t_confirmed.append(target);
    // The waits that held it may have ended while the question was open; then it closes now,
    // after the handler that asked has returned.
    if (!OutermostTaking(target, true)) CloseAfterReturn(target, jobs::Current());
    return true;
  }

  static bool FilterMessage(QObject* receiver, QEvent::Type type) {
    TWaitOperation* wait = OutermostHolding(WindowOf(WidgetFor(receiver)), true);
    if (!wait) return false;
    for (const auto& [r, t] : wait->messages)
      if (r == receiver && t == type) return true;
    wait->messages.emplace_back(QPointer<QObject>(receiver), type);
    return true;
  }

  // A window a job holds (one its own code closed, or a part of it) is freed once the job has
  // ended: the job may touch it again after a wait, and a deferred delete no longer waits for the
  // code that asked for it to return, as it does on the thread's own stack.
  static bool FilterDelete(QObject* receiver) {
    QWidget* window = WindowOf(WidgetFor(receiver));
    if (!window) return false;
    for (TWaitOperation* wait : t_waits) {
      if (!wait->job || !Holds(wait, window)) continue;
      const QPointer<QObject> object(receiver);
      jobs::AfterEnd(wait->job, [object] {
        if (object) object->deleteLater();
      });
      return true;
    }
    return false;
  }
};

QWidget* OriginWindow() {
  const TWaitContext& here = Context();
  if (!here.origins.empty() && here.origins.back().polls == here.polls)
    return here.origins.back().window;
  // A job's waits begin after the user may have gone on elsewhere: its windows are those of the
  // handler that started it.
  if (here.hasOrigin) return here.origin;
  // The window the user clicked or typed into to start it, whichever has the focus: a click on
  // a window that is not the active one is delivered before the desktop activates it.
  if (!t_inputs.empty() && t_inputs.back()) return t_inputs.back();
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

// The window of a loop of a job: the window that started it, else the document the main window
// shows in front.
QWidget* LoopWindow() {
  QWidget* window = WindowOf(OriginWindow());
  if (window && !IsFrameWindow(window)) return window;
  const QWidget* frame = window ? window : QApplication::activeWindow();
  if (const auto* main = qobject_cast<const QMainWindow*>(frame))
    if (auto* area = main->findChild<QMdiArea*>())
      if (QMdiSubWindow* document = area->activeSubWindow()) return document;
  return nullptr;
}

// The wait a new scope belongs to: a new one when it starts in an event that a poll runs, else
// the wait whose code it is part of. A loop of steps (or a wait without windows) that cannot give
// the thread back makes it hold all input (HoldAll: this scope did). Its Stop (when given) is
// registered under Stop's id.
TWaitOperation* Enter(bool loop, const QList<QWidget*>& windows, std::function<void()> stop,
                      bool& joined, int& stopId, bool& holdAll) {
  TWaitContext& here = Context();
  // Only a job that can give the thread back holds no more than its own windows; elsewhere a
  // loop runs the event loop inside itself, and its steps hold pointers into any window.
  const bool suspends = jobs::CanSuspend();
  holdAll = !suspends && (loop || windows.isEmpty());
  joined = !here.waits.empty() && !here.waits.back()->polling;
  TWaitOperation* wait = nullptr;
  if (joined) {
    wait = here.waits.back();
    ++wait->scopes;
    // A window's wait inside a loop that holds everything holds everything as well.
    holdAll = holdAll && (loop || wait->HoldsAll());
    wait->loop = wait->loop || loop;
    for (QWidget* w : windows)
      if (w && !wait->windows.contains(w)) wait->windows.append(w);
  } else {
    wait = new TWaitOperation;
    wait->job = jobs::Current();
    wait->loop = loop;
    wait->started.start();
    for (QWidget* w : windows) wait->windows.append(w);
    for (const QPointer<QWidget>& w : here.jobWindows)
      if (w && !wait->windows.contains(w)) wait->windows.append(w);
    if (t_waits.empty() && QCoreApplication::instance()) {
      t_waitFilter = new TWaitFilter;
      QCoreApplication::instance()->installEventFilter(t_waitFilter);
    }
    here.waits.push_back(wait);
    t_waits.push_back(wait);
  }
  if (holdAll) ++wait->holdAllScopes;
  stopId = 0;
  if (stop) {
    stopId = ++wait->lastStop;
    wait->stops.emplace_back(stopId, std::move(stop));
  }
  return wait;
}

void Leave(TWaitOperation* wait, int stopId, bool holdAll) {
  if (stopId)
    wait->stops.erase(std::remove_if(wait->stops.begin(), wait->stops.end(),
                                     [stopId](const auto& s) { return s.first == stopId; }),
                      wait->stops.end());
  if (holdAll) --wait->holdAllScopes;
  if (--wait->scopes > 0) return;
  // The waits of one stack end in the order they began.
  TWaitContext& here = Context();
  Q_ASSERT(!here.waits.empty() && here.waits.back() == wait);
  here.waits.pop_back();
  if (here.jobWait == wait) here.jobWait = nullptr;
  t_waits.erase(std::find(t_waits.begin(), t_waits.end(), wait));
  const std::unique_ptr<TWaitOperation> ended(wait);
  for (const QPointer<TWaitCover>& cover : ended->covers) delete cover.data();
  for (const QCursor& cursor : ended->cursors) QGuiApplication::setOverrideCursor(cursor);
  // A loop's held input follows in its order; receivers that are gone are skipped.
  for (auto& [receiver, event] : ended->held)
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
  for (const QPointer<QWidget>& window : ended->closes) {
    if (!window) continue;
    if (TWaitOperation* outer = OutermostTaking(window)) {
      if (!outer->closes.contains(window)) outer->closes.append(window);
      RequestStop(outer);
    } else {
      CloseAfterReturn(window, ended->job);
    }
  }
  for (const auto& [receiver, type] : ended->messages) {
    if (!receiver) continue;
    if (TWaitOperation* outer = OutermostHolding(WindowOf(WidgetFor(receiver))))
      outer->messages.emplace_back(receiver, type);
    else
      SendAfterReturn(receiver, type, ended->job);
  }
  if (t_waits.empty()) {
    delete t_waitFilter;
    t_waitFilter = nullptr;
  }
}

// The windows of the wait show it, those that do not yet.
void Cover(TWaitOperation* wait) {
  for (const QPointer<QWidget>& window : wait->windows) {
    QMdiSubWindow* document = AsDocument(window);
    QWidget* host = document ? document->widget() : window.data();
    if (!host || !host->isVisible()) continue;
    const bool covered = std::any_of(
        wait->covers.begin(), wait->covers.end(),
        [host](const QPointer<TWaitCover>& c) { return c && c->parentWidget() == host; });
    if (covered) continue;
    wait->covers.emplace_back(new TWaitCover(host, [wait] { RequestStop(wait); }));
    if (!wait->progress.isEmpty()) wait->covers.back()->SetProgress(wait->progress);
  }
}

bool Lasted(const TWaitOperation* wait) {
  return wait->started.elapsed() >= kQuietMilliseconds;
}

void CoverOnceLasted(TWaitOperation* wait) {
  if (wait->loop && !wait->stopAsked && Lasted(wait) &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    Cover(wait);
}

// Before a job gives the thread back: its windows wait with it until it ends (a wait of its own
// holds them, or the job's wait, which begins now), and show it once the job has lasted.
void BeforeJobSuspends() {
  TWaitContext& here = Context();
  if (here.waits.empty()) {
    QList<QWidget*> windows;
    if (QWidget* window = LoopWindow()) windows.append(window);
    bool joined = false, holdAll = false;
    int stopId = 0;
    here.jobWait = Enter(true, windows, {}, joined, stopId, holdAll);
    if (here.running.isValid()) here.jobWait->started = here.running;
  }
  CoverOnceLasted(here.waits.back());
}

// A job's poll: the job gives the thread back once its turn is over, and goes on after the
// events that came meanwhile. A loop's windows show the wait once it has lasted.
bool PollJob(TWaitOperation* wait) {
  TWaitContext& here = Context();
  CoverOnceLasted(wait);
  if (jobs::SliceUsed()) {
    wait->polling = true;
    ++here.polls;
    jobs::Yield();
    --here.polls;
    wait->polling = false;
  }
  return wait->stopAsked;
}

bool PollWait(TWaitOperation* wait) {
  if (wait->HoldsAll() && wait->stopAsked) return true;
  TWaitContext& here = Context();
  if (!QCoreApplication::instance() || here.eventsHeld > 0) return wait->stopAsked;
  if (wait->job && wait->job == jobs::Current() && !wait->HoldsAll() && jobs::CanSuspend())
    return PollJob(wait);
  // Something run by a loop's poll may open a modal loop of its own (an error message of a
  // timer). That loop waits for input, so holding input back from then on would lock the user
  // out: the loop's holding ends once any loop is about to block.
  QMetaObject::Connection blocking;
  if (wait->HoldsAll())
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
      blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                  [wait] { wait->holding = false; });
  struct TPolling {
    TWaitOperation* wait;
    QMetaObject::Connection& blocking;
    int& polls;
    ~TPolling() {
      wait->polling = false;
      wait->holding = false;
      --polls;
      QObject::disconnect(blocking);
    }
  } polling{wait, blocking, here.polls};
  wait->polling = true;
  wait->holding = wait->HoldsAll();
  ++here.polls;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return wait->stopAsked;
}

}  // namespace

// ---- loops of steps ----

TEscapeScope::TEscapeScope(TEvents Events) : eventsHeld_(Events == TEvents::Held) {
  if (eventsHeld_) {
    noSuspend_ = std::make_unique<jobs::TNoSuspend>();
    ++Context().eventsHeld;
  }
  bool joined = false;
  int stopId = 0;
  QList<QWidget*> windows;
  if (jobs::CanSuspend())
    if (QWidget* window = LoopWindow()) windows.append(window);
  operation_ = Enter(true, windows, {}, joined, stopId, holdsAll_);
}

TEscapeScope::~TEscapeScope() {
  Leave(operation_, 0, holdsAll_);
  if (eventsHeld_) {
    --Context().eventsHeld;
    noSuspend_.reset();
  }
}

bool TEscapeScope::Active() {
  return !Context().waits.empty();
}

bool TLoopPace::Step() {
  jobs::GiveTurn();
  looked_ = false;
  if (stopped_) return false;
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  if (last_ >= 0 && now - last_ < 100) return true;
  last_ = now;
  looked_ = true;
  stopped_ = IsEscapePressed();
  return !stopped_;
}

void SetStopButton(QWidget* Button) {
  if (Button) Button->setProperty(kStopButton, true);
}

void SetCloseCommand(QObject* Control) {
  if (Control) Control->setProperty(kCloseCommand, true);
}

bool IsCloseCommand(const QWidget* Widget) {
  if (!Widget || !Widget->isEnabled() || !Widget->isVisible()) return false;
  if (Widget->property(kCloseCommand).toBool()) return true;
  const auto* tool = qobject_cast<const QToolButton*>(Widget);
  return tool && tool->defaultAction() && tool->defaultAction()->property(kCloseCommand).toBool();
}

bool IsEscapePressed() {
  const TWaitContext& here = Context();
  if (here.waits.empty() || here.waits.back()->polling) {
    TEscapeScope once;
    return IsEscapePressed();
  }
  return PollWait(here.waits.back());
}

// ---- waits for the work of some windows ----

TWaitScope::TWaitScope(const QList<QWidget*>& Windows, std::function<void()> Stop)
    : context_(new QObject) {
  QList<QWidget*> windows;
  const auto add = [&windows](QWidget* w) {
    QWidget* window = WindowOf(w);
    if (window && !IsFrameWindow(window) && !windows.contains(window)) windows.append(window);
  };
  for (QWidget* w : Windows) add(w);
  add(OriginWindow());
  operation_ = Enter(false, windows, std::move(Stop), joined_, stopId_, holdsAll_);
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (operation_->HoldsAll()) {
    // All input waits (no window of the work is known, or a loop holds it): the whole program
    // shows the wait.
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    waitCursor_ = gui;
    return;
  }
  if (!gui) return;
  if (joined_) {
    // Part of a job's or a loop's wait that holds windows: they all show the wait now (the wait
    // joins when it has lasted), if they do not yet.
    if (operation_->job) Cover(operation_);
    return;
  }
  // The program's wait cursor (an operation's own, set before it waited) gives way to the covers
  // of the waiting windows, so that the other windows show that they can be used.
  while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
    operation_->cursors.insert(operation_->cursors.begin(), *cursor);
    QGuiApplication::restoreOverrideCursor();
  }
  Cover(operation_);
}

TWaitScope::~TWaitScope() {
  if (waitCursor_) QGuiApplication::restoreOverrideCursor();
  delete context_;
  Leave(operation_, stopId_, holdsAll_);
}

bool TWaitScope::Poll() {
  return PollWait(operation_);
}

void TWaitScope::ShowStopping() {
  const bool closing = !operation_->closes.isEmpty();
  for (const QPointer<TWaitCover>& cover : operation_->covers)
    if (cover) cover->SetStopping(closing);
}

void TWaitScope::ShowFinished() {
  // A wait that joined a longer one: the work it is part of goes on.
  if (joined_) return;
  for (const QPointer<TWaitCover>& cover : operation_->covers)
    if (cover) cover->SetFinished();
}

QObject* TWaitScope::Context() const {
  return context_;
}

TInputDelivery::TInputDelivery(QObject* Receiver, const QEvent* Event) {
  if (!Event || !IsInput(Event->type()) || Event->type() == QEvent::MouseMove) return;
  // Events for a native window go on to its widgets, which are delivered their own.
  QWidget* window = WindowOf(WidgetFor(Receiver));
  if (!window) return;
  t_inputs.emplace_back(window);
  input_ = true;
}

TInputDelivery::~TInputDelivery() {
  if (input_) t_inputs.pop_back();
}

TWaitOrigin::TWaitOrigin(QWidget* Window) {
  TWaitContext& here = ::Context();
  here.origins.push_back({Window, here.polls});
}

TWaitOrigin::~TWaitOrigin() {
  ::Context().origins.pop_back();
}

bool IsWindowBusy(const QWidget* Window) {
  return OutermostHolding(WindowOf(const_cast<QWidget*>(Window)), true) != nullptr;
}

void ShowWorkProgress(const QString& Progress) {
  const TWaitContext& here = Context();
  if (here.waits.empty()) return;
  TWaitOperation* wait = here.waits.back();
  wait->progress = Progress;
  for (const QPointer<TWaitCover>& cover : wait->covers)
    if (cover) cover->SetProgress(Progress);
}

void CheckWindowFree(const QWidget* Window) {
  if (Window && IsWindowBusy(Window))
    throw Exception(
        QStringLiteral("このウィンドウは処理を実行中です。処理が終わってから、もう一度"
                       "実行してください。"));
}

void HoldForJob(const QList<QWidget*>& Windows) {
  if (!jobs::Current()) return;
  TWaitContext& here = Context();
  for (QWidget* w : Windows) {
    QWidget* window = WindowOf(w);
    if (!window || IsFrameWindow(window) || here.jobWindows.contains(window)) continue;
    here.jobWindows.append(window);
    for (TWaitOperation* wait : here.waits) {
      if (wait->windows.contains(window)) continue;
      wait->windows.append(window);
      if (!wait->covers.empty()) Cover(wait);
    }
  }
}

void RunAsJob(std::function<void()> Work) {
  if (!jobs::StartsJob()) {
    Work();
    return;
  }
  jobs::SetBeforeSuspend(BeforeJobSuspends);
  const QPointer<QWidget> origin = OriginWindow();
  jobs::Run([origin, work = std::move(Work)] {
    TWaitContext& here = Context();
    here.origin = origin;
    here.hasOrigin = true;
    here.running.start();
    work();
    // The job's own wait ends with it: what waited for its end (a close, a window message)
    // follows now.
    if (here.jobWait) {
      Q_ASSERT(here.waits.size() == 1 && here.waits.back() == here.jobWait);
      Leave(here.jobWait, 0, false);
    }
  });
}
