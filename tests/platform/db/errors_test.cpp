// Server errors as exceptions, the errors that are dropped, values refused before sending,
// notices, broken and failed connections.
#include "dbtest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tvxtest;

namespace {

// The caret line of an error's position: the caret after Blanks blanks.
QString Caret(int Blanks) {
  return QString(Blanks, u' ') + u'^';
}

class Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    conn->ExecSQL("CREATE TABLE t (id int PRIMARY KEY, v text)");
    q.SetConnection(conn.get());
  }
  EFDDBEngineException Catch(const QString& sql) {
    try {
      q.ExecSQL(sql);
    } catch (const EFDDBEngineException& e) {
      return e;
    }
    ADD_FAILURE() << "no error from " << sql.toStdString();
    return EFDDBEngineException({});
  }

  ScratchDatabase db{"tvx_db_err"};
  std::unique_ptr<TFDConnection> conn;
  TFDQuery q;
};

TEST_F(Errors, ServerErrorCarriesItsParts) {
  const QString sql = "SELECT 1 FROM nosuch";
  EFDDBEngineException e = Catch(sql);
  EXPECT_EQ(e.Message().section('\n', 0, 0), "ERROR: relation \"nosuch\" does not exist");
  EXPECT_EQ(e.SQLState(), "42P01");
  EXPECT_EQ(e.Severity(), "ERROR");
  EXPECT_EQ(e.Position(), sql.indexOf("nosuch") + 1);

  e = Catch(
      "DO $$ BEGIN RAISE EXCEPTION 'boom' USING DETAIL = 'the detail', HINT = 'a hint',"
      " ERRCODE = 'P0099'; END $$");
  EXPECT_EQ(e.PrimaryMessage(), "boom");
  EXPECT_EQ(e.SQLState(), "P0099");
  EXPECT_EQ(e.Detail(), "the detail");
  EXPECT_EQ(e.Hint(), "a hint");
  EXPECT_EQ(e.Context(), "PL/pgSQL function inline_code_block line 1 at RAISE");
  EXPECT_EQ(e.Position(), 0);
}

// The message keeps what psql shows below the first line: the line at the error's position with
// a caret under the place, the values of a violated key, the objects that hold a role, the hint,
// the statement a function ran and where, and the line of a COPY's data that broke a check.
TEST_F(Errors, TheMessageKeepsEveryPartPsqlShows) {
  conn->ExecSQL("INSERT INTO t VALUES (1, 'one')");
  conn->ExecSQL("CREATE TABLE c (n int CHECK (n < 4))");
  conn->ExecSQL("CREATE ROLE tvx_db_err_owner");
  conn->ExecSQL("CREATE TABLE owned_by_role (x int)");
  conn->ExecSQL("ALTER TABLE owned_by_role OWNER TO tvx_db_err_owner");
  struct Case {
    QString sql;
    QString message;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES (1, 'again')",
       "ERROR: duplicate key value violates unique constraint \"t_pkey\"\n"
       "DETAIL: Key (id)=(1) already exists."},
      {"SELECT 1\n  FROM nosuch",
       "ERROR: relation \"nosuch\" does not exist\n"
       "LINE 2:   FROM nosuch\n" +
           Caret(15)},
      {"SELECT :p::int FROM\tnosuch",  // a parameter and a tab before the place
       "ERROR: relation \"nosuch\" does not exist\n"
       "LINE 1: SELECT :p::int FROM nosuch\n" +
           Caret(28)},
      {"DROP ROLE tvx_db_err_owner",
       "ERROR: role \"tvx_db_err_owner\" cannot be dropped because some objects depend on it\n"
       "DETAIL: owner of table owned_by_role"},
      {"SELECT 1 FROM t WHERE id = 'x'",
       "ERROR: invalid input syntax for type integer: \"x\"\n"
       "LINE 1: SELECT 1 FROM t WHERE id = 'x'\n" +
           Caret(35)},
      {"SELECT length(1)",
       "ERROR: function length(integer) does not exist\n"
       "LINE 1: SELECT length(1)\n" +
           Caret(15) + "\n" +
           "HINT: No function matches the given name and argument types. You might need to add "
           "explicit type casts."},
      {"DO $$ BEGIN PERFORM 1 FROM nosuch; END $$",
       "ERROR: relation \"nosuch\" does not exist\n"
       "LINE 1: SELECT 1 FROM nosuch\n" +
           Caret(22) + "\n" +
           "QUERY: SELECT 1 FROM nosuch\n"
           "CONTEXT: PL/pgSQL function inline_code_block line 1 at PERFORM"},
      {"INSERT INTO c SELECT g FROM generate_series(1, 9) g",
       "ERROR: new row for relation \"c\" violates check constraint \"c_n_check\"\n"
       "DETAIL: Failing row contains (4)."},
  };
  for (const Case& c : cases) {
    q.SQL.SetText(c.sql);
    if (TFDParam* p = q.FindParam("p")) p->SetAsString("1");
    try {
      q.ExecSQL();
      ADD_FAILURE() << "no error from " << c.sql.toStdString();
    } catch (const EFDDBEngineException& e) {
      EXPECT_EQ(e.Message(), c.message) << c.sql.toStdString();
    }
  }

  // A COPY names the line of its data that failed, as psql does: a check broken on a late line.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                        QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
  QFile data(dir.filePath("c.dat"));
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  for (int i = 0; i < 3000; ++i) data.write(i == 2500 ? "7\n" : "1\n");
  data.close();
  data.setPermissions(data.permissions() | QFile::ReadOther | QFile::ReadGroup);
  try {
    q.ExecSQL("COPY c FROM '" + data.fileName() + "'");
    ADD_FAILURE() << "the broken check was loaded";
  } catch (const EFDDBEngineException& e) {
    EXPECT_EQ(e.Message(),
              "ERROR: new row for relation \"c\" violates check constraint \"c_n_check\"\n"
              "DETAIL: Failing row contains (7).\n"
              "CONTEXT: COPY c, line 2501: \"7\"");
  }
  conn->ExecSQL("DROP TABLE owned_by_role");
  conn->ExecSQL("DROP ROLE tvx_db_err_owner");
}

// The line under an error: long lines cut around the place, wide characters two columns wide,
// the last line and the end of the text.
TEST(ErrorPosition, TheExcerptPutsTheCaretUnderItsCharacter) {
  const QString longLine = "SELECT " + QString(80, 'a') + " + nosuch + " + QString(40, 'b');
  struct Case {
    QString sql;
    int position;
    QString excerpt;
  };
  const Case cases[] = {
      {"SELECT x", 8, "LINE 1: SELECT x\n" + Caret(8 + 7)},
      {"SELECT 1,\r\n  x", 14, "LINE 2:   x\n" + Caret(8 + 2)},
      {"SELECT '日本', x", 14, "LINE 1: SELECT '日本', x\n" + Caret(8 + 15)},
      {"SELECT 1 +", 11, "LINE 1: SELECT 1 +\n" + Caret(8 + 10)},  // the end of the input
      // 80 a's from column 7, the place at 90: the line is cut to 60 columns ending 10 after it.
      {longLine, int(longLine.indexOf("nosuch")) + 1,
       "LINE 1: ..." + QString(47, 'a') + " + nosuch + b...\n" + Caret(8 + 3 + 50)},
      {"SELECT x", 0, ""},
      {"SELECT x", 10, ""},  // past the end of the input
  };
  for (const Case& c : cases)
    EXPECT_EQ(fd::PositionExcerpt(c.sql, c.position), c.excerpt)
        << c.sql.toStdString() << " @" << c.position;
}

// A statement the program writes around the user's text: the error shows the line of the user's
// own text, numbered within it, with the caret where the server meant; the program's own words
// show no line. Where the wrapper is an EXPLAIN, the user's statement run alone is the oracle.
TEST_F(Errors, AWrappedStatementShowsThePlaceInTheUsersOwnText) {
  const auto run = [this](const fd::WrappedSql& statement) {
    q.SQL.SetText(statement.Text());
    if (TFDParam* p = q.FindParam("p")) p->SetAsString("1");
    try {
      statement.Run([this] { q.Open(); });
      ADD_FAILURE() << "no error from " << statement.Text().toStdString();
    } catch (const EFDDBEngineException& e) {
      return e;
    }
    return EFDDBEngineException({});
  };
  const auto alone = [&](const QString& user) { return run(fd::WrappedSql().User(user)); };

  // Behind an EXPLAIN: the same message as the statement's own, whatever the error.
  for (const QString user : {
           "SELECT 1\n  FROM nosuch",              // an unknown relation on line 2
           "SELECT 1,\n  2 FROM FROM t",           // a syntax error on line 2
           "SELECT 1,\n  2 +",                     // the end of the input on line 2
           "SELECT :p::int,\n\t'日本', x FROM t",  // a parameter, a tab and wide characters
           "SELECT 1\r\n  FROM nosuch",            // a Windows line break
       }) {
    SCOPED_TRACE(user.toStdString());
    const EFDDBEngineException own = alone(user);
    ASSERT_TRUE(own.Message().contains("\nLINE 2: ")) << own.Message().toStdString();
    for (const char* prefix : {"EXPLAIN ", " EXPLAIN (FORMAT TEXT) ", "EXPLAIN ANALYZE\n"}) {
      const EFDDBEngineException e = run(fd::WrappedSql().Own(prefix).User(user));
      EXPECT_EQ(e.Message(), own.Message()) << prefix;
      EXPECT_EQ(e.Position(), own.Position()) << prefix;
    }
  }

  struct Case {
    const char* what;
    fd::WrappedSql statement;
    QString message;
    int position;
  };
  const Case cases[] = {
      {"the second of two values, on its second line",
       fd::WrappedSql()
           .Own("SELECT pg_catalog.concat(")
           .User("1")
           .Own(", ")
           .User("2 +\n* 3")
           .Own(")"),
       "ERROR: syntax error at or near \"*\"\nLINE 2: * 3\n" + Caret(8), 5},
      {"a value inside the program's array around it",
       fd::WrappedSql().Own("SELECT * \n  FROM pg_catalog.concat(ARRAY[").User("1, , 2").Own("])"),
       "ERROR: syntax error at or near \",\"\nLINE 1: 1, , 2\n" + Caret(8 + 3), 4},
      {"the program's words after the user's text",
       fd::WrappedSql().Own("SELECT * FROM (").User("SELECT 1 +").Own(") q"),
       "ERROR: syntax error at or near \")\"", 0},
      {"the program's words before it", fd::WrappedSql().Own("SELEC ").User("1"),
       "ERROR: syntax error at or near \"SELEC\"", 0},
      {"the end of the input after the program's words",
       fd::WrappedSql().Own("SELECT pg_catalog.concat(").User("1").Own(", "),
       "ERROR: syntax error at end of input", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EFDDBEngineException e = run(c.statement);
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Position(), c.position);
  }
}

TEST_F(Errors, MissingCursorDroppedOnlyForClose) {
  // The cursor a rollback closed: closing it again reports nothing.
  conn->ExecScript("BEGIN; DECLARE c CURSOR FOR SELECT 1; ROLLBACK");
  EXPECT_NO_THROW(q.ExecSQL("CLOSE c"));
  // Inside a held transaction the dropped error does not abort the transaction.
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("INSERT INTO t VALUES (1)");
  EXPECT_NO_THROW(q.ExecSQL("CLOSE c"));
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM t"), "1");
  // Other statements on a missing cursor, and other cursor errors, are raised.
  EXPECT_EQ(Catch("FETCH c").Message(), "ERROR: cursor \"c\" does not exist");
  conn->Rollback();
  conn->ExecScript("BEGIN; DECLARE f NO SCROLL CURSOR FOR SELECT 1");
  EXPECT_EQ(Catch("FETCH BACKWARD 1 FROM f").Message(),
            "ERROR: cursor can only scan forward\n"
            "HINT: Declare it with SCROLL option to enable backward scan.");
  conn->Rollback();
}

// libpq cannot send a zero byte inside a text; it would cut the value short. Such values are
// refused before anything reaches the server.
TEST_F(Errors, ZeroByteRefusedBeforeSending) {
  q.SQL.SetText("INSERT INTO t VALUES (1, :v)");
  q.ParamByName("v").SetAsString(QString("a") + QChar(0) + "b");
  try {
    q.ExecSQL();
    FAIL() << "a value with a zero byte was sent";
  } catch (const EFDDBEngineException&) {
    FAIL() << "the server saw the value";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("NUL")) << e.Message().toStdString();
  }
  EXPECT_THROW(q.ExecSQL(QString("SELECT 'a") + QChar(0) + "'"), EDatabaseError);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM t"), "0");

  q.Open("SELECT id, v FROM t");
  q.Insert();
  q.FieldByName("id")->SetAsInteger(1);
  EXPECT_THROW(q.FieldByName("v")->SetAsString(QString("x") + QChar(0)), EDatabaseError);
  q.Cancel();
  // The server's own zero-byte error is an error, not a success.
  EXPECT_EQ(Catch("SELECT convert_from('\\x00'::bytea, 'UTF8')").SQLState(), "22021");
}

// The server here speaks English only; the Japanese wording of the missing-cursor error is
// checked as text, beside the messages that merely resemble it and must be raised.
// libpq's text of a loss, line by line: what the server said as it ended the session (in its own
// language) is its reason and stays as detail; libpq's guess that the server "terminated
// abnormally" is never repeated; its other words about the socket stay as detail below the
// program's words of a broken link.
TEST(LostConnectionWords, TheServersReasonOrABrokenLinkLibpqsGuessNever) {
  const QString ended = QStringLiteral("サーバーがこのセッションを終了しました");
  const QString broke = QStringLiteral("サーバーとの通信が途中で切れました");
  const struct {
    const char* libpq;
    const QString& cause;
    const char* detail;
  } cases[] = {
      {"FATAL:  terminating connection due to administrator command\n"
       "server closed the connection unexpectedly\n"
       "\tThis probably means the server terminated abnormally\n"
       "\tbefore or while processing the request.\n",
       ended, "FATAL: terminating connection due to administrator command"},
      {"FATAL: terminating connection due to idle-session timeout", ended,
       "FATAL: terminating connection due to idle-session timeout"},
      {"致命的エラー:  管理者コマンドにより接続を終了しています\n"
       "server closed the connection unexpectedly\n"
       "\tThis probably means the server terminated abnormally\n",
       ended, "致命的エラー: 管理者コマンドにより接続を終了しています"},
      {"server closed the connection unexpectedly\n"
       "\tThis probably means the server terminated abnormally\n"
       "\tbefore or while processing the request.\n",
       broke, ""},
      {"could not receive data from server: Connection reset by peer\n", broke,
       "could not receive data from server: Connection reset by peer"},
      {"SSL SYSCALL error: EOF detected\n", broke, "SSL SYSCALL error: EOF detected"},
      {"no connection to the server\n", broke, ""},
      {"FATAL:  invalid socket\n", broke, ""},
      {"", broke, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.libpq);
    const fd::LossWords words = fd::DescribeLoss(QString::fromUtf8(c.libpq));
    EXPECT_TRUE(words.cause.startsWith(c.cause)) << words.cause.toStdString();
    EXPECT_EQ(words.detail, QString::fromUtf8(c.detail));
  }
  // An error libpq made up for such a socket (no fields of the server's) reads the same way.
  const auto d = fd::ErrorDetails(nullptr, *PgCodec::Utf8(),
                                  QStringLiteral("server closed the connection unexpectedly\n"
                                                 "\tThis probably means the server terminated "
                                                 "abnormally\n"));
  EXPECT_TRUE(d.primary.startsWith(broke)) << d.primary.toStdString();
}

TEST(DroppedErrors, OnlyTheMissingCursorInEitherLanguage) {
  const std::pair<const char*, bool> cases[] = {
      {"ERROR: cursor \"c\" does not exist", true},
      {"ERROR: カーソル\"c\"は存在しません", true},
      {"ERROR: cursor can only scan forward", false},
      {"ERROR: relation \"c\" does not exist", false},
      {"ERROR: カーソル\"c\"はすでに存在します", false},
      {"ERROR: invalid byte sequence for encoding \"UTF8\": 0x00", false},
      {"ERROR: 符号化方式\"UTF8\"で無効なバイトシーケンスです: 0x00", false},
  };
  for (const auto& [message, dropped] : cases)
    EXPECT_EQ(fd::IsMissingCursorError(QString::fromUtf8(message)), dropped) << message;
}

TEST_F(Errors, NoticesAreCollected) {
  conn->ClearNotices();
  q.ExecSQL("DO $$ BEGIN RAISE NOTICE 'first'; RAISE WARNING 'second'; END $$");
  EXPECT_EQ(conn->TakeNotices().join("|"), "NOTICE: first|WARNING: second");
  EXPECT_TRUE(conn->Notices().isEmpty());
}

TEST_F(Errors, BrokenConnectionKnowsItIsBroken) {
  const PgConn& admin = adminSession();
  admin.exec("SELECT pg_terminate_backend(" + std::to_string(conn->BackendPID()) + ")");
  try {
    q.Open("SELECT 1");
    FAIL() << "a terminated connection answered";
  } catch (const EFDDBEngineException& e) {
    EXPECT_EQ(e.Severity(), "FATAL");
    EXPECT_TRUE(e.SQLState().startsWith("57P") || e.SQLState().startsWith("08"))
        << e.SQLState().toStdString();
    // The program's words first, the server's below.
    EXPECT_TRUE(e.Message().startsWith("データベースとの接続が切れました。"))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().endsWith("FATAL: terminating connection due to administrator command"))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(conn->Connected());
  EXPECT_TRUE(conn->Lost());
  EXPECT_FALSE(q.Active());
  const quint64 sent = conn->SentStatements();
  try {
    q.Open("SELECT 1");
    FAIL() << "a broken connection accepted a statement";
  } catch (const EFDDBEngineException&) {
    FAIL() << "the layer should refuse before trying";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith("データベースとの接続が切れました。"))
        << e.Message().toStdString();
  }
  EXPECT_EQ(conn->SentStatements(), sent);
  conn->Open();  // connecting again gives a fresh session
  EXPECT_TRUE(conn->Connected());
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 1"), "1");
}

TEST(Connecting, ParametersAndFailures) {
  requireServer();
  ScratchDatabase db("tvx_db_conn");
  TFDConnection conn;
  dbtest::SetParams(conn, db.name());
  conn.Params.Add("MetaDefSchema=public");  // kept for its readers, not sent
  conn.Open();
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(conn.ServerVersion(), serverVersionNum());
  EXPECT_EQ(dbtest::Scalar(conn, "SELECT pg_backend_pid()").toInt(), conn.BackendPID());
  EXPECT_EQ(dbtest::Scalar(conn, "SHOW application_name"), "tarvenix-test");
  EXPECT_EQ(dbtest::Scalar(conn, "SHOW client_encoding"), "UTF8");
  EXPECT_TRUE(dbtest::Scalar(conn, "SHOW DateStyle").startsWith("ISO"));
  EXPECT_EQ(conn.Params.Values("metadefschema"), "public");
  TFDQuery q;
  q.SetConnection(&conn);
  q.Open("SELECT 1");
  conn.Close();  // closes the data sets of the connection
  EXPECT_FALSE(conn.Connected());
  EXPECT_FALSE(q.Active());
  EXPECT_THROW(q.Open(), EDatabaseError);
  {
    TFDConnection gone;
    q.SetConnection(&gone);
  }
  EXPECT_EQ(q.Connection(), nullptr);  // a destroyed connection leaves no dangling pointer
  EXPECT_THROW(q.Open(), EDatabaseError);

  TFDConnection bad;
  dbtest::SetParams(bad, db.name());
  bad.Params.SetValues("Password", "wrong");
  try {
    bad.Open();
    FAIL() << "a wrong password was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("password authentication failed"))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(bad.Connected());
  EXPECT_THROW(bad.ExecSQL("SELECT 1"), EDatabaseError);
}

// A server that accepts the connection and never answers: the login time-out ends the wait
// with libpq's "timeout expired", which the connection window recognises.
TEST(Connecting, LoginTimeout) {
  // A listening socket nobody accepts from: the kernel completes the handshake, then silence.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  TFDConnection conn;
  conn.Params.SetValues("Server", "127.0.0.1");
  conn.Params.SetValues("Port", QString::number(ntohs(addr.sin_port)));
  conn.Params.SetValues("Database", "x");
  conn.Params.SetValues("User_Name", "x");
  conn.Params.SetValues("LoginTimeout", "2");
  QElapsedTimer timer;
  timer.start();
  try {
    conn.Open();
    FAIL() << "connected to a silent server";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("timeout") && e.Message().contains("expired"))
        << e.Message().toStdString();
  }
  EXPECT_LT(timer.elapsed(), 10000);
  ::close(listener);
}

}  // namespace
