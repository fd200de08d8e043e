/*
 * Runs a script that starts a PostgreSQL cluster in a temporary folder, then reads the port from
 * the env file found there. The constructor does not throw when the start fails: it leaves a
 * reason in failure_, which callers must look at before they use the port or the certificates. The
 * destructor runs the same script to stop the cluster.
 */
#include "tlsserver.h"

#include <QFile>
#include <QProcess>

namespace tvxtest {

namespace {

QString script() {
  return QStringLiteral(TARVENIX_TEST_SUPPORT_DIR "/../../scripts/pg-tls-sandbox.sh");
}

}  // namespace

TlsServer::TlsServer() {
  // The server's own user must reach the cluster's folder.
  QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
  QProcess start;
  // The script's error output joins its normal output, so failure_ can carry both.
  start.setProcessChannelMode(QProcess::MergedChannels);
  start.start(script(), {QStringLiteral("start"), dir_.path() + "/cluster"});
  // -1 sets no time limit: the constructor blocks until the script is done.
  start.waitForFinished(-1);
  const QString output = QString::fromLocal8Bit(start.readAll()).trimmed();
  if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
    unsupported_ = start.exitCode() == 3;
    failure_ = output.isEmpty() ? QStringLiteral("the TLS server did not start") : output;
    return;
  }
  QFile env(dir_.path() + "/cluster/env");
  if (env.open(QIODevice::ReadOnly)) {
    // The prefix is 7 characters long, so "PGPORT=5433" gives "5433".
    for (const QByteArray& line : env.readAll().split('\n'))
      if (line.startsWith("PGPORT=")) port_ = QString::fromLatin1(line.mid(7));
  }
  // Also catches an env file that could not be opened, since port_ is then still empty.
  if (port_.isEmpty()) failure_ = QStringLiteral("the TLS server wrote no port");
}

TlsServer::~TlsServer() {
  // Called after a failed start as well, and before dir_ removes the folder under the cluster.
  QProcess::execute(script(), {QStringLiteral("stop"), dir_.path() + "/cluster"});
}

QString TlsServer::file(const QString& name) const {
  return dir_.path() + "/cluster/certs/" + name;
}

// Each call writes to the same file name, so a key made earlier with another passphrase does not
// outlast the next call.
QString TlsServer::encryptedClientKey(const QString& passphrase) const {
  const QString key = file(QStringLiteral("client-encrypted.key"));
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("pkey"), QStringLiteral("-in"), clientKey(),
                 QStringLiteral("-aes256"), QStringLiteral("-passout"),
                 QStringLiteral("pass:") + passphrase, QStringLiteral("-out"), key});
  openssl.waitForFinished(-1);
  if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) return QString();
  // libpq refuses a private key of the user's own that group or others can access.
  QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return key;
}

std::string TlsServer::adminConnInfo(const std::string& dbname) const {
  // The arguments go in together, so a percent sign in one value is not taken for a later
  // placeholder.
  return QString(
             "host=%1 port=%2 dbname=%3 user=%4 password=%5 sslmode=verify-full "
             "sslrootcert='%6' connect_timeout=10")
      .arg(host(), port(), QString::fromStdString(dbname), superuser(), superpassword(), rootCert())
      .toStdString();
}

}  // namespace tvxtest
