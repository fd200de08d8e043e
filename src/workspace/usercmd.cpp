#include "workspace/usercmd.h"

#include "services/qosub_globals.h"

#include <QCollator>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString UserCommandFolder() {
  return ProgramDataDir + QStringLiteral("USERCMD/");
}

QString ReportFolder() {
  return ProgramDataDir + QStringLiteral("xlsdef/");
}

QStringList DefinitionNames(const QString& Folder, const QString& Extension) {
  const QDir folder(Folder);
  QStringList names;
  // Name filters ignore letter case; hidden files are not listed.
  for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*") + Extension},
                                                    QDir::Files | QDir::Readable, QDir::NoSort))
    names.append(file.fileName().chopped(Extension.size()));
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

QString DefinitionFile(const QString& Folder, const QString& Name, const QString& Extension) {
  const QString exact = Folder + Name + Extension;
  if (QFileInfo::exists(exact)) return exact;
  const QString wanted = Name + Extension;
  for (const QString& file : QDir(Folder).entryList(QDir::Files))
    if (file.size() == wanted.size() && file.startsWith(Name) &&
        file.endsWith(Extension, Qt::CaseInsensitive))
      return Folder + file;
  return exact;
}

std::optional<QDomElement> ReadDefinition(const QString& File, const QString& Child,
                                          double MissingVersion) {
  QFile file(File);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QDomDocument document;
  if (!document.setContent(&file)) return std::nullopt;
  const QDomElement root = document.documentElement();
  if (root.tagName() != QLatin1String("QODOC")) return std::nullopt;
  bool numeric = false;
  double version = root.attribute(QStringLiteral("QODOC-VERSION")).trimmed().toDouble(&numeric);
  if (!numeric) version = MissingVersion;
  if (version > 2) return std::nullopt;
  return root.firstChildElement(Child);
}

std::optional<bool> BoolOfText(const QString& Text) {
  const QString text = Text.trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool numeric = false;
  const double number = text.toDouble(&numeric);
  if (numeric) return number != 0;
  return std::nullopt;
}

int IntAttribute(const QDomElement& Element, const QString& Name) {
  bool ok = false;
  const int value = Element.attribute(Name).trimmed().toInt(&ok);
  return ok ? value : 0;
}

QStringList OrderUserCommands(const QList<QPair<QString, int>>& Entries) {
  QList<QPair<QString, int>> entries = Entries;
  for (qsizetype i = 0; i + 1 < entries.size(); ++i)
    for (qsizetype j = i + 1; j < entries.size(); ++j)
      if (entries[j].second < entries[i].second) std::swap(entries[i], entries[j]);
  QStringList names;
  for (const auto& entry : entries) names.append(entry.first);
  return names;
}

QString ExpandUserCommand(const QString& SQL, const QString& Caption, const QStringList& SubItems) {
  QString text = SQL;
  text.replace(QStringLiteral("&NAME"), Caption, Qt::CaseInsensitive);
  text.replace(QStringLiteral("&OWNER"), SubItems.value(0), Qt::CaseInsensitive);
  text.replace(QStringLiteral("&TYPE"), SubItems.value(1), Qt::CaseInsensitive);
  text.replace(QStringLiteral("&0"), Caption);
  for (qsizetype n = SubItems.size(); n >= 1; --n)
    text.replace(QLatin1Char('&') + QString::number(n), SubItems.value(n - 1));
  return text;
}
