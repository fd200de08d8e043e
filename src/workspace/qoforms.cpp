#include "workspace/qoforms.h"

#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/editor/editor.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "platform/ui/messages.h"
#include "platform/ui/plaintext.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/displayoptions.h"
#include "workspace/fobject.h"
#include "workspace/taskbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolBar>

namespace {

// The queries of a window, depth-first (a component, then the components it owns, then the
// next one), so that those of embedded frames are found too. The data-access classes carry no
// meta-object of their own, so the type is told by dynamic_cast.
QList<TFDQuery*> QueriesOf(const QObject* window) {
  QList<TFDQuery*> queries;
  for (QObject* child : window->findChildren<QObject*>())
    if (auto* query = dynamic_cast<TFDQuery*>(child)) queries.append(query);
  return queries;
}

bool IsPageKey(int key, Qt::KeyboardModifiers modifiers) {
  return (key == Qt::Key_PageUp || key == Qt::Key_PageDown) &&
         modifiers.testFlag(Qt::ControlModifier);
}

}  // namespace

TqoForm::TqoForm(QWidget* AOwner) : QWidget(nullptr), owner_(AOwner) {
  FUseLowerName = AppOption.UseLowerName;
  // The window previews the keys typed into any of its controls.
  qApp->installEventFilter(this);
}

TqoForm::~TqoForm() {
  // The button leaves the task bar with its window.
  delete FTaskButton.data();
  CloseQueries(true);
  // A window freed directly takes its sub-window along. While the sub-window itself is being
  // destroyed (the usual way) it is no QMdiSubWindow any more and nothing is done.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    sub->hide();
    sub->deleteLater();
  }
}

QList<QWidget*> WindowsWorkingFor(TfrmObject* Connection) {
  QList<QWidget*> windows;
  if (!Connection) return windows;
  windows << Connection;
  if (!frmMain) return windows;
  const auto works = [Connection](const TqoForm* form) {
    if (form->OwnerForm() == Connection) return true;
    for (QWidget* owner = form->Owner(); owner;) {
      if (owner == Connection) return true;
      auto* next = qobject_cast<TqoForm*>(owner);
      owner = next ? next->Owner() : nullptr;
    }
    return false;
  };
  for (QMdiSubWindow* sub : frmMain->MdiArea()->subWindowList())
    if (auto* form = qobject_cast<TqoForm*>(sub->widget()); form && works(form)) windows << form;
  return windows;
}

QString TqoForm::WindowSettingsKey(const QString& Window) {
  return SettingsKey + QStringLiteral("\\GUI\\") + Window;
}

void TqoForm::InitForm() {
  if (initialised_) return;
  initialised_ = true;
  InitControls();
  if (auto* connection = qobject_cast<TfrmObject*>(owner_)) {
    SetOwnerForm(connection);
  } else if (auto* form = qobject_cast<TqoForm*>(owner_)) {
    if (form->OwnerForm()) SetOwnerForm(form->OwnerForm());
  } else if (frmMain && owner_ == frmMain) {
    // Without a connection the window has no owner connection and binds no query.
    if (TfrmObject* current = frmMain->CurrentForm()) SetOwnerForm(current);
  }
  LoadWindowSettings();
}

void TqoForm::InitControls() {
  for (QObject* child : findChildren<QObject*>()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (!control) continue;
    ApplyDisplayOptions(control);
    // An editor's completion requests go to the window it belongs to, unless a frame between
    // them has claimed them; by default they would go to the top-level window.
    if (auto* editor = qobject_cast<TEditor*>(control))
      if (editor->Owner() == editor->window()) editor->SetOwner(this);
    if (FUseLowerName) {
      // Names are kept in the case they are typed in.
      if (auto* edit = qobject_cast<TqoStrEdit*>(control)) edit->SetCharCase(ecNormal);
      if (auto* combo = qobject_cast<TqoComboBox*>(control)) combo->SetCharCase(ecNormal);
    }
    if (!FPageControl)
      if (auto* pages = qobject_cast<QTabWidget*>(control)) FPageControl = pages;
  }
}

void TqoForm::SetOwnerForm(TfrmObject* Value) {
  if (Value == FOwnerForm) return;
  FOwnerForm = Value;
  BindQueries();
}

void TqoForm::BindQueries() {
  TFDConnection* connection = FOwnerForm ? FOwnerForm->dbsMain : nullptr;
  for (TFDQuery* query : QueriesOf(this)) {
    query->Close();
    query->Unprepare();
    query->SetConnection(connection);
  }
}

void TqoForm::CloseQueries(bool TakenApart) noexcept {
  // While the window is taken apart, the wait for the end of a result lets no event run, so that
  // none reaches its half-destroyed widgets and no handler of another window runs while they go.
  // Whole (its close), it holds all input as a loop of steps does, and paints.
  const TEscapeScope wait(TakenApart ? TEscapeScope::TEvents::Held : TEscapeScope::TEvents::Run);
  for (TFDQuery* query : QueriesOf(this)) {
    try {
      query->Close();
      query->Unprepare();
    } catch (...) {
      // A window that goes away cannot report anything any more.
    }
  }
}

void TqoForm::SetObjType(int Value) {
  if (Value == FObjType) return;
  FObjType = Value;
  SetWindowImage(Value);
}

void TqoForm::SetIsNew(bool Value) {
  FIsNew = Value;
  ChangedIsNew();
}

void TqoForm::SetWindowImage(int Value) {
  if (!frmMain) return;
  const QIcon icon = frmMain->imgMain->Icon(Value);
  setWindowIcon(icon);
  if (QMdiSubWindow* sub = MdiWindow()) sub->setWindowIcon(icon);
  if (FTaskButton) FTaskButton->setIcon(icon);
}

QString TqoForm::TaskCaption() const {
  return FTaskButton ? FTaskButton->text() : QString();
}

void TqoForm::SetTaskCaption(const QString& Value) {
  if (!FTaskButton) return;
  FTaskButton->setText(ShortenText(Value, 12, 12));
}

void TqoForm::CreateTaskButton() {
  if (FTaskButton || !frmMain) return;
  auto* button = new TTaskButton(this);
  FTaskButton = button;
  button->setToolTip(PlainToolTip(windowTitle()));
  if (!windowIcon().isNull()) button->setIcon(windowIcon());
  frmMain->tolTask->AddButton(button);
  button->setChecked(true);
  connect(button, &QToolButton::clicked, this, Guarded([this](bool) { TaskButtonClick(); }));
}

void TqoForm::TaskButtonClick() {
  if (frmMain)
    frmMain->BringWindowToFront(this);
  else
    QWidget::show();
}

QString TqoForm::GetSchemaPrefix(const QString& Schema, const QString& DefaultSchema) const {
  if (SourceMode == smText) {
    switch (ScriptOption.Owner) {
      case 0:
        break;
      case 1:
        if (Schema.trimmed() == DefaultSchema.trimmed()) return QString();
        break;
      default:
        return QString();
    }
  }
  if (Schema.trimmed().isEmpty()) return QString();
  return QuoteObjectName(Schema, FUseLowerName) + QLatin1Char('.');
}

QString TqoForm::GetSchemaPrefix(const QString& Schema) const {
  return GetSchemaPrefix(Schema, Schema);
}

QList<TPendingEdit*> TqoForm::PendingEdits() const {
  QList<TPendingEdit*> pending;
  for (QWidget* part : findChildren<QWidget*>())
    if (auto* edit = dynamic_cast<TPendingEdit*>(part); edit && edit->HasPendingEdit())
      pending << edit;
  return pending;
}

bool TqoForm::HasPendingWork() const {
  return (FModified && !toastReadOnly_) || !PendingEdits().isEmpty();
}

QString TqoForm::CloseQuestion(const QString& Text) const {
  if (!frmMain || !frmMain->NamesWindows()) return Text;
  return QStringLiteral("「") + windowTitle() + QStringLiteral("」\n") + Text;
}

bool TqoForm::AskPendingEdits() {
  const QList<TPendingEdit*> pending = PendingEdits();
  if (pending.isEmpty()) return true;
  const int answer = ShowMessageBox(
      CloseQuestion(QStringLiteral("編集中のレコードが確定されていません。確定しますか？\n"
                                   "（「いいえ」を選ぶと編集内容を破棄して閉じます）")),
      MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) {
    // A record the server refuses is reported and keeps the window open with it.
    const bool posted = RunGuarded([&] {
      for (TPendingEdit* edit : pending) edit->PostPendingEdit();
    });
    return posted && PendingEdits().isEmpty();
  }
  if (answer == IDNO) {
    for (TPendingEdit* edit : pending) RunGuarded([edit] { edit->CancelPendingEdit(); });
    return true;
  }
  // Cancel, or the question closed without an answer: nothing may be lost.
  return false;
}

bool TqoForm::CloseQuery() {
  // A window whose work waits (its code is on the stack) is not taken along by another window's
  // close (its connection window's): its own close asks whether to stop that work and follows its
  // end, and the close that asked is refused for now.
  if (IsWindowBusy(this)) {
    Close();
    return false;
  }
  // A record typed into a result grid is asked about first, while the window's data are still
  // open: the descendant's own close handling closes them.
  if (!AskPendingEdits()) return false;
  // Errors are reported here and refuse the close: the exit of the program asks through this
  // too and must not end because a window failed to answer.
  bool result = false;
  if (!RunGuarded([&] { result = FormCloseQuery(); })) result = false;
  if (FModified && !toastReadOnly_) {
    const int answer = ShowMessageBox(
        CloseQuestion(QStringLiteral("情報が変更されています。コンパイルしますか？")),
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
      // A failing compile is reported like any other error and keeps the window open.
      if (!RunGuarded([this] { Compile(this); }) || FModified) result = false;
    } else if (answer != IDNO) {
      // Cancel, or the question closed without an answer: nothing may be lost.
      result = false;
    }
  }
  // Layout values that cannot be stored are reported; the window closes all the same.
  if (result) RunGuarded([this] { SaveWindowSettings(); });
  return result;
}

void TqoForm::FollowConnection(TfrmObject* Next) {
  if (!Next) return;
  if (owner_ && owner_.data() == static_cast<QWidget*>(FOwnerForm.data())) owner_ = Next;
  SetOwnerForm(Next);
  if (!FModified) Reload(this);
}

QMdiSubWindow* TqoForm::MdiWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

namespace {

// While a window comes to the front, the area leaves it at its own size and the maximised windows
// as they are (the area would maximise it and restore the others).
class TKeepMaximized {
 public:
  TKeepMaximized(QMdiArea* Area, bool On) : area_(Area) {
    const QMdiSubWindow* active = area_->activeSubWindow();
    set_ = On && active && active->isMaximized() &&
           !area_->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    if (set_) area_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
  }
  ~TKeepMaximized() {
    if (set_) area_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
  }
  TKeepMaximized(const TKeepMaximized&) = delete;
  TKeepMaximized& operator=(const TKeepMaximized&) = delete;

 private:
  QMdiArea* area_;
  bool set_ = false;
};

}  // namespace

void TqoForm::Show() {
  InitForm();
  if (!frmMain) {
    QWidget::show();
    return;
  }
  const TKeepMaximized keep(frmMain->MdiArea(), opensOverMaximized_);
  if (!MdiWindow()) {
    const QIcon icon = windowIcon();
    // The size the window gave itself (its window settings) is the size it shows with; the
    // sub-window's frame goes around it.
    QSize wanted = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    QMdiSubWindow* sub = frmMain->MdiArea()->addSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (QLayout* layout = sub->layout()) layout->activate();
    const QSize frame = (sub->size() - size()).expandedTo(QSize(0, 0));
    // A designed or stored size smaller than the contents need would cut them: the window grows
    // to its layout's minimum, as far as the work area allows.
    if (layout() && wanted.isValid()) {
      layout()->activate();
      const QSize room = frmMain->MdiArea()->viewport()->size() - frame;
      wanted = wanted.expandedTo(minimumSizeHint().boundedTo(room));
      // A tool bar's minimum is its extension button: the window is as wide as its bars need
      // to show every command and panel.
      const QMargins margins = layout()->contentsMargins();
      for (const QToolBar* bar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (!bar->isHidden()) {
          const int barWidth = bar->sizeHint().width() + margins.left() + margins.right();
          wanted.setWidth(qMax(wanted.width(), qMin(barWidth, room.width())));
        }
    }
    if (wanted.isValid()) {
      sub->resize(wanted + frame);
      // The area placed the window by the size it had when it was added: where the new size
      // reaches past the area's edge, the window moves back inside (never past the top left).
      const QSize room = frmMain->MdiArea()->viewport()->size();
      const QRect placed = sub->geometry();
      sub->move(qMax(0, qMin(placed.x(), room.width() - placed.width())),
                qMax(0, qMin(placed.y(), room.height() - placed.height())));
    }
    if (!icon.isNull()) sub->setWindowIcon(icon);
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            Guarded([this](Qt::WindowStates before, Qt::WindowStates now) {
              if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive)) Activate();
            }));
  }
  frmMain->BringWindowToFront(this);
}

void TqoForm::Close() {
  if (QMdiSubWindow* sub = MdiWindow())
    sub->close();
  else
    QWidget::close();
}

void TqoForm::Activate() {
  if (frmMain && FOwnerForm) {
    // The entry is selected without the list's change handler: only the user's choice runs it.
    frmMain->SelectDBForm(FOwnerForm);
  }
  if (FTaskButton) FTaskButton->setChecked(true);
}

void TqoForm::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (!IsPageKey(Key, Shift)) return;
  if (FPageControl && FPageControl->count() > 1) {
    FPageControl->setFocus();
    const int step = Key == Qt::Key_PageUp ? -1 : 1;
    FPageControl->setCurrentIndex(
        qBound(0, FPageControl->currentIndex() + step, FPageControl->count() - 1));
  }
  Key = 0;
}

bool TqoForm::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, e);
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only the first delivery counts: a key the focus control ignores travels on to its parents.
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  QWidget* focus = widget->window()->focusWidget();
  if (focus ? widget != focus : widget != this) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  if (type == QEvent::ShortcutOverride) {
    // The page keys belong to the window, not to a shortcut of another one.
    if (!IsPageKey(key->key(), key->modifiers())) return false;
    e->accept();
    return true;
  }
  int code = key->key();
  bool consumed = false;
  RunGuarded([&] {
    FormKeyDown(code, key->modifiers());
    consumed = code == 0;
  });
  return consumed;
}

bool TqoForm::event(QEvent* e) {
  if (e->type() == WM_DBCHANGE) {
    DBChange(this);
    return true;
  }
  if (e->type() == WM_RELOAD) {
    Reload(this);
    return true;
  }
  if (e->type() == WM_CODEASSIST) {
    WMCodeAssist(*static_cast<TMessageEvent*>(e));
    return true;
  }
  if (e->type() == QEvent::WindowTitleChange && FTaskButton) {
    // The hint follows the caption; the button's own caption stays.
    FTaskButton->setToolTip(PlainToolTip(windowTitle()));
  }
  return QWidget::event(e);
}

void TqoForm::closeEvent(QCloseEvent* e) {
  // Refused until every step has agreed: an error on the way keeps the window open.
  e->ignore();
  const bool agreed = frmMain ? frmMain->QueryWindowClose(this) : CloseQuery();
  if (!agreed) return;
  TCloseAction action = caFree;
  FormClose(action);
  QMdiSubWindow* sub = MdiWindow();
  switch (action) {
    case caNone:
      return;
    case caHide:
      if (sub)
        sub->hide();
      else
        hide();
      return;
    case caMinimize:
      if (sub)
        sub->showMinimized();
      else
        showMinimized();
      return;
    case caFree:
      // A result still being read is left now, while the window is whole: its wait shows the hint
      // and paints, which the destructor's could not.
      CloseQueries(false);
      e->accept();
      // In the multiple-document area the sub-window destroys the window with itself.
      if (!sub) deleteLater();
      return;
  }
}
