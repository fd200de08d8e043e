// The contents page of the tablespace editor: the relations stored in the tablespace with their
// sizes, and opening, dropping and moving them.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "editors/objects/ftbs.h"
#include "platform/db/fdquery.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_listsql.h"
#include "workspace/listwindow.h"
#include "workspace/waitcursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The status bar's default text comes back however a loop ends.
struct TDefaultStatus {
  // Runs on a normal end, on Escape and on an exception alike. The main window may be absent,
  // hence the test.
  ~TDefaultStatus() {
    if (frmMain) frmMain->SetDefMessage();
  }
};

// Has to name the same kinds as DropStatement. It decides whether the CASCADE box is offered, so a
// kind added in only one of the two would get a drop without the choice, or a choice without a
// drop.
bool Droppable(int kind) {
  return kind == ot::Table || kind == ot::Index || kind == ot::Sequence || kind == ot::MView;
}

// Returns the start of the statement with a trailing space, ready for the quoted name. IF EXISTS
// matters when several rows are chosen: an index that went with its table a moment earlier then
// raises no error. An empty result tells the caller there is no statement to run.
QString DropStatement(int kind) {
  switch (kind) {
    case ot::Table:
      return QStringLiteral("DROP TABLE IF EXISTS ");
    case ot::Index:
      return QStringLiteral("DROP INDEX IF EXISTS ");
    case ot::Sequence:
      return QStringLiteral("DROP SEQUENCE IF EXISTS ");
    case ot::MView:
      return QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS ");
    default:
      return QString();
  }
}

}  // namespace

// A relation in the database's default tablespace has reltablespace 0, which joins to nothing, so
// coalesce puts the default tablespace's name in its place. With pg_default as the default, such a
// table is listed under pg_default and nowhere else. The outer SELECT is needed because a WHERE
// clause cannot use the alias tblsp_name at the level that defines it.
QString TablespaceContentsSQL() {
  // The size is relpages times 8192 bytes, so 10 pages give 81920. The server keeps relpages as an
  // estimate, renewed by VACUUM and ANALYZE among others, so a recently filled table can show too
  // small a size. A relkind without a branch of its own appears as its letter.
  return QStringLiteral(
      " SELECT * FROM ( SELECT coalesce(t.spcname, ( SELECT t.spcname FROM pg_catalog.pg_database d"
      " LEFT JOIN pg_catalog.pg_tablespace t ON d.dattablespace = t.oid WHERE d.datname = "
      ":DB_NAME) )"
      " AS tblsp_name, c.relname, CASE WHEN relkind='r' THEN 'TABLE' WHEN relkind='i' THEN"
      " 'INDEX' WHEN relkind='S' THEN 'SEQUENCE' WHEN relkind='v' THEN 'VIEW' WHEN relkind='c'"
      " THEN 'TYPE' WHEN relkind='t' THEN 'TABLE' WHEN relkind='f' THEN 'TABLE' WHEN"
      " relkind='m' THEN 'MATERIALIZED VIEW' ELSE cast ( relkind as varchar ) END AS"
      " \"type_name\" , n.nspname, a.rolname, (CAST(c.relpages AS NUMERIC) * CAST(8192 AS"
      " NUMERIC)) as use_size FROM pg_catalog.pg_class c LEFT OUTER JOIN pg_catalog.pg_namespace n "
      "ON n.oid ="
      " c.relnamespace LEFT OUTER JOIN pg_catalog.pg_roles a ON a.oid = c.relowner LEFT OUTER JOIN"
      " pg_catalog.pg_tablespace t ON t.oid = c.reltablespace ) x WHERE 0 = 0 AND x.tblsp_name ="
      " :TBL_SPACE");
}

// Builds the page once, from the constructor, and leaves it empty until ShowContents fills it.
// Menu, button, double click and keys lead to the same three execute methods, so a change to a
// command belongs there and not in the handlers.
void TfrmTBS::CreateContentsPage() {
  // Created without a parent; addTab below hands it over to the tab widget.
  tabContents = new QWidget;
  tabContents->setObjectName(QStringLiteral("tabContents"));
  pagObject->addTab(tabContents, QStringLiteral("格納オブジェクト"));

  actOpenObject = new QAction(QStringLiteral("オブジェクトを開く"), this);
  actOpenObject->setObjectName(QStringLiteral("actOpenObject"));
  actDelObject = new QAction(QStringLiteral("オブジェクトを削除"), this);
  actDelObject->setObjectName(QStringLiteral("actDelObject"));
  actMoveTBS = new QAction(QStringLiteral("別のテーブルスペースに格納する"), this);
  actMoveTBS->setObjectName(QStringLiteral("actMoveTBS"));
  if (frmMain) {
    frmMain->SetImageIndex(actOpenObject, 17);
    frmMain->SetImageIndex(actDelObject, 41);
  }
  connect(actOpenObject, &QAction::triggered, this,
          Guarded([this](bool) { actOpenObjectExecute(); }));
  connect(actDelObject, &QAction::triggered, this,
          Guarded([this](bool) { actDelObjectExecute(); }));
  connect(actMoveTBS, &QAction::triggered, this, Guarded([this](bool) { actMoveTBSExecute(); }));

  lstObject = new TqoListView(tabContents);
  lstObject->setObjectName(QStringLiteral("lstObject"));
  // The order of the columns is a contract with the code below: the name is the caption, and the
  // sub-items count from 0 as type, schema, owner and size. Opening and deleting read the schema
  // as SubItem(1).
  lstObject->AddColumn(QStringLiteral("オブジェクト名"), 200);
  lstObject->AddColumn(QStringLiteral("タイプ"), 120);
  lstObject->AddColumn(QStringLiteral("スキーマ"), 100);
  lstObject->AddColumn(QStringLiteral("所有者"), 100);
  lstObject->AddColumn(QStringLiteral("サイズ(KB)"), 120, Qt::AlignRight);
  lstObject->SetMultiSelect(true);
  lstObject->SetReadOnly(true);
  if (frmMain) lstObject->SetSmallImages(frmMain->imgMain);
  popObject = new QMenu(this);
  popObject->setObjectName(QStringLiteral("popObject"));
  popObject->addActions({actOpenObject, actDelObject, actMoveTBS});
  lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
  // The actions are brought up to date before the menu appears, so that it matches the present
  // selection.
  connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateActions();
    popObject->popup(lstObject->viewport()->mapToGlobal(pos));
  });
  connect(lstObject, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { actOpenObjectExecute(); }));
  connect(lstObject->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateActions(); });

  const auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, tabContents);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  lblAllUseSize = label("lblAllUseSize", QString());
  lblSelfUseSize = label("lblSelfUseSize", QString());
  for (QLabel* size : {lblAllUseSize, lblSelfUseSize}) {
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setMinimumWidth(90);
    size->setFrameShape(QFrame::StyledPanel);
  }
  btnMoveTBS = new QPushButton(actMoveTBS->text(), tabContents);
  btnMoveTBS->setObjectName(QStringLiteral("btnMoveTBS"));
  connect(btnMoveTBS, &QPushButton::clicked, actMoveTBS, &QAction::trigger);

  auto* sizes = new QHBoxLayout;
  sizes->setContentsMargins(4, 2, 4, 2);
  sizes->addWidget(label("lblAllUse", QStringLiteral("全データベースの使用量")));
  sizes->addWidget(lblAllUseSize);
  sizes->addWidget(label("lblAllUnit", QStringLiteral("KB")));
  sizes->addSpacing(12);
  sizes->addWidget(label("lblSelfUse", QStringLiteral("接続データベースの使用量")));
  sizes->addWidget(lblSelfUseSize);
  sizes->addWidget(label("lblSelfUnit", QStringLiteral("KB")));
  sizes->addStretch(1);
  auto* move = new QHBoxLayout;
  move->setContentsMargins(4, 0, 4, 4);
  move->addStretch(1);
  move->addWidget(btnMoveTBS);
  auto* page = new QVBoxLayout(tabContents);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(lstObject, 1);
  page->addLayout(sizes);
  page->addLayout(move);
}

// Open and delete need at least one selected row, while moving acts on the whole tablespace and
// depends on the server version alone. The null test covers a call made before the contents page
// has been built.
void TfrmTBS::UpdateActions() {
  TqoObjectEditor::UpdateActions();
  if (!lstObject) return;
  const bool selected = lstObject->SelCount() > 0;
  actOpenObject->setEnabled(selected);
  actDelObject->setEnabled(selected);
  // Moving every relation of a kind at once exists from PostgreSQL 9.4.
  const bool move = OwnerForm() && OwnerForm()->DBVer >= 90400;
  actMoveTBS->setVisible(move);
  btnMoveTBS->setVisible(move);
}

// Takes Enter and Delete only while the list has the focus and no cell is being edited, so that
// both keys keep their usual effect in an editor. Key is set to 0 before the command runs, which
// leaves no key for further handling. Other keys go to the base class.
void TfrmTBS::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (lstObject->hasFocus() && !lstObject->IsEditing()) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      Key = 0;
      actOpenObjectExecute();
      return;
    }
    if (Key == Qt::Key_Delete) {
      Key = 0;
      // Delete asks the action first, so the key does nothing when the command is disabled.
      if (actDelObject->isEnabled()) actDelObjectExecute();
      return;
    }
  }
  TqoObjectEditor::FormKeyDown(Key, Shift);
}

// ---- Contents ----

void TfrmTBS::ShowContents() {
  TWaitCursor wait;
  TDefaultStatus status;
  TfrmObject* owner = OwnerForm();
  lstObject->ClearItems();
  lblAllUseSize->clear();
  lblSelfUseSize->clear();

  // Stays false when the user's row is not found, which leads to the hidden text instead of a
  // size.
  bool superuser = false;
  {
    // The block ends the first use of qrySQL before the next query sets a new text on the same
    // object.
    TQueryCloser closer(qrySQL);
    qrySQL->SQL.SetText(
        QStringLiteral("SELECT usesuper FROM pg_catalog.pg_user WHERE usename = :USER_NAME"));
    qrySQL->ParamByName(QStringLiteral("USER_NAME"))
        .SetAsString(owner->dbsMain->Params.Values(QStringLiteral("User_Name")));
    qrySQL->Open();
    superuser = !qrySQL->Eof() && qrySQL->Fields()[0]->AsString() == QLatin1String("True");
  }
  // PostgreSQL raises an error when pg_tablespace_size is called without sufficient rights. Asking
  // only as a superuser keeps that error from stopping the list below; other users see a
  // placeholder text.
  if (superuser) {
    TQueryCloser closer(qrySQL);
    qrySQL->SQL.SetText(
        QStringLiteral(" SELECT pg_catalog.pg_tablespace_size(t.oid) AS \"all_db_size\" FROM "
                       "pg_catalog.pg_tablespace t"
                       " WHERE t.spcname = :TBS_NAME"));
    qrySQL->ParamByName(QStringLiteral("TBS_NAME")).SetAsString(txtName->text());
    qrySQL->Open();
    if (!qrySQL->Eof())
      lblAllUseSize->setText(FormatSizeKB(qrySQL->Fields()[0]->AsString()).trimmed());
  } else {
    lblAllUseSize->setText(QStringLiteral("(非表示)"));
  }

  if (frmMain) frmMain->SetLoopMessage(0, 0);
  qryContents->SQL.SetText(TablespaceContentsSQL());
  qryContents->ParamByName(QStringLiteral("DB_NAME"))
      .SetAsString(owner->dbsMain->Params.Values(QStringLiteral("Database")));
  qryContents->ParamByName(QStringLiteral("TBL_SPACE")).SetAsString(txtName->text());
  TQueryCloser closer(qryContents);
  qryContents->Open();
  qint64 total = 0;
  TEscapeScope escape;
  const bool repaint = AppOption.Progress;
  // With the progress option the list is repainted row by row. Without it, updates are held back
  // until all rows are in, which is quicker for a long list.
  if (!repaint) lstObject->BeginUpdate();
  // Pairs EndUpdate with BeginUpdate even when a read throws; without it the list could stay
  // frozen. It acts only if BeginUpdate was called.
  struct TEndUpdate {
    TqoListView* list;
    bool active;
    ~TEndUpdate() {
      if (active) list->EndUpdate();
    }
  } endUpdate{lstObject, !repaint};
  for (; !qryContents->Eof(); qryContents->Next()) {
    // Escape keeps the rows read so far, and the sum shown below then covers only those rows.
    if (IsEscapePressed()) break;
    const QString typeName = qryContents->FieldByName(QStringLiteral("type_name"))->AsString();
    const QString bytes = qryContents->FieldByName(QStringLiteral("use_size"))->AsString();
    TqoListItem* item =
        lstObject->AddItem(qryContents->FieldByName(QStringLiteral("relname"))->AsString());
    // The image index doubles as the object type. Opening passes it on as the type, and deleting
    // chooses its statement by it, so the icon cannot be changed on its own.
    item->SetImageIndex(NameToObjectType(typeName));
    item->SetSubItems({typeName, qryContents->FieldByName(QStringLiteral("nspname"))->AsString(),
                       qryContents->FieldByName(QStringLiteral("rolname"))->AsString(),
                       FormatSizeKB(bytes)});
    // Bytes are added up and converted once at the end, so the rounding of single rows does not
    // build up in the total.
    total += bytes.toLongLong();
    if (repaint) lstObject->viewport()->repaint();
  }
  lstObject->CustomSort();
  lblSelfUseSize->setText(FormatSizeKB(QString::number(total)).trimmed());
  UpdateActions();
}

// Each selected row is opened by its type, schema and name. The type comes from the image index
// that ShowContents set.
void TfrmTBS::actOpenObjectExecute() {
  SelectedRowsLoop(lstObject, false, [this](TqoListItem& item) {
    OwnerForm()->OpenObject(item.ImageIndex(), item.SubItem(1), item.Caption(), AppOption.OpenMode,
                            false, 0, -1, QString());
  });
}

// Asks once for the whole selection, then drops row by row in repeated passes. The rows still
// selected are the work left to do, so a row leaves the list only when its turn ended without an
// error.
void TfrmTBS::actDelObjectExecute() {
  const QList<TqoListItem*> chosen = lstObject->SelectedItems();
  if (chosen.isEmpty()) return;
  bool ignoreErrors = AppOption.DelErr;
  bool cascade = false;
  TCheckList checks = {{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors}};
  // One droppable row is enough to offer CASCADE, and the break keeps the box from being added
  // twice. If no row qualifies, cascade stays false.
  for (const TqoListItem* item : chosen)
    if (Droppable(item->ImageIndex())) {
      checks.append({QStringLiteral("CASCADE オプション"), &cascade});
      break;
    }
  const int answer = ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks);
  // Stored before the answer is tested, so the choice about errors is remembered even when the
  // user says no.
  AppOption.DelErr = ignoreErrors;
  if (answer != IDYES) return;

  TEscapeScope escape;
  TDefaultStatus status;
  bool stopped = false;
  // Passes over the items still selected while each pass drops some: a drop that failed because
  // of another selected object may succeed once that one has gone.
  while (!stopped) {
    // Each pass walks its own list of the selected rows, because DeleteItem changes the selection
    // while the loop is running.
    const QList<TqoListItem*> pass = lstObject->SelectedItems();
    if (pass.isEmpty()) break;
    int done = 0;
    for (TqoListItem* item : pass) {
      if (IsEscapePressed()) {
        // The break leaves only the inner loop; the flag ends the outer one as well.
        stopped = true;
        break;
      }
      item->MakeVisible();
      if (frmMain) frmMain->SetLoopMessage(++done, int(pass.size()));
      const QString drop = DropStatement(item->ImageIndex());
      if (!drop.isEmpty()) {
        try {
          // Schema and name are quoted separately and joined by a dot, so a dot inside either name
          // is not taken as the separator.
          OwnerForm()->ExecuteSQL(drop + Quoted(item->SubItem(1)) + u'.' + Quoted(item->Caption()) +
                                  (cascade ? QStringLiteral(" CASCADE") : QString()));
        } catch (...) {
          // Alone, or without the option to go on, the error ends the action.
          if (lstObject->SelCount() == 1 || !AppOption.DelErr) throw;
          // Skips DeleteItem, so the row stays selected and is tried again in the next pass.
          continue;
        }
      }
      // This also lowers the selection count, which the test after the loop uses to see progress.
      lstObject->DeleteItem(item->Index());
    }
    // Stops when a pass dropped nothing, which would otherwise repeat forever. Suppose table B
    // refers to A by foreign key, both are chosen, errors are ignored and CASCADE is off. The
    // first pass fails on A and drops B; one row is left of two, so a second pass follows and A
    // goes too.
    if (lstObject->SelCount() >= pass.size()) break;
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
}

// Builds the dialog on the stack, so its controls go with it when the method returns. It only
// gathers the choices; MoveContents builds and runs the statements.
void TfrmTBS::actMoveTBSExecute() {
  QDialog dialog(frmMain ? static_cast<QWidget*>(frmMain) : this);
  dialog.setObjectName(QStringLiteral("frmMoveTBS"));
  dialog.setWindowTitle(QStringLiteral("移動"));
  QFont face(QStringLiteral("ＭＳ ゴシック"));
  face.setPointSize(10);
  dialog.setFont(face);
  dialog.setFixedSize(300, 240);
  auto* cmbTBS = new QComboBox(&dialog);
  cmbTBS->setObjectName(QStringLiteral("cmbTBS"));
  // Editable, so a name can also be typed. Nothing is selected at first, so the user has to name a
  // destination.
  cmbTBS->setEditable(true);
  {
    // The block closes the query before the dialog opens, so no result stays open while the user
    // decides.
    TQueryCloser closer(qrySQL);
    qrySQL->SQL.SetText(QStringLiteral("SELECT spcname FROM pg_catalog.pg_tablespace ORDER BY 1"));
    qrySQL->Open();
    for (; !qrySQL->Eof(); qrySQL->Next()) cmbTBS->addItem(qrySQL->Fields()[0]->AsString());
  }
  cmbTBS->setCurrentIndex(-1);
  auto* chkTable = new QCheckBox(QStringLiteral("TABLE"), &dialog);
  chkTable->setObjectName(QStringLiteral("chkTable"));
  auto* chkIndex = new QCheckBox(QStringLiteral("INDEX"), &dialog);
  chkIndex->setObjectName(QStringLiteral("chkIndex"));
  auto* chkMView = new QCheckBox(QStringLiteral("MATERIALIZED VIEW"), &dialog);
  chkMView->setObjectName(QStringLiteral("chkMView"));
  auto* txtOwner = new QLineEdit(&dialog);
  txtOwner->setObjectName(QStringLiteral("txtOwner"));
  auto* btnOK = new QPushButton(QStringLiteral("OK"), &dialog);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton(QStringLiteral("キャンセル"), &dialog);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Gives (300 - 50) / 2 = 125 for each button, which leaves 50 of the dialog's width for margins
  // and spacing.
  for (QPushButton* button : {btnOK, btnCancel}) button->setFixedWidth((300 - 50) / 2);
  connect(btnOK, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  auto* column = new QVBoxLayout(&dialog);
  column->addWidget(new QLabel(QStringLiteral("移動先テーブルスペース選択"), &dialog));
  column->addWidget(cmbTBS);
  column->addWidget(new QLabel(QStringLiteral("オブジェクトタイプ選択"), &dialog));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(chkTable);
  kinds->addWidget(chkIndex);
  kinds->addWidget(chkMView);
  column->addLayout(kinds);
  column->addWidget(new QLabel(QStringLiteral("所有者指定オプション"), &dialog));
  column->addWidget(txtOwner);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  column->addLayout(buttons);

  if (dialog.exec() != QDialog::Accepted) return;
  const QString destination = cmbTBS->currentText().trimmed();
  // Without a destination or without any kind there is nothing to run, and the method ends without
  // a message.
  if (destination.isEmpty() ||
      !(chkTable->isChecked() || chkIndex->isChecked() || chkMView->isChecked()))
    return;
  // The comparison is exact, as tablespace names on the server are case-sensitive: Data and data
  // count as two places.
  if (destination == txtName->text()) {
    ShowMessageBox(
        QStringLiteral("移動元と移動先が同じです。\n別のテーブルスペースを選択してください。"),
        MB_ICONWARNING);
    return;
  }
  MoveContents(destination, chkTable->isChecked(), chkIndex->isChecked(), chkMView->isChecked(),
               txtOwner->text());
}

// Works on everything of the chosen kinds in this tablespace, not on the rows selected in the
// list. The server moves only relations of the connected database, so those of other databases
// stay where they are.
void TfrmTBS::MoveContents(const QString& Destination, bool Tables, bool Indexes, bool MViews,
                           const QString& Owners) {
  QStringList owners;
  // Owners come as one comma-separated text. Blank parts are dropped, so "app, ,ops" gives two
  // owners, and an empty text leaves OWNED BY out, which means relations of every owner.
  for (const QString& owner : Owners.split(u',', Qt::SkipEmptyParts))
    if (!owner.trimmed().isEmpty()) owners << Quoted(owner.trimmed());
  const QString ownedBy =
      owners.isEmpty() ? QString() : QStringLiteral(" OWNED BY ") + owners.join(u',');
  // The part shared by the three kinds. Moving tables of app from ts1 to ts2 gives, quoting aside,
  // ALTER TABLE ALL IN TABLESPACE ts1 OWNED BY app SET TABLESPACE ts2. The leading space separates
  // it from the kind.
  const QString tail = QStringLiteral(" ALL IN TABLESPACE ") + QuotedName() + ownedBy +
                       QStringLiteral(" SET TABLESPACE ") + Quoted(Destination);
  // One statement runs for each chosen kind, in this order. An error leaves the method at once, so
  // later kinds are not tried and neither the message nor the reload follows.
  for (auto [chosen, kind] : {std::pair{Tables, "ALTER TABLE"}, std::pair{Indexes, "ALTER INDEX"},
                              std::pair{MViews, "ALTER MATERIALIZED VIEW"}})
    if (chosen) OwnerForm()->ExecuteSQL(QLatin1String(kind) + tail);
  ShowMessageBox(QStringLiteral("オブジェクトを移動しました。"), MB_ICONINFORMATION);
  Reload(this);
}
