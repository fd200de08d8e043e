// The table editor's road of a change: the choice between ALTER and a re-creation, the backup of
// the rows, the scripts that restore what dropping the table removes, and the confirmations.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ddltext.h"
#include "editors/tables/ftable.h"
#include "editors/tables/ftable_text.h"
#include "editors/tables/ftable_views.h"
#include "frames/rgrant.h"
#include "frames/rstorage.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QBuffer>
#include <QSet>

namespace {

const QString kEnd = QStringLiteral(";");

// The script option Owner for the scope: scripts that will be executed name every object with
// its schema, whatever the option says for script files.
class TQualifiedScripts {
 public:
  TQualifiedScripts() : owner_(ScriptOption.Owner) { ScriptOption.Owner = 0; }
  ~TQualifiedScripts() { ScriptOption.Owner = owner_; }

 private:
  int owner_;
};

QString GrantName(QChar Letter) {
  switch (Letter.unicode()) {
    case 'd':
      return QStringLiteral("DELETE");
    case 'a':
      return QStringLiteral("INSERT");
    case 'x':
      return QStringLiteral("REFERENCES");
    case 'r':
      return QStringLiteral("SELECT");
    case 't':
      return QStringLiteral("TRIGGER");
    case 'D':
      return QStringLiteral("TRUNCATE");
    case 'w':
      return QStringLiteral("UPDATE");
    case 'm':
      return QStringLiteral("MAINTAIN");
    default:
      return QString();
  }
}

}  // namespace

struct TfrmTable::TRecreation {
  bool Backup = false;
  QString BackupName;
  // What restores the objects the DROP removes, in order.
  QStringList Replay;
  // Sequences owned by columns of the table: detached before the DROP, so that they survive it
  // with their numbers; the CREATE text gives them back to their columns.
  QStringList OwnedSequences;
  // Foreign keys of other tables that point at this one: dropped before the table and made
  // again from their scripts afterwards.
  QStringList ForeignKeyDrops;
  // The views over the table (and over them) and the rules that name them: dropped before the
  // table and made again first, once the table and its rows are back.
  TDependentScripts Views;
};

// ---- Compile ----

void TfrmTable::Compile(QObject* Sender) {
  Q_UNUSED(Sender);
  AppOption.flgCallFromTbl = true;
  PostActiveControl();
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  QWidget* page = ActivePage();
  const bool definition = page == tabDefine || page == tabStorage;
  if (page == tabDefine) CheckColumns();
  if (page == tabStorage) {
    try {
      fraStorage->Check();
    } catch (...) {
      return;
    }
  }

  QuoteDefaults();
  // Only the definition, storage and source pages make the table anew.
  const bool recreate = !IsNew() && (definition || SourceActive()) && IsRecreate();
  if (recreate && (IsPartitioned() || IsPartition()))
    Refuse(QStringLiteral("パーティションテーブルとパーティションは再作成できません。"), nullptr);
  if (recreate && FFacts.Kind == u'f')
    Refuse(QStringLiteral("外部テーブルは再作成できません。"), nullptr);

  TRecreation r;
  r.Backup = AppOption.BackupData && recreate && !IsTemporary();
  QStringList lines;
  if (recreate) PrepareRecreation(r, lines);

  if (definition) {
    if (IsNew() || recreate) {
      struct TRecreating {
        bool& flag;
        ~TRecreating() { flag = false; }
      } recreating{FRecreating};
      FRecreating = recreate;
      GetSourceCreate(lines);
    } else {
      GetSourceAlter(lines);
    }
  } else if (page == tabGrant) {
    fraGrant->GetSource(lines);
  } else if (SourceActive()) {
    lines << SourceLines();
  } else if (page == tabPolicy) {
    lines << QStringLiteral("ALTER TABLE ") + Quote(SchemaText()) + u'.' + Quote(NameText()) +
                 u' ' +
                 (chkPolicy->isChecked() ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")) +
                 QStringLiteral(" ROW LEVEL SECURITY")
          << kEnd;
  }
  if (TrimBlanks(lines.join(QStringLiteral("\r\n"))).isEmpty()) {
    ClearColumnChoice();
    NothingToCompile(lines, MB_ICONINFORMATION);
    return;
  }
  if (recreate) CompleteRecreation(r, lines);

  const bool newTemporary = IsNew() && IsTemporary();
  const bool dropBackup = r.Backup && definition;
  const QString schema = SchemaText();
  const QString backup = Quote(schema) + u'.' + Quote(r.BackupName);
  TChangeRoad road;
  road.Schema = schema;
  road.Name = NameText();
  road.WaitAfterFailure = true;
  road.AfterCommit = [this, dropBackup, backup, newTemporary] {
    // The backup of a re-creation from the source page stays: its rows are not copied back.
    if (dropBackup) Connection()->ExecuteSQL(QStringLiteral("DROP TABLE ") + backup);
    if (newTemporary) {
      SetModified(false);
      FClosing = true;
      ShowMessageBox(
          QStringLiteral("一時表は「pg_temp」スキーマから\r\n画面を呼び出してご確認ください。"),
          MB_ICONINFORMATION);
      Close();
    }
  };
  road.AfterSuccess = [this] {
    if (FClosing) return;
    fraStorage->Init(SchemaText(), NameText());
    ClearColumnChoice();
  };
  RunChangeRoad(lines, road);
}

void TfrmTable::QuoteDefaults() {
  if (!AppOption.DefaultAutoQuote) return;
  // Only what was typed: a default read from the catalog is an expression already.
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString dflt = grdColumn->Cells(colDefault, row);
    if (dflt.isEmpty() || dflt.startsWith(u'\'') || IsGeneratedClause(dflt)) continue;
    if (LoadPosition(row) > 0 && !ColumnChanged(colDefault, row)) continue;
    bool number = false;
    dflt.trimmed().toDouble(&number);
    if (number) continue;
    grdColumn->SetCells(colDefault, row, QuoteLiteral(dflt));
  }
}

// ---- Re-creation ----

void TfrmTable::PrepareRecreation(TRecreation& R, QStringList& Lines) {
  TfrmObject* owner = Connection();
  const QString schema = SchemaText();
  const QString table = NameText();
  const QString qualified = Quote(schema) + u'.' + Quote(table);
  const TQualifiedScripts qualifiedScripts;

  // Everything the DROP removes must come back from a script; one that cannot be written stops
  // the change before anything is sent.
  const auto script = [owner](int kind, const QString& objectSchema, const QString& name,
                              const QString& objectTable) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool written = owner->OutputScript(kind, objectSchema, name, buffer, QString(), QString(),
                                             -1, objectTable);
    const QString text = ScriptBufferText(buffer.data());
    if (!written || TrimBlanks(text).isEmpty())
      throw Exception(
          QStringLiteral("「") + name +
          QStringLiteral("」のスクリプトを作成できないため、テーブルを再作成できません。"));
    return SplitLines(text);
  };

  ShowConstTree();
  QStringList dependents;
  for (int kind : {ot::Index, ot::Trigger})
    for (TqoTreeNode* node : TreeEntries(kind))
      dependents << script(kind, node->SubItems().value(2), node->Text(), table);

  qryConstRef->Close();
  qryConstRef->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryConstRef->ParamByName(QStringLiteral("TBLNAME")).SetAsString(table);
  qryConstRef->Open();
  struct TKey {
    QString schema, name, table;
  };
  QList<TKey> keys;
  for (; !qryConstRef->Eof(); qryConstRef->Next())
    keys.append({qryConstRef->Fields()[0]->AsString(), qryConstRef->Fields()[1]->AsString(),
                 qryConstRef->Fields()[2]->AsString()});
  qryConstRef->Close();
  for (const TKey& key : keys) {
    dependents << script(ot::Constraint, key.schema, key.name, key.table);
    R.ForeignKeyDrops << QStringLiteral("ALTER TABLE ") + Quote(key.schema) + u'.' +
                             Quote(key.table) + QStringLiteral(" DROP CONSTRAINT ") +
                             Quote(key.name)
                      << kEnd;
  }

  // Rules go with the table as well.
  qryWork->Close();
  qryWork->SQL.SetText(
      QStringLiteral("SELECT rulename FROM pg_catalog.pg_rules WHERE schemaname = :SCHEMA AND "
                     "tablename = :TBLNAME "
                     "ORDER BY rulename"));
  qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(table);
  qryWork->Open();
  QStringList rules;
  for (; !qryWork->Eof(); qryWork->Next()) rules << qryWork->Fields()[0]->AsString();
  qryWork->Close();
  for (const QString& rule : rules) dependents << script(ot::Rule, schema, rule, table);

  // The views that read the table, and those that read them, come back as they were, unless
  // the change takes away what they read.
  QList<TColumnFate> fates;
  if (!SourceActive()) {
    QSet<QString> kept;
    for (int row = 1; row <= LastDataRow(); ++row) {
      if (LoadPosition(row) <= 0) continue;
      TColumnFate fate;
      fate.Name = LoadedCell(colName, row);
      fate.NewName = TrimBlanks(grdColumn->Cells(colName, row)).isEmpty()
                         ? QString()
                         : grdColumn->Cells(colName, row);
      fate.Retyped = ColumnChanged(colType, row) || ColumnChanged(colLength, row);
      kept << fate.Name;
      fates << fate;
    }
    for (const TTableColumnFacts& column : FFacts.Columns)
      if (!kept.contains(column.Name)) fates << TColumnFate{column.Name, QString(), false};
  }
  try {
    R.Views = ScriptDependentViews(
        owner, FFacts.Oid, fates, ConnectionParam("User_Name"),
        [this](const QString& name) { return Quote(name); },
        [&script](int kind, const QString& objectSchema, const QString& name,
                  const QString& objectTable) {
          return script(kind, objectSchema, name, objectTable);
        });
  } catch (const Exception& e) {
    Refuse(e.Message(), nullptr);
  }

  // The table as it stands now (ShowConstTree read it again), for what the replay restores
  // beyond the scripts.
  const TTableFacts facts = FFacts;

  QString security;
  if (ServerVersion() > 90499) {
    ShowPolicy();
    for (int i = 0; i < lstPolicy->ItemCount(); ++i)
      dependents << script(ot::Policy, schema, lstPolicy->Item(i)->Caption(), table);
    security = QStringLiteral("ALTER TABLE ") + qualified + u' ' +
               (chkPolicy->isChecked() ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")) +
               QStringLiteral(" ROW LEVEL SECURITY");
  }
  // The views first: the table's rules and policies may read them.
  R.Replay << R.Views.Creates;
  R.Replay << dependents;
  R.Replay << TriggerStateScript();
  if (!security.isEmpty()) R.Replay << security << kEnd;
  if (facts.ForceRowSecurity)
    R.Replay << QStringLiteral("ALTER TABLE ") + qualified +
                    QStringLiteral(" FORCE ROW LEVEL SECURITY")
             << kEnd;
  R.Replay << PrivilegeScript(facts);
  // Publications and the owners of statistics: by the columns' names as the change leaves them.
  R.Replay << TableReplayText(EditedFacts(), TextOptions(), ConnectionParam("User_Name"));

  if (R.Backup) {
    R.BackupName = BackupTableName(table, QDateTime::currentDateTime());
    Lines << QStringLiteral("CREATE TABLE ") + Quote(schema) + u'.' + Quote(R.BackupName)
          << QStringLiteral("  AS SELECT * FROM ") + qualified << kEnd;
  }

  // Sequences owned by the table's columns would go with it.
  qryWork->SQL.SetText(QStringLiteral(
      "SELECT SN.nspname, S.relname, A.attname FROM pg_catalog.pg_depend D JOIN "
      "pg_catalog.pg_class S ON S.oid = "
      "D.objid AND S.relkind = 'S' JOIN pg_catalog.pg_namespace SN ON SN.oid = S.relnamespace JOIN "
      "pg_catalog.pg_class T ON T.oid = D.refobjid JOIN pg_catalog.pg_namespace TN ON TN.oid = "
      "T.relnamespace JOIN "
      "pg_catalog.pg_attribute A ON A.attrelid = T.oid AND A.attnum = D.refobjsubid WHERE "
      "D.classid = "
      "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND D.refclassid = "
      "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND D.deptype = 'a' AND "
      "TN.nspname = :SCHEMA AND T.relname = :TBLNAME ORDER BY S.relname"));
  qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(table);
  qryWork->Open();
  for (; !qryWork->Eof(); qryWork->Next()) {
    const QString sequence =
        Quote(qryWork->Fields()[0]->AsString()) + u'.' + Quote(qryWork->Fields()[1]->AsString());
    R.OwnedSequences << sequence;
    Lines << QStringLiteral("ALTER SEQUENCE ") + sequence + QStringLiteral(" OWNED BY NONE")
          << kEnd;
    // The new table is the connected user's until its owner gets it back, and a column owns
    // only a sequence of its table's owner: the sequence is the user's meanwhile, and goes back
    // with the table (a change of a table's owner takes its sequences along).
    if (!facts.Owner.isEmpty() && facts.Owner != ConnectionParam("User_Name"))
      Lines << QStringLiteral("ALTER SEQUENCE ") + sequence + QStringLiteral(" OWNER TO ") +
                   Quote(ConnectionParam("User_Name"))
            << kEnd;
  }
  qryWork->Close();

  Lines << R.ForeignKeyDrops;
  Lines << R.Views.Drops;
  // No CASCADE: what depends on the table beyond what is made again here stops the DROP
  // instead of going with it (ScriptDependentViews refused such a table before).
  GetSourceDrop(Lines, false);
}

QStringList TfrmTable::TriggerStateScript() {
  // The scripts of the triggers make them enabled; those that were not are set back.
  const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
  qryWork->Close();
  qryWork->SQL.SetText(
      QStringLiteral("SELECT T.tgname, T.tgenabled FROM pg_catalog.pg_trigger T JOIN "
                     "pg_catalog.pg_class C ON C.oid = T.tgrelid "
                     "JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname = "
                     ":SCHEMA AND C.relname = "
                     ":TBLNAME AND NOT T.tgisinternal AND T.tgenabled <> 'O' ORDER BY T.tgname"));
  qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryWork->Open();
  QStringList lines;
  for (; !qryWork->Eof(); qryWork->Next()) {
    const QString state = qryWork->Fields()[1]->AsString();
    const QString action =
        FiringStateAction(state.isEmpty() ? QChar() : state.front(), QStringLiteral("TRIGGER"));
    if (action.isEmpty()) continue;
    lines << QStringLiteral("ALTER TABLE ") + qualified + u' ' + action + u' ' +
                 Quote(qryWork->Fields()[0]->AsString())
          << kEnd;
  }
  qryWork->Close();
  return lines;
}

QStringList TfrmTable::PrivilegeScript(const TTableFacts& Facts) {
  const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
  QStringList lines;
  if (Facts.Name.isEmpty()) return lines;
  const auto grantee = [this](const QString& name) {
    // PUBLIC is a key word, not a role to be quoted.
    return name == u"public" ? name : Quote(name);
  };
  // The table made anew belongs to whoever made it: the owner it had gets it back first, so
  // that the privileges below are granted by the owner, as they were.
  const QString self = ConnectionParam("User_Name");
  if (!Facts.Owner.isEmpty() && Facts.Owner != self)
    lines << QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" OWNER TO ") +
                 Quote(Facts.Owner)
          << kEnd;
  if (Facts.AclNull) {
    // The default: everything this server grants an owner (MAINTAIN too from version 17 on).
    lines << QStringLiteral("GRANT ALL ON ") + qualified + QStringLiteral(" TO ") +
                 Quote(Facts.Owner)
          << kEnd;
  } else {
    // The owner starts from nothing: what was revoked from it stays revoked.
    lines << QStringLiteral("REVOKE ALL ON ") + qualified + QStringLiteral(" FROM ") +
                 Quote(Facts.Owner)
          << kEnd;
    for (const QString& item : Facts.Acl) {
      QString role, privileges;
      SplitAclItem(item, Facts.Owner, role, privileges);
      // MAINTAIN ("m") is in the lists of PostgreSQL 17 and later only.
      for (QChar letter : QStringLiteral("daxrtDwm")) {
        const qsizetype at = privileges.indexOf(letter);
        if (at < 0) continue;
        const bool option = at + 1 < privileges.size() && privileges[at + 1] == u'*';
        lines << QStringLiteral("GRANT ") + GrantName(letter) + QStringLiteral(" ON ") + qualified +
                     QStringLiteral(" TO ") + grantee(role) +
                     (option ? QStringLiteral(" WITH GRANT OPTION") : QString())
              << kEnd;
      }
    }
  }
  // Column privileges, on the columns by their names now; a column that is gone has none.
  for (const TTableColumnFacts& column : Facts.Columns) {
    if (column.Rare->Acl.isEmpty()) continue;
    QString name = column.Name;
    if (!SourceActive()) {
      name.clear();
      for (int row = 1; row < grdColumn->RowCount(); ++row)
        if (LoadPosition(row) > 0 && LoadedCell(colName, row) == column.Name)
          name = grdColumn->Cells(colName, row);
      if (TrimBlanks(name).isEmpty()) continue;
    }
    for (const QString& item : column.Rare->Acl) {
      QString role, privileges;
      SplitAclItem(item, Facts.Owner, role, privileges);
      for (QChar letter : QStringLiteral("arwx")) {
        const qsizetype at = privileges.indexOf(letter);
        if (at < 0) continue;
        const bool option = at + 1 < privileges.size() && privileges[at + 1] == u'*';
        lines << QStringLiteral("GRANT ") + GrantName(letter) + QStringLiteral(" (") + Quote(name) +
                     QStringLiteral(") ON ") + qualified + QStringLiteral(" TO ") + grantee(role) +
                     (option ? QStringLiteral(" WITH GRANT OPTION") : QString())
              << kEnd;
      }
    }
  }
  return lines;
}

void TfrmTable::CompleteRecreation(TRecreation& R, QStringList& Lines) {
  const bool definition = ActivePage() == tabDefine || ActivePage() == tabStorage;
  const QString qualified = Quote(SchemaText()) + u'.' + Quote(NameText());
  if (R.Backup && definition) {
    qryWork->Close();
    // One row per column, the same column never twice.
    qryWork->SQL.SetText(QStringLiteral(
        "SELECT C.column_name, pg_catalog.row_number() OVER (order by C.ordinal_position) FROM "
        "information_schema.columns C WHERE C.table_schema = :SCHEMA AND C.table_name = :TBLNAME "
        "ORDER BY C.ordinal_position"));
    qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
    qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
    qryWork->Open();
    QStringList targets, sources;
    bool overriding = false;
    QStringList identities;
    for (; !qryWork->Eof(); qryWork->Next()) {
      const int position = qryWork->Fields()[1]->AsInteger();
      for (int row = 1; row < grdColumn->RowCount(); ++row) {
        const QString name = grdColumn->Cells(colName, row);
        if (LoadPosition(row) != position || TrimBlanks(name).isEmpty()) continue;
        const QString dflt = grdColumn->Cells(colDefault, row);
        // A generated column computes its values itself.
        if (IsGeneratedClause(dflt) && !IsIdentityClause(dflt)) continue;
        if (IsIdentityClause(dflt)) {
          identities << name;
          if (dflt.contains(QStringLiteral("ALWAYS"), Qt::CaseInsensitive)) overriding = true;
        }
        targets << Quote(name);
        // A column of another type takes the old values through an explicit cast: the
        // assignment casts of an INSERT do not reach as far.
        const QString source = Quote(qryWork->Fields()[0]->AsString());
        if (ColumnChanged(colType, row) || ColumnChanged(colLength, row))
          sources << QStringLiteral("CAST(") + source + QStringLiteral(" AS ") +
                         ColumnTypeText(grdColumn->Cells(colType, row),
                                        grdColumn->Cells(colLength, row), UseLowerName()) +
                         u')';
        else
          sources << source;
      }
    }
    qryWork->Close();
    if (!targets.isEmpty()) {
      Lines << QStringLiteral("INSERT INTO ") + qualified
            << QStringLiteral("  (") + targets.join(QStringLiteral(", ")) + u')';
      // The rows keep the values of their identity columns.
      if (overriding && ServerVersion() >= 100000)
        Lines << QStringLiteral("  OVERRIDING SYSTEM VALUE");
      Lines << QStringLiteral("  SELECT ") + sources.join(QStringLiteral(", ")) +
                   QStringLiteral(" FROM ") + Quote(SchemaText()) + u'.' + Quote(R.BackupName)
            << kEnd;
      // Identity sequences start again after the highest value copied.
      for (const QString& name : identities)
        Lines << QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(") +
                     QuoteLiteral(qualified) + QStringLiteral(", ") + QuoteLiteral(name) +
                     QStringLiteral("), pg_catalog.max(") + Quote(name) +
                     QStringLiteral(")) FROM ") + qualified
              << kEnd;
      Lines << CopiedRowsCheckedNow();
    }
  }
  // The constraints the rows were not checked against, now that the rows are back.
  if (definition) Lines << TableUnvalidatedText(EditedFacts(), TextOptions());
  Lines << R.Replay;

  const int flags = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
  if (!R.Backup && !IsTemporary()) {
    if (ShowMessageBox(
            QStringLiteral(
                "テーブルを再作成する為、既存のデータは全て失われます。\r\n"
                "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n"
                "処理を続行しますか？"),
            flags) != IDYES)
      Abort();
  }
  if (R.Backup && SourceActive()) {
    if (ShowMessageBox(QStringLiteral("ソース修正時には、既存のデータは別テーブルに退避され、再作成"
                                      "後のテーブルは空になります。\r\n"
                                      "処理を続行しますか？"),
                       flags) != IDYES)
      Abort();
  }
}

// Rows copied under a deferred foreign key leave the key's checks pending until the end of the
// transaction, and the server neither indexes nor alters a table with checks pending: the copied
// rows are checked at once, by the table's own deferrable keys only. SET CONSTRAINTS ALL would
// also run the checks the user's own open transaction has deferred, and leave every deferred key
// checked at once for the rest of it; a COMMIT would commit the user's pending work with the
// change. The keys deferred by their definition are deferred again after, as they were.
QStringList TfrmTable::CopiedRowsCheckedNow() const {
  QStringList deferrable, deferred;
  const TTableFacts facts = EditedFacts();
  for (const TTableConstraintFacts& c : facts.Constraints) {
    // Only the keys the CREATE text makes check the rows as they come; one not validated is
    // added after the rows, one not enforced checks nothing.
    if (c.Type != u'f' || !c.Local || !c.Validated || !c.Enforced) continue;
    const QString attributes = SplitConstraintDefinition(c.Definition).Attributes;
    if (!attributes.startsWith(QLatin1String("DEFERRABLE"))) continue;
    const QString name = Quote(SchemaText()) + u'.' + Quote(c.Name);
    deferrable << name;
    if (attributes.contains(QLatin1String("INITIALLY DEFERRED"))) deferred << name;
  }
  QStringList lines;
  if (deferrable.isEmpty()) return lines;
  lines << QStringLiteral("SET CONSTRAINTS ") + deferrable.join(QStringLiteral(", ")) +
               QStringLiteral(" IMMEDIATE")
        << kEnd;
  if (!deferred.isEmpty())
    lines << QStringLiteral("SET CONSTRAINTS ") + deferred.join(QStringLiteral(", ")) +
                 QStringLiteral(" DEFERRED")
          << kEnd;
  return lines;
}

// ---- Test data ----

void TfrmTable::actDataGenerateExecute() {
  if (IsNew() || ToastReadOnly() || !Neighbours.frmDataGenerate.ShowWindow) return;
  Neighbours.frmDataGenerate.ShowWindow(Connection(), SchemaText(), NameText());
}
