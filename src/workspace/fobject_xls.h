#pragma once

// The object-list report: a report definition (xlsdef/<name>.def in the data folder) lays out
// the selected objects of a connection window in a workbook, one sheet per object kind and
// schema (TfrmObject::OutputListReport).

#include "services/qoxls.h"

#include <QList>
#include <QString>
#include <QStringList>

class TqoListView;

namespace workspace {

struct TListReportItem {
  TqoRepData Item = rtObject;
  int Row = 0;
  int Col = 0;
};

// What the object-list report reads of a report definition.
struct TListReportDef {
  QString XlsFile;  // the template as named in the definition
  int BodyTop = 0;
  int BodyCount = 0;
  QList<TListReportItem> Header;
  QList<TListReportItem> Body;
  int ColCount = 1;       // the largest COL of all items, at least 1
  int RowsPerRecord = 1;  // the largest ROW of the body items, at least 1
};

}  // namespace workspace
using workspace::TListReportDef;
using workspace::TListReportItem;

// The definition file of ReportName. A file that is missing or not well-formed XML shows
// "指定されたファイルの形式を認識できません。" and ends in a silent abort; a wrong root or a
// version above 2 raises "このバージョンのファイルには対応していません。"; a BODYTOP or BODYCOUNT
// that is no integer, or below 1, and an item the report writes placed outside the sheet raise an
// error naming the fault. When several XLSDEF elements exist, the last one counts.
TListReportDef LoadListReportDef(const QString& ReportName);

// The template workbook of a definition for an output file: a bare name lies in the data folder's
// xlsdef folder; the file of that name with the output file's extension is taken when it exists.
// Empty when there is no template file.
QString ListReportTemplate(const QString& XlsFile, const QString& FileName);

namespace workspace {

// One selected object of the list.
struct TListReportRecord {
  QString Type;
  QString Schema;
  QString Name;
  QString Owner;
  QString Comment;
};

}  // namespace workspace
using workspace::TListReportRecord;

// The selected rows of the list, partitions left out, each row deselected on the way, sorted as
// the platform's string lists sort (letter case ignored) on type, schema, name, owner and
// comment. The owner and the comment come from the columns captioned "作成者" and "コメント";
// a list without them raises the list's index error once there is a row to read.
QList<TListReportRecord> TakeListReportRecords(TqoListView& List);
