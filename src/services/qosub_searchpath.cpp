#include "services/qosub_searchpath.h"

#include "platform/db/fdquery.h"

namespace services {

TEmptySearchPath::TEmptySearchPath(TFDConnection* Connection, const QString& Path)
    : query_(std::make_unique<TFDQuery>()) {
  query_->SetConnection(Connection);
  // The path is read before it is set: the subquery is scanned before the outer list.
  query_->SQL.SetText(QStringLiteral(
      "SELECT S.path, pg_catalog.set_config('search_path', :NEWPATH, false) FROM (SELECT "
      "pg_catalog.current_setting('search_path') AS path OFFSET 0) S"));
  query_->ParamByName(QStringLiteral("NEWPATH")).SetAsString(Path);
  query_->Open();
  path_ = query_->Fields()[0]->AsString();
  query_->Close();
}

TEmptySearchPath::~TEmptySearchPath() {
  try {
    query_->SQL.SetText(
        QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"));
    query_->ParamByName(QStringLiteral("PATH")).SetAsString(path_);
    query_->Open();
    query_->Close();
  } catch (...) {
    // A connection that cannot take the statement has lost its session as well.
  }
}

namespace {

// An unquoted name as the server folds it: ASCII letters to lower case, then no longer than
// 63 bytes of UTF-8, cut at a character's start.
QString FoldName(const QString& Name) {
  QString folded = Name;
  for (QChar& c : folded)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + ('a' - 'A'));
  return folded;
}

QString CutName(const QString& Name) {
  constexpr int kMaxBytes = 63;
  QString cut;
  int bytes = 0;
  for (qsizetype i = 0; i < Name.size();) {
    const qsizetype width = Name.at(i).isHighSurrogate() && i + 1 < Name.size() ? 2 : 1;
    const QString c = Name.mid(i, width);
    const int size = int(c.toUtf8().size());
    if (bytes + size > kMaxBytes) break;
    cut += c;
    bytes += size;
    i += width;
  }
  return cut;
}

bool Blank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

}  // namespace

QStringList SearchPathSchemas(const QString& Setting, const QString& User) {
  QStringList names;
  qsizetype i = 0;
  const qsizetype n = Setting.size();
  while (i < n && Blank(Setting.at(i))) ++i;
  if (i == n) return names;  // an empty path
  for (;;) {
    QString name;
    if (Setting.at(i) == u'"') {
      for (++i;; ++i) {
        if (i == n) return {};  // no closing quote
        if (Setting.at(i) == u'"') {
          if (i + 1 < n && Setting.at(i + 1) == u'"') {
            name += u'"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        name += Setting.at(i);
      }
      if (name.isEmpty()) return {};  // a zero-length name
    } else {
      while (i < n && Setting.at(i) != u',' && !Blank(Setting.at(i))) name += Setting.at(i++);
      if (name.isEmpty()) return {};
      name = FoldName(name);
    }
    name = CutName(name);
    // The server looks at the name once it is read, quoted or not.
    names.append(name == u"$user" ? User : name);
    while (i < n && Blank(Setting.at(i))) ++i;
    if (i == n) break;
    if (Setting.at(i) != u',') return {};
    ++i;
    while (i < n && Blank(Setting.at(i))) ++i;
    if (i == n) return {};  // a comma at the end
  }
  return names;
}

}  // namespace services
