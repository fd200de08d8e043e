// The smoke run's check of keyboard shortcuts that two commands hold at once: for each layout of
// commands and focus, what the check says must be what Qt does when the keys are pressed (it
// warns of an ambiguous shortcut and runs neither command, or it runs the one command).
#include "app/smoke.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tvxtest {
namespace {

// File-level because a Qt message handler is a plain function that can capture nothing. It is
// emptied before each key press, so a case sees only its own warnings.
QStringList g_warnings;

// Messages of other types are dropped, and nothing is passed on to the handler it replaces.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) g_warnings << text;
}

// A main window with a work area holding one child window, and a second top-level window; each
// with a line edit to take the focus.
struct TLayout {
  QMainWindow main;
  QLineEdit* mainEdit = nullptr;
  QMdiSubWindow* sub = nullptr;
  QLineEdit* childEdit = nullptr;
  QWidget other;
  QLineEdit* otherEdit = nullptr;
  // Counts runs of all the layout's commands together: 1 says that one command ran, not which.
  int triggered = 0;

  TLayout() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    mainEdit = new QLineEdit(central);
    layout->addWidget(mainEdit);
    auto* area = new QMdiArea(central);
    layout->addWidget(area);
    main.setCentralWidget(central);
    auto* child = new QWidget;
    childEdit = new QLineEdit(child);
    (new QVBoxLayout(child))->addWidget(childEdit);
    // The work area wraps the child in a window of its own, so childEdit's parent is the child
    // widget inside that wrapper.
    sub = area->addSubWindow(child);
    otherEdit = new QLineEdit(&other);
    main.resize(600, 400);
    main.show();
    other.show();
  }

  // The holder owns the action and also lists it through addAction. The listing is what gives the
  // shortcut a place to work from; being the parent is not enough.
  QAction* command(QWidget* holder, const QString& name, Qt::ShortcutContext context) {
    auto* action = new QAction(name, holder);
    action->setObjectName(name);
    // Every command takes this same key, and the test presses it below: the two must change
    // together.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    action->setShortcutContext(context);
    QObject::connect(action, &QAction::triggered, [this] { ++triggered; });
    holder->addAction(action);
    return action;
  }
};

TEST(AmbiguousShortcuts, TheCheckSaysWhatQtDoesWhenTheKeysArePressed) {
  const struct {
    const char* what;
    std::function<QWidget*(TLayout&)> arrange;  // places the commands, gives the focus widget
    bool ambiguous;
  } cases[] = {
      {"two commands of one window",
       [](TLayout& l) {
         l.command(&l.main, "a", Qt::WindowShortcut);
         l.command(&l.main, "b", Qt::WindowShortcut);
         return l.mainEdit;
       },
       true},
      {"the main window's command and the focused child window's",
       [](TLayout& l) {
         l.command(&l.main, "main", Qt::WindowShortcut);
         l.command(l.childEdit->parentWidget(), "child", Qt::WindowShortcut);
         return l.childEdit;
       },
       true},
      {"the child window's command while the focus is outside it",
       [](TLayout& l) {
         // The same two commands as in the case before; only the focus differs. Qt counts a window
         // shortcut inside a child window only while the focus is in that child window.
         l.command(&l.main, "main", Qt::WindowShortcut);
         l.command(l.childEdit->parentWidget(), "child", Qt::WindowShortcut);
         return l.mainEdit;
       },
       false},
      {"a command on a menu of the menu bar and one on the window",
       [](TLayout& l) {
         // The command hangs on the menu alone; Qt reaches the main window through the menu bar
         // that shows the menu.
         QMenu* menu = l.main.menuBar()->addMenu("edit");
         l.command(menu, "menu", Qt::WindowShortcut);
         l.command(&l.main, "window", Qt::WindowShortcut);
         return l.mainEdit;
       },
       true},
      {"a disabled command",
       [](TLayout& l) {
         l.command(&l.main, "a", Qt::WindowShortcut);
         l.command(&l.main, "b", Qt::WindowShortcut)->setEnabled(false);
         return l.mainEdit;
       },
       false},
      {"a command of another window",
       [](TLayout& l) {
         l.command(&l.main, "a", Qt::WindowShortcut);
         l.command(&l.other, "b", Qt::WindowShortcut);
         return l.mainEdit;
       },
       false},
      {"a widget's command without the focus",
       [](TLayout& l) {
         l.command(&l.main, "a", Qt::WindowShortcut);
         l.command(l.childEdit, "b", Qt::WidgetShortcut);
         return l.mainEdit;
       },
       false},
      {"a widget's command with the focus",
       [](TLayout& l) {
         l.command(&l.main, "a", Qt::WindowShortcut);
         l.command(l.mainEdit, "b", Qt::WidgetShortcut);
         return l.mainEdit;
       },
       true},
      {"a command of the whole program and one of a tool bar",
       [](TLayout& l) {
         // The holder is in the window that is not active, yet an application shortcut still
         // competes there.
         l.command(&l.other, "a", Qt::ApplicationShortcut);
         l.command(l.main.addToolBar("bar"), "b", Qt::WindowShortcut);
         return l.mainEdit;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so neither commands nor the count carry over.
    TLayout layout;
    QWidget* focus = c.arrange(layout);
    layout.main.activateWindow();
    // Which shortcuts apply depends on the active window, and the other window was shown last.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&layout.main));
    focus->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), focus);

    // Asked before the key press, while the focus and commands are as arranged.
    const QStringList said = AmbiguousShortcuts();
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    QTest::keyClick(focus, Qt::Key_F9, Qt::ControlModifier);
    // Put back before any expectation can leave the loop.
    qInstallMessageHandler(previous);
    // Both halves must hold: the warning was given and no command ran.
    const bool qtWarned =
        !g_warnings.filter("Ambiguous shortcut").isEmpty() && layout.triggered == 0;

    EXPECT_EQ(qtWarned, c.ambiguous) << g_warnings.join('\n').toStdString();
    EXPECT_EQ(!said.isEmpty(), c.ambiguous) << said.join('\n').toStdString();
    if (!c.ambiguous) {
      // Catches a key press that did nothing: with no warning and a count of 0, qtWarned is false
      // and the first expectation would still pass.
      EXPECT_EQ(layout.triggered, 1);
    }
  }
}

}  // namespace
}  // namespace tvxtest
