#pragma once

// The frame every object editor stands on, whether it edits a table, a view, an index, a
// program, a sequence or a role: the standard actions and the window menu, the name fields, the
// page control with its change question, the revert question, the source editor and completion
// in it, the window size under GUI\<key>, the captions of a new and an existing object, the
// connection it works for, and the script output of a script constructor. What only some
// editors do (their command bars, the road of a change, printing) stays with them.

#include "platform/ui/messagebox.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class TFDConnection;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoMemo;
class TqoStrEdit;
struct TRecParam;

class TqoObjectForm : public TqoForm {
  Q_OBJECT

 public:
  ~TqoObjectForm() override;

  // ---- Components ----
  QMenuBar* mnuMain = nullptr;
  QMenu* mnuObject = nullptr;     // "<TITLE>(&O)"
  QAction* actCompile = nullptr;  // "作成(&C)"
  QAction* actDelete = nullptr;   // "削除(&D)"
  QAction* actRefresh = nullptr;  // "戻す(&R)"
  QAction* actExit = nullptr;     // "終了(&X)"
  // The name panel: enabled only for a new object.
  QWidget* pnlName = nullptr;
  QLabel* lblName = nullptr;
  TqoStrEdit* txtName = nullptr;
  TqoComboBox* cmbSchema = nullptr;  // only in the panels that name a schema
  QTabWidget* pagObject = nullptr;
  QWidget* tabSource = nullptr;
  TqoMemo* txtSource = nullptr;
  TFDQuery* qrySQL = nullptr;  // completion in the SQL editors, and small look-ups

  // Reads the object into the controls (and its text into the source editor where the page or
  // the mode asks for it); clears Modified however it ends.
  virtual void ShowDefine() = 0;
  // Loads the shown page again without asking.
  void ReloadPage();

  // "全ての変更を取り消しますか？" when modified; on Yes, or unmodified, the page is loaded again.
  void Reload(QObject* Sender) override;
  // The connection rolled back work of its transaction: an unmodified window loads its page
  // again, so that it shows what the server has.
  void TransactionRolledBack();
  // Width and Height under GUI\<key>, only while the window is in its normal state.
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  // Completion in the editor CodeAssistMemo names, on the owner connection.
  void WMCodeAssist(TMessageEvent& Message) override;

  // The page the window is on; while the change question is asked, the page being left.
  QWidget* ActivePage() const;
  bool SourceActive() const { return tabSource && ActivePage() == tabSource; }
  // Selects a page as the user does: the change question, then the page is loaded.
  void SetActivePage(QWidget* Page);

  // The enabling rules of the actions: compile while modified or on the source page, delete for
  // an existing object where the window allows it now (DeleteAllowed); neither for a TOAST
  // table's objects. Each action is set once: the rules run whenever the program goes idle, and
  // an action switched back and forth there would wake it again at once, for ever.
  virtual void UpdateActions();
  // Whether the page shown lets the object be deleted.
  virtual bool DeleteAllowed() const { return true; }

  // The source editor's text as lines, and the editor filled with Lines (no undo, caret at the
  // top, unchanged).
  QStringList SourceLines() const;
  void FillSource(const QStringList& Lines);

  // The schema and name fields as they stand (empty for a field the panel does not have).
  QString SchemaText() const;
  QString NameText() const;

  // A script constructor's lines into Stream without a byte-order mark (empty lines removed under
  // the script option): UTF-16 into a memory buffer, otherwise the text-file encoding. A stream
  // that takes less than is written raises an Exception.
  static void WriteScript(QStringList Lines, QIODevice& Stream);

 protected:
  // SettingsKey: the key below GUI that keeps the window's size.
  TqoObjectForm(TfrmObject* AOwner, const QString& SettingsKey);

  // The enabling rules are applied whenever the program waits for input, so that the commands
  // follow whatever changed the state (a frame's controls among them).
  void UpdateActionsWhenIdle();

  // An action with its caption, hint and picture of the main image list, run through Handler
  // only while it is enabled (failures shown once).
  QAction* NewAction(const char* Name, const QString& Caption, const QString& Hint, int Image,
                     std::function<void()> Handler);
  // actCompile (Compile), actDelete (actDeleteExecute), actRefresh (Reload) and actExit (Close).
  void CreateStandardActions();
  virtual void actDeleteExecute() {}
  // The window menu "<Title>(&O)" with Actions; a null entry is a separator.
  void CreateObjectMenu(const QString& Title, const QList<QAction*>& Actions);
  // A name field of the name panel: lower case, each change marks the window modified.
  TqoStrEdit* NewNameEdit(QWidget* Parent);
  TqoComboBox* NewNameCombo(QWidget* Parent, const char* Name);
  // The page control; pages are added by the window.
  void CreatePages();
  QWidget* AddPage(const char* Name, const QString& Caption);
  // The source page with its editor txtSource.
  QWidget* AddSourcePage(const QString& Caption = QStringLiteral("ソース"));
  // Frame fills Page, edge to edge.
  static void PlaceFrame(QWidget* Page, QWidget* Frame);
  // Menu bar, Bar and pages, top to bottom.
  void LayOutFrame(QWidget* Bar);

  // The page a window opens on, set before its first load: no question, no load.
  void SetInitialPage(QWidget* Page);
  // Shows or hides a page's tab; a hidden page that was shown hands over to the first page.
  void SetPageVisible(QWidget* Page, bool Visible);
  bool PageVisible(QWidget* Page) const;
  // Asked before the page changes; false keeps the page. While modified (and not a TOAST
  // table's object): "情報が変更されています。コンパイルしますか？", Yes compiles, No forgets the
  // changes, Cancel keeps the page; a window still modified afterwards keeps its page.
  virtual bool pagObjectChanging();
  // After the page changed (and to reload the shown page): the object is loaded again.
  virtual void pagObjectChange() { ShowDefine(); }

  // Any change of a control: the window is modified.
  virtual void OnChange();
  // The SQL editor that completion serves now; none: no completion.
  virtual TqoMemo* CodeAssistMemo() const;
  // Further values under the window's settings key, read and written while it is open.
  virtual void ReadWindowValues() {}
  virtual void WriteWindowValues() {}
  // The first show of the window.
  virtual void FormShow() {}

  // New: caption "<Title> - 新規" and task caption "新規"; existing: Caption and the name as
  // task caption. The name panel is enabled only for a new object.
  void ShowIsNew(const QString& Title, const QString& Caption);

  // The owner connection window; an Exception when the window has none.
  TfrmObject* Connection() const;
  QString ConnectionParam(const char* Name) const;
  // The log-on schema of the connection ("MetaDefSchema").
  QString DefaultSchema() const;
  int ServerVersion() const;
  // A connection parameter of Owner (empty without one).
  static QString OwnerParam(TfrmObject* Owner, const char* Name);
  // The caption record of an object of Owner's connection.
  static TRecParam OwnerRecParam(TfrmObject* Owner, const QString& Schema, const QString& Name,
                                 const QString& Params, const QString& Table);
  // "<Title> - " and the caption record of the object in the caption mode Mode.
  static QString OwnerCaption(TfrmObject* Owner, const QString& Title, int Mode,
                              const QString& Schema, const QString& Table, const QString& Name);

  // Runs Handler whenever Control loses the focus to another control of the program (not to its
  // own drop-down list, and not because another window became active): the "leave" of a field.
  void OnControlExit(QWidget* Control, std::function<void()> Handler);
  // The schema list of the pick lists into a combo box, its text kept.
  void FillSchemaList(TqoComboBox* Combo);
  // A combo box's items replaced by Items, its text kept.
  static void SetComboItems(TqoComboBox* Combo, const QStringList& Items);

  // Lines that hold nothing but blanks: "変更箇所が見つかりませんでした。" with Icon, the object
  // counts as existing and its page is loaded again; true then.
  bool NothingToCompile(const QStringList& Lines, int Icon = MB_ICONWARNING);

  void showEvent(QShowEvent* e) override;

  QString FSettingsKey;

 private:
  void PageChanged(int Index);

  int FPageIndex = 0;
  bool FPageGuard = false;
  bool FShown = false;
};

// The transaction of a change, already begun on Connection: Execute runs the change through the
// execution window and answers whether the run was clean. Only a clean run is committed; after
// anything else (errors in the run, an abort, a refused commit) the transaction is rolled back,
// the execution log says so, and the failure reaches the caller.
void CommitCleanRun(TFDConnection* Connection, const std::function<bool()>& Execute);
