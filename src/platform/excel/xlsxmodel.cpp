/*
 * Supplies the shared groundwork of the workbook model: finding sheets, turning part names into
 * relationship files and targets, editing content types, converting A1 names to 1-based numbers
 * and back, and searching, ordering and escaping XML. Apart from the sheet lookups these are free
 * functions that work on what the caller passes in, and those that edit a DOM change the caller's
 * document in place. Part names carry no leading slash, but content types and absolute targets do,
 * so it is added or stripped here. Elements are matched by local name, whatever their namespace
 * prefix.
 */
#include "platform/excel/xlsxmodel.h"

#include <QDir>
#include <QStringList>

#include <QXmlStreamReader>
#include <cctype>

namespace xlsx {

// Compares by identity, not by name; -1 means the sheet is not in this book.
int Book::IndexOf(const Sheet* sheet) const {
  for (size_t i = 0; i < Sheets.size(); ++i)
    if (Sheets[i].get() == sheet) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<Sheet> Book::FindSheet(const QString& name) const {
  for (const auto& s : Sheets)
    if (s->Name.compare(name, Qt::CaseInsensitive) == 0) return s;
  return nullptr;
}

// ---- Parts and relationships ----

QString RelsPartOf(const QString& part) {
  // Without a slash lastIndexOf gives -1, so the folder is empty and the name whole: an empty part
  // yields "_rels/.rels", the relationships of the package itself.
  const int slash = part.lastIndexOf(u'/');
  return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
         QStringLiteral(".rels");
}

QString ResolveTarget(const QString& sourcePart, const QString& target) {
  // An absolute target counts from the package root, and dropping its slash gives the form in
  // which parts are named.
  if (target.startsWith(u'/')) return QDir::cleanPath(target.mid(1));
  const int slash = sourcePart.lastIndexOf(u'/');
  const QString folder = sourcePart.left(slash + 1);
  // From xl/worksheets/sheet1.xml the target ../drawings/drawing1.xml gives
  // xl/drawings/drawing1.xml. Steps that climb above the package root survive cleanPath and are
  // cut off afterwards.
  QString path = QDir::cleanPath(folder + target);
  while (path.startsWith(QLatin1String("../"))) path = path.mid(3);
  return path;
}

// Only a target in or below the source's folder is written relative: from xl/workbook.xml,
// xl/worksheets/sheet1.xml becomes worksheets/sheet1.xml. Any other gets the absolute form, never
// "../", and ResolveTarget reads both back.
QString RelativeTarget(const QString& sourcePart, const QString& targetPart) {
  const int slash = sourcePart.lastIndexOf(u'/');
  const QString folder = sourcePart.left(slash + 1);
  if (!folder.isEmpty() && targetPart.startsWith(folder)) return targetPart.mid(folder.size());
  return u'/' + targetPart;
}

namespace {
const QString kRelsNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
}

QList<Relationship> ParseRels(const QByteArray& xml) {
  QList<Relationship> rels;
  QXmlStreamReader r(xml);
  // atEnd also turns true on a parse error, so malformed XML ends the loop and the relationships
  // read until then are returned.
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"Relationship") continue;
    const QXmlStreamAttributes a = r.attributes();
    rels.append(
        {a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
         a.value(QLatin1String("Target")).toString(),
         a.value(QLatin1String("TargetMode")).compare(u"External", Qt::CaseInsensitive) == 0});
  }
  return rels;
}

QByteArray WriteRels(const QList<Relationship>& rels) {
  QString xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Relationships xmlns=\"") +
                kRelsNs + QStringLiteral("\">");
  for (const Relationship& rel : rels) {
    xml += QStringLiteral("<Relationship Id=\"") + EscapeText(rel.Id) +
           QStringLiteral("\" Type=\"") + EscapeText(rel.Type) + QStringLiteral("\" Target=\"") +
           EscapeText(rel.Target) + u'"';
    if (rel.External) xml += QStringLiteral(" TargetMode=\"External\"");
    xml += QStringLiteral("/>");
  }
  xml += QStringLiteral("</Relationships>");
  return xml.toUtf8();
}

QString ContentTypeOf(const QDomDocument& types, const QString& part) {
  const QDomElement root = types.documentElement();
  // An Override names one part and wins over the Default of its extension, so it is searched
  // first. With neither, the result is empty.
  for (const QDomElement& o : Children(root, QStringLiteral("Override")))
    if (o.attribute(QStringLiteral("PartName")) == u'/' + part)
      return o.attribute(QStringLiteral("ContentType"));
  const QString ext = part.section(u'.', -1);
  for (const QDomElement& d : Children(root, QStringLiteral("Default")))
    if (d.attribute(QStringLiteral("Extension")).compare(ext, Qt::CaseInsensitive) == 0)
      return d.attribute(QStringLiteral("ContentType"));
  return QString();
}

void SetContentTypeOverride(QDomDocument& types, const QString& part, const QString& type) {
  QDomElement root = types.documentElement();
  for (QDomElement o : Children(root, QStringLiteral("Override"))) {
    if (o.attribute(QStringLiteral("PartName")) == u'/' + part) {
      // QDomElement is a handle to a shared node, so setting the attribute on this copy changes
      // the document.
      o.setAttribute(QStringLiteral("ContentType"), type);
      return;
    }
  }
  // The new element takes the root's prefix, so that it is written like its siblings.
  QDomElement o = types.createElement(PrefixOf(root) + QStringLiteral("Override"));
  o.setAttribute(QStringLiteral("PartName"), u'/' + part);
  o.setAttribute(QStringLiteral("ContentType"), type);
  root.appendChild(o);
}

void RemoveContentTypeOverride(QDomDocument& types, const QString& part) {
  QDomElement root = types.documentElement();
  // Children has collected its list before the loop starts, so removing nodes does not disturb the
  // walk. A Default for the extension stays and then decides the part's type.
  for (QDomElement o : Children(root, QStringLiteral("Override")))
    if (o.attribute(QStringLiteral("PartName")) == u'/' + part) root.removeChild(o);
}

// ---- A1 references ----

QString ColumnName(int col) {
  // Letters count as digits 1 to 26 without a zero, hence the col - 1 in both steps. For 28, 27 %
  // 26 = 1 gives B and 27 / 26 = 1 is left, which gives A: "AB". A col below 1 gives an empty
  // name.
  QString name;
  while (col > 0) {
    const int digit = (col - 1) % 26;
    name.prepend(QChar(u'A' + digit));
    col = (col - 1) / 26;
  }
  return name;
}

int ColumnNumber(const QString& letters) {
  // The limit of three letters also keeps n far from overflow. "AB" gives 1 * 26 + 2 = 28, and
  // "XFD" gives 16384, the last column; "XFE" is refused at the end.
  if (letters.isEmpty() || letters.size() > 3) return 0;
  int n = 0;
  for (const QChar c : letters) {
    const QChar u = c.toUpper();
    if (u < u'A' || u > u'Z') return 0;
    n = n * 26 + (u.unicode() - u'A' + 1);
  }
  return n <= MaxCols ? n : 0;
}

QString CellName(int row, int col) {
  return ColumnName(col) + QString::number(row);
}

// row and col may have been overwritten even when the result is false, so callers must test it
// before using them.
bool ParseCellName(const QString& name, int& row, int& col) {
  int i = 0;
  if (i < name.size() && name[i] == u'$') ++i;
  const int letters = i;
  while (i < name.size() && name[i].isLetter() && name[i].unicode() < 128) ++i;
  col = ColumnNumber(name.mid(letters, i - letters));
  if (i < name.size() && name[i] == u'$') ++i;
  bool ok = false;
  const QString digits = name.mid(i);
  // toInt alone would accept a sign, so A+1 would pass for A1. Missing digits get through this
  // loop and fail in toInt.
  for (const QChar c : digits)
    if (!c.isDigit()) return false;
  row = digits.toInt(&ok);
  return ok && col > 0 && row >= 1 && row <= MaxRows;
}

QString RectName(const Rect& r) {
  const QString first = CellName(r.Top, r.Left);
  if (r.Top == r.Bottom && r.Left == r.Right) return first;
  return first + u':' + CellName(r.Bottom, r.Right);
}

bool ParseRectName(const QString& name, Rect& r) {
  const QStringList parts = name.trimmed().split(u':');
  if (parts.size() > 2) return false;
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!ParseCellName(parts[0], r1, c1)) return false;
  if (parts.size() == 2) {
    if (!ParseCellName(parts[1], r2, c2)) return false;
  } else {
    r2 = r1;
    c2 = c1;
  }
  // The corners may come in any order: B2:A1 gives the same rectangle as A1:B2. r is assigned only
  // here, so a failed parse leaves it unchanged.
  r = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

// ---- XML helpers ----

QString LocalName(const QString& qualified) {
  const int colon = qualified.indexOf(u':');
  return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// The prefix keeps its colon ("x:") and is empty when there is none, so callers can put it
// straight before a local name.
QString PrefixOf(const QDomElement& e) {
  const QString name = e.tagName();
  const int colon = name.indexOf(u':');
  return colon < 0 ? QString() : name.left(colon + 1);
}

// Looks at direct children only; a null element is returned when none matches, and also for a null
// parent.
QDomElement FirstChild(const QDomElement& parent, const QString& local) {
  for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
    if (LocalName(c.tagName()) == local) return c;
  return QDomElement();
}

QList<QDomElement> Children(const QDomElement& parent, const QString& local) {
  QList<QDomElement> list;
  for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
    if (LocalName(c.tagName()) == local) list.append(c);
  return list;
}

const QStringList& WorksheetOrder() {
  // The position in this list is the rank InsertOrdered compares. Excel expects the elements in
  // this sequence, so an entry must not be moved.
  static const QStringList order = {"sheetPr",
                                    "dimension",
                                    "sheetViews",
                                    "sheetFormatPr",
                                    "cols",
                                    "sheetData",
                                    "sheetCalcPr",
                                    "sheetProtection",
                                    "protectedRanges",
                                    "scenarios",
                                    "autoFilter",
                                    "sortState",
                                    "dataConsolidate",
                                    "customSheetViews",
                                    "mergeCells",
                                    "phoneticPr",
                                    "conditionalFormatting",
                                    "dataValidations",
                                    "hyperlinks",
                                    "printOptions",
                                    "pageMargins",
                                    "pageSetup",
                                    "headerFooter",
                                    "rowBreaks",
                                    "colBreaks",
                                    "customProperties",
                                    "cellWatches",
                                    "ignoredErrors",
                                    "smartTags",
                                    "drawing",
                                    "legacyDrawing",
                                    "legacyDrawingHF",
                                    "drawingHF",
                                    "picture",
                                    "oleObjects",
                                    "controls",
                                    "webPublishItems",
                                    "tableParts",
                                    "extLst"};
  return order;
}

void InsertOrdered(QDomElement& parent, QDomElement child, const QStringList& order) {
  const int rank = order.indexOf(LocalName(child.tagName()));
  for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    // The child goes before the first element of a higher rank, hence after those of its own:
    // mergeCells (14) lands between sheetData (5) and pageMargins (20). Existing elements missing
    // from order have rank -1 and are passed over.
    if (order.indexOf(LocalName(c.tagName())) > rank) {
      parent.insertBefore(child, c);
      return;
    }
  }
  parent.appendChild(child);
}

namespace {
// s holds "_xHHHH_" at i.
bool IsEscapeAt(const QString& s, qsizetype i) {
  // The escape takes seven characters, i to i + 6, and the length is tested first because the
  // other tests index that far. Only a small x counts.
  if (i + 6 >= s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
  for (qsizetype k = i + 2; k < i + 6; ++k)
    if (!isxdigit(s[k].toLatin1())) return false;
  return true;
}
}  // namespace

QString EscapeText(const QString& s) {
  QString out;
  out.reserve(s.size() + 8);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    switch (c.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      case u'"':
        out += QLatin1String("&quot;");
        break;
      // An XML parser turns a bare CR into a line feed, so only the character reference brings it
      // back.
      case u'\r':
        out += QLatin1String("&#13;");
        break;
      case u'\n':
      case u'\t':
        out += c;
        break;
      // "_x0041_" is written as "_x005F_x0041_". On reading, the first seven characters become "_"
      // and the remaining "x0041_" no longer starts with an underscore, so the original text
      // returns.
      case u'_':
        // A literal "_xHHHH_" must not read back as an escaped character.
        out += IsEscapeAt(s, i) ? QStringLiteral("_x005F_") : QStringLiteral("_");
        break;
      default:
        // Character 0x0B becomes "_x000B_". toUpper applies to the digits alone, because
        // IsEscapeAt would not accept a capital X.
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
          out += QStringLiteral("_x") +
                 QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() + u'_';
        else
          out += c;
    }
  }
  return out;
}

// Undoes only the "_xHHHH_" form; character references such as &amp; are the XML parser's task.
QString UnescapeText(const QString& s) {
  if (!s.contains(QLatin1String("_x"))) return s;
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (IsEscapeAt(s, i)) {
      out += QChar(s.mid(i + 2, 4).toUShort(nullptr, 16));
      // Six here and one from the loop pass the whole escape. The decoded character is not scanned
      // again, on which the round trip of a literal escape depends.
      i += 6;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace xlsx
