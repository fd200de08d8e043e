#pragma once

#include "platform/exceptions.h"
#include "platform/ui/messages.h"
#include "workspace/fmain.h"
#include "workspace/pendingedit.h"
#include "workspace/taskbar.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QMdiSubWindow;
class QTabWidget;
class TfrmObject;

// smShow: the window shows an object; smText: it is built without being shown, only to produce a
// script.
enum TSourceMode { smShow, smText };

// What the descendant's close handler may do with a window that agreed to close.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The base class of the object editors and most tool windows: a window in the main window's
// multiple-document area that works for one connection window, its owner connection.
//
// The form is the widget of a QMdiSubWindow of the main window's area. A descendant builds its
// components in its constructor and then calls InitForm; Show puts the form into the area the
// first time (a form that only writes a script is never shown and never enters the area).
// Closing the sub-window closes the form: the close question, then the window is destroyed.
class TqoForm : public QWidget, public TExitWindow {
  Q_OBJECT

 public:
  // AOwner is the connection window, the main window or another TqoForm.
  explicit TqoForm(QWidget* AOwner);
  ~TqoForm() override;

  // smText windows are never shown.
  TSourceMode SourceMode = smShow;

  // The window this one was created for (a connection window, the main window or a TqoForm).
  QWidget* Owner() const { return owner_; }

  TfrmObject* OwnerForm() const { return FOwnerForm.data(); }
  // Another owner connection binds every query of the window to its main connection.
  void SetOwnerForm(TfrmObject* Value);

  int ObjType() const { return FObjType; }
  void SetObjType(int Value);
  bool IsNew() const { return FIsNew; }
  // Always calls ChangedIsNew, also when the value does not change.
  void SetIsNew(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // The name-case option as it was when the window was created.
  bool UseLowerName() const { return FUseLowerName; }

  // The window's own object is a TOAST table or an index of one: it is shown read-only and
  // closes without the question, whatever it holds. Only this window is affected.
  bool ToastReadOnly() const { return toastReadOnly_; }
  void SetToastReadOnly(bool Value) { toastReadOnly_ = Value; }

  // The caption of the task button; empty without a button. Longer than 12 characters, it is
  // cut to 12 and "…" is added.
  QString TaskCaption() const;
  void SetTaskCaption(const QString& Value);
  // The window icon and the task button's picture: image Value of the main image list.
  void SetWindowImage(int Value);
  // Creates the window's button on the main window's task bar (once), pressed.
  void CreateTaskButton();
  TTaskButton* TaskButton() const { return FTaskButton; }

  // The text placed before an object name in generated SQL: the quoted Schema and "." unless
  // Schema is blank. A window that only writes a script follows the script option Owner: 0
  // always, 1 only when Schema differs from DefaultSchema, anything else never.
  QString GetSchemaPrefix(const QString& Schema, const QString& DefaultSchema) const;
  QString GetSchemaPrefix(const QString& Schema) const;

  // The close question: may the window close? Answers for the exit of the program too. A record
  // typed into a result grid of the window and not posted is asked about first (post it, drop
  // it, or keep the window), then a change not applied (compile it or not).
  bool CloseQuery() override;
  // A change not applied (Modified) or an edit pending in a part of the window.
  bool HasPendingWork() const override;

  // Puts the window into the main window's area (the first time), shows it and brings it to
  // the front. Completes the construction first when the descendant has not done so.
  void Show();
  // A small editor of a part of another object (an index, a constraint of the table being
  // edited) comes to the front at its own size over a maximised window instead of taking the
  // whole area: its title bar stays in sight and the maximised windows stay maximised.
  void SetOpensOverMaximized(bool Value) { opensOverMaximized_ = Value; }
  // Closes the window as its close button does: question, then destruction.
  void Close();
  // The sub-window holding the form; none before the first Show.
  QMdiSubWindow* MdiWindow() const;

  // The first page control of the window: the target of Ctrl+PageUp and Ctrl+PageDown.
  QTabWidget* PageControl() const { return FPageControl; }

  // Overridden by the windows; empty here.
  virtual void ChangedIsNew() {}
  virtual void Compile(QObject* Sender) {}
  virtual void Reload(QObject* Sender) {}
  virtual void DBChange(QObject* Sender) {}
  // The window's connection was lost and the user goes on with Next, logged on since: the window
  // works for Next from now on (a window its lost connection window owned becomes Next's) and
  // reads its object again, unless it holds changes not applied, which stay for the user.
  virtual void FollowConnection(TfrmObject* Next);
  // An SQL editor of the window asks for completion; WParam and LParam carry the caret
  // position in the editor's client pixels. Windows with SQL editors answer it.
  virtual void WMCodeAssist(TMessageEvent& Message) {}
  // Window layout values under the key GUI\<WINDOW> of the settings (WindowSettingsKey).
  virtual void LoadWindowSettings() {}
  virtual void SaveWindowSettings() {}

  // The settings key of a window's layout values: SettingsKey + "\GUI\" + Window.
  static QString WindowSettingsKey(const QString& Window);

 protected:
  // Completes the construction once the descendant has made its components: the components get
  // the shared display settings and the name case, the owner connection is bound, and the
  // window settings are loaded. Runs once.
  void InitForm();

  // The descendant's own answer to a close request, asked before the close question.
  virtual bool FormCloseQuery() { return true; }
  // The descendant's close handler: Action starts as caFree (destroy the window).
  virtual void FormClose(TCloseAction& Action) {}
  // The key handler every key of the window passes first (the window previews its keys). Set
  // Key to 0 to consume the key.
  virtual void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
  // After the platform's activation: the owner's entry in the connection list is selected and
  // the task button pressed.
  virtual void Activate();

  void TaskButtonClick();

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void InitControls();
  void BindQueries();
  // The parts of the window holding an edit not posted yet (TPendingEdit).
  QList<TPendingEdit*> PendingEdits() const;
  // The question about them; false when the window is to stay.
  bool AskPendingEdits();
  // A close question's text, after the window's caption while the main window asks several
  // windows with work pending.
  QString CloseQuestion(const QString& Text) const;
  // Closes the window's queries, leaving a result still being read (bounded, as every cancel is).
  // Whole, the window waits showing the wait, its input held; taken apart, no event runs.
  void CloseQueries(bool TakenApart) noexcept;

  QPointer<TfrmObject> FOwnerForm;
  int FObjType = 0;
  bool FIsNew = false;
  bool FModified = false;
  bool FUseLowerName = false;
  QPointer<TTaskButton> FTaskButton;
  QPointer<QTabWidget> FPageControl;

  QPointer<QWidget> owner_;
  bool toastReadOnly_ = false;
  bool initialised_ = false;
  bool opensOverMaximized_ = false;
};

// The windows that work on Connection: the connection window itself and every window of the main
// window's area whose owner connection it is, or that it owns. A statement of the connection that
// lasts holds them, while the other windows stay usable (platform/ui/escape.h).
QList<QWidget*> WindowsWorkingFor(TfrmObject* Connection);

// The one-window-per-caption rule of the editors and tool windows: when a window of class T (or
// derived from it) with this caption is open, it comes to the front and the caller ends with a
// silent abort.
template <class T>
void AbortIfWindowOpen(const QString& Caption) {
  if (frmMain && frmMain->FindWindow(T::staticMetaObject, Caption, true)) Abort();
}
