// The message panel of the status bar: one text per window. A window's text is what it wrote
// there last and comes back when the window is activated again; a connection window's is the
// count of its object list. The texts of a running operation (its progress, the Esc hint)
// belong to no window and go when the operation ends, so that neither a finished operation's
// progress nor another window's counts stay on the bar.
//
// A loop's count is painted a few times a second, not at every step: a synchronous paint of the
// bar per row costs more than the row itself in a run over thousands of objects, and no one
// reads a count that changes faster. The panel's text is always the last count; its paint
// follows on a timer, and any other text (the Esc hint, a progress text, a window's text when
// the loop is over) is painted at once.
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace {

// The least time between two paints of a loop's count.
constexpr int kCountPaintMs = 200;

}  // namespace

void TfrmMain::BindMessagePanel() {
  countPaint_ = new QTimer(this);
  countPaint_->setSingleShot(true);
  connect(countPaint_, &QTimer::timeout, this, &TfrmMain::PaintCountNow);
  // A text written by anyone else is the active window's, and is seen at once.
  connect(MessagePanel(), &TStatusPanel::TextSet, this, [this](const QString& Text) {
    if (writingUnowned_) return;
    ResumeMessagePaint();
    RememberMessage(ActiveDocument(), Text);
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

void TfrmMain::SetLoopMessage(int NowCount, int MaxCount) {
  const QString hint = QStringLiteral(" [ESC]キーを押すと処理を中断");
  if (NowCount == 0 && MaxCount == 0) {
    SetProgressMessage(hint);
    return;
  }
  const QString count =
      MaxCount <= 0 ? QString::number(NowCount) + QStringLiteral("件処理中...")
                    : QString::number(NowCount) + QStringLiteral(" / ") + QString::number(MaxCount);
  // The windows of the work show it too: the status bar is every window's.
  ShowWorkProgress(count);
  ShowCount(count + hint);
}

void TfrmMain::SetProgressMessage(const QString& Text) {
  WriteUnowned(Text);
  PaintMessage();
}

void TfrmMain::PaintMessage() {
  // Work that keeps the thread busy has the text painted now to be seen; a job gives the events
  // their turn within its own, and the panel is painted then with the rest, not before the work.
  if (jobs::CanSuspend())
    MessagePanel()->update();
  else
    MessagePanel()->repaint();
}

void TfrmMain::WriteUnowned(const QString& Text) {
  ResumeMessagePaint();
  const bool previous = writingUnowned_;
  writingUnowned_ = true;
  MessagePanel()->SetText(Text);
  writingUnowned_ = previous;
}

void TfrmMain::ShowCount(const QString& Text) {
  TStatusPanel* panel = MessagePanel();
  const qint64 since = countShown_.isValid() ? countShown_.elapsed() : kCountPaintMs;
  if (since >= kCountPaintMs) {
    WriteUnowned(Text);
    PaintCountNow();
    return;
  }
  // The text changes now, its paint waits for the timer: with the panel's updates off, the
  // loop's own event polling does not paint it either.
  panel->setUpdatesEnabled(false);
  const bool previous = writingUnowned_;
  writingUnowned_ = true;
  panel->SetText(Text);
  writingUnowned_ = previous;
  if (!countPaint_->isActive()) countPaint_->start(int(kCountPaintMs - since));
}

void TfrmMain::PaintCountNow() {
  countPaint_->stop();
  TStatusPanel* panel = MessagePanel();
  panel->setUpdatesEnabled(true);
  panel->repaint();
  countShown_.start();
}

void TfrmMain::ResumeMessagePaint() {
  // Whatever is written next is painted at once, and the next count too.
  countPaint_->stop();
  countShown_.invalidate();
  MessagePanel()->setUpdatesEnabled(true);
}
