#include "conninfo.h"

#include "fdconnection.h"
#include "fderrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libpq-fe.h>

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

TStrippedConnectionString stripKeyValue(const QString& text) {
  TStrippedConnectionString out{text, std::nullopt};
  const QList<PairSpan> spans = keyValueSpans(text);
  // The password libpq reads: the last one the text sets.
  for (const PairSpan& span : spans)
    if (span.key == QLatin1String("password")) out.Password = pairValue(text, span);
  for (qsizetype s = spans.size() - 1; s >= 0; --s) {
    const PairSpan& span = spans[s];
    if (span.key != QLatin1String("password")) continue;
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

TStrippedConnectionString stripUri(const QString& text) {
  TStrippedConnectionString out{text, std::nullopt};
  const qsizetype start = uriPrefixLength(text);
  // The user part ends at the first "@" before any "/" (as libpq looks for it).
  qsizetype at = start;
  while (at < text.size() && text[at] != u'@' && text[at] != u'/') ++at;
  QString head = text.left(start);
  QString rest = text.mid(start);
  if (at < text.size() && text[at] == u'@') {
    QString user = text.mid(start, at - start);
    if (const qsizetype colon = user.indexOf(u':'); colon >= 0) {
      out.Password = percentDecoded(user.mid(colon + 1));
      user.truncate(colon);
    }
    rest = (user.isEmpty() ? QString() : user + u'@') + text.mid(at + 1);
  }
  // A "password" parameter of the query part.
  if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
    QStringList kept;
    for (const QString& parameter : rest.mid(question + 1).split(u'&')) {
      const QString key = percentDecoded(parameter.section(u'=', 0, 0));
      if (key == QLatin1String("password")) {
        out.Password = percentDecoded(parameter.section(u'=', 1));
        continue;
      }
      kept << parameter;
    }
    rest = rest.left(question) + (kept.isEmpty() ? QString() : u'?' + kept.join(u'&'));
  }
  out.Text = head + rest;
  return out;
}

// The service file's entry, as libpq reads the file: "[name]" opens an entry, "key=value"
// lines belong to the entry above them, "#" starts a comment line. Nullopt when the file
// holds no such entry.
std::optional<QStringList> serviceEntryKeywords(const QString& path, const QString& service) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  std::optional<QStringList> keys;
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      if (inEntry) break;
      inEntry = line == u'[' + service + u']';
      if (inEntry) keys = QStringList();
      continue;
    }
    if (!inEntry) continue;
    if (const qsizetype eq = line.indexOf(u'='); eq > 0) *keys << line.left(eq);
  }
  return keys;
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
  if (isUri(Text)) return stripUri(Text);
  if (Text.contains(u'=')) return stripKeyValue(Text);
  return {Text, std::nullopt};
}

QStringList ServiceKeywords(const QString& Service) {
  if (Service.isEmpty()) return {};
  QString user = qEnvironmentVariable("PGSERVICEFILE");
  if (user.isEmpty()) user = QDir::home().filePath(QStringLiteral(".pg_service.conf"));
  if (QFileInfo(user).isFile())
    if (std::optional<QStringList> keys = serviceEntryKeywords(user, Service)) return *keys;
  QString folder = qEnvironmentVariable("PGSYSCONFDIR");
  if (folder.isEmpty()) folder = QStringLiteral(TARVENIX_PG_SYSCONFDIR);
  return serviceEntryKeywords(QDir(folder).filePath(QStringLiteral("pg_service.conf")), Service)
      .value_or(QStringList());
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
  if (!string.isEmpty()) {
    for (const auto& [key, value] : ConnectionStringOptions(string)) {
      keywords.Set(key.toUtf8().constData(), value);
      if (key == QLatin1String("service")) fromService = ServiceKeywords(value);
    }
  }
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

}  // namespace fd
