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

#include "frames/commandbar.h"
#include "frames/objectform.h"
#include "services/qosub_objtype.h"

#include <functional>
#include <optional>

class QToolButton;

namespace tables {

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

}  // namespace tables
using tables::TChangeRoad;
using tables::TEditorValues;

class TqoTableForm : public TqoObjectForm {
  Q_OBJECT

 public:
  ~TqoTableForm() override;

  // ---- Components ---- (the standard actions, the name panel's schema and name, the page
  // control and the source page are the frame's)
  TCommandBar* tolCmd = nullptr;
  // The output commands of the editors that print and save their CREATE text.
  QAction* actOutput = nullptr;  // "出力(&P)": drops popOutput down under its button
  QAction* actPrint = nullptr;   // "印刷(&P)"
  QAction* actSave = nullptr;    // "ファイル保存(&S)"
  QMenu* popOutput = nullptr;
  QToolButton* btnOutput = nullptr;
  QLabel* lblSchema = nullptr;
  // Only in the panels of table-bound objects.
  QLabel* lblTable = nullptr;
  TqoComboBox* cmbTable = nullptr;
  // The data page of the editors that have one; delete is disabled while it is shown.
  QWidget* tabData = nullptr;

  const TEditorValues& Values() const { return FValues; }

  // The table of a table-bound object (empty without one).
  virtual QString TableText() const;
  // The table whose indexes, constraints and triggers this object is one of (empty for none): its
  // editor lists them again after a change here.
  virtual QString PartOfTable() const { return TableText(); }

  // The caption of an existing object: "<TITLE> - " and the connection text of the caption
  // mode, built from the owner's connection parameters.
  static QString ObjectCaption(TfrmObject* Owner, const TEditorValues& Values,
                               const QString& Schema, const QString& Table, const QString& Name);

  // New: caption "<TITLE> - 新規" and task caption "新規"; existing: the object's caption and
  // its name as task caption. The name panel is enabled only for a new object, which gets the
  // focus in its first control.
  void ChangedIsNew() override;

  // The frame's rules, and: output, print and file save neither modified nor new; no delete
  // while the data page is shown.
  void UpdateActions() override;
  // The caption names the connection followed.
  void FollowConnection(TfrmObject* Next) override;
  bool DeleteAllowed() const override;

 protected:
  TqoTableForm(TfrmObject* AOwner, const TEditorValues& Values);

  // actOutput (drops popOutput down), actPrint (actPrintExecute), actSave (actSaveExecute) and
  // popOutput with the last two.
  void CreateOutputActions();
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
  // Menu bar, command bar and pages, top to bottom.
  void LayOut();

  // The control a new object starts in.
  virtual QWidget* FirstFocusControl() const;
  // Completion serves the source editor while its page is shown.
  TqoMemo* CodeAssistMemo() const override;

  // The name through the quoting routine under the window's name-case setting.
  QString Quote(const QString& Name) const;

  // "定義情報を読み込めませんでした。" (error) in a shown window, then the silent abort.
  [[noreturn]] void DefinitionNotFound() const;
  // A refused compile: Text as a warning, the focus to Focus, the silent abort.
  [[noreturn]] static void Refuse(const QString& Text, QWidget* Focus);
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
  // The editors of PartOfTable list its parts again.
  void TableListsParts();
  // The print dialog for the lines of Lines under Title, page numbers from 1.
  void PrintLines(const QString& Title, const std::function<QStringList()>& Lines);
  // The save dialog for "<FileDir><schema>.<name>.sql"; on OK the lines in the text-file
  // encoding without a byte-order mark, "スクリプトが出力されました。", and FileDir := the folder.
  // The file begins as every script file does, then sets the search path the lines were written
  // for (PathSchema, see ScriptPathSchema): the schema of the names written without one, an
  // empty path when every name carries its schema, or none at all.
  void SaveLinesToFile(const QString& Schema, const QString& Name, const QStringList& Lines,
                       const std::optional<QString>& PathSchema);

 private:
  TEditorValues FValues;
};
