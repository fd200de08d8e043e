// The DDL of the storage page: clauses of CREATE and the ALTER statements of a change.
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rstorage.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QStackedWidget>

namespace {

const QString kEnd = QStringLiteral(";");

// The DDL name of an option: upper case, "TOAST." before it for the TOAST table.
QString DDLName(const char* Option, bool Toast) {
  return (Toast ? QStringLiteral("TOAST.") : QString()) + QString::fromLatin1(Option).toUpper();
}

QString EnabledLine(bool Toast) {
  return QStringLiteral("    ") + DDLName("autovacuum_enabled", Toast) + QStringLiteral(" = TRUE,");
}

QString ValueLine(const char* Option, bool Toast, const QString& Value) {
  return QStringLiteral("    ") + DDLName(Option, Toast) + QStringLiteral(" = ") + Value + u',';
}

QString ResetLine(const char* Option, bool Toast) {
  return QStringLiteral("    ") + DDLName(Option, Toast) + u',';
}

// The option lines between Head and ")" without the last line's comma, then ";" when Close.
void AppendOptionList(QStringList& Source, const QString& Head, QStringList Lines, bool Close) {
  if (Lines.isEmpty()) return;
  Lines.last().chop(1);
  Source << Head << Lines << QStringLiteral(")");
  if (Close) Source << kEnd;
}

}  // namespace

bool TfraStorage::OuterGate() const {
  const TqoForm* host = Host();
  return host && (host->SourceMode == smText || AppOption.ShowStorageSource);
}

bool TfraStorage::InnerGate() const {
  const TqoForm* host = Host();
  return host &&
         (host->SourceMode == smShow || (host->SourceMode == smText && ScriptOption.Storage));
}

void TfraStorage::GetSourceCreate(QStringList& Source) {
  TqoForm* host = Host();
  if (!host) return;
  // A table's compile scripts its indexes and constraints under the rules of a shown editor.
  if (AppOption.flgCallFromTbl) host->SourceMode = smShow;
  if (!OuterGate()) return;
  const bool table = FObjType == ot::Table;
  const bool inner = InnerGate();

  if (table && inner) {
    QStringList parents;
    for (int row = 1; row < grdPartition->RowCount(); ++row) {
      const QString cell = grdPartition->Cells(0, row);
      if (!cell.isEmpty()) parents << QuoteQualifiedName(cell);
    }
    if (!parents.isEmpty())
      Source << QStringLiteral("INHERITS (") + parents.join(QStringLiteral(", ")) + u')';
  }

  if ((table || FObjType == ot::MView) && inner && chkAutoVacuum->isChecked()) {
    QStringList lines;
    if (chkEnabled->isChecked()) lines << EnabledLine(false);
    for (int i = 0; i < int(VacuumOptions.size()); ++i)
      if (!FTableEdits[i]->text().isEmpty())
        lines << ValueLine(VacuumOptions[i].Name, false, FTableEdits[i]->text());
    if (chkToastEnabled->isChecked()) lines << EnabledLine(true);
    for (int i = 0; i < int(VacuumOptions.size()); ++i)
      if (!FToastEdits[i]->text().isEmpty())
        lines << ValueLine(VacuumOptions[i].Name, true, FToastEdits[i]->text());
    AppendOptionList(Source, QStringLiteral("WITH ("), lines, false);
  }

  if (table && pagStorage->currentWidget() == tabTemporary) {
    if (rdoTransaction->isChecked())
      Source << QStringLiteral("ON COMMIT DELETE ROWS");
    else if (rdoSession->isChecked())
      Source << QStringLiteral("ON COMMIT PRESERVE ROWS");
  }

  const bool withTablespace =
      table || FObjType == ot::Index || FObjType == ot::MView || FObjType == ot::Constraint;
  if (withTablespace && inner && StorageShown(cmbTBS) && !cmbTBS->currentText().isEmpty())
    Source << QStringLiteral("TABLESPACE ") + QuoteObjectName(cmbTBS->currentText());
}

void TfraStorage::GetSourceAlterN(QStringList& Source) {
  if (!OuterGate() || HostVersion() < 90500) return;
  const QWidget* page = pagStorage->currentWidget();
  if ((page == tabDefault || page == tabPartition) && chkLog->IsChanged())
    Source << (chkLog->isChecked() ? QStringLiteral("SET LOGGED") : QStringLiteral("SET UNLOGGED"));
}

void TfraStorage::GetSourceAlterP(QStringList& Source) {
  if (!OuterGate()) return;
  const QString head = QStringLiteral("ALTER TABLE ") + QualifiedName();
  const int rows = grdPartition->RowCount();

  // Added parents.
  for (int row = 1; row < rows; ++row) {
    const QString cell = grdPartition->Cells(0, row);
    // A typed name goes through the quoting like the parents of CREATE: never as raw SQL.
    if (!cell.isEmpty() && PartitionMarker(row) == 0)
      Source << head + QStringLiteral(" INHERIT ") + QuoteQualifiedName(cell) << kEnd;
  }

  // Replaced parents: the old one leaves before the new one comes.
  QStringList leave, join;
  for (int row = 1; row < rows; ++row) {
    const QString cell = grdPartition->Cells(0, row);
    const int marker = PartitionMarker(row);
    if (marker <= 0 || cell == grdPartition->SaveCells(0, row)) continue;
    for (const auto& [ordinal, parent] : ReadParents()) {
      if (ordinal != marker || parent == cell || cell.trimmed().isEmpty()) continue;
      leave << head + QStringLiteral(" NO INHERIT ") + parent << kEnd;
      join << head + QStringLiteral(" INHERIT ") + QuoteQualifiedName(cell) << kEnd;
    }
  }
  Source << leave << join;

  // Removed parents: no row holds them any more.
  for (const auto& [ordinal, parent] : ReadParents()) {
    bool kept = false;
    for (int row = 1; row < rows && !kept; ++row)
      kept = PartitionMarker(row) == ordinal && !grdPartition->Cells(0, row).trimmed().isEmpty();
    if (!kept) Source << head + QStringLiteral(" NO INHERIT ") + parent << kEnd;
  }
}

void TfraStorage::GetSourceAlterV(QStringList& Source) {
  const QString head = (FObjType == ot::MView ? QStringLiteral("ALTER MATERIALIZED VIEW ")
                                              : QStringLiteral("ALTER TABLE ")) +
                       QualifiedName();
  const bool boxOn = chkAutoVacuum->isChecked();
  const bool boxChanged = chkAutoVacuum->IsChanged();

  // With the options in force every value is stated again; otherwise only the changed ones.
  QStringList set;
  auto setSide = [&](TqoCheckBox* enabled, const std::array<TqoNumEdit*, 9>& edits, bool toast) {
    if (enabled->isChecked() && (enabled->IsChanged() || boxOn)) set << EnabledLine(toast);
    for (int i = 0; i < int(VacuumOptions.size()); ++i)
      if (!edits[i]->text().isEmpty() && (edits[i]->IsChanged() || boxOn))
        set << ValueLine(VacuumOptions[i].Name, toast, edits[i]->text());
  };
  setSide(chkEnabled, FTableEdits, false);
  setSide(chkToastEnabled, FToastEdits, true);
  AppendOptionList(Source, head + QStringLiteral(" SET ("), set, true);

  // An option emptied goes back to its default; all of them when the options were switched off
  // (their controls are disabled then). An unchecked daemon box resets too, never "= FALSE".
  QStringList reset;
  auto resetSide = [&](TqoCheckBox* enabled, const std::array<TqoNumEdit*, 9>& edits, bool toast) {
    const auto switchedOff = [&](const QWidget* control) {
      return !StorageEnabled(control) && boxChanged;
    };
    if ((enabled->IsChanged() && !enabled->isChecked()) || switchedOff(enabled))
      reset << ResetLine("autovacuum_enabled", toast);
    for (int i = 0; i < int(VacuumOptions.size()); ++i)
      if ((edits[i]->IsChanged() && edits[i]->text().isEmpty()) || switchedOff(edits[i]))
        reset << ResetLine(VacuumOptions[i].Name, toast);
  };
  resetSide(chkEnabled, FTableEdits, false);
  resetSide(chkToastEnabled, FToastEdits, true);
  AppendOptionList(Source, head + QStringLiteral(" RESET ("), reset, true);
}
