// Reading a .xlsx package into the in-memory workbook.
#include "platform/excel/xlsxmodel.h"

#include "platform/exceptions.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace xlsx {

namespace {

// It never returns, so the code after a failed check needs no return of its own. The text in
// brackets is a reason or just the name of the part or sheet at fault.
[[noreturn]] void NotAWorkbook(const QString& path, const QString& why) {
  throw Exception(
      QStringLiteral("%1 は Excel ブック (.xlsx) として読めません (%2)。").arg(path, why));
}

QDomDocument ParseDom(const QByteArray& xml, const QString& path, const QString& part) {
  QDomDocument dom;
  if (!dom.setContent(xml)) NotAWorkbook(path, part);
  return dom;
}

// An absent attribute arrives as an empty string and counts as false, as does any text other than
// 1 or true.
bool IsTrue(const QString& v) {
  return v == u"1" || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The relationship id attribute of an element (r:id, whatever the prefix).
QString RelIdOf(const QDomElement& e) {
  // The document is parsed without namespace processing, so a name here still carries its prefix.
  // The first match wins; with none the id is empty, and LoadBook refuses the sheet.
  const QDomNamedNodeMap attrs = e.attributes();
  for (int i = 0; i < attrs.count(); ++i) {
    const QDomAttr a = attrs.item(i).toAttr();
    if (a.name().endsWith(QLatin1String(":id"))) return a.value();
  }
  return QString();
}

// ---- The text of a part as it is read ----

// The device an XML reader reads a part through, which keeps the text of what the reader has had
// from the offset the reader still needs on (Keep): the reader's character offsets index it, so
// that pieces of the part can be kept as they were written. While the reader needs nothing
// (KeepNothing: it reads cells), only the last two pieces it has had are kept (a tag may begin in
// the piece before): a part of any size takes no more memory than the text it keeps.
class TPartText : public QIODevice {
 public:
  // Bytes is held by reference, so that device has to outlive this one. Unbuffered sends each read
  // straight to readData, so the window grows only by what the XML reader asks for.
  TPartText(QIODevice& Bytes, QString Path, QString Part)
      : bytes_(Bytes), path_(std::move(Path)), part_(std::move(Part)) {
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return true; }

  // The text from offset From on is needed until the next Keep or KeepNothing.
  void Keep(qint64 From) { keep_ = From; }
  void KeepNothing() { keep_ = -1; }

  // The text from offset From to offset To; throws when it is no longer kept.
  QString Mid(qint64 From, qint64 To) const {
    // Offsets count characters from the start of the part, not of the window. With base_ at 8192,
    // Mid(8200, 8210) takes 10 characters from index 8 of the window, while a From of 8000 throws
    // instead of giving shifted text.
    if (From < base_ || To < From || To - base_ > window_.size()) Misread();
    return window_.mid(qsizetype(From - base_), qsizetype(To - From));
  }
  // The text from Offset to the end of what has been read.
  QString From(qint64 Offset) const { return Mid(Offset, base_ + window_.size()); }
  // Whether the text at Offset is the start of a tag, as the reader says: the reader and this
  // text read the part alike.
  void CheckTag(qint64 Offset) const {
    if (Offset < base_ || Offset - base_ >= window_.size() || window_[Offset - base_] != u'<')
      Misread();
  }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = bytes_.read(data, max);
    if (n <= 0) return n;
    if (!decoder_.isValid()) {
      // As the XML reader decides it, from the part's first bytes.
      const auto encoding =
          QStringConverter::encodingForData(QByteArrayView(data, n), char16_t('<'));
      // The choice is made once, from the first piece; when those bytes tell nothing, the part is
      // taken as UTF-8.
      decoder_ = QStringDecoder(encoding ? *encoding : QStringConverter::Utf8);
    }
    // With pieces of 8000 characters and nothing needed, the third read finds before at 8000,
    // moves pieceStart_ to 16000 and drops what precedes 8000; once the new piece is added, the
    // window covers 8000 to 24000.
    const qint64 before = pieceStart_;
    pieceStart_ = base_ + window_.size();
    Trim(keep_ < 0 ? before : keep_);
    // The decoder carries a character cut in two by the end of a piece over to the next one, so
    // the same decoder has to see all the pieces, in order.
    window_ += decoder_(QByteArrayView(data, n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // What is kept goes in large steps while the reader needs text (the text after it moves each
  // time), and piece by piece while it does not.
  void Trim(qint64 Floor) {
    // Removing from the front moves the rest of the window down, so while text is needed this
    // waits until 1,048,576 characters can go at once. Mid is unaffected, as base_ moves only
    // together with the window.
    if (Floor <= base_ || (keep_ >= 0 && Floor - base_ < (1 << 20))) return;
    const qsizetype dropped = qsizetype(std::min<qint64>(Floor - base_, window_.size()));
    window_.remove(0, dropped);
    base_ += dropped;
  }

  [[noreturn]] void Misread() const {
    throw Exception(QStringLiteral("%1 の %2 を読めません").arg(path_, part_));
  }

  QIODevice& bytes_;
  QString path_;
  QString part_;
  QStringDecoder decoder_;
  QString window_;
  qint64 base_ = 0;        // the offset of the window's first character
  qint64 pieceStart_ = 0;  // the offset of the last piece read
  qint64 keep_ = 0;
};

// ---- Shared strings ----

struct SharedString {
  QString Text;
  QString RichXml;
};

// A cell of type s refers to an entry by its position in Items, counted from 0.
struct SharedStrings {
  QList<SharedString> Items;
  QString RootTag;
};

// The depth is 1 in the root, 2 in an entry and 3 in what an entry holds directly. Offsets are
// taken at the end of a token: last is the end of the previous one and here of the current one, so
// the text between them is the current tag.
SharedStrings ReadSharedStrings(TPartText& xml) {
  SharedStrings result;
  QXmlStreamReader r(&xml);
  qint64 last = 0;
  qint64 siStart = -1;
  int depth = 0;
  bool simple = true;  // the entry is one plain <t>
  bool inPhonetic = false;
  QString text;
  while (!r.atEnd()) {
    const auto token = r.readNext();
    const qint64 here = r.characterOffset();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      const auto name = r.name();
      if (depth == 1) {
        result.RootTag = xml.Mid(last, here).trimmed();
        xml.KeepNothing();
      } else if (depth == 2 && name == u"si") {
        // The kept text begins after the si tag itself. Keep has to be called before the next
        // token is read, while this offset is still in the window.
        siStart = here;
        xml.Keep(siStart);
        simple = true;
        text.clear();
      } else if (depth == 3 && name != u"t") {
        // In an entry of two runs, r with t "ab" and r with t "c", the text becomes "abc" and the
        // XML is kept as well. A phonetic guide also makes the entry not simple, but its own t
        // elements stay out of the text.
        simple = false;
        inPhonetic = name == u"rPh" || name == u"phoneticPr";
      } else if (name == u"t" && !inPhonetic) {
        text += UnescapeText(r.readElementText());
        // readElementText has consumed the end tag, so the EndElement branch will not see it and
        // the depth is put right here.
        --depth;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 3) inPhonetic = false;
      if (depth == 2 && r.name() == u"si") {
        // Here last is still the end of the token before the closing tag, so the XML is the
        // entry's content without its si tags. An entry with no text is added too: leaving it out
        // would shift the index of those after it.
        result.Items.append({text, simple ? QString() : xml.Mid(siStart, last)});
        xml.KeepNothing();
      }
      --depth;
    }
    last = r.characterOffset();
  }
  // The loop also ends on malformed or cut-off XML, as atEnd is true after an error; without this
  // check a partial list would pass for a complete one.
  if (r.hasError()) throw Exception(r.errorString());
  return result;
}

// ---- Worksheets ----

struct SharedFormula {
  QString Formula;
  int Row = 0;
  int Col = 0;
};

// Takes the bulky elements of one worksheet into the Sheet while the rest of its XML is passed on
// as text. Shared formula groups are numbered within a sheet, so each sheet needs a reader of its
// own. The strings are held by reference and have to be loaded before Read, since cells are
// resolved as they are met.
class SheetReader {
 public:
  SheetReader(Sheet& sheet, const SharedStrings& strings) : sheet_(sheet), strings_(strings) {}

  // Reads the cells, rows, columns and merged areas; returns the worksheet XML without them.
  QString Read(TPartText& xml) {
    QXmlStreamReader r(&xml);
    QString rest;
    qint64 last = 0;
    qint64 keptFrom = 0;
    int depth = 0;
    while (!r.atEnd()) {
      const auto token = r.readNext();
      if (token == QXmlStreamReader::StartElement) {
        ++depth;
        const auto name = r.name();
        if (depth == 2 && (name == u"sheetData" || name == u"cols" || name == u"mergeCells" ||
                           name == u"dimension")) {
          // What comes before the element is kept; nothing before it is needed any more.
          const qint64 start = last;
          // The end of the previous token is where this element's tag begins. If the reader's
          // offsets and the window had drifted apart, the cut below would fall in the wrong place,
          // so this throws first.
          xml.CheckTag(start);
          // For a worksheet holding cols, sheetData and pageMargins in that order, this adds the
          // worksheet start tag at cols and an empty string at sheetData; pageMargins and the
          // closing tag follow after the loop. The slice has to be taken before the cells are
          // read, since reading on lets the window drop it.
          rest += xml.Mid(keptFrom, start);
          xml.KeepNothing();
          if (name == u"sheetData")
            ReadSheetData(r);
          else if (name == u"cols")
            ReadCols(r);
          else if (name == u"mergeCells")
            ReadMerges(r);
          else
            r.skipCurrentElement();
          // Each branch above has read up to and including the element's end tag, so the depth
          // returns to 1 and the kept text resumes right after that tag.
          --depth;
          keptFrom = r.characterOffset();
          xml.Keep(keptFrom);
        }
      } else if (token == QXmlStreamReader::EndElement) {
        --depth;
      }
      last = r.characterOffset();
    }
    if (r.hasError()) throw Exception(r.errorString());
    // This runs to the end of what was read, so it is right only after the loop has reached the
    // end of the part.
    rest += xml.From(keptFrom);
    // It waits for the whole sheet, so the order in which a group's cells appear does not matter.
    ResolveSharedFormulas();
    return rest;
  }

 private:
  void ReadCols(QXmlStreamReader& r) {
    while (r.readNextStartElement()) {
      if (r.name() != u"col") {
        r.skipCurrentElement();
        continue;
      }
      ColProps p;
      int min = 0, max = 0;
      for (const QXmlStreamAttribute& a : r.attributes()) {
        const QString n = a.qualifiedName().toString();
        const QString v = a.value().toString();
        if (n == u"min")
          min = v.toInt();
        else if (n == u"max")
          max = v.toInt();
        else if (n == u"width")
          p.Width = v.toDouble();
        else if (n == u"customWidth")
          p.CustomWidth = IsTrue(v);
        else if (n == u"style")
          p.Style = v.toInt();
        else if (n == u"hidden")
          p.Hidden = IsTrue(v);
        else
          p.Other.append({n, v});
      }
      // A col element with min 3 and max 5 sets columns 3, 4 and 5 alike. Clipping to 1 and
      // MaxCols bounds the loop whatever the file claims; an absent max stays 0 and sets nothing.
      for (int c = std::max(1, min); c <= std::min(max, MaxCols); ++c) sheet_.Cols[c] = p;
      r.skipCurrentElement();
    }
  }

  void ReadMerges(QXmlStreamReader& r) {
    while (r.readNextStartElement()) {
      Rect rect;
      // An area whose ref cannot be parsed is passed over without an error.
      if (r.name() == u"mergeCell" &&
          ParseRectName(r.attributes().value(QLatin1String("ref")).toString(), rect))
        sheet_.Merges.append(rect);
      r.skipCurrentElement();
    }
  }

  void ReadSheetData(QXmlStreamReader& r) {
    int rowNumber = 0;
    while (r.readNextStartElement()) {
      if (r.name() != u"row") {
        r.skipCurrentElement();
        continue;
      }
      RowProps p;
      int styleIndex = -1;
      bool customFormat = false;
      // A row without a number follows the one before it: after row 5 it is row 6. The first such
      // row is 1.
      int number = rowNumber + 1;
      for (const QXmlStreamAttribute& a : r.attributes()) {
        const QString n = a.qualifiedName().toString();
        const QString v = a.value().toString();
        if (n == u"r")
          number = v.toInt();
        else if (n == u"ht")
          p.Height = v.toDouble();
        else if (n == u"customHeight")
          p.CustomHeight = IsTrue(v);
        else if (n == u"s")
          styleIndex = v.toInt();
        else if (n == u"customFormat")
          customFormat = IsTrue(v);
        else if (n == u"hidden")
          p.Hidden = IsTrue(v);
        else if (n != u"spans")
          p.Other.append({n, v});
      }
      // A number that is not readable as an integer becomes 0 and is refused here as well.
      if (number < 1 || number > MaxRows) throw Exception(QStringLiteral("行番号 %1").arg(number));
      rowNumber = number;
      // The style counts only together with customFormat. It is applied after the loop because the
      // two attributes may come in either order.
      if (customFormat) p.Style = styleIndex;
      if (!p.IsDefault()) sheet_.Rows[number] = p;
      ReadRow(r, number);
    }
  }

  void ReadRow(QXmlStreamReader& r, int row) {
    int col = 0;
    while (r.readNextStartElement()) {
      if (r.name() != u"c") {
        r.skipCurrentElement();
        continue;
      }
      // The attributes belong to the current start tag, so they are copied before the children are
      // read.
      const QXmlStreamAttributes attrs = r.attributes();
      int cellRow = row;
      int cellCol = col + 1;
      const QString ref = attrs.value(QLatin1String("r")).toString();
      if (!ref.isEmpty() && !ParseCellName(ref, cellRow, cellCol))
        throw Exception(QStringLiteral("セル %1").arg(ref));
      // A later cell without a reference continues from here: after D it takes column E.
      col = cellCol;
      Cell cell;
      cell.Style = attrs.value(QLatin1String("s")).toInt();
      const QString type = attrs.value(QLatin1String("t")).toString();
      QString value;
      bool hasValue = false;
      CellExtra extra;
      while (r.readNextStartElement()) {
        const auto name = r.name();
        if (name == u"v") {
          value = r.readElementText();
          hasValue = true;
        } else if (name == u"f") {
          ReadFormula(r, extra, row, cellCol);
        } else if (name == u"is") {
          value = ReadInline(r);
          hasValue = true;
        } else {
          r.skipCurrentElement();
        }
      }
      // The value is interpreted only after all the children are read, as its meaning depends on
      // the type and not on the order of v, f and is.
      if (hasValue) SetValue(cell, type, value, extra);
      // A cell with neither a formula nor rich text gets no Extra. pendingShared_ is how
      // ReadFormula reports a shared formula without text; it is reset at once, or the next cell
      // would be taken for a member of the same group.
      if (!extra.Formula.isEmpty() || !extra.RichXml.isEmpty() || pendingShared_ >= 0) {
        if (pendingShared_ >= 0) {
          pending_.append({row, cellCol, pendingShared_});
          pendingShared_ = -1;
        }
        cell.Extra = std::make_shared<const CellExtra>(extra);
      }
      sheet_.Cells[row][cellCol] = cell;
    }
  }

  void ReadFormula(QXmlStreamReader& r, CellExtra& extra, int row, int col) {
    const QXmlStreamAttributes attrs = r.attributes();
    const QString t = attrs.value(QLatin1String("t")).toString();
    const QString text = r.readElementText();
    if (t == u"shared") {
      const int si = attrs.value(QLatin1String("si")).toInt();
      if (!text.isEmpty()) {
        // The cell that carries the text is the anchor of its group: the others are shifted by
        // their distance from it. It returns without storing the attributes, so the cell no longer
        // says it is shared.
        shared_[si] = {text, row, col};
        extra.Formula = text;
      } else {
        pendingShared_ = si;  // filled in from the block's first cell at the end
      }
      return;
    }
    extra.Formula = text;
    // For other kinds, such as an array formula with its ref, the attributes are part of the
    // meaning and are kept with the text.
    for (const QXmlStreamAttribute& a : attrs)
      extra.FormulaAttrs.append({a.qualifiedName().toString(), a.value().toString()});
  }

  QString ReadInline(QXmlStreamReader& r) {
    QString text;
    // The is element counts as 1 and its end tag brings this to 0. The t and rPh branches consume
    // their own end tags, so only other elements, such as a run, change the depth. Two runs "a"
    // and "b" give "ab"; their formatting is not kept.
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
      const auto token = r.readNext();
      if (token == QXmlStreamReader::StartElement) {
        if (r.name() == u"rPh") {
          r.skipCurrentElement();
        } else if (r.name() == u"t") {
          text += UnescapeText(r.readElementText());
        } else {
          ++depth;
        }
      } else if (token == QXmlStreamReader::EndElement) {
        --depth;
      }
    }
    return text;
  }

  void SetValue(Cell& cell, const QString& type, const QString& value, CellExtra& extra) {
    if (type == u"s") {
      const int index = value.toInt();
      // A workbook without shared strings has an empty list, so the first cell of this type is
      // refused here.
      if (index < 0 || index >= strings_.Items.size())
        throw Exception(QStringLiteral("共有文字列 %1").arg(index));
      cell.Type = CellType::Text;
      cell.Text = strings_.Items[index].Text;
      extra.RichXml = strings_.Items[index].RichXml;
    } else if (type == u"str" || type == u"inlineStr") {
      cell.Type = CellType::Text;
      // Inline text was already unescaped in ReadInline; doing it again could change text that
      // merely looks like an escape.
      cell.Text = type == u"str" ? UnescapeText(value) : value;
    } else if (type == u"b") {
      cell.Type = CellType::Boolean;
      cell.Number = value.trimmed() == u"1" ? 1 : 0;
    } else if (type == u"e") {
      cell.Type = CellType::Error;
      cell.Text = value;
    } else if (type == u"d") {
      const QDateTime dt = QDateTime::fromString(value, Qt::ISODateWithMs);
      cell.Type = CellType::Number;
      // The number is days since 1899-12-30, with the time as a fraction: 2024-01-01T12:00:00
      // gives 45292.5. Both ends are taken as UTC so that a change to summer time cannot add or
      // remove an hour. A date that cannot be read gives 0.
      cell.Number = dt.isValid() ? QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
                                           .msecsTo(QDateTime(dt.date(), dt.time(), Qt::UTC)) /
                                       86400000.0
                                 : 0;
    } else if (!value.isEmpty()) {
      bool ok = false;
      cell.Number = value.toDouble(&ok);
      cell.Type = ok ? CellType::Number : CellType::Empty;
    }
  }

  void ResolveSharedFormulas() {
    for (const Pending& p : pending_) {
      Cell& cell = sheet_.Cells[p.Row][p.Col];
      // Extra points to a const object, so it is copied, changed and put back.
      auto extra = std::make_shared<CellExtra>(cell.Extra ? *cell.Extra : CellExtra());
      const auto it = shared_.find(p.Index);
      // With the anchor at row 2, column 3 and this cell at row 5, column 3, the formula is
      // shifted by 3 rows and 0 columns. If the group has no anchor, the formula stays empty and
      // the cell keeps its stored value.
      if (it != shared_.end())
        extra->Formula = ShiftFormula(it->Formula, p.Row - it->Row, p.Col - it->Col);
      cell.Extra = extra;
    }
    // The block's first cell is an ordinary formula from now on.
  }

  struct Pending {
    int Row;
    int Col;
    int Index;
  };

  Sheet& sheet_;
  const SharedStrings& strings_;
  QHash<int, SharedFormula> shared_;
  QList<Pending> pending_;
  int pendingShared_ = -1;
};

}  // namespace

std::shared_ptr<Book> LoadBook(Package package, const QString& path) {
  auto book = std::make_shared<Book>();
  book->Parts = std::move(package);
  Package& parts = book->Parts;
  if (!parts.Has(QStringLiteral("[Content_Types].xml")))
    NotAWorkbook(path, QStringLiteral("[Content_Types].xml がありません"));
  book->ContentTypes = ParseDom(parts.Part(QStringLiteral("[Content_Types].xml")), path,
                                QStringLiteral("[Content_Types].xml"));

  // Only the end of the type is compared, so the address in front of it may differ. The target is
  // resolved from the root of the package; if several match, the last one wins.
  for (const Relationship& rel : ParseRels(parts.Part(QStringLiteral("_rels/.rels"))))
    if (rel.Type.endsWith(QLatin1String("/officeDocument")))
      book->WorkbookPart = ResolveTarget(QString(), rel.Target);
  if (book->WorkbookPart.isEmpty() || !parts.Has(book->WorkbookPart))
    NotAWorkbook(path, QStringLiteral("ブック本体がありません"));
  book->Workbook = ParseDom(parts.Part(book->WorkbookPart), path, book->WorkbookPart);
  QDomElement root = book->Workbook.documentElement();
  if (LocalName(root.tagName()) != u"workbook") NotAWorkbook(path, book->WorkbookPart);
  book->WorkbookPrefix = PrefixOf(root);
  book->Date1904 =
      IsTrue(FirstChild(root, QStringLiteral("workbookPr")).attribute(QStringLiteral("date1904")));

  QHash<QString, Relationship> relById;
  for (const Relationship& rel : ParseRels(parts.Part(RelsPartOf(book->WorkbookPart)))) {
    relById.insert(rel.Id, rel);
    const QString target = ResolveTarget(book->WorkbookPart, rel.Target);
    if (rel.Type == kRelBase + QStringLiteral("styles")) book->StylesPart = target;
    if (rel.Type == kRelBase + QStringLiteral("sharedStrings")) book->SharedStringsPart = target;
  }

  if (book->StylesPart.isEmpty()) NotAWorkbook(path, QStringLiteral("書式"));
  // A part past the bound of one read whole is refused as such.
  const QByteArray styles = parts.Part(book->StylesPart);
  // Whatever Load throws is replaced by a message that names the workbook.
  try {
    book->CellFormats.Load(styles);
  } catch (const Exception&) {
    NotAWorkbook(path, QStringLiteral("書式"));
  }
  SharedStrings strings;
  if (!book->SharedStringsPart.isEmpty()) {
    try {
      // For a part left in the zip file this device holds the file's lock as long as it lives. It
      // has to be gone before another such part is opened, or the thread would wait for itself;
      // the block ends its life in time.
      const std::unique_ptr<QIODevice> bytes = parts.Open(book->SharedStringsPart);
      TPartText xml(*bytes, path, book->SharedStringsPart);
      strings = ReadSharedStrings(xml);
    } catch (const Exception&) {
      NotAWorkbook(path, book->SharedStringsPart);
    }
    book->SharedStringsRoot = strings.RootTag;
  }

  // Sheets, in workbook order.
  QSet<QString> sheetRelIds;
  QDomElement sheetList = FirstChild(root, QStringLiteral("sheets"));
  for (const QDomElement& e : Children(sheetList, QStringLiteral("sheet"))) {
    auto sheet = std::make_shared<Sheet>();
    sheet->Name = e.attribute(QStringLiteral("name"));
    sheet->State = e.attribute(QStringLiteral("state"));
    if (sheet->State == u"visible") sheet->State.clear();
    sheet->SheetId = e.attribute(QStringLiteral("sheetId")).toInt();
    sheet->RelId = RelIdOf(e);
    const Relationship rel = relById.value(sheet->RelId);
    // A relationship that was not found comes back as a default one with an empty id.
    if (rel.Id.isEmpty()) NotAWorkbook(path, sheet->Name);
    sheetRelIds.insert(rel.Id);
    sheet->RelType = rel.Type;
    sheet->PartName = ResolveTarget(book->WorkbookPart, rel.Target);
    sheet->IsWorksheet = rel.Type == kRelBase + QStringLiteral("worksheet");
    if (sheet->IsWorksheet) {
      // Open gives an empty stream for an absent part, so the absence is checked first to be
      // reported as such.
      if (!parts.Has(sheet->PartName)) NotAWorkbook(path, sheet->PartName);
      try {
        SheetReader reader(*sheet, strings);
        const std::unique_ptr<QIODevice> bytes = parts.Open(sheet->PartName);
        TPartText xml(*bytes, path, sheet->PartName);
        const QString rest = reader.Read(xml);
        // What remains after the cells are cut out has to be a well-formed document of its own.
        if (!sheet->Dom.setContent(rest)) throw Exception(sheet->PartName);
      } catch (const Exception& e) {
        NotAWorkbook(path, sheet->PartName + u' ' + e.Message());
      }
      sheet->Prefix = PrefixOf(sheet->Dom.documentElement());
      const QString relsPart = RelsPartOf(sheet->PartName);
      if (parts.Has(relsPart)) sheet->Rels = ParseRels(parts.Part(relsPart));
    }
    // Sheets that are not worksheets are added as well, though their content is not read:
    // localSheetId and activeTab below count positions in this list.
    book->Sheets.push_back(sheet);
  }
  if (book->Sheets.empty()) NotAWorkbook(path, QStringLiteral("シートがありません"));
  // The relationships are parsed again because relById, a hash, does not keep their order. Those
  // of the sheets are left out, and the sheets element is emptied below, since both are now held
  // by the Sheet objects.
  for (const Relationship& rel : ParseRels(parts.Part(RelsPartOf(book->WorkbookPart))))
    if (!sheetRelIds.contains(rel.Id)) book->WorkbookRels.append(rel);
  while (sheetList.hasChildNodes()) sheetList.removeChild(sheetList.firstChild());

  // Defined names: local ones are bound to their sheet, so that moving sheets keeps them right.
  QDomElement names = FirstChild(root, QStringLiteral("definedNames"));
  for (const QDomElement& e : Children(names, QStringLiteral("definedName"))) {
    DefinedName name;
    name.Formula = e.text();
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
      const QDomAttr a = attrs.item(i).toAttr();
      if (a.name() == u"name") {
        name.Name = a.value();
      } else if (a.name() == u"localSheetId") {
        // The index counts from 0, so localSheetId 1 binds the name to the second sheet. An index
        // out of range binds it to none, and the attribute is not kept in Other.
        const int index = a.value().toInt();
        if (index >= 0 && index < static_cast<int>(book->Sheets.size())) {
          name.IsLocal = true;
          name.Local = book->Sheets[index];
        }
      } else {
        name.Other.append({a.name(), a.value()});
      }
    }
    book->Names.append(name);
  }
  // root refers to the same nodes as book->Workbook, so this removes the element from the stored
  // document; the names are now held in book->Names.
  if (!names.isNull()) root.removeChild(names);

  const QDomElement view =
      FirstChild(FirstChild(root, QStringLiteral("bookViews")), QStringLiteral("workbookView"));
  const int active = view.attribute(QStringLiteral("activeTab"), QStringLiteral("0")).toInt();
  // An activeTab out of range falls back to the first sheet, which exists because an empty list
  // was refused above.
  book->Active =
      book->Sheets[active >= 0 && active < static_cast<int>(book->Sheets.size()) ? active : 0];
  book->FullName = path;
  return book;
}

std::shared_ptr<Book> ReadBook(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("%1 が見つかりません。").arg(path));
  const QByteArray head = file.read(8);
  file.close();
  // This comes before Package::Read, which would report such a file only as not readable. A file
  // shorter than 8 bytes does not match and is left for Package::Read to judge.
  if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
    throw Exception(
        QStringLiteral("%1 は Excel 97-2003 形式 (.xls) のブックです。"
                       "この形式は読めません。.xlsx 形式で保存したものを指定して下さい。")
            .arg(path));
  return LoadBook(Package::Read(path), path);
}

}  // namespace xlsx
