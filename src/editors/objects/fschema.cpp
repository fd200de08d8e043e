/*
 * Edits one schema: its owner, the privileges of public, and the CREATE and USAGE privileges of
 * the roles and log-in users. Create and GetScript both fill the two lists through InitQueries and
 * then call ShowDefine, which reads the schema and saves the state of the controls as the base for
 * later comparison. GetSourceCreate writes the whole schema from the controls, GetSourceAlter only
 * what differs from that base, and Compile picks between them or takes the source page. In both
 * lists a role has two neighbouring lines, CREATE at the even index and USAGE at the odd one;
 * reading, writing and the saved grant options all depend on that order.
 */
#include "editors/objects/fschema.h"

#include "editors/objects/objecttext.h"

#include "controls/qochklst.h"
#include "controls/qostdctl.h"
#include "editors/objects/frole.h"
#include "editors/objects/frole_sql.h"
#include "editors/objects/fuser.h"
#include "platform/db/fdquery.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

// lenacl keeps two cases apart: NULL means the schema has no access list, so the owner's default
// privileges apply, while 0 means a list that is empty. array_length gives NULL for an empty
// array, hence the coalesce. The left join keeps the schema's row even when no role matches its
// owner. The package filter is added behind the WHERE condition, so any text it gives must bring
// its own AND.
QString SchemaDefinitionSQL(int DBVer, bool IsEDB) {
  return QStringLiteral(" SELECT ro.rolname , ") + AclText(QStringLiteral("ns.nspacl")) +
         QStringLiteral(
             " AS \"stracl\""
             " , CASE WHEN ns.nspacl IS NULL THEN NULL"
             " ELSE coalesce(pg_catalog.array_length(ns.nspacl, 1), 0) END AS \"lenacl\""
             " , ") +
         CommentOf(QStringLiteral("ns.oid"), "pg_namespace") +
         QStringLiteral(
             " AS \"comment\""
             " FROM pg_catalog.pg_namespace \"ns\" LEFT JOIN pg_catalog.pg_roles \"ro\" ON "
             "ns.nspowner = ro.oid"
             " WHERE ns.nspname = :SCHEMA") +
         PackageNamespaceFilter(DBVer, IsEDB, QStringLiteral("ns"));
}

// The queries get their statements later, in InitQueries, because the text of one of them depends
// on the owner form's server version.
TfrmSchema::TfrmSchema(TfrmObject* AOwner)
    : TqoObjectEditor(AOwner, QStringLiteral("SCHEMA"), QStringLiteral("SCHEMA"), 40300,
                      QSize(649, 511)) {
  setObjectName(QStringLiteral("frmSchema"));
  qrySchema = NewQuery("qrySchema");
  qryOwner = NewQuery("qryOwner");
  qryRole = NewQuery("qryRole");
  qryUser = NewQuery("qryUser");
  CreateDefinePage();
}

void TfrmSchema::CreateDefinePage() {
  const auto changed = [this] { OnChange(); };
  auto* top = new QWidget(tabDefine);
  top->setObjectName(QStringLiteral("pnlTop"));
  auto* lblOwner = new QLabel(QStringLiteral("オーナー"), top);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbOwner = new TqoComboBox(top);
  cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
  cmbOwner->SetCharCase(ecLowerCase);
  cmbOwner->setMaxVisibleItems(20);
  // Without a completer the box leaves a typed name as it is instead of completing it to a listed
  // one.
  cmbOwner->setCompleter(nullptr);
  cmbOwner->setMinimumWidth(200);
  connect(cmbOwner, &QComboBox::currentTextChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  // The role names are read each time the list is opened, not when the editor is built.
  connect(cmbOwner, &TqoComboBox::DropDown, this, Guarded([this] { FillOwnerList(); }));

  grpPublic = new QGroupBox(QStringLiteral("public権限"), top);
  grpPublic->setObjectName(QStringLiteral("grpPublic"));
  chkCreate = new TqoCheckBox(QStringLiteral("CREATE"), grpPublic);
  chkCreate->setObjectName(QStringLiteral("chkCreate"));
  chkUsage = new TqoCheckBox(QStringLiteral("USAGE"), grpPublic);
  chkUsage->setObjectName(QStringLiteral("chkUsage"));
  for (TqoCheckBox* box : {chkCreate, chkUsage})
    connect(box, &TqoCheckBox::Click, this, Guarded(changed));
  auto* publicBox = new QHBoxLayout(grpPublic);
  publicBox->setContentsMargins(8, 4, 8, 4);
  publicBox->addWidget(chkCreate);
  publicBox->addWidget(chkUsage);

  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(6, 4, 6, 4);
  topRow->addWidget(lblOwner);
  topRow->addWidget(cmbOwner);
  topRow->addSpacing(12);
  topRow->addWidget(grpPublic);
  topRow->addStretch(1);

  pnlDefine = new QWidget(tabDefine);
  pnlDefine->setObjectName(QStringLiteral("pnlDefine"));
  chkRole = CreatePrivilegeList(nullptr, "chkRole", changed);
  chkUser = CreatePrivilegeList(nullptr, "chkUser", changed);
  // Either line of a pair opens the same role, since the name is taken from the text of the line
  // that was clicked.
  connect(chkRole, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem* item) {
            TfrmRole::Create(OwnerForm(), PrivilegeLineName(item->text()), AppOption.OpenMode);
          }));
  connect(chkUser, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem* item) {
            TfrmUser::Create(OwnerForm(), PrivilegeLineName(item->text()), AppOption.OpenMode);
          }));
  pnlRoleBack =
      TitledPanel(pnlDefine, "pnlRoleBack", QStringLiteral("ロール / Grant Option"), chkRole);
  pnlUserBack =
      TitledPanel(pnlDefine, "pnlUserBack", QStringLiteral("ユーザー / Grant Option"), chkUser);
  // Each list takes half of the width.
  auto* lists = new QHBoxLayout(pnlDefine);
  lists->setContentsMargins(2, 2, 2, 2);
  lists->setSpacing(2);
  for (QWidget* panel : {pnlRoleBack, pnlUserBack}) {
    // The ignored size hint lets the equal stretch factors alone decide the width; otherwise the
    // panel with the wider content could claim more than half.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lists->addWidget(panel, 1);
  }

  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(top);
  page->addWidget(pnlDefine, 1);
}

// An empty ObjectName opens the editor for a new schema. The order matters: InitQueries fills the
// lists that ShowDefine marks, and SetIsNew decides whether ShowDefine reads the catalog at all.
// The unique_ptr destroys the half-built form if one of these steps aborts, and gives it up only
// once the form is shown.
TfrmSchema* TfrmSchema::Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode) {
  AbortIfWindowOpen<TfrmSchema>(ObjectCaption(AOwner, QStringLiteral("SCHEMA"), ObjectName));
  std::unique_ptr<TfrmSchema> form(new TfrmSchema(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetObjType(ot::Schema);
  form->InitQueries();
  form->txtName->setText(ObjectName);
  form->cmbOwner->setEditText(AOwner->dbsMain->Params.Values(QStringLiteral("User_Name")));
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  form->Show();
  return form.release();
}

// Runs the same reading path without showing the form. The smText mode makes ShowDefine fill the
// source lines with the CREATE text and keeps it from showing a message when the schema is not
// found. The method ends in Abort even after the script has been written, so a caller cannot count
// on a normal return.
void TfrmSchema::GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream) {
  std::unique_ptr<TfrmSchema> form(new TfrmSchema(AOwner));
  form->InitForm();
  form->SetObjType(ot::Schema);
  form->InitQueries();
  form->txtName->setText(ObjectName);
  form->SourceMode = smText;
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  WriteScript(form->SourceLines(), Stream);
  Abort();
}

void TfrmSchema::InitQueries() {
  TfrmObject* owner = OwnerForm();
  if (!owner) Abort();
  qryOwner->SQL.SetText(QStringLiteral("SELECT rolname FROM pg_catalog.pg_roles ORDER BY 1"));
  qrySchema->SQL.SetText(SchemaDefinitionSQL(owner->DBVer, owner->g_bPostgresPlus));
  qryRole->SQL.SetText(QStringLiteral(
      "SELECT rolname FROM pg_catalog.pg_roles WHERE rolcanlogin = False ORDER BY 1"));
  qryUser->SQL.SetText(QStringLiteral(
      "SELECT rolname FROM pg_catalog.pg_roles WHERE rolcanlogin = True ORDER BY 1"));
  // Each role goes into one list only, chosen by rolcanlogin, and adds two lines there. The first
  // role of a list gets index 0 for CREATE and 1 for USAGE, the second 2 and 3. No other line may
  // be added in between, or the even and odd rule breaks.
  for (auto [query, list] : {std::pair{qryRole, chkRole}, std::pair{qryUser, chkUser}}) {
    list->clear();
    TQueryCloser closer(query);
    query->Open();
    for (; !query->Eof(); query->Next()) {
      const QString name = query->FieldByName(QStringLiteral("rolname"))->AsString();
      list->addItem(CreateLineText(name));
      list->addItem(UsageLineText(name));
    }
  }
}

void TfrmSchema::FillOwnerList() {
  TWaitCursor wait;
  const QString shown = cmbOwner->currentText();
  // Clearing and refilling the box would otherwise send currentTextChanged and run OnChange,
  // although the user has only opened the list.
  const QSignalBlocker blocker(cmbOwner);
  cmbOwner->clear();
  TQueryCloser closer(qryOwner);
  qryOwner->Open();
  for (; !qryOwner->Eof(); qryOwner->Next())
    cmbOwner->addItem(qryOwner->FieldByName(QStringLiteral("rolname"))->AsString().trimmed());
  // findText gives -1 for a typed name that is not a role, which clears the selection; setEditText
  // then puts the typed text back.
  cmbOwner->setCurrentIndex(cmbOwner->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
  cmbOwner->setEditText(shown);
}

// ---- Reading ----

bool TfrmSchema::SetGrantee(const QString& Grantee, bool CreateL, bool CreateR, bool UsageL,
                            bool UsageR, bool SaveRight) {
  // Looks only at the even lines, comparing the whole CREATE text, and sets the USAGE line just
  // below the match. The result is false for a grantee that is in neither list.
  for (auto [list, saved] : {std::pair{chkRole, &blAryRoleR}, std::pair{chkUser, &blAryUserR}}) {
    for (int i = 0; i + 1 < list->count(); i += 2) {
      if (list->item(i)->text() != CreateLineText(Grantee)) continue;
      list->SetCheckedL(i, CreateL);
      list->SetCheckedR(i, CreateR);
      list->SetCheckedL(i + 1, UsageL);
      list->SetCheckedR(i + 1, UsageR);
      // The grant options as read are kept beside the list, at the same index, for GetSourceAlter
      // to compare with later.
      if (SaveRight) {
        (*saved)[i] = CreateR;
        (*saved)[i + 1] = UsageR;
      }
      return true;
    }
  }
  return false;
}

void TfrmSchema::ShowDefine() {
  TWaitCursor wait;
  // Setting the controls runs their change handlers, so the modified flag is cleared last. As a
  // destructor this also happens when the reading below aborts.
  struct TDone {
    TfrmSchema* form;
    ~TDone() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } done{this};

  TfrmObject* owner = OwnerForm();
  // One entry per list line, so the lists must already be filled by InitQueries; SetGrantee writes
  // into these by line index.
  blAryRoleR = QList<bool>(chkRole->count(), false);
  blAryUserR = QList<bool>(chkUser->count(), false);
  cmbOwner->setEditText(owner->dbsMain->Params.Values(QStringLiteral("User_Name")));
  chkCreate->setChecked(false);
  chkUsage->setChecked(false);
  FComment.clear();
  for (TqoCheckListBox* list : {chkRole, chkUser})
    for (int i = 0; i < list->count(); ++i) {
      list->SetCheckedL(i, false);
      list->SetCheckedR(i, false);
    }

  if (!IsNew()) {
    QString schemaOwner;
    QStringList items;
    bool noList = false;
    {
      TQueryCloser closer(qrySchema);
      qrySchema->ParamByName(QStringLiteral("SCHEMA")).SetAsString(txtName->text());
      qrySchema->Open();
      if (qrySchema->Eof()) {
        // While a script is being made no message appears; the call just aborts.
        if (SourceMode == smShow)
          ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
        Abort();
      }
      schemaOwner = qrySchema->FieldByName(QStringLiteral("rolname"))->AsString();
      items = qrySchema->FieldByName(QStringLiteral("stracl"))
                  ->AsString()
                  .split(AclLineBreak, Qt::SkipEmptyParts);
      noList = qrySchema->FieldByName(QStringLiteral("lenacl"))->IsNull();
      FComment = qrySchema->FieldByName(QStringLiteral("comment"))->AsString();
    }
    cmbOwner->setEditText(schemaOwner);
    // Without an access list the owner holds both privileges.
    if (noList) SetGrantee(schemaOwner, true, false, true, false, false);
    for (const QString& item : items) {
      QString grantee, privileges;
      SplitAclItem(item, schemaOwner, grantee, privileges);
      // The letters come from PostgreSQL's access-list format, where a star after a letter marks
      // the grant option. Privileges of "UC*" give CREATE with the option and USAGE without it.
      const bool create = privileges.contains(u'C');
      const bool usage = privileges.contains(u'U');
      // The rights of public go to the two check boxes.
      if (grantee == QLatin1String("public")) {
        chkCreate->setChecked(create);
        chkUsage->setChecked(usage);
      }
      SetGrantee(grantee, create, privileges.contains(QStringLiteral("C*")), usage,
                 privileges.contains(QStringLiteral("U*")), true);
    }
  }
  // From here on IsChanged compares with the values just read, so these calls must follow the last
  // change to the controls.
  cmbOwner->Save();
  chkCreate->Save();
  chkUsage->Save();
  chkRole->Save();
  chkUser->Save();
  // The CREATE text is built from the controls and FComment, so it can be made only after both are
  // filled.
  if (SourceActive() || SourceMode == smText) FillSource(GetSourceCreate());
}

// ---- DDL ----

TSchemaText TfrmSchema::TextOfControls() const {
  TSchemaText text;
  text.Name = txtName->text();
  text.Owner = cmbOwner->currentText();
  text.PublicCreate = chkCreate->isChecked();
  text.PublicUsage = chkUsage->isChecked();
  for (const TqoCheckListBox* list : {chkRole, chkUser})
    for (int i = 0; i < list->count(); ++i)
      if (list->CheckedL(i))
        text.Grants.append(
            {PrivilegeLineName(list->item(i)->text()), i % 2 == 0, list->CheckedR(i)});
  text.Comment = FComment;
  return text;
}

QStringList TfrmSchema::GetSourceCreate() const {
  TWaitCursor wait;
  TObjectTextOptions options = TextOptionsOf(this);
  options.Typed = IsNew();
  return SchemaCreateText(TextOfControls(), options);
}

// Works on plain values and reads no control, so it needs no editor form. Apart from quoting, the
// name sales with the owner app and PublicUsage set gives CREATE SCHEMA sales, AUTHORIZATION app,
// and then GRANT USAGE ON SCHEMA sales TO public. The schema comes first because the grants and
// the comment need it to exist.
QStringList SchemaCreateText(const TSchemaText& Text, const TObjectTextOptions& Options) {
  const QString name = Options.QuoteEdited(Text.Name);
  const QString everybody = Options.Quote(QStringLiteral("public"));
  const auto grant = [&](bool create, const QString& grantee) {
    return QStringLiteral("GRANT ") +
           (create ? QStringLiteral("CREATE") : QStringLiteral("USAGE")) +
           QStringLiteral(" ON SCHEMA ") + name + QStringLiteral(" TO ") + grantee;
  };
  QStringList lines;
  lines << QStringLiteral("CREATE SCHEMA ") + name
        << QStringLiteral("AUTHORIZATION ") + Options.Quote(Text.Owner) << StatementEnd;
  if (Text.PublicCreate) lines << grant(true, everybody) << StatementEnd;
  if (Text.PublicUsage) lines << grant(false, everybody) << StatementEnd;
  for (const TSchemaText::TGrant& g : Text.Grants)
    lines << grant(g.Create, Options.Quote(g.Role)) +
                 (g.WithGrantOption ? QStringLiteral(" WITH GRANT OPTION") : QString())
          << StatementEnd;
  AppendObjectComment(lines, QStringLiteral("SCHEMA ") + name, Text.Comment);
  return lines;
}

// Builds on the state saved by ShowDefine. With no control changed the list stays empty, which
// Compile passes to NothingToCompile before running anything.
QStringList TfrmSchema::GetSourceAlter() const {
  TWaitCursor wait;
  const QString name = QuotedName();
  const QString everybody = Quoted(QStringLiteral("public"));
  QStringList lines;
  if (cmbOwner->IsChanged())
    lines << QStringLiteral("ALTER SCHEMA ") + name
          << QStringLiteral("OWNER TO ") + Quoted(cmbOwner->currentText()) << StatementEnd;
  for (auto [box, privilege] : {std::pair{chkCreate, "CREATE"}, std::pair{chkUsage, "USAGE"}}) {
    // An unchanged box gives no statement. A changed one gives a GRANT when it is now checked and
    // a REVOKE when it is not.
    if (!box->IsChanged()) continue;
    const QString target = QLatin1String(privilege) + QStringLiteral(" ON SCHEMA ") + name;
    lines << (box->isChecked()
                  ? QStringLiteral("GRANT ") + target + QStringLiteral(" TO ") + everybody
                  : QStringLiteral("REVOKE ") + target + QStringLiteral(" FROM ") + everybody)
          << StatementEnd;
  }
  for (auto [list, readR] : {std::pair{chkRole, &blAryRoleR}, std::pair{chkUser, &blAryUserR}}) {
    if (!list->IsChanged()) continue;
    for (int i = 0; i < list->count(); ++i) {
      if (!list->IsChangedLines(i)) continue;
      const QString target = (i % 2 == 0 ? QStringLiteral("CREATE") : QStringLiteral("USAGE")) +
                             QStringLiteral(" ON SCHEMA ") + name;
      const QString grantee = Quoted(PrivilegeLineName(list->item(i)->text()));
      // The option as read goes along with the two current marks, so that a grant option taken
      // away can be told from one that was never there. An index beyond the saved entries counts
      // as no option.
      AppendGrantChange(lines, list->CheckedL(i), list->CheckedR(i), readR->value(i, false),
                        QStringLiteral("GRANT ") + target + QStringLiteral(" TO ") + grantee,
                        QStringLiteral("REVOKE ") + target + QStringLiteral(" FROM ") + grantee,
                        QStringLiteral(" WITH GRANT OPTION"));
    }
  }
  return lines;
}

// The statement must stay the first element, because actDeleteExecute takes only that one and may
// add CASCADE to it. Without CASCADE PostgreSQL refuses to drop a schema that still holds objects.
QStringList TfrmSchema::GetSourceDrop() const {
  return {QStringLiteral("DROP SCHEMA ") + QuotedName(), StatementEnd};
}

// The source page holds a whole CREATE script, not a set of changes, so an existing schema has to
// be dropped before that text can run.
bool TfrmSchema::NeedsRecreate() const {
  return IsNew() || SourceMode == smText || SourceActive();
}

// ---- Compile and delete ----

void TfrmSchema::Compile(QObject* Sender) {
  PostActiveControl();
  if (txtName->IsNull()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    Abort();
  }
  // The owner box is required only when the statements come from the controls; on the source page
  // the text itself names the owner.
  if (!SourceActive() && cmbOwner->IsNull()) {
    ShowMessageBox(QStringLiteral("オーナーを入力して下さい。"), MB_ICONWARNING);
    cmbOwner->setFocus();
    Abort();
  }
  QStringList lines;
  // A new schema runs only its CREATE text or the source page. An existing one runs the drop
  // followed by the source text while the source page is active, and otherwise just the ALTER
  // statements.
  if (!IsNew() && NeedsRecreate()) lines << GetSourceDrop();
  if (SourceActive())
    lines << SourceLines();
  else
    lines << (NeedsRecreate() ? GetSourceCreate() : GetSourceAlter());
  if (NothingToCompile(lines)) return;
  ExecuteChange(lines, txtName->text(), ot::Schema);
}

void TfrmSchema::actDeleteExecute() {
  // CASCADE starts unchecked and the second button, No, is the default, so pressing Enter at once
  // deletes nothing.
  bool cascade = false;
  if (ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                          {{QStringLiteral("CASCADE オプション"), &cascade}}) != IDYES)
    return;
  {
    TWaitCursor wait;
    // Sends the bare statement without the StatementEnd line. If it throws, the lines below are
    // skipped and the editor stays open.
    OwnerForm()->ExecuteSQL(GetSourceDrop().constFirst() +
                            (cascade ? QStringLiteral(" CASCADE") : QString()));
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  // Cleared before Close, since pending edits have no meaning once the schema is gone.
  SetModified(false);
  Close();
}
