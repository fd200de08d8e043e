#pragma once

// The in-memory workbook behind the spreadsheet automation: what a .xlsx package holds, split
// into what the automation changes (sheets, cells, rows, columns, merged areas, defined names,
// the cell formats it adds) and what it only carries along (every other part and element, kept
// as it was read so that templates keep their look: styles, themes, print settings, drawings,
// header and footer, conditional formats).

#include "platform/excel/xlsxformula.h"
#include "platform/excel/xlsxpackage.h"
#include "platform/excel/xlsxstyles.h"

#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace xlsx {

inline constexpr int MaxRows = 1048576;
inline constexpr int MaxCols = 16384;

// The namespace of the relationship types of a package (worksheet, styles, shared strings ...).
inline const QString kRelBase =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
inline constexpr int MaxCellText = 32767;
inline constexpr int MaxSheetName = 31;

using Attributes = QList<QPair<QString, QString>>;

// A rectangle of cells, 1-based and inclusive.
struct Rect {
  int Top = 1;
  int Left = 1;
  int Bottom = 1;
  int Right = 1;
  bool Contains(int row, int col) const {
    return row >= Top && row <= Bottom && col >= Left && col <= Right;
  }
  bool Intersects(const Rect& o) const {
    return Top <= o.Bottom && o.Top <= Bottom && Left <= o.Right && o.Left <= Right;
  }
  bool operator==(const Rect&) const = default;
};

enum class CellType { Empty, Number, Text, Boolean, Error };

// What few cells carry: a formula, or a shared string with formatted runs or phonetic text.
struct CellExtra {
  QString Formula;          // without the leading "="; empty for none
  Attributes FormulaAttrs;  // of <f> other than the shared-formula ones (t="array", ref, ...)
  QString RichXml;          // inner XML of the shared string's <si>, written back unchanged
};

struct Cell {
  CellType Type = CellType::Empty;  // of the value; for a formula its last calculated value
  int Style = 0;                    // index into the cell formats
  double Number = 0;                // Number and Boolean (0 or 1)
  QString Text;                     // Text: the text; Error: the error ("#N/A")
  std::shared_ptr<const CellExtra> Extra;

  bool HasFormula() const { return Extra && !Extra->Formula.isEmpty(); }
  bool IsRich() const { return Extra && !Extra->RichXml.isEmpty(); }
};

struct RowProps {
  double Height = -1;  // points; below 0 the sheet's default
  bool CustomHeight = false;
  int Style = -1;  // the row's format; -1 for none
  bool Hidden = false;
  Attributes Other;  // further attributes as read (outline level, ...)
  bool IsDefault() const { return Height < 0 && Style < 0 && !Hidden && Other.isEmpty(); }
};

struct ColProps {
  double Width = -1;  // in the file's unit (characters plus padding); below 0 the default
  bool CustomWidth = false;
  int Style = -1;
  bool Hidden = false;
  Attributes Other;
  bool operator==(const ColProps&) const = default;
};

struct Relationship {
  QString Id;
  QString Type;
  QString Target;
  bool External = false;
};

struct Sheet {
  QString Name;
  QString State;     // "" (visible), "hidden" or "veryHidden"
  int SheetId = 0;   // the workbook's number of the sheet; 0 until the sheet is first saved
  QString RelId;     // its relationship in the workbook; empty until the sheet is first saved
  QString PartName;  // "xl/worksheets/sheet1.xml"; empty until the sheet is first saved
  // A chart sheet, dialog sheet or macro sheet: carried as it was read, without cells.
  bool IsWorksheet = true;
  QString RelType;  // its relationship type in the workbook
  // The worksheet XML without dimension, cols, sheetData and mergeCells.
  QDomDocument Dom;
  QString Prefix;  // namespace prefix of the worksheet elements ("" or "x:")
  std::map<int, std::map<int, Cell>> Cells;  // by row, then column
  std::map<int, RowProps> Rows;
  std::map<int, ColProps> Cols;
  QList<Rect> Merges;
  QList<Relationship> Rels;
};

struct DefinedName {
  QString Name;
  std::weak_ptr<Sheet> Local;  // the sheet a local name belongs to; empty for a global name
  bool IsLocal = false;
  QString Formula;
  Attributes Other;  // hidden, comment, ...
};

struct Book {
  Package Parts;              // every part as read; saving replaces what it rewrites
  QString WorkbookPart;       // "xl/workbook.xml"
  QDomDocument ContentTypes;  // [Content_Types].xml
  QDomDocument Workbook;      // without sheets and definedNames
  QString WorkbookPrefix;
  QList<Relationship> WorkbookRels;  // of the workbook part, without those of the sheets
  Styles CellFormats;
  QString StylesPart;
  QString SharedStringsPart;  // empty when the package has none yet
  QString SharedStringsRoot;  // start tag of the part as read, to keep its namespaces
  std::vector<std::shared_ptr<Sheet>> Sheets;
  std::weak_ptr<Sheet> Active;
  QList<DefinedName> Names;
  bool Date1904 = false;
  QString FullName;  // the file it was opened from or last saved as

  int IndexOf(const Sheet* sheet) const;
  std::shared_ptr<Sheet> FindSheet(const QString& name) const;  // letter case ignored
};

// Reads a .xlsx file. Throws Exception with a message that names the file when it cannot be read
// or is no workbook of this format.
std::shared_ptr<Book> ReadBook(const QString& path);
// The workbook in a package that has been read; path names it in messages.
std::shared_ptr<Book> LoadBook(Package package, const QString& path);
// A new workbook of SheetCount empty sheets named "Sheet1", "Sheet2", ...
std::shared_ptr<Book> NewBook(int SheetCount);
// Writes the workbook as a .xlsx file (see Package::Write); false, with nothing written under
// path, once Stop was set.
bool WriteBook(Book& book, const QString& path, const std::atomic<bool>* Stop = nullptr);

// Parts and relationships.
QString RelsPartOf(
    const QString& part);  // "xl/worksheets/sheet1.xml" -> ".../_rels/sheet1.xml.rels"
QString ResolveTarget(const QString& sourcePart, const QString& target);
QString RelativeTarget(const QString& sourcePart, const QString& targetPart);
QList<Relationship> ParseRels(const QByteArray& xml);
QByteArray WriteRels(const QList<Relationship>& rels);
QString ContentTypeOf(const QDomDocument& types, const QString& part);
void SetContentTypeOverride(QDomDocument& types, const QString& part, const QString& type);
void RemoveContentTypeOverride(QDomDocument& types, const QString& part);

// A1 references.
QString ColumnName(int col);                                  // 1 -> "A", 27 -> "AA"
int ColumnNumber(const QString& letters);                     // "A" -> 1; 0 when invalid
QString CellName(int row, int col);                           // "A1"
bool ParseCellName(const QString& name, int& row, int& col);  // "$A$1" or "A1"
QString RectName(const Rect& r);                              // "A1" or "A1:B2"
bool ParseRectName(const QString& name, Rect& r);             // "A1", "A1:B2", "$A$1:$B$2"

// XML helpers shared by the reader and the writer.
QString LocalName(const QString& qualified);
QString PrefixOf(const QDomElement& e);
QDomElement FirstChild(const QDomElement& parent, const QString& local);
QList<QDomElement> Children(const QDomElement& parent, const QString& local);
// The order of the worksheet's child elements in the file format.
const QStringList& WorksheetOrder();
// Inserts child into parent at the place the schema orders it among order (local names).
void InsertOrdered(QDomElement& parent, QDomElement child, const QStringList& order);
// Text for XML content and attribute values: markup characters escaped, CR kept as a character
// reference, characters XML cannot hold as "_xHHHH_" (the workbook format's own escape).
QString EscapeText(const QString& s);
QString UnescapeText(const QString& s);

}  // namespace xlsx
