// The message panel of the status bar: one text per window. A window's text is what it wrote
// there last and comes back when the window is activated again; a connection window's is the
// count of its object list. The texts of a running operation (its progress, the Esc hint)
// belong to no window and go when the operation ends, so that neither a finished operation's
// progress nor another window's counts stay on the bar.
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QMdiArea>
#include <QMdiSubWindow>

void TfrmMain::BindMessagePanel() {
  // A text written by anyone else is the active window's.
  connect(MessagePanel(), &TStatusPanel::TextSet, this, [this](const QString& Text) {
    if (!writingUnowned_) RememberMessage(ActiveDocument(), Text);
  });
  connect(mdiMain_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* Sub) {
    if (!Sub) return;
    QWidget* window = Sub->widget() ? Sub->widget() : Sub;
    // A connection window's counts are those of its list now.
    if (auto* connection = qobject_cast<TfrmObject*>(window))
      RememberMessage(window, ObjectCountText(connection));
    ShowWindowMessage(window);
  });
}

QString TfrmMain::ObjectCountText(const TfrmObject* Connection) {
  const int count = Connection->lstObject->ItemCount();
  const int selected = Connection->lstObject->SelCount();
  return selected == 0
             ? QString::number(count) + QStringLiteral("個のオブジェクトがあります。")
             : QString::number(count) + QStringLiteral("個中 ") + QString::number(selected) +
                   QStringLiteral("個のオブジェクトを選択中。");
}

void TfrmMain::RememberMessage(QObject* Window, const QString& Text) {
  if (Window && !windowMessages_.contains(Window))
    connect(Window, &QObject::destroyed, this,
            [this](QObject* gone) { windowMessages_.remove(gone); });
  windowMessages_[Window] = Text;
}

QWidget* TfrmMain::ActiveDocument() const {
  QMdiSubWindow* sub = mdiMain_->currentSubWindow();
  if (!sub) return nullptr;
  return sub->widget() ? sub->widget() : sub;
}

void TfrmMain::ShowWindowMessage(QWidget* Window) {
  WriteUnowned(windowMessages_.value(Window));
}

void TfrmMain::SetProgressMessage(const QString& Text) {
  WriteUnowned(Text);
  // The caller's loop keeps the thread busy: the text has to be painted now to be seen.
  MessagePanel()->repaint();
}

void TfrmMain::WriteUnowned(const QString& Text) {
  const bool previous = writingUnowned_;
  writingUnowned_ = true;
  MessagePanel()->SetText(Text);
  writingUnowned_ = previous;
}
