/*
 * Applies the shared editor, grid and font settings to a control according to its class.
 * ApplyDisplayOptions tries the casts in turn and stops at the first match; both data grid
 * branches take their font from SetDataFont.
 */
#include "workspace/displayoptions.h"

#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"

#include <QFontMetrics>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// The font of the data grids: the data font of the options, fixed pitch.
void SetDataFont(QWidget* Grid) {
  // A size of zero or less is passed as -1, which QFont takes as its default size.
  QFont font(AppOption.DataFontName, AppOption.DataFontSize > 0 ? AppOption.DataFontSize : -1);
  font.setFixedPitch(true);
  Grid->setFont(font);
}

}  // namespace

void ApplyDisplayOptions(QWidget* Control) {
  if (!Control || !frmMain) return;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(Control)) {
    memo->setFont(QFont(frmMain->prpEditor.FontName, frmMain->prpEditor.FontSize));
    return;
  }
  if (auto* memo = qobject_cast<TqoMemo*>(Control)) {
    memo->AssignProperties(frmMain->prpEditor);
    memo->SetPopupMenu(frmMain->popEditor);
    memo->MacroList = MacroList;
    return;
  }
  if (auto* grid = qobject_cast<TqoStringGrid*>(Control)) {
    grid->SetGridMode(geAccess);
    return;
  }
  if (qobject_cast<TStringGrid*>(Control) || qobject_cast<TqoDBGridV*>(Control)) {
    SetDataFont(Control);
    return;
  }
  if (auto* grid = qobject_cast<TqoDBGridH*>(Control)) {
    SetDataFont(grid);
    const int letters = std::max(0, AppOption.DataColWidthH);
    // The width is measured from the grid's own font, so SetDataFont has to run first; a negative
    // letter count gives width 0.
    grid->SetDefaultColWidth(QFontMetrics(grid->font()).horizontalAdvance(QString(letters, u'A')));
  }
}
