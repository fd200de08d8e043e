// The table editor's DDL texts: the CREATE text (also the source page, print, file and script
// output), the ALTER statements of a change and the DROP of a re-creation.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "frames/rstorage.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/waitcursor.h"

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

// Appends a "," to the last line.
void EndWithComma(QStringList& Lines) {
  if (!Lines.isEmpty()) Lines.last() += u',';
}

}  // namespace

bool IsGeneratedClause(const QString& Default) {
  return Default.trimmed().startsWith(QStringLiteral("GENERATED "), Qt::CaseInsensitive);
}

bool IsIdentityClause(const QString& Default) {
  return IsGeneratedClause(Default) &&
         Default.trimmed().endsWith(QStringLiteral("AS IDENTITY"), Qt::CaseInsensitive);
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

void TfrmTable::GetSourceCreate(QStringList& Lines) {
  const TWaitCursor wait;
  // The names the editor was opened on: a copy reads its source's catalog entries by them.
  const QString sourceSchema = SchemaText();
  const QString sourceTable = NameText();
  const TCopyNames copy(cmbSchema, txtName, CopySchema, CopyTable);
  const bool temporary = IsTemporary();
  const QString prefix = temporary ? QString() : GetSchemaPrefix(SchemaText(), DefaultSchema());
  const QString table = Quote(NameText());

  if (IsPartition()) {
    // A partition takes its columns from its parent.
    Lines << QStringLiteral("CREATE TABLE ") + prefix + table + QStringLiteral(" PARTITION OF ") +
                 FPartitionOf
          << FPartitionBound;
  } else {
    if (temporary)
      Lines << QStringLiteral("CREATE TEMPORARY TABLE ") + table;
    else
      Lines << QStringLiteral("CREATE") +
                   (fraStorage->chkLog->isChecked() ? QString() : QStringLiteral(" UNLOGGED")) +
                   QStringLiteral(" TABLE ") + prefix + table;
    Lines << QStringLiteral("(");

    QStringList keys;
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
      const QString name = grdColumn->Cells(colName, row);
      if (name.isEmpty()) continue;
      const QString quoted = Quote(name);
      QString line = QStringLiteral("    ") + quoted +
                     QString(qMax(0, kNameWidth - GetDisplayLength(quoted)), u' ') + u' ' +
                     ColumnTypeText(grdColumn->Cells(colType, row),
                                    grdColumn->Cells(colLength, row), UseLowerName());
      const QString dflt = grdColumn->Cells(colDefault, row);
      if (!dflt.isEmpty())
        line +=
            (IsGeneratedClause(dflt) ? QStringLiteral(" ") : QStringLiteral(" DEFAULT ")) + dflt;
      if (grdColumn->Cells(colNotNull, row) == u"1") line += QStringLiteral(" NOT NULL");
      Lines << line + u',';
      if (grdColumn->Cells(colPrimary, row) == u"1") keys << quoted;
    }

    // The key takes the name of the table's key constraint; a table without one (a new table
    // among them) names it after itself, as a key added later is named. A copy that does not
    // keep the constraint names names its key after itself as well: the source's key name is
    // taken in the source's schema.
    if (!keys.isEmpty()) {
      QString name = copy.Active() && !CopyIndex ? QString() : PrimaryKeyName();
      if (name.isEmpty()) name = QStringLiteral("PK_") + NameText();
      QString line = QStringLiteral("    CONSTRAINT ") + Quote(name) +
                     QStringLiteral(" PRIMARY KEY ") + QStringLiteral(" (") +
                     keys.join(QStringLiteral(", ")) + QStringLiteral(") ");
      const QString space = fraStorage->cmbTBS->currentText();
      if (SourceMode == smShow && !space.isEmpty())
        line += QStringLiteral(" USING INDEX TABLESPACE ") + Quote(space);
      Lines << line + u',';
    }

    int unique = 0;
    for (TqoTreeNode* node : TreeEntries(ot::Constraint)) {
      const QString kind = node->SubItems().value(0);
      const QString definition = node->SubItems().value(1);
      const QString name = Quote(node->Text());
      if (kind == u"PRIMARY KEY") continue;
      if (copy.Active() && kind != u"UNIQUE") continue;
      if (kind == u"UNIQUE") {
        ++unique;
        const QString constraint =
            copy.Active() && !CopyIndex
                ? Quote(QStringLiteral("UK_") + CopyTable + QString::number(unique))
                : name;
        Lines << QStringLiteral("    CONSTRAINT ") + constraint + QStringLiteral(" UNIQUE ") +
                     definition;
        if (AppOption.ShowStorageSource || SourceMode == smText) {
          if (SourceMode == smShow || ScriptOption.Storage) {
            const QStringList storage = UniqueStorageLines(sourceSchema, sourceTable, node->Text());
            // "USING INDEX" stands only before the storage clause it introduces.
            if (!storage.isEmpty()) Lines << QStringLiteral("    USING INDEX") << storage;
          }
        }
        EndWithComma(Lines);
      } else if (kind == u"FOREIGN KEY") {
        Lines << QStringLiteral("    CONSTRAINT ") + name + QStringLiteral(" FOREIGN KEY ") +
                     definition + u',';
      } else if (kind == u"EXCLUDE") {
        Lines << QStringLiteral("    CONSTRAINT ") + name + u' ' + QStringLiteral("EXCLUDE") +
                     QStringLiteral(" USING ") + definition + u',';
      } else if (kind == u"CHECK") {
        Lines << QStringLiteral("    CONSTRAINT ") + name + u' ' + QStringLiteral("CHECK") +
                     QStringLiteral(" ( ") + definition + QStringLiteral(" ) ") + u',';
      }
    }
    // The checks the tree does not show are part of the table all the same.
    if (!copy.Active())
      for (const auto& [name, expression] : FHiddenChecks)
        Lines << QStringLiteral("    CONSTRAINT ") + Quote(name) + QStringLiteral(" CHECK ( ") +
                     expression + QStringLiteral(" ) ,");

    if (Lines.last().endsWith(u',')) Lines.last().chop(1);
    Lines << QStringLiteral(")");
    if (IsPartitioned() && !FPartitionKey.isEmpty())
      Lines << QStringLiteral("PARTITION BY ") + FPartitionKey;
  }

  QStringList storage;
  fraStorage->GetSourceCreate(storage);
  for (const QString& line : storage) {
    // A partition's parent is no parent of table inheritance.
    if (IsPartition() && line.startsWith(QStringLiteral("INHERITS ("))) continue;
    Lines << line;
  }
  Lines << kEnd;

  if (!txtComment->text().isEmpty())
    Lines << QStringLiteral("COMMENT ON TABLE ") + prefix + table + QStringLiteral(" IS ") +
                 QuoteLiteral(txtComment->text())
          << kEnd;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    const QString comment = grdColumn->Cells(colComment, row);
    if (name.isEmpty() || comment.isEmpty()) continue;
    Lines << QStringLiteral("COMMENT ON COLUMN ") + prefix + table + u'.' + Quote(name) +
                 QStringLiteral(" IS ") + QuoteLiteral(comment)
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
      if (IsIdentityClause(before) && now.isEmpty())
        column(QStringLiteral(" DROP IDENTITY"));
      else if (IsIdentityClause(before) && IsIdentityClause(now))
        column(QStringLiteral(" SET ") +
               now.trimmed().chopped(QStringLiteral(" AS IDENTITY").size()));
      else if (IsIdentityClause(now) && before.isEmpty())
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
