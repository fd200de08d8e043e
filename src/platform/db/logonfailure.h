#pragma once

// Why a log-on failed, told to the user in a sentence of what happened and what to do, with
// libpq's own text kept below it. libpq hands over a failed log-on as text only (no SQLSTATE),
// in the client's language, with the server's part in the server's: both the English and the
// Japanese wording are recognised.

#include "fderrors.h"

#include <QString>

namespace fd {

enum class LogonFailure {
  Unknown,
  TimedOut,              // the server did not answer within the log-on's time-out
  ServerDown,            // nothing listens at that host and port (or socket)
  UnknownHost,           // the host name does not resolve
  ServerNotReady,        // starting up, shutting down, in recovery
  TooManyConnections,    // max_connections, or the limit of the role or the database
  WrongPassword,         // password authentication failed
  NoPassword,            // the server asked for a password and none was given
  HbaRefused,            // no pg_hba.conf line allows this connection
  DatabaseMissing,       // no such database
  RoleMissing,           // no such role
  ServiceMissing,        // the service file holds no such service
  BadConnectionString,   // the connection string cannot be read
  CertificateRejected,   // the server's certificate does not verify against the root certificate
  HostNameMismatch,      // verify-full: the certificate names another host
  ServerWithoutTls,      // TLS was required and the server offers none
  RootCertMissing,       // verify-ca / verify-full without a root certificate file
  ClientCertUnreadable,  // the client certificate or key cannot be read (or the key's mode)
  ClientCertRefused,     // the server refused the client certificate
};

LogonFailure ClassifyLogonFailure(const QString& LibpqText);

// The sentences for Failure: what happened, a line break, and what to do.
QString LogonFailureSentence(LogonFailure Failure);

}  // namespace fd

// A log-on the server or libpq refused. Message() is the Japanese sentence, a blank line and
// libpq's text unchanged.
class EFDLogonError : public EDatabaseError {
 public:
  explicit EFDLogonError(const QString& LibpqText);
  fd::LogonFailure Kind() const { return kind_; }
  const QString& LibpqText() const { return libpqText_; }

 private:
  fd::LogonFailure kind_;
  QString libpqText_;
};
