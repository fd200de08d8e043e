#pragma once

// A PostgreSQL server of the test's own that takes TCP connections over TLS only
// (scripts/pg-tls-sandbox.sh): a certificate authority, a server certificate for localhost and
// 127.0.0.1, a client certificate for the role tvx_tls, and an authority that signed neither.
// Started when the object is made, stopped and removed when it goes.

#include <QString>
#include <QTemporaryDir>

namespace tvxtest {

class TlsServer {
 public:
  TlsServer();
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // Empty when the server runs; else why not (the script's own words).
  const QString& failure() const { return failure_; }
  // The server build has no TLS: the tests that need it are skipped with that reason.
  bool unsupported() const { return unsupported_; }

  QString host() const { return QStringLiteral("127.0.0.1"); }
  QString port() const { return port_; }
  // The superuser and its password (password authentication over TLS).
  QString superuser() const { return QStringLiteral("tvx_admin"); }
  QString superpassword() const { return QStringLiteral("tvx_admin_pw"); }
  // The role that logs on by its client certificate.
  QString certUser() const { return QStringLiteral("tvx_tls"); }
  QString file(const QString& name) const;
  QString rootCert() const { return file("ca.crt"); }
  QString otherRootCert() const { return file("other-ca.crt"); }
  QString clientCert() const { return file("client.crt"); }
  QString clientKey() const { return file("client.key"); }
  // The client key again, under a passphrase (mode 0600); empty when openssl could not write it.
  QString encryptedClientKey(const QString& passphrase) const;
  // A libpq connection string for the superuser over verified TLS, for the test's own looks.
  std::string adminConnInfo(const std::string& dbname = "postgres") const;

 private:
  QTemporaryDir dir_;
  QString port_;
  QString failure_;
  bool unsupported_ = false;
};

}  // namespace tvxtest
