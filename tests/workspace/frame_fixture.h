// A running main window for the tests of the object windows and the main window's services.
#pragma once

#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "support/tempenv.h"
#include "testwindows.h"
#include "workspace/fmain.h"
#include "workspace/neighbours.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace tvxtest {

// Shows the main window; its first paint opens the log-on dialog, which is cancelled.
inline void showMainWindow(TfrmMain& window) {
  auto dismissed = std::make_shared<bool>(false);
  whenModal([dismissed](QWidget* dialog) {
    *dismissed = true;
    static_cast<QDialog*>(dialog)->reject();
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([dismissed] { return *dismissed; }, 60000));
  // The first paint's steps, which showed the dialog as work of their own, have run to their end,
  // and so have the moves of the tool bars into the places the layout read gave them: each is an
  // animation, at the animation timer's pace, whose end lays the window out and paints it whole
  // again, inside whatever a test counts next.
  awaitJobs();
  ASSERT_TRUE(QTest::qWaitFor(
      [&window] {
        const QList<QAbstractAnimation*> animations = window.findChildren<QAbstractAnimation*>();
        return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
          return a->state() == QAbstractAnimation::Running;
        });
      },
      60000));
  // The layout their ends posted, then the paint that layout posted.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNeighbours = Neighbours;
    unit.emplace();
    ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey, true));
    AppRegistry->WriteString("TempDir", currentEnvironment().root() + "/work/");
    AppRegistry->CloseKey();
    main = std::make_unique<TfrmMain>(QStringList());
    showMainWindow(*main);
  }

  void TearDown() override {
    main.reset();
    unit.reset();
    Neighbours = savedNeighbours;
  }

  // An object window shown in the main window's area, with its task button.
  TTestForm* open(const QString& caption, QWidget* owner = nullptr) {
    return open<TTestForm>(caption, owner);
  }
  template <class T>
  T* open(const QString& caption, QWidget* owner = nullptr) {
    auto* form = new T(owner ? owner : main.get(), caption);
    form->InitForm();
    form->CreateTaskButton();
    form->SetTaskCaption(caption);
    form->Show();
    return form;
  }

  // A connection window in the area and in the connection list (not selected).
  TTestConnection* addConnection(const QString& server, const QString& database,
                                 const QString& user, int version = 150000) {
    auto* form = new TTestConnection(server, database, user);
    form->DBVer = version;
    form->setWindowTitle("オブジェクトリスト - " + form->ConnectionText());
    QMdiSubWindow* sub = main->MdiArea()->addSubWindow(form);
    sub->show();
    main->cmbDBName->addItem(form->ConnectionText(), TfrmMain::DBFormData(form));
    return form;
  }

  // Lets closed windows go away.
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  QWidget* current() const {
    QMdiSubWindow* sub = main->MdiArea()->currentSubWindow();
    return sub ? sub->widget() : nullptr;
  }

  std::optional<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> main;
  TNeighbours savedNeighbours;
};

}  // namespace tvxtest
