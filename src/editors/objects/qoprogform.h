#pragma once

// What the program source, aggregate and sequence editors share beyond the frame of every object
// editor: their command bars, the name panel (schema and name) whose fields report their exit,
// the source page made with the page control, privilege frames that apply the enabling rules at
// once, and the compile of an edited CREATE text in a transaction.

#include "frames/commandbar.h"
#include "frames/objectform.h"
#include "services/qosub_objtype.h"
#include "workspace/fobject.h"

#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class TfraGrant;
class TfrmObject;
class TqoMemo;
struct TRecParam;

// The command bar of the program editors.
using TWrapBar = TCommandBar;

class TqoProgramForm : public TqoObjectForm {
  Q_OBJECT

 public:
  ~TqoProgramForm() override;

  // ---- Components ---- (the standard actions, the schema and the name, the page control and
  // the source page are the frame's)
  TWrapBar* tolCmd = nullptr;
  // The schema and the name; enabled only for a new object. Both save their value when they
  // receive the focus and share the exit handler txtNameExit.
  QLabel* lblOwner = nullptr;

 protected:
  // SettingsKey: the key below GUI that keeps the window size.
  TqoProgramForm(TfrmObject* AOwner, const QString& SettingsKey);

  // A command bar of the window.
  TWrapBar* NewToolBar(const char* Name);
  // The name panel: "スキーマ" with cmbSchema and "名前" with txtName, both lower case.
  QWidget* CreateNamePanel(QWidget* Parent);
  // A page of the page control; the page named "tabSource" is the source page with its editor.
  QWidget* AddPage(const char* Name, const QString& Caption);

  // A privilege frame on a page of the window: each change of its boxes, which marks the
  // window modified, applies the enabling rules at once.
  void FollowGrantChanges(TfraGrant* Frame);

  // The exit of the schema or the name field (Sender); the field's SaveValue still holds the
  // text it had when it was entered.
  virtual void txtNameExit(QObject* Sender) {}
  // Completion only while this holds.
  virtual bool CodeAssistActive() const { return true; }
  TqoMemo* CodeAssistMemo() const override;

  // The caption record of an object of this connection.
  TRecParam RecParam(const QString& Schema, const QString& Name, const QString& Params) const;

  // Runs Script (statements end at lines whose trimmed text is ";") in a transaction on the
  // main connection and commits. On a failure the transaction is rolled back, the error is
  // shown and the caret goes to the place the server named, when it lies in the editor: the
  // editor's first line is line EditorLine of Script. False after a failure.
  bool RunCompileScript(const QStringList& Script, int EditorLine);

  // The schema drop-down: the schema names of the pick lists.
  void cmbSchemaDropDown();
};

// A name the user typed into the window's name edit, quoted as typed under the window's
// name-case setting (a quoted identifier is taken as quoted).
QString QuoteName(const TqoForm* Form, const QString& Name);

// The first occurrence of What in Line, letter case ignored, replaced by With; false when Line
// holds none.
bool ReplaceFirstNoCase(QString& Line, const QString& What, const QString& With);
