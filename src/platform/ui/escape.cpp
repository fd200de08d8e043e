#include "platform/ui/escape.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The property that marks a stop button (SetStopButton).
constexpr char kStopButton[] = "tvxStopButton";

bool IsStopButton(const QObject* receiver) {
  const auto* widget = qobject_cast<const QWidget*>(receiver);
  return widget && widget->property(kStopButton).toBool() && widget->isEnabled() &&
         widget->isVisible();
}

class TEscapeFilter : public QObject {
 public:
  bool escapePressed = false;
  bool polling = false;

  // Posts what was held back to its receivers, oldest first; receivers that are gone are skipped.
  void release() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& [receiver, event] : held)
      if (receiver) QCoreApplication::postEvent(receiver, event.release());
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!polling) return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
          if (event->type() == QEvent::KeyPress) escapePressed = true;
          event->accept();
          return true;
        }
        // Accepting the override keeps shortcuts from firing now; the key press itself follows
        // and is held back.
        if (event->type() == QEvent::ShortcutOverride) {
          event->accept();
          return true;
        }
        hold(receiver, event);
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (IsStopButton(receiver)) {
          // The click on a stop button is the stop request, as the Esc key is.
          if (event->type() == QEvent::MouseButtonRelease &&
              static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            escapePressed = true;
          event->accept();
          return true;
        }
        hold(receiver, event);
        return true;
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
        hold(receiver, event);
        return true;
      case QEvent::Close:
        // The window manager's close button: the loop runs inside that window.
        if (!event->spontaneous()) return false;
        hold(receiver, event);
        return true;
      default:
        return false;
    }
  }

 private:
  void hold(QObject* receiver, QEvent* event) {
    held_.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
  }

  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

// The state of the operation that polls now; owned by the outermost scope.
thread_local std::unique_ptr<TEscapeFilter> t_filter;
thread_local int t_depth = 0;

}  // namespace

TEscapeScope::TEscapeScope() {
  if (t_depth++ > 0) return;
  t_filter = std::make_unique<TEscapeFilter>();
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(t_filter.get());
}

TEscapeScope::~TEscapeScope() {
  if (--t_depth > 0) return;
  std::unique_ptr<TEscapeFilter> filter = std::move(t_filter);
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(filter.get());
  filter->release();
}

bool TEscapeScope::Active() {
  return t_depth > 0;
}

void SetStopButton(QWidget* Button) {
  if (Button) Button->setProperty(kStopButton, true);
}

bool IsEscapePressed() {
  if (!TEscapeScope::Active()) {
    TEscapeScope once;
    return IsEscapePressed();
  }
  if (!t_filter->escapePressed && QCoreApplication::instance()) {
    TEscapeFilter* filter = t_filter.get();
    // Something run by this poll may open a modal loop of its own (an error message of a timer,
    // say). That loop waits for input, so holding input back from then on would lock the user out:
    // filtering ends once any loop is about to block.
    QMetaObject::Connection blocking;
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
      blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, filter,
                                  [filter] { filter->polling = false; });
    struct TPollGuard {
      TEscapeFilter* filter;
      QMetaObject::Connection& blocking;
      ~TPollGuard() {
        filter->polling = false;
        QObject::disconnect(blocking);
      }
    } guard{filter, blocking};
    filter->polling = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return t_filter->escapePressed;
}
