#pragma once

#include <QCoreApplication>
#include <QEvent>

// The window messages of the system, delivered synchronously with QCoreApplication::sendEvent.
//   WM_DBCHANGE  the set of open connections changed
//   WM_RELOAD    re-read what the window shows
//   WM_CODEASSIST an editor control asks its owner window for completion; carries the caret
//                position in the editor's client pixels (the WParam/LParam pair)
//   WM_UNDO      undo request to the focused control; an SQL editor takes WParam 1 as redo
//   WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR  the clipboard requests of the edit commands to the
//                focused control (cut, copy, paste, delete the selection), handled in the
//                control's event()
inline const QEvent::Type WM_DBCHANGE = static_cast<QEvent::Type>(QEvent::User + 1);
inline const QEvent::Type WM_RELOAD = static_cast<QEvent::Type>(QEvent::User + 2);
inline const QEvent::Type WM_CODEASSIST = static_cast<QEvent::Type>(QEvent::User + 3);
inline const QEvent::Type WM_CUT = static_cast<QEvent::Type>(QEvent::User + 0x300);
inline const QEvent::Type WM_COPY = static_cast<QEvent::Type>(QEvent::User + 0x301);
inline const QEvent::Type WM_PASTE = static_cast<QEvent::Type>(QEvent::User + 0x302);
inline const QEvent::Type WM_CLEAR = static_cast<QEvent::Type>(QEvent::User + 0x303);
inline const QEvent::Type WM_UNDO = static_cast<QEvent::Type>(QEvent::User + 0x304);

class TMessageEvent : public QEvent {
public:
  TMessageEvent(QEvent::Type type, qintptr wParam = 0, qintptr lParam = 0)
      : QEvent(type), WParam(wParam), LParam(lParam) {}
  qintptr WParam;
  qintptr LParam;
  qintptr Result = 0;
};

// Sends a window message synchronously and returns the receiver's result.
inline qintptr SendMessage(QObject* receiver, QEvent::Type type, qintptr wParam = 0,
                           qintptr lParam = 0) {
  if (!receiver) return 0;
  TMessageEvent ev(type, wParam, lParam);
  QCoreApplication::sendEvent(receiver, &ev);
  return ev.Result;
}
