// Script output and printing of the objects selected in the connection window's list: each
// object's script, written by its editor class, goes into files laid out by the script output
// options or onto printed pages.
#include "workspace/fobject_output.h"

#include "controls/fprint.h"
#include "controls/qocomctrls.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlwindow.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_scriptplan.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QToolButton>

#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace {

// The script of the object through its editor class, a table's indexes under Index.
void WriteThroughEditor(TfrmObject& Owner, int Kind, const TObjectRow& Row, QIODevice& Stream,
                        bool Index, const QString& NewSchema = QString(),
                        const QString& NewObjectName = QString()) {
  try {
    Neighbours.GetScript(&Owner, Kind, Row.Schema, Row.Name, Stream, NewSchema, NewObjectName,
                         Row.OID, Row.TableName, Index);
  } catch (const EAbort&) {
    // Every script constructor ends with its silent abort once it has written the script.
  }
}

}  // namespace

void WriteObjectScript(TfrmObject& Owner, int Kind, const TObjectRow& Row, QIODevice& Stream,
                       const QString& NewSchema, const QString& NewObjectName) {
  WriteThroughEditor(Owner, Kind, Row, Stream, ScriptOption.Index, NewSchema, NewObjectName);
}

void WriteRunObjectScript(TfrmObject& Owner, int Kind, const TObjectRow& Row, QIODevice& Stream,
                          const TScriptOption& Options) {
  const std::optional<TScriptReadScope> read = RunReadScope(Owner, Options, Row.Schema);
  WriteThroughEditor(Owner, Kind, Row, Stream, Options.Index);
}

std::optional<TScriptReadScope> RunReadScope(TfrmObject& Owner, const TScriptOption& Options,
                                             const QString& Schema) {
  const std::optional<QString> pinned = ScriptPathSchema(
      Options.Owner, Owner.dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), Schema);
  if (pinned && pinned->isEmpty()) return std::nullopt;
  return std::make_optional<TScriptReadScope>(Owner.dbsMain, pinned, Schema);
}

bool IsConstraintIndex(TfrmObject& Owner, const QString& Schema, const QString& Name) {
  const QStringList pieces = {
      QStringLiteral("SELECT Con.conname"),
      QStringLiteral("FROM   pg_catalog.pg_constraint       AS Con"),
      QStringLiteral("LEFT JOIN pg_catalog.pg_namespace     AS Nms"),
      QStringLiteral(" ON  Con.connamespace      =   Nms.oid"),
      QStringLiteral("WHERE  Con.contype         IN  ('p', 'u')"),
      QStringLiteral("AND    Nms.nspname         =   :OWNER"),
      QStringLiteral("AND    Con.conname         =   :NAME"),
  };
  QString sql;
  for (const QString& piece : pieces) sql += u' ' + piece;
  TFDQuery* query = Owner.OpenSQL(sql, {Schema, Name});
  const bool found = !query->IsEmpty();
  query->Close();
  return found;
}

namespace {

// Routines are told apart by their object identifier, the oid of pg_proc.
bool PassesOID(const QString& keyword) {
  return keyword == QLatin1String("FUNCTION") || keyword == QLatin1String("PROCEDURE") ||
         keyword == QLatin1String("AGGREGATE");
}

// The identity the script output and the print pass for a row: the kind of its keyword, the
// object identifier of routines by keyword, the table of triggers, rules and constraints.
TObjectRow ScriptIdentity(const TqoListItem& item, int& kind) {
  TObjectRow row = ObjectRowOf(item);
  kind = NameToObjectType(row.TypeName);
  const QString& keyword = row.TypeName;
  row.OID = PassesOID(keyword) ? static_cast<int>(item.SubItem(8).toUInt()) : -1;
  const bool onTable = keyword == QLatin1String("TRIGGER") || keyword == QLatin1String("RULE") ||
                       keyword == QLatin1String("CONSTRAINT");
  row.TableName = onTable ? item.SubItem(11) : QString();
  return row;
}

bool IsPartition(int kind) {
  return kind == ot::TablePartition || kind == ot::IndexPartition;
}

// A view's ON SELECT rule: the view's query, which the view's script writes.
bool IsViewQueryRule(const TqoListItem& item) {
  return item.ImageIndex() == ot::Rule && item.Caption() == u"_RETURN";
}

// A script holds the user's own objects: not the partitions (their table's script makes them),
// nor a view's query rule (the view's script makes it), nor what an extension installed (CREATE
// EXTENSION makes that).
bool LeftOutOfScripts(const TqoListItem& item) {
  return IsPartition(item.ImageIndex()) || IsViewQueryRule(item) ||
         !ListedExtension(item).isEmpty();
}

// One run of the script output: where each object's script and privileges go. The run writes
// with the script options as they were when it started (Options), whatever the user or another
// run makes of the options meanwhile.
class TScriptRun {
 public:
  TScriptRun(TfrmObject& owner, const TScriptOption& options, const QString& scriptPath,
             const QString& nameTable, bool kindsFirst)
      : owner_(owner),
        options_(options),
        path_(scriptPath),
        nameTable_(nameTable),
        kindsFirst_(kindsFirst) {
    // Without one script the path is a folder: its files go below it, never beside it.
    if (!options_.OneScript && !path_.isEmpty() && !path_.endsWith(u'/')) path_ += u'/';
  }

  const TScriptOption& Options() const { return options_; }

  // The one output file is opened for the whole run: written anew or appended to by the
  // file-open rule. The earlier file stays as it was until the run has written the new one.
  void Start() {
    if (!options_.OneScript) return;
    const QString refusal = OneScriptTargetRefusal(path_);
    if (!refusal.isEmpty()) throw Exception(refusal);
    oneFile_ = &Open(path_, CreatesAnew(path_), true);
  }

  // Puts every file the run still holds in place. After a failure (Failure set) the files are
  // put in place as far as the objects written whole, and the failure travels on with the names
  // of any file that could not be written either.
  void Finish(std::exception_ptr Failure) {
    oneFile_ = nullptr;
    files_.Finish(Failure);
  }

  void Prepared(const TScriptPreparation* Prepared) { prepared_ = Prepared; }

  // Reads at once, kind by kind, what the scripts of the selected objects are made of, for the
  // kinds that can, so that the statements the run sends do not grow with the number of objects.
  // Rows: the selected rows as the run copied them, by the kind of their keyword.
  void ReadBatches(const std::map<int, std::vector<TObjectRow>>& Rows) {
    for (const auto& [kind, ofKind] : Rows)
      if (std::unique_ptr<TScriptBatch> batch =
              Neighbours.GetScripts(&owner_, kind, ofKind, options_))
        batches_[kind] = std::move(batch);
  }

  // One row is one step of the run's files: a row that fails leaves none of its text in them.
  void Row(const TqoListItem& item) {
    if (LeftOutOfScripts(item)) return;
    files_.BeginStep();
    try {
      WriteRow(item);
    } catch (...) {
      files_.FailStep();
      throw;
    }
    files_.EndStep();
  }

  void WriteRow(const TqoListItem& item) {
    int kind = 0;
    const TObjectRow row = ScriptIdentity(item, kind);
    // The table's script holds the index of its primary key and its unique constraints.
    if (row.Kind == ot::Index) {
      const int key = prepared_ ? prepared_->IsKeyIndex(row.Schema, row.Name) : -1;
      if (key == 1 || (key < 0 && IsConstraintIndex(owner_, row.Schema, row.Name))) return;
    }

    QString fileName;
    TFileWriter* file = oneFile_;
    if (!file) {
      fileName = FileNameOf(row, kind);
      const QString path = ObjectFolder(row) + fileName;
      file = &Open(path, CreatesAnew(path), false);
    }
    SetScriptPath(*file, PathSchema(row.Schema));
    WriteScriptOf(kind, row, nullptr, *file);
    if (options_.Grant) Grants(row, fileName, *file);
  }

  // ---- Many objects into one file, in the order of a plan ----

  // One step of the plan; a step that fails leaves none of its text in the file.
  void Step(const TObjectRow& Row, const TScriptStep& Step) {
    files_.BeginStep();
    try {
      WriteStep(Row, Step);
    } catch (...) {
      files_.FailStep();
      throw;
    }
    files_.EndStep();
  }

  void WriteStep(const TObjectRow& Row, const TScriptStep& Step) {
    WriteStepInto(Row, Step, *oneFile_, QString());
  }

  // ---- A file per object, each object once ----

  // The files of the rows a plan of a file per object writes: each row's file holds its steps
  // (Steps, by the row's number), an object's file is found under its own name, and objects of
  // one name in one folder (constraints of two tables, a routine's overloads) each get a file
  // of their own. Rows whose steps are empty (what another row's file makes) get none.
  void NameFiles(const std::vector<TObjectRow>& Rows,
                 const std::vector<std::vector<const TScriptStep*>>& Steps) {
    QHash<QString, int> used;  // the default paths of the run and how many rows take each
    names_.assign(Rows.size(), QString());
    for (size_t i = 0; i < Rows.size(); ++i)
      if (!Steps[i].empty()) ++used[ObjectFolder(Rows[i]) + DefaultFileName(Rows[i])];
    QHash<QString, int> taken;
    for (size_t i = 0; i < Rows.size(); ++i) {
      if (Steps[i].empty()) continue;
      const TObjectRow& row = Rows[i];
      QString name = DefaultFileName(row);
      const QString path = ObjectFolder(row) + name;
      if (used.value(path) > 1) {
        // A name of the table's own object is told apart by its table; any other by its place
        // among the rows of that name.
        if (!row.TableName.isEmpty())
          name = Part(row.TableName + u'.' + row.Name + QStringLiteral(".SQL"));
        else if (const int n = ++taken[path]; n > 1)
          name = Part(row.Name + u'_' + QString::number(n) + QStringLiteral(".SQL"));
      }
      names_[i] = name;
    }
  }

  // One row's file with the steps of the plan that belong to it; a row that fails leaves none
  // of its text in the run's files.
  void RowFile(size_t Index, const TObjectRow& Row, const std::vector<const TScriptStep*>& Steps) {
    if (Steps.empty()) return;
    files_.BeginStep();
    try {
      const QString fileName = FileNameOf(Row, Row.Kind, names_.at(Index));
      const QString path = ObjectFolder(Row) + fileName;
      TFileWriter& file = Open(path, CreatesAnew(path), false);
      for (const TScriptStep* step : Steps) WriteStepInto(Row, *step, file, fileName);
    } catch (...) {
      files_.FailStep();
      throw;
    }
    files_.EndStep();
  }

  void WriteStepInto(const TObjectRow& Row, const TScriptStep& Step, TFileWriter& file,
                     const QString& fileName) {
    const TObjectRow object = ObjectOfStep(Row, Step);
    SetScriptPath(file, PathSchema(object.Schema));
    if (Step.Part) {
      // Without the tables' batch the table's whole script goes where it is created.
      TScriptBatch* batch = BatchOf(Step.Kind);
      if (!batch || !batch->WritePart(object, *Step.Part, file)) {
        if (*Step.Part == TScriptPart::Create) WriteOwnScript(Step.Kind, object, file);
      }
    } else {
      // An index a table's script holds is read with its table.
      WriteScriptOf(Step.Kind, object, Row.Kind == Step.Kind ? nullptr : BatchOf(Row.Kind), file);
    }
    if (Step.Grants && options_.Grant) Grants(Row, fileName, file);
  }

  // The search path the texts of the run are read under while the facts are read ahead: that of
  // the first object's schema (the same for every object unless the script pins no path).
  std::optional<TScriptReadScope> ReadScope(const std::vector<TObjectRow>& Rows) const {
    if (Rows.empty()) return std::nullopt;
    return std::make_optional<TScriptReadScope>(owner_.dbsMain, PathSchema(Rows.front().Schema),
                                                Rows.front().Schema);
  }

 private:
  TScriptBatch* BatchOf(int Kind) const {
    const auto found = batches_.find(Kind);
    return found == batches_.end() ? nullptr : found->second.get();
  }

  // The script of an object from the facts the run read ahead: its kind's batch, the store of
  // the read-ahead, or Holder (the batch of the row that holds the object); else its editor
  // class writes it.
  void WriteScriptOf(int Kind, const TObjectRow& Object, TScriptBatch* Holder, QIODevice& File) {
    if (TScriptBatch* batch = BatchOf(Kind); batch && batch->Write(Object, File)) return;
    if (prepared_ && prepared_->Write(Object, File)) return;
    if (Holder && Holder->Write(Object, File)) return;
    WriteOwnScript(Kind, Object, File);
  }

  // The script of an object its editor class writes itself, reading its facts now under the
  // path the script replays its text under, when the object is written without its schema.
  // The editor classes write with the user's script options, the table's indexes aside.
  void WriteOwnScript(int Kind, const TObjectRow& Object, QIODevice& File) {
    WriteRunObjectScript(owner_, Kind, Object, File, options_);
  }

  // The file-open rule: a file is written anew when the SameName option is on or the file does
  // not exist yet; otherwise the new text goes to its end. A file the run has written already
  // (for another object a name table sends there, say) is added to, never emptied: what the run
  // wrote stays.
  bool CreatesAnew(const QString& path) const {
    if (files_.IsOpen(path)) return false;
    return options_.SameName || !QFileInfo::exists(path);
  }

  // The first time a run writes a grant file it follows the file-open rule; afterwards the
  // privileges of further objects follow those written before.
  bool GrantCreatesAnew(const QString& path) {
    if (options_.GrantMode != 2) return CreatesAnew(path);
    if (grantFiles_.contains(path)) return false;
    grantFiles_.insert(path);
    return CreatesAnew(path);
  }

  // A name as one part of a path: a name may hold characters a file name cannot, and must not
  // climb out of the output folder.
  static QString Part(const QString& name) { return ddlwindow::FileNamePart(name); }

  QString DefaultFileName(const TObjectRow& row) const {
    if (row.Kind == ot::PackageBody && !options_.Dir)
      return Part(row.Name + QStringLiteral("B.SQL"));
    return Part(row.Name + QStringLiteral(".SQL"));
  }

  // The file of an object: Default (its name with ".SQL", unless the run had to tell it apart
  // from another of its name), or the name table's name for it.
  QString FileNameOf(const TObjectRow& row, int kind, const QString& Default = QString()) {
    QString name = row.Name + QStringLiteral(".SQL");
    if (kind == ot::PackageBody && !options_.Dir) name = row.Name + QStringLiteral("B.SQL");
    if (!Default.isEmpty()) name = Default;
    if (!nameTable_.isEmpty()) {
      const QStringList pieces = {
          QStringLiteral("SELECT script_name"),
          QStringLiteral("FROM   ") + QuoteTableReference(nameTable_),
          QStringLiteral("WHERE  owner         = :OWNER"),
          QStringLiteral("AND    object_name   = :OBJECT_NAME"),
          QStringLiteral("AND    object_type   = :OBJECT_TYPE"),
      };
      QString sql;
      for (const QString& piece : pieces) sql += u' ' + piece;
      TFDQuery* query = owner_.OpenSQL(sql, {row.Schema, row.Name, ObjectTypeToName(kind)});
      if (!query->IsEmpty()) name = query->Fields()[0]->AsString();
      query->Close();
    }
    return Part(name);
  }

  QString ObjectFolder(const TObjectRow& row) const {
    if (!options_.Dir) return path_;
    if (kindsFirst_) return path_ + Part(row.TypeName) + u'/' + Part(row.Schema) + u'/';
    return path_ + Part(row.Schema) + u'/' + Part(row.TypeName) + u'/';
  }

  QString GrantPath(const TObjectRow& row, const QString& fileName) const {
    if (options_.GrantMode == 1) {
      if (kindsFirst_) return path_ + QStringLiteral("GRANT/") + Part(row.Schema) + u'/' + fileName;
      return path_ + Part(row.Schema) + QStringLiteral("/GRANT/") + fileName;
    }
    QString folder = path_;
    if (options_.Dir) folder += Part(kindsFirst_ ? row.TypeName : row.Schema) + u'/';
    return folder + QStringLiteral("_GRANT.SQL");
  }

  // The object a step writes: the row's own, or an index of the row's table.
  static TObjectRow ObjectOfStep(const TObjectRow& Row, const TScriptStep& Step) {
    if (Step.Kind == Row.Kind && Step.Name == Row.Name) return Row;
    TObjectRow object;
    object.Kind = Step.Kind;
    object.Schema = Step.Schema;
    object.Name = Step.Name;
    object.TypeName = ObjectTypeToName(Step.Kind);
    return object;
  }

  void Grants(const TObjectRow& row, const QString& fileName, QIODevice& file) {
    const QString oid = PassesOID(row.TypeName) ? QString::number(quint32(row.OID)) : QString();
    if (options_.GrantMode == 0 || options_.OneScript) {
      owner_.OutputGrant(row.Schema, row.Name, file, 1, row.TypeName, oid);
    } else {
      const QString grantPath = GrantPath(row, fileName);
      // The one grant file of mode 2 takes every object's privileges: it stays open for the run.
      TFileWriter& grant = Open(grantPath, GrantCreatesAnew(grantPath), options_.GrantMode == 2);
      SetScriptPath(grant, PathSchema(row.Schema));
      owner_.OutputGrant(row.Schema, row.Name, grant, 1, row.TypeName, oid);
    }
  }

  // A file of the run, its missing folders made first; it begins with the head of a script.
  TFileWriter& Open(const QString& path, bool anew, bool keep) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
      throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);
    return OpenScriptFile(files_, path, anew, keep);
  }

  // The schema the search path of a file finds for an object of Schema (see ScriptPathSchema).
  std::optional<QString> PathSchema(const QString& Schema) const {
    return ScriptPathSchema(options_.Owner,
                            owner_.dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), Schema);
  }

  TfrmObject& owner_;
  const TScriptOption options_;
  QString path_;
  QString nameTable_;
  bool kindsFirst_;
  const TScriptPreparation* prepared_ = nullptr;
  QSet<QString> grantFiles_;
  std::map<int, std::unique_ptr<TScriptBatch>> batches_;  // by kind
  std::vector<QString> names_;                            // a file per object: each row's file name
  TFileSet files_;                  // every file of the run, each written through one writer
  TFileWriter* oneFile_ = nullptr;  // the one file of all scripts (OneScript)
};

}  // namespace

void TfrmObject::actScriptExecute(QObject*) {
  if (lstObject->SelCount() == 0) return;
  const auto& dialog = Neighbours.frmScriptOption.ShowOutputWindow;
  if (!dialog) return;
  QString scriptPath;
  QString nameTable;
  if (!dialog(this, scriptPath, nameTable)) return;
  // The selected rows in list order, as the objects they stand for; partitions and members of
  // extensions are passed over. Taken from the selection itself: the rows not selected cost
  // nothing. Copied before anything waits, since the other windows are served meanwhile.
  // The lists are made at their size once: grown a row at a time, thousands of rows would leave
  // them up to twice their size while the facts of the objects are read.
  const auto selected = lstObject->SelectedItems();
  std::vector<TObjectRow> rows;
  std::vector<int> rowItems;
  std::vector<int> pictures;  // each row's own kind, which the batches read it as
  rows.reserve(size_t(selected.size()));
  rowItems.reserve(size_t(selected.size()));
  pictures.reserve(size_t(selected.size()));
  std::map<int, size_t> ofKind;  // how many rows of each kind of keyword
  for (TqoListItem* item : selected) {
    if (LeftOutOfScripts(*item)) continue;
    int kind = 0;
    rows.push_back(ScriptIdentity(*item, kind));
    pictures.push_back(rows.back().Kind);
    rows.back().Kind = kind;
    rowItems.push_back(item->Index());
    ++ofKind[kind];
  }
  std::map<int, std::vector<TObjectRow>> ofKinds;  // the rows as the batches read them
  for (const auto& [kind, count] : ofKind) ofKinds[kind].reserve(count);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<TObjectRow>& of = ofKinds[rows[i].Kind];
    of.push_back(rows[i]);
    of.back().Kind = pictures[i];
  }
  // The catalog reads of thousands of objects must not pay JIT compilation nor cold parallel
  // workers.
  const TCatalogReadScope readScope(dbsMain, DBVer);
  // The facts of the selected objects are read ahead kind by kind, not object by object.
  std::unique_ptr<TScriptPreparation> prepared;
  // The options the dialog has just stored are the run's, whatever becomes of them meanwhile.
  TScriptRun run(*this, ScriptOption, scriptPath, nameTable, btnTree2->isChecked());
  const TScriptOption& options = run.Options();
  std::exception_ptr failure;
  try {
    run.Start();
    // Many objects in one file are written in an order it runs in, each once; a file per object
    // holds each object once. The plan is made first: what it reads of the catalogs is let go
    // before the facts of the objects are read.
    std::optional<TScriptPlan> plan;
    if (!options.OneScript)
      plan = PlanScript(*this, rows, options.Index, true);
    else if (rows.size() > 1)
      plan = PlanScript(*this, rows, options.Index);
    {
      // The server's texts read ahead are read as the script will replay them.
      const std::optional<TScriptReadScope> read = run.ReadScope(rows);
      if (Neighbours.PrepareScripts) prepared = Neighbours.PrepareScripts(this, rows, options);
      run.Prepared(prepared.get());
      run.ReadBatches(ofKinds);
    }
    if (options.OneScript && plan) {
      std::vector<int> steps;
      steps.reserve(plan->Steps.size());
      for (const TScriptStep& step : plan->Steps) steps.push_back(rowItems[step.Row]);
      const bool whole = StepLoop(true, steps, [&](TqoListItem&, size_t i) {
        const TScriptStep& step = plan->Steps[i];
        run.Step(rows[step.Row], step);
      });
      // The rows the plan leaves out (partitions, what the file holds already) are done as well.
      if (whole) lstObject->clearSelection();
    } else if (plan) {
      // What a table's file makes (its keys, checks and indexes, what the server makes on
      // partitions) gets no file of its own.
      std::vector<std::vector<const TScriptStep*>> ofRow(rows.size());
      for (const TScriptStep& step : plan->Steps) ofRow[step.Row].push_back(&step);
      run.NameFiles(rows, ofRow);
      std::vector<int> steps(rowItems.begin(), rowItems.end());
      StepLoop(true, steps, [&](TqoListItem&, size_t i) { run.RowFile(i, rows[i], ofRow[i]); });
    } else {
      SelectionLoop(true, [&](TqoListItem& item) { run.Row(item); });
    }
  } catch (const Exception& e) {
    // The user's Esc inside an object's catalog read stops the run as an Esc between two objects
    // does: what was written whole is put in place, and the rows not done stay selected.
    if (!e.StoppedByUser()) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // "Written" is said only of files that are in place.
  run.Finish(failure);
  const QStringList warnings = prepared ? prepared->Warnings() : QStringList();
  if (warnings.isEmpty()) {
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  ShowMessageBox(QStringLiteral("スクリプトが出力されました。") + QStringLiteral("\r\n\r\n") +
                     warnings.join(QStringLiteral("\r\n")),
                 MB_OK | MB_ICONWARNING);
}

void TfrmObject::actPrintExecute(QObject*) {
  TfrmPrint::ShowWindow(QStringLiteral("選択したオブジェクト"), [this] { PrintSelectedObjects(); });
}

void TfrmObject::PrintSelectedObjects() {
  if (lstObject->SelCount() == 0) return;
  TfrmPrint::BeginPrint();
  // The pages recorded so far stay recorded, whatever ends the run.
  struct TEndPrint {
    ~TEndPrint() {
      try {
        TfrmPrint::EndPrint();
      } catch (...) {
        // The error that ended the run is the one to report.
      }
    }
  } endPrint;
  SelectionLoop(true, [&](TqoListItem& item) {
    if (IsPartition(item.ImageIndex())) return;
    int kind = 0;
    const TObjectRow row = ScriptIdentity(item, kind);
    if (row.Kind == ot::Index && IsConstraintIndex(*this, row.Schema, row.Name)) return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteObjectScript(*this, kind, row, buffer);
    TfrmPrint::PrintSource(row.Schema + u'.' + row.Name,
                           SplitLines(ScriptBufferText(buffer.data())), true);
  });
}
