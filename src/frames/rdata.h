#pragma once

// The result-data frame: the rows of one SELECT statement in a record grid (one row per record)
// or its transposed twin (one column per record), sorted by a clicked title, paged, edited
// (long texts, dates and byte strings through dialogs), copied to the clipboard, and with the
// count, sum, average, maximum or minimum of a column.
//
// The table, view and materialized-view editors embed it in their data page, the SQL window
// once per result set, and data tools for their own tables. The frame's queries run on the main
// connection of the embedding window's connection window: the window binds them like its own.
//
// The embedding window is told apart by its object name: "frmTable...", "frmView...",
// "frmMView..." are the three editors (row limit from their edit "txtRecord", the client
// encoding, the column-width file, the column comments of their grid "grdColumn"), "frmSQL..."
// is the SQL window; anything else is another window.

#include "workspace/pendingedit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TColumn;
class TDataLink;
class TDataSet;
class TDataSource;
class TFDQuery;
class TfrmObject;
class TField;
class TqoDBGridBase;
class TqoDBGridH;
class TqoDBGridV;
class TResultCells;
class TRow;

enum class TDataOwnerKind { Other, Table, View, MView, SQL };

// The kind of an embedding window, from its object name.
TDataOwnerKind DataOwnerKind(const QObject* Owner);

// The statement with its terminating ";" removed: the first ";" outside string literals, quoted
// names, dollar quotes and comments. A text without one comes back unchanged.
QString RemoveStatementTerminator(const QString& Text);

// The items of a SELECT list between "SELECT " and the first " FROM ", counted at the commas
// outside parentheses and quotes; 0 when the text has no " FROM ".
int CountSelectItems(const QString& Text);

// A value as text pasted into a workbook's cells: a value with a TAB, LF, CR or double quote has
// CR LF and then CR turned into LF (a cell's line end) and is enclosed in double quotes, inner
// quotes doubled; other values stay bare.
QString QuoteExportValue(const QString& Value);

// The text of a field's value as the frame copies and shows it: date and time values in the
// program's formats, the kind's placeholder for a byte string, NULL as the empty text.
QString FieldValueText(const TField* Field);
// A field's value as the frame's clipboard copy writes it: bytea as the server's hex text
// ("\x00ff"), the other large byte kinds empty, other byte strings in hex, everything else as
// FieldValueText.
QString DataOutputValue(const TField* Field);

class TfraData : public QWidget, public TPendingEdit {
  Q_OBJECT

 public:
  // AOwner is the embedding window.
  explicit TfraData(QWidget* AOwner);
  ~TfraData() override;

  // ---- the record the user is editing (rdata_edit.cpp) ----
  // A cell typed into either grid, or a record changed or inserted, and not posted yet.
  bool HasPendingEdit() const override;
  // Stores the typed cell and posts the record as the grid would when the user leaves it.
  void PostPendingEdit() override;
  void CancelPendingEdit() override;
  // The user's rollback took back records this frame's result had changed: the result is read
  // again, so that it shows what the server holds (an edit typed meanwhile goes with it).
  void RereadAfterRollback();

  // ---- components ----
  TDataSource* dsrTableData = nullptr;
  TqoDBGridV* grdData1 = nullptr;  // one row per record
  TqoDBGridH* grdData2 = nullptr;  // one column per record
  QWidget* scrButton = nullptr;    // the button strip on the left, 24 pixels wide
  QToolBar* tolLeft = nullptr;
  QToolButton* btnUpdate = nullptr;    // pressed: the result can be edited
  QToolButton* btnGridType = nullptr;  // switches the layout
  QToolButton* btnExcel = nullptr;
  QToolButton* btnCopy = nullptr;
  QAction* btnS1 = nullptr;  // separator
  QToolButton* btnIns = nullptr;
  QToolButton* btnDel = nullptr;
  QAction* btnS2 = nullptr;  // separator
  QToolButton* btnFirst = nullptr;
  QToolButton* btnPrev = nullptr;
  QToolButton* btnNext = nullptr;
  QToolButton* btnLast = nullptr;
  QMenu* popRecord = nullptr;
  QAction* mnuIns = nullptr;
  QAction* mnuCopy = nullptr;
  QAction* mnuPaste = nullptr;
  QAction* mnuDel = nullptr;
  QMenu* popColumn = nullptr;
  QAction* mnuSort = nullptr;
  QMenu* mnugroup = nullptr;
  QAction* mnuCount = nullptr;
  QAction* mnuSum = nullptr;
  QAction* mnuAverage = nullptr;
  QAction* mnuMax = nullptr;
  QAction* mnuMin = nullptr;
  QDateTimeEdit* dtpInputDate = nullptr;  // over a date cell while it is edited
  // Under the grids while there is something to say about the reading of the result: its
  // statement is still open on the server, or the result was cut before its end.
  QLabel* lblRead = nullptr;
  // Under the grids while a result is open: its rows ("6000 行"; "200 行以上" while the rest is
  // still to be read).
  QLabel* lblCount = nullptr;
  TFDQuery* qryData = nullptr;  // the shown result
  TFDQuery* qryLob = nullptr;   // bound with qryData; carries the same open and close handling
  TFDQuery* qryTemp = nullptr;  // keeps the parameter values while a sort re-prepares qryData

  // ---- properties ----
  QString SQL() const { return FSQL; }
  // Stores the statement and forgets the sort.
  void SetSQL(const QString& Value);
  QString FromSQL() const { return FFromSQL; }
  void SetFromSQL(const QString& Value) { FFromSQL = Value; }
  // Schema "." name for the editors, "SQL" for the SQL window: names the column-width file.
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& Value) { FTableName = Value; }
  // True: the vertical grid. Writing it does not switch the shown grid; btnGridTypeClick does.
  bool GridType() const { return FGridType; }
  void SetGridType(bool Value) { FGridType = Value; }
  // The sort column as a decimal ordinal (empty: none) and its direction.
  QString Sort() const { return FSort; }
  bool Desc() const { return FDesc; }

  // The vertical grid's column (the horizontal grid's row) under the last column pop-up; the
  // first one when none was chosen, none without columns (rows).
  TColumn* SelectedColumn() const;
  TRow* SelectedRow() const;
  // The grid shown now.
  TqoDBGridBase* VisibleGrid() const;

  // ---- operations ----
  // Puts the statement into qryData with the sort and the edit mode; opens nothing.
  void Prepare();
  // Prepares and opens qryData; for the editors with their row limit and client encoding.
  void Open();
  // Reads rows of the result (Work) off the user-interface thread with Esc, as every later reading
  // of the frame's result does, showing on the status bar how many have arrived: the frame's own
  // page and the SQL window run their readings through it.
  void RunReading(TfrmObject* Connection, const std::function<void()>& Work);
  void btnGridTypeClick();
  // Enables what needs an open (writable) result and sets up the shown columns; after every
  // open and close of qryData and qryLob.
  void qryDataAfterOpenClose(TDataSet* DataSet);
  // The row count of lblCount; after every change of the result's rows.
  void ShowRowCount();

  // ---- handlers ----
  void btnUpdateClick();
  void btnInsClick();
  void btnDelClick();
  void btnCopyClick();
  // The whole result into a workbook (rdata_xls.cpp): asks for the target (the options dialog
  // TfrmXlsSQL, or a plain save dialog with option ExcelDialog), reads the data again when asked
  // to, and writes every value into its cell as rdata_cells.h tells: a new workbook straight to
  // its file, row after row, or the sheet of a template. A value longer than a cell holds is cut
  // there and the closing message says so.
  void btnExcelClick();
  void btnFirstClick();
  void btnPrevClick();
  void btnNextClick();
  void btnLastClick();
  void mnuCopyClick();
  void mnuPasteClick();
  void mnuSortClick();
  void mnuCountClick();
  void mnuSumClick();
  void mnuAverageClick();
  void mnuMaxClick();
  void mnuMinClick();
  void popColumnPopup();
  // The ellipsis button and the double click of either grid: the dialog of the field's kind.
  void grdData1EditButtonClick();
  // A title click sorts by that field, ascending; a second click on it sorts descending.
  void grdData1TitleClick(TColumn* Column);
  void grdData2TitleClick(TRow* Row);

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  QWidget* Owner() const { return FOwner.data(); }
  TDataOwnerKind OwnerKind() const { return DataOwnerKind(FOwner.data()); }
  bool EditorOwner() const;
  void CreateComponents();
  void BindHandlers();
  void SortBy(TField* Field, int Index);
  // Prepare, keeping the parameter values of the statement.
  void Reprepare();

  // Column widths of the table editor's data page (rdata_widths.cpp).
  bool UsesWidthFile() const;
  QString WidthFileName() const;
  void LoadColumnWidths();
  void qryDataBeforeClose(TDataSet* DataSet);

  // Drawing and the texts of date and time fields (rdata_draw.cpp).
  void InstallDisplayTexts(TDataSet* DataSet);
  void grdData1DrawColumnCell(const QRect& Rect, TColumn* Column);
  void grdData2DrawRowCell(const QRect& Rect, TRow* Row);
  bool DrawStripe(TqoDBGridBase* Grid) const;
  // Whether the drawing handler of Grid clears the cell of Field and draws it itself (the
  // record of the cell active).
  bool DrawsCell(TqoDBGridBase* Grid, const TField* Field) const;

  // Pop-up menus by mouse position.
  void GridMouseMove(TqoDBGridBase* Grid, int X, int Y);
  void GridContextMenu(TqoDBGridBase* Grid, const QPoint& Pos);
  void GridKeyDown(int& Key, Qt::KeyboardModifiers Shift);
  // The note of lblRead from the state of the result's reading.
  void ShowReadState();

  // Editing (rdata_edit.cpp).
  bool EditLongText(TField* Field);
  bool EditDate(TField* Field);
  bool EditLob(TField* Field);
  void dtpInputDateChange();
  void CloseDatePicker();

  // Clipboard and figures (rdata_copy.cpp).
  QString CommentTitle(int Index, const QString& DisplayName) const;
  // Every row of the result read for an output of all of it; a reading that ends early (Esc, the
  // statement's own failure) leaves the rows read so far, which CutOutputNote then tells of.
  void ReadWholeResult();
  // The line an output's closing message adds when the result it wrote was not whole: the rows
  // it ends at. Empty for a whole result.
  QString CutOutputNote() const;
  // Excel output (rdata_xls.cpp): the column comment of the owner's column grid by name, the
  // reading again of the data, the record count of the whole statement.
  QString ExcelCommentTitle(const QString& DisplayName) const;
  void RefreshForExcel();
  int CountForExcel();
  // The titles and the records from the current one on (the first) of the fields into the sheet,
  // from the start cell's offsets, with the status bar's progress; Esc ends it early.
  void WriteExcelBlock(TResultCells& Cells, const std::vector<TField*>& Fields, bool Vertical,
                       int StartRow, int StartCol, int Count);
  void ShowFigure(const QString& Function, const QString& Caption);

  QPointer<QWidget> FOwner;
  QString FSQL;
  QString FFromSQL;
  QString FTableName;
  QString FSort;
  bool FDesc = false;
  bool FGridType = false;
  int FSelectedColumn = 0;
  int FSelectedRow = 0;
  QMenu* FPopup1 = nullptr;  // the menu a right click on grdData1 opens now
  QMenu* FPopup2 = nullptr;
  QWidget* FPickerCalendar = nullptr;  // the pop-up window of the date picker's calendar
  QMetaObject::Connection FPickerChange;
  // Tells ShowRowCount of every change of the rows (read further, inserted, deleted).
  std::unique_ptr<TDataLink> FCountLink;
};
