#include "workspace/displayoptions.h"

#include "controls/qomemo.h"
#include "workspace/fmain.h"

#include <QPlainTextEdit>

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
  // Record grids and string grids take the data font and their grid mode here once they exist.
}
