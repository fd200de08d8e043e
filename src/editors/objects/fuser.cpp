/*
 * Adds the login part to a role editor window: a password typed twice, an expiry and a connection
 * limit. ReadLoginValues fills the edits from the facts read for the role, SaveLoginValues records
 * them as the baseline, and LoginValues reports the current values with what differs from it, so
 * the baseline has to be taken after the filling. CheckDefineInput and CheckLines refuse unusable
 * input, and SecretLines supplies the masked and the executed form of the password clause. Create
 * hands out a shown window, while GetScript uses a form that is never shown and writes its source
 * lines to a stream.
 */
#include "editors/objects/fuser.h"

#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/formatsettings.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QTimer>

#include <memory>

// Blanks only, because SecretLines trims the text to find out whether a password was typed. A
// placeholder with visible characters would be encrypted and treated as a new password.
const QString TfrmUser::PasswordPlaceholder = QString(10, u' ');

TfrmUser::TfrmUser(TfrmObject* AOwner)
    : TqoRoleEditor(AOwner, true, QStringLiteral("USER"), 40200, QSize(800, 511)) {
  setObjectName(QStringLiteral("frmUser"));
  // Needs pnlTop and its layout, so both must exist once the base constructor is done.
  CreateUserPanel();
}

void TfrmUser::CreateUserPanel() {
  // The connections below capture this lambda by value, since the local is gone by the time a
  // signal fires.
  const auto changed = [this] { RunGuarded([this] { OnChange(); }); };
  pnlUser = new QWidget(pnlTop);
  pnlUser->setObjectName(QStringLiteral("pnlUser"));
  const auto label = [this](const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), pnlUser);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  const auto password = [this, changed](const char* name) {
    auto* edit = new TqoStrEdit(pnlUser);
    edit->setObjectName(QLatin1String(name));
    edit->SetPasswordChar(u'*');
    // A password keeps the case it is typed in, whatever the name case of the window: letters
    // changed behind the mask would set a password nobody typed.
    edit->SetCharCase(ecNormal);
    edit->setFixedWidth(120);
    // textChanged also fires when code sets a different text, so filling the edits runs OnChange
    // as well as typing does.
    connect(edit, &QLineEdit::textChanged, this, [changed](const QString&) { changed(); });
    return edit;
  };
  txtPassword1 = password("txtPassword1");
  txtPassword2 = password("txtPassword2");
  chkPass = new TqoCheckBox(QStringLiteral("パスワード有効期限"), pnlUser);
  chkPass->setObjectName(QStringLiteral("chkPass"));
  connect(chkPass, &TqoCheckBox::Click, this, Guarded([this] { chkPassClick(); }));
  dtpLapseDate = new QDateEdit(pnlUser);
  dtpLapseDate->setObjectName(QStringLiteral("dtpLapseDate"));
  dtpLapseDate->setDisplayFormat(FormatSettings.ShortDateFormat);
  dtpLapseDate->setCalendarPopup(true);
  dtpLapseTime = new QTimeEdit(pnlUser);
  dtpLapseTime->setObjectName(QStringLiteral("dtpLapseTime"));
  dtpLapseTime->setDisplayFormat(FormatSettings.LongTimeFormat);
  connect(dtpLapseDate, &QDateEdit::dateChanged, this, [changed](QDate) { changed(); });
  connect(dtpLapseTime, &QTimeEdit::timeChanged, this, [changed](QTime) { changed(); });
  txtConRest = new TqoNumEdit(pnlUser);
  txtConRest->setObjectName(QStringLiteral("txtConRest"));
  // The minus sign is needed for -1, PostgreSQL's value for no limit and the one Create fills in.
  txtConRest->SetAllowMinus(true);
  txtConRest->setFixedWidth(60);
  connect(txtConRest, &QLineEdit::textChanged, this, [changed](const QString&) { changed(); });

  auto* grid = new QGridLayout(pnlUser);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(3);
  grid->addWidget(label("lblPassword1", "パスワード"), 0, 0);
  grid->addWidget(txtPassword1, 0, 1);
  grid->addWidget(label("lblPassword2", "(確認入力)"), 0, 2);
  grid->addWidget(txtPassword2, 0, 3);
  grid->addWidget(chkPass, 1, 0, 1, 2);
  grid->addWidget(label("lblLapse", "アカウント失効"), 2, 0);
  auto* expiry = new QHBoxLayout;
  expiry->setSpacing(2);
  expiry->addWidget(dtpLapseDate);
  expiry->addWidget(dtpLapseTime);
  expiry->addStretch(1);
  grid->addLayout(expiry, 2, 1, 1, 3);
  grid->addWidget(label("lblConRest", "接続制限数"), 1, 2);
  grid->addWidget(txtConRest, 1, 3, Qt::AlignLeft);
  // Index 0 puts the panel leftmost. The cast is unchecked, so pnlTop must carry a QHBoxLayout.
  static_cast<QHBoxLayout*>(pnlTop->layout())->insertWidget(0, pnlUser);
}

TfrmUser* TfrmUser::Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode) {
  AbortIfWindowOpen<TfrmUser>(ObjectCaption(AOwner, QStringLiteral("USER"), ObjectName));
  // The pointer owns the form until release() at the end, so an exception in any step between
  // destroys the half-prepared window.
  std::unique_ptr<TfrmUser> form(new TfrmUser(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetObjType(ot::User2);
  form->InitQueries(QString());
  form->txtName->setText(ObjectName);
  // Starting values for the edits: the pickers stand at the current moment and the limit at -1.
  const QDateTime now = QDateTime::currentDateTime();
  form->dtpLapseDate->setDate(now.date());
  form->dtpLapseTime->setTime(now.time());
  form->txtConRest->setText(QStringLiteral("-1"));
  form->ApplyServerVisibility();
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  form->Show();
  return form.release();
}

void TfrmUser::GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream) {
  std::unique_ptr<TfrmUser> form(new TfrmUser(AOwner));
  form->InitForm();
  form->SetObjType(ot::User2);
  form->InitQueries(QString());
  form->txtName->setText(ObjectName);
  // With smText, TextOptionsOf yields script options, and SetLoginUserRights aborts without a
  // message box if it finds no row.
  form->SourceMode = smText;
  form->ApplyServerVisibility();
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  WriteScript(form->SourceLines(), Stream);
  // A run that succeeds also ends in Abort instead of a plain return, so a caller must not take
  // the abort for a failure; the script is in Stream by then.
  Abort();
}

// ---- Reading ----

void TfrmUser::ReadLoginValues(const TRoleFacts& Facts) {
  // Both edits get the same text, so the comparison in CheckDefineInput holds while neither is
  // touched.
  txtPassword1->setText(PasswordPlaceholder);
  txtPassword2->setText(PasswordPlaceholder);
  // The pickers have no empty state. They get the current moment first, which is what they keep
  // when the function returns early for a user without expiry.
  const QDateTime now = QDateTime::currentDateTime();
  dtpLapseDate->setDate(now.date());
  dtpLapseTime->setTime(now.time());
  txtConRest->setText(Facts.ConnectionLimit);
  // The validity as the session's time zone shows it: "yyyy-MM-dd HH:mm:ss.zzzzzz +hh:mm".
  const QString date = Facts.ValidUntil.left(10);
  // Takes fixed positions: "9999-12-31 23:59:59+09" gives "9999-12-31" from the first ten
  // characters and "23:59:59" from the eight after the blank. A fraction and the zone offset are
  // dropped.
  const QString time = Facts.ValidUntil.mid(11, 8);
  const bool finite =
      !Facts.ValidUntil.isEmpty() && !Facts.ValidUntil.endsWith(QLatin1String("infinity"));
  // The last second of the year 9999 counts as no expiry too, so the box stays unchecked for it
  // just as for an empty or infinite value.
  const bool expires =
      finite && !(date == QLatin1String("9999-12-31") && time == QLatin1String("23:59:59"));
  chkPass->setChecked(expires);
  if (!expires) return;
  const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
  const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
  // Both parts are tested before either picker is set. Without the tests an unreadable value would
  // leave the current moment standing as if it were the user's expiry.
  if (!d.isValid()) throw Exception(QStringLiteral("'%1' は有効な日付ではありません。").arg(date));
  if (!t.isValid()) throw Exception(QStringLiteral("'%1' は有効な時刻ではありません。").arg(time));
  dtpLapseDate->setDate(d);
  dtpLapseTime->setTime(t);
}

// The edits and the check box keep their own baseline through Save(). The pickers are plain Qt
// widgets without one, so their values go into two fields that LoginValues compares.
void TfrmUser::SaveLoginValues() {
  txtPassword1->Save();
  txtPassword2->Save();
  chkPass->Save();
  dtLapseDate = dtpLapseDate->date();
  tiLapseTime = dtpLapseTime->time();
  txtConRest->Save();
}

void TfrmUser::SetLoginUserRights() {
  // Cleared first, so that a query that fails or finds no row leaves no rights from an earlier
  // call behind.
  G_SuperUser = false;
  G_CreateRole = false;
  G_Catupdate = false;
  // The rights are those of the connected user, not of the user shown in the window.
  const QString loginUser = OwnerForm()->dbsMain->Params.Values(QStringLiteral("User_Name"));
  {
    // Closes the query when the block is left, also through Abort or an exception.
    TQueryCloser closer(qryUser);
    qryUser->ParamByName(QStringLiteral("USERNAME")).SetAsString(loginUser);
    qryUser->Open();
    if (qryUser->Eof()) {
      if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("ログインユーザーの権限を読み込めませんでした。"),
                       MB_ICONERROR);
      Abort();
    }
    // Columns are taken by position, so the select list of qryUser must keep its order. Only the
    // exact text "True" grants a right.
    G_CreateRole = qryUser->Fields()[2]->AsString() == QLatin1String("True");
    G_SuperUser = qryUser->Fields()[4]->AsString() == QLatin1String("True");
    G_Catupdate = qryUser->Fields()[5]->AsString() == QLatin1String("True");
  }
  const bool manages = G_CreateRole || G_SuperUser;
  // A user may change his own password.
  const bool ownPassword = manages || txtName->text() == loginUser;
  txtPassword1->setEnabled(ownPassword);
  txtPassword2->setEnabled(ownPassword);
  chkPass->setEnabled(manages);
  txtConRest->setEnabled(manages);
  // The pickers also follow the check box, so chkPass must already hold the value read for this
  // user; later clicks are handled by chkPassClick.
  dtpLapseDate->setEnabled(manages && chkPass->isChecked());
  dtpLapseTime->setEnabled(manages && chkPass->isChecked());
  EnableAttributeBoxes();
}

// No test of the rights is needed: SetLoginUserRights disables the box for a user who may not
// manage roles, so he cannot click it.
void TfrmUser::chkPassClick() {
  dtpLapseDate->setEnabled(chkPass->isChecked());
  dtpLapseTime->setEnabled(chkPass->isChecked());
  OnChange();
}

// ---- DDL ----

std::optional<TUserLoginValues> TfrmUser::LoginValues() const {
  TUserLoginValues v;
  v.Password = txtPassword1->text();
  // Looking at the first edit is enough, as CheckDefineInput refuses two passwords that differ.
  v.PasswordChanged = txtPassword1->IsChanged();
  v.Expires = chkPass->isChecked();
  v.ExpiresChanged = chkPass->IsChanged();
  // The date and time are compared with the values saved by SaveLoginValues, independently of the
  // check box, which has its own flag.
  v.ExpiryValueChanged = dtpLapseDate->date() != dtLapseDate || dtpLapseTime->time() != tiLapseTime;
  // The server reads the literal under its own date style: only the ISO order is read the same
  // way whatever the run-time date format and the server's DateStyle are.
  v.ExpiryText = dtpLapseDate->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                 dtpLapseTime->time().toString(QStringLiteral("HH:mm:ss"));
  v.ConnectionLimit = txtConRest->text();
  v.ConnectionLimitChanged = txtConRest->IsChanged();
  v.ReadValidUntil = FFacts.ValidUntil;
  v.Existing = !IsNew();
  return v;
}

void TfrmUser::CheckDefineInput() {
  // Shows the message, then aborts, so the first rule broken ends the whole check. The focus moves
  // only to an enabled edit, since SetLoginUserRights may have disabled it.
  const auto refuse = [](const char* message, QWidget* focus) {
    ShowMessageBox(QString::fromUtf8(message), MB_ICONWARNING);
    if (focus && focus->isEnabled()) focus->setFocus();
    Abort();
  };
  const bool changed1 = txtPassword1->IsChanged();
  const bool changed2 = txtPassword2->IsChanged();
  // A new user needs a password. For an existing one the change flag matters, because the
  // untouched placeholder also reads as empty and must pass.
  if (txtPassword1->IsNull() && (IsNew() || changed1))
    refuse("パスワードを入力して下さい。", txtPassword1);
  if (txtPassword2->IsNull() && (IsNew() || changed2))
    refuse("パスワードを入力して下さい。", txtPassword2);
  // If only the first edit of an existing user is retyped, changed1 is true and the second still
  // holds the placeholder, so the texts differ and the input is refused.
  if (txtPassword1->text() != txtPassword2->text() && (IsNew() || changed1 || changed2))
    refuse("パスワードが一致しません。", txtPassword2);
  // A lone minus sign is completed to -1 rather than refused.
  if (txtConRest->text().trimmed() == QLatin1String("-")) txtConRest->setText(QStringLiteral("-1"));
  if (txtConRest->text().contains(u'.')) refuse("接続制限数は整数を入力して下さい。", txtConRest);
}

bool TfrmUser::CheckLines(const QStringList& Lines) {
  if (!SourceActive()) return true;
  for (const QString& line : SourceLines()) {
    if (!line.contains(QLatin1String("PASSWORD"))) continue;
    // Nothing remains only when the keyword stands without its literal: "PASSWORD" alone is
    // reported, while "PASSWORD 'x'" leaves 'x' and passes.
    if (!QString(line).remove(QStringLiteral("PASSWORD")).trimmed().isEmpty()) continue;
    ShowMessageBox(QStringLiteral("パスワード（PASSWORD句）を入力してください。"), MB_ICONWARNING);
    ShowDefine();
    return false;
  }
  return true;
}

QList<TqoObjectEditor::TSecretLine> TfrmUser::SecretLines() const {
  // A typed password never shows in the preview or the execution log, and never reaches the
  // server either: the statement carries the verifier computed here, which the server stores
  // as it is, instead of a password that its log and statement statistics would keep.
  const QString password = txtPassword1->text();
  // The untouched placeholder ends here too, so an unchanged password adds no secret.
  if (password.trimmed().isEmpty()) return {};
  const QString verifier = OwnerForm()->dbsMain->EncryptPassword(password, txtName->text());
  // ExecuteChange compares whole lines, so the DDL must hold this clause on a line of its own,
  // quoted the same way. Otherwise it would be neither masked nor replaced by the verifier.
  return {{QStringLiteral("PASSWORD ") + QuoteLiteral(verifier),
           QStringLiteral("PASSWORD '********'"),
           QStringLiteral("PASSWORD ") + QuoteLiteral(password)}};
}

// The second button, No, is the default, so pressing Enter by habit does not delete the user.
bool TfrmUser::ConfirmDelete() {
  return ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {}) == IDYES;
}

// The filter runs before the edit handles its own FocusIn. The zero timer delays the selection
// until that handling is over, which could otherwise change it again.
bool TfrmUser::eventFilter(QObject* Watched, QEvent* Event) {
  // The placeholder of an existing user's password is taken whole on entering the edit, so
  // that typing replaces it instead of adding to its blanks.
  if (Event->type() == QEvent::FocusIn)
    for (TqoStrEdit* edit : {txtPassword1, txtPassword2})
      if (Watched == edit && edit->text() == PasswordPlaceholder)
        QTimer::singleShot(0, edit, [edit] {
          // Tested again because the text may have changed before the timer fired.
          if (edit->text() == PasswordPlaceholder) edit->selectAll();
        });
  return TqoRoleEditor::eventFilter(Watched, Event);
}
