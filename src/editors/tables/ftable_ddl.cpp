// The table editor's DDL texts: the CREATE text (also the source page, print, file and script
// output), the ALTER statements of a change and the DROP of a re-creation.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "editors/tables/ftable_text.h"
#include "frames/rstorage.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/waitcursor.h"

#include <QStackedWidget>

namespace {

// Closes a statement as an entry of its own in Lines: the ALTER and DROP builders append the text
// first, then this.
const QString kEnd = QStringLiteral(";");
// Width to which column names are padded so that the actions after them line up; a longer name is
// not cut.
constexpr int kNameWidth = 31;

}  // namespace

// The result has at most 30 characters: 19 of the name, the underscore and ten digits. For
// customer_order_history on 5 March at 14:07:09 it is customer_order_hist_0305140709. Two calls
// within one second for names with the same first 19 characters give the same result.
QString BackupTableName(const QString& Table, const QDateTime& Now) {
  return Table.left(19) + u'_' + Now.toString(QStringLiteral("MMddHHmmss"));
}

// ---- CREATE ----

bool TfrmTable::StorageClauses() const {
  // A re-creation keeps what the table has, whatever the display options say.
  if (FRecreating) return true;
  // For smText the script option alone decides, for smShow the display option alone; in any other
  // mode inner is false and the clauses are left out.
  const bool outer = SourceMode == smText || AppOption.ShowStorageSource;
  const bool inner = SourceMode == smShow || (SourceMode == smText && ScriptOption.Storage);
  return outer && inner;
}

// Starts from the options as read and, once something on the page was changed, swaps the
// autovacuum entries for what the page now holds.
QStringList TfrmTable::TableOptions() const {
  QStringList options = FFacts.Options;
  // Both arrays are read with the index of VacuumOptions, so their order must match it entry by
  // entry; a swapped pair would write one option's value under another's name.
  const std::array<TqoNumEdit*, 9> table = {
      fraStorage->txtVacuumThreshold, fraStorage->txtAnalyzeThreshold, fraStorage->txtVacuumFactor,
      fraStorage->txtAnalyzeFactor,   fraStorage->txtVaccumDelay,      fraStorage->txtVacuumLimit,
      fraStorage->txtFreezeMin,       fraStorage->txtFreezeMax,        fraStorage->txtFreezeTable};
  const std::array<TqoNumEdit*, 9> toast = {
      fraStorage->txtToastVacuumThreshold, fraStorage->txtToastAnalyzeThreshold,
      fraStorage->txtToastVacuumFactor,    fraStorage->txtToastAnalyzeFactor,
      fraStorage->txtToastVaccumDelay,     fraStorage->txtToastVacuumLimit,
      fraStorage->txtToastFreezeMin,       fraStorage->txtToastFreezeMax,
      fraStorage->txtToastFreezeTable};
  bool changed = IsNew() || fraStorage->chkAutoVacuum->IsChanged() ||
                 fraStorage->chkEnabled->IsChanged() || fraStorage->chkToastEnabled->IsChanged();
  for (int i = 0; i < int(VacuumOptions.size()); ++i)
    changed = changed || table[i]->IsChanged() || toast[i]->IsChanged();
  // The page shows the autovacuum options only; the others stay as the table has them.
  if (!changed) return options;
  // Takes out the old autovacuum entries first, or a changed value would stand beside its former
  // one. With fillfactor=70 and autovacuum_enabled=true in the list, only fillfactor=70 stays.
  options.removeIf([](const QString& option) {
    const QString name = StorageOptionName(option);
    return name.startsWith(QStringLiteral("autovacuum_")) ||
           name.startsWith(QStringLiteral("toast.autovacuum_"));
  });
  // With the box cleared the list goes back without any autovacuum entry, the toast ones included,
  // whatever the fields still contain.
  if (!fraStorage->chkAutoVacuum->isChecked()) return options;
  if (fraStorage->chkEnabled->isChecked()) options << QStringLiteral("autovacuum_enabled=true");
  // An empty field adds no entry, which leaves that option to the server's setting.
  for (int i = 0; i < int(VacuumOptions.size()); ++i)
    if (!table[i]->text().isEmpty())
      options << QLatin1String(VacuumOptions[i].Name) + u'=' + table[i]->text();
  if (fraStorage->chkToastEnabled->isChecked())
    options << QStringLiteral("toast.autovacuum_enabled=true");
  for (int i = 0; i < int(VacuumOptions.size()); ++i)
    if (!toast[i]->text().isEmpty())
      options << QStringLiteral("toast.") + QLatin1String(VacuumOptions[i].Name) + u'=' +
                     toast[i]->text();
  return options;
}

QString TfrmTable::TableTablespace() const {
  // The page shows the database's default for a table without a tablespace of its own; that
  // default is no clause of the table (and a partitioned table refuses it).
  const QString shown = fraStorage->cmbTBS->currentText();
  if (IsNew() || fraStorage->cmbTBS->IsChanged()) return shown;
  return FFacts.Tablespace;
}

TTableTextOptions TfrmTable::TextOptions() const {
  TTableTextOptions options;
  options.Show = SourceMode == smShow;
  options.Owner = ScriptOption.Owner;
  options.DefaultSchema = DefaultSchema();
  options.UseLowerName = UseLowerName();
  options.Storage = StorageClauses();
  options.OnCommit = SourceMode == smText || AppOption.ShowStorageSource;
  // A re-creation adds the constraints the rows were not checked against once they are back.
  options.UnvalidatedApart = FRecreating;
  // The copy source counts only when both schema and table are set; CopyIndex alone has no effect.
  if (!CopySchema.isEmpty() && !CopyTable.isEmpty()) {
    options.CopySchema = CopySchema;
    options.CopyTable = CopyTable;
    options.CopyIndex = CopyIndex;
  }
  return options;
}

// Lays the editor's current values over the facts as read, so that what the pages do not show
// carries over into the new text. A new table starts from empty facts instead. FFacts itself stays
// untouched.
TTableFacts TfrmTable::EditedFacts() const {
  TTableFacts facts = IsNew() ? TTableFacts() : FFacts;
  facts.Schema = SchemaText();
  facts.Name = NameText();
  // Temporary wins over the logging box: t for temporary, then p when chkLog is checked and u when
  // it is not.
  facts.Persistence = IsTemporary() ? u't' : fraStorage->chkLog->isChecked() ? u'p' : u'u';
  facts.Comment = txtComment->text();
  facts.Options = TableOptions();
  facts.Tablespace = TableTablespace();
  // Cleared first so that a former ON COMMIT clause does not survive when the temporary page is
  // not current or neither button below is checked.
  if (facts.Rare.IsHeld()) facts.Rare.Edit().OnCommit.clear();
  if (fraStorage->pagStorage->currentWidget() == fraStorage->tabTemporary) {
    if (fraStorage->rdoTransaction->isChecked())
      facts.Rare.Edit().OnCommit = QStringLiteral("ON COMMIT DELETE ROWS");
    else if (fraStorage->rdoSession->isChecked())
      facts.Rare.Edit().OnCommit = QStringLiteral("ON COMMIT PRESERVE ROWS");
  }

  // The parents in the table's order (the order of its inherited columns), unless the user
  // changed them on the storage page, which lists them by name.
  if (IsNew() || fraStorage->grdPartition->IsChanged()) {
    // Once the grid was changed its rows replace the whole list of parents, and blank cells are
    // skipped. A partition gets no parents from this grid.
    if (facts.Rare.IsHeld()) facts.Rare.Edit().Parents.clear();
    if (!IsPartition())
      for (int row = 1; row < fraStorage->grdPartition->RowCount(); ++row) {
        const QString cell = fraStorage->grdPartition->Cells(0, row);
        if (!cell.isEmpty()) facts.Rare.Edit().Parents << TTableParent{QString(), QString(), cell};
      }
  }

  facts.Columns.clear();
  // Row 0 holds no column. Each later row gives one entry, even without a name, so
  // facts.Columns[i] belongs to grid row i + 1.
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    TTableColumnFacts column;
    // A loaded row starts from its facts as read, which keeps the properties without a grid cell;
    // an added row starts from defaults.
    if (const TTableColumnFacts* read = ColumnFacts(row)) column = *read;
    column.Name = grdColumn->Cells(colName, row);
    column.Type = grdColumn->Cells(colType, row);
    column.Length = grdColumn->Cells(colLength, row);
    column.NotNull = grdColumn->Cells(colNotNull, row) == u"1";
    column.Default = grdColumn->Cells(colDefault, row);
    column.Comment = grdColumn->Cells(colComment, row);
    column.Key = grdColumn->Cells(colPrimary, row) == u"1";
    // The collation and the storage stay with the type they were read with, as ALTER COLUMN
    // TYPE sets the new type's storage; a changed identity clause is a new identity, with a
    // sequence of the server's choosing. What the server wrote of a cell holds while the cell
    // holds it.
    if (ColumnChanged(colType, row)) {
      if (column.Rare.IsHeld()) {
        column.Rare.Edit().Collation.clear();
        column.Rare.Edit().QualifiedType.clear();
      }
      column.Storage = QChar();
      column.Compression = QChar();
    }
    if (ColumnChanged(colDefault, row) && column.Rare.IsHeld())
      column.Rare.Edit().QualifiedDefault.clear();
    if (ColumnChanged(colDefault, row) && column.SequenceKind == u'i') {
      column.SequenceKind = QChar();
      column.Sequence.Clear();
    }
    facts.Columns << column;
  }

  // The key, in the order of its columns as the table has it, then the newly marked columns in
  // grid order.
  facts.KeyName = PrimaryKeyName();
  facts.KeyColumns.clear();
  // Rows are collected before names because FPrimary holds the loaded names, while the text needs
  // the current ones. With FPrimary b, a and grid rows a, b and a newly ticked c, keyRows becomes
  // 2, 1, 3. A renamed key column thus keeps its place in the key.
  QList<int> keyRows;
  for (const QString& column : FPrimary)
    for (int row = 1; row < grdColumn->RowCount(); ++row)
      if (LoadPosition(row) > 0 && LoadedCell(colName, row) == column &&
          grdColumn->Cells(colPrimary, row) == u"1" && !grdColumn->Cells(colName, row).isEmpty() &&
          !keyRows.contains(row)) {
        keyRows << row;
        break;
      }
  for (int row = 1; row < grdColumn->RowCount(); ++row)
    if (grdColumn->Cells(colPrimary, row) == u"1" && !grdColumn->Cells(colName, row).isEmpty() &&
        !keyRows.contains(row))
      keyRows << row;
  for (int row : keyRows) facts.KeyColumns << grdColumn->Cells(colName, row);
  // The key counts as read only if it has a name, no loaded row changed its tick and no added row
  // is ticked; the loop ends at the first difference.
  facts.KeyAsRead = !facts.KeyName.isEmpty();
  for (int row = 1; row < grdColumn->RowCount() && facts.KeyAsRead; ++row)
    facts.KeyAsRead = LoadPosition(row) > 0 ? !ColumnChanged(colPrimary, row)
                                            : grdColumn->Cells(colPrimary, row) != u"1";
  const TTableConstraintFacts* key = FFacts.PrimaryKey();
  // A tablespace chosen on the page goes to the key only in the shown source. Otherwise an
  // unchanged key keeps the tablespace of its index, and a changed or new one gets none.
  facts.KeyTablespace.clear();
  if (SourceMode == smShow && (IsNew() || fraStorage->cmbTBS->IsChanged()))
    facts.KeyTablespace = fraStorage->cmbTBS->currentText();
  else if (facts.KeyAsRead && key)
    facts.KeyTablespace = key->Rare->IndexTablespace;

  // The constraints the tree shows, with the checks it leaves out; a new table has none.
  if (IsNew()) facts.Constraints.clear();
  return facts;
}

void TfrmTable::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  Lines << TableCreateText(EditedFacts(), TextOptions());
}

// ---- ALTER ----

void TfrmTable::GetSourceAlter(QStringList& Lines) {
  // The order of the statements matters: the old key goes first, loaded columns are altered under
  // their old names, new columns are added, then come the renames. The new key and the comments
  // use the new names and therefore follow.
  const TWaitCursor wait;
  const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
  const QString head = QStringLiteral("ALTER TABLE ") + qualified;
  const QString prefix = GetSchemaPrefix(SchemaText()) + Quote(NameText());
  // Takes the saved name, because these actions run before RENAME COLUMN and the server still
  // knows the column by it.
  const auto padded = [this](int row) {
    return Quote(grdColumn->SaveCells(colName, row)).leftJustified(kNameWidth);
  };

  // Gathers the complete new key, not just the difference, since a primary key cannot be extended
  // in place. Ticking code beside an existing id drops the constraint and later adds it again over
  // id and code.
  bool keyChanged = false;
  QStringList keys;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    if (grdColumn->Cells(colName, row).isEmpty()) continue;
    const bool ticked = grdColumn->Cells(colPrimary, row) == u"1";
    if (ticked) keys << Quote(grdColumn->Cells(colName, row));
    if (LoadPosition(row) > 0 ? grdColumn->IsChangedCell(colPrimary, row) : ticked)
      keyChanged = true;
  }
  const QString oldKey = PrimaryKeyName();
  // Must precede the column changes: PostgreSQL refuses DROP NOT NULL on a column while it belongs
  // to the primary key.
  if (keyChanged && !oldKey.isEmpty())
    Lines << QStringLiteral("ALTER TABLE ") + prefix + QStringLiteral(" DROP CONSTRAINT ") +
                 Quote(oldKey)
          << kEnd;

  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    // Added rows are left to the ADD COLUMN pass below; here only columns the server already has
    // can be altered.
    if (grdColumn->Cells(colName, row).isEmpty() || LoadPosition(row) == 0) continue;
    const auto column = [&](const QString& action) {
      Lines << head << QStringLiteral("    ALTER COLUMN ") + padded(row) + action << kEnd;
    };
    // A new length alone also restates the whole type, as ALTER COLUMN has no action for the
    // length by itself.
    if (grdColumn->IsChangedCell(colType, row) || grdColumn->IsChangedCell(colLength, row))
      column(QStringLiteral(" TYPE ") + ColumnTypeText(grdColumn->Cells(colType, row),
                                                       grdColumn->Cells(colLength, row),
                                                       UseLowerName()));
    if (grdColumn->IsChangedCell(colNotNull, row))
      column(grdColumn->Cells(colNotNull, row) == u"1" ? QStringLiteral(" SET NOT NULL")
                                                       : QStringLiteral(" DROP NOT NULL"));
    if (grdColumn->IsChangedCell(colDefault, row)) {
      const QString before = grdColumn->SaveCells(colDefault, row);
      const QString now = grdColumn->Cells(colDefault, row);
      // Identity and generated columns change through their own actions.
      if (IsIdentityClause(before) && !IsIdentityClause(now)) {
        // The identity has to go first, because PostgreSQL accepts no default on an identity
        // column.
        column(QStringLiteral(" DROP IDENTITY"));
        if (!now.isEmpty()) column(QStringLiteral(" SET DEFAULT ") + now);
      } else if (IsIdentityClause(before) && IsIdentityClause(now)) {
        // The kind is compared apart from the sequence options. From GENERATED ALWAYS AS IDENTITY
        // to GENERATED BY DEFAULT AS IDENTITY, always is false and the old text has the word, so
        // SET GENERATED BY DEFAULT is written.
        const bool always = now.contains(QStringLiteral(" ALWAYS "), Qt::CaseInsensitive);
        if (always != before.contains(QStringLiteral(" ALWAYS "), Qt::CaseInsensitive))
          column(always ? QStringLiteral(" SET GENERATED ALWAYS")
                        : QStringLiteral(" SET GENERATED BY DEFAULT"));
        // Only options that differ are written, joined into one action; equal lists give no
        // statement.
        const QStringList changes =
            IdentityOptionChanges(IdentityOptions(before), IdentityOptions(now));
        if (!changes.isEmpty()) column(u' ' + changes.join(u' '));
      } else if (IsIdentityClause(now) && before.isEmpty())
        column(QStringLiteral(" ADD ") + now.trimmed());
      else if (IsComputedClause(before)) {
        // What ALTER cannot state makes the table anew (IsRecreate).
        const QString change = ComputedColumnChange(before, now, ServerVersion(), HasChecks());
        if (!change.isEmpty()) column(change);
      } else if (now.isEmpty())
        column(QStringLiteral(" DROP DEFAULT "));
      else
        column(QStringLiteral(" SET DEFAULT ") + now);
    }
  }

  // New columns and the storage page share one ALTER TABLE, so the page gets the list before the
  // test for an empty one.
  QStringList actions;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    if (name.isEmpty() || LoadPosition(row) > 0) continue;
    QString action = QStringLiteral("ADD COLUMN ") + Quote(name).leftJustified(kNameWidth) + u' ' +
                     ColumnTypeText(grdColumn->Cells(colType, row),
                                    grdColumn->Cells(colLength, row), UseLowerName());
    const QString dflt = grdColumn->Cells(colDefault, row);
    // A generated or identity clause follows the type directly, while a plain value needs the
    // keyword: 0 becomes DEFAULT 0.
    if (!dflt.isEmpty())
      action +=
          (IsGeneratedClause(dflt) ? QStringLiteral(" ") : QStringLiteral(" DEFAULT ")) + dflt;
    if (grdColumn->Cells(colNotNull, row) == u"1") action += QStringLiteral(" NOT NULL");
    actions << action;
  }
  fraStorage->GetSourceAlterN(actions);
  if (!actions.isEmpty()) {
    Lines << head;
    // The comma goes after each action but the last: of three actions, the first two get one.
    for (qsizetype i = 0; i < actions.size(); ++i)
      Lines << actions[i] + (i + 1 < actions.size() ? QStringLiteral(",") : QString());
    Lines << kEnd;
  }

  // Renames wait until here because the ALTER COLUMN statements above still name the columns as
  // they were loaded.
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    if (name.isEmpty() || LoadPosition(row) == 0 || !grdColumn->IsChangedCell(colName, row))
      continue;
    Lines << head + QStringLiteral(" RENAME COLUMN ") + Quote(grdColumn->SaveCells(colName, row)) +
                 QStringLiteral(" TO ") + Quote(name)
          << kEnd;
  }

  fraStorage->GetSourceAlterV(Lines);
  fraStorage->GetSourceAlterP(Lines);

  // If every tick was removed, keys is empty and the earlier DROP CONSTRAINT stands alone. A
  // replaced key keeps its old name; a first key on the table orders is called PK_orders.
  if (keyChanged && !keys.isEmpty()) {
    const QString name = oldKey.isEmpty() ? QStringLiteral("PK_") + NameText() : oldKey;
    Lines << QStringLiteral("ALTER TABLE ") + prefix + QStringLiteral(" ADD CONSTRAINT ") +
                 Quote(name)
          << QStringLiteral("PRIMARY KEY (") + keys.join(QStringLiteral(", ")) +
                 QStringLiteral(") ")
          << kEnd;
  }

  if (txtComment->IsChanged())
    Lines << QStringLiteral("COMMENT ON TABLE ") + prefix + QStringLiteral(" IS ") +
                 QuoteLiteral(txtComment->text())
          << kEnd;
  // Columns are addressed by their current names, which exist on the server only after the
  // additions and renames above.
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    if (name.isEmpty() || !grdColumn->IsChangedCell(colComment, row)) continue;
    Lines << QStringLiteral("COMMENT ON COLUMN ") + prefix + u'.' + Quote(name) +
                 QStringLiteral(" IS ") + QuoteLiteral(grdColumn->Cells(colComment, row))
          << kEnd;
  }
}

// Without CASCADE the server refuses the drop while other objects, such as views or foreign keys,
// depend on the table; with it they lose that dependency by being dropped too.
void TfrmTable::GetSourceDrop(QStringList& Lines, bool Cascade) const {
  Lines << QStringLiteral("DROP TABLE ") + Quote(SchemaText()) + u'.' + Quote(NameText()) +
               (Cascade ? QStringLiteral(" CASCADE") : QString())
        << kEnd;
}

// ---- ALTER or re-create ----

bool TfrmTable::HasChecks() const {
  // Looks at the constraints as read, where the type letter c marks a check.
  for (const TTableConstraintFacts& c : FFacts.Constraints)
    if (c.Type == u'c') return true;
  return false;
}

// Decides between the full CREATE text and ALTER statements: true where ALTER cannot reach the
// edited state, and also where a complete text is wanted anyway, as for a new table or a script.
bool TfrmTable::IsRecreate() const {
  if (IsNew() || SourceMode == smText || SourceActive() || fraStorage->IsCreate()) return true;
  if (!grdColumn->IsChanged()) return false;
  // A computed column changes in place only as far as the server can change it.
  for (int row = 1; row <= LastDataRow(); ++row)
    if (LoadPosition(row) > 0 && grdColumn->IsChangedCell(colDefault, row) &&
        NeedsNewTable(grdColumn->SaveCells(colDefault, row), grdColumn->Cells(colDefault, row),
                      ServerVersion(), HasChecks()))
      return true;
  // Loaded rows must still appear as 1, 2, 3 in this order, since the server cannot move a column.
  // With the third dragged to the top, row 1 has position 3 where 1 is expected. An added column
  // passes only on the last data row, because ADD COLUMN appends.
  int expected = 1;
  for (int row = 1; row <= LastDataRow(); ++row) {
    const int position = LoadPosition(row);
    // A row without a name is no column: it neither moves nor adds one.
    if (position == 0 && grdColumn->Cells(colName, row).isEmpty()) continue;
    if (position > 0) {
      if (position != expected) return true;  // a moved column
      ++expected;
    } else if (row != LastDataRow()) {
      return true;  // a column inserted before others
    }
  }
  // Catches columns missing from the end, which leave no gap in the sequence. Five saved rows
  // stand for three columns; with the third removed, expected ends at 3, and 2 < 3 gives true. A
  // column missing from the middle was already found in the loop.
  return expected - 1 < grdColumn->SaveRowCount() - 2;  // a column was removed
}
