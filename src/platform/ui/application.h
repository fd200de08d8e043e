#pragma once

#include "platform/ui/escape.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

// The application object of the program. Every event passes through its exception boundary: an
// `EAbort` ends the operation silently, any other exception is shown once, its message unchanged,
// in an error message box, and the program goes on.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs one delivery inside the boundary; false when an exception ended it.
  template <class F>
  static bool Deliver(F&& deliver);
};

// The application title: caption of every message box and of the main window.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Handles the exception being caught as the boundary does. Call it only inside a catch block.
void HandleCurrentException() noexcept;

// Runs F inside the boundary, for code the event loop does not deliver itself (start-up steps,
// slots called directly). Returns false when an exception ended it.
template <class F>
bool RunGuarded(F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    HandleCurrentException();
    return false;
  }
}

template <class F>
bool TApplication::Deliver(F&& deliver) {
  return RunGuarded(std::forward<F>(deliver));
}

// Wraps a slot body so that no exception unwinds through the signal machinery, and so that long
// work it starts runs as a job (platform/ui/escape.h): the slot returns to the signal's sender as
// soon as the work waits, and the work goes on with its own copy of the slot and its arguments.
//   connect(button, &QPushButton::clicked, this, Guarded([this] { Run(); }));
template <class F>
auto Guarded(F f) {
  return [f = std::move(f)](auto&&... args) {
    RunAsJob([f, ... args = std::decay_t<decltype(args)>(args)]() mutable {
      RunGuarded([&] { f(args...); });
    });
  };
}

// Font names stored by older settings ("ＭＳ ゴシック", "FixedSys") are kept as they are and
// resolved to a Japanese monospaced font of this system.
void InstallFontSubstitutions();
