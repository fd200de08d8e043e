/*
 * Sets up and fills the column grid of a view editor and lends the editor's name boxes to a copy
 * for a limited time. CreateViewColumnGrid makes a grid in which only comments can be edited,
 * ReadViewColumns fills it from a query whose fields it takes by position, and
 * FitViewCommentColumn gives the comment column the width the others leave. TCopyNames stands
 * apart from the grid: it swaps the names in its constructor and puts the old ones back in its
 * destructor.
 */
#include "editors/tables/fview_columns.h"

#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/fmemo.h"
#include "platform/db/fdquery.h"
#include "services/qosub_quote.h"

#include <QStringList>

namespace {

// The types whose modifier belongs to the type text rather than to the length column.
const QStringList kTimeTypes = {
    QStringLiteral("time with time zone"),         QStringLiteral("time with time zone[]"),
    QStringLiteral("time without time zone"),      QStringLiteral("time without time zone[]"),
    QStringLiteral("timestamp with time zone"),    QStringLiteral("timestamp with time zone[]"),
    QStringLiteral("timestamp without time zone"), QStringLiteral("timestamp without time zone[]")};

}  // namespace

TqoStringGrid* CreateViewColumnGrid(QWidget* Parent, std::function<bool()> Modified,
                                    std::function<void()> Changed) {
  auto* grid = new TqoStringGrid(Parent);
  grid->setObjectName(QStringLiteral("grdColumn"));
  grid->SetColCount(vcCount);
  grid->SetFixedCols(0);
  // The header and one empty row, the same minimum that ReadViewColumns keeps.
  grid->SetRowCount(2);
  grid->SetFixedRows(1);
  grid->SetDefaultRowHeight(20);
  grid->SetOptions(grid->Options() + goEditing + goColSizing);
  grid->SetHeader({QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                   QStringLiteral("コメント")});
  grid->SetColWidths(vcName, 180);
  grid->SetColWidths(vcType, 100);
  grid->SetColWidths(vcLength, 100);
  grid->SetColWidths(vcComment, 200);
  grid->SetGridMode(geAccess);
  grid->SetEditStyles(vcComment, geEllipsis);
  // Only the comments are the user's to change.
  grid->OnSelectCell = [grid](TCustomGrid*, int ACol, int, bool&) {
    // goEditing holds for the whole grid, so it is switched at each selection according to the
    // column being entered.
    TGridOptions options = grid->Options();
    if (ACol == vcComment)
      options += goEditing;
    else
      options -= goEditing;
    grid->SetOptions(options);
  };
  grid->OnSetEditText = [grid, Modified, Changed](TCustomGrid*, int ACol, int ARow,
                                                  const QString&) {
    // Once the form counts as modified each edit is reported; before that, only one that really
    // changes the cell.
    if (Modified() || grid->IsChangedCell(ACol, ARow)) Changed();
  };
  grid->OnEditButtonClick = [grid](QObject*) {
    const int row = grid->Row();
    if (grid->Col() != vcComment) return;
    QString text = grid->Cells(vcComment, row);
    bool isNull = false;
    // A result other than 1 leaves the cell alone, and so does an accepted but unchanged text,
    // which keeps the form from being marked for nothing.
    if (TfrmMemo::ShowWindow(text, isNull, false, false) != 1) return;
    if (text == grid->Cells(vcComment, row)) return;
    grid->SetEditText(vcComment, row, text);
    grid->InvalidateEditor();
  };
  return grid;
}

void ReadViewColumns(TqoStringGrid* Grid, TFDQuery* Query, const QString& Schema,
                     const QString& Name) {
  Grid->Clear();
  Query->Close();
  Query->ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
  Query->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
  Query->Open();
  // Row 0 is the header. Three columns end the loop with row at 4, which is the row count set
  // below; a view that is not found ends it at 1, and qMax keeps 2.
  int row = 1;
  for (; !Query->Eof(); Query->Next(), ++row) {
    if (Grid->RowCount() <= row) Grid->SetRowCount(row + 1);
    const QString plain = Query->Fields()[1]->AsString();
    const int typmod = Query->Fields()[4]->AsInteger();
    QString type = plain;
    QString length;
    // These types carry the precision inside their name, as in "timestamp(2) with time zone", so
    // the server's full text is taken and the length stays empty. An interval keeps its fields in
    // the modifier, so it gets a longer type text and a length as well.
    if (kTimeTypes.contains(plain)) {
      type = Query->Fields()[2]->AsString();
    } else {
      if (IntervalTypeNames.contains(plain)) type = AppendIntervalFields(plain, typmod);
      length = FormatTypmod(plain, typmod);
    }
    Grid->SetCells(vcName, row, Query->Fields()[0]->AsString());
    Grid->SetCells(vcType, row, type);
    Grid->SetCells(vcLength, row, length);
    Grid->SetCells(vcComment, row, Query->Fields()[7]->AsString());
  }
  Query->Close();
  Grid->SetRowCount(qMax(2, row));
  // Long type names ("timestamp(2) with time zone") are shown whole: the type column grows
  // from its designed width to the longest one.
  int typeWidth = 100;
  for (int r = Grid->FixedRows(); r < Grid->RowCount(); ++r)
    typeWidth = qMax(typeWidth, Grid->fontMetrics().horizontalAdvance(Grid->Cells(vcType, r)) + 12);
  // A longest text of 300 pixels gives 312 with the margin; one of 450 gives 462 and is held at
  // 420.
  Grid->SetColWidths(vcType, qMin(typeWidth, 420));
}

void FitViewCommentColumn(QWidget* Owner, TqoStringGrid* Grid) {
  // The grid has its new size only once the layout has run.
  QMetaObject::invokeMethod(
      Owner,
      [Grid] {
        // The widths are read when the queued call runs, so a type column resized in the meantime
        // counts. With 380 used and a viewport of 700 the comment gets 315; with a viewport of 400
        // it gets the minimum of 60. Grid must live as long as Owner, whose destruction cancels
        // the call.
        const int used =
            Grid->ColWidths(vcName) + Grid->ColWidths(vcType) + Grid->ColWidths(vcLength);
        Grid->SetColWidths(vcComment, qMax(60, Grid->viewport()->width() - used - 5));
      },
      Qt::QueuedConnection);
}

TCopyNames::TCopyNames(TqoComboBox* Schema, TqoStrEdit* Name, const QString& CopySchema,
                       const QString& CopyName)
    : schema_(Schema), name_(Name) {
  // Both names are needed for a copy; if either is empty the boxes stay as they are and the
  // destructor does nothing.
  if (CopySchema.isEmpty() || CopyName.isEmpty()) return;
  active_ = true;
  oldSchema_ = schema_->currentText();
  oldName_ = name_->text();
  Set(CopySchema, CopyName);
}

// Also runs when the scope is left by an exception, so the boxes get their own names back then
// too. Both must outlive this object.
TCopyNames::~TCopyNames() {
  if (active_) Set(oldSchema_, oldName_);
}

void TCopyNames::Set(const QString& s, const QString& n) {
  // Keeps the swap and its reversal from being taken for the user's typing by whatever listens to
  // the boxes.
  const QSignalBlocker b1(schema_);
  const QSignalBlocker b2(name_);
  schema_->setEditText(s);
  name_->setText(n);
}
