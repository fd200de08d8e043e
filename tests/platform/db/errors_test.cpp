// Server errors as exceptions, the errors that are dropped, values refused before sending,
// notices, broken and failed connections.
#include "dbtest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tvxtest;

namespace {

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
  EXPECT_EQ(e.Message(), "ERROR: relation \"nosuch\" does not exist");
  EXPECT_EQ(e.SQLState(), "42P01");
  EXPECT_EQ(e.Severity(), "ERROR");
  EXPECT_EQ(e.Position(), sql.indexOf("nosuch") + 1);

  e = Catch(
      "DO $$ BEGIN RAISE EXCEPTION 'boom' USING DETAIL = 'the detail', HINT = 'a hint',"
      " ERRCODE = 'P0099'; END $$");
  EXPECT_EQ(e.Message(), "ERROR: boom");
  EXPECT_EQ(e.SQLState(), "P0099");
  EXPECT_EQ(e.Detail(), "the detail");
  EXPECT_EQ(e.Hint(), "a hint");
  EXPECT_EQ(e.Position(), 0);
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
  EXPECT_EQ(Catch("FETCH BACKWARD 1 FROM f").Message(), "ERROR: cursor can only scan forward");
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
