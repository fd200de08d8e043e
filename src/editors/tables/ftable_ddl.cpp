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

const QString kEnd = QStringLiteral(";");
constexpr int kNameWidth = 31;

// Switches the name fields to the copy's names while the text is built, and back however it ends;
// the switch is no edit of the user's.
class TCopyNames {
 public:
  TCopyNames(TqoComboBox* Schema, TqoStrEdit* Name, const QString& CopySchema,
             const QString& CopyTable)
      : schema_(Schema), name_(Name) {
    active_ = !CopySchema.isEmpty() && !CopyTable.isEmpty();
    if (!active_) return;
    oldSchema_ = schema_->currentText();
    oldName_ = name_->text();
    Set(CopySchema, CopyTable);
  }
  ~TCopyNames() {
    if (active_) Set(oldSchema_, oldName_);
  }
  bool Active() const { return active_; }

 private:
  void Set(const QString& s, const QString& n) {
    const QSignalBlocker b1(schema_);
    const QSignalBlocker b2(name_);
    schema_->setEditText(s);
    name_->setText(n);
  }
  TqoComboBox* schema_;
  TqoStrEdit* name_;
  bool active_ = false;
  QString oldSchema_, oldName_;
};

}  // namespace

bool IsGeneratedClause(const QString& Default) {
  return Default.trimmed().startsWith(QStringLiteral("GENERATED "), Qt::CaseInsensitive);
}

bool IsIdentityClause(const QString& Default) {
  return IsGeneratedClause(Default) &&
         Default.contains(QStringLiteral(" AS IDENTITY"), Qt::CaseInsensitive);
}

QString DefaultSequenceName(const QString& Table, const QString& Column) {
  // What the server chooses when it fits; a longer name is cut by rules of its own, so it is
  // always stated then.
  const QString name = Table + u'_' + Column + QStringLiteral("_seq");
  return name.toUtf8().size() <= 63 ? name : QString();
}

QString ColumnTypeText(const QString& Type, const QString& Length, bool UseLowerName) {
  const QString quoted = QuoteNameList(Type, false, QStringLiteral("."), UseLowerName);
  const QString size = Length.isEmpty() ? QString() : u'(' + Length + u')';
  if (quoted.endsWith(QStringLiteral("[]"))) return quoted.chopped(2) + size + QStringLiteral("[]");
  return quoted + size;
}

QString BackupTableName(const QString& Table, const QDateTime& Now) {
  return Table.left(19) + u'_' + Now.toString(QStringLiteral("MMddHHmmss"));
}

// ---- CREATE ----

bool TfrmTable::StorageClauses() const {
  // A re-creation keeps what the table has, whatever the display options say.
  if (FRecreating) return true;
  const bool outer = SourceMode == smText || AppOption.ShowStorageSource;
  const bool inner = SourceMode == smShow || (SourceMode == smText && ScriptOption.Storage);
  return outer && inner;
}

QStringList TfrmTable::TableOptions() const {
  QStringList options = FFacts.Options;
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
  options.removeIf([](const QString& option) {
    const QString name = StorageOptionName(option);
    return name.startsWith(QStringLiteral("autovacuum_")) ||
           name.startsWith(QStringLiteral("toast.autovacuum_"));
  });
  if (!fraStorage->chkAutoVacuum->isChecked()) return options;
  if (fraStorage->chkEnabled->isChecked()) options << QStringLiteral("autovacuum_enabled=true");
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
  return FFacts.OwnTablespace;
}

void TfrmTable::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  const TCopyNames copy(cmbSchema, txtName, CopySchema, CopyTable);
  const bool temporary = IsTemporary();
  const QString prefix = temporary ? QString() : GetSchemaPrefix(SchemaText(), DefaultSchema());
  const QString table = Quote(NameText());
  const QString qualified = prefix + table;
  const bool storage = StorageClauses();
  // Statements that need the table: they follow its CREATE statement.
  QStringList after;

  // The parents in the table's order (the order of its inherited columns), unless the user
  // changed them on the storage page, which lists them by name.
  QStringList parents;
  if (!IsPartition() && !IsNew() && !fraStorage->grdPartition->IsChanged()) {
    for (qsizetype i = 0; i < FFacts.Parents.size(); ++i)
      parents << GetSchemaPrefix(FFacts.ParentSchemas[i], DefaultSchema()) +
                     Quote(FFacts.Parents[i]);
  } else if (!IsPartition()) {
    for (int row = 1; row < fraStorage->grdPartition->RowCount(); ++row) {
      const QString cell = fraStorage->grdPartition->Cells(0, row);
      if (!cell.isEmpty()) parents << QuoteQualifiedName(cell);
    }
  }

  // A sequence owned by a column comes before the table whose default takes its numbers, unless
  // it is there already (its own script may have come first); the column owns it again after.
  if (!copy.Active() && !temporary) {
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
      const QString name = grdColumn->Cells(colName, row);
      const TTableColumnFacts* facts = ColumnFacts(row);
      if (name.isEmpty() || !facts || facts->SequenceKind != u'a') continue;
      const QString sequence =
          GetSchemaPrefix(facts->Sequence.Schema, DefaultSchema()) + Quote(facts->Sequence.Name);
      Lines << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence;
      for (const QString& option : facts->Sequence.AllOptions())
        Lines << QStringLiteral("    ") + option;
      Lines << kEnd;
      after << QStringLiteral("ALTER SEQUENCE ") + sequence + QStringLiteral(" OWNED BY ") +
                   qualified + u'.' + Quote(name)
            << kEnd;
    }
  }

  // The constraints of the table's own (an inherited one comes with its parent); those not
  // validated yet are added after the table, as they are.
  const bool inherits = !parents.isEmpty() || IsPartition();
  const auto own = [&](const QString& name) {
    const TTableConstraintFacts* facts = FFacts.Constraint(name);
    return !inherits || !facts || facts->Local;
  };
  const auto validated = [&](const QString& name) {
    const TTableConstraintFacts* facts = FFacts.Constraint(name);
    return copy.Active() || !facts || facts->Validated;
  };
  const auto addLater = [&](const QString& name, const QString& definition) {
    after << QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ADD CONSTRAINT ") +
                 Quote(name) + u' ' + definition
          << kEnd;
  };
  const auto checkText = [&](const QString& name, const QString& expression) {
    const TTableConstraintFacts* facts = FFacts.Constraint(name);
    return QStringLiteral("CHECK ( ") + expression + QStringLiteral(" ) ") +
           (facts && facts->NoInherit ? QStringLiteral("NO INHERIT ") : QString());
  };

  QStringList elements;  // column and constraint lines, each without its comma
  const bool typed = !FFacts.OfType.isEmpty() && !IsPartition();
  for (int row = 1; row < grdColumn->RowCount() && !IsPartition(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    if (name.isEmpty()) continue;
    const QString quoted = Quote(name);
    const QString dflt = grdColumn->Cells(colDefault, row);
    const bool notNull = grdColumn->Cells(colNotNull, row) == u"1";
    const TTableColumnFacts* facts = ColumnFacts(row);
    if (facts && !facts->Local && !parents.isEmpty()) {
      // A column the table takes from its parents: only what differs from them is its own.
      const QString column = QStringLiteral("ALTER TABLE ONLY ") + qualified +
                             QStringLiteral(" ALTER COLUMN ") + quoted;
      if (notNull && !facts->ParentNotNull)
        after << column + QStringLiteral(" SET NOT NULL") << kEnd;
      if (!dflt.isEmpty() && dflt != facts->ParentDefault && !IsGeneratedClause(dflt))
        after << column + QStringLiteral(" SET DEFAULT ") + dflt << kEnd;
      continue;
    }
    QString line = QStringLiteral("    ") + quoted;
    if (typed && facts) {
      // A column of the table's type: only its options are the table's.
      QString options;
      if (!dflt.isEmpty()) options += QStringLiteral(" DEFAULT ") + dflt;
      if (notNull) options += QStringLiteral(" NOT NULL");
      if (!options.isEmpty()) elements << line + QStringLiteral(" WITH OPTIONS") + options;
      continue;
    }
    line += QString(qMax(0, kNameWidth - GetDisplayLength(quoted)), u' ') + u' ' +
            ColumnTypeText(grdColumn->Cells(colType, row), grdColumn->Cells(colLength, row),
                           UseLowerName());
    // The collation stays with the type it was read with.
    if (facts && !facts->Collation.isEmpty() && !ColumnChanged(colType, row))
      line += QStringLiteral(" COLLATE ") + facts->Collation;
    if (!dflt.isEmpty()) {
      QString clause = dflt;
      // An identity column keeps the name of its sequence where the server would choose another.
      if (IsIdentityClause(dflt) && facts && facts->SequenceKind == u'i' && !copy.Active() &&
          !ColumnChanged(colDefault, row) &&
          facts->Sequence.Name != DefaultSequenceName(NameText(), name))
        clause =
            IdentityClause(dflt.contains(QStringLiteral("ALWAYS")),
                           QStringList{QStringLiteral("SEQUENCE NAME ") +
                                       GetSchemaPrefix(facts->Sequence.Schema, DefaultSchema()) +
                                       Quote(facts->Sequence.Name)} +
                               IdentityOptions(dflt));
      line +=
          (IsGeneratedClause(clause) ? QStringLiteral(" ") : QStringLiteral(" DEFAULT ")) + clause;
    }
    if (notNull) line += QStringLiteral(" NOT NULL");
    elements << line;
  }

  // The key, in the order of its columns as the table has it, then the newly marked columns in
  // grid order; it takes the name of the table's key constraint, or one after the table when it
  // has none. A copy that does not keep the constraint names names its key after itself.
  const QString keyName = copy.Active() && !CopyIndex ? QString() : PrimaryKeyName();
  QStringList keys;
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
  for (int row : keyRows) keys << Quote(grdColumn->Cells(colName, row));
  if (!keys.isEmpty() && !IsPartition() && own(PrimaryKeyName())) {
    QString line = QStringLiteral("    CONSTRAINT ") +
                   Quote(keyName.isEmpty() ? QStringLiteral("PK_") + NameText() : keyName) +
                   QStringLiteral(" PRIMARY KEY ") + QStringLiteral(" (") +
                   keys.join(QStringLiteral(", ")) + QStringLiteral(") ");
    // What the key's definition holds besides its columns, while they are those it was read
    // with: INCLUDE, the index's storage and DEFERRABLE.
    const TTableConstraintFacts* facts = FFacts.Constraint(PrimaryKeyName());
    bool unchanged = facts != nullptr;
    for (int row = 1; row < grdColumn->RowCount() && unchanged; ++row)
      unchanged = LoadPosition(row) > 0 ? !ColumnChanged(colPrimary, row)
                                        : grdColumn->Cells(colPrimary, row) != u"1";
    TConstraintParts parts;
    if (unchanged) {
      parts = SplitConstraintDefinition(facts->Definition.mid(12));
      const qsizetype close = parts.Head.indexOf(u')');
      parts.Head = close < 0 ? QString() : parts.Head.mid(close + 1).trimmed();
    }
    QString space;
    if (storage) {
      if (SourceMode == smShow && (IsNew() || fraStorage->cmbTBS->IsChanged()))
        space = fraStorage->cmbTBS->currentText();
      else if (unchanged)
        space = facts->IndexTablespace;
    }
    const QString rest =
        JoinConstraintDefinition(parts, unchanged && storage ? facts->IndexOptions : QStringList(),
                                 space.isEmpty() ? QString() : Quote(space))
            .trimmed();
    elements << line + rest;
  }

  int unique = 0;
  for (TqoTreeNode* node : TreeEntries(ot::Constraint)) {
    const QString kind = node->SubItems().value(0);
    const QString definition = node->SubItems().value(1);
    const QString name = Quote(node->Text());
    if (kind == u"PRIMARY KEY") continue;
    if (copy.Active() && kind != u"UNIQUE") continue;
    if (!own(node->Text())) continue;
    const TTableConstraintFacts* facts = FFacts.Constraint(node->Text());
    if (kind == u"UNIQUE") {
      ++unique;
      const QString constraint =
          copy.Active() && !CopyIndex
              ? Quote(QStringLiteral("UK_") + CopyTable + QString::number(unique))
              : name;
      TConstraintParts parts = SplitConstraintDefinition(definition);
      const QString attributes = parts.Attributes;
      parts.Attributes.clear();
      elements << QStringLiteral("    CONSTRAINT ") + constraint + QStringLiteral(" UNIQUE ") +
                      JoinConstraintDefinition(
                          parts, storage && facts ? facts->IndexOptions : QStringList(), QString());
      // "USING INDEX" stands only before the storage clause it introduces.
      if (storage && facts && !facts->IndexTablespace.isEmpty())
        elements.last() += QStringLiteral("\n    USING INDEX\n        TABLESPACE ") +
                           Quote(facts->IndexTablespace);
      if (!attributes.isEmpty()) elements.last() += u' ' + attributes;
    } else if (kind == u"FOREIGN KEY") {
      if (validated(node->Text()))
        elements << QStringLiteral("    CONSTRAINT ") + name + QStringLiteral(" FOREIGN KEY ") +
                        definition;
      else
        addLater(node->Text(), QStringLiteral("FOREIGN KEY ") + definition);
    } else if (kind == u"EXCLUDE") {
      const QString space = storage && facts ? facts->IndexTablespace : QString();
      elements << QStringLiteral("    CONSTRAINT ") + name + u' ' + QStringLiteral("EXCLUDE") +
                      QStringLiteral(" USING ") +
                      JoinConstraintDefinition(SplitConstraintDefinition(definition), {},
                                               space.isEmpty() ? QString() : Quote(space));
    } else if (kind == u"CHECK") {
      if (validated(node->Text()))
        elements << QStringLiteral("    CONSTRAINT ") + name + u' ' +
                        checkText(node->Text(), definition);
      else
        addLater(node->Text(), checkText(node->Text(), definition) + QStringLiteral("NOT VALID"));
    }
  }
  // The checks the tree does not show are part of the table all the same.
  if (!copy.Active())
    for (const auto& [name, expression] : FHiddenChecks) {
      if (!own(name)) continue;
      if (validated(name))
        elements << QStringLiteral("    CONSTRAINT ") + Quote(name) + u' ' +
                        checkText(name, expression);
      else
        addLater(name, checkText(name, expression) + QStringLiteral("NOT VALID"));
    }

  if (IsPartition()) {
    // A partition takes its columns from its parent; its own constraints stand in parentheses.
    Lines << QStringLiteral("CREATE TABLE ") + qualified + QStringLiteral(" PARTITION OF ") +
                 FPartitionOf;
    if (!elements.isEmpty())
      Lines << QStringLiteral("(") << elements.join(QStringLiteral(",\n")).split(u'\n')
            << QStringLiteral(")");
    Lines << FPartitionBound;
  } else {
    QString header =
        temporary
            ? QStringLiteral("CREATE TEMPORARY TABLE ") + table
            : QStringLiteral("CREATE") +
                  (fraStorage->chkLog->isChecked() ? QString() : QStringLiteral(" UNLOGGED")) +
                  QStringLiteral(" TABLE ") + qualified;
    if (typed)
      header += QStringLiteral(" OF ") + GetSchemaPrefix(FFacts.OfTypeSchema, DefaultSchema()) +
                Quote(FFacts.OfType);
    Lines << header;
    // A typed table's list of column options may be left out; a table's list may be empty.
    if (!typed || !elements.isEmpty()) {
      Lines << QStringLiteral("(");
      for (qsizetype i = 0; i < elements.size(); ++i)
        Lines << (elements[i] + (i + 1 < elements.size() ? QStringLiteral(",") : QString()))
                     .split(u'\n');
      Lines << QStringLiteral(")");
    }
  }
  if (IsPartitioned() && !FPartitionKey.isEmpty())
    Lines << QStringLiteral("PARTITION BY ") + FPartitionKey;
  if (!parents.isEmpty())
    Lines << QStringLiteral("INHERITS (") + parents.join(QStringLiteral(", ")) + u')';
  if (storage) Lines << StorageOptionClause(TableOptions());
  if ((SourceMode == smText || AppOption.ShowStorageSource) &&
      fraStorage->pagStorage->currentWidget() == fraStorage->tabTemporary) {
    if (fraStorage->rdoTransaction->isChecked())
      Lines << QStringLiteral("ON COMMIT DELETE ROWS");
    else if (fraStorage->rdoSession->isChecked())
      Lines << QStringLiteral("ON COMMIT PRESERVE ROWS");
  }
  const QString space = TableTablespace();
  if (storage && !space.isEmpty() && !temporary)
    Lines << QStringLiteral("TABLESPACE ") + Quote(space);
  Lines << kEnd;
  Lines << after;

  if (!txtComment->text().isEmpty())
    Lines << QStringLiteral("COMMENT ON TABLE ") + qualified + QStringLiteral(" IS ") +
                 QuoteLiteral(txtComment->text())
          << kEnd;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    const QString comment = grdColumn->Cells(colComment, row);
    if (name.isEmpty() || comment.isEmpty()) continue;
    Lines << QStringLiteral("COMMENT ON COLUMN ") + qualified + u'.' + Quote(name) +
                 QStringLiteral(" IS ") + QuoteLiteral(comment)
          << kEnd;
  }
  // The comments of the constraints this text makes.
  if (!copy.Active())
    for (const TTableConstraintFacts& facts : FFacts.Constraints) {
      if (facts.Comment.isEmpty() || !own(facts.Name)) continue;
      if (facts.Type == u'p' && keys.isEmpty()) continue;
      Lines << QStringLiteral("COMMENT ON CONSTRAINT ") + Quote(facts.Name) +
                   QStringLiteral(" ON ") + qualified + QStringLiteral(" IS ") +
                   QuoteLiteral(facts.Comment)
            << kEnd;
    }
}

// ---- ALTER ----

void TfrmTable::GetSourceAlter(QStringList& Lines) {
  const TWaitCursor wait;
  const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
  const QString head = QStringLiteral("ALTER TABLE ") + qualified;
  const QString prefix = GetSchemaPrefix(SchemaText()) + Quote(NameText());
  const auto padded = [this](int row) {
    return Quote(grdColumn->SaveCells(colName, row)).leftJustified(kNameWidth);
  };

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
  if (keyChanged && !oldKey.isEmpty())
    Lines << QStringLiteral("ALTER TABLE ") + prefix + QStringLiteral(" DROP CONSTRAINT ") +
                 Quote(oldKey)
          << kEnd;

  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    if (grdColumn->Cells(colName, row).isEmpty() || LoadPosition(row) == 0) continue;
    const auto column = [&](const QString& action) {
      Lines << head << QStringLiteral("    ALTER COLUMN ") + padded(row) + action << kEnd;
    };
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
        column(QStringLiteral(" DROP IDENTITY"));
        if (!now.isEmpty()) column(QStringLiteral(" SET DEFAULT ") + now);
      } else if (IsIdentityClause(before) && IsIdentityClause(now)) {
        const bool always = now.contains(QStringLiteral(" ALWAYS "), Qt::CaseInsensitive);
        if (always != before.contains(QStringLiteral(" ALWAYS "), Qt::CaseInsensitive))
          column(always ? QStringLiteral(" SET GENERATED ALWAYS")
                        : QStringLiteral(" SET GENERATED BY DEFAULT"));
        const QStringList changes =
            IdentityOptionChanges(IdentityOptions(before), IdentityOptions(now));
        if (!changes.isEmpty()) column(u' ' + changes.join(u' '));
      } else if (IsIdentityClause(now) && before.isEmpty())
        column(QStringLiteral(" ADD ") + now.trimmed());
      else if (IsGeneratedClause(before) && now.isEmpty())
        column(QStringLiteral(" DROP EXPRESSION"));
      else if (now.isEmpty())
        column(QStringLiteral(" DROP DEFAULT "));
      else
        column(QStringLiteral(" SET DEFAULT ") + now);
    }
  }

  QStringList actions;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    if (name.isEmpty() || LoadPosition(row) > 0) continue;
    QString action = QStringLiteral("ADD COLUMN ") + Quote(name).leftJustified(kNameWidth) + u' ' +
                     ColumnTypeText(grdColumn->Cells(colType, row),
                                    grdColumn->Cells(colLength, row), UseLowerName());
    const QString dflt = grdColumn->Cells(colDefault, row);
    if (!dflt.isEmpty())
      action +=
          (IsGeneratedClause(dflt) ? QStringLiteral(" ") : QStringLiteral(" DEFAULT ")) + dflt;
    if (grdColumn->Cells(colNotNull, row) == u"1") action += QStringLiteral(" NOT NULL");
    actions << action;
  }
  fraStorage->GetSourceAlterN(actions);
  if (!actions.isEmpty()) {
    Lines << head;
    for (qsizetype i = 0; i < actions.size(); ++i)
      Lines << actions[i] + (i + 1 < actions.size() ? QStringLiteral(",") : QString());
    Lines << kEnd;
  }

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
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    if (name.isEmpty() || !grdColumn->IsChangedCell(colComment, row)) continue;
    Lines << QStringLiteral("COMMENT ON COLUMN ") + prefix + u'.' + Quote(name) +
                 QStringLiteral(" IS ") + QuoteLiteral(grdColumn->Cells(colComment, row))
          << kEnd;
  }
}

void TfrmTable::GetSourceDrop(QStringList& Lines, bool Cascade) const {
  Lines << QStringLiteral("DROP TABLE ") + Quote(SchemaText()) + u'.' + Quote(NameText()) +
               (Cascade ? QStringLiteral(" CASCADE") : QString())
        << kEnd;
}

// ---- ALTER or re-create ----

bool TfrmTable::IsRecreate() const {
  if (IsNew() || SourceMode == smText || SourceActive() || fraStorage->IsCreate()) return true;
  if (!grdColumn->IsChanged()) return false;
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
  return expected - 1 < grdColumn->SaveRowCount() - 2;  // a column was removed
}
