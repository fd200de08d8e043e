#pragma once

// The Excel reports of the table, view and materialized-view editors: a report definition
// (xlsdef/<name>.def in the data folder) names a template workbook and the cells that receive
// the object's items: HEADER items once, one BODY record per column and, for tables, one BODY2
// record per constraint or index. The editors gather their values; this unit reads the
// definition, lays the records out on the sheet, copies the template's body block for as many
// records as there are, and writes the workbook.

#include "services/qoxls.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;
class QWidget;
class TExcelWorksheet;
class TStringGrid;
class TfraCross;
class TqoTreeView;

namespace tables {

struct TObjReportItem {
  TqoRepData Item = rtObject;
  int Row = 0;
  int Col = 0;
};

// What the editors read of a report definition.
struct TObjReportDef {
  QString XlsFile;  // the template as the definition names it
  int BodyTop = 0;
  int BodyCount = 0;
  QList<TObjReportItem> Header;
  QList<TObjReportItem> Body;
  QList<TObjReportItem> Body2;
};

}  // namespace tables
using tables::TObjReportDef;
using tables::TObjReportItem;

// The definition of ReportName. A file that is missing or not well-formed XML shows
// "指定されたファイルの形式を認識できません。" and ends in a silent abort; a wrong root or a
// version above 2 raises "このバージョンのファイルには対応していません。"; a BODYTOP or BODYCOUNT
// that is no integer or below 1 raises an error naming the fault. The first XLSDEF element counts.
// BODY2 items are read only when ReadBody2 (the table reports).
TObjReportDef LoadObjReportDef(const QString& ReportName, bool ReadBody2);

// The report names (file names without extension) of the definitions of the xlsdef folder whose
// TYPE is one of Kinds, in the reverse order of the folder listing (names in order, letter case
// ignored). Unreadable files and foreign roots or versions are passed over without a message.
QStringList ObjReportNames(const QList<TqoRepData>& Kinds);

// One record of the body: its items' values.
using TObjReportRecord = QHash<TqoRepData, QVariant>;

namespace tables {

// What one object's report holds. An empty record of Records2 separates two kinds of entries.
struct TObjReportData {
  QHash<TqoRepData, QVariant> Header;
  QList<TObjReportRecord> Records;
  QList<TObjReportRecord> Records2;
};

}  // namespace tables
using tables::TObjReportData;

// Fills one worksheet: header items into their cells, then the template's body block copied for
// as many blocks as the records need, and all records written at once into the body.
void WriteObjReportSheet(const TObjReportDef& Def, const TObjReportData& Data,
                         TExcelWorksheet& Sheet);

// Writes a new workbook FileName after the definition: the template (a bare name lies in the
// xlsdef folder; the one with FileName's extension is taken when it exists) or a new workbook,
// FillSheet on its active sheet, an existing file replaced, its folder made. The spreadsheet
// instance is ended in every case.
void WriteObjReportFile(const TObjReportDef& Def, const QString& FileName,
                        const std::function<void(TExcelWorksheet&)>& FillSheet);

// A dependency tree as one cell text: every node below the tree's first node, depth first, one
// line each (joined by LF); the first node's children are not indented, each further level adds
// two ideographic spaces.
QString DependencyText(const TqoTreeView* Tree);

// A text for a cell as the editor shows it: a text beginning with "'" keeps that character (the
// spreadsheet takes a leading "'" as the mark of text); with Formula, a text whose first
// non-blank character is "=" gets a leading "'" so it stays text.
QVariant ReportText(const QString& Text, bool Formula = false);

// The report commands of an editor: removed from Menus first (every item that is neither a
// command of the window's own nor a separator), then one item per report name added to each
// menu, with the caption, shortcut and tag of the main window's report item of that name, image
// 44 and Click as handler. The items of the first menu are disabled while IsNew.
QList<QAction*> BuildReportItems(const QList<QMenu*>& Menus, const QList<QAction*>& OwnActions,
                                 const QStringList& Names, bool IsNew,
                                 const std::function<void(QAction*)>& Click);

// The report command of an editor: the save dialog for ExcelDir + Name + the Excel extension
// (made unique), then Write with the chosen file, "ファイルが出力されました。" and ExcelDir :=
// the chosen folder. Nothing happens when the dialog is cancelled.
void RunObjReport(QWidget* Parent, const QString& Name,
                  const std::function<void(const QString& FileName)>& Write);

// The error of a report writer: the message of a missing spreadsheet application is told as
// "Microsoft Excel が必要です。"; anything else travels on.
void RethrowReportError();

// The report values of a view or materialized view: schema, comment, name and script as header
// items, and one record per named row of Columns, whose columns are name, type, length (as
// "length,scale") and comment.
TObjReportData ViewReportData(const QString& Schema, const QString& Comment, const QString& Name,
                              const QStringList& Script, const TStringGrid* Columns);

// The dependency trees of Cross, shown for Schema.Name, as the cross-reference header items.
void AddCrossItems(TObjReportData& Data, TfraCross* Cross, const QString& Schema,
                   const QString& Name);

// Fills one worksheet after the definition RepName (BODY2 read when ReadBody2) with the values
// GetData gathers once the definition is read; the wait cursor shows and the error of a missing
// spreadsheet application is told.
void WriteObjReportSheetOf(const QString& RepName, bool ReadBody2,
                           const std::function<TObjReportData(const TObjReportDef&)>& GetData,
                           TExcelWorksheet& Sheet);

// Writes the workbook FileName after the definition RepName, FillSheet filling its sheet; the
// wait cursor shows and the error of a missing spreadsheet application is told.
void WriteObjReportFileOf(const QString& RepName, bool ReadBody2, const QString& FileName,
                          const std::function<void(TExcelWorksheet&)>& FillSheet);

// The file a report written without dialog goes to: ObjectName made a file name (no "/" nor
// other character a file name cannot hold) with the Excel extension in the folder Path (the
// current folder when empty), made unique.
QString ObjReportFileIn(const QString& Path, const QString& ObjectName);
