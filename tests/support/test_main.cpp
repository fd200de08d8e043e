// The main of every test program: Qt runs headless, every test gets its own registry file and
// folders, and XDG_RUNTIME_DIR points at a private folder.
#include "platform/ui/application.h"
#include "prompts.h"
#include "tempenv.h"
#include "waitbudget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace tvxtest {
namespace {

std::unique_ptr<TempEnvironment> g_environment;

class EnvironmentPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    g_environment = std::make_unique<TempEnvironment>();
    StartWaitBudget();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { g_environment.reset(); }
};

}  // namespace

TempEnvironment& currentEnvironment() {
  if (!g_environment) g_environment = std::make_unique<TempEnvironment>();
  return *g_environment;
}

}  // namespace tvxtest

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir runtimeDir;
  ::setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);
  ::setenv("TZ", std::getenv("TZ") ? std::getenv("TZ") : "UTC", 1);
  // Workbooks that tests save are not opened in a spreadsheet program.
  ::setenv("TARVENIX_NO_DESKTOP_OPEN", "1", 1);

  // The program's own application object: its notify is the exception boundary of every event,
  // and it counts the deliveries that keep a job from giving the thread back.
  TApplication app(argc, argv);
  tvxtest::installUnansweredPromptGuard();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new tvxtest::EnvironmentPerTest);
  return RUN_ALL_TESTS();
}
