// A running main window and a database of the test's own, for the tests of the connection
// window and the log-on.
#pragma once

#include "frame_fixture.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "support/pgtest.h"
#include "support/qtprint.h"
#include "support/wirerelay.h"
#include "workspace/fobject.h"

#include <QString>

#include <memory>
#include <ostream>

namespace tvxtest {

class ConnectionTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    requireServer();
    if (HasFailure()) return;
    db = std::make_unique<ScratchDatabase>("tvx_logon");
    if (overTheWire) relay = std::make_unique<TWireRelay>();
    // Every session of the window's connections gets a statement time-out from the database.
    adminSession().exec("ALTER DATABASE " + db->name() + " SET statement_timeout = '60s'");
  }

  void TearDown() override {
    FrameTest::TearDown();
    db.reset();
  }

  QString host() const { return QString::fromStdString(serverParams().host); }
  QString port() const { return QString::fromStdString(serverParams().port); }
  QString user() const { return QString::fromStdString(serverParams().user); }
  QString password() const { return QString::fromStdString(serverParams().password); }
  QString database() const { return QString::fromStdString(db->name()); }

  // A connection window on the test database, as the log-on dialog creates it; through the
  // relay when there is one.
  TfrmObject* connect(const QString& schema = QString()) {
    const QString server = relay ? QStringLiteral("127.0.0.1") : host();
    const QString at = relay ? QString::number(relay->Port()) : port();
    return new TfrmObject(main.get(), server, at, database(), schema, user(), password());
  }

  // The test database's shared session, to prepare fixtures and see what the window's
  // connection did with autocommit statements; a test that holds a lock, a transaction or a
  // setting, or counts sessions, opens one of its own with db->connect().
  const PgConn& observer() const { return db->session(); }

  std::unique_ptr<ScratchDatabase> db;
  // A fixture whose tests count what reaches the server sets overTheWire in its constructor:
  // the windows connect() opens then go through the relay, which outlives them (the main window
  // goes in TearDown).
  bool overTheWire = false;
  std::unique_ptr<TWireRelay> relay;
};

}  // namespace tvxtest
