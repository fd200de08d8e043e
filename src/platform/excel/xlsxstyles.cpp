/*
 * Reads the styles part into a DOM, tells which number format a cell format uses, and adds cell
 * formats that differ from an existing one only in that. Load fills dom_ and derives xfs_ and
 * custom_ from it, and the lookups use those two. The elements in xfs_ share their nodes with
 * dom_, so Save writes out what was added. An index into xfs_ is what a cell stores, so its order
 * has to match the xf children of cellXfs. WithFormatCode turns a code into an id, and
 * WithNumFmtId turns the id into a cell format.
 */
#include "platform/excel/xlsxstyles.h"

#include "platform/excel/xlsxmodel.h"
#include "platform/exceptions.h"

#include <algorithm>

namespace xlsx {

namespace {

// The built-in number formats of the file format; 27 to 36 and 50 to 58 are the dates and times
// of the Japanese locale.
const QMap<int, QString>& BuiltIns() {
  static const QMap<int, QString> table = {
      {0, QStringLiteral("General")},
      {1, QStringLiteral("0")},
      {2, QStringLiteral("0.00")},
      {3, QStringLiteral("#,##0")},
      {4, QStringLiteral("#,##0.00")},
      {9, QStringLiteral("0%")},
      {10, QStringLiteral("0.00%")},
      {11, QStringLiteral("0.00E+00")},
      {12, QStringLiteral("# ?/?")},
      {13, QStringLiteral("# ?\?/?\?")},
      {14, QStringLiteral("m/d/yyyy")},
      {15, QStringLiteral("d-mmm-yy")},
      {16, QStringLiteral("d-mmm")},
      {17, QStringLiteral("mmm-yy")},
      {18, QStringLiteral("h:mm AM/PM")},
      {19, QStringLiteral("h:mm:ss AM/PM")},
      {20, QStringLiteral("h:mm")},
      {21, QStringLiteral("h:mm:ss")},
      {22, QStringLiteral("m/d/yyyy h:mm")},
      {27, QStringLiteral("[$-411]ge.m.d")},
      {28, QStringLiteral("[$-411]ggge\"年\"m\"月\"d\"日\"")},
      {29, QStringLiteral("[$-411]ggge\"年\"m\"月\"d\"日\"")},
      {30, QStringLiteral("m/d/yy")},
      {31, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
      {32, QStringLiteral("h\"時\"mm\"分\"")},
      {33, QStringLiteral("h\"時\"mm\"分\"ss\"秒\"")},
      {34, QStringLiteral("yyyy\"年\"m\"月\"")},
      {35, QStringLiteral("m\"月\"d\"日\"")},
      {36, QStringLiteral("[$-411]ge.m.d")},
      {37, QStringLiteral("#,##0 ;(#,##0)")},
      {38, QStringLiteral("#,##0 ;[Red](#,##0)")},
      {39, QStringLiteral("#,##0.00;(#,##0.00)")},
      {40, QStringLiteral("#,##0.00;[Red](#,##0.00)")},
      {45, QStringLiteral("mm:ss")},
      {46, QStringLiteral("[h]:mm:ss")},
      {47, QStringLiteral("mmss.0")},
      {48, QStringLiteral("##0.0E+0")},
      {49, QStringLiteral("@")},
      {50, QStringLiteral("[$-411]ge.m.d")},
      {51, QStringLiteral("[$-411]ggge\"年\"m\"月\"d\"日\"")},
      {52, QStringLiteral("yyyy\"年\"m\"月\"")},
      {53, QStringLiteral("m\"月\"d\"日\"")},
      {54, QStringLiteral("[$-411]ggge\"年\"m\"月\"d\"日\"")},
      {55, QStringLiteral("yyyy\"年\"m\"月\"")},
      {56, QStringLiteral("m\"月\"d\"日\"")},
      {57, QStringLiteral("[$-411]ge.m.d")},
      {58, QStringLiteral("[$-411]ggge\"年\"m\"月\"d\"日\"")},
  };
  return table;
}

const QStringList kStyleOrder = {
    QStringLiteral("numFmts"),    QStringLiteral("fonts"),        QStringLiteral("fills"),
    QStringLiteral("borders"),    QStringLiteral("cellStyleXfs"), QStringLiteral("cellXfs"),
    QStringLiteral("cellStyles"), QStringLiteral("dxfs"),         QStringLiteral("tableStyles"),
    QStringLiteral("colors"),     QStringLiteral("extLst")};

}  // namespace

void Styles::Load(const QByteArray& xml) {
  // Everything is cleared before parsing, so a failed Load leaves no cell formats of the previous
  // workbook behind.
  dom_ = QDomDocument();
  xfs_.clear();
  custom_.clear();
  derived_.clear();
  if (!dom_.setContent(xml))
    throw Exception(QStringLiteral("ブックの書式 (styles.xml) を読めません。"));
  prefix_ = PrefixOf(dom_.documentElement());
  for (const QDomElement& f : Children(Section(QStringLiteral("numFmts"), false), "numFmt"))
    custom_.insert(f.attribute(QStringLiteral("numFmtId")).toInt(),
                   f.attribute(QStringLiteral("formatCode")));
  xfs_ = Children(Section(QStringLiteral("cellXfs"), false), QStringLiteral("xf"));
  if (xfs_.isEmpty()) {
    // A workbook always has a default cell format; make one when the part lacks it.
    QDomElement list = Section(QStringLiteral("cellXfs"), true);
    QDomElement xf = dom_.createElement(prefix_ + QStringLiteral("xf"));
    for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
      xf.setAttribute(QLatin1String(a), 0);
    list.appendChild(xf);
    list.setAttribute(QStringLiteral("count"), 1);
    xfs_.append(xf);
  }
}

QByteArray Styles::Save() const {
  return dom_.toByteArray(-1);
}

// A missing list comes back as a null element, or with create is added to the DOM at once, at the
// place kStyleOrder gives it.
QDomElement Styles::Section(const QString& local, bool create) {
  QDomElement root = dom_.documentElement();
  QDomElement e = FirstChild(root, local);
  if (e.isNull() && create) {
    e = dom_.createElement(prefix_ + local);
    InsertOrdered(root, e, kStyleOrder);
  }
  return e;
}

int Styles::NumFmtId(int xf) const {
  if (xf < 0 || xf >= xfs_.size()) return 0;
  return xfs_[xf].attribute(QStringLiteral("numFmtId")).toInt();
}

QString Styles::FormatCode(int xf) const {
  const int id = NumFmtId(xf);
  // A code stored in the workbook wins over a built-in one with the same id.
  if (custom_.contains(id)) return custom_.value(id);
  return BuiltInCode(id);
}

bool Styles::IsDate(int xf) const {
  return IsDateCode(FormatCode(xf));
}

bool Styles::IsText(int xf) const {
  return FormatCode(xf) == u"@";
}

// Looks among the built-in codes, then the custom ones, and registers a new id only when both
// fail. Custom codes have to match exactly, including case; if several ids hold the code, the
// highest is used, as the loop runs on after a match.
int Styles::WithFormatCode(int xf, const QString& code) {
  int id = BuiltInId(code);
  if (id < 0) {
    for (auto it = custom_.cbegin(); it != custom_.cend(); ++it)
      if (it.value() == code) id = it.key();
  }
  // Custom ids 164 and 165 make the new one 166; a lone custom id 60 still gives 164.
  if (id < 0) {
    // Custom formats are numbered from 164 on, after every built-in one.
    id = std::max(164, custom_.isEmpty() ? 164 : custom_.lastKey() + 1);
    QDomElement list = Section(QStringLiteral("numFmts"), true);
    QDomElement f = dom_.createElement(prefix_ + QStringLiteral("numFmt"));
    f.setAttribute(QStringLiteral("numFmtId"), id);
    f.setAttribute(QStringLiteral("formatCode"), code);
    list.appendChild(f);
    custom_.insert(id, code);
    list.setAttribute(QStringLiteral("count"), static_cast<int>(custom_.size()));
  }
  return WithNumFmtId(xf, id);
}

// Needs a loaded part, because an xf out of range falls back to index 0. With five cell formats,
// the first request for xf 2 and id 14 appends index 5 and sets count to 6; the next one finds 5
// in derived_.
int Styles::WithNumFmtId(int xf, int numFmtId) {
  if (xf < 0 || xf >= xfs_.size()) xf = 0;
  if (NumFmtId(xf) == numFmtId) return xf;
  const auto key = qMakePair(xf, numFmtId);
  if (derived_.contains(key)) return derived_.value(key);
  // The deep clone carries over the child elements too, such as alignment.
  QDomElement copy = xfs_[xf].cloneNode(true).toElement();
  copy.setAttribute(QStringLiteral("numFmtId"), numFmtId);
  copy.setAttribute(QStringLiteral("applyNumberFormat"), 1);
  QDomElement list = xfs_[xf].parentNode().toElement();
  list.appendChild(copy);
  xfs_.append(copy);
  list.setAttribute(QStringLiteral("count"), static_cast<int>(xfs_.size()));
  const int index = static_cast<int>(xfs_.size()) - 1;
  derived_.insert(key, index);
  return index;
}

// With a shared code the lowest id is returned: 27 for the one that 27, 36, 50 and 57 have in
// common.
int Styles::BuiltInId(const QString& code) {
  if (code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return 0;
  const auto& table = BuiltIns();
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    if (it.value() == code) return it.key();
  return -1;
}

QString Styles::BuiltInCode(int id) {
  return BuiltIns().value(id, QStringLiteral("General"));
}

bool Styles::IsDateCode(const QString& code) {
  // Only the first section counts; quoted texts, escaped characters and bracketed parts (colours,
  // locales, conditions) show no date, except elapsed times such as [h].
  QString section = code.section(u';', 0, 0);
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (c == u'"') {
      const int end = section.indexOf(u'"', i + 1);
      // An unclosed quote takes in the rest of the section and ends the loop.
      i = end < 0 ? section.size() : end;
      continue;
    }
    // Each of these uses up the character after it, so an escaped d is not a day.
    if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
      continue;
    }
    if (c == u'[') {
      const int end = section.indexOf(u']', i + 1);
      const QString inner = section.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
      if (inner == u"h" || inner == u"hh" || inner == u"m" || inner == u"mm" || inner == u"s" ||
          inner == u"ss")
        return true;
      i = end < 0 ? section.size() : end;
      continue;
    }
    const QChar l = c.toLower();
    if (l == u'e' && i + 1 < section.size() && (section[i + 1] == u'+' || section[i + 1] == u'-'))
      continue;  // the exponent of a scientific format
    // General gets here by its own first letter, so the section is compared with it.
    if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's' || l == u'e' || l == u'g')
      return section.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0;
  }
  return false;
}

}  // namespace xlsx
