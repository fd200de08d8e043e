#include "platform/ui/application.h"

#include "platform/exceptions.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"

#include <QFont>
#include <QGuiApplication>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  jobs::Enable();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // A job cannot give the thread back while an event is delivered on its stack: the sender of a
  // synchronous event goes on only once its handler has finished.
  const jobs::TDelivery delivery;
  const TInputDelivery input(receiver, event);
  bool handled = false;
  Deliver([&] {
    handled = QApplication::notify(receiver, event);
    return handled;
  });
  return handled;
}

QString ApplicationTitle() {
  return QGuiApplication::applicationDisplayName();
}

void SetApplicationTitle(const QString& title) {
  QGuiApplication::setApplicationDisplayName(title);
}

void HandleCurrentException() noexcept {
  QString message;
  try {
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const Exception& e) {
    // The user's own Esc: the work stopped where it was, as asked; the server's "canceling
    // statement due to user request" would only answer the user's own key with an error.
    if (e.StoppedByUser()) return;
    message = e.Message();
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("予期しない例外が発生しました。");
  }
  try {
    MessageDialog(ApplicationTitle(), message, MB_OK | MB_ICONSTOP);
  } catch (...) {
    // Showing the error failed as well; there is nobody left to tell.
  }
}

void InstallFontSubstitutions() {
  const QStringList targets{QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")};
  QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), targets);
  QFont::insertSubstitutions(QStringLiteral("FixedSys"), targets);
}
