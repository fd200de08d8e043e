// The log-on dialog: the saved connection list in the settings, the checks of "接続", and the
// log-on against the real server from the dialog and from the command line.
#include "workspace/flogon.h"
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/conninfo.h"
#include "platform/db/logonfailure.h"
#include "platform/registry/registry.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_scramble.h"
#include "support/filemodes.h"
#include "support/prompts.h"
#include "support/tempenv.h"
#include "support/tlsserver.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace tvxtest {
namespace {

const QString kDatabaseKey = SettingsKey + "\\DATABASE";

struct Entry {
  QString key, user, host, database, schema, port, password;
};

void storeEntry(const Entry& e) {
  ASSERT_TRUE(AppRegistry->OpenKey(kDatabaseKey + "\\" + e.key, true));
  AppRegistry->WriteString("UserID", e.user);
  AppRegistry->WriteString("Host", e.host);
  AppRegistry->WriteString("Database", e.database);
  AppRegistry->WriteString("Schema", e.schema);
  AppRegistry->WriteString("Port", e.port);
  AppRegistry->WriteString("Password", ScramblePassword(e.password));
  AppRegistry->CloseKey();
}

void storeSort(const QString& sort) {
  ASSERT_TRUE(AppRegistry->OpenKey(kDatabaseKey, true));
  AppRegistry->WriteString("Sort", sort);
  AppRegistry->CloseKey();
}

QString readValue(const QString& key, const QString& name) {
  if (!AppRegistry->OpenKey(key, false)) return "<no key>";
  const QString value = !AppRegistry->ValueExists(name) ? QString("<none>")
                        : AppRegistry->GetDataType(name) == rdInteger
                            ? QString::number(AppRegistry->ReadInteger(name))
                            : AppRegistry->ReadString(name);
  AppRegistry->CloseKey();
  return value;
}

QStringList entryKeys() {
  if (!AppRegistry->OpenKey(kDatabaseKey, false)) return {};
  const QStringList keys = AppRegistry->GetKeyNames();
  AppRegistry->CloseKey();
  return keys;
}

QStringList captions(const TqoListView* list) {
  QStringList out;
  for (int i = 0; i < list->ItemCount(); ++i)
    out << list->Item(i)->Caption() + "@" + list->Item(i)->SubItem(0);
  return out;
}

// Selects one entry, as a click does.
void selectOnly(TqoListView* list, int index) {
  list->clearSelection();
  list->Item(index)->SetSelected(true);
}

void fill(TfrmLogon& dialog, const Entry& e) {
  dialog.txtUserID->setText(e.user);
  dialog.txtHost->setText(e.host);
  dialog.txtDatabase->setText(e.database);
  dialog.txtSchema->setText(e.schema);
  dialog.txtPort->setText(e.port);
  dialog.txtPassword->setText(e.password);
}

TEST(SavedConnectionList, OrderAndNewEntryNames) {
  const struct {
    QStringList sort, keys, order;
  } cases[] = {
      {{"DB001", "DB000"}, {"DB000", "DB001"}, {"DB001", "DB000"}},
      {{"DB009", "DB001"}, {"DB000", "DB001"}, {"DB001", "DB000"}},  // gone; missing at the end
      {{"db001", "DB000", "DB001"}, {"DB000", "DB001"}, {"DB000", "DB001"}},  // twice: last place
      {{}, {"DB002", "DB000"}, {"DB002", "DB000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReconcileSortOrder(c.sort, c.keys), c.order);
  EXPECT_EQ(NewEntryKeyName({}), "DB000");
  EXPECT_EQ(NewEntryKeyName({"DB000", "db002"}), "DB001");
  EXPECT_EQ(NewEntryKeyName({"DB000", "DB001", "DB002"}), "DB003");
}

// The dialog without a server: the list, the matching rules, the checks of "接続".
class LogonDialog : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    storeEntry({"DB000", "alice", "Db1.example", "sales", "", "5432", "alice-pw"});
    storeEntry({"DB001", "bob", "db2", "hr", "staff", "5433", "bob-pw"});
    storeEntry({"DB002", "alice", "db1.example", "sales", "", "5432", "newer-pw"});
    storeSort("DB002\r\nDB009\r\nDB000\r\n");  // DB009 is gone, DB001 is missing
    dialog.emplace(main.get());
  }
  void TearDown() override {
    dialog.reset();
    FrameTest::TearDown();
  }
  std::optional<TfrmLogon> dialog;
};

TEST_F(LogonDialog, ListFollowsTheSavedOrderAndMatchingFindsThePassword) {
  dialog->LoadConnectionList();
  EXPECT_EQ(captions(dialog->lstUserID),
            (QStringList{"alice@db1.example", "alice@Db1.example", "bob@db2"}));
  const TqoListItem* bob = dialog->lstUserID->Item(2);
  // The TLS settings follow the key name (none saved here).
  EXPECT_EQ(bob->SubItems(),
            (QStringList{"db2", "hr", "staff", "5433", "bob-pw", "DB001", "", "", "", ""}));

  const struct {
    const char* what;
    Entry typed;
    const char* password;
  } cases[] = {
      {"host in another case, last match wins",
       {"", "alice", "DB1.EXAMPLE", "sales", "", "5432", ""},
       "alice-pw"},
      {"user in another case", {"", "Alice", "db1.example", "sales", "", "5432", ""}, ""},
      {"other schema", {"", "bob", "db2", "hr", "Staff", "5433", ""}, ""},
      {"a typed password stays", {"", "bob", "db2", "hr", "staff", "5433", "typed"}, "typed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill(*dialog, c.typed);
    dialog->LoadConnectionList();
    EXPECT_EQ(dialog->txtPassword->text(), c.password);
  }

  // Selecting an entry fills the edits.
  selectOnly(dialog->lstUserID, 2);
  EXPECT_EQ(dialog->txtUserID->text(), "bob");
  EXPECT_EQ(dialog->txtHost->text(), "db2");
  EXPECT_EQ(dialog->txtDatabase->text(), "hr");
  EXPECT_EQ(dialog->txtSchema->text(), "staff");
  EXPECT_EQ(dialog->txtPort->text(), "5433");
  EXPECT_EQ(dialog->txtPassword->text(), "bob-pw");
}

TEST_F(LogonDialog, MovingDeletingAndSavingTheList) {
  dialog->LoadConnectionList();
  TqoListView* list = dialog->lstUserID;
  selectOnly(list, 0);
  EXPECT_FALSE(dialog->actUp->isEnabled());
  EXPECT_TRUE(dialog->actDown->isEnabled());
  dialog->actDown->trigger();
  EXPECT_EQ(captions(list), (QStringList{"alice@Db1.example", "alice@db1.example", "bob@db2"}));
  EXPECT_EQ(list->Selected(), list->Item(1));
  selectOnly(list, 2);
  EXPECT_FALSE(dialog->actDown->isEnabled());
  dialog->actUp->trigger();
  EXPECT_EQ(captions(list), (QStringList{"alice@Db1.example", "bob@db2", "alice@db1.example"}));

  // Deleting removes the entry's key at once; the order keeps the name until the next save.
  selectOnly(list, 0);
  dialog->actDel->trigger();
  EXPECT_FALSE(entryKeys().contains("DB000"));
  EXPECT_EQ(readValue(kDatabaseKey, "Sort"), "DB002\r\nDB009\r\nDB000\r\n");

  // Saving without a connection writes the order only.
  dialog->SaveConnectionList(false);
  EXPECT_EQ(readValue(kDatabaseKey, "Sort"), "DB001\r\nDB002\r\n");
  EXPECT_EQ(readValue(kDatabaseKey, "UserID"), "<none>");
  EXPECT_EQ(entryKeys(), (QStringList{"DB001", "DB002"}));
}

TEST_F(LogonDialog, SavingRewritesTheMatchingPasswordOrAddsAnEntry) {
  dialog->LoadConnectionList();
  dialog->chkSave->setChecked(true);
  // Equal to DB002 but for the case of the host: only its password changes.
  fill(*dialog, {"", "alice", "DB1.example", "sales", "", "5432", "changed-pw"});
  dialog->SaveConnectionList(true);
  const QString stored = readValue(kDatabaseKey + "\\DB002", "Password");
  EXPECT_EQ(stored.size(), 132);
  EXPECT_EQ(UnscramblePassword(stored), "changed-pw");
  EXPECT_EQ(readValue(kDatabaseKey + "\\DB002", "Host"), "db1.example");
  EXPECT_EQ(entryKeys(), (QStringList{"DB000", "DB001", "DB002"}));
  // The last values of a successful log-on, without the password.
  EXPECT_EQ(readValue(kDatabaseKey, "UserID"), "alice");
  EXPECT_EQ(readValue(kDatabaseKey, "Host"), "DB1.example");
  EXPECT_EQ(readValue(kDatabaseKey, "Password"), "<none>");

  // No equal entry: a new one under the lowest free number, not in the order before the next
  // load. Without a connection nothing is added.
  AppRegistry->DeleteKey(kDatabaseKey + "\\DB001");
  fill(*dialog, {"", "carol", "db3", "ops", "", "6543", "carol-pw" + QString(62, 'x')});
  dialog->SaveConnectionList(false);
  EXPECT_EQ(entryKeys(), (QStringList{"DB000", "DB002"}));
  dialog->SaveConnectionList(true);
  EXPECT_EQ(entryKeys(), (QStringList{"DB000", "DB001", "DB002"}));
  EXPECT_EQ(readValue(kDatabaseKey + "\\DB001", "UserID"), "carol");
  EXPECT_EQ(readValue(kDatabaseKey + "\\DB001", "Password").size(), 144);
  dialog->LoadConnectionList();
  EXPECT_EQ(captions(dialog->lstUserID),
            (QStringList{"alice@db1.example", "alice@Db1.example", "carol@db3"}));

  // The file holds no password in clear and only its owner may read it.
  QFile file(currentEnvironment().registryFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  for (const char* secret : {"alice-pw", "changed-pw", "carol-pw"})
    EXPECT_FALSE(text.contains(secret)) << secret;
  EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(LogonDialog, ConnectChecksTheEditsFirst) {
  EXPECT_FALSE(dialog->actOk->isEnabled());
  dialog->txtUserID->setText("u");
  EXPECT_FALSE(dialog->actOk->isEnabled());  // no password
  dialog->txtPassword->setText("p");
  EXPECT_TRUE(dialog->actOk->isEnabled());
  EXPECT_TRUE(dialog->btnOk->isEnabled());

  const struct {
    Entry typed;
    const char* message;  // empty: the dialog closes with OK
  } cases[] = {
      {{"", " ", "h", "d", "", "5432", "p"}, "ユーザー名を入力して下さい。"},
      {{"", "u", "h", "  ", "", "5432", "p"}, "データベースを入力して下さい。"},
      {{"", "u", "", "d", "", "5432", "p"}, "ホストを入力して下さい。"},
      {{"", "u", "h", "d", "", "", "p"}, "ポートを入力して下さい。"},
      {{"", "u", "h", "d", "", "0", "p"}, "ポートの範囲は1～65535です。"},
      {{"", "u", "h", "d", "", "65536", "p"}, "ポートの範囲は1～65535です。"},
      {{"", "u", "h", "d", "", "1", "p"}, ""},
      {{"", " u ", " h ", " d ", " s ", "65535", " p "}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScriptedPrompts prompts;
    if (*c.message) prompts.answer(IDOK);
    dialog->setResult(QDialog::Rejected);
    fill(*dialog, c.typed);
    dialog->actOkExecute();
    if (*c.message) {
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text, QString::fromUtf8(c.message));
      EXPECT_EQ(prompts.asked()[0].Flags & MB_ICONMASK, MB_ICONWARNING);
      EXPECT_EQ(dialog->result(), QDialog::Rejected);
    } else {
      EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
  }
  // The outer blanks are gone, but from the password: a server password may hold them.
  EXPECT_EQ(dialog->txtUserID->text(), "u");
  EXPECT_EQ(dialog->txtSchema->text(), "s");
  EXPECT_EQ(dialog->txtPassword->text(), " p ");
}

TEST_F(LogonDialog, AConnectionStringNeedsOnlyItselfAndGivesItsPasswordToTheField) {
  const struct {
    const char* typed;
    const char* port;
    const char* kept;      // the database field after "接続"
    const char* password;  // the password field after "接続"
    const char* message;   // empty: the dialog closes with OK
  } cases[] = {
      {"host=db.example password='Zq9 secret' dbname=sales", "", "host=db.example dbname=sales",
       "Zq9 secret", ""},
      {"postgresql://bob:Zq9%2Fsecret@db.example/sales", "", "postgresql://bob@db.example/sales",
       "Zq9/secret", ""},
      {"service=prod", "", "service=prod", "", ""},
      {"host='db.example", "", "host='db.example", "", "接続文字列を解釈できません。"},
      {"hots=db.example", "", "hots=db.example", "", "接続文字列を解釈できません。"},
      {"service=prod", "0", "service=prod", "", "ポートの範囲は1～65535です。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fill(*dialog, {"", "", "", c.typed, "", c.port, ""});
    // Nothing else is needed: the string may carry the server, the user and the password.
    EXPECT_TRUE(dialog->actOk->isEnabled());
    ScriptedPrompts prompts;
    if (*c.message) prompts.answer(IDOK);
    dialog->setResult(QDialog::Rejected);
    dialog->actOkExecute();
    if (*c.message) {
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_TRUE(prompts.asked()[0].Text.startsWith(QString::fromUtf8(c.message)))
          << describe(prompts.asked()[0]);
      EXPECT_EQ(prompts.asked()[0].Flags & MB_ICONMASK, MB_ICONWARNING);
      EXPECT_EQ(dialog->result(), QDialog::Rejected);
    } else {
      EXPECT_EQ(prompts.count(), 0);
      EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(dialog->txtDatabase->text(), c.kept);
    EXPECT_EQ(dialog->txtPassword->text(), c.password);
  }

  // A client certificate logs on without a password; the plain fields still need the user.
  fill(*dialog, {"", "alice", "h", "sales", "", "5432", ""});
  EXPECT_FALSE(dialog->actOk->isEnabled());
  dialog->txtSSLCert->setText("/home/alice/.postgresql/postgresql.crt");
  EXPECT_TRUE(dialog->actOk->isEnabled());
  dialog->txtUserID->clear();
  EXPECT_FALSE(dialog->actOk->isEnabled());
}

TEST_F(LogonDialog, TheTlsSettingsAreKeptWithTheEntryAndAStringWithoutItsPassword) {
  dialog->LoadConnectionList();
  dialog->chkSave->setChecked(true);
  // The mode list leaves libpq's default first, then libpq's modes.
  QStringList modes;
  for (int i = 0; i < dialog->cmbSSLMode->count(); ++i)
    modes << dialog->cmbSSLMode->itemData(i).toString();
  EXPECT_EQ(modes,
            (QStringList{"", "disable", "allow", "prefer", "require", "verify-ca", "verify-full"}));
  const fd::TTlsSettings tls{"verify-full", "/etc/ssl/root.crt", "/home/u/client.crt",
                             "/home/u/client.key"};
  // A typed password that "接続" has not moved yet is never written either.
  fill(*dialog, {"", "carol", "", "postgresql://carol:Zq9-secret@db3/ops", "", "", "Zq9-field"});
  dialog->SetTlsSettings(tls);
  dialog->SaveConnectionList(true);
  const QString entry = kDatabaseKey + "\\DB003";
  EXPECT_EQ(readValue(entry, "Database"), "postgresql://carol@db3/ops");
  EXPECT_EQ(readValue(kDatabaseKey, "Database"), "postgresql://carol@db3/ops");
  EXPECT_EQ(UnscramblePassword(readValue(entry, "Password")), "Zq9-field");
  for (const QString& key : {entry, kDatabaseKey}) {
    EXPECT_EQ(readValue(key, "SSLMode"), "verify-full");
    EXPECT_EQ(readValue(key, "SSLRootCert"), "/etc/ssl/root.crt");
    EXPECT_EQ(readValue(key, "SSLCert"), "/home/u/client.crt");
    EXPECT_EQ(readValue(key, "SSLKey"), "/home/u/client.key");
  }
  QFile file(currentEnvironment().registryFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_FALSE(text.contains("Zq9")) << text.toStdString();

  // The entry brings its settings back; another entry's own (none) replace them.
  dialog->SetTlsSettings({});
  dialog->LoadConnectionList();
  ASSERT_EQ(dialog->lstUserID->ItemCount(), 4);
  selectOnly(dialog->lstUserID, 3);
  EXPECT_EQ(dialog->TlsSettings(), tls);
  EXPECT_EQ(dialog->cmbSSLMode->currentText(), "verify-full");
  selectOnly(dialog->lstUserID, 2);
  EXPECT_EQ(dialog->TlsSettings(), fd::TTlsSettings{});
  EXPECT_EQ(dialog->cmbSSLMode->currentText(), "既定");
  // The last log-on's settings fill the dialog the next time.
  dialog->SaveConnectionList(true);
  EXPECT_EQ(readValue(kDatabaseKey, "SSLMode"), "<none>");
}

// ---- Against the server ----

// A socket on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

using Logon = ConnectionTest;

TEST_F(Logon, DialogWithASavedEntryConnectsAndUpdatesTheList) {
  storeEntry({"DB000", "someone", "elsewhere", "x", "", "1", "pw"});
  storeEntry({"DB001", user(), host().toUpper(), database(), "public", port(), password()});
  storeSort("DB001\r\nDB000\r\n");
  ASSERT_TRUE(AppRegistry->OpenKey(kDatabaseKey, true));
  AppRegistry->WriteString("UserID", "someone");
  AppRegistry->CloseKey();

  QStringList shown;
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmLogon*>(w);
    ASSERT_NE(d, nullptr);
    shown << d->txtUserID->text() << d->txtPassword->text();  // last values, no password
    selectOnly(d->lstUserID, 0);
    d->chkSave->setChecked(true);
    d->btnOk->click();
  });
  EXPECT_TRUE(TfrmLogon::ShowWindow("", "", "", "", "", "", false));
  EXPECT_EQ(shown, (QStringList{"someone", ""}));

  ASSERT_EQ(main->cmbDBName->count(), 1);
  TfrmObject* form = main->CurrentForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->DBName, database());
  EXPECT_EQ(readValue(kDatabaseKey, "UserID"), user());
  EXPECT_EQ(readValue(kDatabaseKey, "Host"), host().toUpper());
  EXPECT_EQ(readValue(kDatabaseKey, "Sort"), "DB001\r\nDB000\r\n");
  EXPECT_EQ(UnscramblePassword(readValue(kDatabaseKey + "\\DB001", "Password")), password());
  EXPECT_EQ(entryKeys(), (QStringList{"DB000", "DB001"}));
  EXPECT_EQ(readValue(SettingsKey + "\\GUI\\LOGON", "Width").toInt(), 594);
}

// The log-on as a user makes it: values typed into the dialog, "接続" clicked. A refused log-on
// shows its message (answered here) and reopens the dialog with what was typed, which is then
// read and cancelled.
struct TAttempt {
  bool connected = false;
  QStringList messages;
  std::optional<fd::TTlsSettings> reopenedTls;
};

TAttempt logOnThroughDialog(const std::function<void(TfrmLogon&)>& type, bool refused) {
  TAttempt attempt;
  ScriptedPrompts prompts;
  if (refused) prompts.answer(IDOK);
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmLogon*>(w);
    ASSERT_NE(d, nullptr);
    type(*d);
    if (refused)
      whenModal([&](QWidget* again) {
        auto* reopened = qobject_cast<TfrmLogon*>(again);
        ASSERT_NE(reopened, nullptr);
        attempt.reopenedTls = reopened->TlsSettings();
        reopened->btnCancel->click();
      });
    d->btnOk->click();
  });
  attempt.connected = TfrmLogon::ShowWindow("", "", "", "", "", "", false);
  for (const TPrompt& prompt : prompts.asked()) attempt.messages << prompt.Text;
  return attempt;
}

void type(TfrmLogon& d, const Entry& e, const fd::TTlsSettings& tls = {}, bool save = false) {
  fill(d, e);
  d.SetTlsSettings(tls);
  d.chkSave->setChecked(save);
}

QByteArray registryText() {
  QFile file(currentEnvironment().registryFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A log-on the server or libpq refuses: its values, and the failure and libpq's words its
// message must carry.
struct TRefusal {
  const char* what;
  Entry typed;
  fd::TTlsSettings tls;
  fd::LogonFailure failure;
  const char* libpq;
};

// Logs on with Refusal's values through the dialog: one message, Japanese first with libpq's
// words kept, and the dialog reopens with the TLS settings as typed.
void expectRefused(const TRefusal& refusal) {
  SCOPED_TRACE(refusal.what);
  const TAttempt attempt =
      logOnThroughDialog([&](TfrmLogon& d) { type(d, refusal.typed, refusal.tls); }, true);
  EXPECT_FALSE(attempt.connected);
  ASSERT_EQ(attempt.messages.size(), 1);
  EXPECT_TRUE(attempt.messages[0].startsWith(fd::LogonFailureSentence(refusal.failure)))
      << attempt.messages[0].toStdString();
  EXPECT_TRUE(attempt.messages[0].contains(refusal.libpq)) << attempt.messages[0].toStdString();
  EXPECT_EQ(attempt.reopenedTls, refusal.tls);
}

// libpq's own fall-backs (the test driver exports the server's host, port, user and password)
// would let a log-on pass that the dialog's values alone do not make: the tests of the ways of
// logging on go without them.
class LogonWays : public ConnectionTest {
 protected:
  ScopedVariable host_{"PGHOST", std::nullopt};
  ScopedVariable port_{"PGPORT", std::nullopt};
  ScopedVariable user_{"PGUSER", std::nullopt};
  ScopedVariable password_{"PGPASSWORD", std::nullopt};
  ScopedVariable service_{"PGSERVICE", std::nullopt};
  ScopedVariable sslmode_{"PGSSLMODE", std::nullopt};
};

TEST_F(LogonWays, AUriAConnectionStringAndAServiceLogOnAndNothingKeptHoldsThePassword) {
  QTemporaryDir dir;
  QFile services(dir.path() + "/services.conf");
  ASSERT_TRUE(services.open(QIODevice::WriteOnly));
  services.write(
      QString("[tvx_svc]\nhost=%1\nport=%2\ndbname=%3\n").arg(host(), port(), database()).toUtf8());
  services.close();
  ScopedVariable serviceFile("PGSERVICEFILE", (dir.path() + "/services.conf").toLocal8Bit());
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password()));
  const struct {
    const char* what;
    Entry typed;  // the fields as an earlier log-on may have left them
    QString kept;
  } cases[] = {
      {"a URI: its server, user and password win over the fields",
       {"", "someone", "elsewhere.invalid",
        "postgresql://" + user() + ":" + encoded + "@" + host() + ":" + port() + "/" + database(),
        "", "1", "not-this"},
       "postgresql://" + user() + "@" + host() + ":" + port() + "/" + database()},
      {"key=value: the fields fill in the user and the password",
       {"", user(), "elsewhere.invalid",
        "host=" + host() + " port=" + port() + " dbname=" + database(), "", "1", password()},
       "host=" + host() + " port=" + port() + " dbname=" + database()},
      {"a service names its server; the fields never turn it elsewhere",
       {"", user(), "elsewhere.invalid", "service=tvx_svc", "", "1", password()},
       "service=tvx_svc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppRegistry->DeleteKey(kDatabaseKey);
    const TAttempt attempt =
        logOnThroughDialog([&](TfrmLogon& d) { type(d, c.typed, {}, true); }, false);
    ASSERT_TRUE(attempt.connected) << attempt.messages.join("\n").toStdString();
    TfrmObject* form = main->CurrentForm();
    ASSERT_NE(form, nullptr);
    // The windows name the session as the server has it, whatever the fields held.
    EXPECT_EQ(form->ConnectionText(), user() + " @ " + database() + "/" + host() + ":" + port());
    EXPECT_EQ(form->DBName, database());
    EXPECT_EQ(
        QString::fromStdString(observer().scalar(
            "SELECT usename FROM pg_stat_activity WHERE pid = " + std::to_string(form->MYSID))),
        user());
    // What is kept is the text as typed, without a password; the password only scrambled.
    EXPECT_EQ(readValue(kDatabaseKey, "Database"), c.kept);
    EXPECT_EQ(readValue(kDatabaseKey, "Password"), "<none>");
    ASSERT_EQ(entryKeys(), QStringList{"DB000"});
    EXPECT_EQ(readValue(kDatabaseKey + "\\DB000", "Database"), c.kept);
    EXPECT_EQ(UnscramblePassword(readValue(kDatabaseKey + "\\DB000", "Password")), password());
    const QByteArray text = registryText();
    EXPECT_FALSE(text.contains(password().toUtf8())) << text.toStdString();
    EXPECT_FALSE(text.contains(encoded.toUtf8())) << text.toStdString();

    form->MdiWindow()->close();
    settle();
  }
}

// The refusals of a server without TLS, each in its own words.
TEST_F(LogonWays, RefusalsSayWhatHappenedAndWhatToDo) {
  const TRefusal cases[] = {
      {"wrong password",
       {"", user(), host(), database(), "", port(), "wrong"},
       {},
       fd::LogonFailure::WrongPassword,
       "password authentication failed"},
      {"TLS required of a server without it",
       {"", user(), host(), database(), "", port(), password()},
       {"require", "", "", ""},
       fd::LogonFailure::ServerWithoutTls,
       "server does not support SSL, but SSL was required"},
      {"no such database",
       {"", user(), host(), "tvx_no_such_database", "", port(), password()},
       {},
       fd::LogonFailure::DatabaseMissing,
       "does not exist"},
  };
  for (const TRefusal& c : cases) expectRefused(c);
  EXPECT_EQ(main->cmbDBName->count(), 0);
}

// A server that takes TCP connections over TLS only: tvx_tls by its client certificate.
TEST_F(LogonWays, VerifiedTlsLogsOnEncryptedAndEachRefusalIsNamed) {
  TlsServer server;
  if (server.unsupported()) GTEST_SKIP() << server.failure().toStdString();
  ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
  PgConn admin(server.adminConnInfo());
  admin.exec(
      "CREATE TABLE tls_owned (id int); ALTER TABLE tls_owned OWNER TO tvx_tls; "
      "INSERT INTO tls_owned SELECT generate_series(1, 100)");
  // VACUUM writes the table's row count into the catalog in place, seen at once elsewhere.
  const auto vacuumed = [&] {
    return admin.scalar("SELECT reltuples = 100 FROM pg_class WHERE relname = 'tls_owned'");
  };
  // The session holds the user's transaction (its first change begins it), so that a statement
  // the server refuses inside one runs on the side connection, which has to carry the same TLS
  // settings and certificate.
  AppOption.UpdateToCommit = false;
  const fd::TTlsSettings verified{"verify-full", server.rootCert(), server.clientCert(),
                                  server.clientKey()};
  const Entry tlsUser{"", server.certUser(), server.host(), "postgres", "", server.port(), ""};

  const TAttempt attempt =
      logOnThroughDialog([&](TfrmLogon& d) { type(d, tlsUser, verified, true); }, false);
  ASSERT_TRUE(attempt.connected) << attempt.messages.join("\n").toStdString();
  TfrmObject* form = main->CurrentForm();
  ASSERT_NE(form, nullptr);
  // Seen from another session: this one is encrypted.
  EXPECT_EQ(admin.scalar("SELECT ssl::text || ' ' || version FROM pg_stat_ssl WHERE pid = " +
                         std::to_string(form->MYSID)),
            "true TLSv1.3");
  EXPECT_TRUE(form->windowTitle().endsWith(
      " [SSL暗号化: TLSv1.3 " + form->dbsMain->Encryption().Cipher + " " +
      QString::number(form->dbsMain->Encryption().Bits) +
      "ビット、sslmode=verify-full: サーバー証明書とホスト名を検証済み]"))
      << form->windowTitle().toStdString();
  EXPECT_EQ(vacuumed(), "f");
  form->ExecuteSQL("DELETE FROM tls_owned WHERE id > 100");
  ASSERT_TRUE(form->dbsMain->InTransaction());
  form->ExecuteSQL("VACUUM tls_owned");
  EXPECT_TRUE(form->dbsMain->InTransaction());
  EXPECT_EQ(vacuumed(), "t");
  // The settings are kept with the entry and the last log-on; no password anywhere.
  for (const QString& key : {kDatabaseKey, kDatabaseKey + "\\DB000"}) {
    EXPECT_EQ(readValue(key, "SSLMode"), "verify-full");
    EXPECT_EQ(readValue(key, "SSLRootCert"), server.rootCert());
    EXPECT_EQ(readValue(key, "SSLCert"), server.clientCert());
    EXPECT_EQ(readValue(key, "SSLKey"), server.clientKey());
  }
  form->MdiWindow()->close();
  settle();

  const TRefusal cases[] = {
      {"a root certificate of another authority",
       tlsUser,
       {"verify-full", server.otherRootCert(), server.clientCert(), server.clientKey()},
       fd::LogonFailure::CertificateRejected,
       "certificate verify failed"},
      {"a host name the certificate does not name",
       {"", server.certUser(), server.host(), "host=tvx.invalid hostaddr=127.0.0.1 dbname=postgres",
        "", server.port(), ""},
       verified,
       fd::LogonFailure::HostNameMismatch,
       "does not match host name \"tvx.invalid\""},
      {"no client certificate",
       {"", server.certUser(), server.host(), "postgres", "", server.port(), "any"},
       {"verify-full", server.rootCert(), "", ""},
       fd::LogonFailure::ClientCertRefused,
       "connection requires a valid client certificate"},
      {"no TLS at all: no pg_hba.conf line lets it in",
       {"", server.superuser(), server.host(), "postgres", "", server.port(),
        server.superpassword()},
       {"disable", "", "", ""},
       fd::LogonFailure::HbaRefused,
       "no pg_hba.conf entry"},
  };
  for (const TRefusal& c : cases) expectRefused(c);
  EXPECT_EQ(main->cmbDBName->count(), 0);
}

// Which TLS setting won is never a guess: a connection string that would weaken the mode the
// dialog chose is refused before anything is sent; an encrypted session that did not verify
// the server says so; and a client key's passphrase typed in the string reaches the connection
// and nothing that is shown or kept.
TEST_F(LogonWays, TheTlsModeInForceIsToldAndAKeysPassphraseIsKeptNowhere) {
  TlsServer server;
  if (server.unsupported()) GTEST_SKIP() << server.failure().toStdString();
  ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
  PgConn admin(server.adminConnInfo());
  const auto sessions = [&] {
    return admin.scalar(
        "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND "
        "pid <> pg_backend_pid()");
  };
  const fd::TTlsSettings verified{"verify-full", server.rootCert(), server.clientCert(),
                                  server.clientKey()};

  // The string's sslmode=disable against the dialog's verify-full: refused, both named, and
  // nothing reached the server.
  const std::string before = sessions();
  const TAttempt weakened = logOnThroughDialog(
      [&](TfrmLogon& d) {
        type(d,
             {"", server.superuser(), server.host(), "dbname=postgres sslmode=disable", "",
              server.port(), server.superpassword()},
             verified);
      },
      true);
  EXPECT_FALSE(weakened.connected);
  ASSERT_EQ(weakened.messages.size(), 1);
  EXPECT_TRUE(weakened.messages[0].startsWith(
      "接続文字列の sslmode=disable が、SSL/TLS のモードに選んだ verify-full より弱いため"))
      << weakened.messages[0].toStdString();
  EXPECT_EQ(sessions(), before);

  // sslmode=require encrypts without verifying the server: the caption says so.
  const TAttempt required = logOnThroughDialog(
      [&](TfrmLogon& d) {
        type(d, {"", server.superuser(), server.host(), "dbname=postgres sslmode=require", "",
                 server.port(), server.superpassword()});
      },
      false);
  ASSERT_TRUE(required.connected) << required.messages.join("\n").toStdString();
  TfrmObject* form = main->CurrentForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->windowTitle().endsWith("、sslmode=require: サーバーは未検証]"))
      << form->windowTitle().toStdString();
  form->MdiWindow()->close();
  settle();

  // A key under a passphrase, the passphrase typed in the string.
  const QString passphrase = "kp Zq9#secret";
  const QString key = server.encryptedClientKey(passphrase);
  ASSERT_FALSE(key.isEmpty());
  const QString string = "dbname=postgres sslkey='" + key + "' sslpassword='" + passphrase + "'";
  const TAttempt withKey = logOnThroughDialog(
      [&](TfrmLogon& d) {
        type(d, {"", server.certUser(), server.host(), string, "", server.port(), ""},
             {"verify-full", server.rootCert(), server.clientCert(), ""}, true);
      },
      false);
  ASSERT_TRUE(withKey.connected) << withKey.messages.join("\n").toStdString();
  form = main->CurrentForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(admin.scalar("SELECT usename FROM pg_stat_activity WHERE pid = " +
                         std::to_string(form->MYSID)),
            "tvx_tls");
  EXPECT_FALSE(form->windowTitle().contains(passphrase)) << form->windowTitle().toStdString();
  EXPECT_FALSE(registryText().contains(passphrase.toUtf8())) << registryText().toStdString();
  EXPECT_EQ(readValue(kDatabaseKey + "\\DB000", "Database"),
            "dbname=postgres sslkey='" + key + "'");
  form->MdiWindow()->close();
  settle();
}

// No dialog may open while the guard lives.
class NoDialogGuard {
 public:
  NoDialogGuard() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "a dialog opened";
        d->reject();
      }
    });
    timer_.start(50);
  }

 private:
  QTimer timer_;
};

// Logs on through the dialog as Act fills it and answers it. A log-on the server refuses brings
// the dialog back: that fails the test at once instead of waiting for a user who is not there.
bool logOnOnce(const std::function<void(TfrmLogon&)>& Act) {
  QTimer timer;
  int shown = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TfrmLogon*>(QApplication::activeModalWidget());
    if (!dialog || dialog->property("tvx_seen").toBool()) return;
    dialog->setProperty("tvx_seen", true);
    if (shown++ == 0) {
      Act(*dialog);
      return;
    }
    ADD_FAILURE() << "the log-on was refused and the dialog came back";
    dialog->reject();
  });
  timer.start(10);
  return TfrmLogon::ShowWindow("", "", "", "", "", "", false);
}

TEST_F(Logon, CommandLineValuesConnectWithoutTheDialog) {
  NoDialogGuard guard;
  EXPECT_TRUE(TfrmLogon::ShowWindow(host() + " ", port(), database(), "public", " " + user(),
                                    password(), true));
  settle();
  ASSERT_EQ(main->cmbDBName->count(), 1);
  TfrmObject* form = main->CurrentForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ConnectionText(), user() + " @ " + database() + "/" + host() + ":" + port());
  // The last values, trimmed and without the password; no entry without "接続先リストに登録する".
  EXPECT_EQ(readValue(kDatabaseKey, "UserID"), user());
  EXPECT_EQ(readValue(kDatabaseKey, "Host"), host());
  EXPECT_EQ(readValue(kDatabaseKey, "Schema"), "public");
  EXPECT_EQ(readValue(kDatabaseKey, "Password"), "<none>");
  EXPECT_TRUE(entryKeys().isEmpty());
}

TEST_F(Logon, WrongPasswordReopensTheDialogWithTheTypedValues) {
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QStringList shown;
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmLogon*>(w);
    ASSERT_NE(d, nullptr);
    shown << d->txtUserID->text() << d->txtPassword->text() << d->txtHost->text()
          << d->txtPort->text() << d->txtDatabase->text() << d->txtSchema->text();
    // The user corrects the password and keeps the connection in the list.
    d->txtPassword->setText(password());
    d->chkSave->setChecked(true);
    d->btnOk->click();
  });
  EXPECT_TRUE(
      TfrmLogon::ShowWindow(" " + host(), port(), database(), "public", user(), "wrong", true));
  ASSERT_EQ(prompts.count(), 1);
  // What happened and what to do, then libpq's own text.
  EXPECT_TRUE(prompts.asked()[0].Text.startsWith(
      "ユーザーIDまたはパスワードが正しくないため、接続できませんでした。\n"
      "ユーザーIDとパスワードを確かめて入力し直して下さい。\n\n"))
      << describe(prompts.asked()[0]);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("password authentication failed"))
      << describe(prompts.asked()[0]);
  EXPECT_EQ(shown, (QStringList{user(), "wrong", host(), port(), database(), "public"}));
  EXPECT_EQ(main->cmbDBName->count(), 1);
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), 1);
  // The new entry takes the lowest free number and stays out of the order until the next load.
  EXPECT_EQ(entryKeys(), QStringList{"DB000"});
  EXPECT_EQ(readValue(kDatabaseKey + "\\DB000", "UserID"), user());
  EXPECT_EQ(UnscramblePassword(readValue(kDatabaseKey + "\\DB000", "Password")), password());
  EXPECT_EQ(readValue(kDatabaseKey, "Sort"), "");
}

// A role whose password begins and ends with blanks logs on with the password as typed, from
// the dialog and from the command line, and the saved entry gives it back byte for byte.
TEST_F(Logon, APasswordWithBlanksAtItsEndsIsThePassword) {
  const QString role = database() + "_blanks";
  const QString blanks = "  pw ";
  adminSession().exec("DROP ROLE IF EXISTS " + role.toStdString() + "; CREATE ROLE " +
                      role.toStdString() + " LOGIN PASSWORD '  pw '");
  const auto sessionUser = [&](TfrmObject* form) {
    return QString::fromStdString(observer().scalar(
        "SELECT usename FROM pg_stat_activity WHERE pid = " + std::to_string(form->MYSID)));
  };
  ASSERT_TRUE(logOnOnce([&](TfrmLogon& d) {
    type(d, {"", role, host(), database(), "", port(), blanks}, {}, true);
    d.btnOk->click();
  }));
  EXPECT_EQ(sessionUser(main->CurrentForm()), role);
  EXPECT_EQ(UnscramblePassword(readValue(kDatabaseKey + "\\DB000", "Password")), blanks);
  main->CurrentForm()->MdiWindow()->close();
  settle();

  // The saved entry fills the field with the password as it was kept, and it logs on.
  QString shown;
  EXPECT_TRUE(logOnOnce([&](TfrmLogon& d) {
    selectOnly(d.lstUserID, 0);
    shown = d.txtPassword->text();
    d.btnOk->click();
  }));
  EXPECT_EQ(shown, blanks);
  ASSERT_NE(main->CurrentForm(), nullptr);
  EXPECT_EQ(sessionUser(main->CurrentForm()), role);
  main->CurrentForm()->MdiWindow()->close();
  settle();

  // The command line's password, the same.
  NoDialogGuard guard;
  EXPECT_TRUE(TfrmLogon::ShowWindow(host(), port(), database(), "", role, blanks, true));
  ASSERT_NE(main->CurrentForm(), nullptr);
  EXPECT_EQ(sessionUser(main->CurrentForm()), role);
  main->CurrentForm()->MdiWindow()->close();
  settle();
  adminSession().exec("DROP ROLE " + role.toStdString());
}

// A settings file made read-only never stops a log-on: each one opens its connection, the
// failure to store the settings is told once, and the file stays as it was.
TEST_F(Logon, AReadOnlySettingsFileIsToldOnceAndEveryLogOnConnects) {
  const QString file = currentEnvironment().registryFile();
  const QByteArray before = registryText();
  ASSERT_FALSE(before.isEmpty());
  ASSERT_TRUE(setFileMode(file, 0444));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(logOnOnce([&](TfrmLogon& d) {
      type(d, {"", user(), host(), database(), "", port(), password()}, {}, true);
      d.btnOk->click();
    })) << i;
    settle();
  }
  EXPECT_EQ(main->cmbDBName->count(), 2);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "設定を保存できません。ファイル " + QDir::toNativeSeparators(file) +
                " は読み取り専用のため書き込めません。これまでに保存された設定はそのまま残っていま"
                "す。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(registryText(), before);
  ASSERT_TRUE(setFileMode(file, 0600));
}

TEST_F(Logon, CancelOpensNothing) {
  whenModal([](QWidget* w) { qobject_cast<TfrmLogon*>(w)->btnCancel->click(); });
  EXPECT_FALSE(TfrmLogon::ShowWindow(host(), port(), database(), "", user(), password(), false));
  EXPECT_EQ(main->cmbDBName->count(), 0);
  // The size is kept only when a connection was attempted.
  EXPECT_EQ(readValue(SettingsKey + "\\GUI\\LOGON", "Width"), "<no key>");
}

// A server that accepts the connection and never answers: the log-on ends after its time-out
// with its own message, without an error and without the dialog.
TEST_F(Logon, TimeOutEndsSilentlyAfterItsMessage) {
  SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  NoDialogGuard guard;
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_FALSE(TfrmLogon::ShowWindow("127.0.0.1", QString::number(silent.port()), database(), "",
                                     user(), password(), true));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.startsWith(
      "タイムアウト時間が過ぎました。\nサーバーが時間内に応答しませんでした。"))
      << describe(prompts.asked()[0]);
  EXPECT_TRUE(prompts.asked()[0].Text.endsWith("timeout expired")) << describe(prompts.asked()[0]);
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONWARNING);
  settle();
  EXPECT_EQ(main->cmbDBName->count(), 0);
  EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty());
}

}  // namespace
}  // namespace tvxtest
