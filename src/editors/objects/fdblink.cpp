/*
 * Shows, tests, creates, replaces and drops a database link held in the edb_dblink catalog. Create
 * opens the editor window, while GetScript uses the same form unshown to write a script; both set
 * the owner, name and public flag before ShowDefine, which uses them to find the link and fill the
 * controls. GetSourceCreate turns the controls into a TDbLinkText, from which DbLinkCreateText
 * writes the statement. Compile changes a link by dropping and creating it again. The stored
 * password is never read, so a fixed run of blanks stands for it, and the statement then ends at a
 * bare IDENTIFIED BY.
 */
#include "editors/objects/fdblink.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("DATABASE LINK");

// The caption text of the link Owner.Name: owner "." name " @ " database "/" server ":" port.
QString LinkCaption(TfrmObject* Owner, const QString& LinkOwner, const QString& Name) {
  // A missing owner form yields empty connection values, so a caption can still be built.
  const auto param = [Owner](const char* name) {
    return Owner ? Owner->dbsMain->Params.Values(QLatin1String(name)) : QString();
  };
  // Create looks for an open window by this caption and ChangedIsNew sets it as the title. Both
  // have to build it here, or a link already open would not be found.
  const TRecParam rec =
      MakeRecParam(param("Server"), param("Database"), LinkOwner, param("Port"), param("User_Name"),
                   param("Password"), Name, QString(), QString());
  return kTitle + QStringLiteral(" - ") + FormatWindowCaption(rec, 4, false);
}

}  // namespace

// KindClick compares the connection field with these two texts to see whether the user has typed
// anything, so the field must receive them unchanged.
const QString TfrmDBLink::OciTemplate = QStringLiteral("//ホスト名:ポート/データベース名");
const QString TfrmDBLink::LibpqTemplate =
    QStringLiteral("host=ホスト名 port=ポート dbname=データベース名");
// Ten blanks, which show as ten asterisks behind the mask. Equality with this text is how
// GetSourceCreate knows that the password was not typed.
const QString TfrmDBLink::PasswordPlaceholder = QString(10, u' ');

// ---- Creation ----

TfrmDBLink::TfrmDBLink(TfrmObject* AOwner)
    : TqoObjectEditor(AOwner, kTitle, QStringLiteral("DBLINK"), 42100, QSize(740, 340)) {
  setObjectName(QStringLiteral("frmDBLink"));
  // The query gets its text in Create or GetScript, which has to happen before ShowDefine opens
  // it.
  qryLink = NewQuery("qryLink");
  CreateComponents();
}

// Adds the link's own controls to those of the base editor, whose toolbar, menu, name panel and
// definition page must exist by now. The change handlers are connected last, so the settings made
// here do not reach them.
void TfrmDBLink::CreateComponents() {
  txtName->SetCharCase(ecUpperCase);
  actOpen = new QAction(QStringLiteral("接続(&O)"), this);
  actOpen->setObjectName(QStringLiteral("actOpen"));
  actOpen->setToolTip(QStringLiteral("データベースリンクの接続チェックを行います。"));
  actOpen->setStatusTip(actOpen->toolTip());
  if (frmMain) frmMain->SetImageIndex(actOpen, ot::DBLink);
  connect(actOpen, &QAction::triggered, this, Guarded([this](bool) {
            if (actOpen->isEnabled()) actOpenExecute();
          }));
  tolCmd->insertAction(actDelete, actOpen);
  if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actOpen)))
    button->setFixedWidth(78);
  mnuObject->insertAction(actDelete, actOpen);

  lblOwner = new QLabel(QStringLiteral("所有者"), pnlName);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbOwner = new TqoComboBox(pnlName);
  cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
  cmbOwner->SetCharCase(ecUpperCase);
  cmbOwner->setMinimumWidth(140);
  // The owner is the log-on user for a new link and the link's own otherwise: never chosen.
  cmbOwner->setEnabled(false);
  lblOwner->setBuddy(cmbOwner);
  // The owner goes in front of the name. The cast yields null if the panel has another kind of
  // layout, and then nothing is inserted.
  if (auto* row = qobject_cast<QHBoxLayout*>(pnlName->layout())) {
    row->insertWidget(0, lblOwner);
    row->insertWidget(1, cmbOwner, 1);
  }
  MoveNamePanelBelowToolBar();

  chkPublic = new TqoCheckBox(QStringLiteral("パブリック"), tabDefine);
  chkPublic->setObjectName(QStringLiteral("chkPublic"));
  rdoOci = new TqoRadioButton(QStringLiteral("OCI DBリンク"), tabDefine);
  rdoOci->setObjectName(QStringLiteral("rdoOci"));
  rdoOci->setChecked(true);
  rdoLibpq = new TqoRadioButton(QStringLiteral("libpq DBリンク"), tabDefine);
  rdoLibpq->setObjectName(QStringLiteral("rdoLibpq"));
  // Makes a field that turns input into upper case, which suits the names; the password field
  // takes this back below.
  const auto edit = [this](const char* name) {
    auto* field = new TqoStrEdit(tabDefine);
    field->setObjectName(QLatin1String(name));
    field->SetCharCase(ecUpperCase);
    field->setMinimumWidth(200);
    return field;
  };
  txtUser = edit("txtUser");
  txtPassword = edit("txtPassword");
  txtPassword->SetPasswordChar(u'*');
  // A password keeps the case it is typed in: letters changed behind the mask would set a
  // password nobody typed.
  txtPassword->SetCharCase(ecNormal);
  txtUsing = edit("txtUsing");

  auto* grid = new QGridLayout;
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setVerticalSpacing(6);
  const auto label = [this](const char* name, const QString& caption, QWidget* buddy) {
    auto* text = new QLabel(caption, tabDefine);
    text->setObjectName(QLatin1String(name));
    if (buddy) text->setBuddy(buddy);
    return text;
  };
  grid->addWidget(chkPublic, 0, 1);
  grid->addWidget(label("lblKind", QStringLiteral("接続方法"), rdoOci), 1, 0);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rdoOci);
  kinds->addWidget(rdoLibpq);
  kinds->addStretch(1);
  grid->addLayout(kinds, 1, 1);
  grid->addWidget(label("lblUser", QStringLiteral("接続先ユーザーID"), txtUser), 2, 0);
  grid->addWidget(txtUser, 2, 1, Qt::AlignLeft);
  grid->addWidget(label("lblPassword", QStringLiteral("接続先パスワード"), txtPassword), 3, 0);
  grid->addWidget(txtPassword, 3, 1, Qt::AlignLeft);
  grid->addWidget(label("lblUsing", QStringLiteral("接続情報"), txtUsing), 4, 0, 1, 2);
  // The connection information takes the width of the page.
  grid->addWidget(txtUsing, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // Row 6 holds nothing and takes all the spare height, which keeps the fields together at the
  // top.
  grid->setRowStretch(6, 1);
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->addLayout(grid);

  // textChanged also fires when code sets the text, so filling the fields counts as a change until
  // ShowDefine clears the modified state at its end.
  for (TqoStrEdit* field : {txtUser, txtPassword, txtUsing})
    connect(field, &QLineEdit::textChanged, this, Guarded([this](const QString&) { OnChange(); }));
  connect(chkPublic, &TqoCheckBox::Click, this, Guarded([this] { OnChange(); }));
  // clicked, unlike textChanged, comes only from the user: setChecked does not emit it. ShowDefine
  // therefore calls the two handlers itself for a new link.
  connect(rdoOci, &QRadioButton::clicked, this, Guarded([this](bool) { rdoOciClick(); }));
  connect(rdoLibpq, &QRadioButton::clicked, this, Guarded([this](bool) { rdoLibpqClick(); }));
}

// Opens the editor, or aborts if a window with the same caption is there already. An empty
// ObjectName means a new link. The unique_ptr destroys the form when ShowDefine aborts because the
// link cannot be read; only a form that has been shown is released to the caller.
TfrmDBLink* TfrmDBLink::Create(TfrmObject* AOwner, const QString& Owner, const QString& ObjectName,
                               TDbLinkKind wDbLinkKind, bool bPublic, TOpenMode OpenMode) {
  AbortIfWindowOpen<TfrmDBLink>(LinkCaption(AOwner, Owner, ObjectName));
  std::unique_ptr<TfrmDBLink> form(new TfrmDBLink(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetObjType(ot::DBLink);
  form->qryLink->SQL.SetText(LinkSQL());
  form->cmbOwner->setEditText(Owner);
  form->txtName->setText(ObjectName);
  form->L_bPublic = bPublic;
  form->L_bDbLinkKind = wDbLinkKind;
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  // Has to come before ShowDefine, which either sets up a blank link or reads one from the server
  // depending on this state.
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  form->Show();
  return form.release();
}

// Writes the creation script of an existing link into Stream without showing the form. It does not
// return normally: it ends with Abort, and the unique_ptr destroys the form on the way out.
void TfrmDBLink::GetScript(TfrmObject* AOwner, const QString& Owner, const QString& ObjectName,
                           TDbLinkKind wDbLinkKind, bool bPublic, QIODevice& Stream) {
  std::unique_ptr<TfrmDBLink> form(new TfrmDBLink(AOwner));
  form->InitForm();
  form->SetObjType(ot::DBLink);
  form->qryLink->SQL.SetText(LinkSQL());
  form->cmbOwner->setEditText(Owner);
  form->txtName->setText(ObjectName);
  form->L_bPublic = bPublic;
  form->L_bDbLinkKind = wDbLinkKind;
  // Must be set before ShowDefine: in this mode the source text is filled whichever page is
  // active, and a link that cannot be read raises no message box.
  form->SourceMode = smText;
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  QStringList lines = form->SourceLines();
  // The server never gives the password back: the script says so, and its IDENTIFIED BY stays
  // empty, so that a replay stops there instead of creating a link with a password nobody typed.
  if (!form->txtUser->text().isEmpty())
    lines.prepend(
        QStringLiteral("-- パスワードは読み出せないため IDENTIFIED BY の後に入力してください。"));
  WriteScript(lines, Stream);
  Abort();
}

// ---- Statements ----

QString TfrmDBLink::LinkSQL() {
  // The public flag is part of the search besides owner and name, so a private link is not
  // mistaken for a public one. ShowDefine reads the four columns by position: public flag, type,
  // user, connection text.
  return QStringLiteral(
      "SELECT Lnk.lnkispublic, CAST(Lnk.lnktype AS int8), Lnk.lnkuser, Lnk.lnkconnstr FROM "
      "edb_dblink AS Lnk LEFT JOIN pg_catalog.pg_roles AS Rol ON Rol.oid = Lnk.lnkowner WHERE "
      "Rol.rolname = "
      ":OWNER AND Lnk.lnkname = :NAME AND Lnk.lnkispublic = :PUBLIC ");
}

// Takes everything from the controls and nothing from the server, so it gives the edited state of
// the link, saved or not.
QStringList TfrmDBLink::GetSourceCreate() const {
  TDbLinkText text;
  text.Name = txtName->text();
  text.Public = chkPublic->isChecked();
  text.Kind = rdoOci->isChecked() ? ptOci : ptLibpq;
  text.User = txtUser->text();
  text.Password = txtPassword->text();
  // The blanks of a link read stand for a password that is not known.
  text.PasswordKnown = text.Password != PasswordPlaceholder;
  text.Using = txtUsing->text();
  TObjectTextOptions options = TextOptionsOf(this);
  options.Typed = IsNew();
  return DbLinkCreateText(text, options);
}

// Writes one clause per line and needs no form. A user u with a known password p gives CONNECT TO
// with the name, then IDENTIFIED BY 'p' on a line of its own.
QStringList DbLinkCreateText(const TDbLinkText& Text, const TObjectTextOptions& Options) {
  QStringList lines;
  lines << (Text.Public ? QStringLiteral("CREATE PUBLIC DATABASE LINK ")
                        : QStringLiteral("CREATE DATABASE LINK ")) +
               Options.QuoteEdited(Text.Name);
  // Without a user both CONNECT TO and IDENTIFIED BY are left out. The password keeps its own line
  // because Compile looks for a bare IDENTIFIED BY line and masks the password by the text of the
  // whole line.
  if (!Text.User.isEmpty())
    lines << QStringLiteral("CONNECT TO ") + Options.QuoteEdited(Text.User)
          << (Text.PasswordKnown ? QStringLiteral("IDENTIFIED BY ") + QuoteLiteral(Text.Password)
                                 : QStringLiteral("IDENTIFIED BY"));
  // An empty connection text drops the clause altogether, and the kind of the link with it.
  if (!Text.Using.isEmpty())
    lines << (Text.Kind == ptOci ? QStringLiteral("USING OCI") : QStringLiteral("USING LIBPQ")) +
                 QuoteLiteral(Text.Using);
  lines << StatementEnd;
  return lines;
}

// The statement is the first element and its terminator the second: actDeleteExecute runs the
// first alone, Compile takes both.
QStringList TfrmDBLink::GetSourceDrop() const {
  // The link as read from the server decides, not the box.
  return {(L_bPublic ? QStringLiteral("DROP PUBLIC DATABASE LINK ")
                     : QStringLiteral("DROP DATABASE LINK ")) +
              QuotedName(),
          StatementEnd};
}

// ---- Reading ----

void TfrmDBLink::ShowDefine() {
  TWaitCursor wait;
  // The destructor runs however the method is left, also through Abort. It undoes the modified
  // state that filling the fields has caused and then updates the actions, which depend on that
  // state.
  struct TDone {
    TfrmDBLink* form;
    ~TDone() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } done{this};

  // A new link has nothing to read. Checking a radio button from code does not run its click
  // handler, so it is called here to put the template of that kind into the connection field.
  if (IsNew()) {
    if (L_bDbLinkKind == ptLibpq) {
      rdoLibpq->setChecked(true);
      rdoLibpqClick();
    } else {
      rdoOci->setChecked(true);
      rdoOciClick();
    }
  } else {
    // Closes the query on every way out of this block, the Abort below included.
    TQueryCloser closer(qryLink);
    qryLink->ParamByName(QStringLiteral("OWNER")).SetAsString(cmbOwner->currentText());
    qryLink->ParamByName(QStringLiteral("NAME")).SetAsString(txtName->text());
    qryLink->ParamByName(QStringLiteral("PUBLIC")).SetAsBoolean(L_bPublic);
    qryLink->Open();
    // No row means that the link is gone or was never there under this owner, name and public
    // flag. Only the visible editor shows a message; either way the caller is left by Abort,
    // before any field is read.
    if (qryLink->Eof()) {
      if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
      Abort();
    }
    chkPublic->setChecked(qryLink->Fields()[0]->AsBoolean());
    const QString type = qryLink->Fields()[1]->AsString();
    // Type 0 is an OCI link and 1 a libpq link. Any other value leaves the buttons as they were.
    if (type == QLatin1String("0")) rdoOci->setChecked(true);
    if (type == QLatin1String("1")) rdoLibpq->setChecked(true);
    txtUser->setText(qryLink->Fields()[2]->AsString());
    txtUsing->setText(qryLink->Fields()[3]->AsString());
    // The password is never read: the edit shows blanks that stand for none.
    txtPassword->setText(PasswordPlaceholder);
  }
  // Comes after both branches, so that it finds the values just read, or the template of a new
  // link, in the controls.
  chkPublic->Save();
  rdoOci->Save();
  rdoLibpq->Save();
  txtUser->Save();
  txtPassword->Save();
  txtUsing->Save();
  // The source text is only built when it is needed: when its page is showing or a script is being
  // written.
  if (SourceActive() || SourceMode == smText) FillSource(GetSourceCreate());
}

// Runs for both radio buttons; Oci tells which one was chosen. On a new link that still holds the
// libpq template, choosing OCI swaps in the OCI template, while a connection text the user typed
// stays. On an existing link the text is left alone, whatever it is.
void TfrmDBLink::KindClick(bool Oci) {
  (Oci ? rdoLibpq : rdoOci)->setChecked(false);
  if (IsNew()) {
    // A template stands for nothing typed: it gives way to the other kind's.
    const QString text = txtUsing->text();
    if (text.isEmpty() || text == (Oci ? LibpqTemplate : OciTemplate))
      txtUsing->setText(Oci ? OciTemplate : LibpqTemplate);
  }
  OnChange();
}

void TfrmDBLink::rdoOciClick() {
  KindClick(true);
}

void TfrmDBLink::rdoLibpqClick() {
  KindClick(false);
}

// ---- Actions ----

QString TfrmDBLink::LoginUser() const {
  // Without an owner form the result is empty, and Compile then refuses any link that has an
  // owner.
  return OwnerForm() ? OwnerForm()->dbsMain->Params.Values(QStringLiteral("User_Name")) : QString();
}

void TfrmDBLink::UpdateActions() {
  TqoObjectEditor::UpdateActions();
  // The connection test names the link as the server knows it, so it is offered only for a stored
  // link without pending edits.
  actOpen->setEnabled(!IsNew() && !Modified());
}

void TfrmDBLink::ChangedIsNew() {
  TqoObjectEditor::ChangedIsNew();
  // Once the link exists, the window takes the caption by which Create finds it again.
  if (!IsNew()) setWindowTitle(LinkCaption(OwnerForm(), cmbOwner->currentText(), txtName->text()));
  // Set after the base class has run, so the owner stays locked whatever the base does with the
  // controls.
  cmbOwner->setEnabled(false);
  UpdateActions();
}

// Checks the input, puts the statements together and hands them to ExecuteChange. An existing link
// is replaced: its DROP comes first, since the name is taken until then, and the new CREATE
// follows.
void TfrmDBLink::Compile(QObject* /*Sender*/) {
  PostActiveControl();
  // Ends in Abort, so each check below is reached only when those before it have passed.
  const auto refuse = [](const char* text, QWidget* focus) {
    ShowMessageBox(QString::fromUtf8(text), MB_ICONWARNING);
    if (focus) focus->setFocus();
    Abort();
  };
  const QString owner = cmbOwner->currentText();
  // An empty owner passes this check on purpose and gets its own message in the next one.
  if (!owner.isEmpty() && owner.trimmed() != LoginUser())
    refuse("他ユーザー所有のデータベースリンクは変更できません。", nullptr);
  if (owner.isEmpty()) refuse("所有者を入力して下さい。", cmbOwner);
  if (txtName->IsNull()) refuse("名前を入力して下さい。", txtName);
  if (txtUser->IsNull()) refuse("接続先ユーザーIDを入力して下さい。", txtUser);
  // On the source page the password stands in the text and not in the field, so the IDENTIFIED BY
  // line is examined further down instead.
  if (txtPassword->IsNull() && !SourceActive())
    refuse("接続先パスワードを入力して下さい。", txtPassword);
  if (txtUsing->IsNull()) refuse("接続情報を入力して下さい。", txtUsing);

  QStringList lines;
  // The DROP uses the public flag as last read and the CREATE uses the check box: ticking it on a
  // private link drops the private one and creates a public one.
  if (!IsNew()) lines << GetSourceDrop();
  lines << (SourceActive() ? SourceLines() : GetSourceCreate());
  if (NothingToCompile(lines)) return;
  if (SourceActive()) {
    for (const QString& line : SourceLines()) {
      if (!line.contains(QLatin1String("IDENTIFIED BY"))) continue;
      // Whatever is left beside the keyword counts as the password: "IDENTIFIED BY" leaves nothing
      // and stops the run, "IDENTIFIED BY 'x'" leaves 'x' and goes on. The line is copied first
      // because remove() changes the string it is called on.
      if (!QString(line).remove(QStringLiteral("IDENTIFIED BY")).trimmed().isEmpty()) continue;
      ShowMessageBox(QStringLiteral("パスワード（IDENTIFIED BY句）を入力してください。"),
                     MB_ICONWARNING);
      SetIsNew(false);
      SetModified(false);
      ShowDefine();
      return;
    }
  }
  // A typed password never shows in the preview or the execution log.
  QList<TSecretLine> secrets;
  // The first text has to match the line DbLinkCreateText writes, quoting included, so the two
  // must be changed together.
  if (!SourceActive() && !txtUser->text().isEmpty())
    secrets.append({QStringLiteral("IDENTIFIED BY ") + QuoteLiteral(txtPassword->text()),
                    QStringLiteral("IDENTIFIED BY '********'")});
  // The callback brings L_bPublic in line with the check box. Setting it sooner would make
  // GetSourceDrop name the wrong kind of link while the old one still stands.
  ExecuteChange(lines, txtName->text(), ot::DBLink, secrets, owner,
                [this] { L_bPublic = chkPublic->isChecked(); });
}

// Tests the link by running a query through it, as the server has to connect to the remote side to
// answer. The table has to exist there: dual for OCI, pg_catalog.pg_tables for libpq, where the
// false condition keeps rows from being fetched.
void TfrmDBLink::actOpenExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  const QString sql = rdoOci->isChecked() ? QStringLiteral("SELECT * FROM dual@") + QuotedName()
                                          : QStringLiteral("SELECT * FROM pg_catalog.pg_tables@") +
                                                QuotedName() + QStringLiteral(" WHERE 0 = 1");
  try {
    // Declared inside the try block, so the normal cursor is back before either message box
    // appears.
    TWaitCursor wait;
    owner->OpenSQL(sql)->Close();
  } catch (const Exception& e) {
    ShowMessageBox(QStringLiteral("下記エラーにより接続に失敗しました。\r\n\r\n") + e.Message(),
                   MB_ICONWARNING);
    return;
  }
  ShowMessageBox(QStringLiteral("接続可能です。"), MB_ICONINFORMATION);
}

// The second button, No, is the default, so pressing Enter by mistake deletes nothing.
void TfrmDBLink::actDeleteExecute() {
  if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  {
    TWaitCursor wait;
    TfrmObject* owner = OwnerForm();
    // Only the statement itself is sent; the terminator that follows it in the list is meant for
    // scripts.
    owner->ExecuteSQL(GetSourceDrop().constFirst());
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  // The link is gone, so pending edits have nothing left to apply to: the state is cleared before
  // the window closes.
  SetModified(false);
  Close();
}
