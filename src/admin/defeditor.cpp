/*
 * Builds the text-only tool bar and the buttons of an editor dialog, and settles what a close
 * event does when there are unsaved changes. The close decision reaches the dialog only through
 * the callbacks it is handed.
 */
#include "admin/defeditor.h"

#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QToolBar>
#include <QToolButton>

namespace defeditor {

QToolBar* CreateToolBar(QDialog* Editor) {
  auto* bar = new QToolBar(Editor);
  bar->setObjectName(QStringLiteral("tolMain"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return bar;
}

QAction* AddAction(QToolBar* Bar, const char* Name, const char* Caption, const char* Hint) {
  auto* action = new QAction(QString::fromUtf8(Caption), Bar->parent());
  action->setObjectName(QLatin1String(Name));
  action->setToolTip(QString::fromUtf8(Hint));
  action->setStatusTip(QString::fromUtf8(Hint));
  Bar->addAction(action);
  // The bar makes the button itself, so its width can be set only after addAction.
  if (auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(action)))
    button->setFixedWidth(78);
  return action;
}

void AnswerClose(QCloseEvent* Event, bool Modified, const std::function<int()>& Ask,
                 const std::function<void()>& Save, const std::function<void()>& Accepted) {
  if (Modified) {
    const int answer = Ask();
    if (answer == IDYES) {
      if (!RunGuarded(Save)) {
        Event->ignore();
        return;
      }
    } else if (answer != IDNO) {
      // An answer other than yes or no counts as a cancel, so nothing is saved or lost.
      Event->ignore();
      return;
    }
  }
  Event->accept();
  Accepted();
}

}  // namespace defeditor
