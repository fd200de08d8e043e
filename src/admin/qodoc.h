#pragma once

// The definition files of the data folder (user commands, report definitions): XML documents
// without declaration, in UTF-8, whose root "QODOC" carries "QODOC-VERSION" and whose every
// value is an attribute. Attribute values keep line breaks, quotes and every other character:
// what is written reads back exactly.

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace qodoc {

// The version written, and the highest one a reader accepts.
inline constexpr int Version = 2;

// One element to write: its attributes in the order given, then its child elements.
struct TElement {
  QString Name;
  QList<QPair<QString, QString>> Attributes;
  QList<TElement> Children;

  TElement& Attribute(const QString& AName, const QString& Value) {
    Attributes.append({AName, Value});
    return *this;
  }
  TElement& Attribute(const QString& AName, int Value) {
    return Attribute(AName, QString::number(Value));
  }
};

// The document text: the root "QODOC" with "QODOC-VERSION" "2" holding Children, indented.
QString DocumentText(const QList<TElement>& Children);

// Writes the document to Path, replacing a file that is there only once the new one is
// complete (a failed write leaves the old file). A failure raises Exception with the file
// system's reason.
void WriteDocument(const QString& Path, const QList<TElement>& Children);

// Reads Path and returns the root element, checked: a file that cannot be read raises
// Exception; one that is not well-formed XML shows "指定されたファイルの形式を認識できません。"
// and ends in a silent abort; a root other than "QODOC" or a "QODOC-VERSION" above 2 raises
// Exception "このバージョンのファイルには対応していません。". MissingVersion stands for a
// version that is missing or not a number.
QDomElement ReadDocument(const QString& Path, double MissingVersion);

// The same without any message: nothing when the file fails in any of these ways.
std::optional<QDomElement> TryReadDocument(const QString& Path, double MissingVersion);

// An attribute read as an integer: 0 when it is missing or not a whole number.
int IntAttribute(const QDomElement& Element, const QString& Name);

}  // namespace qodoc
