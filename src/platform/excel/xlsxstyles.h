#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace xlsx {

// The cell formats of a workbook (its styles part). Everything the part holds is kept as read;
// the automation only reads the number format of a cell format and adds cell formats that differ
// from an existing one in their number format (a date written into a General cell, the text
// format "@" set on a column), the way the spreadsheet application does.
class Styles {
 public:
  // Throws Exception when the part is not well-formed XML.
  void Load(const QByteArray& xml);
  QByteArray Save() const;

  // Number of cell formats; cell format 0 is the default.
  int Count() const { return static_cast<int>(xfs_.size()); }
  int NumFmtId(int xf) const;
  // The number format code of a cell format: a custom one as stored, a built-in one in the
  // code it stands for ("General", "0.00", "@", "m/d/yyyy", ...).
  QString FormatCode(int xf) const;
  // The number format shows dates or times.
  bool IsDate(int xf) const;
  // The number format is the text format "@".
  bool IsText(int xf) const;
  // The cell format that equals xf but for its number format; added on first use.
  int WithFormatCode(int xf, const QString& code);
  int WithNumFmtId(int xf, int numFmtId);

  // The built-in number format that a code stands for; -1 when none does.
  static int BuiltInId(const QString& code);
  static QString BuiltInCode(int id);
  static bool IsDateCode(const QString& code);

 private:
  QDomElement Section(const QString& local, bool create);

  QDomDocument dom_;
  QString prefix_;
  QList<QDomElement> xfs_;
  QMap<int, QString> custom_;
  QHash<QPair<int, int>, int> derived_;
};

}  // namespace xlsx
