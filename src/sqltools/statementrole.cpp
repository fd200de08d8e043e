/*
 * Tells whether a statement was recorded under the session's own user, and words the question and
 * the label for one that was not. StatementRoleOf asks the server and fills the role, and Bind
 * stores it together with the text. From then on each text change runs Update, which shows or
 * hides the label by what Role() answers. ConfirmStatementRole remembers no answer, and the label
 * takes its past wording only through a separate call of MarkRan.
 */
#include "sqltools/statementrole.h"

#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_dialogs.h"

#include <QLabel>
#include <QScopeGuard>

namespace sqltools {

namespace {

// Who recorded the text, in the user's words.
QString RecordedBy(const TStatementRole& Role) {
  return Role.Name.isEmpty() ? QStringLiteral("削除されたロール")
                             : QStringLiteral("ロール「") + Role.Name + u'」';
}

// Whose rights the text runs with.
QString YourRights(const TStatementRole& Role) {
  return QStringLiteral("あなたの権限で、ユーザー「") + Role.SessionUser + u'」' +
         (Role.SessionSuperuser ? QStringLiteral("（スーパーユーザー）") : QString());
}

}  // namespace

TStatementRole StatementRoleOf(TFDConnection* Db, const QString& RoleName) {
  TStatementRole role;
  role.Name = RoleName;
  // The session's user, not the role it may have taken: RESET ROLE goes back to it.
  TFDQuery query;
  query.SetConnection(Db);
  // The operator is named with its schema so that the session's search_path cannot put another =
  // in its place.
  query.SQL.SetText(
      QStringLiteral("SELECT SESSION_USER, s.rolsuper FROM pg_catalog.pg_roles s"
                     " WHERE s.rolname OPERATOR(pg_catalog.=) SESSION_USER"));
  query.Open();
  const auto close = qScopeGuard([&] { query.Close(); });
  if (!query.Eof()) {
    role.SessionUser = query.Fields()[0]->AsString();
    role.SessionSuperuser = query.Fields()[1]->AsBoolean();
  }
  // Without the first test, an unknown role and a missing row would compare as two empty names and
  // pass for the user's own text.
  role.Own = !RoleName.isEmpty() && RoleName == role.SessionUser;
  return role;
}

bool ConfirmStatementRole(const TStatementRole& Role) {
  if (!Role.Foreign()) return true;
  return ShowMessageBox(RecordedBy(Role) +
                            QStringLiteral("が実行した SQL です。\r\n"
                                           "このロールの権限ではなく、") +
                            YourRights(Role) +
                            QStringLiteral("として実行されます。\r\n"
                                           "実行計画の取得や解析だけでも、"
                                           "この SQL が呼び出す関数は実行されます。\r\n"
                                           "実行してもよろしいですか？"),
                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

QString StatementRoleText(const TStatementRole& Role, bool Ran) {
  if (!Role.Foreign()) return QString();
  if (Ran)
    return RecordedBy(Role) + QStringLiteral("が実行した SQL を、") + YourRights(Role) +
           QStringLiteral("として実行しました。");
  return RecordedBy(Role) + QStringLiteral("が実行した SQL です。実行・実行計画・解析は、") +
         YourRights(Role) + QStringLiteral("として行われます。");
}

TStatementRoleBinding::TStatementRoleBinding(TqoMemo* Editor, QLabel* Label)
    : QObject(Editor), FEditor(Editor), FLabel(Label) {
  FLabel->setTextFormat(Qt::PlainText);
  FLabel->hide();
  connect(Editor, &QsciScintilla::textChanged, this, [this] { Update(); });
}

void TStatementRoleBinding::Bind(const QString& Text, const TStatementRole& Role) {
  // Set before the text, because SetText can fire textChanged and with it Update.
  FRole = Role;
  FRan = false;
  FEditor->Lines().SetText(Text);
  // Read back instead of copied from Text, since Role() compares with what the editor returns. An
  // Update fired during SetText still saw the old FText, hence the further call below.
  FText = FEditor->Lines().Text();
  Update();
}

TStatementRole TStatementRoleBinding::Role() const {
  // The text alone decides: an edit makes it the user's, and undoing that edit brings the recorded
  // role back.
  if (!FEditor || FText.isEmpty() || FEditor->Lines().Text() != FText) return OwnStatementRole();
  return FRole;
}

void TStatementRoleBinding::MarkRan() {
  if (!Role().Foreign()) return;
  // Stays set until the next Bind, so the past wording also returns when an edit is undone.
  FRan = true;
  Update();
}

void TStatementRoleBinding::Update() {
  // The label is not owned here and may be destroyed before the editor.
  if (!FLabel) return;
  const QString text = StatementRoleText(Role(), FRan);
  FLabel->setText(text);
  FLabel->setVisible(!text.isEmpty());
}

}  // namespace sqltools
