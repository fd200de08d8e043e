// What a log-on gives libpq: connection strings and URIs with their password taken out for
// keeping, the service file, the precedence of the string, its service and the fields, and the
// Japanese sentence that tells why a log-on failed.
#include "dbtest.h"
#include "support/filemodes.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>

using namespace tvxtest;

namespace {

std::map<QString, QString> optionsOf(const QString& text) {
  std::map<QString, QString> out;
  for (const auto& [key, value] : fd::ConnectionStringOptions(text)) out[key] = value;
  return out;
}

TEST(ConnectionString, ThePasswordIsTakenOutAndTheRestKeptAsTyped) {
  EXPECT_TRUE(fd::IsConnectionString("host=h"));
  EXPECT_TRUE(fd::IsConnectionString("postgresql://h/d"));
  EXPECT_TRUE(fd::IsConnectionString("postgres://h"));
  EXPECT_FALSE(fd::IsConnectionString("sales"));
  EXPECT_FALSE(fd::IsConnectionString("postgresql:/h"));

  const struct {
    const char* typed;
    const char* kept;
    std::optional<QString> password;
  } cases[] = {
      {"host=h password=secret dbname=d", "host=h dbname=d", "secret"},
      {"password=secret host=h", "host=h", "secret"},
      {"host=h  password = 'a b\\'c\\\\'", "host=h", "a b'c\\"},
      {"password=x password=y user=u", "user=u", "y"},  // libpq keeps the last
      {"dbname=d user=u", "dbname=d user=u", std::nullopt},
      {"postgresql://u:p%40ss@h:5432/d?sslmode=require", "postgresql://u@h:5432/d?sslmode=require",
       "p@ss"},
      {"postgresql://:pw@h/d", "postgresql://h/d", "pw"},
      {"postgres://h/d?password=x&sslmode=verify-full", "postgres://h/d?sslmode=verify-full", "x"},
      {"postgresql://h/d?application_name=a&password=x", "postgresql://h/d?application_name=a",
       "x"},
      {"postgresql://h/d?password=x", "postgresql://h/d", "x"},
      {"postgresql://u@h,h2:5433/d", "postgresql://u@h,h2:5433/d", std::nullopt},
      {"sales", "sales", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const fd::TStrippedConnectionString stripped = fd::StripPassword(c.typed);
    EXPECT_EQ(stripped.Text, c.kept);
    EXPECT_EQ(stripped.Password, c.password);
    if (!fd::IsConnectionString(c.typed)) continue;
    // libpq reads the kept text as the typed one, but for the password.
    std::map<QString, QString> expected = optionsOf(c.typed);
    expected.erase("password");
    EXPECT_EQ(optionsOf(stripped.Text), expected);
  }
  EXPECT_THROW(fd::ConnectionStringOptions("host='h"), EDatabaseError);
  EXPECT_THROW(fd::ConnectionStringOptions("nosuchkey=1"), EDatabaseError);
}

// A service file of the test's own, found through PGSERVICEFILE or PGSYSCONFDIR.
class ServiceFiles : public ::testing::Test {
 protected:
  void write(const QString& name, const QByteArray& text) {
    QFile file(dir.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  QTemporaryDir dir;
};

TEST_F(ServiceFiles, AnEntryIsFoundAsLibpqFindsIt) {
  write("user.conf",
        "# the user's file\n[prod]\nhost=db.example\n  port=6543\n\n[test]\nhost=t\n"
        "[other]\ndbname=o\n");
  write("pg_service.conf", "[prod]\nhost=ignored\n[shared]\nhost=s\nsslmode=verify-full\n");
  ScopedVariable userFile("PGSERVICEFILE", (dir.path() + "/user.conf").toLocal8Bit());
  ScopedVariable folder("PGSYSCONFDIR", dir.path().toLocal8Bit());
  EXPECT_EQ(fd::ServiceKeywords("prod"), (QStringList{"host", "port"}));
  EXPECT_EQ(fd::ServiceKeywords("test"), QStringList{"host"});
  // Not in the user's file: the system's file.
  EXPECT_EQ(fd::ServiceKeywords("shared"), (QStringList{"host", "sslmode"}));
  EXPECT_EQ(fd::ServiceKeywords("prod2"), QStringList());
  EXPECT_EQ(fd::ServiceKeywords("pro"), QStringList());
  EXPECT_EQ(fd::ServiceKeywords(""), QStringList());
}

TEST_F(ServiceFiles, TheStringThenItsServiceThenTheFieldsDecide) {
  write("user.conf", "[prod]\nhost=db.example\nport=6543\nsslmode=verify-full\n");
  ScopedVariable userFile("PGSERVICEFILE", (dir.path() + "/user.conf").toLocal8Bit());
  const auto keywords = [](const QString& database, const fd::TTlsSettings& tls = {}) {
    TFDConnectionDefParams params;
    params.SetValues("Server", "field-host");
    params.SetValues("Port", "5432");
    params.SetValues("User_Name", "alice");
    params.SetValues("Password", "pw");
    params.SetValues("MetaDefSchema", "public");
    fd::SetLogonDatabase(params, database);
    fd::SetTlsSettings(params, tls);
    QStringList out;
    for (const auto& [key, value] : fd::LogonKeywords(params).Pairs)
      out << QString::fromUtf8(key + "=" + value);
    out.sort();
    return out;
  };
  const auto sorted = [](QStringList list) {
    list.sort();
    return list;
  };
  EXPECT_EQ(keywords("sales"),
            sorted({"host=field-host", "port=5432", "dbname=sales", "user=alice", "password=pw"}));
  EXPECT_EQ(keywords("host=h2 dbname=hr"),
            sorted({"host=h2", "dbname=hr", "port=5432", "user=alice", "password=pw"}));
  EXPECT_EQ(keywords("postgresql://bob:bobs@h3:7000/hr?sslmode=require"),
            sorted({"host=h3", "port=7000", "dbname=hr", "user=bob", "password=bobs",
                    "sslmode=require"}));
  // The service names its own server and mode: the fields fill only the rest.
  EXPECT_EQ(keywords("service=prod", {"require", "/r.crt", "", ""}),
            sorted({"service=prod", "user=alice", "password=pw", "sslrootcert=/r.crt"}));
  EXPECT_EQ(
      keywords("sales", {"verify-full", "/r.crt", "/c.crt", "/c.key"}),
      sorted({"host=field-host", "port=5432", "dbname=sales", "user=alice", "password=pw",
              "sslmode=verify-full", "sslrootcert=/r.crt", "sslcert=/c.crt", "sslkey=/c.key"}));
  // A mode the log-on did not choose is libpq's own to decide.
  EXPECT_EQ(keywords("dbname=hr sslmode=disable"),
            sorted({"dbname=hr", "sslmode=disable", "host=field-host", "port=5432", "user=alice",
                    "password=pw"}));
}

// The TLS mode chosen in the log-on is never weakened unseen by the connection string or its
// service: the log-on is refused, naming both; a stronger one holds.
TEST_F(ServiceFiles, AWeakerTlsModeThanTheChosenOneIsRefused) {
  write("user.conf", "[lax]\nhost=db.example\nsslmode=prefer\n[strict]\nsslmode=verify-ca\n");
  ScopedVariable userFile("PGSERVICEFILE", (dir.path() + "/user.conf").toLocal8Bit());
  const struct {
    const char* chosen;
    const char* database;
    const char* refusal;  // the start of the message; empty: the log-on goes on
  } cases[] = {
      {"verify-full", "dbname=hr sslmode=disable",
       "接続文字列の sslmode=disable が、SSL/TLS のモードに選んだ verify-full より弱いため"},
      {"verify-full", "postgresql://h/hr?sslmode=require",
       "接続文字列の sslmode=require が、SSL/TLS のモードに選んだ verify-full より弱いため"},
      {"require", "service=lax",
       "サービスの sslmode=prefer が、SSL/TLS のモードに選んだ require より弱いため"},
      {"verify-full", "service=strict sslmode=verify-full", ""},
      {"require", "dbname=hr sslmode=verify-ca", ""},
      {"require", "service=strict", ""},
      {"", "dbname=hr sslmode=disable", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " / " + c.database);
    TFDConnectionDefParams params;
    fd::SetLogonDatabase(params, c.database);
    fd::SetTlsSettings(params, {c.chosen, "", "", ""});
    try {
      fd::LogonKeywords(params);
      EXPECT_STREQ(c.refusal, "");
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(*c.refusal && e.Message().startsWith(QString::fromUtf8(c.refusal)))
          << e.Message().toStdString();
    }
  }
}

// Every secret of a connection string leaves what is kept, shown or put on a command line, and
// can be given back to the connection as it was.
TEST(ConnectionString, EverySecretIsTakenOutAndCanBeGivenBack) {
  EXPECT_TRUE(fd::IsSecretKeyword("password"));
  EXPECT_TRUE(fd::IsSecretKeyword("sslpassword"));
  EXPECT_FALSE(fd::IsSecretKeyword("sslkey"));
  using Pairs = QList<QPair<QString, QString>>;
  const struct {
    const char* typed;
    const char* kept;
    std::optional<QString> password;
    Pairs others;
  } cases[] = {
      {"host=h sslkey=/k.key sslpassword='key pass' dbname=d",
       "host=h sslkey=/k.key dbname=d",
       std::nullopt,
       {{"sslpassword", "key pass"}}},
      {"sslpassword=a password=pw sslpassword='b\\'c'", "", "pw", {{"sslpassword", "b'c"}}},
      {"postgresql://u:pw@h/d?sslpassword=key%20pass&sslmode=verify-full",
       "postgresql://u@h/d?sslmode=verify-full",
       "pw",
       {{"sslpassword", "key pass"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const fd::TStrippedConnectionString stripped = fd::StripPassword(c.typed);
    EXPECT_EQ(stripped.Text, c.kept);
    EXPECT_EQ(stripped.Password, c.password);
    EXPECT_EQ(stripped.Others, c.others);
    // Given back, libpq reads what was typed, but for the password.
    std::map<QString, QString> expected = optionsOf(c.typed);
    expected.erase("password");
    EXPECT_EQ(optionsOf(fd::WithSecrets(stripped.Text, stripped.Others)), expected);
  }
}

// A client program gets a command line without a secret: the password goes by its password
// file, the others by a private service file that stands in for the service the text named.
TEST_F(ServiceFiles, AClientProgramGetsItsSecretsByAPrivateServiceFile) {
  write("user.conf", "[prod]\nhost=db.example\nport=6543\nsslpassword=old\n");
  ScopedVariable userFile("PGSERVICEFILE", (dir.path() + "/user.conf").toLocal8Bit());
  ScopedVariable service("PGSERVICE", std::nullopt);
  using Pairs = QList<QPair<QString, QString>>;
  const struct {
    const char* typed;
    const char* service;  // PGSERVICE
    Pairs entry;
  } cases[] = {
      {"host=h dbname=d sslpassword='k p' password=pw", "", {{"sslpassword", "k p"}}},
      {"service=prod dbname=d sslpassword=kp",
       "",
       {{"host", "db.example"}, {"port", "6543"}, {"sslpassword", "kp"}}},
      {"postgresql://h/d?sslpassword=kp",
       "prod",
       {{"host", "db.example"}, {"port", "6543"}, {"sslpassword", "kp"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ScopedVariable pgservice("PGSERVICE",
                             *c.service ? std::optional<QByteArray>(c.service) : std::nullopt);
    const fd::TClientConnection client = fd::ClientConnection(c.typed);
    EXPECT_EQ(client.ServiceEntry, c.entry);
    std::map<QString, QString> expected = optionsOf(c.typed);
    expected.erase("password");
    expected.erase("sslpassword");
    expected["service"] = fd::kClientServiceName;
    EXPECT_EQ(optionsOf(client.Text), expected);
    EXPECT_FALSE(client.Text.contains("kp") || client.Text.contains("k p"));
  }
  // Without another secret nothing changes but the password's going.
  const fd::TClientConnection plain = fd::ClientConnection("host=h password=pw");
  EXPECT_EQ(plain.Text, "host=h");
  EXPECT_EQ(plain.Password, "pw");
  EXPECT_TRUE(plain.ServiceEntry.isEmpty());
  // What a service file cannot carry is refused, never cut.
  EXPECT_THROW(fd::ClientConnection("host=h sslpassword='trailing '"), EDatabaseError);
}

// libpq itself reads the private service file: a session made from the command line's text and
// the file has the secret the file gave it.
TEST(ConnectionString, TheServiceFileIsReadByLibpq) {
  requireServer();
  const ServerParams p = serverParams();
  const QString typed = QString("host=%1 port=%2 user=%3 dbname=%4 sslpassword='pass phrase'")
                            .arg(QString::fromStdString(p.host), QString::fromStdString(p.port),
                                 QString::fromStdString(p.user), QString::fromStdString(p.dbname));
  QString file;
  {
    const fd::TClientServiceFile services(typed);
    file = services.FileName();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(fileMode(file), "0600");
    ScopedVariable serviceFile("PGSERVICEFILE", file.toLocal8Bit());
    ScopedVariable password("PGPASSWORD", QByteArray::fromStdString(p.password));
    const QByteArray text = fd::ClientConnection(typed).Text.toUtf8();
    PGconn* conn = PQconnectdb(text.constData());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    QString secret;
    PQconninfoOption* options = PQconninfo(conn);
    for (const PQconninfoOption* o = options; o->keyword; ++o)
      if (std::strcmp(o->keyword, "sslpassword") == 0 && o->val) secret = o->val;
    PQconninfoFree(options);
    PQfinish(conn);
    EXPECT_EQ(secret, "pass phrase");
  }
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_TRUE(fd::TClientServiceFile("host=h password=pw").FileName().isEmpty());
}

// Without a runtime folder of the user the secrets go to a folder of the program's own that only
// the user can enter (where the password files go, and where a crashed run's files are removed),
// never loose into the temporary folder that every user reads.
TEST(ConnectionString, WithoutARuntimeFolderTheServiceFileStaysPrivate) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  // No runtime folder can be made, neither the one named nor Qt's own in the temporary folder
  // (a file stands in its way): Qt gives none.
  tvxtest::ScopedVariable runtime("XDG_RUNTIME_DIR", QByteArray("/dev/null/runtime"));
  tvxtest::ScopedVariable tmpdir("TMPDIR", temp.path().toLocal8Bit());
  QFile blocker(temp.filePath(QStringLiteral("runtime-") +
                              QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());
  const fd::TClientServiceFile services("host=h sslpassword='pass phrase'");
  const QFileInfo file(services.FileName());
  ASSERT_TRUE(file.exists());
  EXPECT_NE(file.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
  EXPECT_EQ(fd::PrivateFileFolder(), file.absolutePath());
  EXPECT_TRUE(fd::IsPrivateFolder(file.absolutePath()));
  EXPECT_EQ(fileMode(file.absolutePath()), "0700");
  EXPECT_EQ(fileMode(file.absoluteFilePath()), "0600");
}

TEST(LogonFailures, EachWordingGetsItsSentence) {
  using F = fd::LogonFailure;
  const struct {
    const char* text;
    F failure;
  } cases[] = {
      {"connection to server at \"127.0.0.1\", port 1 failed: timeout expired", F::TimedOut},
      {"\"127.0.0.1\"、ポート1のサーバーへの接続に失敗しました: タイムアウト期間が過ぎました",
       F::TimedOut},
      {"connection to server at \"127.0.0.1\", port 9 failed: Connection refused\n\tIs the server "
       "running on that host and accepting TCP/IP connections?",
       F::ServerDown},
      {"ソケット\"/tmp/.s.PGSQL.5432\"のサーバーへの接続に失敗しました: そのようなファイルや"
       "ディレクトリはありません\n\tサーバーはローカルで稼働していてそのソケットで接続を受け付け"
       "ていますか?",
       F::ServerDown},
      {"could not translate host name \"nohost\" to address: Name or service not known",
       F::UnknownHost},
      {"FATAL:  the database system is starting up", F::ServerNotReady},
      {"FATAL:  sorry, too many clients already", F::TooManyConnections},
      {"FATAL:  too many connections for role \"bob\"", F::TooManyConnections},
      {"致命的エラー:  ロール\"bob\"からの接続が多すぎます", F::TooManyConnections},
      {"FATAL:  remaining connection slots are reserved for non-replication superuser "
       "connections",
       F::TooManyConnections},
      {"FATAL:  password authentication failed for user \"bob\"", F::WrongPassword},
      {"致命的エラー:  ユーザー\"bob\"のパスワード認証に失敗しました", F::WrongPassword},
      {"fe_sendauth: no password supplied", F::NoPassword},
      {"FATAL:  no pg_hba.conf entry for host \"127.0.0.1\", user \"bob\", database \"d\", no "
       "encryption",
       F::HbaRefused},
      {"FATAL:  database \"nosuch\" does not exist", F::DatabaseMissing},
      {"致命的エラー:  データベース\"nosuch\"は存在しません", F::DatabaseMissing},
      {"FATAL:  role \"nosuch\" does not exist", F::RoleMissing},
      {"definition of service \"prod\" not found", F::ServiceMissing},
      {"invalid connection option \"hots\"", F::BadConnectionString},
      {"SSL error: certificate verify failed", F::CertificateRejected},
      {"server certificate for \"localhost\" (and 1 other name) does not match host name "
       "\"tvx.invalid\"",
       F::HostNameMismatch},
      {"\"localhost\"のサーバー証明書がホスト名\"x\"とマッチしません", F::HostNameMismatch},
      {"server does not support SSL, but SSL was required", F::ServerWithoutTls},
      {"root certificate file \"/nope.crt\" does not exist\nEither provide the file or change "
       "sslmode to disable server certificate verification.",
       F::RootCertMissing},
      {"could not load private key file \"/k\": No such file or directory",
       F::ClientCertUnreadable},
      {"private key file \"/k\" has group or world access; file must have permissions u=rw (0600)",
       F::ClientCertUnreadable},
      {"FATAL:  connection requires a valid client certificate", F::ClientCertRefused},
      {"FATAL:  certificate authentication failed for user \"bob\"", F::ClientCertRefused},
      // The unencrypted retry of sslmode prefer after the encrypted attempt: one sentence.
      {"FATAL:  no pg_hba.conf entry for host \"127.0.0.1\", user \"bob\", database \"d\", SSL "
       "encryption\nconnection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
       "authentication failed for user \"bob\"",
       F::WrongPassword},
      {"something else entirely", F::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fd::ClassifyLogonFailure(QString::fromUtf8(c.text)), c.failure);
    const EFDLogonError e(QString::fromUtf8(c.text));
    EXPECT_EQ(e.Kind(), c.failure);
    EXPECT_EQ(e.Message(),
              fd::LogonFailureSentence(c.failure) + "\n\n" + QString::fromUtf8(c.text));
  }
  // Every failure has a sentence of its own: what happened, then what to do.
  QStringList sentences;
  for (int f = int(F::Unknown); f <= int(F::ClientCertRefused); ++f) {
    const QString sentence = fd::LogonFailureSentence(F(f));
    if (F(f) != F::Unknown) {
      EXPECT_EQ(sentence.count('\n'), 1) << sentence.toStdString();
    }
    EXPECT_FALSE(sentences.contains(sentence)) << sentence.toStdString();
    sentences << sentence;
  }
  EXPECT_TRUE(fd::LogonFailureSentence(F::TimedOut).startsWith("タイムアウト時間が過ぎました。"));
}

// The failures a real server gives, through the connection itself.
TEST(LogonFailures, TheServerRefusalsAreToldInJapanese) {
  requireServer();
  ScratchDatabase db("tvx_db_logon");
  const PgConn& admin = adminSession();
  admin.exec(
      "DROP ROLE IF EXISTS tvx_limited; CREATE ROLE tvx_limited LOGIN PASSWORD 'lim_pw' "
      "CONNECTION LIMIT 0");
  const auto failure = [&](const std::function<void(TFDConnection&)>& change) {
    TFDConnection conn;
    dbtest::SetParams(conn, db.name());
    change(conn);
    try {
      conn.Open();
    } catch (const EFDLogonError& e) {
      EXPECT_TRUE(e.Message().endsWith(e.LibpqText()));
      EXPECT_TRUE(e.Message().startsWith(fd::LogonFailureSentence(e.Kind())));
      return e.Kind();
    }
    ADD_FAILURE() << "connected";
    return fd::LogonFailure::Unknown;
  };
  // A port nothing listens on: one of a socket this test held and let go.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const QString closedPort = QString::number(ntohs(address.sin_port));
  ::close(probe);

  using F = fd::LogonFailure;
  EXPECT_EQ(failure([](TFDConnection& c) { c.Params.SetValues("Password", "wrong"); }),
            F::WrongPassword);
  EXPECT_EQ(failure([](TFDConnection& c) { c.Params.SetValues("Database", "tvx_no_such_db"); }),
            F::DatabaseMissing);
  EXPECT_EQ(failure([](TFDConnection& c) {
              c.Params.SetValues("User_Name", "tvx_limited");
              c.Params.SetValues("Password", "lim_pw");
            }),
            F::TooManyConnections);
  EXPECT_EQ(failure([&](TFDConnection& c) {
              c.Params.SetValues("Server", "127.0.0.1");
              c.Params.SetValues("Port", closedPort);
            }),
            F::ServerDown);
  // The test server offers no TLS.
  EXPECT_EQ(failure([](TFDConnection& c) {
              fd::SetTlsSettings(c.Params, {"require", "", "", ""});
            }),
            F::ServerWithoutTls);
  admin.exec("DROP ROLE tvx_limited");
}

// The connection string's settings reach the server; the fields fill the rest.
TEST(LogonFailures, AConnectionStringLogsOnWithTheFieldsFillingIn) {
  requireServer();
  ScratchDatabase db("tvx_db_cstr");
  const ServerParams p = serverParams();
  TFDConnection conn;
  dbtest::SetParams(conn, "postgres");
  fd::SetLogonDatabase(conn.Params,
                       QString("dbname=%1 application_name=from-string options='-c work_mem=7MB'")
                           .arg(QString::fromStdString(db.name())));
  conn.Open();
  EXPECT_EQ(dbtest::Scalar(conn, "SELECT current_database()"), QString::fromStdString(db.name()));
  EXPECT_EQ(dbtest::Scalar(conn, "SHOW application_name"), "from-string");
  EXPECT_EQ(dbtest::Scalar(conn, "SHOW work_mem"), "7MB");
  // The program's own settings stay with the user's options.
  EXPECT_TRUE(dbtest::Scalar(conn, "SHOW DateStyle").startsWith("ISO"));
  const fd::TSessionTarget target = conn.Target();
  EXPECT_EQ(target.Database, QString::fromStdString(db.name()));
  EXPECT_EQ(target.Host, QString::fromStdString(p.host));
  EXPECT_EQ(target.Port, QString::fromStdString(p.port));
  EXPECT_EQ(target.User, QString::fromStdString(p.user));
  EXPECT_FALSE(conn.Encryption().InUse);
}

}  // namespace
