/*
 * Writes and reads the XML definition files. Writing wraps the caller's elements in a versioned
 * root, turns the tree into text and passes that to the text-file writer. Reading goes through one
 * shared function that only classifies the outcome; one public reader turns a failure into a
 * message or an exception, the other into an empty result.
 */
#include "admin/qodoc.h"

#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

namespace qodoc {
namespace {

const QString kRoot = QStringLiteral("QODOC");
const QString kVersion = QStringLiteral("QODOC-VERSION");

// Attributes go out before the children because the stream writer accepts them only while the
// start tag is still open.
void WriteElement(QXmlStreamWriter& Writer, const TElement& Element) {
  Writer.writeStartElement(Element.Name);
  // The writer escapes "&", "<", ">", the quote and the line-break and tab characters, so an
  // attribute value comes back unchanged.
  for (const auto& [name, value] : Element.Attributes) Writer.writeAttribute(name, value);
  for (const TElement& child : Element.Children) WriteElement(Writer, child);
  Writer.writeEndElement();
}

enum class TReadResult { Ok, Unreadable, Malformed, Unsupported };

struct TRead {
  TReadResult Result = TReadResult::Ok;
  QString Reason;
  QDomElement Root;
};

// Raises nothing and shows nothing: the caller decides what a failure means. Root is set only for
// Ok, Reason only for Unreadable.
TRead Read(const QString& Path, double MissingVersion) {
  TRead read;
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) {
    read.Result = TReadResult::Unreadable;
    read.Reason = file.errorString();
    return read;
  }
  QDomDocument document;
  if (!document.setContent(&file)) {
    read.Result = TReadResult::Malformed;
    return read;
  }
  // The element holds a counted reference to its data, so it and its children stay usable after
  // the local document is gone.
  const QDomElement root = document.documentElement();
  bool numeric = false;
  double version = root.attribute(kVersion).trimmed().toDouble(&numeric);
  // "2" passes and "2.5" is refused; an absent or non-numeric version is judged by MissingVersion
  // instead.
  if (!numeric) version = MissingVersion;
  if (root.tagName() != kRoot || version > Version) {
    read.Result = TReadResult::Unsupported;
    return read;
  }
  read.Root = root;
  return read;
}

}  // namespace

QString DocumentText(const QList<TElement>& Children) {
  QString text;
  QXmlStreamWriter writer(&text);
  writer.setAutoFormatting(true);
  TElement root{kRoot, {{kVersion, QString::number(Version)}}, Children};
  WriteElement(writer, root);
  writer.writeEndDocument();
  // The formatting writer puts a line break before the first element.
  while (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
  return text;
}

void WriteDocument(const QString& Path, const QList<TElement>& Children) {
  WriteTextFile(Path, DocumentText(Children), teUTF8, false);
}

QDomElement ReadDocument(const QString& Path, double MissingVersion) {
  TRead read = Read(Path, MissingVersion);
  switch (read.Result) {
    case TReadResult::Ok:
      break;
    case TReadResult::Unreadable:
      throw Exception(
          QStringLiteral("ファイル %1 を読み込めません（%2）。").arg(Path, read.Reason));
    case TReadResult::Malformed:
      ShowMessageBox(QStringLiteral("指定されたファイルの形式を認識できません。"),
                     MB_OK | MB_ICONERROR);
      // Abort ends the call, so control does not run on into the next case.
      Abort();
    case TReadResult::Unsupported:
      throw Exception(QStringLiteral("このバージョンのファイルには対応していません。"));
  }
  return read.Root;
}

std::optional<QDomElement> TryReadDocument(const QString& Path, double MissingVersion) {
  TRead read = Read(Path, MissingVersion);
  if (read.Result != TReadResult::Ok) return std::nullopt;
  return read.Root;
}

// " 12 " gives 12, while "1.5" and "" give 0, so a caller cannot tell a stored 0 from a missing
// value.
int IntAttribute(const QDomElement& Element, const QString& Name) {
  bool ok = false;
  const int value = Element.attribute(Name).trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace qodoc
