#pragma once

#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class TFDQuery;
class TStringGrid;
class TfrmObject;

// One program whose comments are listed.
struct TQoObjectInfo {
  int nOid = 0;  // pg_proc oid of procedures, functions and aggregates; 0 for packages
  QString sName;
  QString sSchema;
  int nObjType = 0;     // 51, 52, 53 or 128
  QString sUniqueInfo;  // the argument type names; empty for packages
};

// The comment extraction: every comment line of the sources of the programs selected in a
// connection window's object list (procedures, functions, packages, aggregates), each of which
// opens the program's editor at that line. The list goes to a workbook or to the clipboard.
// Several such windows may be open at once; each belongs to its connection window.
class TfrmComment : public TqoForm {
  Q_OBJECT

 public:
  // The window for the selection of AOwner's object list.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmComment(TfrmObject* AOwner);

  // Lexer states of the comment scan.
  enum TCommentState { csCode = 0, csBlock = 1, csLine = 2, csLiteral = 3, csIdentifier = 4 };
  // Scans one line from State, leaving the state at the line's end: true when the line opens a
  // line or block comment outside literals, closes a block comment, or ends inside one.
  static bool ScanCommentLine(const QString& Line, int& State);
  // The blanks a TAB stands for after Text: up to the next tab stop of TabWidth columns (a
  // full-width character counting two columns, an earlier TAB moving to its stop).
  static int GetTabPadding(const QString& Text, int TabWidth);

  void Reload(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // Opens the current row's program in its editor at the row's line.
  void mnuSourceClick();
  void actExcelExecute();
  void actCopyExecute();

  QLabel* lblComment1 = nullptr;
  TStringGrid* grdComment = nullptr;
  QMenu* popComment = nullptr;
  QAction* mnuSource = nullptr;
  QToolBar* tolCmd = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actOutput = nullptr;
  QMenu* popOutput = nullptr;
  QAction* actExcel = nullptr;
  QAction* actCopy = nullptr;
  QAction* actExit = nullptr;
  TFDQuery* qrySource = nullptr;

  // The programs listed, fixed at creation.
  QList<TQoObjectInfo> L_wProgramList;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // What a grid row carries besides its texts.
  struct TCommentRow {
    QString Name;
    int ObjType = 0;
    QString Schema;
    bool InBlock = false;  // the line begins inside a block comment
  };

  void CreateComponents();
  void ExtractComments();
  void AddRow(const TQoObjectInfo& Program, bool First, const QString& Line, const QString& Text,
              bool InBlock);
  void SizeCommentColumn();
  void grdCommentDrawCell(int ACol, int ARow, const QRect& Rect, bool Selected);
  void grdCommentMouseDown(Qt::MouseButton Button, int X, int Y);

  QList<TCommentRow> FRows;  // per data row
};
