// The tablespace editor: its pages, reading, statements, compile and delete. The contents page
// and its commands are in ftbs_contents.cpp.
#include "editors/objects/ftbs.h"

#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/frole_sql.h"
#include "editors/objects/objecttext.h"
#include "platform/db/fdquery.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The options that have a row of their own in the grid. An option's index here plus 1 is its grid
// row, as row 0 is the header, so CreateDefinePage, ShowDefine and OptionValue depend on this
// order. An option the server returns that is not named here still reaches the CREATE text through
// FReadOptions.
const char* const kOptions[] = {"random_page_cost", "seq_page_cost"};
// Bounds the loops over kOptions and sets the grid's height, so it has to equal the number of
// names above.
constexpr int kOptionCount = 2;

}  // namespace

// The location is read in one of two ways. From 90200, which is PostgreSQL 9.2,
// pg_tablespace_location supplies it, because the spclocation column is gone from the catalog
// there. Both forms carry the same column name, so ShowDefine reads the result without asking for
// the version. The outer join keeps the row even when no role matches the owner.
QString TablespaceDefinitionSQL(int DBVer) {
  return QStringLiteral(" SELECT a.rolname,") +
         (DBVer >= 90200
              ? QStringLiteral(" pg_catalog.pg_tablespace_location(t.oid) as \"spclocation\", ")
              : QStringLiteral(" t.spclocation,")) +
         QStringLiteral(" ") + AclText(QStringLiteral("t.spcacl")) +
         QStringLiteral(" as \"role_grant\", ") + AclText(QStringLiteral("t.spcoptions")) +
         QStringLiteral(" as \"tbs_option\", ") +
         SharedCommentOf(QStringLiteral("t.oid"), "pg_tablespace") +
         QStringLiteral(
             " as \"comment\""
             " FROM pg_catalog.pg_tablespace t LEFT OUTER JOIN pg_catalog.pg_roles a ON a.oid = "
             "t.spcowner"
             " WHERE 0 = 0 AND t.spcname = :spcname ORDER BY t.spcname ASC");
}

// The pattern decides how a value is written: 4, 1.5, .5 and 1e3 match and go out as typed, while
// abc and 1.5x do not and become literals. An empty value would become an empty literal, so both
// callers leave empty values out first.
QString TablespaceOptionValue(const QString& Value) {
  static const QRegularExpression number(
      QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  return number.match(Value).hasMatch() ? Value : QuoteLiteral(Value);
}

// Builds queries and controls but reads nothing from the server. Create and GetScript set the name
// and the mode first, and start the reading themselves.
TfrmTBS::TfrmTBS(TfrmObject* AOwner)
    : TqoObjectEditor(AOwner, QStringLiteral("TABLESPACE"), QStringLiteral("TBS"), 40600,
                      QSize(700, 480)) {
  setObjectName(QStringLiteral("frmTBS"));
  qryTBS = NewQuery("qryTBS");
  qryRole = NewQuery("qryRole");
  qryOwner = NewQuery("qryOwner");
  qryContents = NewQuery("qryContents");
  CreateDefinePage();
  CreateContentsPage();
}

// Builds the definition page and ties its inputs to OnChange. The edit signals also fire while
// ShowDefine fills the controls, which is why ShowDefine clears the modified mark when it ends.
void TfrmTBS::CreateDefinePage() {
  auto* lblOwner = new QLabel(QStringLiteral("所有者"), tabDefine);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbOwner = new TqoComboBox(tabDefine);
  cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
  cmbOwner->SetStyle(csDropDownList);
  cmbOwner->setMinimumWidth(200);
  connect(cmbOwner, &QComboBox::currentTextChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  // The list is read again each time it drops down, so users created since the window opened can
  // be chosen.
  connect(cmbOwner, &TqoComboBox::DropDown, this, Guarded([this] { FillOwnerList(); }));

  auto* lblDir = new QLabel(QStringLiteral("ディレクトリ"), tabDefine);
  lblDir->setObjectName(QStringLiteral("lblDir"));
  txtDir = new TqoStrEdit(tabDefine);
  txtDir->setObjectName(QStringLiteral("txtDir"));
  // A server path keeps its case: file names on the server are case-sensitive.
  txtDir->SetCharCase(ecNormal);
  connect(txtDir, &QLineEdit::textChanged, this, Guarded([this](const QString&) { OnChange(); }));
  btnDir = new QPushButton(QStringLiteral("..."), tabDefine);
  btnDir->setObjectName(QStringLiteral("btnDir"));
  btnDir->setFixedWidth(28);
  connect(btnDir, &QPushButton::clicked, this, Guarded([this](bool) { btnDirClick(); }));

  grdTbsOption = new TqoStringGrid(tabDefine);
  grdTbsOption->setObjectName(QStringLiteral("grdTbsOption"));
  grdTbsOption->SetColCount(2);
  grdTbsOption->SetRowCount(kOptionCount + 1);
  grdTbsOption->SetFixedRows(1);
  // The name column is fixed, so goEditing below opens only the value column to typing.
  grdTbsOption->SetFixedCols(1);
  TGridOptions options = grdTbsOption->Options();
  options += goEditing;
  grdTbsOption->SetOptions(options);
  grdTbsOption->SetHeader({QStringLiteral("パラメータ名"), QStringLiteral("値")});
  for (int row = 0; row < kOptionCount; ++row)
    grdTbsOption->SetCells(0, row + 1, QLatin1String(kOptions[row]));
  grdTbsOption->SetColWidths(0, 160);
  grdTbsOption->SetColWidths(1, 200);
  // Leaves room for the header and the option rows, each with one extra pixel. A row height of 20,
  // for example, would give 3 * 21 + 4 = 67.
  grdTbsOption->setFixedHeight((kOptionCount + 1) * (grdTbsOption->DefaultRowHeight() + 1) + 4);
  // An edit marks the window modified once its text differs from the text it started with.
  grdTbsOption->OnGetEditText = [this](TCustomGrid*, int, int, QString& Value) {
    L_sGrdOldValue = Value;
  };
  grdTbsOption->OnSetEditText = [this](TCustomGrid*, int, int, const QString& Value) {
    if (Value != L_sGrdOldValue) OnChange();
  };

  chkRole = CreatePrivilegeList(nullptr, "chkRole", [this] { OnChange(); });
  QWidget* roles =
      TitledPanel(tabDefine, "pnlRoleBack", QStringLiteral("ロール / GRANT OPTION"), chkRole);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(6, 6, 6, 2);
  grid->addWidget(lblOwner, 0, 0);
  grid->addWidget(cmbOwner, 0, 1, Qt::AlignLeft);
  grid->addWidget(lblDir, 1, 0);
  auto* dirRow = new QHBoxLayout;
  dirRow->setSpacing(2);
  dirRow->addWidget(txtDir, 1);
  dirRow->addWidget(btnDir);
  grid->addLayout(dirRow, 1, 1);
  grid->addWidget(grdTbsOption, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(2);
  page->addLayout(grid);
  page->addWidget(roles, 1);
}

// The form stays in the unique_ptr until it is shown, so an abort on the way, such as ShowDefine
// finding no such tablespace, destroys the half-built window. After release the pointer is handed
// out without an owner here.
TfrmTBS* TfrmTBS::Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode) {
  AbortIfWindowOpen<TfrmTBS>(ObjectCaption(AOwner, QStringLiteral("TABLESPACE"), ObjectName));
  std::unique_ptr<TfrmTBS> form(new TfrmTBS(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetObjType(ot::Tablespace);
  form->txtName->setText(ObjectName);
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  // The role lines have to exist before pagObjectChange, because ShowDefine ticks lines already in
  // the list and adds none.
  form->FillRoleList();
  // An empty name means a new tablespace. The flag is set before pagObjectChange because
  // ShowDefine uses it to choose between default values and a read from the server.
  form->SetIsNew(ObjectName.isEmpty());
  form->pagObjectChange();
  form->Show();
  return form.release();
}

// Uses a form that is never shown, and the closing Abort unwinds through the unique_ptr, which
// destroys it. FillRoleList is not called, so the role list stays empty and the text holds no
// grants to roles. A caller has to expect the abort even after the script was written.
void TfrmTBS::GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream) {
  std::unique_ptr<TfrmTBS> form(new TfrmTBS(AOwner));
  form->InitForm();
  form->SetObjType(ot::Tablespace);
  form->txtName->setText(ObjectName);
  // With smText, ShowDefine fills the source lines although the definition page is current, and it
  // aborts without a message box when the tablespace is not found.
  form->SourceMode = smText;
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  WriteScript(form->SourceLines(), Stream);
  Abort();
}

// Lists only roles that cannot log in, that is, group roles. A privilege held by a log-in role
// therefore has no line here, and ShowDefine finds no match for it.
void TfrmTBS::FillRoleList() {
  chkRole->clear();
  qryRole->SQL.SetText(QStringLiteral(
      "SELECT rolname FROM pg_catalog.pg_roles WHERE rolcanlogin = False ORDER BY 1"));
  TQueryCloser closer(qryRole);
  qryRole->Open();
  for (; !qryRole->Eof(); qryRole->Next())
    chkRole->addItem(qryRole->FieldByName(QStringLiteral("rolname"))->AsString());
  FRolesFilled = true;
}

// The chosen text is put aside, the list rebuilt from the server, and the same text selected
// again. ShowDefine uses this too: it adds the owner as the single entry, which becomes the
// current one, and then calls here to fill in the others.
void TfrmTBS::FillOwnerList() {
  TWaitCursor wait;
  const QString chosen = cmbOwner->currentText();
  // Clearing and refilling would otherwise raise currentTextChanged and count as an edit of the
  // owner.
  const QSignalBlocker blocker(cmbOwner);
  cmbOwner->clear();
  qryOwner->SQL.SetText(QStringLiteral("SELECT usename FROM pg_catalog.pg_user ORDER BY 1"));
  {
    TQueryCloser closer(qryOwner);
    qryOwner->Open();
    for (; !qryOwner->Eof(); qryOwner->Next()) cmbOwner->addItem(qryOwner->Fields()[0]->AsString());
  }
  // A group role owning the tablespace is not among the log-in users, and still is its owner.
  if (!chosen.isEmpty() &&
      cmbOwner->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
    cmbOwner->addItem(chosen);
  // With no owner chosen beforehand findText normally gives -1, which leaves the box without a
  // selection. Case has to match because role names on the server are case-sensitive.
  cmbOwner->setCurrentIndex(cmbOwner->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// A cancelled dialog returns an empty string and leaves the path as it was. Setting the text
// raises textChanged, so a picked folder counts as an edit. Backslashes become slashes only for
// servers before 9.1.
void TfrmTBS::btnDirClick() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("出力先を選択して下さい。"), txtDir->text());
  if (folder.isEmpty()) return;
  QString location = folder;
  if (OwnerForm() && OwnerForm()->DBVer < 90100) location.replace(u'\\', u'/');
  txtDir->setText(location);
}

// ---- Reading ----

void TfrmTBS::ShowDefine() {
  TWaitCursor wait;
  // Runs on every way out, the Abort below included, so filling the controls does not leave the
  // window marked as modified.
  struct TDone {
    TfrmTBS* form;
    ~TDone() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } done{this};

  TfrmObject* owner = OwnerForm();
  L_wRoleR.clear();
  FReadOptions.clear();
  FPublicCreate = false;
  FComment.clear();
  // Everything from an earlier read is emptied first. The loops below only set what the server
  // returns, so an option or grant removed meanwhile would otherwise stay visible.
  for (int row = 0; row < kOptionCount; ++row) grdTbsOption->SetCells(1, row + 1, QString());
  for (int i = 0; i < chkRole->count(); ++i) {
    chkRole->SetCheckedL(i, false);
    chkRole->SetCheckedR(i, false);
  }
  if (IsNew()) {
    txtName->clear();
    cmbOwner->clear();
    // A new tablespace starts with the connected user as owner. The entry is added first so that
    // FillOwnerList finds it as the current text and keeps it.
    cmbOwner->addItem(owner->dbsMain->Params.Values(QStringLiteral("User_Name")));
    FillOwnerList();
    // There is no drive to propose on the server's file system: the location starts empty.
    txtDir->clear();
  } else {
    qryTBS->SQL.SetText(TablespaceDefinitionSQL(owner->DBVer));
    QString spcOwner, location;
    QStringList items, options;
    {
      TQueryCloser closer(qryTBS);
      qryTBS->ParamByName(QStringLiteral("spcname")).SetAsString(txtName->text());
      qryTBS->Open();
      if (qryTBS->Eof()) {
        // Only the interactive mode tells the user; the script mode ends silently.
        if (SourceMode == smShow)
          ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
        Abort();
      }
      spcOwner = qryTBS->FieldByName(QStringLiteral("rolname"))->AsString();
      location = qryTBS->FieldByName(QStringLiteral("spclocation"))->AsString();
      items = qryTBS->FieldByName(QStringLiteral("role_grant"))
                  ->AsString()
                  .split(AclLineBreak, Qt::SkipEmptyParts);
      options = qryTBS->FieldByName(QStringLiteral("tbs_option"))
                    ->AsString()
                    .split(AclLineBreak, Qt::SkipEmptyParts);
      FComment = qryTBS->FieldByName(QStringLiteral("comment"))->AsString();
    }
    cmbOwner->clear();
    cmbOwner->addItem(spcOwner);
    FillOwnerList();
    txtDir->setText(location);
    for (const QString& item : items) {
      QString grantee, privileges;
      SplitAclItem(item, spcOwner, grantee, privileges);
      // PUBLIC has no line of the list: its privilege is kept as read.
      if (grantee == QLatin1String("public")) FPublicCreate = privileges.contains(u'C');
      for (int i = 0; i < chkRole->count(); ++i) {
        if (chkRole->item(i)->text() != grantee) continue;
        // The left box stands for CREATE and the right one for its grant option, which the access
        // list marks with a star: C ticks the left box alone, C* ticks both. A grantee without a
        // line matches nothing and is passed over.
        chkRole->SetCheckedL(i, privileges.contains(u'C'));
        chkRole->SetCheckedR(i, privileges.contains(QStringLiteral("C*")));
        break;
      }
    }
    for (const QString& option : options) {
      const qsizetype at = option.indexOf(u'=');
      const QString key = option.left(at).trimmed();
      const QString value = option.mid(at + 1).trimmed();
      // Skips an entry with no equals sign or with nothing before it. At -1, left and mid both
      // return the whole string, so the key and value taken above are harmless until this test
      // drops them.
      if (at <= 0) continue;
      for (int row = 0; row < kOptionCount; ++row)
        if (key == QLatin1String(kOptions[row])) grdTbsOption->SetCells(1, row + 1, value);
      FReadOptions.append({key, value});
    }
  }
  // These lines fix the starting point for the change tests, so they have to follow the last
  // assignment to the controls. Saved earlier, values just read would look like edits and produce
  // ALTER or GRANT statements.
  for (int i = 0; i < chkRole->count(); ++i) L_wRoleR.append(chkRole->CheckedR(i));
  txtDir->Save();
  cmbOwner->Save();
  grdTbsOption->Save();
  chkRole->Save();
  if (SourceActive() || SourceMode == smText) FillSource(GetSourceCreate());
}

// ---- Statements ----

QString TfrmTBS::OptionValue(int Index) const {
  return grdTbsOption->Cells(1, Index + 1);
}

// Once any option cell has changed, every option in the grid is stated again: filled cells go into
// one SET, empty ones into one RESET. With 4 in the first cell and the second empty, the result is
// SET (random_page_cost = 4) followed by RESET (seq_page_cost).
void TfrmTBS::AppendOptionStatements(QStringList& Lines) const {
  const QString name = QuotedName();
  QStringList set, reset;
  for (int i = 0; i < kOptionCount; ++i) {
    const QString value = OptionValue(i).trimmed();
    if (value.isEmpty())
      reset << QLatin1String(kOptions[i]);
    else
      set << QLatin1String(kOptions[i]) + QStringLiteral(" = ") + TablespaceOptionValue(value);
  }
  if (!set.isEmpty())
    Lines << QStringLiteral("ALTER TABLESPACE ") + name
          << QStringLiteral(" SET (") + set.join(QStringLiteral(" , ")) + u')' << StatementEnd;
  if (!reset.isEmpty())
    Lines << QStringLiteral("ALTER TABLESPACE ") + name
          << QStringLiteral(" RESET (") + reset.join(QStringLiteral(" , ")) + u')' << StatementEnd;
}

void TfrmTBS::AppendGrantStatements(QStringList& Lines) const {
  if (!chkRole->IsChanged()) return;
  const QString target = QStringLiteral("CREATE ON TABLESPACE ") + QuotedName();
  for (int i = 0; i < chkRole->count(); ++i) {
    if (!chkRole->IsChangedLines(i)) continue;
    const QString role = Quoted(chkRole->item(i)->text());
    // The grant option as read goes along with the present ticks, so that a grant option taken
    // away can be told from one never held. Only lines that changed get here.
    AppendGrantChange(Lines, chkRole->CheckedL(i), chkRole->CheckedR(i), L_wRoleR.value(i),
                      QStringLiteral("GRANT ") + target + QStringLiteral(" TO ") + role,
                      QStringLiteral("REVOKE ") + target + QStringLiteral(" FROM ") + role,
                      QStringLiteral(" WITH GRANT OPTION"));
  }
}

// Merges what the controls show with what no control shows, the PUBLIC privilege, the comment and
// the options without a row, so that a recreated tablespace does not lose them.
TTablespaceText TfrmTBS::TextOfControls() const {
  TTablespaceText text;
  text.Name = txtName->text();
  text.Owner = cmbOwner->currentText();
  text.Location = txtDir->text();
  // The options as read and in the order read, those of the grid as it shows them; then the
  // grid's options that were not read.
  const auto row = [](const QString& key) {
    for (int i = 0; i < kOptionCount; ++i)
      if (key == QLatin1String(kOptions[i])) return i;
    return -1;
  };
  QStringList named;
  for (const auto& [key, value] : FReadOptions) {
    // Suppose effective_io_concurrency=200 and seq_page_cost=1 were read. The first has no row and
    // keeps 200, the second takes its value from the grid, and random_page_cost is added last by
    // the next loop, with whatever its cell holds.
    text.Options.append({key, row(key) < 0 ? value : OptionValue(row(key)).trimmed()});
    named << key;
  }
  for (int i = 0; i < kOptionCount; ++i)
    if (!named.contains(QLatin1String(kOptions[i])))
      text.Options.append({QLatin1String(kOptions[i]), OptionValue(i).trimmed()});
  for (int i = 0; i < chkRole->count(); ++i)
    if (chkRole->CheckedL(i)) text.Grants.append({chkRole->item(i)->text(), chkRole->CheckedR(i)});
  text.PublicCreate = FPublicCreate;
  text.Comment = FComment;
  return text;
}

QStringList TfrmTBS::GetSourceCreate() const {
  TWaitCursor wait;
  TObjectTextOptions options = TextOptionsOf(this);
  options.Typed = IsNew();
  return TablespaceCreateText(TextOfControls(), options);
}

// Works only from its arguments, without the form. Each statement is closed by its own
// StatementEnd, and the CREATE comes first because the ones after it name the new tablespace.
QStringList TablespaceCreateText(const TTablespaceText& Text, const TObjectTextOptions& Options) {
  const QString name = Options.QuoteEdited(Text.Name);
  QStringList lines;
  lines << QStringLiteral("CREATE TABLESPACE ") + name
        << QStringLiteral("  OWNER ") + Options.Quote(Text.Owner)
        << QStringLiteral("  LOCATION ") + QuoteLiteral(Text.Location) << StatementEnd;
  QStringList set;
  // Empty values are dropped here, and with none left there is no ALTER at all, since SET with
  // empty brackets is not valid SQL.
  for (const auto& [key, value] : Text.Options)
    if (!value.isEmpty()) set << key + QStringLiteral(" = ") + TablespaceOptionValue(value);
  if (!set.isEmpty())
    lines << QStringLiteral("ALTER TABLESPACE ") + name
          << QStringLiteral(" SET (") + set.join(QStringLiteral(" , ")) + u')' << StatementEnd;
  const QString target =
      QStringLiteral("GRANT CREATE ON TABLESPACE ") + name + QStringLiteral(" TO ");
  for (const TTablespaceText::TGrant& grant : Text.Grants)
    lines << target + Options.Quote(grant.Role) +
                 (grant.WithGrantOption ? QStringLiteral(" WITH GRANT OPTION") : QString())
          << StatementEnd;
  if (Text.PublicCreate) lines << target + QStringLiteral("PUBLIC") << StatementEnd;
  AppendObjectComment(lines, QStringLiteral("TABLESPACE ") + name, Text.Comment);
  return lines;
}

// Only differences from the saved state are written, so an untouched window gives an empty list. A
// changed location does not appear here, because NeedsRecreate sends that case to GetSourceCreate.
QStringList TfrmTBS::GetSourceAlter() const {
  TWaitCursor wait;
  QStringList lines;
  if (cmbOwner->IsChanged())
    lines << QStringLiteral("ALTER TABLESPACE ") + QuotedName()
          << QStringLiteral(" OWNER TO ") + Quoted(cmbOwner->currentText()) << StatementEnd;
  if (grdTbsOption->IsChanged()) AppendOptionStatements(lines);
  AppendGrantStatements(lines);
  return lines;
}

// The whole statement has to stay in the first element: actDeleteExecute runs that element alone,
// without the StatementEnd behind it.
QStringList TfrmTBS::GetSourceDrop() const {
  return {QStringLiteral("DROP TABLESPACE ") + QuotedName(), StatementEnd};
}

bool TfrmTBS::NeedsRecreate() const {
  // The server cannot move a tablespace: a new location means a new tablespace.
  return IsNew() || SourceMode == smText || SourceActive() || txtDir->IsChanged();
}

// ---- Compile and delete ----

void TfrmTBS::Compile(QObject* Sender) {
  PostActiveControl();
  if (txtName->IsNull()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    Abort();
  }
  if (txtDir->IsNull()) {
    ShowMessageBox(QStringLiteral("ディレクトリを入力して下さい。"), MB_ICONWARNING);
    txtDir->setFocus();
    Abort();
  }
  QStringList lines;
  // The DROP goes first because the CREATE would otherwise find the name taken. PostgreSQL refuses
  // to drop a tablespace that still holds objects.
  if (!IsNew() && NeedsRecreate()) lines << GetSourceDrop();
  // On the source page the user's own text is run instead of a text built from the controls.
  if (SourceActive())
    lines << SourceLines();
  else
    lines << (NeedsRecreate() ? GetSourceCreate() : GetSourceAlter());
  if (NothingToCompile(lines)) return;
  const QString name = txtName->text();
  if (!TfrmDDLPreview::ShowWindow(lines, QString(), name)) return;
  TfrmObject* owner = OwnerForm();
  // A new tablespace has no earlier definition to save.
  if (!IsNew()) owner->SaveBeforeSource(QString(), name, ot::Tablespace, -1, QString());
  // No transaction: the server refuses CREATE and DROP TABLESPACE inside one. Statements that
  // ran before an error stay in effect; the window stays modified.
  bool clean = false;
  try {
    clean = TfrmDDLExec::ShowWindow(owner, lines, false);
  } catch (...) {
    // WaitProc is called on both paths, here before the error goes on to the caller and below
    // after a normal return.
    TfrmDDLExec::WaitProc();
    throw;
  }
  TfrmDDLExec::WaitProc();
  // A run with errors ends as an error stop does: the log shows them, the window stays modified.
  if (!clean) Abort();
  owner->SaveAfterSource(QString(), name, ot::Tablespace, -1, QString());
  // The tablespace now exists, so the flag changes before the reload; pagObjectChange then reads
  // from the server and sets a new starting point for later edits.
  SetIsNew(false);
  pagObjectChange();
}

// No is the default button, so pressing Enter does not delete. A server error is shown as a
// message and leaves the window open; only a successful drop closes it.
void TfrmTBS::actDeleteExecute() {
  if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  try {
    TWaitCursor wait;
    OwnerForm()->ExecuteSQL(GetSourceDrop().constFirst());
  } catch (const Exception& e) {
    ShowMessageBox(e.Message(), MB_ICONINFORMATION);
    return;
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  // Edits to a tablespace that is gone have nothing left to apply to, so the mark is cleared
  // before closing.
  SetModified(false);
  Close();
}

// ---- Pages and actions ----

void TfrmTBS::ChangedIsNew() {
  TqoObjectEditor::ChangedIsNew();
  pagObject->setTabVisible(pagObject->indexOf(tabContents), !IsNew());
}

// The definition is read on every call, whichever page is current. The relations and sizes are
// read only while their page is showing, which saves those queries when other pages are open.
void TfrmTBS::pagObjectChange() {
  ShowDefine();
  if (pagObject->currentWidget() == tabContents) {
    SetModified(false);
    ShowContents();
  }
}
