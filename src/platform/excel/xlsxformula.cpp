/*
 * Edits the references in a formula's text without evaluating it. Split cuts the text into typed
 * parts, the three edits change only the parts of the kinds they deal with, and Join puts the text
 * together again, so whatever is not recognised as a reference or a sheet qualifier comes back
 * character for character. This rests on Split losing nothing: the texts of its parts, in order,
 * must equal the input. RenameSheetInFormula writes its new qualifier through QuoteSheetName,
 * whose quoting Split undoes when it reads a name.
 */
#include "platform/excel/xlsxformula.h"

#include "platform/excel/xlsxmodel.h"

#include <QRegularExpression>

#include <functional>

namespace xlsx {

namespace {

// The dollar sign counts, so that $A$1 is read as one word and matched whole by the patterns.
// Everything from 0x80 up counts too, which keeps unquoted names of other scripts in one piece.
bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'\\' ||
         c.unicode() >= 0x80;
}

// One piece of a formula: a sheet qualifier ("Sheet1!" or "'My sheet'!"), a reference or
// anything else, copied as it is.
enum class Piece { Other, Sheet, Cell, Columns, Rows };

struct Part {
  Piece Kind = Piece::Other;
  QString Text;
  QString SheetName;  // Sheet: the name without quotes
};

// ShiftCell reads the groups by number: 1 and 3 are the dollar signs, 2 the letters, 4 the digits.
// Only the form is checked, so XFE1 matches although XFD is the last column.
const QRegularExpression& CellPattern() {
  static const QRegularExpression re(QStringLiteral("^(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]+)$"));
  return re;
}
const QRegularExpression& ColumnPattern() {
  static const QRegularExpression re(QStringLiteral("^(\\$?)([A-Za-z]{1,3})$"));
  return re;
}
const QRegularExpression& RowPattern() {
  static const QRegularExpression re(QStringLiteral("^(\\$?)([0-9]+)$"));
  return re;
}

// Splits a formula into pieces; string literals and bracketed parts (structured and external
// references) stay inside Other pieces.
QList<Part> Split(const QString& f) {
  QList<Part> parts;
  auto other = [&](const QString& text) {
    // Neighbouring plain text is fused into one part, but a colon between two cells stays a part
    // of its own, and DropSheetFromFormula recognises a range by it.
    if (!parts.isEmpty() && parts.back().Kind == Piece::Other)
      parts.back().Text += text;
    else
      parts.append({Piece::Other, text, {}});
  };
  qsizetype i = 0;
  while (i < f.size()) {
    const QChar c = f[i];
    if (c == u'"') {
      qsizetype j = i + 1;
      while (j < f.size()) {
        if (f[j] == u'"') {
          // Two quotes in a row stand for one inside the literal and do not end it, so the A1 in
          // "x""A1" is not taken for a reference.
          if (j + 1 < f.size() && f[j + 1] == u'"') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // Without a closing quote j stands at the end of the text; mid then clips the length and the
      // outer loop ends, with nothing lost.
      other(f.mid(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (c == u'[') {
      // Brackets nest, as in Table1[[#All],[Id]], so the part ends only where the depth is back at
      // 0.
      int depth = 0;
      qsizetype j = i;
      for (; j < f.size(); ++j) {
        if (f[j] == u'[') ++depth;
        if (f[j] == u']' && --depth == 0) break;
      }
      other(f.mid(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (c == u'\'') {
      qsizetype j = i + 1;
      QString name;
      while (j < f.size()) {
        if (f[j] == u'\'') {
          if (j + 1 < f.size() && f[j + 1] == u'\'') {
            name += u'\'';
            j += 2;
            continue;
          }
          break;
        }
        name += f[j++];
      }
      // Quoted text is a qualifier only with "!" right after it. The part's text keeps the quotes
      // as typed, while name can be compared with a real sheet name: 'It''s'! gives It's.
      if (j + 1 < f.size() && f[j + 1] == u'!') {
        parts.append({Piece::Sheet, f.mid(i, j + 2 - i), name});
        i = j + 2;
      } else {
        other(f.mid(i, j + 1 - i));
        i = j + 1;
      }
      continue;
    }
    if (IsNameChar(c)) {
      qsizetype j = i;
      while (j < f.size() && IsNameChar(f[j])) ++j;
      const QString word = f.mid(i, j - i);
      const QChar next = j < f.size() ? f[j] : QChar();
      // Tested before the qualifier below, or the REF! of #REF! would pass for a sheet named REF.
      if (i > 0 && f[i - 1] == u'#') {
        // An error value such as #REF! or #N/A.
        other(next == u'!' ? word + u'!' : word);
        i = next == u'!' ? j + 1 : j;
        continue;
      }
      if (next == u'!') {
        parts.append({Piece::Sheet, word + u'!', word});
        i = j + 1;
        continue;
      }
      // Tested before the cell pattern, because a function name can have the form of a cell: in
      // LOG10(A1) only A1 may move.
      if (next == u'(') {
        other(word);  // a function name
      } else if (CellPattern().match(word).hasMatch()) {
        parts.append({Piece::Cell, word, {}});
      } else if (next == u':' &&
                 (ColumnPattern().match(word).hasMatch() || RowPattern().match(word).hasMatch())) {
        // A whole-column or whole-row range: both ends are read together.
        qsizetype k = j + 1;
        while (k < f.size() && IsNameChar(f[k])) ++k;
        const QString second = f.mid(j + 1, k - j - 1);
        // Both ends must be of the same kind; otherwise only the first word is copied and the scan
        // goes on at the colon.
        const bool columns =
            ColumnPattern().match(word).hasMatch() && ColumnPattern().match(second).hasMatch();
        const bool rows =
            RowPattern().match(word).hasMatch() && RowPattern().match(second).hasMatch();
        if (columns || rows) {
          parts.append({columns ? Piece::Columns : Piece::Rows, f.mid(i, k - i), {}});
          i = k;
          continue;
        }
        other(word);
      } else {
        other(word);
      }
      i = j;
      continue;
    }
    other(QString(c));
    ++i;
  }
  return parts;
}

QString Join(const QList<Part>& parts) {
  QString s;
  for (const Part& p : parts) s += p.Text;
  return s;
}

// One coordinate moved; false when it leaves the sheet.
bool Move(const QString& dollar, int& value, int delta, int limit) {
  if (!dollar.isEmpty()) return true;
  value += delta;
  return value >= 1 && value <= limit;
}

// Each coordinate moves by itself and a dollar sign pins it: $B3 with dRow 2 and dCol 1 becomes
// $B5. A1 with dRow -1 would land on row 0 and becomes #REF!.
QString ShiftCell(const QString& ref, int dRow, int dCol) {
  const auto m = CellPattern().match(ref);
  int col = ColumnNumber(m.captured(2));
  int row = m.captured(4).toInt();
  // The letters lie beyond the last column, so the word is no cell and stays as written.
  if (col == 0) return ref;
  if (!Move(m.captured(1), col, dCol, MaxCols) || !Move(m.captured(3), row, dRow, MaxRows))
    return QStringLiteral("#REF!");
  return m.captured(1) + ColumnName(col) + m.captured(3) + QString::number(row);
}

// A:$C moved by 1 becomes B:$C. One end off the sheet turns the whole range into #REF!.
QString ShiftLine(const QString& range, bool columns, int delta) {
  QStringList ends = range.split(u':');
  for (QString& end : ends) {
    const auto m = (columns ? ColumnPattern() : RowPattern()).match(end);
    int value = columns ? ColumnNumber(m.captured(2)) : m.captured(2).toInt();
    if (!Move(m.captured(1), value, delta, columns ? MaxCols : MaxRows))
      return QStringLiteral("#REF!");
    end = m.captured(1) + (columns ? ColumnName(value) : QString::number(value));
  }
  return ends.join(u':');
}

}  // namespace

QString ShiftFormula(const QString& formula, int dRow, int dCol) {
  if (dRow == 0 && dCol == 0) return formula;
  QList<Part> parts = Split(formula);
  for (Part& p : parts) {
    if (p.Kind == Piece::Cell) p.Text = ShiftCell(p.Text, dRow, dCol);
    // A whole-column range spans all rows, so dRow means nothing to it, just as dCol means nothing
    // to a whole-row range.
    if (p.Kind == Piece::Columns && dCol != 0) p.Text = ShiftLine(p.Text, true, dCol);
    if (p.Kind == Piece::Rows && dRow != 0) p.Text = ShiftLine(p.Text, false, dRow);
  }
  return Join(parts);
}

QString RenameSheetInFormula(const QString& formula, const QString& oldName,
                             const QString& newName) {
  // A qualifier ends in "!", so a formula without one needs no splitting.
  if (!formula.contains(u'!')) return formula;
  QList<Part> parts = Split(formula);
  for (Part& p : parts)
    if (p.Kind == Piece::Sheet && p.SheetName.compare(oldName, Qt::CaseInsensitive) == 0)
      p.Text = QuoteSheetName(newName) + u'!';
  return Join(parts);
}

QString DropSheetFromFormula(const QString& formula, const QString& name) {
  if (!formula.contains(u'!')) return formula;
  QList<Part> parts = Split(formula);
  QList<Part> out;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts[i].Kind == Piece::Sheet &&
        parts[i].SheetName.compare(name, Qt::CaseInsensitive) == 0) {
      // The qualifier and the reference (or range) after it.
      qsizetype j = i + 1;
      // Sheet1!A1:B2+1 has the parts Sheet1!, A1, the colon, B2 and +1. j steps over the first
      // four, and #REF!+1 is the result.
      if (j < parts.size() && parts[j].Kind != Piece::Other) {
        ++j;
        if (j + 1 < parts.size() && parts[j].Text == u":" && parts[j + 1].Kind == Piece::Cell)
          j += 2;
      }
      out.append({Piece::Other, QStringLiteral("#REF!"), {}});
      // The loop's own increment then lands on j, the first part not consumed.
      i = j - 1;
      continue;
    }
    out.append(parts[i]);
  }
  return Join(out);
}

QString QuoteSheetName(const QString& name) {
  // Letters (of any script), digits and "_" need no quotes, unless the name could be read as a
  // reference; anything else (blanks, punctuation, full-width symbols) is quoted.
  bool plain = !name.isEmpty() && (name[0].isLetter() || name[0] == u'_');
  for (const QChar c : name) plain = plain && (c.isLetterOrNumber() || c == u'_');
  // AB12, RC and R1C1 pass the letter test above and still need quotes; a name such as 2024 has
  // already failed it by its first character.
  const bool looksLikeReference =
      CellPattern().match(name).hasMatch() ||
      QRegularExpression(QStringLiteral("^[Rr][0-9]*[Cc][0-9]*$")).match(name).hasMatch();
  if (plain && !looksLikeReference) return name;
  QString quoted = name;
  quoted.replace(u'\'', QLatin1String("''"));
  return u'\'' + quoted + u'\'';
}

}  // namespace xlsx
