// The table editor's catalog reads and its column grid.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "editors/tables/ftable_text.h"
#include "frames/fmemo.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "frames/rpartition.h"
#include "frames/rstorage.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGroupBox>

// ---- Queries ----

void TfrmTable::InitQueries() {
  qryConstRef->SQL.SetText(TableConstRefSQL());
  qryPolicy->SQL.SetText(TablePolicySQL());
}

void TfrmTable::ReadFacts() {
  const QHash<QString, TTableFacts> facts = ReadTableFacts(
      *qryTable, ServerVersion(), SchemaText(), {NameText()}, ConnectionParam("Database"));
  if (!facts.contains(NameText())) DefinitionNotFound();
  FFacts = facts.value(NameText());
  FPrimary = FFacts.KeyColumns;
}

// ---- Rows of the grid ----

int TfrmTable::LoadPosition(int Row) const {
  return int(reinterpret_cast<intptr_t>(grdColumn->Objects(colName, Row)));
}

void TfrmTable::SetLoadPosition(int Row, int Position) {
  grdColumn->SetObjects(colName, Row, reinterpret_cast<void*>(intptr_t(Position)));
}

QString TfrmTable::LoadedCell(int Col, int Row) const {
  const int position = LoadPosition(Row);
  return position > 0 ? grdColumn->SaveCells(Col, position) : QString();
}

bool TfrmTable::ColumnChanged(int Col, int Row) const {
  return LoadPosition(Row) <= 0 || grdColumn->Cells(Col, Row) != LoadedCell(Col, Row);
}

const TTableColumnFacts* TfrmTable::ColumnFacts(int Row) const {
  const int position = LoadPosition(Row);
  if (position <= 0 || position > FAttNums.size()) return nullptr;
  return FFacts.ColumnByNumber(FAttNums[position - 1]);
}

QString TfrmTable::Quote(const QString& Name) const {
  return QuoteTableName(Name, UseLowerName());
}

int TfrmTable::LastDataRow() const {
  return grdColumn->RowCount() - 2;
}

bool TfrmTable::IsTemporary() const {
  return fraStorage->GetStorageType() == ptTemp;
}

// ---- Loading ----

void TfrmTable::ShowDefine() {
  if (FClosing) return;
  const TWaitCursor wait;
  struct TEnd {
    TfrmTable* form;
    ~TEnd() {
      for (TFDQuery* q : {form->qryTable, form->qryWork}) RunGuarded([q] { q->Close(); });
      form->SetModified(false);
    }
  } end{this};

  if (!fraStorage->IsInit) fraStorage->Init(SchemaText(), NameText());
  if (ServerVersion() < 90500 || IsNew())
    SetPageVisible(tabPolicy, false);
  else
    SetPageVisible(tabPolicy, true);

  if (!IsNew()) {
    ReadFacts();
    ShowTable();
    ShowColumns();
    RebuildDataConditions();
  } else {
    FFacts = TTableFacts();
    FAttNums.clear();
    FPrimary.clear();
  }
  FillConstTree();
  if (SourceMode != smText) FitColumnWidths();
  grdColumn->Save();
  txtComment->Save();
  fraStorage->Save();
  chkPolicy->Save();

  if (SourceActive() || SourceMode == smText) {
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (SourceMode == smText) return;
  if (ActivePage() == tabGrant)
    fraGrant->ShowData(SchemaText(), NameText(), -1, QString(), QString());
  if (ActivePage() == tabCross) fraCross->ShowData(SchemaText(), NameText(), QString(), QString());
  if (ActivePage() == tabPartition) fraPartition->prcShowData(SchemaText(), NameText());
  if (ActivePage() == tabPolicy) ShowPolicy();
}

void TfrmTable::ShowTable() {
  // Only the table's own description is its comment; a first description of a column is not.
  {
    const QSignalBlocker block(txtComment);
    txtComment->clear();
    txtComment->setText(FFacts.Comment);
  }
  // A table without a tablespace of its own shows the database's default.
  fraStorage->cmbTBS->setEditText(FFacts.Tablespace.isEmpty() ? FFacts.DefaultTablespace
                                                              : FFacts.Tablespace);
  fraStorage->grpOnCommit->setVisible(FFacts.Persistence == u't');
  TRadioGroup* target = fraStorage->rdoVacuumTarget;
  if (FFacts.HasToast) {
    if (target->Count() == 1) target->AddItem(QStringLiteral("トーストテーブル"));
  } else if (target->Count() == 2) {
    target->DeleteItem(1);
    target->SetItemIndex(0);
  }
  FRelKind = FFacts.Kind;
  SetToastReadOnly(FFacts.Kind == u't');
  fraStorage->ShowDefine();
}

void TfrmTable::ShowColumns() {
  grdColumn->Clear();
  grdColumn->FocusCell(colName, 1, true);
  FAttNums.clear();
  int row = 1;
  for (const TTableColumnFacts& column : FFacts.Columns) {
    if (grdColumn->RowCount() <= row) grdColumn->SetRowCount(row + 1);
    grdColumn->SetCells(colPrimary, row, column.Key ? QStringLiteral("1") : QString());
    grdColumn->SetCells(colName, row, column.Name);
    grdColumn->SetCells(colType, row, column.Type);
    grdColumn->SetCells(colLength, row, column.Length);
    grdColumn->SetCells(colNotNull, row, column.NotNull ? QStringLiteral("1") : QString());
    grdColumn->SetCells(colDefault, row, column.Default);
    grdColumn->SetCells(colComment, row, column.Comment);
    FAttNums << column.AttNum;
    SetLoadPosition(row, row);
    ++row;
  }
  grdColumn->SetRowCount(row + 1);
  for (int c = 0; c < colColumnCount; ++c) {
    grdColumn->SetCells(c, row, QString());
    grdColumn->SetObjects(c, row, nullptr);
  }
}

// ---- Editing the grid ----

void TfrmTable::grdColumnSelectCell(int ACol, int ARow, bool& CanSelect) {
  Q_UNUSED(CanSelect);
  bool editable = true;
  switch (ACol) {
    case colPrimary:
    case colNotNull:
      editable = false;
      break;
    case colType:
      editable = !grdColumn->Cells(colName, ARow).isEmpty();
      break;
    case colLength:
      editable = LengthTypeNames.contains(grdColumn->Cells(colType, ARow).toLower());
      break;
    default:
      break;
  }
  TGridOptions options = grdColumn->Options();
  if (editable)
    options += goEditing;
  else
    options -= goEditing;
  grdColumn->SetOptions(options);
  QMetaObject::invokeMethod(
      this, [this] { RunGuarded([this] { UpdateActions(); }); }, Qt::QueuedConnection);
}

void TfrmTable::grdColumnSetEditText(int ACol, int ARow, const QString& Value) {
  if (ACol == colPrimary && Value == u"1")
    grdColumn->SetCells(colNotNull, ARow, QStringLiteral("1"));
  if (ACol == colType && !LengthTypeNames.contains(Value.toLower()))
    grdColumn->SetCells(colLength, ARow, QString());
  // A key column stays NOT NULL.
  if (ACol == colNotNull && Value != u"1" && grdColumn->Cells(colPrimary, ARow) == u"1")
    grdColumn->SetCells(colNotNull, ARow, QStringLiteral("1"));
  if (!Value.isEmpty() && ARow == grdColumn->RowCount() - 1) {
    SetLoadPosition(ARow, 0);
    grdColumn->InsertRow(grdColumn->RowCount());
  }
  if (Modified() || grdColumn->IsChangedCell(ACol, ARow)) OnChange();
}

void TfrmTable::grdColumnGetPickListitems(int ACol, int ARow, QStringList& Items) {
  Q_UNUSED(ARow);
  if (ACol != colType) return;
  if (FDataType.isEmpty()) Connection()->GetDataType(FDataType, ObjType());
  Items = FDataType;
}

void TfrmTable::grdColumnEditButtonClick() {
  const int col = grdColumn->Col();
  const int row = grdColumn->Row();
  if (col != colDefault && col != colComment) return;
  QString text = grdColumn->Cells(col, row);
  bool isNull = false;
  if (TfrmMemo::ShowWindow(text, isNull, false, false) != 1) return;
  if (text == grdColumn->Cells(col, row)) return;
  grdColumn->SetEditText(col, row, text);
  grdColumn->InvalidateEditor();
}

void TfrmTable::btnColInsertClick() {
  const int row = qMax(1, grdColumn->Row());
  grdColumn->InsertRow(row);
  SetLoadPosition(row, 0);
  grdColumn->FocusCell(colName, row, true);
  UpdateActions();
}

void TfrmTable::btnColDeleteClick() {
  const int row = grdColumn->Row();
  if (row < 1) return;
  if (row != grdColumn->RowCount() - 1) grdColumn->DeleteRow(row);
  OnChange();
  const int current = grdColumn->Row();
  if (current == grdColumn->RowCount() - 1) {
    for (int c = 0; c < colColumnCount; ++c) {
      grdColumn->SetCells(c, current, QString());
      grdColumn->SetObjects(c, current, nullptr);
    }
  }
  grdColumn->InvalidateEditor();
  UpdateActions();
}

void TfrmTable::actColUpExecute() {
  const int row = grdColumn->Row();
  if (row <= 1 || row > LastDataRow()) return;
  grdColumn->MoveRow(row, row - 1);
  grdColumn->FocusCell(grdColumn->Col(), row - 1, true);
  OnChange();
}

void TfrmTable::actColDownExecute() {
  const int row = grdColumn->Row();
  if (row < 1 || row >= LastDataRow()) return;
  grdColumn->MoveRow(row, row + 1);
  grdColumn->FocusCell(grdColumn->Col(), row + 1, true);
  OnChange();
}

void TfrmTable::CheckColumns() {
  bool named = false;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const bool hasName = !grdColumn->Cells(colName, row).isEmpty();
    if (!hasName) {
      const bool content = !grdColumn->Cells(colType, row).isEmpty() ||
                           !grdColumn->Cells(colLength, row).isEmpty() ||
                           grdColumn->Cells(colNotNull, row) == u"1" ||
                           !grdColumn->Cells(colDefault, row).isEmpty();
      if (content) {
        grdColumn->FocusCell(colName, row, true);
        Refuse(QStringLiteral("列の名前を指定して下さい。"), grdColumn);
      }
      continue;
    }
    named = true;
    if (grdColumn->Cells(colType, row).isEmpty()) {
      grdColumn->FocusCell(colType, row, true);
      Refuse(QStringLiteral("列の型を指定して下さい。"), grdColumn);
    }
  }
  if (!named) Refuse(QStringLiteral("項目列を１つ以上指定して下さい。"), grdColumn);
}
