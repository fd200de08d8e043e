#pragma once

// What the windows over the server's recorded statements share (the view pg_stat_statements of
// the extension of that name, expected in the schema public of the connection's database): the
// check that the view is there, the user list, the reset of the recorded figures, and the output
// of a result list to the clipboard or a new workbook. The windows choose their connection
// themselves, belong to the main window and keep their size under GUI\<WINDOW>.
//
// Only the extension's own members are read or called, found through the extension's membership
// in the catalog. Whoever may create in public (the database's owner; every user before
// PostgreSQL 15) could put a view or a function of the same name there, and the functions a view
// calls run as the user who reads it: a look-alike counts as no extension at all.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;
class TFDQuery;
class TfrmObject;
class TqoForm;
class TqoListView;
class TqoMemo;

// The entry of the user lists that stands for every user.
extern const QString kAllUsers;

// The extension's view as the windows read it.
struct TStatStatements {
  // Qualified with the extension's schema, each part quoted.
  QString View;
  // The column that holds a statement's total execution time in milliseconds: newer versions of
  // the extension split planning from execution and call it total_exec_time, older ones
  // total_time. The older name when neither can be found.
  QString TimeColumn;
};

// The view pg_stat_statements of the extension pg_stat_statements when the extension stands in
// the schema public of the database of Query's connection; nothing otherwise, also when a view
// of that name that is no member of the extension stands there.
std::optional<TStatStatements> FindStatStatements(TFDQuery& Query);
// The view, or without it the warning that the statistics cannot be shown, then a silent abort.
TStatStatements CheckStatStatements(TFDQuery& Query);

// The statement that calls the extension's reset function of that database by its schema and
// its whole signature, as the catalog gives them, with the values that clear every recorded
// figure: no function of that name with another signature can be chosen in its place (a planted
// one without arguments would beat the extension's, whose arguments all have defaults). Empty
// without the extension in public or without a reset function whose arguments are known here.
QString StatResetStatement(TFDQuery& Query);

// Combo gets kAllUsers followed by the database users by name, kAllUsers is selected, then
// UserName when it is listed (no entry at all when it is not).
void LoadUserList(TFDQuery& Query, QComboBox* Combo, const QString& UserName);

// A failure of the reset statement that still means the figures were cleared: drivers that
// cannot fetch the void the reset function returns report so after the reset has run.
bool IsHarmlessResetError(const QString& Message);
// Asks before clearing the recorded figures of the server and clears them on Query through
// StatResetStatement. True when they were cleared ("クリアしました。" shown); false when the user
// declined, the extension is no longer there (the warning of CheckStatStatements shown) or it
// failed (the error shown).
bool ResetStatStatements(TFDQuery& Query);

// A value of an exported line or cell: every line break (CR LF, CR or LF) becomes one blank, so a
// statement of several lines stays one line or cell.
QString OneLineValue(QString Text);

// The rows of List on the clipboard, one line per row (caption and sub items joined by a comma
// or a tab as the paste options say, asked first when PasteDialog is on), then
// "クリップボードに出力しました。". Esc stops the copy and leaves the clipboard as it was.
void CopyListToClipboard(TqoListView* List);

// The rows of List into a new workbook saved under a name the user chooses (proposed: ExcelDir +
// BaseName + ExcelExt, made unique): the column captions in row 1, one row per list row below;
// NumberColumns are written as Excel takes typed numbers. RememberFolder: ExcelDir becomes the
// folder of the chosen file.
void ExcelOutputList(QWidget* Parent, TqoListView* List, const QString& BaseName,
                     const QList<int>& NumberColumns, bool RememberFolder);

// A new SQL window for Owner that shows the plan of Statement, which the role RoleName ran
// (empty: a role the server no longer knows). Another role's statement is planned with the
// user's own rights once the user agreed; without that the window shows the text, unplanned.
void ShowStatementPlan(TfrmObject* Owner, const QString& Statement, const QString& RoleName);

// The connection text of Form (caption mode 0, or its short form) and its log-in user name.
QString StatConnectionText(const TfrmObject* Form, bool Short);
QString StatConnectionUser(const TfrmObject* Form);

// The part of the statements' query after its select list: View (of TStatStatements) joined
// with the roles and databases, restricted to the database bound as :datname. Further conditions
// start with AND.
QString StatStatementsFrom(const QString& View);

// The output command on Bar: a menu Popup (parent Owner) with Items becomes Output's menu, and a
// button that opens it at once is added to Bar and returned.
QToolButton* AddOutputButton(QWidget* Owner, QToolBar* Bar, QAction* Output,
                             const QList<QAction*>& Items, QMenu*& Popup);

// The connection choice on Bar: a panel with the label "　データベース" and a combo Combo at least
// MinWidth wide that takes the panel's free width. The panel is returned so that more controls
// can follow in its horizontal layout.
QWidget* AddDatabasePanel(QToolBar* Bar, QComboBox*& Combo, int MinWidth);

// The statement list of a window: Popup opens as its context menu, Select runs when the
// selection changes and Explain on a double click.
void ConnectStatementList(QWidget* Owner, TqoListView* List, QMenu* Popup,
                          const std::function<void()>& Select,
                          const std::function<void()>& Explain);

// The list above a read-only editor Query (made here, parent Owner) that shows the chosen
// statement, in a vertical splitter named SplitterName.
QSplitter* AddStatementSplitter(QWidget* Owner, const QString& SplitterName, QWidget* List,
                                TqoMemo*& Query);
