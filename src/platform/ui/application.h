#pragma once

#include <QApplication>
#include <QString>

#include <exception>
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

// Wraps a slot body so that no exception unwinds through the signal machinery:
//   connect(button, &QPushButton::clicked, this, Guarded([this] { Run(); }));
template <class F>
auto Guarded(F f) {
  return [f = std::move(f)](auto&&... args) mutable {
    RunGuarded([&] { f(std::forward<decltype(args)>(args)...); });
  };
}

// Font names stored by older settings ("ＭＳ ゴシック", "FixedSys") are kept as they are and
// resolved to a Japanese monospaced font of this system.
void InstallFontSubstitutions();
