// The script of one table or of many, as the script output writes it.
#include "editors/tables/ftable_script.h"

#include "editors/tables/ddltext.h"
#include "editors/tables/findex_text.h"
#include "editors/tables/fpolicy.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/jobs.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlwindow.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QToolButton>

#include <memory>

namespace {

const QString kEnd = QStringLiteral(";");

// The value of one field in an INSERT statement of the script.
QString RowValue(const TField* Field) {
  if (Field->IsNull()) return QStringLiteral("null");
  const QString date = AppOption.DateFormat;
  const QString time = AppOption.TimeDelphi;
  const auto asDateTime = [Field](QDateTime& value) {
    try {
      value = Field->AsDateTime();
      return value.isValid();
    } catch (const std::exception&) {
      return false;
    }
  };
  // What the option formats cannot hold (fractions of a second, infinity) goes as the server
  // wrote it, which the column reads back exactly.
  const auto exact = [Field] { return QuoteLiteral(Field->AsString()); };
  const bool fraction = Field->AsString().contains(u'.');
  QDateTime value;
  switch (Field->DataType()) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFixedChar:
    case ftFixedWideChar: {
      const QString text = Field->AsString();
      return text.isEmpty() ? QStringLiteral("''") : QuoteLiteral(text);
    }
    case ftDate:
      if (!asDateTime(value)) return exact();
      return QStringLiteral("pg_catalog.to_date('") + value.date().toString(date) +
             QStringLiteral("', '") + date + QStringLiteral("')");
    case ftTime:
      if (fraction || !asDateTime(value)) return exact();
      return QStringLiteral("pg_catalog.to_timestamp('") + value.time().toString(time) +
             QStringLiteral("', '") + AppOption.TimeOracle + QStringLiteral("')");
    case ftTimeStampOffset:
      // The option formats hold no offset: the instant would move by the time zone of whoever
      // runs the script.
      return exact();
    case ftDateTime:
    case ftTimeStamp: {
      if (fraction || !asDateTime(value)) return exact();
      const QString text = value.toString(date + u' ' + time);
      if (text.size() > date.size())
        return QStringLiteral("pg_catalog.to_timestamp('") + text + QStringLiteral("', '") + date +
               u' ' + AppOption.TimeOracle + QStringLiteral("')");
      return QStringLiteral("pg_catalog.to_timestamp('") + text + QStringLiteral("', '") + date +
             QStringLiteral("')");
    }
    case ftBlob:
      // bytea: its bytes, not a lost value.
      return QStringLiteral("pg_catalog.decode('") + QString::fromLatin1(Field->AsBytes().toHex()) +
             QStringLiteral("', 'hex')");
    case ftOraBlob:
      return QStringLiteral("NULL");
    case ftBoolean:
      return Field->AsString();
    default: {
      // Numbers as they stand; NaN and the infinities are no SQL numbers, and every other value
      // (an interval, a uuid, an array, an enum label, a domain's text) reads back only from a
      // literal.
      const QString text = Field->AsString();
      bool number = false;
      text.toDouble(&number);
      if (Field->IsNumeric() && number && !text.contains(QStringLiteral("nf")) &&
          !text.contains(QStringLiteral("NaN")))
        return text;
      return QuoteLiteral(text);
    }
  }
}

// Lines into the script stream: without empty lines under the run's option, UTF-16 into a
// memory buffer, otherwise in the text-file encoding.
void WriteLines(QStringList Lines, const TScriptOption& Run, QIODevice& Stream) {
  DeleteNullLines(Lines, Run.NullLine);
  WriteScriptText(Stream, JoinLines(Lines));
}

QString DependentKey(std::initializer_list<QString> Parts) {
  QString key;
  for (const QString& part : Parts) key += part + QChar(0x1F);
  return key;
}

QString Quote(const QString& Name) {
  return QuoteTableName(Name, AppOption.UseLowerName);
}

// The partitions whose rows a partitioned table's script leaves out: those below a table of the
// run (:RUN, the oids of the run's tables) which writes them itself, and foreign partitions,
// whose rows live on another server.
const char* const kPartitionsWrittenElsewhere =
    "ARRAY(WITH RECURSIVE Part(oid, written) AS (SELECT Inh.inhrelid, Inh.inhrelid = ANY "
    "(CAST(:RUN AS pg_catalog.oid[])) FROM pg_catalog.pg_inherits AS Inh WHERE Inh.inhparent = "
    "CAST(:TABLE AS pg_catalog.oid) UNION ALL SELECT Inh.inhrelid, Part.written OR Inh.inhrelid "
    "= ANY (CAST(:RUN AS pg_catalog.oid[])) FROM pg_catalog.pg_inherits AS Inh JOIN Part ON "
    "Inh.inhparent = Part.oid) SELECT Part.oid FROM Part JOIN pg_catalog.pg_class AS Cls ON "
    "Cls.oid = Part.oid WHERE Part.written OR Cls.relkind = 'f')";

// The rows of the table as INSERT statements: into the script, or into the data file of the
// script options. A partitioned table holds no rows of its own: its script writes those of its
// partitions, into the partitioned table, which routes each to its partition again; the
// partitions among RunTables (the oids of the tables of the same run) write theirs themselves,
// so that each row is written once.
void WriteRows(TfrmObject* Owner, const TTableFacts& Facts, const TScriptOption& Run,
               const TTableTextOptions& Options, QIODevice& Stream, const QString& NewSchema,
               const QString& NewObjectName, const QList<unsigned>& RunTables) {
  // A foreign table's rows are its server's (a file, another database): what reads them is the
  // table itself, and most wrappers take no INSERT.
  if (Facts.IsForeign()) return;
  // A generated column computes its values again and takes none: the columns are named then,
  // without it. The values of an identity column that makes its own are kept as they were.
  QStringList columns;
  bool generated = false;
  bool overriding = false;
  for (const TTableColumnFacts& c : Facts.Columns) {
    if (!c.Generated.isNull()) {
      generated = true;
      continue;
    }
    columns << Quote(c.Name);
    overriding =
        overriding || (IsIdentityClause(c.Default) &&
                       c.Default.contains(QStringLiteral(" ALWAYS "), Qt::CaseInsensitive));
  }
  const QString list = generated ? columns.join(QStringLiteral(", ")) : QStringLiteral("*");
  TFDQuery rows;
  rows.SetConnection(Owner->dbsMain);
  rows.UpdateOptions.ReadOnly = true;
  const QString table = Quote(Facts.Schema) + u'.' + Quote(Facts.Name);
  if (Facts.IsPartitioned()) {
    rows.ResourceOptions.ParamCreate = true;
    rows.SQL.SetText(QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + table +
                     QStringLiteral(" WHERE tableoid <> ALL (") +
                     QLatin1String(kPartitionsWrittenElsewhere) + u')');
    QStringList run;
    for (unsigned oid : RunTables) run << QString::number(oid);
    rows.ParamByName(QStringLiteral("RUN")).SetAsString(TextArrayLiteral(run));
    rows.ParamByName(QStringLiteral("TABLE")).SetAsString(QString::number(Facts.Oid));
  } else {
    // The table's own rows: the children of table inheritance write theirs with their own
    // scripts, into themselves.
    rows.ResourceOptions.ParamCreate = false;
    rows.SQL.SetText(QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ONLY ") + table);
  }
  rows.Open();
  if (rows.IsEmpty()) return;

  QString schema = Facts.Schema;
  QString target = Facts.Name;
  if (!NewSchema.isEmpty() && !NewObjectName.isEmpty()) {
    schema = NewSchema;
    target = NewObjectName;
  } else if (!NewObjectName.isEmpty()) {
    target = NewObjectName;
  }

  // The data file of the options, or the script itself. Names become parts of paths that cannot
  // climb out of the output folder. Inside a script output run the data file is one of the run's
  // files (one "_DATA.SQL" takes the rows of every table without being copied again for each).
  std::unique_ptr<TFileWriter> own;
  TFileWriter* file = nullptr;
  const bool toFile = !Run.OneScript && Run.InsertMode != 0;
  if (toFile) {
    QString path = Run.Path;
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    const bool schemaFirst = Owner->btnTree1 && Owner->btnTree1->isChecked();
    const QString schemaPart = ddlwindow::FileNamePart(Facts.Schema);
    QString name;
    const bool anew = Run.InsertMode == 1;
    if (anew) {
      const QString folder = schemaFirst ? path + schemaPart + QStringLiteral("/DATA/")
                                         : path + QStringLiteral("DATA/") + schemaPart + u'/';
      name = folder + ddlwindow::FileNamePart(Facts.Name + QStringLiteral(".SQL"));
    } else {
      name = path + QStringLiteral("_DATA.SQL");
      if (Run.Dir)
        name = schemaFirst ? path + schemaPart + QStringLiteral("/_DATA.SQL")
                           : path + QStringLiteral("TABLE/_DATA.SQL");
    }
    const QString folder = QFileInfo(name).absolutePath();
    if (!QDir().mkpath(folder))
      throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);
    if (TFileSet* run = TFileSet::Of(Stream)) {
      file = &OpenScriptFile(*run, name, anew, !anew);
    } else {
      own = std::make_unique<TFileWriter>(name, TFileAccess::Usual,
                                          anew ? TFileWriter::Anew : TFileWriter::Append);
      file = own.get();
      WriteScriptFileHead(*file, anew);
    }
    // The rows of tables of several schemas may share the file.
    SetScriptPath(*file, ScriptPathSchema(Options.Owner, Options.DefaultSchema, schema));
  }

  const QString head =
      QStringLiteral("INSERT INTO ") + TableSchemaPrefix(schema, Options) + Quote(target) +
      (generated ? QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')' : QString()) +
      (overriding && Owner->DBVer >= 100000 ? QStringLiteral(" OVERRIDING SYSTEM VALUE")
                                            : QString()) +
      QStringLiteral(" VALUES(");
  for (; !rows.Eof(); rows.Next()) {
    QStringList lines;
    QString line = head;
    const int count = rows.FieldCount();
    for (int i = 0; i < count; ++i) {
      line += RowValue(rows.Fields()[i]);
      if (i + 1 < count) line += u',';
      if (line.size() > 70) {
        lines << line;
        line.clear();
      }
    }
    lines << line + u')' << kEnd;
    const QString text = JoinLines(lines);
    if (file) {
      const QByteArray bytes = EncodeText(text, GetFileEncoding(), false);
      if (file->write(bytes) != bytes.size()) throw Exception(file->Failure());
    } else {
      WriteScriptText(Stream, text);
    }
  }
  if (own) own->Commit();
}

void WriteUnvalidated(const TTableFacts& Facts, const TScriptOption& Run,
                      const TTableTextOptions& Options, QIODevice& Stream) {
  const QStringList lines = TableUnvalidatedText(Facts, Options);
  if (!lines.isEmpty()) WriteLines(lines, Run, Stream);
}

}  // namespace

namespace tables {

// The facts of the tables' indexes (under the script option Index) and policies, read with the
// tables for a run of many: their scripts follow the tables' without a statement of their own.
struct TTableDependents {
  QHash<QString, TIndexFacts> Indexes;  // by schema and name
  QHash<QString, TPolicyDef> Policies;  // by schema, table and name
};

}  // namespace tables
using tables::TTableDependents;

namespace {

// The index scripts: from the facts read with the tables, or one by one through the index
// editor's script constructor.
void WriteIndexes(TfrmObject* Owner, const TTableFacts& Facts, const TScriptOption& Run,
                  const TTableDependents* Read, QIODevice& Stream) {
  for (const TTableIndexFacts& index : Facts.Indexes) {
    if (Read) {
      const auto found = Read->Indexes.constFind(DependentKey({index.Schema, index.Name}));
      if (found != Read->Indexes.constEnd()) {
        WriteLines(IndexCreateSource(*found, ScriptDdlOptions(Owner, Run), true), Run, Stream);
        continue;
      }
    }
    if (!Neighbours.frmIndex.GetScript) continue;
    try {
      Neighbours.frmIndex.GetScript(Owner, index.Schema, index.Name, Stream);
    } catch (...) {
      // The script of one index ends with its silent abort; a failing one is left out.
    }
  }
  AppOption.flgCallFromTbl = false;
}

// ENABLE and FORCE ROW LEVEL SECURITY and the table's policies: from the facts read with the
// tables, or through the policy scripts. Last, so that the rows above go in before the policies
// hold.
void WriteSecurity(TfrmObject* Owner, const TTableFacts& Facts, const TScriptOption& Run,
                   const TTableTextOptions& Options, const TTableDependents* Read,
                   QIODevice& Stream) {
  const QStringList lines = TableSecurityText(Facts, Options);
  if (!lines.isEmpty()) WriteLines(lines, Run, Stream);
  for (const QString& policy : Facts.Rare->Policies) {
    if (Read) {
      const auto found = Read->Policies.constFind(DependentKey({Facts.Schema, Facts.Name, policy}));
      if (found != Read->Policies.constEnd()) {
        WriteLines(PolicySource(*found), Run, Stream);
        continue;
      }
    }
    if (!Neighbours.frmPolicy.GetScript) {
      // Without the policy scripts the script says what it leaves out.
      QString name = policy;
      name.replace(u'\n', u' ').replace(u'\r', u' ');
      WriteLines({QStringLiteral("-- ポリシー ") + name +
                  QStringLiteral(" のスクリプトは出力されていません。")},
                 Run, Stream);
      continue;
    }
    try {
      Neighbours.frmPolicy.GetScript(Owner, Facts.Schema, policy, Stream, Facts.Name);
    } catch (const EAbort&) {
      // The policy's script ends with its silent abort once it is written.
    }
  }
}

// The script of a table, or one part of it, with the options of the run and what was read with
// the tables.
void WriteTable(TfrmObject* Owner, const TTableFacts& Facts, const TScriptOption& Run,
                const TTableDependents* Read, QIODevice& Stream, const QString& NewSchema,
                const QString& NewObjectName, bool Index, const QList<unsigned>& RunTables) {
  TTableTextOptions options = TableScriptOptions(Owner, Run);
  const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
  if (copy) {
    options.CopySchema = NewSchema;
    options.CopyTable = NewObjectName;
    options.CopyIndex = Index;
  }
  // The constraints the rows were not checked against come after the rows.
  options.UnvalidatedApart = Run.Insert;
  WriteLines(TableCreateText(Facts, options), Run, Stream);
  if (Run.Insert) {
    WriteRows(Owner, Facts, Run, options, Stream, NewSchema, NewObjectName, RunTables);
    WriteUnvalidated(Facts, Run, options, Stream);
  }
  if (Run.Index) WriteIndexes(Owner, Facts, Run, Read, Stream);
  if (!copy) WriteSecurity(Owner, Facts, Run, TableScriptOptions(Owner, Run), Read, Stream);
}

void WriteTablePart(TfrmObject* Owner, const TTableFacts& Facts, TScriptPart Part,
                    const TScriptOption& Run, const TTableDependents* Read, QIODevice& Stream,
                    const QList<unsigned>& RunTables) {
  TTableTextOptions options = TableScriptOptions(Owner, Run);
  options.ForeignKeysApart = true;
  switch (Part) {
    case TScriptPart::Create:
      options.UnvalidatedApart = Run.Insert;
      WriteLines(TableCreateText(Facts, options), Run, Stream);
      if (Run.Insert) {
        WriteRows(Owner, Facts, Run, options, Stream, QString(), QString(), RunTables);
        WriteUnvalidated(Facts, Run, options, Stream);
      }
      break;
    case TScriptPart::ForeignKeys: {
      const QStringList lines = TableForeignKeyText(Facts, options);
      if (!lines.isEmpty()) WriteLines(lines, Run, Stream);
      break;
    }
    case TScriptPart::Security:
      WriteSecurity(Owner, Facts, Run, options, Read, Stream);
      break;
  }
}

class TTableScripts : public TScriptBatch {
 public:
  TTableScripts(TfrmObject* Owner, QHash<QString, QHash<QString, TTableFacts>> Facts,
                TTableDependents Read, const TScriptOption& Options)
      : owner_(Owner), facts_(std::move(Facts)), read_(std::move(Read)), run_(Options) {}
  ~TTableScripts() override {
    for (auto& schema : facts_) jobs::ReleaseInTurns(schema);
    jobs::ReleaseInTurns(read_.Indexes);
    jobs::ReleaseInTurns(read_.Policies);
  }
  TTableScripts(const TTableScripts&) = delete;
  TTableScripts& operator=(const TTableScripts&) = delete;

  // A table's script, or the script of an index of a table of the batch (a file of many writes
  // those after every table).
  bool Write(const TObjectRow& Row, QIODevice& Stream) override {
    if (Row.Kind == ot::Index) {
      const auto found = read_.Indexes.constFind(DependentKey({Row.Schema, Row.Name}));
      if (found == read_.Indexes.constEnd()) return false;
      WriteLines(IndexCreateSource(*found, ScriptDdlOptions(owner_, run_), true), run_, Stream);
      return true;
    }
    const TTableFacts* facts = Find(Row);
    if (!facts) return false;
    WriteTable(owner_, *facts, run_, &read_, Stream, QString(), QString(), run_.Index, Run());
    return true;
  }

  bool WritePart(const TObjectRow& Row, TScriptPart Part, QIODevice& Stream) override {
    const TTableFacts* facts = Find(Row);
    if (!facts) return false;
    WriteTablePart(owner_, *facts, Part, run_, &read_, Stream, Run());
    return true;
  }

 private:
  const TTableFacts* Find(const TObjectRow& Row) const {
    if (Row.Kind != ot::Table) return nullptr;
    const auto schema = facts_.constFind(Row.Schema);
    if (schema == facts_.constEnd()) return nullptr;
    const auto found = schema->constFind(Row.Name);
    return found == schema->constEnd() ? nullptr : &*found;
  }

  // The tables of the run, by oid: a partitioned table's rows leave out the partitions among
  // them, which write their own.
  const QList<unsigned>& Run() {
    if (runTables_.isEmpty())
      for (const auto& schema : std::as_const(facts_))
        for (const TTableFacts& facts : schema) runTables_ << facts.Oid;
    return runTables_;
  }

  TfrmObject* owner_;
  QHash<QString, QHash<QString, TTableFacts>> facts_;  // by schema, then name
  TTableDependents read_;
  TScriptOption run_;  // the options of the run the batch writes for
  QList<unsigned> runTables_;
};

}  // namespace

TTableTextOptions TableScriptOptions(TfrmObject* Owner, const TScriptOption& Run) {
  TTableTextOptions options;
  options.Show = false;
  options.Owner = Run.Owner;
  options.DefaultSchema = Owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  options.UseLowerName = AppOption.UseLowerName;
  options.Storage = Run.Storage;
  options.OnCommit = true;
  return options;
}

void WriteTableScript(TfrmObject* Owner, const TTableFacts& Facts, const TScriptOption& Run,
                      QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName,
                      bool Index) {
  WriteTable(Owner, Facts, Run, nullptr, Stream, NewSchema, NewObjectName, Index, {});
}

std::unique_ptr<TScriptBatch> TableScriptBatch(TfrmObject* Owner,
                                               const std::vector<TObjectRow>& Rows,
                                               const TScriptOption& Options) {
  QMap<QString, QStringList> names;  // by schema
  for (const TObjectRow& row : Rows) names[row.Schema] << row.Name;
  TFDQuery query;
  query.SetConnection(Owner->dbsMain);
  query.UpdateOptions.ReadOnly = true;
  QHash<QString, QHash<QString, TTableFacts>> facts;
  TTableDependents read;
  const TDdlOptions ddl = ScriptDdlOptions(Owner, Options);
  for (auto it = names.cbegin(); it != names.cend(); ++it) {
    QHash<QString, TTableFacts> tables =
        ReadTableFacts(query, Owner->DBVer, it.key(), it.value(),
                       Owner->dbsMain->Params.Values(QStringLiteral("Database")));
    // The indexes the options ask for and the policies, for every table of the schema at once
    // by the tables' oids; read as the tables' texts are, qualified where the tables are named
    // with their schema.
    QStringList withIndexes, withPolicies;
    qsizetype indexes = 0;
    for (const TTableFacts& table : std::as_const(tables)) {
      if (!table.Indexes.isEmpty()) withIndexes << QString::number(table.Oid);
      if (!table.Rare->Policies.isEmpty()) withPolicies << QString::number(table.Oid);
      indexes += table.Indexes.size();
    }
    if (Options.Index)
      ReadTableIndexFacts(
          Owner, withIndexes, NamesSchema(it.key(), ddl), read.Indexes,
          [](const TIndexFacts& f) {
            return DependentKey({f.Schema, f.Name});
          },
          indexes);
    for (TPolicyDef& f : ReadTablePolicies(Owner, withPolicies)) {
      jobs::GiveTurn();
      read.Policies.insert(DependentKey({f.Schema, f.Table, f.Name}), std::move(f));
    }
    facts.insert(it.key(), std::move(tables));
  }
  return std::make_unique<TTableScripts>(Owner, std::move(facts), std::move(read), Options);
}
