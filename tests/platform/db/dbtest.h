#pragma once

// Helpers of the data-access tests: connections of the layer itself to a scratch database.
#include "platform/db/db.h"
#include "support/pgtest.h"

#include <memory>
#include <string>

namespace dbtest {

// Sets the connection parameters the way the connection window does, for the given database.
inline void SetParams(TFDConnection& conn, const std::string& database) {
  const tvxtest::ServerParams p = tvxtest::serverParams();
  conn.Params.SetValues("Server", QString::fromStdString(p.host));
  conn.Params.SetValues("Port", QString::fromStdString(p.port));
  conn.Params.SetValues("Database", QString::fromStdString(database));
  conn.Params.SetValues("User_Name", QString::fromStdString(p.user));
  conn.Params.SetValues("Password", QString::fromStdString(p.password));
  conn.Params.SetValues("ApplicationName", "tarvenix-test");
}

// An open connection with a statement time-out, so a test never hangs on a lock.
inline std::unique_ptr<TFDConnection> Connect(const tvxtest::ScratchDatabase& db) {
  auto conn = std::make_unique<TFDConnection>();
  SetParams(*conn, db.name());
  conn->Open();
  conn->ExecSQL("SET statement_timeout = '30s'");
  return conn;
}

// The first column of the first row of a query on the layer's connection, as text.
inline QString Scalar(TFDConnection& conn, const QString& sql) {
  TFDQuery q;
  q.SetConnection(&conn);
  q.UpdateOptions.ReadOnly = true;
  q.Open(sql);
  return q.IsEmpty() ? QString() : q.Fields()[0]->AsString();
}

}  // namespace dbtest
