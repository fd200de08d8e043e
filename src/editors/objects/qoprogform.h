#pragma once

// What the program source, aggregate and sequence editors share: the standard actions, the name
// panel (schema and name) on a tool bar, the page control with its change question, the revert
// question, the window size under GUI\<key>, the source editor and completion in it, the
// compile of an edited CREATE text in a transaction, and the output of a script constructor.

#include "services/qosub_objtype.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfraGrant;
class TfrmObject;
class TqoComboBox;
class TqoMemo;
class TqoStrEdit;
struct TRecParam;

// The command bar of the program editors: buttons for actions, separators and panels side by
// side, wrapping to a further row when the window is too narrow for them.
class TWrapBar : public QWidget {
  Q_OBJECT

 public:
  explicit TWrapBar(QWidget* Parent);
  // A button for Action, Width pixels wide, its caption beside its picture.
  QToolButton* AddButton(QAction* Action, const char* Name, int Width = 78);
  QWidget* AddSeparator(const char* Name = "");
  void AddWidget(QWidget* Widget);
};

class TqoProgramForm : public TqoForm {
  Q_OBJECT

 public:
  ~TqoProgramForm() override;

  // ---- Components ----
  QMenuBar* mnuMain = nullptr;
  QMenu* mnuObject = nullptr;  // "<KIND>(&O)"
  TWrapBar* tolCmd = nullptr;
  // The schema and the name; enabled only for a new object. Both save their value when they
  // receive the focus and share the exit handler txtNameExit.
  QWidget* pnlName = nullptr;
  QLabel* lblOwner = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  QLabel* lblName = nullptr;
  TqoStrEdit* txtName = nullptr;
  QTabWidget* pagObject = nullptr;
  QWidget* tabSource = nullptr;
  TqoMemo* txtSource = nullptr;
  QAction* actCompile = nullptr;
  QAction* actDelete = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  TFDQuery* qrySQL = nullptr;  // completion

  // Reads the object into the window (and its text into the source editor where the window
  // shows it); clears Modified.
  virtual void ShowDefine() = 0;

  // "全ての変更を取り消しますか？" when modified, then the object is read again.
  void Reload(QObject* Sender) override;
  // Completion in the source editor on the owner connection.
  void WMCodeAssist(TMessageEvent& Message) override;
  // Width and Height under GUI\<key>, only while the window is in its normal state.
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // The page the window is on. While the change question is asked, the page left.
  QWidget* ActivePage() const;
  bool SourceActive() const { return ActivePage() == tabSource; }
  // Selects a page as the user does: the change question, then the page is read.
  void SetActivePage(QWidget* Page);

  // The enabling rules of the actions.
  virtual void UpdateActions() {}

  // The text of the source editor as lines, and the editor filled with Lines (no undo, caret at
  // the top, not changed).
  QStringList SourceLines() const;
  void FillSource(const QStringList& Lines);

  // The schema and name fields as they stand.
  QString SchemaText() const;
  QString NameText() const;

 protected:
  // SettingsKey: the key below GUI that keeps the window size.
  TqoProgramForm(TfrmObject* AOwner, const QString& SettingsKey);

  // An action with its caption, hint and picture of the main image list, run through
  // Handler (failures shown once).
  QAction* NewAction(const char* Name, const QString& Caption, const QString& Hint, int Image,
                     std::function<void()> Handler);
  // A command bar of the window.
  TWrapBar* NewToolBar(const char* Name);
  // The name panel: "スキーマ" with cmbSchema and "名前" with txtName, both lower case.
  QWidget* CreateNamePanel(QWidget* Parent);
  // The page control and the source page with its editor; further pages are added by the
  // window.
  void CreatePages();
  QWidget* AddPage(const char* Name, const QString& Caption);

  // A privilege frame on a page of the window: each change of its boxes, which marks the
  // window modified, applies the enabling rules at once.
  void FollowGrantChanges(TfraGrant* Frame);

  // The page a window opens on, set before the first read: no question, no read.
  void SetInitialPage(QWidget* Page);
  // Shows or hides a page's tab; the window's page stays unless it is the one hidden.
  void SetPageVisible(QWidget* Page, bool Visible);
  // Asked before the page changes; false keeps the page. The change question when modified:
  // Yes compiles, No forgets the changes, Cancel keeps the page; a window still modified
  // afterwards keeps its page.
  virtual bool pagObjectChanging();
  // After the page changed: the object is read again.
  virtual void pagObjectChange() { ShowDefine(); }

  // Any change of a control: the window is modified.
  virtual void OnChange();
  // The exit of the schema or the name field (Sender); the field's SaveValue still holds the
  // text it had when it was entered.
  virtual void txtNameExit(QObject* Sender) {}
  // Completion only while this holds.
  virtual bool CodeAssistActive() const { return true; }
  // The first show of the window.
  virtual void FormShow() {}

  // The owner connection window; an Exception when the window has none.
  TfrmObject* Connection() const;
  QString ConnectionParam(const char* Name) const;
  // The log-on schema of the connection ("MetaDefSchema").
  QString DefaultSchema() const;
  int ServerVersion() const;
  // The caption record of an object of this connection.
  TRecParam RecParam(const QString& Schema, const QString& Name, const QString& Params) const;

  // Runs Script (statements end at lines whose trimmed text is ";") in a transaction on the
  // main connection and commits. On a failure the transaction is rolled back, the error is
  // shown and the caret goes to the place the server named, when it lies in the editor: the
  // editor's first line is line EditorLine of Script. False after a failure.
  bool RunCompileScript(const QStringList& Script, int EditorLine);

  // The schema drop-down: the schema names of the pick lists.
  void cmbSchemaDropDown();

  // Writes the lines of a script constructor to Stream without a byte-order mark: empty lines
  // removed under the script option, UTF-16 into a memory buffer, otherwise in the text-file
  // encoding of the options.
  static void WriteScript(QStringList Lines, QIODevice& Stream);

  void showEvent(QShowEvent* e) override;

  QString FSettingsKey;

 private:
  void PageChanged(int Index);

  int FPageIndex = 0;
  bool FPageGuard = false;
  bool FShown = false;
};

// Q(Name) of the quoting routine under the window's name-case setting.
QString QuoteName(const TqoForm* Form, const QString& Name);

// The first occurrence of What in Line, letter case ignored, replaced by With; false when Line
// holds none.
bool ReplaceFirstNoCase(QString& Line, const QString& What, const QString& With);
