#pragma once

// What a log-on gives libpq: the fields of the log-on (server, port, database, user, password),
// a connection string or URI typed in place of the database, a service name, and the TLS
// settings. Plain functions of the texts, so that the log-on dialog, the connection and the
// client programs the windows start read them alike.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QProcessEnvironment;
class QTemporaryFile;
class TFDConnectionDefParams;
struct pg_conn;
typedef struct pg_conn PGconn;

namespace fd {

// The names of the connection parameters (TFDConnectionDefParams) this file adds to the
// fields': the connection string as typed, and the TLS settings.
inline constexpr const char* kConnectStringParam = "ConnectString";
inline constexpr const char* kSslModeParam = "SSLMode";
inline constexpr const char* kSslRootCertParam = "SSLRootCert";
inline constexpr const char* kSslCertParam = "SSLCert";
inline constexpr const char* kSslKeyParam = "SSLKey";

// libpq's own test of a database text: a URI (postgresql:// or postgres://) or a text holding
// "=" is a connection string; anything else is a database name.
bool IsConnectionString(const QString& Text);

// The keywords and values a connection string sets, in libpq's order, as libpq reads them (the
// quotes and escapes of key=value texts, the percent-encoding of URIs). Raises EDatabaseError
// with libpq's reason when it cannot be read.
QList<QPair<QString, QString>> ConnectionStringOptions(const QString& Text);

// The keywords whose values libpq keeps secret: "password", "sslpassword" (the passphrase of
// the client key), "oauth_client_secret" and any other libpq marks as one.
bool IsSecretKeyword(const QString& Keyword);

// A connection string without its secrets, as it may be kept, shown, logged or put on a command
// line: the text as typed with every secret's part taken out (a "password=..." or
// "sslpassword=..." pair; the ":password" of a URI's user part, or its secret parameters), the
// password it held, decoded (nullopt when none), and the other secrets, decoded, in the order
// they stood. A text that is no connection string comes back as it is.
struct TStrippedConnectionString {
  QString Text;
  std::optional<QString> Password;
  QList<QPair<QString, QString>> Others;
};
TStrippedConnectionString StripPassword(const QString& Text);

// Text with the secrets set again, for the connection that needs them: each keyword and value
// appended as the text's form writes them (quoted for key=value, percent-encoded for a URI).
QString WithSecrets(const QString& Text, const QList<QPair<QString, QString>>& Secrets);

// How a client program (pg_dump, pg_restore) connects for a connection string without a secret
// on its command line, where every local user could read it. Text is for the command line;
// Password goes through a password file. The other secrets have no environment variable of
// libpq: when there are any, Text names the service kClientServiceName instead of the one it
// named, and ServiceEntry holds that service's settings (those of the service the text named, or
// of PGSERVICE) with the secrets, for a private service file (TClientServiceFile). Raises
// EDatabaseError for a secret a service file cannot hold (a line break, blanks at either end).
inline constexpr const char* kClientServiceName = "tarvenix-client";
struct TClientConnection {
  QString Text;
  std::optional<QString> Password;
  QList<QPair<QString, QString>> ServiceEntry;  // empty: no service file needed
};
TClientConnection ClientConnection(const QString& ConnectString);

// The folders where the program's private files for client programs (password and service
// files) may go, in the order they are tried: the user's runtime folder (private to the user and
// gone at log-out), else a folder of this program's own in the temporary folder, made owner-only
// (one that another user made there first is not taken). PrivateFileFolder gives the first that
// is private, made if need be, and raises Exception when none is.
QStringList PrivateFileFolders();
bool IsPrivateFolder(const QString& Folder);
QString PrivateFileFolder();

// The private service file of a client program run (see ClientConnection): written when the
// connection string holds secrets other than the password, mode 0600 in the user's private
// folder (PrivateFileFolder), removed when this goes (keep it until the program has ended). Apply
// names it in the program's environment (PGSERVICEFILE). Raises Exception when it cannot be
// written.
class TClientServiceFile {
 public:
  explicit TClientServiceFile(const QString& ConnectString);
  ~TClientServiceFile();
  TClientServiceFile(const TClientServiceFile&) = delete;
  TClientServiceFile& operator=(const TClientServiceFile&) = delete;

  void Apply(QProcessEnvironment& Environment) const;
  // The file; empty when none was needed.
  QString FileName() const;

 private:
  std::unique_ptr<QTemporaryFile> file_;
};

// The keywords that the entry Service of the connection service file sets, found as libpq
// finds it: the file PGSERVICEFILE names (or ~/.pg_service.conf) first, then pg_service.conf in
// the folder PGSYSCONFDIR names or libpq's configuration folder. Empty when no file holds it.
QStringList ServiceKeywords(const QString& Service);

// The TLS settings of a log-on. An empty Mode leaves libpq's default (PGSSLMODE, else prefer);
// an empty file leaves libpq's default file (PGSSLROOTCERT, ~/.postgresql/root.crt, ...).
struct TTlsSettings {
  QString Mode;
  QString RootCert;
  QString Cert;
  QString Key;
  bool operator==(const TTlsSettings&) const = default;
};
// The modes libpq knows, weakest first.
const QStringList& TlsModes();
TTlsSettings TlsSettingsOf(const TFDConnectionDefParams& Params);
void SetTlsSettings(TFDConnectionDefParams& Params, const TTlsSettings& Tls);

// The database text of a log-on goes to the parameter Database when it is a name, to
// ConnectString when it is a connection string (Database then waits for the name the server
// gives the session).
void SetLogonDatabase(TFDConnectionDefParams& Params, const QString& Text);
// The database text as the log-on had it: the connection string, else the database name.
QString LogonDatabase(const TFDConnectionDefParams& Params);

// The keyword/value pairs the connection opens with (PQconnectdbParams, the connection string
// already expanded here). Precedence follows psql: what the connection string sets, then what
// the service it names sets, then the fields of the log-on (Server, Port, Database, User_Name,
// Password and the TLS settings) for what those leave out; libpq's environment variables and
// defaults for the rest. Raises EDatabaseError when the connection string cannot be read, and
// when it or its service sets a TLS mode weaker than the one the log-on chose (the user's
// choice to verify the server is never dropped unseen).
struct TConnectKeywords {
  std::vector<std::pair<QByteArray, QByteArray>> Pairs;
  // Sets Key unless the log-on already set it.
  void AddDefault(const char* Key, const QString& Value);
  // Sets Key, replacing what the log-on set.
  void Set(const char* Key, const QString& Value);
  std::optional<QByteArray> Value(const char* Key) const;
};
TConnectKeywords LogonKeywords(const TFDConnectionDefParams& Params);

// Where a session ended up and how it is protected, as libpq tells it once it is connected.
struct TSessionTarget {
  QString Host;  // the host name, address or socket folder connected to
  QString Port;
  QString Database;
  QString User;
};
struct TSessionEncryption {
  bool InUse = false;
  QString Protocol;  // "TLSv1.3"
  QString Cipher;    // "TLS_AES_256_GCM_SHA384"
  int Bits = 0;
  // The TLS mode the session was made with, whichever setting chose it: it tells how far the
  // server's identity was verified (verify-full: its certificate and host name; verify-ca: its
  // certificate only; any other: not at all).
  QString Mode;
};
// The TLS mode of a connected session (libpq's "sslmode" in force); empty without a session.
QString SessionSslMode(const PGconn* Connection);

}  // namespace fd
