/*
 * Saves the run options and column settings of the generator as XML and reads them back. Writing
 * goes from the structures through an in-memory document to the file, while reading goes from a
 * DOM tree through a root and version check to one section per "DATAGEN" element, with ReadColumn
 * building its columns. The two directions share attribute names, the numeric values of TSetType
 * and the date format of FormatSettings, so a change on one side needs its match on the other.
 */
#include "datatools/fdatagen_file.h"

#include "datatools/fdatagen_values.h"
#include "platform/exceptions.h"
#include "platform/formatsettings.h"
#include "platform/ui/filewriter.h"
#include "services/qosub_files.h"
#include "services/qosub_quote.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

QString NumberText(double value) {
  // Gives the shortest digits that read back to the same double, so 0.1 is written as "0.1" and
  // not with a long tail.
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString DateTimeFormat() {
  // Used for writing and for the first attempt at reading. A file saved under other format
  // settings depends on the fallback in ReadDateTime.
  return FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat;
}

QString DateTimeText(const QDateTime& value) {
  // An unset date becomes an empty attribute, which ReadDateTime turns back into an invalid
  // QDateTime.
  return value.isValid() ? value.toString(DateTimeFormat()) : QString();
}

QDateTime ReadDateTime(const QString& text) {
  if (text.trimmed().isEmpty()) return QDateTime();
  // The exact format goes first because it is what WriteDataGenFile produces; the general
  // conversion is tried only on text that does not fit it.
  const QDateTime exact = QDateTime::fromString(text.trimmed(), DateTimeFormat());
  return exact.isValid() ? exact : VarToDateTimeDef(text, QDateTime());
}

int ReadInt(const QDomElement& e, const QString& name) {
  return VarToIntDef(e.attribute(name), 0);
}

double ReadFloat(const QDomElement& e, const QString& name) {
  return VarToFloatDef(e.attribute(name), 0);
}

// "true" and "false", or any number: true for a non-zero one.
bool ReadFlag(const QDomElement& e, const QString& name) {
  const QString text = e.attribute(name).trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return VarToIntDef(text, 0) != 0;
}

QStringList ReadLines(const QDomElement& e, const QString& name) {
  return SplitLines(e.attribute(name));
}

TColParams ReadColumn(const QDomElement& e, bool named) {
  TColParams c;
  // When the name comes from the attribute, the tag ("COL0") is only a position; otherwise the tag
  // itself is the column name.
  c.ColumnName = named ? e.attribute(QStringLiteral("NAME")) : e.tagName();
  const int kind = ReadInt(e, QStringLiteral("SETTYPE"));
  // The file holds the enum's number, so reordering TSetType would change the meaning of saved
  // files. A number below 0 or from SetTypeCount up becomes stNone instead of an enum value
  // without a kind.
  c.SetType = kind >= 0 && kind < SetTypeCount ? TSetType(kind) : stNone;
  c.NullPar = ReadInt(e, QStringLiteral("NULLPAR"));
  c.NumFrom = ReadFloat(e, QStringLiteral("NUMFROM"));
  c.NumTo = ReadFloat(e, QStringLiteral("NUMTO"));
  c.Marume = ReadFloat(e, QStringLiteral("MARUME"));
  c.StrType = ReadInt(e, QStringLiteral("STRTYPE"));
  c.StrFull = ReadInt(e, QStringLiteral("STRFULL")) != 0;
  c.FlgPrefix = ReadFlag(e, QStringLiteral("FLGPREFIX"));
  c.StrPrefix = e.attribute(QStringLiteral("STRPREFIX"));
  c.StrDigit = e.attribute(QStringLiteral("STRDIGIT"));
  c.DateFrom = ReadDateTime(e.attribute(QStringLiteral("DATEFROM")));
  c.DateTo = ReadDateTime(e.attribute(QStringLiteral("DATETO")));
  c.Variable = ReadLines(e, QStringLiteral("VARIABLE"));
  c.TemplateName1 = e.attribute(QStringLiteral("TEMP1"));
  c.TemplateName2 = e.attribute(QStringLiteral("TEMP2"));
  c.TemplateSep = e.attribute(QStringLiteral("TEMPSEP"));
  c.LinkOwner = e.attribute(QStringLiteral("LINKOWNER"));
  c.LinkTable = e.attribute(QStringLiteral("LINKTABLE"));
  c.LinkColumn = e.attribute(QStringLiteral("LINKCOLUMN"));
  // A fixed value has no NULL share, the same rule cmbSetTypeSelect applies: SETTYPE of stVar with
  // NULLPAR 30 loads as 0.
  if (c.SetType == stVar) c.NullPar = 0;
  return c;
}

}  // namespace

QString DataGenFileName(const QString& TableName) {
  return DataGenDir() + SanitizeFileName(TableName) + QStringLiteral(".prm");
}

void WriteDataGenFile(const QString& FileName, const TDataGenOptions& Options,
                      const std::vector<TColParams>& Columns) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartElement(QStringLiteral("QODOC"));
  // Tied to ReadDataGenFile, which takes "NAME" from version 2 on and refuses anything higher.
  // Raising this number alone would make new files unreadable.
  xml.writeAttribute(QStringLiteral("QODOC-VERSION"), QStringLiteral("2"));
  xml.writeStartElement(QStringLiteral("DATAGEN"));
  xml.writeAttribute(QStringLiteral("MODE"), QString::number(Options.Mode));
  xml.writeAttribute(QStringLiteral("COUNT"), QString::number(Options.Count));
  xml.writeAttribute(QStringLiteral("MASTOWNER"), Options.MastOwner);
  xml.writeAttribute(QStringLiteral("MASTTABLE"), Options.MastTable);
  xml.writeAttribute(QStringLiteral("COUNTF"), QString::number(Options.CountFrom));
  xml.writeAttribute(QStringLiteral("COUNTT"), QString::number(Options.CountTo));
  xml.writeAttribute(QStringLiteral("UPDWHERE"), Options.UpdWhere);
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TColParams& c = Columns[i];
    // Column names go into an attribute because XML does not allow every name as a tag: "2nd item"
    // as the first column gives COL0 with NAME="2nd item".
    xml.writeStartElement(QStringLiteral("COL%1").arg(i));
    xml.writeAttribute(QStringLiteral("NAME"), c.ColumnName);
    xml.writeAttribute(QStringLiteral("SETTYPE"), QString::number(int(c.SetType)));
    xml.writeAttribute(QStringLiteral("NULLPAR"), QString::number(c.NullPar));
    xml.writeAttribute(QStringLiteral("NUMFROM"), NumberText(c.NumFrom));
    xml.writeAttribute(QStringLiteral("NUMTO"), NumberText(c.NumTo));
    xml.writeAttribute(QStringLiteral("MARUME"), NumberText(c.Marume));
    xml.writeAttribute(QStringLiteral("STRTYPE"), QString::number(c.StrType));
    xml.writeAttribute(QStringLiteral("STRFULL"), c.StrFull ? QStringLiteral("1") : "0");
    xml.writeAttribute(QStringLiteral("FLGPREFIX"), c.FlgPrefix ? QStringLiteral("true") : "false");
    xml.writeAttribute(QStringLiteral("STRPREFIX"), c.StrPrefix);
    xml.writeAttribute(QStringLiteral("STRDIGIT"), c.StrDigit);
    xml.writeAttribute(QStringLiteral("DATEFROM"), DateTimeText(c.DateFrom));
    xml.writeAttribute(QStringLiteral("DATETO"), DateTimeText(c.DateTo));
    // The stream writer escapes line breaks inside attributes as character references. Raw ones
    // would be normalised to spaces on reading, and the lines would run together.
    xml.writeAttribute(QStringLiteral("VARIABLE"), c.Variable.join(QStringLiteral("\r\n")));
    xml.writeAttribute(QStringLiteral("TEMP1"), c.TemplateName1);
    xml.writeAttribute(QStringLiteral("TEMP2"), c.TemplateName2);
    xml.writeAttribute(QStringLiteral("TEMPSEP"), c.TemplateSep);
    xml.writeAttribute(QStringLiteral("LINKOWNER"), c.LinkOwner);
    xml.writeAttribute(QStringLiteral("LINKTABLE"), c.LinkTable);
    xml.writeAttribute(QStringLiteral("LINKCOLUMN"), c.LinkColumn);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  // Auto-formatting can leave white space around the document; this leaves exactly one line break
  // at the end.
  bytes = bytes.trimmed() + '\n';

  const QString folder = QFileInfo(FileName).absolutePath();
  // mkpath also creates missing parents and succeeds when the folder already exists. A failure
  // throws before the file itself is touched.
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("フォルダを作成できません。: ") + folder);
  WriteWholeFile(FileName, bytes);
}

std::optional<QList<TDataGenSection>> ReadDataGenFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QDomDocument document;
  if (!document.setContent(&file)) return std::nullopt;
  const QDomElement root = document.documentElement();
  if (root.tagName() != QLatin1String("QODOC")) return std::nullopt;
  bool numeric = false;
  double version = root.attribute(QStringLiteral("QODOC-VERSION")).trimmed().toDouble(&numeric);
  // A missing or non-numeric version gets a value above 2, so the next check refuses it. The
  // isfinite test matters because "nan" converts successfully and would pass that check, as NaN >
  // 2 is false.
  if (!numeric || !std::isfinite(version)) version = 99.9;
  if (version > 2) return std::nullopt;

  QList<TDataGenSection> sections;
  // Other elements under the root are skipped. A valid root without "DATAGEN" gives an empty list,
  // not nullopt.
  for (QDomElement e = root.firstChildElement(QStringLiteral("DATAGEN")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("DATAGEN"))) {
    TDataGenSection section;
    TDataGenOptions& o = section.Options;
    o.Mode = e.hasAttribute(QStringLiteral("MODE")) ? ReadInt(e, QStringLiteral("MODE")) : 0;
    o.Count = ReadInt(e, QStringLiteral("COUNT"));
    o.MastOwner = e.attribute(QStringLiteral("MASTOWNER"));
    o.MastTable = e.attribute(QStringLiteral("MASTTABLE"));
    o.CountFrom = ReadInt(e, QStringLiteral("COUNTF"));
    o.CountTo = ReadInt(e, QStringLiteral("COUNTT"));
    o.UpdWhere = e.attribute(QStringLiteral("UPDWHERE"));
    // Each child element counts as a column whatever its tag, in file order; version 1 files need
    // this, since their tags are the column names.
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
      section.Columns << ReadColumn(c, version >= 2);
    sections << section;
  }
  return sections;
}
