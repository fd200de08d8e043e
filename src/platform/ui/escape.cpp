// The waits of the user-interface thread (escape.h): the stack of waits, the event filter that
// decides for each event which wait holds it, and the closes and window messages that wait for
// the end of a wait.
#include "platform/ui/escape.h"

#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/waitcover.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// One wait on the stack, with the scopes of its own code that joined it.
struct TWaitOperation {
  // A loop of steps (or a wait that started inside one): all input is held back while it polls.
  bool holdAll = false;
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

thread_local std::vector<TWaitOperation*> t_waits;  // the outermost first
thread_local TWaitFilter* t_waitFilter = nullptr;
// Polls running now, one inside the other.
thread_local int t_polls = 0;
// Scopes on the stack whose polls let no event run (a window being taken apart waits).
thread_local int t_eventsHeld = 0;
// Closes the user has confirmed for windows that were busy, until they happen.
thread_local QList<QPointer<QWidget>> t_confirmed;

struct TOriginMark {
  QPointer<QWidget> window;
  int polls;
};
thread_local std::vector<TOriginMark> t_origins;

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
  if (wait->holdAll || !window) return false;
  for (const QPointer<QWidget>& w : wait->windows)
    if (w == window) return true;
  return false;
}

// Closing Target takes a window of the wait with it: the window itself, its form, or a window
// that holds it (the main window holds the documents).
bool CloseTakes(const TWaitOperation* wait, const QWidget* target) {
  if (wait->holdAll) return false;
  for (const QPointer<QWidget>& w : wait->windows) {
    if (!w) continue;
    if (QMdiSubWindow* document = AsDocument(w); document && document->widget() == target)
      return true;
    for (const QWidget* up = w; up; up = up->parentWidget())
      if (up == target) return true;
  }
  return false;
}

TWaitOperation* OutermostHolding(const QWidget* window) {
  for (TWaitOperation* wait : t_waits)
    if (Holds(wait, window)) return wait;
  return nullptr;
}

TWaitOperation* OutermostTaking(const QWidget* target) {
  for (TWaitOperation* wait : t_waits)
    if (CloseTakes(wait, target)) return wait;
  return nullptr;
}

bool Confirmed(const QWidget* w) {
  return std::any_of(t_confirmed.begin(), t_confirmed.end(),
                     [w](const QPointer<QWidget>& c) { return c == w; });
}

void Forget(const QWidget* w) {
  t_confirmed.removeIf([w](const QPointer<QWidget>& c) { return !c || c == w; });
}

void RequestStop(TWaitOperation* wait) {
  const bool closing = !wait->closes.isEmpty();
  for (const QPointer<TWaitCover>& cover : wait->covers)
    if (cover) cover->SetStopping(closing);
  if (wait->stopAsked) return;
  wait->stopAsked = true;
  const auto stops = wait->stops;
  for (const auto& [id, stop] : stops) stop();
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

void CloseAfterReturn(QPointer<QWidget> window) {
  new TAfterReturn([window] {
    if (window) window->close();
  });
}

void SendAfterReturn(QPointer<QObject> receiver, QEvent::Type type) {
  new TAfterReturn([receiver, type] {
    if (receiver) SendMessage(receiver, type);
  });
}

class TWaitFilter : public QObject {
 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) return FilterClose(receiver, static_cast<QCloseEvent*>(event));
    if (type == WM_DBCHANGE || type == WM_RELOAD) return FilterMessage(receiver, type);
    if (!IsInput(type)) return false;
    QWidget* widget = WidgetFor(receiver);
    QWidget* window = WindowOf(widget);
    // A stop button stops the innermost wait, whichever windows that wait holds: the button's
    // own window (a log of the work) need not be one of them.
    if (!t_waits.empty() && StopClick(t_waits.back(), widget, event)) return true;
    for (auto it = t_waits.rbegin(); it != t_waits.rend(); ++it) {
      TWaitOperation* wait = *it;
      if (wait->holdAll) {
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
    const bool frame = widget == window && AsDocument(window);
    const bool popup = InPopup(widget);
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
    if (OutermostTaking(target)) {
      event->ignore();
      if (!Confirmed(target) && !Ask(target)) return true;
      // Every wait the close would cut short stops; the outermost one closes the window after.
      TWaitOperation* closer = OutermostTaking(target);
      if (!closer) return true;  // the waits ended while the question was open: closed below
      if (!closer->closes.contains(target)) closer->closes.append(target);
      for (TWaitOperation* wait : t_waits)
        if (CloseTakes(wait, target)) RequestStop(wait);
      return true;
    }
    Forget(target);
    for (auto it = t_waits.rbegin(); it != t_waits.rend(); ++it) {
      if (!(*it)->holdAll || !(*it)->holding) continue;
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
    if (!OutermostTaking(target)) CloseAfterReturn(target);
    return true;
  }

  static bool FilterMessage(QObject* receiver, QEvent::Type type) {
    TWaitOperation* wait = OutermostHolding(WindowOf(WidgetFor(receiver)));
    if (!wait) return false;
    for (const auto& [r, t] : wait->messages)
      if (r == receiver && t == type) return true;
    wait->messages.emplace_back(QPointer<QObject>(receiver), type);
    return true;
  }
};

QWidget* OriginWindow() {
  if (!t_origins.empty() && t_origins.back().polls == t_polls) return t_origins.back().window;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

// The wait a new scope belongs to: a new one when it starts in an event that a poll runs, else
// the wait whose code it is part of (a loop of steps makes it hold all input). Its Stop (when
// given) is registered under Stop's id.
TWaitOperation* Enter(bool loop, const QList<QWidget*>& windows, std::function<void()> stop,
                      bool& joined, int& stopId) {
  joined = !t_waits.empty() && !t_waits.back()->polling;
  TWaitOperation* wait = nullptr;
  if (joined) {
    wait = t_waits.back();
    ++wait->scopes;
    wait->holdAll = wait->holdAll || loop;
    for (QWidget* w : windows)
      if (!Holds(wait, w)) wait->windows.append(w);
  } else {
    wait = new TWaitOperation;
    wait->holdAll = loop || windows.isEmpty();
    for (QWidget* w : windows) wait->windows.append(w);
    if (t_waits.empty() && QCoreApplication::instance()) {
      t_waitFilter = new TWaitFilter;
      QCoreApplication::instance()->installEventFilter(t_waitFilter);
    }
    t_waits.push_back(wait);
  }
  stopId = 0;
  if (stop) {
    stopId = ++wait->lastStop;
    wait->stops.emplace_back(stopId, std::move(stop));
  }
  return wait;
}

void Leave(TWaitOperation* wait, int stopId) {
  if (stopId)
    wait->stops.erase(std::remove_if(wait->stops.begin(), wait->stops.end(),
                                     [stopId](const auto& s) { return s.first == stopId; }),
                      wait->stops.end());
  if (--wait->scopes > 0) return;
  // Waits end in the order they began.
  Q_ASSERT(!t_waits.empty() && t_waits.back() == wait);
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
      CloseAfterReturn(window);
    }
  }
  for (const auto& [receiver, type] : ended->messages) {
    if (!receiver) continue;
    if (TWaitOperation* outer = OutermostHolding(WindowOf(WidgetFor(receiver))))
      outer->messages.emplace_back(receiver, type);
    else
      SendAfterReturn(receiver, type);
  }
  if (t_waits.empty()) {
    delete t_waitFilter;
    t_waitFilter = nullptr;
  }
}

bool PollWait(TWaitOperation* wait) {
  if (wait->holdAll && wait->stopAsked) return true;
  if (!QCoreApplication::instance() || t_eventsHeld > 0) return wait->stopAsked;
  // Something run by a loop's poll may open a modal loop of its own (an error message of a
  // timer). That loop waits for input, so holding input back from then on would lock the user
  // out: the loop's holding ends once any loop is about to block.
  QMetaObject::Connection blocking;
  if (wait->holdAll)
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
      blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                  [wait] { wait->holding = false; });
  struct TPolling {
    TWaitOperation* wait;
    QMetaObject::Connection& blocking;
    ~TPolling() {
      wait->polling = false;
      wait->holding = false;
      --t_polls;
      QObject::disconnect(blocking);
    }
  } polling{wait, blocking};
  wait->polling = true;
  wait->holding = wait->holdAll;
  ++t_polls;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return wait->stopAsked;
}

}  // namespace

// ---- loops of steps ----

TEscapeScope::TEscapeScope(TEvents Events) : eventsHeld_(Events == TEvents::Held) {
  bool joined = false;
  int stopId = 0;
  operation_ = Enter(true, {}, {}, joined, stopId);
  if (eventsHeld_) ++t_eventsHeld;
}

TEscapeScope::~TEscapeScope() {
  if (eventsHeld_) --t_eventsHeld;
  Leave(operation_, 0);
}

bool TEscapeScope::Active() {
  return !t_waits.empty();
}

void SetStopButton(QWidget* Button) {
  if (Button) Button->setProperty(kStopButton, true);
}

bool IsEscapePressed() {
  if (t_waits.empty() || t_waits.back()->polling) {
    TEscapeScope once;
    return IsEscapePressed();
  }
  return PollWait(t_waits.back());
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
  operation_ = Enter(false, windows, std::move(Stop), joined_, stopId_);
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (operation_->holdAll) {
    // All input waits (no window of the work is known, or a loop holds it): the whole program
    // shows the wait.
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    waitCursor_ = gui;
    return;
  }
  if (joined_ || !gui) return;
  // The program's wait cursor (an operation's own, set before it waited) gives way to the covers
  // of the waiting windows, so that the other windows show that they can be used.
  while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
    operation_->cursors.insert(operation_->cursors.begin(), *cursor);
    QGuiApplication::restoreOverrideCursor();
  }
  TWaitOperation* wait = operation_;
  for (const QPointer<QWidget>& window : wait->windows) {
    QMdiSubWindow* document = AsDocument(window);
    QWidget* host = document ? document->widget() : window.data();
    if (!host || !host->isVisible()) continue;
    wait->covers.emplace_back(new TWaitCover(host, [wait] { RequestStop(wait); }));
  }
}

TWaitScope::~TWaitScope() {
  if (waitCursor_) QGuiApplication::restoreOverrideCursor();
  delete context_;
  Leave(operation_, stopId_);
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
  for (const QPointer<TWaitCover>& cover : operation_->covers)
    if (cover) cover->SetFinished();
}

QObject* TWaitScope::Context() const {
  return context_;
}

TWaitOrigin::TWaitOrigin(QWidget* Window) {
  t_origins.push_back({Window, t_polls});
}

TWaitOrigin::~TWaitOrigin() {
  t_origins.pop_back();
}

bool IsWindowBusy(const QWidget* Window) {
  return OutermostHolding(WindowOf(const_cast<QWidget*>(Window))) != nullptr;
}
