#pragma once

#include <QString>

// Cell references inside formulas (A1 style, as the file format stores them), for the few edits
// the automation makes to formulas it carries: copying a block moves relative references, renaming
// a sheet renames references to it, deleting a sheet turns references to it into #REF!.
namespace xlsx {

// Moves every relative row and column part by dRow and dCol; a reference pushed off the sheet
// becomes #REF!. Absolute parts ($A$1) stay.
QString ShiftFormula(const QString& formula, int dRow, int dCol);
// References qualified with oldName (letter case ignored) name newName instead.
QString RenameSheetInFormula(const QString& formula, const QString& oldName,
                             const QString& newName);
// References qualified with name become #REF!.
QString DropSheetFromFormula(const QString& formula, const QString& name);
// The sheet name as a formula writes it: in single quotes (inner quotes doubled) when needed.
QString QuoteSheetName(const QString& name);

}  // namespace xlsx
