#pragma once

// What the editors of roles, users, schemas, tablespaces, links and synonyms share beyond the
// frame of every object editor: the tool bar with the name panel, the definition and source
// pages (the source page only for an existing object), the captions of an object of the log-on
// schema, the road of a change through the DDL preview and execution windows with secrets kept
// out of sight, and the privilege check lists with their line texts and statements.

#include "frames/objectform.h"
#include "platform/ui/application.h"
#include "workspace/fobject.h"

#include <QString>
#include <QStringList>
#include <QStyle>

#include <functional>

class QIODevice;
class QPainter;
class QToolBar;
class TFDQuery;
class TfrmObject;
class TqoCheckListBox;

class TqoObjectEditor : public TqoObjectForm {
  Q_OBJECT

 public:
  // ---- Components ---- (the standard actions and their menu, the name and the source page
  // are the frame's; the name panel holds "　名前" and the name only)
  QToolBar* tolCmd = nullptr;
  QWidget* tabDefine = nullptr;

  // The object's caption text: Title " - " name " @ " database "/" server ":" port.
  static QString ObjectCaption(TfrmObject* Owner, const QString& Title, const QString& Name);

  // Selects a page as the user does (with the change question and the re-read).
  void SetPage(QWidget* Page) { SetActivePage(Page); }
  // The page a window opens on, chosen before its first read: no question, no read.
  using TqoObjectForm::SetInitialPage;

  // Caption, task caption, name panel and the pages only an existing object has.
  void ChangedIsNew() override;

 protected:
  // Title: "ROLE", "USER", ... (captions and menu); SettingsName: the key below GUI.
  TqoObjectEditor(TfrmObject* AOwner, const QString& Title, const QString& SettingsName,
                  int HelpContext, QSize ClientSize);

  void actDeleteExecute() override = 0;

  // The quoted name of the name edit.
  QString QuotedName() const;
  QString Quoted(const QString& Name) const;

  // A line that is shown masked in the preview and the execution log (a password): Shown stands
  // for Run wherever it is a whole line of a statement. Written is the line as the text holds
  // it, when the statement runs with another one in its place (a password's verifier instead of
  // the password); empty: Run itself.
  struct TSecretLine {
    QString Run;
    QString Shown;
    QString Written = {};
  };
  // The road of a change inside a transaction on the owner's main connection: preview, the
  // script before, the execution window, commit, the script after, re-read. An error stop of
  // the execution window rolls back silently; any other failure rolls back and is shown.
  // Schema is the object's schema (or owner) for the preview and the kept scripts; Committed
  // runs after the commit, before the re-read.
  void ExecuteChange(QStringList& Lines, const QString& Name, int ObjectType,
                     const QList<TSecretLine>& Secrets = {}, const QString& Schema = QString(),
                     const std::function<void()>& Committed = {});

  // A query of the window, bound to the owner connection when the window is initialised.
  TFDQuery* NewQuery(const char* Name);

  // Puts the name panel on a row of its own under the tool bar, for a panel too wide to share
  // the bar with the buttons.
  void MoveNamePanelBelowToolBar();

  QString FTitle;

 private:
  void CreateFrame(QSize ClientSize);
};

namespace objects {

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

}  // namespace objects
using objects::TQueryCloser;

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
