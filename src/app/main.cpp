// The main block: the application, the shared services, the main window and the event loop.
#include "app/smoke.h"
#include "app/startup.h"
#include "platform/ui/application.h"
#include "services/qosub_globals.h"
#include "workspace/fmain.h"

#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Developer aid: TARVENIX_SCREENSHOT=<file.png> grabs the main window into that file once the
// first paint has settled and ends the program (for screenshots under Xvfb).
void scheduleScreenshot(TfrmMain& window) {
  const QString file = qEnvironmentVariable("TARVENIX_SCREENSHOT");
  if (file.isEmpty()) return;
  QTimer::singleShot(1000, &window, [&window, file] {
    const bool saved = window.grab().save(file, "PNG");
    if (!saved) std::fprintf(stderr, "cannot write the screenshot %s\n", qPrintable(file));
    QCoreApplication::exit(saved ? 0 : 1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  WatchSmokeMessages();
  TApplication app(argc, argv);
  InstallFontSubstitutions();
  InstallPlatformTranslations();
  SetApplicationTitle(QStringLiteral("Tarvenix for Postgres"));
  // The run-time date and time formats are the program's own (FormatSettings); nothing makes them
  // follow changes of the desktop's regional settings.

  std::unique_ptr<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> window;
  const bool started = RunGuarded([&] {
    unit = std::make_unique<TqosubUnit>();
    RegisterEntryPoints();
    window = std::make_unique<TfrmMain>(QCoreApplication::arguments().mid(1));
  });
  if (!started) return 1;

  window->show();
  scheduleScreenshot(*window);
  ScheduleSmokeRun(*window);
  const int result = app.exec();
  window.reset();  // the main window goes before the shared services it uses
  return result;
}
