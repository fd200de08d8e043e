#pragma once

// What the two definition editors (user commands, report definitions) share: their tool bar of
// text buttons and the question whether changes are kept when the window closes.

#include <functional>

class QAction;
class QCloseEvent;
class QDialog;
class QToolBar;

namespace defeditor {

// The tool bar tolMain of text-only buttons.
QToolBar* CreateToolBar(QDialog* Editor);

// A button of Bar, 78 pixels wide: the action Name with Caption and Hint (tool tip and status
// text).
QAction* AddAction(QToolBar* Bar, const char* Name, const char* Caption, const char* Hint);

// The answer to closing the editor: with Modified the user is asked (Ask); yes saves (Save),
// and a failed save keeps the editor open, as a cancelled question does; no closes it as it is.
// Accepted closes the editor (QDialog::reject), otherwise the event is ignored.
void AnswerClose(QCloseEvent* Event, bool Modified, const std::function<int()>& Ask,
                 const std::function<void()>& Save, const std::function<void()>& Accepted);

}  // namespace defeditor
