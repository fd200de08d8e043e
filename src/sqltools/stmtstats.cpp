/*
 * Finds the statistics view and its reset function through the catalog, and supplies the shared
 * actions and controls of the windows that show the figures. The two catalog queries are put
 * together from the same FROM and WHERE parts, so view and function are held to the same
 * membership rule. A reset runs in steps: confirm, look for the view again, build the call, run
 * it. The queries run on the caller's query object, which is closed before and after use, so a
 * result still open on it is lost. Both exports read the list control and not the server.
 */
#include "sqltools/stmtstats.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "frames/fxlssql.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "sqltools/fsql.h"
#include "sqltools/sqleditorparts.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <exception>

const QString kAllUsers = QStringLiteral("(全て)");

namespace {

// The status bar's default text comes back however an output ends.
struct TDefMessageScope {
  TDefMessageScope() {
    if (frmMain) frmMain->SetLoopMessage(0, 0);
  }
  ~TDefMessageScope() {
    if (frmMain) frmMain->SetDefMessage();
  }
  // A copy would run the destructor too and bring the default text back before the output has
  // ended.
  TDefMessageScope(const TDefMessageScope&) = delete;
  TDefMessageScope& operator=(const TDefMessageScope&) = delete;
};

const QString kStatStatementsMissing = QStringLiteral(
    "pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。");

// The members of the extension pg_stat_statements that are rows of the catalog table Catalog
// (pg_class, pg_proc), joined as Alias, with the extension's schema as ns: membership is the
// extension's dependency ('e') in pg_depend, which only the extension's own script records. The
// class oids are compared as oids: the catalog has no oid = regclass, and one planted in a schema
// of the path would be taken before the catalog's oid = oid.
QString MembersFrom(const QString& Catalog, const QString& Alias) {
  // The text stops after the last join, so a caller can add joins of its own before MembersWhere,
  // as StatResetStatement does. With pg_class and c it ends in "JOIN pg_catalog.pg_class c ON
  // c.oid = d.objid". Both arguments go into the SQL unquoted and must be fixed names from the
  // code.
  return QStringLiteral(
             " FROM pg_catalog.pg_extension e"
             " JOIN pg_catalog.pg_namespace ns ON ns.oid = e.extnamespace"
             " JOIN pg_catalog.pg_depend d ON d.refclassid = "
             "'pg_catalog.pg_extension'::pg_catalog.regclass::pg_catalog.oid"
             " AND d.refobjid = e.oid AND d.deptype = 'e' AND d.classid = 'pg_catalog.") +
         Catalog + QStringLiteral("'::pg_catalog.regclass::pg_catalog.oid JOIN pg_catalog.") +
         Catalog + u' ' + Alias + QStringLiteral(" ON ") + Alias + QStringLiteral(".oid = d.objid");
}
// The extension in public, as the windows' message demands, and the member in its schema.
QString MembersWhere(const QString& NamespaceColumn) {
  return QStringLiteral(" WHERE e.extname = 'pg_stat_statements' AND ns.nspname = 'public' AND ") +
         NamespaceColumn + QStringLiteral(" = e.extnamespace");
}

// The value of an argument of the reset function that clears every recorded figure, by the
// argument's name and type (schema and name): 0 stands for every user, database and statement,
// and not only the minimum and maximum times are cleared. Empty for an argument not known here.
QString ResetArgument(const QString& Name, const QString& TypeSchema, const QString& Type) {
  // A type of the same name in another schema is a different type, so the comparison below would
  // mean nothing for it.
  if (TypeSchema != QLatin1String("pg_catalog")) return QString();
  const struct {
    const char* Name;
    const char* Type;
    const char* Value;
  } known[] = {
      {"userid", "oid", "0::pg_catalog.oid"},
      {"dbid", "oid", "0::pg_catalog.oid"},
      {"queryid", "int8", "0::pg_catalog.int8"},
      {"minmax_only", "bool", "false"},
  };
  // Name and type must both match: userid as oid gives "0::pg_catalog.oid", but userid as int8
  // gives an empty string, and the caller then builds no call at all.
  for (const auto& k : known)
    if (Name == QLatin1String(k.Name) && Type == QLatin1String(k.Type))
      return QLatin1String(k.Value);
  return QString();
}

}  // namespace

std::optional<TStatStatements> FindStatStatements(TFDQuery& Query) {
  Query.Close();
  // Closes the query on every way out, exceptions included. The returned value is built from the
  // fields before the guard runs.
  const auto close = qScopeGuard([&] { Query.Close(); });
  // "total_exec_time" sorts before "total_time": the newer name wins should both be there.
  Query.SQL.SetText(
      QStringLiteral("SELECT ns.nspname, c.relname,"
                     " (SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid"
                     " AND NOT a.attisdropped AND a.attname IN ('total_exec_time', 'total_time')"
                     " ORDER BY 1 LIMIT 1) AS time_column") +
      MembersFrom(QStringLiteral("pg_class"), QStringLiteral("c")) +
      MembersWhere(QStringLiteral("c.relnamespace")) +
      QStringLiteral(" AND c.relkind = 'v' AND c.relname = 'pg_stat_statements'"));
  Query.Open();
  if (Query.Eof()) return std::nullopt;
  // The subquery yields no name when the view has neither column; the empty text then becomes
  // total_time below.
  const QString time = Query.Fields()[2]->AsString();
  return TStatStatements{
      QuoteObjectName(Query.Fields()[0]->AsString(), false) + u'.' +
          QuoteObjectName(Query.Fields()[1]->AsString(), false),
      QuoteObjectName(time.isEmpty() ? QStringLiteral("total_time") : time, false)};
}

TStatStatements CheckStatStatements(TFDQuery& Query) {
  if (std::optional<TStatStatements> found = FindStatStatements(Query)) return *found;
  ShowMessageBox(kStatStatementsMissing, MB_ICONWARNING);
  // Abort does not come back, so this path needs no return value and callers can rely on having a
  // view.
  Abort();
}

QString StatResetStatement(TFDQuery& Query) {
  Query.Close();
  const auto close = qScopeGuard([&] { Query.Close(); });
  // One row per argument of each member function of that name (one row without arguments), the
  // function with the most arguments first.
  Query.SQL.SetText(
      QStringLiteral(
          "SELECT p.oid, ns.nspname, p.proname, p.pronargs, p.pronargdefaults, p.provariadic,"
          " a.n, p.proargnames[a.n OPERATOR(pg_catalog.+) 1] AS argname, tn.nspname AS typschema, "
          "t.typname") +
      MembersFrom(QStringLiteral("pg_proc"), QStringLiteral("p")) +
      QStringLiteral(
          " LEFT JOIN LATERAL pg_catalog.generate_series(0, p.pronargs - 1) AS a(n) ON true"
          " LEFT JOIN pg_catalog.pg_type t ON t.oid = p.proargtypes[a.n]"
          " LEFT JOIN pg_catalog.pg_namespace tn ON tn.oid = t.typnamespace") +
      MembersWhere(QStringLiteral("p.pronamespace")) +
      QStringLiteral(
          " AND p.proname = 'pg_stat_statements_reset' ORDER BY p.pronargs DESC, p.oid, a.n"));
  Query.Open();
  if (Query.Eof()) return QString();
  const auto field = [&](const char* name) {
    return Query.FieldByName(QLatin1String(name))->AsString();
  };
  // The first row belongs to the function with the most arguments. Its oid marks where its rows
  // end, since rows of other functions of that name may follow.
  const QString function = field("oid");
  // For three arguments the series gives a.n = 0, 1, 2; proargtypes counts from 0 but proargnames
  // from 1, hence the + 1 in the query. For none the series is empty, the left join still gives
  // one row, and the loop below does not run.
  const int count = field("pronargs").toInt();
  // Every argument with its default and none variadic: the values below are what the
  // defaults clear, and the call names each one.
  if (field("pronargdefaults").toInt() != count || field("provariadic") != QLatin1String("0"))
    return QString();
  const QString name =
      QuoteObjectName(field("nspname"), false) + u'.' + QuoteObjectName(field("proname"), false);
  QStringList arguments;
  // The test against count keeps the single row of a function without arguments from being read as
  // an argument.
  for (; !Query.Eof() && field("oid") == function && arguments.size() < count; Query.Next()) {
    const QString value = ResetArgument(field("argname"), field("typschema"), field("typname"));
    // One unknown argument gives up the whole call; it is not left to its default, because what it
    // clears would be unknown.
    if (value.isEmpty()) return QString();
    arguments << value;
  }
  if (arguments.size() != count) return QString();
  // With the arguments userid, dbid, queryid and minmax_only this gives the function name followed
  // by (0::pg_catalog.oid, 0::pg_catalog.oid, 0::pg_catalog.int8, false). The text is only
  // returned; ResetStatStatements runs it.
  return QStringLiteral("SELECT ") + name + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

void LoadUserList(TFDQuery& Query, QComboBox* Combo, const QString& UserName) {
  // Filling the combo sends no change signals, so a caller that depends on the chosen user must
  // read it afterwards.
  const QSignalBlocker blocker(Combo);
  Combo->clear();
  Combo->addItem(kAllUsers);
  // Selected before the query runs, so that a failing query leaves the combo with a valid choice.
  Combo->setCurrentIndex(0);
  Query.Close();
  const auto close = qScopeGuard([&] { Query.Close(); });
  Query.SQL.SetText(QStringLiteral("SELECT usename FROM pg_catalog.pg_user ORDER BY usename"));
  Query.Open();
  for (; !Query.Eof(); Query.Next()) Combo->addItem(Query.Fields()[0]->AsString());
  // findText gives -1 for a name that is not listed, which clears the selection made above; an
  // editable combo has its text emptied as well.
  Combo->setCurrentIndex(Combo->findText(UserName, Qt::MatchExactly | Qt::MatchCaseSensitive));
  if (Combo->isEditable() && Combo->currentIndex() < 0) Combo->setEditText(QString());
}

bool IsHarmlessResetError(const QString& Message) {
  // The server's messages are matched in Japanese and English. The cursor message carries the
  // cursor's name in the middle, so the parts before and after it are looked for separately.
  return Message.contains(QStringLiteral("ERROR: 型voidにはバイナリ出力関数がありません")) ||
         Message.contains(
             QStringLiteral("ERROR: no binary output function available for type void")) ||
         (Message.contains(QStringLiteral("ERROR: カーソル")) &&
          Message.contains(QStringLiteral("はすでに存在します"))) ||
         (Message.contains(QStringLiteral("ERROR: cursor")) &&
          Message.contains(QStringLiteral("already exists")));
}

bool ResetStatStatements(TFDQuery& Query) {
  // The second button, No, is the default, so pressing Enter at once clears nothing.
  if (ShowMessageBox(QStringLiteral("pg_stat_statementsの情報をクリアしますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return false;
  // Shows the error and returns false, so that both catch blocks can end with its result.
  const auto failed = [](const Exception& e) {
    ShowMessageBox(QStringLiteral("エラーが発生しました。\r\n") + e.Message(), MB_ICONERROR);
    return false;
  };
  QString reset;
  try {
    // The window may have changed its connection, or the extension gone, since it opened.
    if (!FindStatStatements(Query)) {
      ShowMessageBox(kStatStatementsMissing, MB_ICONWARNING);
      return false;
    }
    reset = StatResetStatement(Query);
  } catch (const Exception& e) {
    return failed(e);
  }
  // The view is there but no call could be built for its reset function, which gets a message of
  // its own.
  if (reset.isEmpty()) {
    ShowMessageBox(QStringLiteral("pg_stat_statements_resetを呼び出せない為、\r\n"
                                  "クリアする事が出来ません。"),
                   MB_ICONWARNING);
    return false;
  }
  try {
    Query.Close();
    // Declared inside the try block, so the query is closed before the handler below shows a
    // message.
    const auto close = qScopeGuard([&] { Query.Close(); });
    Query.SQL.SetText(reset);
    Query.Open();
  } catch (const Exception& e) {
    // A harmless error falls through to the success message, because the figures are cleared by
    // then.
    if (!IsHarmlessResetError(e.Message())) return failed(e);
  }
  ShowMessageBox(QStringLiteral("クリアしました。"), MB_ICONINFORMATION);
  return true;
}

QString OneLineValue(QString Text) {
  // The pair has to go first: "a\r\nb" becomes "a b", whereas replacing the single characters
  // first would leave two blanks.
  Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  Text.replace(u'\r', u' ');
  Text.replace(u'\n', u' ');
  return Text;
}

void CopyListToClipboard(TqoListView* List) {
  bool comma = AppOption.PasteColumn == 1;
  if (AppOption.PasteDialog) {
    const int answer = ShowCheckMessageBox(
        QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION,
        {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
    if (answer != IDYES) return;
  }
  // Stored only after the question was answered with yes, so declining keeps the earlier choice
  // for the next copy.
  AppOption.PasteColumn = comma ? 1 : 0;
  const QChar separator = comma ? u',' : u'\t';

  // Created after the question, so a declined copy does not touch the status bar.
  const TDefMessageScope status;
  const TEscapeScope escape;
  const int count = List->ItemCount();
  const int columns = List->ColumnCount();
  QString text;
  for (int i = 0; i < count; ++i) {
    // A copy stopped half-way would pass for the whole list: the clipboard keeps what it held.
    if (IsEscapePressed()) return;
    if (frmMain) frmMain->SetLoopMessage(i, count);
    const TqoListItem* item = List->Item(i);
    QString line = OneLineValue(item->Caption());
    // The caption is the first column, so there is one sub item fewer than columns: with 4 columns
    // s runs over 0, 1 and 2.
    for (int s = 0; s + 1 < columns; ++s) line += separator + OneLineValue(item->SubItem(s));
    text += line + QStringLiteral("\r\n");
  }
  // The clipboard is written once, with the finished text, so an empty list puts an empty text
  // there.
  QApplication::clipboard()->setText(text);
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
}

void ExcelOutputList(QWidget* Parent, TqoListView* List, const QString& BaseName,
                     const QList<int>& NumberColumns, bool RememberFolder) {
  // The three parts are joined as they are, so ExcelDir has to end with a path separator.
  QString fileName = GetUniqueFileName(AppOption.ExcelDir + BaseName + AppOption.ExcelExt);
  if (!ExcelSaveDialog(Parent, fileName)) return;

  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  RunExcelOutput([&] {
    const TWaitCursor wait;
    TExcelApplication excel = TExcelApplication::Create();
    // Holds a failure until Excel has been shut down; leaving the block at once would skip
    // TerminateExcel and could leave the process running.
    std::exception_ptr failure;
    try {
      TExcelWorksheet sheet = excel.Workbooks().Add().ActiveSheet();
      sheet.Activate();
      const int columns = List->ColumnCount();
      const int count = List->ItemCount();
      // One row more than the list for the captions. The array counts from 0 and the sheet from 1:
      // 10 rows and 5 columns make an 11 by 5 array that goes to Cells(1, 1) through Cells(11, 5)
      // in a single assignment.
      TExcelArray values(count + 1, columns);
      for (int c = 0; c < columns; ++c) values(0, c) = ExcelCellText(List->ColumnCaption(c));
      for (int i = 0; i < count; ++i) {
        const TqoListItem* item = List->Item(i);
        for (int c = 0; c < columns; ++c) {
          // Here c counts list columns with the caption as 0, so sub item 2 is column 3.
          // NumberColumns uses this count, unlike the statement column of the list windows, which
          // counts sub items.
          const QString text = OneLineValue(c == 0 ? item->Caption() : item->SubItem(c - 1));
          values(i + 1, c) = NumberColumns.contains(c) ? ExcelTextValue(text) : ExcelCellText(text);
        }
      }
      sheet.Range(sheet.Cells(1, 1), sheet.Cells(values.RowCount(), columns)).SetValue(values);
      SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      failure = std::current_exception();
    }
    TfrmObject::TerminateExcel(excel);
    // Rethrown inside RunExcelOutput's callback; the success message and the remembered folder are
    // therefore reached only after a complete save.
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION);
    if (RememberFolder) RememberExcelDir(fileName);
  });
}

void ShowStatementPlan(TfrmObject* Owner, const QString& Statement, const QString& RoleName) {
  if (!Owner) return;
  const sqltools::TStatementRole role = sqltools::StatementRoleOf(Owner->dbsMain, RoleName);
  auto* window = qobject_cast<TfrmSQL*>(TfrmSQL::Create(Owner));
  if (!window) return;
  // The statement and its role have to be in the window before the execute call below works on
  // them.
  window->SetRecordedStatement(Statement, role);
  window->btnExplan->setChecked(true);
  // Checking a Qt button from code does not emit clicked, so the click handler is called by hand,
  // and before the execution starts.
  window->btnExplanClick();
  window->actExecExecute(nullptr);
}

QString StatConnectionText(const TfrmObject* Form, bool Short) {
  return ConnectionTextOf(Form, 0, Short);
}

QString StatConnectionUser(const TfrmObject* Form) {
  return Form->dbsMain->Params.Values(QStringLiteral("User_Name"));
}

QString StatStatementsFrom(const QString& View) {
  // The left joins keep figures whose role has been dropped, with r's columns null. A dropped
  // database gives a null datname, which never equals :datname, so those rows fall out. "0 = 0"
  // lets each condition start with AND. View is inserted as it stands and must already be quoted.
  return QStringLiteral(" FROM ") + View + QStringLiteral(" s") +
         QStringLiteral(" LEFT OUTER JOIN") + QStringLiteral(" pg_catalog.pg_roles r") +
         QStringLiteral(" ON r.oid = s.userid") + QStringLiteral(" LEFT OUTER JOIN") +
         QStringLiteral(" pg_catalog.pg_database d") + QStringLiteral(" ON d.oid = s.dbid") +
         QStringLiteral(" WHERE 0 = 0") + QStringLiteral(" AND datname = :datname");
}

QToolButton* AddOutputButton(QWidget* Owner, QToolBar* Bar, QAction* Output,
                             const QList<QAction*>& Items, QMenu*& Popup) {
  Popup = new QMenu(Owner);
  Popup->setObjectName(QStringLiteral("popOutput"));
  Popup->addActions(Items);
  Output->setMenu(Popup);
  auto* button = new QToolButton(Bar);
  button->setObjectName(QStringLiteral("btnOutput"));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setPopupMode(QToolButton::InstantPopup);
  // The button takes its text, icon and enabled state from Output, so disabling that action also
  // disables the button.
  button->setDefaultAction(Output);
  Bar->addWidget(button);
  return button;
}

QWidget* AddDatabasePanel(QToolBar* Bar, QComboBox*& Combo, int MinWidth) {
  // Bar is only the parent here; the panel takes a place in the bar's layout once it is added with
  // addWidget.
  auto* panel = new QWidget(Bar);
  panel->setObjectName(QStringLiteral("pnlName"));
  auto* label = new QLabel(QStringLiteral("　データベース"), panel);
  Combo = new QComboBox(panel);
  Combo->setObjectName(QStringLiteral("cmbDBName"));
  Combo->setEditable(false);
  Combo->setMinimumWidth(MinWidth);
  // The size hint does not follow the longest entry, so a long connection name does not widen the
  // tool bar and MinWidth sets the lower limit.
  Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  label->setBuddy(Combo);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(4);
  layout->addWidget(label);
  layout->addWidget(Combo, 1);
  return panel;
}

void ConnectStatementList(QWidget* Owner, TqoListView* List, QMenu* Popup,
                          const std::function<void()>& Select,
                          const std::function<void()>& Explain) {
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(
      List, &QWidget::customContextMenuRequested, Owner,
      [List, Popup](const QPoint& pos) { Popup->popup(List->viewport()->mapToGlobal(pos)); });
  // Qt makes a new selection model when a view gets another model, so the list must have its final
  // model before this call. Owner as context ends the connections when it is destroyed.
  QObject::connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, Owner,
                   Guarded([Select](auto&&...) { Select(); }));
  QObject::connect(List, &QAbstractItemView::doubleClicked, Owner,
                   Guarded([Explain](const QModelIndex&) { Explain(); }));
}

QSplitter* AddStatementSplitter(QWidget* Owner, const QString& SplitterName, QWidget* List,
                                TqoMemo*& Query) {
  Query = new TqoMemo(Owner);
  Query->setObjectName(QStringLiteral("txtQuery"));
  Query->SetReadOnly(true);
  auto* splitter = new QSplitter(Qt::Vertical, Owner);
  splitter->setObjectName(SplitterName);
  // Neither the list nor the editor can be dragged down to nothing.
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(List);
  splitter->addWidget(Query);
  // When the window grows, the list takes the added height and the editor keeps its own.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  // Qt shares out the real height in this proportion, so the list starts with about three quarters
  // of it.
  splitter->setSizes({380, 120});
  return splitter;
}
