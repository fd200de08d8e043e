/*
 * Lists the lines with comments found in the source of the programs selected in the owner's object
 * list. The constructor collects the programs once; each reload fetches their scripts through the
 * owner, scans them line by line and adds a grid row for each line that holds a comment. FRows
 * runs parallel to the grid, entry r - 1 belonging to grid row r, and drawing and opening a source
 * depend on that. Drawing repeats the scanner's state rules to colour the comment parts, so the
 * two have to change together. The rows can go to Excel or the clipboard, and a double click opens
 * the source at the line.
 */
#include "admin/fcomment.h"

#include "admin/adminlist.h"
#include "admin/fmatrix.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "frames/fxlssql.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/grids/stringgrid.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "platform/ui/textfile.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("コメントチェック");
const QString kNoComment = QStringLiteral("（コメントはありません）");

// The values are the grid's column numbers, colCount their number. The comment column must stay
// last: the width loops run up to it, and it takes the space left over.
enum { colOid, colName, colType, colArgs, colLine, colComment, colCount };

// The columns a character takes on screen: full-width characters two.
int CharColumns(QChar c) {
  return GetDisplayLength(QString(c));
}

// The index of the first argument-type column of the object list ("引数"), -1 without one.
int ArgumentSubItem(const TqoListView& List) {
  // Column 0 is the item's caption, so the sub-item of column c has index c - 1.
  for (int c = 1; c < List.ColumnCount(); ++c)
    if (List.ColumnCaption(c) == u"引数") return c - 1;
  return -1;
}

}  // namespace

// ---- The scan ----

bool TfrmComment::ScanCommentLine(const QString& Line, int& State) {
  bool reported = false;
  for (qsizetype i = 0; i < Line.size(); ++i) {
    const QChar c = Line[i];
    const QChar next = i + 1 < Line.size() ? Line[i + 1] : QChar();
    // Nothing after a line comment can change the state. State stays csLine on return, and the
    // caller must reset it, or the next line would be skipped unread.
    if (State == csLine) break;
    switch (State) {
      case csCode:
        if (c == u'"') {
          State = csIdentifier;
        } else if (c == u'\'') {
          State = csLiteral;
        } else if (c == u'-' && next == u'-') {
          State = csLine;
          reported = true;
        } else if (c == u'/' && next == u'*') {
          State = csBlock;
          reported = true;
          ++i;
        }
        break;
      case csIdentifier:
        if (c == u'"') State = csCode;
        break;
      case csLiteral:
        // A doubled quote needs no case of its own: in 'it''s' the second quote ends the literal
        // and the third begins it again, so the state after the pair is right.
        if (c == u'\'') State = csCode;
        break;
      case csBlock:
        if (c == u'*' && next == u'/') {
          State = csCode;
          reported = true;
          ++i;
        }
        break;
      default:
        break;
    }
  }
  // A line wholly inside a block holds no marker, even when it is empty, but still belongs to the
  // comment.
  return reported || State == csBlock;
}

// Returns how many spaces a tab after Text takes, from 1 to TabWidth. With width 8, "abc" ends at
// column 3 and gives 5, while eight narrow characters end on a stop and give a full 8. Tabs within
// Text move to their own stops first, and a width of zero or less is caught before the division.
int TfrmComment::GetTabPadding(const QString& Text, int TabWidth) {
  if (TabWidth <= 0) return 1;
  int column = 0;
  for (const QChar c : Text)
    column = c == u'\t' ? (column / TabWidth + 1) * TabWidth : column + CharColumns(c);
  return TabWidth - column % TabWidth;
}

// ---- Creation ----

TqoForm* TfrmComment::Create(TfrmObject* AOwner) {
  auto* form = new TfrmComment(AOwner);
  form->CreateTaskButton();
  // The window is shown before the comment column is sized, as the grid's viewport has its real
  // width only once it is laid out.
  form->Show();
  form->SizeCommentColumn();
  form->Reload(nullptr);
  return form;
}

TfrmComment::TfrmComment(TfrmObject* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmComment"));
  CreateComponents();
  resize(820, 480);
  InitForm();
  SetWindowImage(88);
  setWindowTitle(kTitle + QStringLiteral(" - ") + (AOwner ? AOwner->ConnectionText() : QString()));
  if (AOwner) SetTaskCaption(ConnectionTaskCaption(kTitle, AOwner));

  // The programs among the selected objects, in list order.
  if (!AOwner) return;
  // The selection is read only here. A later reload fetches the sources of the same programs
  // again, whatever is selected by then.
  const TqoListView* list = AOwner->lstObject;
  const int args = ArgumentSubItem(*list);
  for (const TqoListItem* item : list->SelectedItems()) {
    TQoObjectInfo info;
    info.nObjType = NameToObjectType(item->SubItem(1));
    if (info.nObjType != ot::Procedure && info.nObjType != ot::Function &&
        info.nObjType != ot::Package && info.nObjType != ot::Aggregate)
      continue;
    info.sName = item->Caption();
    info.sSchema = item->SubItem(0);
    // A package has neither an oid nor arguments to take from the list; ExtractComments passes -1
    // for it.
    if (info.nObjType != ot::Package) {
      info.nOid = static_cast<int>(item->SubItem(8).toUInt());
      info.sUniqueInfo = args >= 0 ? item->SubItem(args) : QString();
    }
    L_wProgramList << info;
  }
}

void TfrmComment::CreateComponents() {
  CreateReportCommands(this, QStringLiteral("出力(&P)"), tolCmd, actRefresh, actOutput, popOutput,
                       actExcel, actCopy, actExit);
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actExcel, &QAction::triggered, this, Guarded([this](bool) { actExcelExecute(); }));
  connect(actCopy, &QAction::triggered, this, Guarded([this](bool) { actCopyExecute(); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  lblComment1 = new QLabel(
      QStringLiteral("ソースからコメント行のみ抽出し一覧表示します。※不要なコメントの消し忘れや、"
                     "コメント規約の確認などに使用することができます。"),
      this);
  lblComment1->setObjectName(QStringLiteral("lblComment1"));
  lblComment1->setWordWrap(true);
  lblComment1->setContentsMargins(6, 4, 6, 4);

  grdComment = new TStringGrid(this);
  grdComment->setObjectName(QStringLiteral("grdComment"));
  grdComment->SetColCount(colCount);
  // One header row and one data row, the least the grid keeps. With no programs the data row is
  // blank, so code that takes a row must check it against FRows.
  grdComment->SetRowCount(2);
  grdComment->SetFixedCols(0);
  grdComment->SetFixedRows(1);
  // 16 pixels, or what the grid's font needs on this desktop.
  grdComment->SetDefaultRowHeight(std::max(16, grdComment->fontMetrics().height() + 2));
  grdComment->SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                          goRowSelect, goThumbTracking});
  const QStringList headers{QStringLiteral("OID"),    QStringLiteral("プログラム名"),
                            QStringLiteral("タイプ"), QStringLiteral("引数"),
                            QStringLiteral("行番号"), QStringLiteral("コメント")};
  grdComment->SetRows(0, headers);
  // Width 0 hides the OID column, but its cells are still filled, because mnuSourceClick reads the
  // oid from them. The comment column has no entry, as SizeCommentColumn sets it.
  const int widths[] = {0, 150, 100, 100, 50};
  for (int c = 0; c < colComment; ++c) grdComment->SetColWidths(c, widths[c]);
  grdComment->OnDrawCell = [this](TCustomGrid*, int ACol, int ARow, const QRect& Rect,
                                  TGridDrawState State) {
    grdCommentDrawCell(ACol, ARow, Rect, State.Contains(gdSelected));
  };
  grdComment->OnMouseDown = [this](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X,
                                   int Y) { grdCommentMouseDown(Button, X, Y); };
  grdComment->OnDblClick = [this](QObject*) { RunGuarded([this] { mnuSourceClick(); }); };

  popComment = new QMenu(this);
  popComment->setObjectName(QStringLiteral("popComment"));
  mnuSource = popComment->addAction(QStringLiteral("ソースを表示(&V)"));
  mnuSource->setObjectName(QStringLiteral("mnuSource"));
  connect(mnuSource, &QAction::triggered, this, Guarded([this](bool) { mnuSourceClick(); }));
  // The menu acts on the grid's current row; grdCommentMouseDown makes the row under the pointer
  // current when the right button goes down.
  grdComment->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdComment, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popComment->popup(grdComment->mapToGlobal(pos)); });

  qrySource = new TFDQuery(this);
  qrySource->setObjectName(QStringLiteral("qrySource"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(lblComment1);
  layout->addWidget(grdComment, 1);
}

void TfrmComment::resizeEvent(QResizeEvent* e) {
  TqoForm::resizeEvent(e);
  SizeCommentColumn();
}

void TfrmComment::SizeCommentColumn() {
  if (!grdComment) return;
  // The comment column gets what the others leave, but at least 50 pixels. A viewport of 820 with
  // the initial widths gives 820 - 6 - 400 = 414; columns the user has resized count with their
  // present width.
  int rest = grdComment->viewport()->width() - 6;
  for (int c = colName; c < colComment; ++c) rest -= grdComment->ColWidths(c);
  grdComment->SetColWidths(colComment, std::max(rest, 50));
}

// ---- Extraction ----

void TfrmComment::Reload(QObject* /*Sender*/) {
  ExtractComments();
}

void TfrmComment::ExtractComments() {
  TfrmObject* owner = OwnerForm();
  const TWaitCursor wait;
  // Cells are blanked before the rows are cut, since the one data row that remains would otherwise
  // keep its old text when no program is listed.
  for (int r = 1; r < grdComment->RowCount(); ++r)
    for (int c = 0; c < colCount; ++c) grdComment->SetCells(c, r, QString());
  grdComment->SetRowCount(2);
  FRows.clear();
  if (!owner) return;
  for (const TQoObjectInfo& program : L_wProgramList) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Overloaded routines share schema and name, so the oid tells which one is meant.
    const bool routine = program.nObjType != ot::Package;
    owner->OutputScript(program.nObjType, program.sSchema, program.sName, buffer, QString(),
                        QString(), routine ? program.nOid : -1, QString());
    buffer.close();
    const QStringList lines = SplitLines(ScriptBufferText(bytes));
    int state = csCode;
    bool any = false;
    for (int i = 0; i < lines.size(); ++i) {
      // A line comment ends with its line; a literal or block comment goes on.
      if (state == csLine) state = csCode;
      // Taken before the scan changes the state: a row is drawn without the lines above it and
      // must know whether it begins inside a block comment.
      const bool inBlock = state == csBlock;
      if (ScanCommentLine(lines[i], state)) {
        // While any is false this is the program's first row, the only one to show its name, type
        // and arguments. Line numbers count from 1 within the script.
        AddRow(program, !any, QString::number(i + 1), lines[i], inBlock);
        any = true;
      }
    }
    // A program without comments still gets one row; its "-" is no number, so opening its source
    // makes no jump.
    if (!any) AddRow(program, true, QStringLiteral("-"), kNoComment, false);
  }
  grdComment->InvalidateGrid();
}

void TfrmComment::AddRow(const TQoObjectInfo& Program, bool First, const QString& Line,
                         const QString& Text, bool InBlock) {
  // Row 0 holds the headers, so the next free row is one past the number of entries. The first
  // entry uses the blank row already there; the second makes the grid three rows high. The entry
  // is appended last, after the row number has been taken from the size.
  const int row = int(FRows.size()) + 1;
  if (row >= grdComment->RowCount()) grdComment->SetRowCount(row + 1);
  grdComment->SetCells(colOid, row, QString::number(Program.nOid));
  if (First) {
    grdComment->SetCells(colName, row, Program.sName);
    grdComment->SetCells(colType, row, ObjectTypeToName(Program.nObjType));
    grdComment->SetCells(colArgs, row, Program.sUniqueInfo);
  }
  grdComment->SetCells(colLine, row, Line);
  grdComment->SetCells(colComment, row, Text);
  // Each row carries its program, though only the first shows it, so a source can be opened from
  // any of them.
  FRows << TCommentRow{Program.sName, Program.nObjType, Program.sSchema, InBlock};
}

// ---- Drawing ----

void TfrmComment::grdCommentDrawCell(int ACol, int ARow, const QRect& Rect, bool Selected) {
  // The other columns, the header and the blank row of an empty list have no entry in FRows and
  // are left as the grid draws them.
  if (ACol != colComment || ARow < 1 || ARow > FRows.size()) return;
  QPainter* canvas = grdComment->Canvas();
  if (!canvas) return;
  const QString text = grdComment->Cells(ACol, ARow);
  canvas->save();
  canvas->fillRect(Rect, canvas->brush());
  canvas->setClipRect(Rect, Qt::IntersectClip);
  const QFontMetrics metrics(canvas->font());
  const int top = Rect.top() + 1;
  const int height = Rect.height() - 1;
  if (text == kNoComment) {
    canvas->setPen(Qt::red);
    canvas->drawText(QRect(Rect.left() + 2, top, Rect.width(), height),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    canvas->restore();
    return;
  }
  const QColor code = Selected ? canvas->pen().color() : QColor(Qt::black);
  const QColor comment(0x00, 0x80, 0x00);
  // Tabs are widened as the editor is set to show them, or to 8 without a main window.
  const int tabWidth = frmMain ? frmMain->prpEditor.Caret.TabSize : 8;
  int state = FRows[ARow - 1].InBlock ? csBlock : csCode;
  int x = Rect.left() + 2;
  auto draw = [&](const QString& piece, bool isComment) {
    canvas->setPen(isComment ? comment : code);
    canvas->drawText(QRect(x, top, Rect.right() - x + 1, height),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, piece);
    x += metrics.horizontalAdvance(piece);
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') break;
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    QString piece(c);
    bool isComment = state == csBlock || state == csLine;
    switch (state) {
      case csCode:
        if (c == u'"') {
          state = csIdentifier;
        } else if (c == u'\'') {
          state = csLiteral;
        } else if (c == u'-' && next == u'-') {
          state = csLine;
          isComment = true;
        } else if (c == u'/' && next == u'*') {
          state = csBlock;
          isComment = true;
          // Both characters of a marker are drawn as one piece and passed together, for the same
          // reason as in ScanCommentLine.
          piece += next;
          ++i;
        }
        break;
      case csIdentifier:
        if (c == u'"') state = csCode;
        break;
      case csLiteral:
        if (c == u'\'') state = csCode;
        break;
      case csBlock:
        if (c == u'*' && next == u'/') {
          state = csCode;
          piece += next;
          ++i;
        }
        break;
      default:
        break;
    }
    // The padding is measured from the start of the text and not from x, so stops fall on
    // character columns.
    if (c == u'\t') piece = QString(GetTabPadding(text.left(i), tabWidth), u' ');
    draw(piece, isComment);
  }
  canvas->restore();
}

void TfrmComment::grdCommentMouseDown(Qt::MouseButton Button, int X, int Y) {
  if (Button != Qt::RightButton) return;
  const TGridCoord cell = grdComment->MouseCoord(X, Y);
  // A press on the header or outside the cells leaves the current row alone.
  if (cell.Y >= grdComment->FixedRows() && cell.X >= 0) {
    grdComment->SetRow(cell.Y);
    grdComment->SetCol(cell.X);
  }
}

// ---- Opening a source ----

void TfrmComment::mnuSourceClick() {
  const int row = grdComment->Row();
  if (row < 1 || row > FRows.size()) return;
  TfrmObject* owner = OwnerForm();
  if (!owner || !frmMain) return;
  const TCommentRow& info = FRows[row - 1];
  const int oid = static_cast<int>(grdComment->Cells(colOid, row).toUInt());
  QWidget* window = nullptr;
  try {
    QString args;
    if (oid != 0) {
      FncArgArray list;
      // The argument list goes into the caption, so that overloads of one name have windows of
      // their own.
      GetFunctionArguments(quint32(oid), qrySource, list, owner->DBVer);
      FormatArgumentList(list, 5, owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")),
                         args, UseLowerName());
    }
    const TFDConnectionDefParams& p = owner->dbsMain->Params;
    // The caption is the key of the search below: it must be built just as the source windows
    // build theirs, or an open window is missed and a second one is created.
    const QString caption =
        ObjectTypeToName(info.ObjType) + QStringLiteral(" - ") +
        FormatWindowCaption(
            MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                         info.Schema, p.Values(QStringLiteral("Port")),
                         p.Values(QStringLiteral("User_Name")),
                         p.Values(QStringLiteral("Password")), info.Name, args, QString()),
            5, false);
    window = frmMain->FindWindow(QWidget::staticMetaObject, caption, true);
    if (!window) {
      const auto& create = info.ObjType == ot::Aggregate ? Neighbours.frmAggregate.Create
                                                         : Neighbours.frmSource.Create;
      // The entry may be unset; window then stays null and the method ends without a message.
      if (create) window = create(owner, info.Schema, info.Name, info.ObjType, omSource, oid);
    }
  } catch (...) {
    // Opening the source never fails loudly; without a window there is no jump.
    window = nullptr;
  }
  if (!window) return;
  bool number = false;
  const int line = grdComment->Cells(colLine, row).toInt(&number);
  // The "-" of a program without comments ends here: its source is open, but there is no line to
  // go to.
  if (!number) return;
  if (auto* source = window->findChild<TqoMemo*>(QStringLiteral("txtSource"))) source->Jump(line);
}

// ---- Output ----

void TfrmComment::actExcelExecute() {
  QString fileName =
      GetUniqueFileName(AppOption.ExcelDir + QStringLiteral("COMMENT") + AppOption.ExcelExt);
  if (!ExcelSaveDialog(this, fileName)) return;
  // Restores the status text on every way out, after an error too.
  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  RunExcelOutput([&] {
    const TWaitCursor wait;
    TExcelApplication excel = TExcelApplication::Create();
    std::exception_ptr failure;
    // An error is kept until Excel has been ended and is then thrown again, so a failed output
    // leaves no Excel process running. The sheet object lives inside the try block and is released
    // before TerminateExcel.
    try {
      TExcelWorksheet sheet = excel.Workbooks().Add().ActiveSheet();
      sheet.Activate();
      sheet.Columns(5).SetColumnWidth(100);
      // The headers go out as the first row. Three comment rows fill four rows by five columns;
      // the OID column is left out, which is why the column index is c - 1 and the comments land
      // in sheet column 5.
      const int rows = int(FRows.size()) + 1;
      TExcelArray values(rows, colCount - 1);
      for (int r = 0; r < rows; ++r)
        for (int c = colName; c < colCount; ++c)
          values(r, c - 1) = ExcelTextValue(
              grdComment->Cells(c, r).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
      sheet.Range(sheet.Cells(1, 1), sheet.Cells(rows, colCount - 1)).SetValue(values);
      SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      failure = std::current_exception();
    }
    TfrmObject::TerminateExcel(excel);
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    RememberExcelDir(fileName);
  });
}

void TfrmComment::actCopyExecute() {
  QString separator;
  if (!AskCopySeparator(separator)) return;
  // Cleared only after the separator has been chosen, so cancelling the question leaves the
  // clipboard as it was.
  QApplication::clipboard()->clear();
  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  const TEscapeScope escape;
  QString text;
  const int rows = int(FRows.size());
  for (int r = 1; r <= rows; ++r) {
    // Escape ends the loop, and the rows gathered so far still go to the clipboard.
    if (IsEscapePressed()) break;
    if (frmMain) frmMain->SetLoopMessage(r, rows);
    QStringList cells;
    // Starts at column 0, so the copy includes the hidden OID but, unlike the Excel output, no
    // headers. Line breaks within a cell become spaces to keep one row on one line.
    for (int c = 0; c < colCount; ++c)
      cells << grdComment->Cells(c, r).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text += cells.join(separator) + QStringLiteral("\r\n");
  }
  QApplication::clipboard()->setText(text);
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// ---- Settings ----

void TfrmComment::LoadWindowSettings() {
  // The key must be the one SaveWindowSettings writes, or the stored size is not found again.
  LoadWindowSize(this, QStringLiteral("COMMENT"));
}

void TfrmComment::SaveWindowSettings() {
  SaveWindowSize(this, QStringLiteral("COMMENT"));
}
