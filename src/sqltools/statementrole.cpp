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

// A statement of the program's on Db with its values bound, its rows read and let go.
QString Scalar(TFDConnection* Db, const QString& Sql, const QStringList& Values) {
  TFDQuery query;
  query.SetConnection(Db);
  query.SQL.SetText(Sql);
  for (int i = 0; i < Values.size(); ++i) query.Params()[i].SetAsString(Values[i]);
  query.Open();
  const auto close = qScopeGuard([&] { query.Close(); });
  return query.Eof() ? QString() : query.Fields()[0]->AsString();
}

}  // namespace

TStatementRole StatementRoleOf(TFDConnection* Db, const QString& RoleName) {
  TStatementRole role;
  role.Name = RoleName;
  if (RoleName.isEmpty()) {
    role.Own = false;
    return role;
  }
  // Whether the role is the session's own, and whether the session may take it: a member of
  // it (a superuser is a member of every role); from PostgreSQL 16 a membership may withhold
  // SET.
  const QString state =
      Scalar(Db,
             QStringLiteral(
                 "SELECT CASE WHEN r.rolname OPERATOR(pg_catalog.=) CURRENT_USER THEN 'own'"
                 " WHEN pg_catalog.pg_has_role(r.oid, CASE WHEN pg_catalog.current_setting("
                 "'server_version_num')::pg_catalog.int4 OPERATOR(pg_catalog.>=) 160000"
                 "::pg_catalog.int4 THEN 'SET' ELSE 'MEMBER' END) THEN 'settable' ELSE 'other' END"
                 " FROM pg_catalog.pg_roles r WHERE r.rolname OPERATOR(pg_catalog.=) :ROLE"
                 "::pg_catalog.name"),
             {RoleName});
  role.Own = state == QLatin1String("own");
  role.Settable = state == QLatin1String("settable");
  return role;
}

bool ConfirmStatementRole(const TStatementRole& Role) {
  if (!Role.Foreign() || Role.Settable) return true;
  const QString who = Role.Name.isEmpty() ? QStringLiteral("削除されたロール")
                                          : QStringLiteral("ロール「") + Role.Name + u'」';
  return ShowMessageBox(who + QStringLiteral("が実行した SQL です。\r\n"
                                             "このロールの権限では実行できない為、"
                                             "あなたの権限で実行されます。\r\n"
                                             "実行してもよろしいですか？"),
                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

QString StatementRoleText(const TStatementRole& Role) {
  if (!Role.Foreign()) return QString();
  if (Role.Settable)
    return QStringLiteral("ロール「") + Role.Name +
           QStringLiteral("」が実行した SQL です。このロールの権限で実行します。");
  return QStringLiteral("他のロールが実行した SQL です。あなたの権限で実行します。");
}

void TakeStatementRole(TFDConnection* Db, const TStatementRole& Role) {
  if (!Role.Foreign()) return;
  // Set for the transaction (or savepoint) alone: its end takes both back.
  Scalar(Db, QStringLiteral("SELECT pg_catalog.set_config('transaction_read_only', 'on', true)"),
         {});
  if (Role.Settable)
    Scalar(Db, QStringLiteral("SELECT pg_catalog.set_config('role', :ROLE, true)"), {Role.Name});
}

void RunWithStatementRole(TFDConnection* Db, const TStatementRole& Role,
                          const std::function<void()>& Work) {
  if (!Role.Foreign()) {
    Work();
    return;
  }
  Db->StartTransaction();
  const auto rollback = qScopeGuard([Db] {
    try {
      Db->Rollback();
    } catch (const std::exception&) {
      // The connection is gone; the statement's own error says more.
    }
  });
  TakeStatementRole(Db, Role);
  Work();
}

TStatementRoleBinding::TStatementRoleBinding(TqoMemo* Editor, QLabel* Label)
    : QObject(Editor), FEditor(Editor), FLabel(Label) {
  FLabel->setTextFormat(Qt::PlainText);
  FLabel->hide();
  connect(Editor, &QsciScintilla::textChanged, this, [this] { Update(); });
}

void TStatementRoleBinding::Bind(const QString& Text, const TStatementRole& Role) {
  FRole = Role;
  FEditor->Lines().SetText(Text);
  FText = FEditor->Lines().Text();
  Update();
}

TStatementRole TStatementRoleBinding::Role() const {
  if (!FEditor || FText.isEmpty() || FEditor->Lines().Text() != FText) return OwnStatementRole();
  return FRole;
}

void TStatementRoleBinding::Update() {
  if (!FLabel) return;
  const QString text = StatementRoleText(Role());
  FLabel->setText(text);
  FLabel->setVisible(!text.isEmpty());
}

}  // namespace sqltools
