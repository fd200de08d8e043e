// The generator's columns: reading them and their keys from the catalog, the default settings,
// the settings file, and the check of all settings before a run or a test.
#include "datatools/fdatagen.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <cmath>

namespace {

// The columns of the primary key and of the unique constraints, in key order.
const QString kKeySQL = QStringLiteral(
    "SELECT co.conname, co.contype, a.attname\n"
    "FROM pg_catalog.pg_constraint co\n"
    "JOIN pg_catalog.pg_class c ON c.oid = co.conrelid\n"
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
    "CROSS JOIN LATERAL pg_catalog.unnest(co.conkey) WITH ORDINALITY AS k(attnum, position)\n"
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = co.conrelid AND a.attnum = k.attnum\n"
    "WHERE co.contype IN ('p', 'u') AND n.nspname = :SCHEMA AND c.relname = :TBLNAME\n"
    "ORDER BY co.conname, k.position");

// The foreign keys in name order: their number of columns, the first referencing column and the
// parent table with the first referenced column.
const QString kForeignSQL = QStringLiteral(
    "SELECT co.conname, pg_catalog.array_length(co.conkey, 1) AS key_columns, ca.attname,\n"
    "       pn.nspname, pc.relname, pa.attname AS parent_column\n"
    "FROM pg_catalog.pg_constraint co\n"
    "JOIN pg_catalog.pg_class c ON c.oid = co.conrelid\n"
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
    "JOIN pg_catalog.pg_class pc ON pc.oid = co.confrelid\n"
    "JOIN pg_catalog.pg_namespace pn ON pn.oid = pc.relnamespace\n"
    "JOIN pg_catalog.pg_attribute ca ON ca.attrelid = co.conrelid AND ca.attnum = co.conkey[1]\n"
    "JOIN pg_catalog.pg_attribute pa ON pa.attrelid = co.confrelid AND pa.attnum = co.confkey[1]\n"
    "WHERE co.contype = 'f' AND n.nspname = :SCHEMA AND c.relname = :TBLNAME\n"
    "ORDER BY co.conname");

// The numbers in the parentheses of a formatted type: "numeric(5,2)" gives 5 and 2.
void ModifierNumbers(const QString& fullType, QString& first, QString& second) {
  first.clear();
  second.clear();
  const qsizetype open = fullType.indexOf(u'(');
  // A type without a modifier, such as "text", leaves both strings empty. LoadColumns turns them
  // into 0 with toInt, so a Length of 0 stands for "no declared length".
  if (open < 0) return;
  const qsizetype close = fullType.indexOf(u')', open);
  const qsizetype comma = fullType.indexOf(u',', open);
  // In "numeric(5,2)" the parenthesis is at 7, the comma at 9 and the closing one at 11, so the
  // first number is one character from 8 ("5") and the second one character from 10 ("2"). A comma
  // after the closing parenthesis does not count.
  if (comma > open && (close < 0 || comma < close)) {
    first = fullType.mid(open + 1, comma - open - 1).trimmed();
    second = fullType.mid(comma + 1, (close < 0 ? fullType.size() : close) - comma - 1).trimmed();
  } else if (close > open) {
    first = fullType.mid(open + 1, close - open - 1).trimmed();
  }
}

// Takes over a record read from the settings file but keeps what the catalog says of the column.
// If a file was written when the column was varchar(10) and it is varchar(20) now, Length stays
// 20. A new field of TColParams that LoadColumns fills from the catalog has to be restored here
// too, or the file's value replaces it.
void CopySettings(TColParams& to, const TColParams& from) {
  const TColParams catalog = to;
  to = from;
  to.ColumnName = catalog.ColumnName;
  to.DataType = catalog.DataType;
  to.Length = catalog.Length;
  to.CharUsed = catalog.CharUsed;
  to.Scale = catalog.Scale;
  to.NotNull = catalog.NotNull;
  to.Default = catalog.Default;
  to.ServerValue = catalog.ServerValue;
  to.SendType = catalog.SendType;
  to.EnumLabels = catalog.EnumLabels;
}

}  // namespace

// LoadColumns reads this result by position, 0 for the name up to 10 for the enum labels, so a
// column added or moved here means changing the indexes there. An identity column counts as made
// by the server only when it is GENERATED ALWAYS ('a'); one that is BY DEFAULT accepts a value
// sent to it.
QString DataGenColumnSQL(int DBVer) {
  // Generated columns came with 12, identity columns with 10.
  const QString serverValue = DBVer >= 120000
                                  ? QStringLiteral("a.attgenerated <> '' OR a.attidentity = 'a'")
                              : DBVer >= 100000 ? QStringLiteral("a.attidentity = 'a'")
                                                : QStringLiteral("false");
  // A domain's column is generated as the type under the domain (domains over domains followed
  // to the end) with that type's modifier; the domain's checks apply when the row goes in.
  return QStringLiteral(
             "SELECT a.attname, pg_catalog.format_type(b.oid, NULL) AS data_type,\n"
             "       pg_catalog.format_type(b.oid, b.typmod) AS full_type, a.attnotnull,\n"
             "       pg_catalog.pg_get_expr(d.adbin, d.adrelid) AS adsrc, a.atttypmod,\n"
             "       ") +
         serverValue +
         QStringLiteral(
             " AS server_value,\n"
             "       bn.nspname AS send_schema, bt.typname AS send_name,\n"
             "       CASE WHEN b.oid <> a.atttypid\n"
             "            THEN pg_catalog.format_type(a.atttypid, a.atttypmod) END AS "
             "domain_type,\n"
             "       (SELECT pg_catalog.string_agg(e.enumlabel, E'\\n' ORDER BY e.enumsortorder)\n"
             "        FROM pg_catalog.pg_enum e WHERE e.enumtypid = b.oid) AS enum_labels\n"
             "FROM pg_catalog.pg_attribute a\n"
             "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid\n"
             "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
             "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum\n"
             "CROSS JOIN LATERAL (\n"
             "  WITH RECURSIVE u(oid, typmod, depth) AS (\n"
             "    SELECT a.atttypid, a.atttypmod, 0\n"
             "    UNION ALL\n"
             "    SELECT t.typbasetype, t.typtypmod, u.depth OPERATOR(pg_catalog.+) 1\n"
             "    FROM pg_catalog.pg_type t JOIN u ON t.oid = u.oid WHERE t.typtype = 'd')\n"
             "  SELECT u.oid, u.typmod FROM u ORDER BY u.depth DESC LIMIT 1) b\n"
             "JOIN pg_catalog.pg_type bt ON bt.oid = b.oid\n"
             "JOIN pg_catalog.pg_namespace bn ON bn.oid = bt.typnamespace\n"
             "WHERE a.attnum > 0 AND NOT a.attisdropped\n"
             "  AND n.nspname = :SCHEMA AND c.relname = :TBLNAME\n"
             "ORDER BY a.attnum");
}

// Has to run before LoadColumns, which binds and opens qryColumn without setting its text. The
// text depends on the server version, so the owner's DBVer must be known by then.
void TfrmDataGenerate::SetCatalogQueries() {
  qryColumn->SQL.SetText(DataGenColumnSQL(FOwner->DBVer));
  qryConst1->SQL.SetText(kKeySQL);
}

// Rebuilds the records and the list together from the catalog, then the keys, then the parent
// table from the foreign keys. The settings stay unset here; SetDefaultSettings or LoadSettingFile
// fills them afterwards and relies on the key lists made here. A failing query leaves by its
// exception.
void TfrmDataGenerate::LoadColumns() {
  ColParams.clear();
  lstColumn->ClearItems();
  FPrimary.clear();
  FUnique.clear();
  FForeign1.clear();
  FForeign2.clear();
  FKeys.clear();

  qryColumn->Close();
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(FSchema);
  qryColumn->ParamByName(QStringLiteral("TBLNAME")).SetAsString(FObjectName);
  qryColumn->Open();
  lstColumn->BeginUpdate();
  for (; !qryColumn->Eof(); qryColumn->Next()) {
    const TFields& f = qryColumn->Fields();
    TColParams c;
    c.ColumnName = f[0]->AsString();
    c.DataType = f[1]->AsString();
    c.NotNull = f[3]->AsBoolean();
    c.Default = f[4]->AsString();
    c.ServerValue = f[6]->AsBoolean();
    // Schema and name of the type under any domain, each quoted by itself. They come from pg_type,
    // so an integer column gives pg_catalog and int4, not the display name "integer" kept in
    // DataType.
    c.SendType = QuoteObjectName(f[7]->AsString()) + u'.' + QuoteObjectName(f[8]->AsString());
    const QString domainType = f[9]->AsString();
    // The query joins the labels with line breaks in their sort order. The NULL test matters:
    // splitting an empty string gives a list of one empty label, and OtherTypeDefault takes a
    // non-empty list as the sign of an enum.
    if (!f[10]->IsNull()) c.EnumLabels = f[10]->AsString().split(u'\n');
    QString length, scale;
    ModifierNumbers(f[2]->AsString(), length, scale);
    if (IsCharType(ElementType(c.DataType))) {
      c.Length = length.toInt();
      c.CharUsed = true;
    } else if (IsScaledType(c.DataType)) {
      // numeric(5,2) gives Length 5 and Scale 2, from which InputCheck works out the largest
      // number the column can take.
      c.Length = length.toInt();
      c.Scale = scale.toInt();
    } else {
      c.Length = length.toInt();
    }
    TqoListItem* item = lstColumn->AddItem(c.ColumnName);
    // A column of a domain shows the domain's name, although its values are generated for the type
    // underneath. The last two texts are left blank, as no settings exist yet.
    item->SetSubItems(
        {domainType.isEmpty() ? FormatTypeName(c.DataType, f[5]->AsInteger()) : domainType,
         c.NotNull ? QStringLiteral("Y") : QString(), QString(), QString()});
    // Taken before the push_back, when the size is still the index the new record will get. The
    // other way round, every item would point one record too far.
    item->SetStateIndex(int(ColParams.size()));
    ColParams.push_back(c);
  }
  lstColumn->EndUpdate();
  qryColumn->Close();

  // Keys: every unique constraint counts, each column once.
  qryConst1->SQL.SetText(kKeySQL);
  qryConst1->ParamByName(QStringLiteral("SCHEMA")).SetAsString(FSchema);
  qryConst1->ParamByName(QStringLiteral("TBLNAME")).SetAsString(FObjectName);
  qryConst1->Open();
  QString constraint;
  for (; !qryConst1->Eof(); qryConst1->Next()) {
    const QString column = qryConst1->Fields()[2]->AsString();
    // The rows come sorted by constraint name and position, so a change of name starts a new key.
    // Rows (pk, a), (pk, b), (uq, b) with pk the primary key give FKeys {a, b} and {b}, FPrimary
    // {a, b} and FUnique {b}.
    if (FKeys.isEmpty() || qryConst1->Fields()[0]->AsString() != constraint) {
      constraint = qryConst1->Fields()[0]->AsString();
      FKeys.append(QStringList());
    }
    FKeys.last() << column;
    if (qryConst1->Fields()[1]->AsString() == QLatin1String("p")) {
      FPrimary << column;
      for (int i = 0; i < lstColumn->ItemCount(); ++i)
        if (lstColumn->Item(i)->Caption() == column) {
          // The list is in column order and the key in its own, so the item to mark is looked up
          // by its name.
          lstColumn->Item(i)->SetImageIndex(115);
          break;
        }
    } else if (!FUnique.contains(column)) {
      FUnique << column;
    }
  }
  qryConst1->Close();

  // The first one-column foreign key sets the parent mode.
  qryConst1->SQL.SetText(kForeignSQL);
  qryConst1->ParamByName(QStringLiteral("SCHEMA")).SetAsString(FSchema);
  qryConst1->ParamByName(QStringLiteral("TBLNAME")).SetAsString(FObjectName);
  qryConst1->Open();
  for (; !qryConst1->Eof() && !rdoMaster->isChecked(); qryConst1->Next()) {
    const TFields& f = qryConst1->Fields();
    // The boxes are filled before the column count is tested. A table with only multi-column
    // foreign keys therefore shows the parent of the last one, while the mode stays as it was.
    cmbMasterSchema->setEditText(f[3]->AsString());
    cmbMasterTable->setEditText(f[4]->AsString());
    if (f[1]->AsInteger() != 1) continue;
    FForeign1 = QStringList{f[2]->AsString()};
    FForeign2 = QStringList{f[5]->AsString()};
    // Both names are copied out of the fields first, because f must not be read once the query is
    // closed. The query is closed before the button is checked, as checking it sets off further
    // reading.
    qryConst1->Close();
    rdoMaster->setChecked(true);  // loads the parent's columns
    break;
  }
  qryConst1->Close();
  // Puts back the text SetCatalogQueries gave the query, which was swapped for the foreign keys.
  qryConst1->SQL.SetText(kKeySQL);

  const QStringList names = TemplateNames();
  for (TqoComboBox* combo : {cmbTemplate1, cmbTemplate2}) {
    combo->clear();
    // The blank first entry lets one of the two templates be left out; InputCheck asks for at
    // least one.
    combo->addItem(QString());
    combo->addItems(names);
  }
}

// The first case that fits decides: parent reference, column default, unsupported type, key, NOT
// NULL, character type. Nullable columns of other supported types keep what ResetSettings gives
// them. Needs the key lists of LoadColumns and the mode already set.
void TfrmDataGenerate::SetDefaultSettings() {
  // Only the columns of the foreign key to the parent take the parent's values. A column that
  // merely bears the name of a parent column is the child's own: its key ("id" beside the
  // parent's "id") would get the parent's key, the same for every child of that parent, and so
  // only the first child of each parent could go in. Such a column keeps its own default; a
  // settings file that gave it the parent's values still does, as it is read as written.
  const bool parent = rdoMaster->isChecked();
  for (TColParams& c : ColParams) {
    // The server makes this value itself, so the record stays as LoadColumns built it.
    if (c.ServerValue) continue;
    c.ResetSettings();
    const QString& type = c.DataType;
    if (parent && FForeign1.contains(c.ColumnName)) {
      c.SetType = stMaster;
      c.LinkColumn = FForeign2.value(FForeign1.indexOf(c.ColumnName));
    } else if (!TrimBlanks(c.Default).isEmpty()) {
      // The default comes before the key test, so a serial key with the default nextval(...) goes
      // on drawing from its own sequence instead of being numbered from 1.
      c.SetType = stVar;
      c.Variable = SplitLines(c.Default);
    } else if (!IsSupportedType(type)) {
      OtherTypeDefault(c, FOwner->DBVer, IsKeyColumn(c));
    } else if (IsKeyColumn(c)) {
      if (IsDateLikeType(type)) {
        c.SetType = SeqDateKindOf(type);
        // A date key counts up from the present moment, as a sequence and not at random, so that
        // its values differ from row to row.
        c.DateFrom = QDateTime::currentDateTime();
      } else {
        c.SetType = stSeqNum;
        c.NumFrom = 1;
        // For a sequence this field is the step: with a start of 1 the values run 1, 2, 3.
        // InputCheck refuses a step of 0.
        c.Marume = 1;
        c.StrFull = !IsNumericType(type);
      }
    } else if (c.NotNull) {
      if (IsNumericType(type))
        c.SetType = stRandNum;
      else if (IsDateLikeType(type))
        c.SetType = RandDateKindOf(type);
      else
        c.SetType = stRandStr;
    } else if (IsCharType(type)) {
      c.SetType = stRandStr;
    }
  }
}

void OtherTypeDefault(TColParams& Column, int DBVer, bool KeyColumn) {
  const QString& type = Column.DataType;
  // Tested before the next branch, which drops key columns: a random UUID can serve as a key,
  // while true and false or a few labels would soon repeat.
  if (type == QLatin1String("uuid") && (Column.NotNull || KeyColumn)) {
    // A random UUID of the server's; before 13 made of the digits of a random hash.
    Column.SetType = stVar;
    // md5 returns 32 hexadecimal digits, a form the uuid type accepts. clock_timestamp moves on
    // within a statement, unlike now(), so rows of one INSERT do not share it.
    Column.Variable = {DBVer >= 130000
                           ? QStringLiteral("pg_catalog.gen_random_uuid()")
                           : QStringLiteral("pg_catalog.md5(pg_catalog.random()::pg_catalog.text ||"
                                            " pg_catalog.clock_timestamp()::pg_catalog.text)"
                                            "::pg_catalog.uuid")};
  } else if (!Column.NotNull || KeyColumn) {
    // A nullable column stays unset; a key of these types takes no drawn value.
  } else if (type == QLatin1String("boolean")) {
    Column.SetType = stIn;
    Column.Variable = {QStringLiteral("true"), QStringLiteral("false")};
  } else if (!Column.EnumLabels.isEmpty()) {
    Column.SetType = stIn;
    Column.Variable = Column.EnumLabels;
  } else if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
    // An object of a number and a text, each drawn per row.
    Column.SetType = stVar;
    // The type name fills in the function, so jsonb calls jsonb_build_object. random() is below 1
    // and the cast rounds, so the number lies between 0 and 1000000.
    Column.Variable = {
        QStringLiteral("pg_catalog.%1_build_object('n', "
                       "(pg_catalog.random() * 1000000::pg_catalog.float8)::pg_catalog.int4, 's', "
                       "pg_catalog.md5(pg_catalog.random()::pg_catalog.text))")
            .arg(type)};
  }
}

int TfrmDataGenerate::RecordOf(const TqoListItem* Item) const {
  if (!Item) return -1;
  const int record = Item->StateIndex();
  // The range test covers the moment in LoadColumns when ColParams is already empty but the list
  // still holds its items; their indexes then have no record behind them.
  return record >= 0 && size_t(record) < ColParams.size() ? record : -1;
}

int TfrmDataGenerate::SelectedRecord() const {
  return RecordOf(lstColumn->Selected());
}

bool TfrmDataGenerate::IsKeyColumn(const TColParams& Column) const {
  // One column of a multi-column key counts as well, though its values alone need not be unique.
  return FPrimary.contains(Column.ColumnName) || FUnique.contains(Column.ColumnName);
}

TSetType TfrmDataGenerate::EffectiveKind(const TColParams& Column) const {
  // The record itself keeps its kind, so the parent's values are back in force when the user
  // returns to the parent mode.
  if (Column.SetType == stMaster && !rdoMaster->isChecked()) return stNone;
  return Column.SetType;
}

void TfrmDataGenerate::RefreshAllColumns() {
  for (int i = lstColumn->ItemCount() - 1; i >= 0; --i) {
    TqoListItem* item = lstColumn->Item(i);
    {
      // With the signals held back, no handler sees the moment between clearing the old selection
      // and setting the new one. lstColumnSelectItem is then called directly, once per item, with
      // the item in place.
      const QSignalBlocker blocker(lstColumn->selectionModel());
      lstColumn->clearSelection();
      item->SetSelected(true);
      item->SetFocused(true);
    }
    lstColumnSelectItem();
  }
  // The view was not told of the selection changes made under the blocker, so it is repainted
  // here.
  lstColumn->viewport()->update();
}

// ---- Settings file ----

TDataGenOptions TfrmDataGenerate::CurrentOptions() const {
  TDataGenOptions o;
  o.Mode = Mode();
  o.Count = txtCount->ValueInt();
  o.MastOwner = cmbMasterSchema->currentText();
  o.MastTable = cmbMasterTable->currentText();
  o.CountFrom = txtCountFrom->ValueInt();
  o.CountTo = txtCountTo->ValueInt();
  // The condition is kept with CR LF line ends in the options; ApplyOptions turns them back into
  // plain line feeds for the edit box.
  o.UpdWhere = txtWhere->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
  return o;
}

void TfrmDataGenerate::ApplyOptions(const TDataGenOptions& Options) {
  switch (Options.Mode) {
    case 0:
      rdoNormal->setChecked(true);
      break;
    case 1:
      rdoMaster->setChecked(true);
      break;
    case 2:
      rdoUpdate->setChecked(true);
      break;
    // A mode number outside 0 to 2 leaves the checked button as it is; the other options are still
    // applied.
    default:
      break;
  }
  txtCount->SetValueInt(Options.Count);
  cmbMasterSchema->setEditText(Options.MastOwner);
  cmbMasterTable->setEditText(Options.MastTable);
  txtCountFrom->SetValueInt(Options.CountFrom);
  txtCountTo->SetValueInt(Options.CountTo);
  txtWhere->setPlainText(QString(Options.UpdWhere).replace(QStringLiteral("\r\n"), "\n"));
}

void TfrmDataGenerate::SaveSettingFile() {
  try {
    // The file name is made from the table's name without its schema, so tables of the same name
    // in two schemas share one settings file.
    WriteDataGenFile(DataGenFileName(FObjectName), CurrentOptions(), ColParams);
  } catch (const Exception&) {
    // Settings that cannot be kept do not stop the run.
  }
}

void TfrmDataGenerate::LoadSettingFile() {
  const QString fileName = DataGenFileName(FObjectName);
  bool asked = false;
  if (QFileInfo(fileName).isFile() &&
      ShowMessageBox(QStringLiteral("前回の設定値を読み込みますか？"),
                     MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // After a Yes the defaults are not applied, not even to columns the file does not name; those
    // stay as LoadColumns made them. ReadDataGenFile runs outside the try block, so an exception
    // from it reaches the caller.
    asked = true;
    const auto sections = ReadDataGenFile(fileName);
    try {
      for (const TDataGenSection& section : sections.value_or(QList<TDataGenSection>())) {
        ApplyOptions(section.Options);
        // ApplyOptions only writes the parent's name into the box, so the selection handler is
        // called here as if the user had picked the table.
        cmbMasterTableSelect();
        for (const TColParams& read : section.Columns)
          for (TColParams& c : ColParams)
            if (c.ColumnName == read.ColumnName) {
              // Columns are matched by name; settings for one the table no longer has are dropped.
              CopySettings(c, read);
              break;
            }
      }
    } catch (const Exception&) {
      // What was applied before the failure stays.
    }
  }
  if (!asked) SetDefaultSettings();
  // Both ways above write straight into the records, so the list and the panel have to be brought
  // up to date.
  RefreshAllColumns();
}

// ---- Input check ----

void TfrmDataGenerate::Refuse(const QString& Message, QWidget* Focus, int Record) {
  ShowMessageBox(Message, MB_ICONWARNING);
  pagGenerate->setCurrentWidget(tabOption);
  if (Record >= 0) {
    for (int i = 0; i < lstColumn->ItemCount(); ++i)
      if (RecordOf(lstColumn->Item(i)) == Record) {
        // The item is selected before the focus moves, because the field to focus may belong to
        // the settings panel, which shows the selected column.
        lstColumn->clearSelection();
        lstColumn->Item(i)->SetSelected(true);
        lstColumn->Item(i)->SetFocused(true);
        lstColumn->Item(i)->MakeVisible();
        break;
      }
  }
  if (Focus && Focus->isEnabled()) Focus->setFocus();
  // Leaves by an exception, so code after a refusal in InputCheck can count on the check having
  // passed.
  Abort();
}

void TfrmDataGenerate::CheckFixedValue(const QStringList& Lines) {
  // Evaluated in a transaction (or a savepoint of the user's) that is always rolled back, with
  // the sequences it would draw from stood in for: a check uses up no number.
  TFDConnection* connection = FOwner->dbsMain;
  bool valid = true;
  connection->StartTransaction();
  try {
    TSequenceStandIns standIns(FOwner);
    const QString expression = standIns.Apply(FixedValueSQL(Lines));
    TFDQuery query;
    query.SetConnection(connection);
    // Without this a colon in the user's expression could be taken for the start of a parameter.
    query.ResourceOptions.ParamCreate = false;
    query.UpdateOptions.ReadOnly = true;
    // The expression as the statements will carry it.
    query.SQL.SetText(QStringLiteral("SELECT ") + expression);
    // Opening runs the expression, so 1/0 fails here as well as a syntax error. It shows that the
    // expression can be evaluated, not that its result fits the column.
    query.Open();
    query.Close();
  } catch (const Exception&) {
    valid = false;
  }
  connection->Rollback();
  // The server's message is dropped; InputCheck shows its own text instead.
  if (!valid) throw Exception(QString());
}

void TfrmDataGenerate::InputCheck() {
  const int mode = Mode();
  if (mode == 0 && txtCount->ValueInt() < 1)
    Refuse(QStringLiteral("作成件数を入力して下さい。"), txtCount);
  if (mode == 1) {
    if (cmbMasterSchema->IsNull())
      Refuse(QStringLiteral("親テーブルを指定して下さい。"), cmbMasterSchema);
    if (cmbMasterTable->IsNull())
      Refuse(QStringLiteral("親テーブルを指定して下さい。"), cmbMasterTable);
    if (txtCountFrom->ValueInt() < 1)
      Refuse(QStringLiteral("作成件数を入力して下さい。"), txtCountFrom);
    if (txtCountTo->ValueInt() < 1)
      Refuse(QStringLiteral("作成件数を入力して下さい。"), txtCountTo);
  }
  // An update finds its rows by primary key, so without one there is nothing to address them by.
  // No field could mend this, hence no focus.
  if (mode == 2 && FPrimary.isEmpty())
    Refuse(QStringLiteral("主キーのないテーブルのUPDATEは行えません。"), nullptr);

  int passed = 0;
  for (int i = 0; i < lstColumn->ItemCount(); ++i) {
    const int record = RecordOf(lstColumn->Item(i));
    if (record < 0) continue;
    const TColParams& c = ColParams[size_t(record)];
    const TSetType kind = EffectiveKind(c);
    // Columns that take no part are neither checked nor counted: those unset, those with a parent
    // value outside the parent mode, and in an update the primary key, which is not written.
    if (kind == stNone || (mode == 2 && FPrimary.contains(c.ColumnName))) continue;
    auto refuse = [&](const char* message, QWidget* focus = nullptr) {
      Refuse(QString::fromUtf8(message), focus ? focus : lstColumn, record);
    };
    // The largest value a number column holds is below 10 to the power of its integer digits.
    const double limit = std::pow(10.0, c.Length - c.Scale);
    switch (kind) {
      case stSeqNum:
      case stRandNum:
        // For numeric(5,2) the limit is 10 to the power 3, or 1000: a start of 999 passes and 1000
        // is refused, while a random end may be exactly 1000. A Length of 0, as for integer, skips
        // the test.
        if (c.Length > 0 && c.NumFrom >= limit) refuse("開始値の値が大きすぎます。");
        if (kind == stRandNum && c.Length > 0 && c.NumTo > limit)
          refuse("終了値の値が大きすぎます。");
        if (kind == stSeqNum && c.Marume == 0) refuse("増分値が指定されていません。");
        if (c.FlgPrefix && c.StrPrefix.isEmpty()) refuse("接頭句が指定されていません。");
        break;
      case stRandStr:
        if (c.StrType < 0) refuse("設定内容が指定されていません。");
        // A length that is not a number counts as 0 and passes. Types without a declared length
        // have Length 0, so without the second condition any positive length would be refused for
        // them.
        if (VarToIntDef(c.StrDigit, 0) > c.Length && !IsUnboundedText(c))
          refuse("指定した長さが列の長さを超えています。", txtStrDigit);
        break;
      case stRandDate:
      case stRandTime:
      case stRandDtTm:
        // Equal ends pass and give a range of a single value.
        if (c.DateFrom > c.DateTo) refuse("From ＞ To の指定はできません。");
        break;
      case stIn:
        if (c.Variable.isEmpty()) refuse("選択値が指定されていません。");
        break;
      case stVar:
        if (TrimBlanks(c.Variable.join(u'\n')).isEmpty()) refuse("固定値が指定されていません。");
        try {
          CheckFixedValue(c.Variable);
        } catch (const Exception&) {
          // Called from the handler and not inside the try block, so the abort it throws leaves
          // InputCheck instead of being caught here.
          refuse("固定値として設定された値が無効です。");
        }
        break;
      case stTemplate:
        if (c.TemplateName1.isEmpty() && c.TemplateName2.isEmpty())
          refuse("テンプレートファイルが指定されていません。");
        break;
      case stLink:
        if (c.LinkTable.isEmpty()) refuse("リンクテーブルが指定されていません。");
        if (c.LinkColumn.isEmpty()) refuse("リンクテーブル列が指定されていません。");
        break;
      case stMaster:
        // LinkColumn serves two kinds: here it names a column of the parent table, for stLink one
        // of the linked table.
        if (c.LinkColumn.isEmpty()) refuse("マスターテーブル列が指定されていません。");
        break;
      default:
        break;
    }
    ++passed;
  }
  // Without a column that takes part, a run would have nothing to write.
  if (passed == 0) Refuse(QStringLiteral("いずれかの項目に設定値を指定して下さい。"), lstColumn);
}
