#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QToolButton;

namespace frames {

// The command bar of the object editors: buttons for actions, separators and panels side by
// side, wrapping to a further row when the window is too narrow for them.
class TCommandBar : public QWidget {
  Q_OBJECT

 public:
  explicit TCommandBar(QWidget* Parent);
  // A button for Action, Width pixels wide, its caption beside its picture.
  QToolButton* AddButton(QAction* Action, const QString& Name, int Width = 78);
  QWidget* AddSeparator(const QString& Name = QString());
  void AddWidget(QWidget* Widget);
};

}  // namespace frames
using frames::TCommandBar;
