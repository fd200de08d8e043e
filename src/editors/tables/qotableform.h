#pragma once

// The frame of the editors of tables, views, materialized views, indexes, constraints, triggers
// and rules. Every one of them is a window of the main window's area that works for one
// connection window and follows one life cycle: a class-level constructor that refuses a second
// window for the same object, a caption built from the connection, its size kept in the
// settings, pages chosen by the open mode, a switch between a new and an existing object,
// loading the definition from the catalogs, change tracking with a question before a page
// change, the road of a change (preview, script before, transaction, execution window, commit,
// script after, reload, the object lists refreshed), deletion, printing and file output of the
// CREATE text, a windowless script constructor and code assist in the SQL editors.
//
// A descendant creates its actions, menu, command bar, name panel and pages with the helpers
// below in its constructor, then its own controls; its class-level Create calls InitForm,
// CreateTaskButton, fills the name fields, chooses the first page, sets IsNew (which runs
// ChangedIsNew), loads the page and shows the window.

#include "services/qosub_objtype.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoMemo;
class TqoStrEdit;

// The command bar of the editors: buttons, separators and panels side by side, wrapping to a
// further row when the window is too narrow for them.
class TCommandBar : public QWidget {
  Q_OBJECT

 public:
  explicit TCommandBar(QWidget* Parent);
  // A button for Action, Width pixels wide, its caption beside its picture.
  QToolButton* AddButton(QAction* Action, const QString& Name, int Width = 78);
  QWidget* AddSeparator();
  void AddWidget(QWidget* Widget);
};

// What an editor class gives the frame.
struct TEditorValues {
  int ObjType = 0;      // object-type code: window icon and task-button picture
  QString Title;        // "TABLE": caption "TABLE - ...", window menu "TABLE(&O)"
  int CaptionMode = 4;  // 4: schema "." object; 6: schema "." table "." object
  QString SettingsKey;  // the key below GUI that keeps the window's size
};

// One editor's way along the road of a change.
struct TChangeRoad {
  // Preview caption and file name, and the object whose scripts are kept before and after.
  QString Schema;
  QString Name;
  // The table of a table-bound object (constraint, trigger, rule) for the kept scripts.
  QString TableName;
  // After a failed run the compile waits until the execution window has been closed; without
  // it the compile returns at once and the window stays open with its log.
  bool WaitAfterFailure = false;
  // The transaction is committed only once the execution window has been closed.
  bool CommitAfterClose = false;
  // Steps of the editor right after the commit and the script kept after the change.
  std::function<void()> AfterCommit;
  // Steps of the editor once the object exists, before its page is loaded again.
  std::function<void()> AfterSuccess;
};

class TqoTableForm : public TqoForm {
  Q_OBJECT

 public:
  ~TqoTableForm() override;

  // ---- Components ----
  QMenuBar* mnuMain = nullptr;
  QMenu* mnuObject = nullptr;  // "<TITLE>(&O)"
  TCommandBar* tolCmd = nullptr;
  QAction* actCompile = nullptr;  // "作成(&C)"
  QAction* actDelete = nullptr;   // "削除(&D)"
  QAction* actRefresh = nullptr;  // "戻す(&R)"
  QAction* actExit = nullptr;     // "終了(&X)"
  // The output commands of the editors that print and save their CREATE text.
  QAction* actOutput = nullptr;  // "出力(&P)": drops popOutput down under its button
  QAction* actPrint = nullptr;   // "印刷(&P)"
  QAction* actSave = nullptr;    // "ファイル保存(&S)"
  QMenu* popOutput = nullptr;
  QToolButton* btnOutput = nullptr;
  // The name panel: enabled only for a new object.
  QWidget* pnlName = nullptr;
  QLabel* lblSchema = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  QLabel* lblName = nullptr;
  TqoStrEdit* txtName = nullptr;
  // Only in the panels of table-bound objects.
  QLabel* lblTable = nullptr;
  TqoComboBox* cmbTable = nullptr;
  QTabWidget* pagObject = nullptr;
  QWidget* tabSource = nullptr;
  TqoMemo* txtSource = nullptr;
  // The data page of the editors that have one; delete is disabled while it is shown.
  QWidget* tabData = nullptr;
  TFDQuery* qrySQL = nullptr;  // code assist

  const TEditorValues& Values() const { return FValues; }

  // The name fields as they stand; the table of a table-bound object (empty without one).
  QString SchemaText() const;
  QString NameText() const;
  virtual QString TableText() const;

  // The caption of an existing object: "<TITLE> - " and the connection text of the caption
  // mode, built from the owner's connection parameters.
  static QString ObjectCaption(TfrmObject* Owner, const TEditorValues& Values,
                               const QString& Schema, const QString& Table, const QString& Name);

  // Reads the object into the controls (and the CREATE text into the source editor where the
  // page or the mode asks for it); clears Modified however it ends.
  virtual void ShowDefine() = 0;
  // Loads the shown page again without asking (also the road's reload after a compile).
  void ReloadPage();

  // New: caption "<TITLE> - 新規" and task caption "新規"; existing: the object's caption and
  // its name as task caption. The name panel is enabled only for a new object, which gets the
  // focus in its first control.
  void ChangedIsNew() override;
  // "全ての変更を取り消しますか？" when modified; on Yes, or unmodified, the page is loaded again.
  void Reload(QObject* Sender) override;
  // Width and Height under GUI\<SettingsKey>, only while the window is in its normal state.
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  // Completion in the editor CodeAssistMemo names, on the owner connection.
  void WMCodeAssist(TMessageEvent& Message) override;

  // The page the window is on; while the change question is asked, the page being left.
  QWidget* ActivePage() const;
  bool SourceActive() const { return tabSource && ActivePage() == tabSource; }
  // Selects a page as the user does: the change question, then the page is loaded.
  void SetActivePage(QWidget* Page);

  // The enabling rules of the actions, applied whenever the program waits for input. The frame's
  // rules: compile while modified or on the source page; output, print and file save neither
  // modified nor new; delete for an existing object off the data page; no compile or delete
  // for a TOAST table's objects.
  virtual void UpdateActions();

  // The source editor's text as lines, and the editor filled with Lines (no undo, caret at the
  // top, unchanged).
  QStringList SourceLines() const;
  void FillSource(const QStringList& Lines);

 protected:
  TqoTableForm(TfrmObject* AOwner, const TEditorValues& Values);

  // An action with its caption, hint and picture of the main image list, run through Handler
  // only while it is enabled (failures shown once).
  QAction* NewAction(const char* Name, const QString& Caption, const QString& Hint, int Image,
                     std::function<void()> Handler);
  // actCompile (Compile), actDelete (actDeleteExecute), actRefresh (Reload) and actExit (Close).
  void CreateStandardActions();
  // actOutput (drops popOutput down), actPrint (actPrintExecute), actSave (actSaveExecute) and
  // popOutput with the last two.
  void CreateOutputActions();
  virtual void actDeleteExecute() {}
  virtual void actPrintExecute() {}
  virtual void actSaveExecute() {}
  // The window menu "<TITLE>(&O)" with Actions; a null entry is a separator.
  void CreateMenu(const QList<QAction*>& Actions);
  // The command bar with a button per action (null: a separator); the output button drops its
  // menu down.
  void CreateCommandBar(const QList<QAction*>& Actions);
  // Which fields the name panel holds, in this order.
  enum TNameField { nfSchema, nfName, nfTable };
  // The name panel at the end of the command bar (made before it): "スキーマ" cmbSchema, "名前"
  // txtName and, when asked, "テーブル" cmbTable, all in lower case; the schema list drops down
  // with the schema names.
  void CreateNamePanel(const QList<TNameField>& Fields);
  void CreatePages();
  QWidget* AddPage(const char* Name, const QString& Caption);
  // The source page "ソース" with its editor txtSource.
  QWidget* AddSourcePage();
  // Menu bar, command bar and pages, top to bottom.
  void LayOut();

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
  // The control a new object starts in.
  virtual QWidget* FirstFocusControl() const;
  // The SQL editor that completion serves now; none: no completion.
  virtual TqoMemo* CodeAssistMemo() const;
  // Further values under the window's settings key, read and written while it is open.
  virtual void ReadWindowValues() {}
  virtual void WriteWindowValues() {}
  // The first show of the window.
  virtual void FormShow() {}

  // The owner connection window; an Exception when the window has none.
  TfrmObject* Connection() const;
  QString ConnectionParam(const char* Name) const;
  // The log-on schema of the connection ("MetaDefSchema").
  QString DefaultSchema() const;
  int ServerVersion() const;
  // The name through the quoting routine under the window's name-case setting.
  QString Quote(const QString& Name) const;
  // Runs Handler whenever Control loses the focus to another control of the program (not to its
  // own drop-down list, and not because another window became active): the "leave" of a field.
  void OnControlExit(QWidget* Control, std::function<void()> Handler);
  // The schema list of the pick lists into a combo box, its text kept.
  void FillSchemaList(TqoComboBox* Combo);
  // A combo box's items replaced by Items, its text kept.
  static void SetComboItems(TqoComboBox* Combo, const QStringList& Items);

  // "定義情報を読み込めませんでした。" (error) in a shown window, then the silent abort.
  [[noreturn]] void DefinitionNotFound() const;
  // A refused compile: Text as a warning, the focus to Focus, the silent abort.
  [[noreturn]] static void Refuse(const QString& Text, QWidget* Focus);
  // Lines that hold nothing but blanks: "変更箇所が見つかりませんでした。" with Icon, the
  // object counts as existing and its page is loaded again; true then.
  bool NothingToCompile(const QStringList& Lines, int Icon);
  // The road of a change: the preview, the script kept before (existing objects), a
  // transaction, the execution window, the commit, the script kept after, IsNew := false, the
  // page loaded again and the connection windows' lists refreshed, then the wait for the
  // execution window. A failure rolls back: an error stop of the execution window silently,
  // anything else (a refused commit) shown. True when the change was committed.
  bool RunChangeRoad(QStringList& Lines, const TChangeRoad& Road);
  // "オブジェクトを削除しますか？" (No as default), with the box "CASCADE オプション" (off at
  // first) when Cascade is given, which receives its state; true on Yes.
  bool ConfirmDelete(bool* Cascade);
  // Runs the DROP statement under the wait cursor, "オブジェクトが削除されました。", not modified,
  // the connection windows' lists refreshed when Broadcast, and the window closes. An error of
  // the statement reaches the caller and the window stays.
  void RunDelete(const QString& SQL, bool Broadcast);
  // The print dialog for the lines of Lines under Title, page numbers from 1.
  void PrintLines(const QString& Title, const std::function<QStringList()>& Lines);
  // The save dialog for "<FileDir><schema>.<name>.sql"; on OK the lines in the text-file
  // encoding without a byte-order mark, "スクリプトが出力されました。", and FileDir := the folder.
  void SaveLinesToFile(const QString& Schema, const QString& Name, const QStringList& Lines);
  // A script constructor's lines into Stream without a byte-order mark (empty lines removed under
  // the script option): UTF-16 into a memory buffer, otherwise the text-file encoding.
  static void WriteScript(QStringList Lines, QIODevice& Stream);

  void showEvent(QShowEvent* e) override;

 private:
  void PageChanged(int Index);

  TEditorValues FValues;
  int FPageIndex = 0;
  bool FPageGuard = false;
  bool FShown = false;
};
