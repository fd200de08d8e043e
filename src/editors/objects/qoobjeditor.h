#pragma once

// What the editors of roles, users, schemas and tablespaces share: the tool bar with the name
// panel, the four actions and their menu, the definition and source pages with the change
// question on a page change, the captions of a new and an existing object, the window size, the
// road of a change through the DDL preview and execution windows, the script output, and the
// privilege check lists with their line texts and statements.

#include "platform/ui/application.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>
#include <QStringList>
#include <QStyle>

#include <functional>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QTabWidget;
class QToolBar;
class TFDQuery;
class TfrmObject;
class TqoCheckListBox;
class TqoMemo;
class TqoStrEdit;

class TqoObjectEditor : public TqoForm {
  Q_OBJECT

 public:
  // ---- Components ----
  QMenuBar* mnuMain = nullptr;
  QMenu* mnuObject = nullptr;  // "<TITLE>(&O)": compile and delete
  QToolBar* tolCmd = nullptr;
  QWidget* pnlName = nullptr;  // "　名前" and the name; enabled only for a new object
  QLabel* lblName = nullptr;
  TqoStrEdit* txtName = nullptr;
  QAction* actCompile = nullptr;
  QAction* actDelete = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  QTabWidget* pagObject = nullptr;
  QWidget* tabDefine = nullptr;
  QWidget* tabSource = nullptr;
  TqoMemo* txtSource = nullptr;
  TFDQuery* qrySQL = nullptr;  // code assist of the source editor, and small look-ups

  // The object's caption text: Title " - " name " @ " database "/" server ":" port.
  static QString ObjectCaption(TfrmObject* Owner, const QString& Title, const QString& Name);

  // The page the window is on: the source page. While a page change is being asked for, the
  // page left is still the one that counts.
  bool SourceActive() const;
  // Selects a page as the user does (with the change question and the re-read).
  void SetPage(QWidget* Page);
  // The page a window opens on, chosen before its first read: no question, no read.
  void SetInitialPage(QWidget* Page);

  // Asks "全ての変更を取り消しますか？" when modified, then reads the object again.
  void Reload(QObject* Sender) override;
  // Caption, task caption, name panel and the pages only an existing object has.
  void ChangedIsNew() override;
  // Width and Height under GUI\<SettingsName>, only while the window state is normal.
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  // The source editor asks for completion candidates.
  void WMCodeAssist(TMessageEvent& Message) override;

  // Reads the object into the controls (and in text mode, or on the source page, its CREATE
  // text into the source editor); clears Modified however it ends.
  virtual void ShowDefine() = 0;

 protected:
  // Title: "ROLE", "USER", ... (captions and menu); SettingsName: the key below GUI.
  TqoObjectEditor(TfrmObject* AOwner, const QString& Title, const QString& SettingsName,
                  int HelpContext, QSize ClientSize);

  // Any change of a control: the window is modified.
  void OnChange();
  // The enabling of the actions: compile while modified or on the source page, delete for an
  // existing object.
  virtual void UpdateActions();
  virtual void actDeleteExecute() = 0;
  // Asked before the page changes; false keeps the page.
  virtual bool pagObjectChanging();
  // After the page changed: the object is read again.
  virtual void pagObjectChange();

  // The quoted name of the name edit.
  QString QuotedName() const;
  QString Quoted(const QString& Name) const;

  // The source editor's text replaced by Lines, without undo, the caret at the top.
  void FillSource(const QStringList& Lines);
  QStringList SourceLines() const;

  // Shows "変更箇所が見つかりませんでした。" and reads the object again when Lines hold nothing
  // but blanks; true when they did.
  bool NothingToCompile(const QStringList& Lines);
  // A line that runs as it is but is shown masked in the preview and the execution log (a
  // password): Shown stands for Run wherever it is a whole line of a statement.
  struct TSecretLine {
    QString Run;
    QString Shown;
  };
  // The road of a change inside a transaction on the owner's main connection: preview, the
  // script before, the execution window, commit, the script after, re-read. An error stop of
  // the execution window rolls back silently; any other failure rolls back and is shown.
  // Schema is the object's schema (or owner) for the preview and the kept scripts; Committed
  // runs after the commit, before the re-read.
  void ExecuteChange(QStringList& Lines, const QString& Name, int ObjectType,
                     const QList<TSecretLine>& Secrets = {}, const QString& Schema = QString(),
                     const std::function<void()>& Committed = {});

  // Writes a script constructor's lines (empty lines removed under the script option) to
  // Stream without a byte-order mark: UTF-16 into a memory buffer, otherwise in the text-file
  // encoding of the options.
  static void WriteScript(QStringList Lines, QIODevice& Stream);

  // A query of the window, bound to the owner connection when the window is initialised.
  TFDQuery* NewQuery(const char* Name);

  // Puts the name panel on a row of its own under the tool bar, for a panel too wide to share
  // the bar with the buttons.
  void MoveNamePanelBelowToolBar();

  QString FTitle;
  QString FSettingsName;

 private:
  void CreateFrame(QSize ClientSize);
  void PageChanged(int Index);

  int FPageIndex = 0;
  bool FPageGuard = false;
};

// Closes a query however the read that opened it ends.
class TQueryCloser {
 public:
  explicit TQueryCloser(TFDQuery* Query) : query_(Query) {}
  ~TQueryCloser();
  TQueryCloser(const TQueryCloser&) = delete;
  TQueryCloser& operator=(const TQueryCloser&) = delete;

 private:
  TFDQuery* query_;
};

// ---- Privilege check lists --------------------------------------------------------------------

// A check list of memberships or privileges: owner-drawn, its text red while the right box is
// checked, every box change marks the window modified (Changed).
TqoCheckListBox* CreatePrivilegeList(QWidget* Parent, const char* Name,
                                     const std::function<void()>& Changed);
// Draws the text of one line 2 pixels right of the boxes, red while its right box is checked.
void DrawPrivilegeLine(TqoCheckListBox* Control, int Index, QPainter* Canvas, const QRect& Rect,
                       QStyle::State State);

// The two lines of one schema, role or user: Name + " [CREATE]" and Name + " [USAGE] ". Both
// suffixes are nine characters long; an even line is a CREATE line, an odd one a USAGE line.
QString CreateLineText(const QString& Name);
QString UsageLineText(const QString& Name);
// The name of such a line: its text without the last nine characters.
QString PrivilegeLineName(const QString& Text);

// The statements of one changed line of a privilege list: with the left box checked a grant
// (with Option appended while the right box is checked), preceded by a revoke when the right
// box is clear but the option was set when read (a withdrawn option is a full revoke and a plain
// grant); with the left box clear a revoke. Each statement is followed by a line ";".
void AppendGrantChange(QStringList& Lines, bool Left, bool Right, bool ReadRight,
                       const QString& Grant, const QString& Revoke, const QString& Option);

// A caption bar above a control, as the editors title their lists.
QWidget* TitledPanel(QWidget* Parent, const char* Name, const QString& Title, QWidget* Content);

// ";" lines of the DDL line list end statements.
inline const QString StatementEnd = QStringLiteral(";");
