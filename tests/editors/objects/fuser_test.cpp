// The user editor against the test server: password, validity and connection limit read, checked,
// turned into statements and run; the rights of a log-in user who manages no roles; scripts
// without passwords.
#include "editors/objects/fuser.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/formatsettings.h"
#include "security_fixture.h"
#include "support/prompts.h"
#include "workspace/fddlpreview.h"

#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>

namespace {

using tvxtest::ScriptedPrompts;

class UserEditor : public tvxtest::SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (HasFailure()) return;
    u = roleName("u");
    endless = roleName("endless");
    group = roleName("g");
    tvxtest::PgConn(tvxtest::serverConnInfo())
        .exec("CREATE ROLE " + s(u) +
              " LOGIN PASSWORD 'old_pw' VALID UNTIL '2031-05-06 07:08:09' CONNECTION LIMIT 4;"
              " CREATE ROLE " +
              s(endless) + " LOGIN VALID UNTIL '9999-12-31 23:59:59'; CREATE ROLE " + s(group) +
              "; GRANT " + s(group) + " TO " + s(u) + "; GRANT " + s(endless) + " TO " + s(u));
  }

  TfrmUser* open(TfrmObject* owner, const QString& name, TOpenMode mode = omDefine) {
    return TfrmUser::Create(owner, name, mode);
  }

  // Compiles as the compile command does with the preview on, which is confirmed; the text the
  // preview showed.
  static QString compileThroughPreview(TfrmUser* form) {
    AppOption.ShowDDL = true;
    QString previewed;
    tvxtest::whenModal([&](QWidget* dialog) {
      auto* preview = qobject_cast<TfrmDDLPreview*>(dialog);
      ASSERT_NE(preview, nullptr);
      previewed = preview->txtLog->Lines().Text();
      preview->btnOK->click();
    });
    ScriptedPrompts none;
    form->actCompile->trigger();
    return previewed;
  }

  // Logs on as user with password: false when the server refuses.
  bool logsOn(const QString& user, const QString& password) {
    try {
      tvxtest::PgConn(tvxtest::connInfoFor(db->name(), s(user), s(password)));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  QString u, endless, group;
};

TEST_F(UserEditor, ReadsValidityConnectionLimitAndMembershipsButNoPassword) {
  TfrmUser* form = open(window, u);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "USER - " + u + " @ " + database() + "/" + host() + ":" + port());
  EXPECT_EQ(form->txtPassword1->text(), TfrmUser::PasswordPlaceholder);
  EXPECT_TRUE(form->txtPassword1->IsNull());
  EXPECT_EQ(form->txtPassword1->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form->chkPass->isChecked());
  EXPECT_EQ(form->dtpLapseDate->date(), QDate(2031, 5, 6));
  EXPECT_EQ(form->dtpLapseTime->time(), QTime(7, 8, 9));
  EXPECT_TRUE(form->dtpLapseDate->isEnabled());
  EXPECT_EQ(form->txtConRest->text(), "4");
  EXPECT_TRUE(form->chkSucParRole->isChecked());
  // Memberships in group roles only; every group role is offered.
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, group)), "x-");
  EXPECT_EQ(lineOf(form->chkRole, endless), -1);
  EXPECT_NE(lineOf(form->chkRole, "pg_monitor"), -1);
  EXPECT_TRUE(form->GetSourceAlter().isEmpty());
  form->MdiWindow()->resize(960, 560);
  shot(form, "user");

  // The end of time counts as no expiry.
  TfrmUser* other = open(window, endless);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->chkPass->isChecked());
  EXPECT_FALSE(other->dtpLapseDate->isEnabled());
  EXPECT_EQ(other->txtConRest->text(), "-1");
}

TEST_F(UserEditor, NewUserNeedsThePasswordTwiceAndLogsOnWithIt) {
  TfrmUser* form = open(window, QString());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "USER - 新規");
  const QString name = roleName("new");
  form->txtName->setText(name);
  const auto refused = [&](const char* message, QWidget* focus) {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, QString::fromUtf8(message));
    EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
    EXPECT_EQ(form->focusWidget(), focus);
  };
  refused("パスワードを入力して下さい。", form->txtPassword1);
  // Passwords keep their case and any character.
  QTest::keyClicks(form->txtPassword1, "Se'cret");
  EXPECT_EQ(form->txtPassword1->text(), "Se'cret");
  refused("パスワードを入力して下さい。", form->txtPassword2);
  QTest::keyClicks(form->txtPassword2, "Se'cre");
  refused("パスワードが一致しません。", form->txtPassword2);
  QTest::keyClicks(form->txtPassword2, "t");

  EXPECT_EQ(form->GetSourceCreate(),
            (QStringList{"CREATE USER " + name, "NOSUPERUSER", "NOCREATEDB", "NOCREATEROLE",
                         "NOINHERIT", "NOREPLICATION", "PASSWORD 'Se''cret'",
                         "VALID UNTIL 'infinity'", "CONNECTION LIMIT -1", ";"}));
  clickBox(form->chkRole, lineOf(form->chkRole, group), false);
  // The preview (and the execution log) show the statement with the password masked; the
  // statement that runs carries its verifier.
  const QString previewed = compileThroughPreview(form);
  EXPECT_TRUE(previewed.contains("\nPASSWORD '********'\n")) << s(previewed);
  EXPECT_FALSE(previewed.contains("cret")) << s(previewed);
  EXPECT_TRUE(logsOn(name, "Se'cret"));
  EXPECT_EQ(scalar("SELECT pg_has_role('" + s(name) + "', '" + s(group) + "', 'MEMBER')"), "t");
  // An existing user's window never shows the password again.
  EXPECT_EQ(form->txtPassword1->text(), TfrmUser::PasswordPlaceholder);
  EXPECT_EQ(form->windowTitle().left(7 + name.size()), "USER - " + name);
}

TEST_F(UserEditor, ChangedLoginValuesGiveTheirClauses) {
  TfrmUser* form = open(window, u);
  ASSERT_NE(form, nullptr);
  const QString U = u;
  const struct {
    const char* what;
    std::function<void()> change;
    QStringList lines;
  } cases[] = {
      {"password edits left alone", [] {}, {}},
      {"new password typed twice",
       [&] {
         form->txtPassword1->setText("n3w");
         form->txtPassword2->setText("n3w");
       },
       {"ALTER USER " + U, "PASSWORD 'n3w'", ";"}},
      {"expiry cleared",
       [&] { form->chkPass->click(); },
       {"ALTER USER " + U, "VALID UNTIL 'infinity'", ";"}},
      {"expiry date moved",
       [&] { form->dtpLapseDate->setDate(QDate(2031, 5, 7)); },
       {"ALTER USER " + U, "VALID UNTIL '2031-05-07 07:08:09'", ";"}},
      {"connection limit emptied",
       [&] { form->txtConRest->clear(); },
       {"ALTER USER " + U, "CONNECTION LIMIT -1", ";"}},
      {"attribute and limit in one statement",
       [&] {
         form->chkCreateDB->click();
         form->txtConRest->setText("9");
       },
       {"ALTER USER " + U, "CREATEDB", "CONNECTION LIMIT 9", ";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->ShowDefine();
    c.change();
    EXPECT_EQ(form->GetSourceAlter(), c.lines);
  }

  // Refused input: one password edit changed; a connection limit that is no integer.
  form->ShowDefine();
  form->txtPassword1->setText("lonely");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    EXPECT_EQ(prompts.asked().value(0).Text, "パスワードが一致しません。");
  }
  form->ShowDefine();
  form->txtConRest->setText("1.5");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    EXPECT_EQ(prompts.asked().value(0).Text, "接続制限数は整数を入力して下さい。");
  }

  // A lone "-" is compiled as -1; with a new password and without expiry, all on the server.
  form->ShowDefine();
  form->txtConRest->setText("-");
  form->txtPassword1->setText("N3w_pw");
  form->txtPassword2->setText("N3w_pw");
  form->chkPass->click();
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  EXPECT_EQ(scalar("SELECT rolconnlimit || ' ' || rolvaliduntil FROM pg_roles WHERE rolname = '" +
                   s(u) + "'"),
            "-1 infinity");
  EXPECT_TRUE(logsOn(u, "N3w_pw"));
  EXPECT_FALSE(logsOn(u, "old_pw"));
  EXPECT_FALSE(form->chkPass->isChecked());
  EXPECT_EQ(form->txtConRest->text(), "-1");
}

TEST_F(UserEditor, ALogInUserWhoManagesNoRolesMayChangeOnlyHisOwnPassword) {
  // tvx_alice has neither CREATEROLE nor superuser.
  TfrmObject* alice =
      new TfrmObject(main.get(), host(), port(), database(), QString(), "tvx_alice", "alice_pw");
  TfrmUser* own = open(alice, "tvx_alice");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->txtPassword1->isEnabled());
  EXPECT_TRUE(own->txtPassword2->isEnabled());
  for (QWidget* control : std::initializer_list<QWidget*>{
           own->chkPass, own->txtConRest, own->dtpLapseDate, own->chkSuperUser, own->chkCreateDB,
           own->chkCreateRole, own->chkSucParRole, own->chkReplication})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  // The membership and schema lists stay usable.
  EXPECT_TRUE(own->chkRole->isEnabled());

  TfrmUser* other = open(alice, "tvx_bob");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->txtPassword1->isEnabled());
  EXPECT_FALSE(other->txtPassword2->isEnabled());
}

TEST_F(UserEditor, SourceAndScriptHoldNoPasswordAndAnEmptyClauseIsRefused) {
  ScriptedPrompts none;
  // The script is written by a superuser, who may read the stored verifier: it never holds it
  // (nor any PASSWORD clause), since whoever has the file could log on with it. The expiry is
  // written with its offset from UTC, so a replay in another time zone keeps the instant.
  ASSERT_EQ(scalar("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), "t");
  ASSERT_EQ(scalar("SELECT rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname = '" +
                   s(u) + "'"),
            "t");
  const QString expiry = QString::fromStdString(
      scalar("SELECT to_char(rolvaliduntil, 'YYYY-MM-DD HH24:MI:SS.US TZH:TZM') FROM pg_roles "
             "WHERE rolname = '" +
             s(u) + "'"));
  const QString text = script(ot::User, u);
  EXPECT_EQ(text, "CREATE USER " + u +
                      "\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\nNOREPLICATION\n"
                      "VALID UNTIL '" +
                      expiry + "'\nCONNECTION LIMIT 4\n;\nGRANT " + group + " TO " + u +
                      "\n;\n"
                      // Its membership in a log-in role, which the editor's list does not show,
                      // made again once that role is there.
                      "DO 'BEGIN IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ''" +
                      endless + "'') THEN GRANT " + endless + " TO " + u + "; END IF; END'\n;\n");

  TfrmUser* form = open(window, u, omSource);
  ASSERT_NE(form, nullptr);
  const QString created = form->txtSource->Lines().Text();
  EXPECT_FALSE(created.contains("PASSWORD"));
  form->txtSource->Lines().SetText("CREATE USER " + u + "\nPASSWORD\n;");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->Compile(nullptr);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "パスワード（PASSWORD句）を入力してください。");
  // Nothing ran; the source shows the user's text again.
  EXPECT_EQ(form->txtSource->Lines().Text(), created);
  EXPECT_TRUE(logsOn(u, "old_pw"));
  EXPECT_FALSE(form->Modified());
}

TEST_F(UserEditor, CompilingTheSourceOfAnExistingUserAltersItAndKeepsWhatTheTextLacks) {
  tvxtest::PgConn(tvxtest::serverConnInfo())
      .exec("COMMENT ON ROLE " + s(u) + " IS 'ユーザー''s'; ALTER ROLE " + s(u) +
            " SET work_mem = '16MB'");
  const auto state = [&] {
    return scalar(
        "SELECT concat_ws('|', rolconnlimit, rolvaliduntil, "
        "shobj_description(oid, 'pg_authid'), (SELECT array_agg(m.roleid::regrole "
        "ORDER BY m.roleid::regrole::text) FROM pg_auth_members m WHERE m.member = r.oid), (SELECT "
        "setconfig "
        "FROM pg_db_role_setting WHERE setrole = r.oid)) FROM pg_roles r WHERE rolname = '" +
        s(u) + "'");
  };
  const std::string before = state();
  // The unchanged text, then one with a new connection limit: the user stays, with its
  // password, memberships, comment and settings, which the source page does not show.
  TfrmUser* form = open(window, u, omSource);
  ASSERT_NE(form, nullptr);
  for (const auto& [from, to] :
       {std::pair<QString, QString>{"", ""},
        std::pair<QString, QString>{"CONNECTION LIMIT 4", "CONNECTION LIMIT 7"}}) {
    QString text = form->txtSource->Lines().Text();
    if (!from.isEmpty()) {
      ASSERT_TRUE(text.contains(from)) << s(text);
      text.replace(from, to);
      form->txtSource->Lines().SetText(text);
    }
    {
      ScriptedPrompts none;
      form->Compile(nullptr);
    }
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(logsOn(u, "old_pw"));
    std::string expected = before;
    if (!from.isEmpty()) expected.replace(0, 1, "7");
    EXPECT_EQ(state(), expected);
  }
}

// A new password typed in the window reaches the server only as the verifier the client
// computed, as psql's \password sends it: neither the server's log (every statement of the
// window's session logged) nor the statement statistics ever hold the password.
TEST_F(UserEditor, ANewPasswordReachesTheServerOnlyAsItsVerifier) {
  sql("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
  const std::string log = scalar("SELECT current_setting('data_directory') || '/../server.log'");
  const std::string logStart = scalar("SELECT size FROM pg_stat_file('" + log + "')");
  // A password no other test uses, with a quote the literal must double; it is looked for by
  // the part after the quote, which a literal of it holds as it stands.
  const QString tail = QString::number(::getpid()) + "_Secret";
  const QString password = "Tvx'" + tail;
  const std::string hex = QByteArray(tail.toUtf8()).toHex().toStdString();
  const auto holds = [&](const std::string& text) {
    return "strpos(" + text + ", convert_from(decode('" + hex + "', 'hex'), 'UTF8')) > 0";
  };

  TfrmUser* form = open(window, u);
  ASSERT_NE(form, nullptr);
  window->dbsMain->ExecSQL("SET log_statement = 'all'");
  form->txtPassword1->setText(password);
  form->txtPassword2->setText(password);
  const QString previewed = compileThroughPreview(form);
  EXPECT_TRUE(previewed.startsWith("ALTER USER " + u + "\nPASSWORD '********'\n;")) << s(previewed);
  EXPECT_TRUE(logsOn(u, password));
  EXPECT_FALSE(logsOn(u, "old_pw"));

  const std::string verifier =
      scalar("SELECT rolpassword FROM pg_authid WHERE rolname = '" + s(u) + "'");
  const std::string logged =
      scalar("SELECT pg_read_file('" + log + "', " + logStart + ", 10000000)");
  // The session's statements are in the log: the one that set the password with its verifier.
  EXPECT_NE(logged.find("PASSWORD '" + verifier + "'"), std::string::npos)
      << logged.substr(logged.size() > 3000 ? logged.size() - 3000 : 0);
  EXPECT_EQ(scalar("SELECT " + holds("pg_read_file('" + log + "', " + logStart + ", 10000000)")),
            "f");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_statements WHERE " + holds("query")), "0");
}

// The lines deleted from a user's source text are taken back by the compile, while the user
// keeps his password, which the text never shows.
TEST_F(UserEditor, LinesDeletedFromTheSourceAreTakenBackAndThePasswordStays) {
  sql("COMMENT ON ROLE " + s(u) + " IS 'note'; ALTER ROLE " + s(u) + " SET work_mem = '16MB'");
  TfrmUser* form = open(window, u, omSource);
  ASSERT_NE(form, nullptr);
  QStringList lines = form->txtSource->Lines().Text().split('\n');
  for (const QString& start :
       QStringList{"GRANT " + group + " TO ", "ALTER USER " + u + " SET", "COMMENT ON ROLE"}) {
    const qsizetype at =
        lines.indexOf(QRegularExpression("^" + QRegularExpression::escape(start) + ".*"));
    ASSERT_GE(at, 0) << s(start) << "\n" << s(lines.join('\n'));
    lines.remove(at, 2);  // the statement and its ";" line
  }
  form->txtSource->Lines().SetText(lines.join('\n'));
  {
    ScriptedPrompts none;
    form->actCompile->trigger();
  }
  EXPECT_FALSE(form->Modified());
  const std::string U = s(u);
  EXPECT_EQ(scalar("SELECT pg_has_role('" + U + "', '" + s(group) + "', 'MEMBER')"), "f");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_db_role_setting d JOIN pg_roles r ON r.oid = d.setrole"
                   " WHERE r.rolname = '" +
                   U + "'"),
            "0");
  EXPECT_EQ(scalar("SELECT shobj_description(oid, 'pg_authid') IS NULL FROM pg_roles"
                   " WHERE rolname = '" +
                   U + "'"),
            "t");
  EXPECT_EQ(scalar("SELECT rolconnlimit FROM pg_roles WHERE rolname = '" + U + "'"), "4");
  EXPECT_TRUE(logsOn(u, "old_pw"));
}

TEST_F(UserEditor, DeleteAsksWithoutCheckBoxesAndDropsTheUser) {
  TfrmUser* form = open(window, endless);
  ASSERT_NE(form, nullptr);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Kind, TPromptKind::CheckMessageBox);
  EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + s(endless) + "'"), "0");
}

}  // namespace

namespace {

TEST_F(UserEditor, ExpiryReachesTheServerWhateverTheDateFormatShown) {
  // Day first, as some users set it: the server, reading month first, must still get the day
  // that was picked.
  const TFormatSettings saved = FormatSettings;
  struct TRestore {
    TFormatSettings settings;
    ~TRestore() { FormatSettings = settings; }
  } restore{saved};
  FormatSettings.ShortDateFormat = "dd/MM/yyyy";
  TfrmUser* form = open(window, u);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->dtpLapseDate->text(), "06/05/2031");
  form->dtpLapseDate->setDate(QDate(2031, 5, 7));
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  EXPECT_EQ(scalar("SELECT to_char(rolvaliduntil, 'YYYY-MM-DD HH24:MI:SS') FROM pg_roles"
                   " WHERE rolname = '" +
                   s(u) + "'"),
            "2031-05-07 07:08:09");
}

}  // namespace
