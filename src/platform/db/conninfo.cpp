#include "conninfo.h"

#include "fdconnection.h"
#include "fderrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <libpq-fe.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#ifndef TARVENIX_PG_SYSCONFDIR
#define TARVENIX_PG_SYSCONFDIR "/etc/postgresql-common"
#endif

namespace fd {

namespace {

struct ConninfoDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

bool isUri(const QString& text) {
  return text.startsWith(QLatin1String("postgresql://")) ||
         text.startsWith(QLatin1String("postgres://"));
}

qsizetype uriPrefixLength(const QString& text) {
  return text.startsWith(QLatin1String("postgresql://")) ? 13 : 11;
}

// libpq's blanks between the pairs of a key=value text.
bool isBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Where one key=value pair stands in the text: from its name to the end of its value (the
// blank that ends an unquoted value not counted).
struct PairSpan {
  QString key;
  qsizetype from = 0;
  qsizetype to = 0;
};

// The pairs of a key=value text, read as libpq reads them (an unquoted value ends at a blank; a
// backslash takes the next character as it is; a quoted value ends at its closing quote). A
// text libpq would refuse gives what could be read before the fault.
QList<PairSpan> keyValueSpans(const QString& text) {
  QList<PairSpan> spans;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n) break;
    PairSpan span;
    span.from = i;
    while (i < n && text[i] != u'=' && !isBlank(text[i])) ++i;
    span.key = text.mid(span.from, i - span.from);
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n || text[i] != u'=') break;
    ++i;
    while (i < n && isBlank(text[i])) ++i;
    if (i < n && text[i] == u'\'') {
      ++i;
      while (i < n && text[i] != u'\'') i += text[i] == u'\\' && i + 1 < n ? 2 : 1;
      if (i >= n) break;
      ++i;
    } else {
      while (i < n && !isBlank(text[i])) i += text[i] == u'\\' && i + 1 < n ? 2 : 1;
    }
    span.to = i;
    spans << span;
  }
  return spans;
}

// The value of a pair as libpq reads it: without its quotes, each backslash taking the next
// character as it is.
QString pairValue(const QString& text, const PairSpan& span) {
  const qsizetype eq = text.indexOf(u'=', span.from);
  qsizetype i = eq + 1;
  while (i < span.to && isBlank(text[i])) ++i;
  qsizetype end = span.to;
  if (i < span.to && text[i] == u'\'') {
    ++i;
    --end;
  }
  QString value;
  for (; i < end; ++i) {
    if (text[i] == u'\\' && i + 1 < end) ++i;
    value += text[i];
  }
  return value;
}

QString percentDecoded(const QString& text) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// A connection string with some of its keywords taken out: the text left, and the pairs taken,
// decoded, in the order they stood (a keyword set twice is there twice; libpq reads the last).
struct TTakenPairs {
  QString Text;
  QList<QPair<QString, QString>> Taken;
};
using TKeyTest = bool (*)(const QString& Key);

TTakenPairs takeKeyValue(const QString& text, TKeyTest take) {
  TTakenPairs out{text, {}};
  const QList<PairSpan> spans = keyValueSpans(text);
  for (const PairSpan& span : spans)
    if (take(span.key)) out.Taken.append({span.key, pairValue(text, span)});
  for (qsizetype s = spans.size() - 1; s >= 0; --s) {
    const PairSpan& span = spans[s];
    if (!take(span.key)) continue;
    // The pair goes with the blanks before it (after it, for the first pair).
    qsizetype from = span.from;
    qsizetype to = span.to;
    while (from > 0 && isBlank(out.Text[from - 1])) --from;
    if (from == 0)
      while (to < out.Text.size() && isBlank(out.Text[to])) ++to;
    out.Text.remove(from, to - from);
  }
  return out;
}

TTakenPairs takeUri(const QString& text, TKeyTest take) {
  TTakenPairs out{text, {}};
  const qsizetype start = uriPrefixLength(text);
  // The user part ends at the first "@" before any "/" (as libpq looks for it); the password
  // follows the user's name after ":".
  qsizetype at = start;
  while (at < text.size() && text[at] != u'@' && text[at] != u'/') ++at;
  QString head = text.left(start);
  QString rest = text.mid(start);
  if (at < text.size() && text[at] == u'@' && take(QStringLiteral("password"))) {
    QString user = text.mid(start, at - start);
    if (const qsizetype colon = user.indexOf(u':'); colon >= 0) {
      out.Taken.append({QStringLiteral("password"), percentDecoded(user.mid(colon + 1))});
      user.truncate(colon);
    }
    rest = (user.isEmpty() ? QString() : user + u'@') + text.mid(at + 1);
  }
  if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
    QStringList kept;
    for (const QString& parameter : rest.mid(question + 1).split(u'&')) {
      const QString key = percentDecoded(parameter.section(u'=', 0, 0));
      if (take(key)) {
        out.Taken.append({key, percentDecoded(parameter.section(u'=', 1))});
        continue;
      }
      kept << parameter;
    }
    rest = rest.left(question) + (kept.isEmpty() ? QString() : u'?' + kept.join(u'&'));
  }
  out.Text = head + rest;
  return out;
}

TTakenPairs takeKeys(const QString& text, TKeyTest take) {
  if (isUri(text)) return takeUri(text, take);
  if (text.contains(u'=')) return takeKeyValue(text, take);
  return {text, {}};
}

// The service file's entry, as libpq reads the file: "[name]" opens an entry, "key=value"
// lines belong to the entry above them, "#" starts a comment line; the value is what follows
// "=" up to the blanks that end the line. Nullopt when the file holds no such entry.
std::optional<QList<QPair<QString, QString>>> serviceEntry(const QString& path,
                                                           const QString& service) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<QList<QPair<QString, QString>>> pairs;
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      if (inEntry) break;
      inEntry = line == u'[' + service + u']';
      if (inEntry) pairs.emplace();
      continue;
    }
    if (!inEntry) continue;
    if (const qsizetype eq = line.indexOf(u'='); eq > 0)
      pairs->append({line.left(eq), line.mid(eq + 1)});
  }
  return pairs;
}

// The entry Service as libpq finds it: the user's service file first, then the system's.
QList<QPair<QString, QString>> serviceEntryOf(const QString& service) {
  if (service.isEmpty()) return {};
  QString user = qEnvironmentVariable("PGSERVICEFILE");
  if (user.isEmpty()) user = QDir::home().filePath(QStringLiteral(".pg_service.conf"));
  if (QFileInfo(user).isFile())
    if (auto pairs = serviceEntry(user, service)) return *pairs;
  QString folder = qEnvironmentVariable("PGSYSCONFDIR");
  if (folder.isEmpty()) folder = QStringLiteral(TARVENIX_PG_SYSCONFDIR);
  return serviceEntry(QDir(folder).filePath(QStringLiteral("pg_service.conf")), service)
      .value_or(QList<QPair<QString, QString>>());
}

// The strength of a TLS mode, weakest first; -1 for a mode libpq does not know.
qsizetype tlsStrength(const QString& mode) {
  return TlsModes().indexOf(mode);
}

}  // namespace

bool IsConnectionString(const QString& Text) {
  return isUri(Text) || Text.contains(u'=');
}

QList<QPair<QString, QString>> ConnectionStringOptions(const QString& Text) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(
      PQconninfoParse(Text.toUtf8().constData(), &error));
  if (!options) {
    const QString reason = QString::fromUtf8(error ? error : "").trimmed();
    PQfreemem(error);
    throw EDatabaseError(QStringLiteral("接続文字列を解釈できません。\n") + reason);
  }
  QList<QPair<QString, QString>> out;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
    if (o->val) out.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
  return out;
}

TStrippedConnectionString StripPassword(const QString& Text) {
  const TTakenPairs taken = takeKeys(Text, IsSecretKeyword);
  TStrippedConnectionString out{taken.Text, std::nullopt, {}};
  // The value libpq reads: the last the text sets.
  for (const auto& [key, value] : taken.Taken) {
    if (key == QLatin1String("password")) {
      out.Password = value;
      continue;
    }
    const auto same = [&key = key](const QPair<QString, QString>& pair) {
      return pair.first == key;
    };
    out.Others.removeIf(same);
    out.Others.append({key, value});
  }
  return out;
}

QStringList ServiceKeywords(const QString& Service) {
  QStringList keys;
  for (const auto& [key, value] : serviceEntryOf(Service)) keys << key;
  return keys;
}

bool IsSecretKeyword(const QString& Keyword) {
  // libpq marks the keywords whose values it hides with "*"; the known ones stand here too, for
  // a libpq that does not know them yet (a text naming one is refused by it all the same).
  static const QStringList secrets = [] {
    QStringList keys{QStringLiteral("password"), QStringLiteral("sslpassword"),
                     QStringLiteral("oauth_client_secret")};
    if (PQconninfoOption* defaults = PQconndefaults()) {
      for (const PQconninfoOption* o = defaults; o->keyword; ++o) {
        const QString key = QString::fromUtf8(o->keyword);
        if (o->dispchar && std::strchr(o->dispchar, '*') && !keys.contains(key)) keys << key;
      }
      PQconninfoFree(defaults);
    }
    return keys;
  }();
  return secrets.contains(Keyword);
}

QString WithSecrets(const QString& Text, const QList<QPair<QString, QString>>& Secrets) {
  QString out = Text;
  for (const auto& [key, value] : Secrets) {
    if (isUri(out)) {
      out += (out.contains(u'?') ? u'&' : u'?') + QString::fromUtf8(QUrl::toPercentEncoding(key)) +
             u'=' + QString::fromUtf8(QUrl::toPercentEncoding(value));
    } else {
      QString quoted = value;
      quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
      out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + key + QStringLiteral("='") +
             quoted + u'\'';
    }
  }
  return out;
}

const QStringList& TlsModes() {
  static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                 QStringLiteral("prefer"),    QStringLiteral("require"),
                                 QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
  return modes;
}

TTlsSettings TlsSettingsOf(const TFDConnectionDefParams& Params) {
  return {Params.Values(QLatin1String(kSslModeParam)),
          Params.Values(QLatin1String(kSslRootCertParam)),
          Params.Values(QLatin1String(kSslCertParam)), Params.Values(QLatin1String(kSslKeyParam))};
}

void SetTlsSettings(TFDConnectionDefParams& Params, const TTlsSettings& Tls) {
  Params.SetValues(QLatin1String(kSslModeParam), Tls.Mode);
  Params.SetValues(QLatin1String(kSslRootCertParam), Tls.RootCert);
  Params.SetValues(QLatin1String(kSslCertParam), Tls.Cert);
  Params.SetValues(QLatin1String(kSslKeyParam), Tls.Key);
}

void SetLogonDatabase(TFDConnectionDefParams& Params, const QString& Text) {
  const bool string = IsConnectionString(Text);
  Params.SetValues(QLatin1String(kConnectStringParam), string ? Text : QString());
  Params.SetValues(QStringLiteral("Database"), string ? QString() : Text);
}

QString LogonDatabase(const TFDConnectionDefParams& Params) {
  const QString string = Params.Values(QLatin1String(kConnectStringParam));
  return string.isEmpty() ? Params.Values(QStringLiteral("Database")) : string;
}

void TConnectKeywords::AddDefault(const char* Key, const QString& Value) {
  if (Value.isEmpty() || this->Value(Key)) return;
  Pairs.emplace_back(QByteArray(Key), Value.toUtf8());
}

void TConnectKeywords::Set(const char* Key, const QString& Value) {
  for (auto& pair : Pairs) {
    if (pair.first == Key) {
      pair.second = Value.toUtf8();
      return;
    }
  }
  Pairs.emplace_back(QByteArray(Key), Value.toUtf8());
}

std::optional<QByteArray> TConnectKeywords::Value(const char* Key) const {
  for (const auto& pair : Pairs)
    if (pair.first == Key) return pair.second;
  return std::nullopt;
}

TConnectKeywords LogonKeywords(const TFDConnectionDefParams& Params) {
  TConnectKeywords keywords;
  const QString string = Params.Values(QLatin1String(kConnectStringParam));
  QStringList fromService;
  QString serviceMode;
  if (!string.isEmpty()) {
    for (const auto& [key, value] : ConnectionStringOptions(string)) {
      keywords.Set(key.toUtf8().constData(), value);
      if (key != QLatin1String("service")) continue;
      for (const auto& [serviceKey, serviceValue] : serviceEntryOf(value)) {
        fromService << serviceKey;
        if (serviceKey == QLatin1String("sslmode")) serviceMode = serviceValue;
      }
    }
  }
  // The TLS mode chosen in the log-on is the user's word on how far the server is trusted: a
  // connection string or service that would quietly weaken it is refused, not obeyed.
  const QString chosen = Params.Values(QLatin1String(kSslModeParam));
  const std::optional<QByteArray> stringMode = keywords.Value("sslmode");
  const QString given = stringMode ? QString::fromUtf8(*stringMode) : serviceMode;
  if (!chosen.isEmpty() && !given.isEmpty() && tlsStrength(given) < tlsStrength(chosen))
    throw EDatabaseError(
        QStringLiteral(
            "%1の sslmode=%2 が、SSL/TLS のモードに選んだ %3 より弱いため接続しません。\n"
            "接続文字列とモードのどちらかを直して、同じ強さにして下さい。")
            .arg(stringMode ? QStringLiteral("接続文字列") : QStringLiteral("サービス"), given,
                 chosen));
  // A field fills only what the connection string and its service leave out: a service that
  // names its own server is never redirected by the server field of an earlier log-on.
  const auto field = [&](const char* key, const char* name) {
    if (fromService.contains(QLatin1String(key))) return;
    keywords.AddDefault(key, Params.Values(QLatin1String(name)));
  };
  field("host", "Server");
  field("port", "Port");
  field("dbname", "Database");
  field("user", "User_Name");
  field("password", "Password");
  field("sslmode", kSslModeParam);
  field("sslrootcert", kSslRootCertParam);
  field("sslcert", kSslCertParam);
  field("sslkey", kSslKeyParam);
  return keywords;
}

QString SessionSslMode(const PGconn* Connection) {
  QString mode;
  if (!Connection) return mode;
  std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(
      PQconninfo(const_cast<PGconn*>(Connection)));
  for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o)
    if (std::strcmp(o->keyword, "sslmode") == 0 && o->val) mode = QString::fromUtf8(o->val);
  return mode;
}

TClientConnection ClientConnection(const QString& ConnectString) {
  const TStrippedConnectionString stripped = StripPassword(ConnectString);
  TClientConnection out{stripped.Text, stripped.Password, {}};
  if (stripped.Others.isEmpty()) return out;
  // The service the text names (or PGSERVICE, when it names none) goes into the private entry:
  // the entry takes its place, so nothing it set is lost.
  QString service;
  for (const auto& [key, value] : ConnectionStringOptions(out.Text))
    if (key == QLatin1String("service")) service = value;
  if (service.isEmpty()) service = qEnvironmentVariable("PGSERVICE");
  QList<QPair<QString, QString>> entry = serviceEntryOf(service);
  for (const auto& [key, value] : stripped.Others) {
    // A service file cannot hold a line break, and libpq takes the blanks off a line's end.
    if (value.contains(u'\n') || value.contains(u'\r') || value != value.trimmed())
      throw EDatabaseError(
          QStringLiteral("%1 に改行や前後の空白が含まれているため、プログラムに渡せません。")
              .arg(key));
    entry.removeIf([&key = key](const QPair<QString, QString>& pair) { return pair.first == key; });
    entry.append({key, value});
  }
  out.ServiceEntry = entry;
  const TTakenPairs withoutService =
      takeKeys(out.Text, [](const QString& key) { return key == QLatin1String("service"); });
  out.Text = WithSecrets(withoutService.Text,
                         {{QStringLiteral("service"), QLatin1String(kClientServiceName)}});
  return out;
}

QStringList PrivateFileFolders() {
  QStringList folders;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) folders << runtime;
  folders << QDir(QDir::tempPath())
                 .filePath(QStringLiteral("tarvenix-") + QString::number(::geteuid()));
  return folders;
}

bool IsPrivateFolder(const QString& Folder) {
  // Owned by the user, no link, no access for others.
  struct stat st {};
  if (::lstat(QFile::encodeName(Folder).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString PrivateFileFolder() {
  for (const QString& folder : PrivateFileFolders()) {
    ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    if (IsPrivateFolder(folder)) return folder;
  }
  throw Exception(
      QStringLiteral(
          "パスワードファイルを置くフォルダ（本人だけが使えるフォルダ）がありません。\n") +
      PrivateFileFolders().join(QStringLiteral("\n")));
}

TClientServiceFile::TClientServiceFile(const QString& ConnectString) {
  const TClientConnection connection = ClientConnection(ConnectString);
  if (connection.ServiceEntry.isEmpty()) return;
  QByteArray text = QByteArray("[") + kClientServiceName + "]\n";
  for (const auto& [key, value] : connection.ServiceEntry) {
    const QByteArray line = key.toUtf8() + '=' + value.toUtf8() + '\n';
    // libpq before 16 reads service lines of up to 255 bytes only.
    if (line.size() > 255)
      throw EDatabaseError(QStringLiteral("%1 が長すぎるため、プログラムに渡せません。").arg(key));
    text += line;
  }
  // The file's name starts as the password files' do, so that one a crashed run left is removed
  // as they are.
  const QDir folder(PrivateFileFolder());
  auto file = std::make_unique<QTemporaryFile>(folder.filePath(
      QStringLiteral("tarvenix-pgpass-%1-service-XXXXXX").arg(QCoreApplication::applicationPid())));
  if (!file->open() || !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file->write(text) != text.size() || !file->flush())
    throw EDatabaseError(QStringLiteral("サービスファイルを作成できません。\n") +
                         file->errorString());
  file->close();
  file_ = std::move(file);
}

TClientServiceFile::~TClientServiceFile() = default;

void TClientServiceFile::Apply(QProcessEnvironment& Environment) const {
  if (file_) Environment.insert(QStringLiteral("PGSERVICEFILE"), file_->fileName());
}

QString TClientServiceFile::FileName() const {
  return file_ ? file_->fileName() : QString();
}

}  // namespace fd
