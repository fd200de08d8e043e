#include "services/qosub_files.h"

#include "platform/exceptions.h"
#include "services/qosub_options.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <optional>

namespace {

constexpr int kMaxConditions = 20;
const QString kWhereSection = QStringLiteral("WHERE");

bool entryExists(const QString& path) {
  const QFileInfo fi(path);
  // A dangling link counts as taken: writing to it would create its target elsewhere.
  return fi.exists() || fi.isSymLink();
}

QString conditionKey(int position) {
  return QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
}

QString conditionFile(const QString& Schema, const QString& Name) {
  return QDir(AppOption.TempDir)
      .filePath(SanitizeFileName(Schema + QLatin1Char('.') + Name + QStringLiteral(".ini")));
}

// The lines of an INI-style file are kept as they are, so that saving one section leaves every
// other section, key and comment of the file in place.
std::optional<QString> sectionName(const QString& line) {
  const QString t = line.trimmed();
  if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return std::nullopt;
  return t.mid(1, t.size() - 2).trimmed();
}

struct TKeyValue {
  QString Key;
  QString Value;
};

std::optional<TKeyValue> keyValue(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0 || line.trimmed().startsWith(u';')) return std::nullopt;
  return TKeyValue{line.left(eq).trimmed(), line.mid(eq + 1)};
}

// The body of the first section of that name: lines [first, last); first = -1 when there is none.
struct TSectionBody {
  qsizetype First = -1;
  qsizetype Last = -1;
};

TSectionBody findSection(const QStringList& lines, const QString& section) {
  TSectionBody body;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const std::optional<QString> name = sectionName(lines[i]);
    if (!name) continue;
    if (body.First >= 0) {
      body.Last = i;
      return body;
    }
    if (name->compare(section, Qt::CaseInsensitive) == 0) body.First = i + 1;
  }
  if (body.First >= 0) body.Last = lines.size();
  return body;
}

// The position 0 to 19 a key "00" to "19" stands for; -1 for any other key.
int conditionPosition(const QString& key) {
  for (int i = 0; i < kMaxConditions; ++i)
    if (key == conditionKey(i)) return i;
  return -1;
}

QString singleLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return text;
}

}  // namespace

TTextEncoding GetFileEncoding() {
  return TextEncodingOf(AppOption.Encoding);
}

QString SanitizeFileName(const QString& Name) {
  static const QString forbidden = QStringLiteral("/*?\\:<>\"|");
  QString result;
  result.reserve(Name.size());
  for (const QChar c : Name)
    if (!forbidden.contains(c)) result += c;
  return result;
}

QString GetUniqueFileName(const QString& FileName) {
  if (!entryExists(FileName)) return FileName;
  // The extension starts at the last "." of the last path element.
  const qsizetype slash = FileName.lastIndexOf(u'/');
  const qsizetype dot = FileName.lastIndexOf(u'.');
  const qsizetype split = dot > slash ? dot : FileName.size();
  const QString stem = FileName.left(split);
  const QString extension = FileName.mid(split);
  for (int n = 1; n <= 99; ++n) {
    const QString candidate =
        stem + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + extension;
    if (!entryExists(candidate)) return candidate;
  }
  return stem + QStringLiteral("100") + extension;
}

QString GetShortPath(const QString& Path) {
  if (Path.isEmpty()) return {};
  const QFileInfo fi(Path);
  if (!fi.exists()) return {};
  QString path = QDir::cleanPath(fi.absoluteFilePath());
  if (!path.endsWith(u'/')) path += u'/';
  return path;
}

void MakeWorkFolder() {
  const QString dir = AppOption.TempDir;
  const auto clean = [](const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  };
  const bool own = !dir.isEmpty() && clean(dir) == clean(DefaultFolderOption(&TqoOption::TempDir));
  if (dir.isEmpty() || !MakePrivateFolder(dir, own))
    throw Exception(QStringLiteral("作業フォルダ %1 を作成できません。").arg(dir));
}

void LoadWhereConditions(const QString& Schema, const QString& Name, QStringList& List) {
  List.clear();
  if (Name.isEmpty()) return;
  try {
    MakeWorkFolder();
  } catch (const Exception&) {
    // Reading needs no folder; the next save reports it.
  }
  QStringList lines;
  try {
    lines = SplitLines(ReadTextFile(conditionFile(Schema, Name), GetFileEncoding()));
  } catch (const Exception&) {
    return;  // nothing remembered yet, or nothing that can be read
  }
  const TSectionBody body = findSection(lines, kWhereSection);
  std::array<std::optional<QString>, kMaxConditions> values;
  for (qsizetype i = body.First; i >= 0 && i < body.Last; ++i) {
    const std::optional<TKeyValue> kv = keyValue(lines[i]);
    if (!kv) continue;
    const int position = conditionPosition(kv->Key);
    if (position >= 0 && !values[position]) values[position] = kv->Value;
  }
  for (const std::optional<QString>& v : values)
    if (v && !v->isEmpty()) List << *v;
}

void SaveWhereConditions(const QString& Schema, const QString& Name, const QStringList& List) {
  MakeWorkFolder();
  const QString path = conditionFile(Schema, Name);
  QStringList lines;
  if (QFileInfo::exists(path)) {
    try {
      lines = SplitLines(ReadTextFile(path, GetFileEncoding()));
    } catch (const Exception&) {
      // A file that cannot be read is replaced by one that can.
    }
  }

  QStringList body;
  for (int i = 0; i < List.size() && i < kMaxConditions; ++i)
    body << conditionKey(i) + QLatin1Char('=') + singleLine(List[i]);
  TSectionBody section = findSection(lines, kWhereSection);
  if (section.First < 0) {
    lines << QLatin1Char('[') + kWhereSection + QLatin1Char(']');
    section = {lines.size(), lines.size()};
  }
  // Keys other than "00" to "19" stay; the old conditions all go, so that none beyond the new
  // list can come back.
  for (qsizetype i = section.First; i < section.Last; ++i) {
    const std::optional<TKeyValue> kv = keyValue(lines[i]);
    if (kv && conditionPosition(kv->Key) >= 0) continue;
    if (!lines[i].trimmed().isEmpty()) body << lines[i];
  }
  lines.remove(section.First, section.Last - section.First);
  for (qsizetype i = 0; i < body.size(); ++i) lines.insert(section.First + i, body[i]);
  WriteTextFile(path, JoinLines(lines), GetFileEncoding(), true, TFileAccess::Private);
}
