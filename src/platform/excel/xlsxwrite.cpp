// Writing the in-memory workbook as a .xlsx package. Parts the automation does not model are
// written back as they were read; the workbook part, the sheets, the shared strings, the cell
// formats and the content types are written from the model.
#include "platform/excel/xlsxmodel.h"

#include "platform/exceptions.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace xlsx {

namespace {

const QString kWorksheetType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString kSharedStringsType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
const QString kMainType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
// Marks the empty sheetData element in SheetXml, so that its place can be found again in the
// serialized text.
const QString kPlaceholder = QStringLiteral("tvx-cells-placeholder");

const QStringList kWorkbookOrder = {"fileVersion",    "fileSharing",
                                    "workbookPr",     "workbookProtection",
                                    "bookViews",      "sheets",
                                    "functionGroups", "externalReferences",
                                    "definedNames",   "calcPr",
                                    "oleSize",        "customWorkbookViews",
                                    "pivotCaches",    "smartTagPr",
                                    "smartTagTypes",  "webPublishing",
                                    "fileRecoveryPr", "webPublishObjects",
                                    "extLst"};

QString Number(double d) {
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Each attribute brings its own leading space, so the result fits right behind a tag name and an
// empty list adds nothing.
QString AttributeText(const Attributes& attrs) {
  QString s;
  for (const auto& [name, value] : attrs)
    s += u' ' + name + QStringLiteral("=\"") + EscapeText(value) + u'"';
  return s;
}

// White space at either end may be lost in reading unless the element asks to keep it; a single
// space inside a text needs nothing.
bool NeedsPreserve(const QString& s) {
  return !s.isEmpty() && (s.front().isSpace() || s.back().isSpace() || s.contains(u'\n'));
}

// The shared strings of the workbook, collected while the sheets are written.
class StringTable {
 public:
  // Returns the position of the cell's text, adding it when new, and counts a reference, so call
  // it once per written cell. Texts a, b, a get 0, 1, 0 and leave Count at 2 and References at 3.
  // Rich and plain texts have separate tables and never share an entry.
  int Index(const Cell& cell) {
    if (cell.IsRich()) return Add(rich_, QStringLiteral("R") + cell.Extra->RichXml, cell);
    return Add(plain_, cell.Text, cell);
  }
  int Count() const { return static_cast<int>(items_.size()); }
  int References() const { return references_; }

  QString Xml() const { return items_.join(QString()); }
  // Call this before the first Index, because Add builds the prefix into each item it stores.
  void SetPrefix(const QString& prefix) { prefix_ = prefix; }

 private:
  int Add(QHash<QString, int>& table, const QString& key, const Cell& cell) {
    ++references_;
    const auto it = table.constFind(key);
    if (it != table.cend()) return it.value();
    const int index = static_cast<int>(items_.size());
    table.insert(key, index);
    const QString si = prefix_ + QStringLiteral("si");
    const QString t = prefix_ + QStringLiteral("t");
    if (cell.IsRich()) {
      // RichXml is markup already and goes in as it is; only plain text is escaped.
      items_.append(u'<' + si + u'>' + cell.Extra->RichXml + QStringLiteral("</") + si + u'>');
    } else {
      items_.append(
          u'<' + si + u'>' + u'<' + t +
          (NeedsPreserve(cell.Text) ? QStringLiteral(" xml:space=\"preserve\"") : QString()) +
          u'>' + EscapeText(cell.Text) + QStringLiteral("</") + t + QStringLiteral("></") + si +
          u'>');
    }
    return index;
  }

  QHash<QString, int> plain_;
  QHash<QString, int> rich_;
  QStringList items_;
  QString prefix_;
  int references_ = 0;
};

// Attributes must be complete before the tag is closed, so the switch adds t while it works out
// the value, which is appended later. The number 2.5 in row 3, column 2 with style 4 gets r B3, s
// 4 and a v of 2.5.
void AppendCell(QString& s, const Cell& cell, int row, int col, const QString& p,
                StringTable& strings) {
  s += u'<';
  s += p;
  s += QLatin1String("c r=\"");
  s += ColumnName(col);
  s += QString::number(row);
  s += u'"';
  if (cell.Style > 0) {
    s += QLatin1String(" s=\"");
    s += QString::number(cell.Style);
    s += u'"';
  }
  const bool formula = cell.HasFormula();
  // A formula's last value is not written: cells it depends on may have changed since, and
  // without one every reader calculates the formula.
  const CellType type = formula ? CellType::Empty : cell.Type;
  // Treating a formula cell as Empty also keeps its last text out of the string table.
  QString value;
  switch (type) {
    case CellType::Empty:
      break;
    case CellType::Number:
      value = Number(cell.Number);
      break;
    case CellType::Boolean:
      s += QLatin1String(" t=\"b\"");
      value = cell.Number != 0 ? QStringLiteral("1") : QStringLiteral("0");
      break;
    case CellType::Error:
      s += QLatin1String(" t=\"e\"");
      value = EscapeText(cell.Text);
      break;
    case CellType::Text:
      s += QLatin1String(" t=\"s\"");
      value = QString::number(strings.Index(cell));
      break;
  }
  // A cell that has only a style is still written, or its format would be lost.
  if (!formula && type == CellType::Empty) {
    s += QLatin1String("/>");
    return;
  }
  s += u'>';
  if (formula) {
    s += u'<' + p + u'f' + AttributeText(cell.Extra->FormulaAttrs) + u'>' +
         EscapeText(cell.Extra->Formula) + QStringLiteral("</") + p + QStringLiteral("f>");
  }
  if (type != CellType::Empty) {
    s += u'<';
    s += p;
    s += QLatin1String("v>");
    s += value;
    s += QLatin1String("</");
    s += p;
    s += QLatin1String("v>");
  }
  s += QLatin1String("</");
  s += p;
  s += QLatin1String("c>");
}

// True when Stop was set: the text is then left unfinished.
bool Stopped(const std::atomic<bool>* Stop) {
  // Without a flag (null) the save cannot be cancelled.
  return Stop && Stop->load(std::memory_order_relaxed);
}

// Appends the whole sheetData element as text. A row needs an element if it has properties or
// cells: properties on rows 2 and 5 and cells in 3 and 5 collect 2, 5, 3, which is sorted because
// rows must ascend in the file.
void AppendSheetData(QString& s, const Sheet& sheet, StringTable& strings,
                     const std::atomic<bool>* Stop) {
  const QString p = sheet.Prefix;
  size_t count = 0;
  for (const auto& [row, cells] : sheet.Cells) count += cells.size();
  // The 48 characters per cell are only an estimate to save reallocations; longer cells still fit.
  s.reserve(s.size() + static_cast<qsizetype>(count) * 48 + 4096);
  s += u'<' + p + QStringLiteral("sheetData>");
  QList<int> rows;
  for (const auto& [row, props] : sheet.Rows) rows.append(row);
  for (const auto& [row, cells] : sheet.Cells)
    if (!cells.empty() && !sheet.Rows.count(row)) rows.append(row);
  std::sort(rows.begin(), rows.end());
  int written = 0;
  for (const int row : rows) {
    // The flag is read once every 4096 rows. A stop leaves the element open, so the caller has to
    // test Stop and discard the text.
    if ((++written & 0xfff) == 0 && Stopped(Stop)) return;
    s += u'<' + p + QStringLiteral("row r=\"") + QString::number(row) + u'"';
    const auto props = sheet.Rows.find(row);
    if (props != sheet.Rows.end()) {
      const RowProps& r = props->second;
      // Style 0 is written for a row, unlike for a cell; only a negative value means none.
      if (r.Style >= 0)
        s += QStringLiteral(" s=\"") + QString::number(r.Style) +
             QStringLiteral("\" customFormat=\"1\"");
      if (r.Height >= 0) {
        s += QStringLiteral(" ht=\"") + Number(r.Height) + u'"';
        if (r.CustomHeight) s += QStringLiteral(" customHeight=\"1\"");
      }
      if (r.Hidden) s += QStringLiteral(" hidden=\"1\"");
      s += AttributeText(r.Other);
    }
    const auto cells = sheet.Cells.find(row);
    if (cells == sheet.Cells.end() || cells->second.empty()) {
      s += QStringLiteral("/>");
      continue;
    }
    s += u'>';
    for (const auto& [col, cell] : cells->second) AppendCell(s, cell, row, col, p, strings);
    s += QStringLiteral("</") + p + QStringLiteral("row>");
  }
  s += QStringLiteral("</") + p + QStringLiteral("sheetData>");
}

// The smallest rectangle around all cells, including those with only a style. Rows and columns
// count from 1, so 0 means not set yet. Top and Bottom rely on the rows coming in ascending order.
// Columns 3 to 5 in row 2 and 1 to 2 in row 7 give rows 2 to 7 and columns 1 to 5.
Rect UsedRect(const Sheet& sheet) {
  Rect used{0, 0, 0, 0};
  for (const auto& [row, cells] : sheet.Cells) {
    if (cells.empty()) continue;
    if (used.Top == 0) used.Top = row;
    used.Bottom = row;
    const int first = cells.begin()->first;
    const int last = cells.rbegin()->first;
    used.Left = used.Left == 0 ? first : std::min(used.Left, first);
    used.Right = std::max(used.Right, last);
  }
  if (used.Top == 0) return Rect{};
  return used;
}

// Joins neighbouring columns with equal properties into one range. If 2, 3, 4 and 6 are alike, the
// result is 2 to 4 and 6 to 6, because the gap at 5 ends the run.
void AddColumns(QDomDocument& dom, QDomElement& root, const Sheet& sheet) {
  if (sheet.Cols.empty()) return;
  QDomElement cols = dom.createElement(sheet.Prefix + QStringLiteral("cols"));
  auto it = sheet.Cols.begin();
  while (it != sheet.Cols.end()) {
    const int min = it->first;
    const ColProps props = it->second;
    int max = min;
    auto next = std::next(it);
    while (next != sheet.Cols.end() && next->first == max + 1 && next->second == props) {
      max = next->first;
      ++next;
    }
    QDomElement col = dom.createElement(sheet.Prefix + QStringLiteral("col"));
    col.setAttribute(QStringLiteral("min"), min);
    col.setAttribute(QStringLiteral("max"), max);
    // The format requires a width; a column without one gets the usual default.
    col.setAttribute(QStringLiteral("width"), Number(props.Width >= 0 ? props.Width : 8.43));
    if (props.Style >= 0) col.setAttribute(QStringLiteral("style"), props.Style);
    if (props.Hidden) col.setAttribute(QStringLiteral("hidden"), 1);
    if (props.CustomWidth) col.setAttribute(QStringLiteral("customWidth"), 1);
    for (const auto& [name, value] : props.Other) col.setAttribute(name, value);
    cols.appendChild(col);
    it = next;
  }
  InsertOrdered(root, cols, WorksheetOrder());
}

// Works in two stages: a clone of the sheet's DOM gets everything but the cells and is serialized,
// then the cell text replaces the marked empty element. The cells thus never become DOM nodes,
// which would cost much memory on a large sheet. Writing them also fills strings.
QByteArray SheetXml(const Sheet& sheet, bool active, StringTable& strings,
                    const std::atomic<bool>* Stop) {
  QDomDocument dom = sheet.Dom.cloneNode(true).toDocument();
  QDomElement root = dom.documentElement();
  // These four are rebuilt from the model; elements left from reading would appear twice.
  for (const char* name : {"dimension", "cols", "sheetData", "mergeCells"})
    for (const QDomElement& e : Children(root, QLatin1String(name))) root.removeChild(e);

  // Only the active sheet is selected: a sheet copied from a selected one would otherwise form a
  // group with it.
  for (QDomElement view :
       Children(FirstChild(root, QStringLiteral("sheetViews")), QStringLiteral("sheetView"))) {
    if (active)
      view.setAttribute(QStringLiteral("tabSelected"), 1);
    else
      view.removeAttribute(QStringLiteral("tabSelected"));
  }

  QDomElement dimension = dom.createElement(sheet.Prefix + QStringLiteral("dimension"));
  dimension.setAttribute(QStringLiteral("ref"), RectName(UsedRect(sheet)));
  InsertOrdered(root, dimension, WorksheetOrder());
  AddColumns(dom, root, sheet);
  QDomElement data = dom.createElement(sheet.Prefix + QStringLiteral("sheetData"));
  data.setAttribute(kPlaceholder, 1);
  InsertOrdered(root, data, WorksheetOrder());
  if (!sheet.Merges.isEmpty()) {
    QDomElement merges = dom.createElement(sheet.Prefix + QStringLiteral("mergeCells"));
    merges.setAttribute(QStringLiteral("count"), static_cast<int>(sheet.Merges.size()));
    for (const Rect& r : sheet.Merges) {
      QDomElement m = dom.createElement(sheet.Prefix + QStringLiteral("mergeCell"));
      m.setAttribute(QStringLiteral("ref"), RectName(r));
      merges.appendChild(m);
    }
    InsertOrdered(root, merges, WorksheetOrder());
  }
  const QString xml = dom.toString(-1);
  // Has to equal what toString writes for the element, character by character. A second attribute
  // on data would make the search fail and end in the exception.
  const QString marker = u'<' + sheet.Prefix + QStringLiteral("sheetData ") + kPlaceholder +
                         QStringLiteral("=\"1\"/>");
  const qsizetype at = xml.indexOf(marker);
  if (at < 0) throw Exception(QStringLiteral("シート %1 を書き出せません。").arg(sheet.Name));
  QString out = xml.left(at);
  AppendSheetData(out, sheet, strings, Stop);
  out += QStringView(xml).mid(at + marker.size());
  return out.toUtf8();
}

// Checks the package and also the names given out during this save, which book.Parts does not hold
// yet. With sheet1.xml in the package and sheet2.xml taken, the result is sheet3.xml.
QString UniquePartName(const Book& book, const QSet<QString>& taken, const QString& stem,
                       const QString& ext) {
  for (int i = 1;; ++i) {
    const QString name = stem + QString::number(i) + ext;
    if (!book.Parts.Has(name) && !taken.contains(name)) return name;
  }
}

// Takes the lowest free number: with rId1 and rId3 in use it returns rId2.
QString UniqueRelId(const QSet<QString>& taken) {
  for (int i = 1;; ++i) {
    const QString id = QStringLiteral("rId") + QString::number(i);
    if (!taken.contains(id)) return id;
  }
}

// The prefix of the office relationships namespace on the workbook's root, declared when missing.
QString RelationshipPrefix(QDomElement& root) {
  const QString ns =
      QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  const QDomNamedNodeMap attrs = root.attributes();
  for (int i = 0; i < attrs.count(); ++i) {
    const QDomAttr a = attrs.item(i).toAttr();
    // A file may bind the namespace to any prefix, so the value is compared. Cutting the six
    // characters of xmlns: turns xmlns:rel into rel:.
    if (a.name().startsWith(QLatin1String("xmlns:")) && a.value() == ns)
      return a.name().mid(6) + u':';
  }
  root.setAttribute(QStringLiteral("xmlns:r"), ns);
  return QStringLiteral("r:");
}

// Every sheet needs its SheetId and RelId by now; WriteBook assigns them first. Sheets and names
// are added without removing anything, so book.Workbook must not hold entries for them itself.
QByteArray WorkbookXml(const Book& book) {
  QDomDocument dom = book.Workbook.cloneNode(true).toDocument();
  QDomElement root = dom.documentElement();
  const QString p = book.WorkbookPrefix;
  const QString r = RelationshipPrefix(root);

  QDomElement sheets = FirstChild(root, QStringLiteral("sheets"));
  if (sheets.isNull()) {
    sheets = dom.createElement(p + QStringLiteral("sheets"));
    InsertOrdered(root, sheets, kWorkbookOrder);
  }
  for (const auto& sheet : book.Sheets) {
    QDomElement e = dom.createElement(p + QStringLiteral("sheet"));
    e.setAttribute(QStringLiteral("name"), sheet->Name);
    e.setAttribute(QStringLiteral("sheetId"), sheet->SheetId);
    if (!sheet->State.isEmpty()) e.setAttribute(QStringLiteral("state"), sheet->State);
    e.setAttribute(r + QStringLiteral("id"), sheet->RelId);
    sheets.appendChild(e);
  }

  if (!book.Names.isEmpty()) {
    QDomElement names = dom.createElement(p + QStringLiteral("definedNames"));
    for (const DefinedName& n : book.Names) {
      QDomElement e = dom.createElement(p + QStringLiteral("definedName"));
      e.setAttribute(QStringLiteral("name"), n.Name);
      // localSheetId is a position in book.Sheets, as activeTab is below, and not a sheetId.
      if (n.IsLocal)
        e.setAttribute(QStringLiteral("localSheetId"), book.IndexOf(n.Local.lock().get()));
      for (const auto& [name, value] : n.Other) e.setAttribute(name, value);
      e.appendChild(dom.createTextNode(n.Formula));
      names.appendChild(e);
    }
    InsertOrdered(root, names, kWorkbookOrder);
  }

  QDomElement views = FirstChild(root, QStringLiteral("bookViews"));
  if (views.isNull()) {
    views = dom.createElement(p + QStringLiteral("bookViews"));
    InsertOrdered(root, views, kWorkbookOrder);
  }
  QDomElement view = FirstChild(views, QStringLiteral("workbookView"));
  if (view.isNull()) {
    view = dom.createElement(p + QStringLiteral("workbookView"));
    views.appendChild(view);
  }
  const int active = std::max(0, book.IndexOf(book.Active.lock().get()));
  view.setAttribute(QStringLiteral("activeTab"), active);
  // The first visible tab may not lie behind the active one: 5 becomes 2 when tab 2 is active. A
  // missing attribute reads as 0 and stays missing.
  if (view.attribute(QStringLiteral("firstSheet")).toInt() > active)
    view.setAttribute(QStringLiteral("firstSheet"), active);

  bool formulas = false;
  for (const auto& sheet : book.Sheets)
    for (const auto& [row, cells] : sheet->Cells)
      for (const auto& [col, cell] : cells) formulas = formulas || cell.HasFormula();
  if (formulas) {
    // Values kept with the formulas may be out of date after cells moved: recalculate on opening.
    QDomElement calc = FirstChild(root, QStringLiteral("calcPr"));
    if (calc.isNull()) {
      calc = dom.createElement(p + QStringLiteral("calcPr"));
      InsertOrdered(root, calc, kWorkbookOrder);
    }
    calc.setAttribute(QStringLiteral("fullCalcOnLoad"), 1);
  }
  return dom.toByteArray(-1);
}

// The namespace prefix of the shared-strings root element as read ("" or "x:").
QString SharedStringsPrefix(const QString& rootTag) {
  // A root tag x:sst gives x: and a plain sst gives nothing, as does an empty rootTag.
  static const QRegularExpression re(QStringLiteral("^<\\s*(?:([A-Za-z_][\\w.-]*):)?sst\\b"));
  const QString prefix = re.match(rootTag).captured(1);
  return prefix.isEmpty() ? QString() : prefix + u':';
}

// Keeps the root tag as read, so the namespaces declared on it stay available to the rich texts.
// Call it after the last sheet is written, because both counts grow until then.
QByteArray SharedStringsXml(const Book& book, const StringTable& strings) {
  QString root = book.SharedStringsRoot;
  if (root.isEmpty()) root = QStringLiteral("<sst xmlns=\"") + kMainNs + QStringLiteral("\">");
  static const QRegularExpression counts(
      QStringLiteral("\\s(count|uniqueCount)\\s*=\\s*\"[^\"]*\""));
  root.remove(counts);
  // The end of the tag is cut off, two characters for a self-closed one, so that the new counts
  // can follow as attributes.
  if (root.endsWith(QLatin1String("/>")))
    root.chop(2);
  else
    root.chop(1);
  const QString p = SharedStringsPrefix(root);
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                root + QStringLiteral(" count=\"") + QString::number(strings.References()) +
                QStringLiteral("\" uniqueCount=\"") + QString::number(strings.Count()) +
                QStringLiteral("\">") + strings.Xml() + QStringLiteral("</") + p +
                QStringLiteral("sst>");
  return xml.toUtf8();
}

// Removes every part that no relationship reaches any more (the parts of deleted sheets, the
// calculation chain).
void DropUnreachable(Package& package, QDomDocument& types) {
  // No relationship points to these two, so they are marked from the start; otherwise the last
  // loop would remove them.
  QSet<QString> reached{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels")};
  QStringList queue;
  for (const Relationship& rel : ParseRels(package.Part(QStringLiteral("_rels/.rels"))))
    if (!rel.External) queue.append(ResolveTarget(QString(), rel.Target));
  while (!queue.isEmpty()) {
    const QString part = queue.takeFirst();
    // Parts can refer to each other in a circle; without this test the queue would never run
    // empty.
    if (reached.contains(part)) continue;
    reached.insert(part);
    const QString rels = RelsPartOf(part);
    if (!package.Has(rels)) continue;
    // A relationships part is not a target itself, so it is kept together with its owner.
    reached.insert(rels);
    for (const Relationship& rel : ParseRels(package.Part(rels)))
      if (!rel.External) queue.append(ResolveTarget(part, rel.Target));
  }
  const QStringList names = package.Names();
  for (const QString& name : names) {
    if (reached.contains(name)) continue;
    package.RemovePart(name);
    RemoveContentTypeOverride(types, name);
  }
}

}  // namespace

// Sheets come first because they fill the string table, then the shared strings, the relationships
// and the workbook, and last the removal of unreachable parts. Returns false when stopped or when
// Write does. Names and ids given to new sheets stay in book even then, but FullName changes only
// after a successful write.
bool WriteBook(Book& book, const QString& path, const std::atomic<bool>* Stop) {
  Package package = book.Parts;
  QDomDocument types = book.ContentTypes.cloneNode(true).toDocument();

  // Sheets that have never been saved get their part and relationship now.
  QSet<QString> takenParts;
  QSet<QString> takenIds;
  int maxSheetId = 0;
  // All names and ids in use are collected before any is assigned, or a new sheet could get one
  // that belongs to a later sheet.
  for (const auto& sheet : book.Sheets) {
    takenParts.insert(sheet->PartName);
    takenIds.insert(sheet->RelId);
    maxSheetId = std::max(maxSheetId, sheet->SheetId);
  }
  // Sheets share a relationships part with these, so ids must be unique across both.
  for (const Relationship& rel : book.WorkbookRels) takenIds.insert(rel.Id);
  for (const auto& sheet : book.Sheets) {
    if (sheet->PartName.isEmpty()) {
      sheet->PartName = UniquePartName(book, takenParts, QStringLiteral("xl/worksheets/sheet"),
                                       QStringLiteral(".xml"));
      takenParts.insert(sheet->PartName);
    }
    if (sheet->RelId.isEmpty()) {
      sheet->RelId = UniqueRelId(takenIds);
      takenIds.insert(sheet->RelId);
    }
    // New ids go above the highest: 1, 5 and 0 become 1, 5 and 6.
    if (sheet->SheetId <= 0) sheet->SheetId = ++maxSheetId;
  }

  StringTable strings;
  strings.SetPrefix(SharedStringsPrefix(book.SharedStringsRoot));
  const auto active = book.Active.lock();
  for (const auto& sheet : book.Sheets) {
    // Other kinds of sheet keep the part they were read with, but are still listed in the workbook
    // and its relationships.
    if (!sheet->IsWorksheet) continue;
    package.SetPart(sheet->PartName, SheetXml(*sheet, sheet == active, strings, Stop));
    // The sheet text may be unfinished here; nothing has been written to path yet.
    if (Stopped(Stop)) return false;
    SetContentTypeOverride(types, sheet->PartName, kWorksheetType);
    const QString rels = RelsPartOf(sheet->PartName);
    // An old relationships part has to go as well, or DropUnreachable would still follow it.
    if (sheet->Rels.isEmpty())
      package.RemovePart(rels);
    else
      package.SetPart(rels, WriteRels(sheet->Rels));
  }

  QList<Relationship> workbookRels;
  const bool macroFree = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
  for (const Relationship& rel : book.WorkbookRels) {
    // The calculation chain would name cells that moved; the application rebuilds it. A workbook
    // saved as .xlsx carries no macros.
    if (rel.Type == kRelBase + QStringLiteral("calcChain")) continue;
    // Leaving out the relationship is enough: DropUnreachable removes the part if nothing else
    // leads to it.
    if (macroFree && rel.Type.endsWith(QLatin1String("/vbaProject"))) continue;
    workbookRels.append(rel);
  }
  // An existing part is rewritten even when no strings are left, since its old entries no longer
  // match the sheets.
  if (strings.Count() > 0 || !book.SharedStringsPart.isEmpty()) {
    QString part = book.SharedStringsPart;
    if (part.isEmpty()) {
      part = QStringLiteral("xl/sharedStrings.xml");
      workbookRels.append({UniqueRelId(takenIds), kRelBase + QStringLiteral("sharedStrings"),
                           RelativeTarget(book.WorkbookPart, part), false});
    }
    package.SetPart(part, SharedStringsXml(book, strings));
    SetContentTypeOverride(types, part, kSharedStringsType);
  }
  // These are added to the relationships kept from WorkbookRels, which therefore must not list the
  // sheets too.
  for (const auto& sheet : book.Sheets)
    workbookRels.append(
        {sheet->RelId,
         sheet->RelType.isEmpty() ? kRelBase + QStringLiteral("worksheet") : sheet->RelType,
         RelativeTarget(book.WorkbookPart, sheet->PartName), false});
  package.SetPart(RelsPartOf(book.WorkbookPart), WriteRels(workbookRels));
  package.SetPart(book.StylesPart, book.CellFormats.Save());
  package.SetPart(book.WorkbookPart, WorkbookXml(book));
  // For any other file extension the content type stays as it was read.
  if (macroFree) SetContentTypeOverride(types, book.WorkbookPart, kMainType);

  // Runs after all relationships are in the package and before types is serialized, because it
  // also removes overrides from types.
  DropUnreachable(package, types);
  package.SetPart(QStringLiteral("[Content_Types].xml"), types.toByteArray(-1));
  if (!package.Write(path, Stop)) return false;
  book.FullName = path;
  return true;
}

}  // namespace xlsx
