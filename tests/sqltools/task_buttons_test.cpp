// The task bar tells the windows of several connections apart: a button names the database of its
// window first, never the user name every connection shares; its tip is the window's caption.
#include "connection_state_fixture.h"
#include "support/markupnames.h"
#include "sqltools/fexecscr.h"
#include "workspace/taskbar.h"

#include <algorithm>

namespace tvxtest {
namespace {

class TaskButtons : public ConnectionState {};

TEST_F(TaskButtons, NameTheDatabaseAndTheWindow) {
  AppOption.UpdateToCommit = true;
  const ScratchDatabase first("ta");
  const ScratchDatabase second("tb");
  QList<QPair<QWidget*, QString>> windows;  // each window with its database
  for (const ScratchDatabase* db : {&first, &second}) {
    const QString name = QString::fromStdString(db->name());
    auto* form = new TfrmObject(main.get(), host(), port(), name, "public", user(), password());
    windows << qMakePair(static_cast<QWidget*>(form), name)
            << qMakePair(static_cast<QWidget*>(sqlwindow::Open(form)), name)
            << qMakePair(static_cast<QWidget*>(TfrmExecScript::ShowWindow(form)), name);
  }
  main->resize(1600, 1000);
  settle();
  // A picture of the task bar, for a look at it.
  main->grab().save("/tmp/tvx-taskbar.png");
  for (const auto& [window, database] : windows) {
    const TTaskButton* button = nullptr;
    for (const TTaskButton* b : main->tolTask->Buttons())
      if (b->Window() == window) button = b;
    ASSERT_NE(button, nullptr) << window->windowTitle().toStdString();
    const QString text = button->text();
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.startsWith(database.left(std::min<qsizetype>(10, database.size()))));
    EXPECT_FALSE(text.startsWith(user()));
    EXPECT_EQ(ShownToolTip(const_cast<workspace::TTaskButton*>(button)), window->windowTitle());
  }
}

}  // namespace
}  // namespace tvxtest
