// The table editor's catalog reads and its column grid.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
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

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The text that cuts the n-th part out of a type's format_type text (the catalog query's own
// way of reading length, precision and scale).
QString FormatPart(const char* Start, const char* End) {
  // Takes the text after Start and before End. For numeric(10,2) the bracket is at 8, the comma at
  // 11 and the closing bracket at 13. From "(" to "," this is substr(f, 9, 10 - 8), which gives
  // 10; from "," to ")" it is substr(f, 12, 12 - 11), which gives 2.
  const QString f = QStringLiteral("format_type(DatTyp.oid, ColInf.atttypmod)");
  return QStringLiteral("(substr(") + f + QStringLiteral(",   (strpos(") + f +
         QStringLiteral(", '") + QLatin1String(Start) + QStringLiteral("') + 1),     ( (strpos(") +
         f + QStringLiteral(", '") + QLatin1String(End) +
         QStringLiteral("') - 1) -       (strpos(") + f + QStringLiteral(", '") +
         QLatin1String(Start) + QStringLiteral("')))))");
}

// The comma case has to come first: numeric(10,2) also contains a bracket, and the second case
// would cut "10,2" out of it. A type with a bracket but no comma, such as character varying(20),
// gives 20, and a type with neither gives NULL.
QString LengthCase() {
  const QString f = QStringLiteral("format_type(DatTyp.oid, ColInf.atttypmod)");
  return QStringLiteral("CASE WHEN (strpos(") + f +
         QStringLiteral(", '(') > 0)       AND (strpos(") + f +
         QStringLiteral(", ',') > 0) THEN ") + FormatPart("(", ",") +
         QStringLiteral(" WHEN (strpos(") + f + QStringLiteral(", '(') > 0) THEN ") +
         FormatPart("(", ")") + QStringLiteral(" END");
}

// Without a comma there is no ELSE to fall into, so the scale is NULL rather than 0.
QString ScaleCase() {
  const QString f = QStringLiteral("format_type(DatTyp.oid, ColInf.atttypmod)");
  return QStringLiteral("CASE WHEN (strpos(") + f +
         QStringLiteral(", '(') > 0)       AND (strpos(") + f +
         QStringLiteral(", ',') > 0) THEN ") + FormatPart(",", ")") + QStringLiteral(" END");
}

}  // namespace

// ---- Catalog statements ----

QString TableSQL(int ServerVersion) {
  // Partitioned tables (from 10) are edited here as well.
  return QStringLiteral("SELECT D.description, TS.spcname, D.objsubid, ") +
         (ServerVersion >= 90100
              ? QStringLiteral("C.relpersistence, ")
              : QStringLiteral("CASE WHEN C.relistemp THEN 't' ELSE '' END table_kind, ")) +
         QStringLiteral(
             "C.relisshared, C.reltoastrelid, C.relkind "
             "FROM pg_class C LEFT JOIN pg_namespace NS ON C.relnamespace = NS.oid "
             "LEFT JOIN pg_description D ON C.oid = D.objoid LEFT JOIN pg_tablespace TS ON "
             "C.reltablespace = TS.oid ") +
         (ServerVersion >= 100000 ? QStringLiteral("WHERE C.relkind IN ('r', 't', 'f', 'p') ")
                                  : QStringLiteral("WHERE C.relkind IN ('r', 't', 'f') ")) +
         QStringLiteral("AND NS.nspname = :SCHEMA AND C.relname = :TBLNAME ORDER BY D.objsubid");
}

QString TableColumnSQL(int ServerVersion) {
  // After the twelve columns of the grid: the attribute number (the primary key names its
  // columns by it) and the identity and generation kinds, whose columns have no default.
  const QString identity =
      ServerVersion >= 100000 ? QStringLiteral("ColInf.attidentity") : QStringLiteral("''::text");
  // On older servers an empty text takes the place of the missing catalog column, so that the
  // positions ReadColumns reads by stay the same for every version.
  const QString generated =
      ServerVersion >= 120000 ? QStringLiteral("ColInf.attgenerated") : QStringLiteral("''::text");
  // ReadColumns takes the fields by position: 3 and 4 are length and scale, 5 the NOT NULL mark, 6
  // the default, 11 the type modifier, 12 the attribute number, 13 and 14 the identity and
  // generation kinds. A new column belongs at the end. The comparison of attnotnull with 'YES'
  // works because the server reads that literal as the boolean true. A table has at most one
  // primary key, so the join to pg_constraint doesn't multiply the rows.
  return QStringLiteral("SELECT ColInf.attname, format_type(DatTyp.oid, null), DatRol.rolname, ") +
         LengthCase() + QStringLiteral(" AS col_length1, ") + ScaleCase() +
         QStringLiteral(
             " AS col_scale, CASE WHEN ColInf.attnotnull = 'YES' THEN '1' ELSE '' END AS "
             "attnotnull, pg_get_expr(ColDef.adbin, ColDef.adrelid) adsrc, "
             "col_description(TblInf.oid, ColInf.attnum) AS comments , ") +
         LengthCase() +
         QStringLiteral(
             " AS col_length2, 'C' char_used, PriCol.attname, ColInf.atttypmod, ColInf.attnum, ") +
         identity + QStringLiteral(" AS attidentity, ") + generated +
         QStringLiteral(
             " AS attgenerated FROM pg_attribute ColInf LEFT JOIN pg_class      TblInf ON "
             "TblInf.oid      = ColInf.attrelid LEFT JOIN pg_namespace  TblNsp ON TblNsp.oid      "
             "= TblInf.relnamespace LEFT JOIN pg_type       DatTyp ON DatTyp.oid      = "
             "ColInf.atttypid LEFT JOIN pg_roles      DatRol ON DatRol.oid      = DatTyp.typowner "
             "LEFT JOIN pg_attrdef    ColDef ON ColDef.adrelid  = TblInf.oid      AND ColDef.adnum "
             "= ColInf.attnum LEFT JOIN pg_constraint ConInf ON ConInf.conrelid = TblInf.oid      "
             "AND ConInf.contype = 'p' LEFT JOIN pg_attribute  PriCol ON PriCol.attrelid = "
             "ConInf.conindid AND PriCol.attname = ColInf.attname WHERE ColInf.attnum > 0 AND "
             "ColInf.attisdropped = 'false' AND TblNsp.nspname = :SCHEMA AND TblInf.relname = "
             ":TBLNAME ORDER BY ColInf.attnum");
}

// Needs a server from 10 on, which ReadPartitionInfo checks before it uses the statement. The key
// is given for a partitioned table alone, and the parent for a partition alone: the join asks for
// relispartition, so a child of plain table inheritance gets NULL for its parent. A partition that
// is itself partitioned has both.
QString TablePartitionSQL() {
  return QStringLiteral(
      "SELECT CASE WHEN C.relkind = 'p' THEN pg_get_partkeydef(C.oid) END, "
      "pg_get_expr(C.relpartbound, C.oid), PN.nspname, P.relname "
      "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
      "LEFT JOIN pg_inherits I ON I.inhrelid = C.oid AND C.relispartition "
      "LEFT JOIN pg_class P ON P.oid = I.inhparent "
      "LEFT JOIN pg_namespace PN ON PN.oid = P.relnamespace "
      "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME");
}

// The tablespace a table lies in when its own reltablespace is 0, which means the default of the
// database.
QString TableSpaceDefSQL() {
  return QStringLiteral(
      "SELECT T.spcname FROM pg_database D LEFT JOIN pg_tablespace T ON D.dattablespace = T.OID "
      "WHERE D.datname = :DATABASE");
}

// conkey holds the attribute numbers of the key columns, joined here to a text such as "1,3" that
// ReadPrimaryKeyMarks splits again.
QString TablePrimaryKeySQL() {
  return QStringLiteral(
      "SELECT CO.conindid, array_to_string(CO.conkey, ',' ) FROM pg_constraint CO LEFT JOIN "
      "pg_namespace NS ON NS.oid = CO.connamespace LEFT JOIN pg_class CL ON CL.oid = CO.conrelid "
      "WHERE CO.contype = 'p' AND NS.nspname = :SCHEMA AND CL.relname = :TBLNAME");
}

// ---- Queries ----

void TfrmTable::InitQueries() {
  // The statements for the table and its columns depend on the server version, so the connection
  // must be known by now. qryWork gets no text here: ReadPartitionInfo and ReadPrimaryKeyMarks
  // each set their own before they open it.
  TfrmObject* owner = Connection();
  qryTable->SQL.SetText(TableSQL(owner->DBVer));
  qryColumn->SQL.SetText(TableColumnSQL(owner->DBVer));
  qrySpaceDef->SQL.SetText(TableSpaceDefSQL());
  qryConst1->SQL.SetText(TableConst1SQL());
  qryConst2->SQL.SetText(TableConst2SQL());
  qryConst3->SQL.SetText(TableConst3SQL());
  qryIdxExp->SQL.SetText(TableIdxExpSQL());
  qryConstRef->SQL.SetText(TableConstRefSQL());
  qryPolicy->SQL.SetText(TablePolicySQL());
}

// ---- Rows of the grid ----

int TfrmTable::LoadPosition(int Row) const {
  // The object slot of the name cell holds a plain number, not a pointer, so there is nothing to
  // free and it must not be dereferenced. 0 marks a row that was added in the editor; ReadColumns
  // gives a loaded row its place in the table, counted from 1.
  return int(reinterpret_cast<intptr_t>(grdColumn->Objects(colName, Row)));
}

void TfrmTable::SetLoadPosition(int Row, int Position) {
  grdColumn->SetObjects(colName, Row, reinterpret_cast<void*>(intptr_t(Position)));
}

int TfrmTable::LastDataRow() const {
  // Row 0 is the header and the last row is the blank one for a new column. With a RowCount of 5
  // the data rows are 1 to 3; with 2 the result is 0, so a loop from 1 doesn't run.
  return grdColumn->RowCount() - 2;
}

bool TfrmTable::IsTemporary() const {
  return fraStorage->GetStorageType() == ptTemp;
}

// ---- Loading ----

void TfrmTable::ShowDefine() {
  if (FClosing) return;
  const TWaitCursor wait;
  // Does its work on every way out of the method, the early return for smText and an exception
  // included. Each query is closed in a guarded call of its own, so that trouble with one doesn't
  // keep the others open.
  struct TEnd {
    TfrmTable* form;
    ~TEnd() {
      for (TFDQuery* q : {form->qryTable, form->qryColumn, form->qrySpaceDef, form->qryWork})
        RunGuarded([q] { q->Close(); });
      // Filling the controls is no edit by the user, so the modified state is reset last, after
      // all the loading.
      form->SetModified(false);
    }
  } end{this};

  if (!fraStorage->IsInit) fraStorage->Init(SchemaText(), NameText());
  // Row security policies exist from 9.5 on, and a table not yet created can't have any.
  if (ServerVersion() < 90500 || IsNew())
    SetPageVisible(tabPolicy, false);
  else
    SetPageVisible(tabPolicy, true);

  if (!IsNew()) {
    ReadTable();
    ReadPartitionInfo();
    ReadColumns();
    // Must follow ReadColumns, which leaves the attribute numbers in the type cells for it.
    ReadPrimaryKeyMarks();
    RebuildDataConditions();
  }
  ShowConstTree();
  if (SourceMode != smText) FitColumnWidths();
  // The Save calls come after the reads, so that the state they take is the loaded one and not the
  // empty controls.
  grdColumn->Save();
  txtComment->Save();
  fraStorage->Save();
  chkPolicy->Save();

  // The source text is built here only when it is on view or is all that was asked for.
  if (SourceActive() || SourceMode == smText) {
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (SourceMode == smText) return;
  // Of the pages below, the one in front is the one read; each would cost its own queries.
  if (ActivePage() == tabGrant)
    fraGrant->ShowData(SchemaText(), NameText(), -1, QString(), QString());
  if (ActivePage() == tabCross) fraCross->ShowData(SchemaText(), NameText(), QString(), QString());
  if (ActivePage() == tabPartition) fraPartition->prcShowData(SchemaText(), NameText());
  if (ActivePage() == tabPolicy) ShowPolicy();
}

void TfrmTable::ReadTable() {
  qryTable->Close();
  qryTable->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryTable->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryTable->Open();
  if (qryTable->IsEmpty()) DefinitionNotFound();
  // Fields by position in TableSQL: 0 description, 1 tablespace, 2 objsubid, 3 persistence, 5
  // toast table, 6 relkind. The join gives a row for each description, and just the first row is
  // read. The order by objsubid puts the table's own description, number 0, in front of those of
  // its columns.
  const auto field = [this](int i) { return qryTable->Fields()[i]; };

  // Only the table's own description is its comment; a first description of a column is not.
  {
    // Keeps the clearing and setting of the text from reaching the change handlers as if the user
    // had typed.
    const QSignalBlocker block(txtComment);
    txtComment->clear();
    if (field(2)->IsNull() || field(2)->AsInteger() == 0) txtComment->setText(field(0)->AsString());
  }
  // Empty when the table has no tablespace of its own; the default of the database is then looked
  // up and shown instead.
  const QString tablespace = field(1)->AsString();
  if (!tablespace.isEmpty()) {
    fraStorage->cmbTBS->setEditText(tablespace);
  } else {
    qrySpaceDef->Close();
    qrySpaceDef->ParamByName(QStringLiteral("DATABASE")).SetAsString(ConnectionParam("Database"));
    qrySpaceDef->Open();
    if (!qrySpaceDef->IsEmpty())
      fraStorage->cmbTBS->setEditText(qrySpaceDef->Fields()[0]->AsString());
    qrySpaceDef->Close();
  }
  // Both forms of the statement give 't' for a temporary table, the older one through its CASE on
  // relistemp.
  fraStorage->grpOnCommit->setVisible(field(3)->AsString() == u"t");
  TRadioGroup* target = fraStorage->rdoVacuumTarget;
  // reltoastrelid is 0 for a table without a toast table. The choice for it is the second item of
  // the group. The form can be loaded again, so the counts are checked to add it no more than once
  // and to remove it just when it is there; the selection then returns to the first item, as the
  // removed one may have been chosen.
  if (field(5)->AsString() != u"0") {
    if (target->Count() == 1) target->AddItem(QStringLiteral("トーストテーブル"));
  } else if (target->Count() == 2) {
    target->DeleteItem(1);
    target->SetItemIndex(0);
  }
  FRelKind = field(6)->AsString();
  SetToastReadOnly(FRelKind == u"t");
  qryTable->Close();
  fraStorage->ShowDefine();
}

void TfrmTable::ReadPartitionInfo() {
  // Cleared before the version check, so that a reload or a server before 10 leaves nothing of an
  // earlier read.
  FPartitionKey.clear();
  FPartitionOf.clear();
  FPartitionBound.clear();
  if (ServerVersion() < 100000) return;
  qryWork->Close();
  qryWork->SQL.SetText(TablePartitionSQL());
  qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryWork->Open();
  if (!qryWork->IsEmpty()) {
    FPartitionKey = qryWork->Fields()[0]->AsString();
    // The parent's name is NULL for a table that is no partition; parent and bound then both stay
    // empty.
    if (!qryWork->Fields()[3]->IsNull()) {
      FPartitionOf =
          Quote(qryWork->Fields()[2]->AsString()) + u'.' + Quote(qryWork->Fields()[3]->AsString());
      FPartitionBound = qryWork->Fields()[1]->AsString();
    }
  }
  qryWork->Close();
}

void TfrmTable::ReadColumns() {
  grdColumn->Clear();
  grdColumn->FocusCell(colName, 1, true);
  qryColumn->Close();
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryColumn->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryColumn->Open();
  int row = 1;
  for (; !qryColumn->Eof(); qryColumn->Next(), ++row) {
    const auto field = [this](int i) { return qryColumn->Fields()[i]; };
    // Grows the grid one row at a time as the columns arrive, since their number isn't known
    // beforehand.
    if (grdColumn->RowCount() <= row) grdColumn->SetRowCount(row + 1);
    const QString base = field(1)->AsString();
    const int typmod = field(11)->AsInteger();
    QString type = base;
    // These types carry their modifier inside the name, as in timestamp(3) without time zone, so
    // the type text itself is rewritten rather than just the length cell filled.
    if (TimeTypeNames.contains(base))
      type = FormatTypeName(base, typmod, UseLowerName());
    else if (IntervalTypeNames.contains(base))
      type = AppendIntervalFields(base, typmod);
    QString length;
    GetTypeLengthText(type, field(3)->Value(), field(3)->Value(), field(4)->Value(),
                      field(8)->Value(), field(9)->Value(), length);
    QString dflt = field(6)->AsString().trimmed();
    if (dflt == u"NULL") dflt.clear();
    // Identity and generated columns keep their clause where a default stands.
    const QString identity = field(13)->AsString();
    // An identity column has no stored default, so the clause simply takes the cell. For a stored
    // generated column the catalog keeps the expression where a default would be, and it is
    // wrapped: an expression (a + b) becomes GENERATED ALWAYS AS ((a + b)) STORED.
    if (identity == u"a")
      dflt = QStringLiteral("GENERATED ALWAYS AS IDENTITY");
    else if (identity == u"d")
      dflt = QStringLiteral("GENERATED BY DEFAULT AS IDENTITY");
    else if (field(14)->AsString() == u"s")
      dflt = QStringLiteral("GENERATED ALWAYS AS (") + dflt + QStringLiteral(") STORED");

    // Left blank until ReadPrimaryKeyMarks sets the key columns.
    grdColumn->SetCells(colPrimary, row, QString());
    grdColumn->SetCells(colName, row, field(0)->AsString());
    grdColumn->SetCells(colType, row, type);
    grdColumn->SetCells(colLength, row, length);
    grdColumn->SetCells(colNotNull, row, field(5)->AsString());
    grdColumn->SetCells(colDefault, row, dflt);
    grdColumn->SetCells(colComment, row, field(7)->AsString());
    // The attribute number rides in the type cell's object until the key is marked.
    grdColumn->SetObjects(colType, row, reinterpret_cast<void*>(intptr_t(field(12)->AsInteger())));
    // The place among the existing columns, not the attribute number: once the second of three
    // columns has been dropped, the column with number 3 stands in row 2 and gets 2.
    SetLoadPosition(row, row);
  }
  qryColumn->Close();
  // row is now one past the last column. With three columns it is 4, and the RowCount of 5 makes
  // room for the header, the three columns and the blank row, which is what LastDataRow counts on.
  grdColumn->SetRowCount(row + 1);
  // The blank row may be one that held a column in an earlier load, so its texts and objects are
  // both emptied.
  for (int c = 0; c < colColumnCount; ++c) {
    grdColumn->SetCells(c, row, QString());
    grdColumn->SetObjects(c, row, nullptr);
  }
}

void TfrmTable::ReadPrimaryKeyMarks() {
  qryWork->Close();
  qryWork->SQL.SetText(TablePrimaryKeySQL());
  qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryWork->Open();
  QStringList keys;
  // Without a primary key there is no row, the list stays empty and no column is marked. The
  // numbers are compared as whole items, so a key on column 12 doesn't mark column 1.
  if (!qryWork->IsEmpty()) keys = qryWork->Fields()[1]->AsString().split(u',');
  qryWork->Close();
  for (int row = 1; row <= LastDataRow(); ++row) {
    const int attnum = int(reinterpret_cast<intptr_t>(grdColumn->Objects(colType, row)));
    if (keys.contains(QString::number(attnum)))
      grdColumn->SetCells(colPrimary, row, QStringLiteral("1"));
    // The number has served its purpose and the slot is emptied. A second call without ReadColumns
    // before it would therefore find 0 in each row and mark nothing.
    grdColumn->SetObjects(colType, row, nullptr);
  }
}

// ---- Editing the grid ----

void TfrmTable::grdColumnSelectCell(int ACol, int ARow, bool& CanSelect) {
  // Every cell may be selected; what changes from cell to cell is whether the grid lets it be
  // edited.
  Q_UNUSED(CanSelect);
  bool editable = true;
  switch (ACol) {
    case colPrimary:
    // These two cells hold "1" or nothing, so no text is typed into them.
    case colNotNull:
      editable = false;
      break;
    case colType:
      // A column needs its name before it can be given a type.
      editable = !grdColumn->Cells(colName, ARow).isEmpty();
      break;
    case colLength:
      // The type is lowered before the look-up, so a type typed in capitals is found too.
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
  // Runs once the selection is through and control is back in the event loop. With the form as
  // context the call is dropped if the form is gone by then, and the guard is inside because the
  // call has no caller here to catch an error.
  QMetaObject::invokeMethod(
      this, [this] { RunGuarded([this] { UpdateActions(); }); }, Qt::QueuedConnection);
}

void TfrmTable::grdColumnSetEditText(int ACol, int ARow, const QString& Value) {
  // Marking a column as key makes it NOT NULL as well, in the cell itself.
  if (ACol == colPrimary && Value == u"1")
    grdColumn->SetCells(colNotNull, ARow, QStringLiteral("1"));
  // A length left over from the former type would otherwise stay in a cell that can no longer be
  // edited.
  if (ACol == colType && !LengthTypeNames.contains(Value.toLower()))
    grdColumn->SetCells(colLength, ARow, QString());
  // A key column stays NOT NULL.
  if (ACol == colNotNull && Value != u"1" && grdColumn->Cells(colPrimary, ARow) == u"1")
    grdColumn->SetCells(colNotNull, ARow, QStringLiteral("1"));
  // Text in the blank last row turns it into a new column, with load position 0, and a fresh blank
  // row is appended: with a RowCount of 5, input in row 4 makes it 6. Emptying a cell there adds
  // nothing.
  if (!Value.isEmpty() && ARow == grdColumn->RowCount() - 1) {
    SetLoadPosition(ARow, 0);
    grdColumn->InsertRow(grdColumn->RowCount());
  }
  // While the form is unmodified, a value that leaves the cell unchanged doesn't count as an edit.
  if (Modified() || grdColumn->IsChangedCell(ACol, ARow)) OnChange();
}

void TfrmTable::grdColumnGetPickListitems(int ACol, int ARow, QStringList& Items) {
  Q_UNUSED(ARow);
  if (ACol != colType) return;
  // The type list is fetched at the first request and kept in FDataType for the later ones.
  if (FDataType.isEmpty()) Connection()->GetDataType(FDataType, ObjType());
  Items = FDataType;
}

void TfrmTable::grdColumnEditButtonClick() {
  const int col = grdColumn->Col();
  const int row = grdColumn->Row();
  if (col != colDefault && col != colComment) return;
  QString text = grdColumn->Cells(col, row);
  bool isNull = false;
  // Any result but 1 leaves the cell as it is, and so does a text that comes back unchanged.
  if (TfrmMemo::ShowWindow(text, isNull, false, false) != 1) return;
  if (text == grdColumn->Cells(col, row)) return;
  grdColumn->SetEditText(col, row, text);
  grdColumn->InvalidateEditor();
}

void TfrmTable::btnColInsertClick() {
  // Keeps the insertion below the header when the grid stands on row 0.
  const int row = qMax(1, grdColumn->Row());
  grdColumn->InsertRow(row);
  SetLoadPosition(row, 0);
  grdColumn->FocusCell(colName, row, true);
  UpdateActions();
}

void TfrmTable::btnColDeleteClick() {
  const int row = grdColumn->Row();
  if (row < 1) return;
  // The blank last row is never removed, because the other methods rely on it being there.
  if (row != grdColumn->RowCount() - 1) grdColumn->DeleteRow(row);
  OnChange();
  // Read again, as the deletion can leave the grid on another row. If column row 3 of a RowCount
  // of 5 is deleted and the grid stays on 3, that is now the blank row, and it is emptied of texts
  // and objects.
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
  // The first column has nowhere to go, and the blank row must stay last.
  if (row <= 1 || row > LastDataRow()) return;
  grdColumn->MoveRow(row, row - 1);
  grdColumn->FocusCell(grdColumn->Col(), row - 1, true);
  OnChange();
}

void TfrmTable::actColDownExecute() {
  const int row = grdColumn->Row();
  // The last column stops here too: one step further would put it below the blank row.
  if (row < 1 || row >= LastDataRow()) return;
  grdColumn->MoveRow(row, row + 1);
  grdColumn->FocusCell(grdColumn->Col(), row + 1, true);
  OnChange();
}

void TfrmTable::CheckColumns() {
  bool named = false;
  // Runs through to the blank last row, so that input there without a name is noticed as well.
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const bool hasName = !grdColumn->Cells(colName, row).isEmpty();
    if (!hasName) {
      // A nameless row is passed over when its type, length, NOT NULL mark and default are all
      // empty, as they are in an untouched blank row. The key mark needs no test of its own, since
      // setting it through grdColumnSetEditText sets NOT NULL too.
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
  // Reached with named still false when each row was blank, so a table without columns is refused.
  if (!named) Refuse(QStringLiteral("項目列を１つ以上指定して下さい。"), grdColumn);
}
