#pragma once

// The entry points through which the main window and the connection windows reach the windows
// and dialogs of the later subsystems (editors, SQL tools, data tools, administration). Those
// subsystems sit above this library, so they cannot be called directly: each one fills its slots
// once at start, from the program's main, before the main window is created (explicit calls,
// since static initialisers in a static library are dropped by the linker).
//
// A slot that is still empty means the window does not exist in this build: the command that
// needs it stays disabled, and the opening and scripting services by object kind treat its kinds
// like the kinds that have no editor at all (no window, no script).
//
// Conventions of the slots:
//   - Owner is the connection window the new window works for.
//   - A constructor ("Create") returns the new window. When a window of its class and caption is
//     open already it brings that one to the front and ends with a silent abort (EAbort); any
//     other failure travels to the caller as an exception.
//   - A script constructor ("GetScript") builds its editor without showing it, appends the
//     object's DDL to Stream without a byte-order mark (UTF-16 for a QBuffer, otherwise in the
//     text-file encoding of the options) and ends with a silent abort.

#include "services/qosub_objtype.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QWidget;
class TfrmObject;
class TqoForm;
struct TEditorProp;
namespace workspace {
struct TObjectRow;
}
using workspace::TObjectRow;

// Constructors shared by several editor classes.
using TCreateWithTop =  // table, view and materialized view: DefTopRecord rows on the data page
    std::function<TqoForm*(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, int DefTopRecord)>;
using TCreateOnTable =  // index, trigger and rule: the table the object belongs to
    std::function<TqoForm*(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, const QString& TableName)>;
using TCreateRoutine =  // program source and aggregate: the code and the pg_proc oid (-1: none)
    std::function<TqoForm*(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                           int ObjectType, TOpenMode OpenMode, int OID)>;
using TCreateInSchema = std::function<TqoForm*(TfrmObject* Owner, const QString& Schema,
                                               const QString& ObjectName, TOpenMode OpenMode)>;
using TCreateGlobal =  // objects outside schemas: users, roles, schemas, tablespaces
    std::function<TqoForm*(TfrmObject* Owner, const QString& ObjectName, TOpenMode OpenMode)>;
// A window of one connection that needs nothing else (lists, statistics, tools).
using TCreateForConnection = std::function<TqoForm*(TfrmObject* Owner)>;
using TShowForConnection = std::function<void(TfrmObject* Owner)>;

// Script constructors shared by several classes.
using TScriptRenamed =  // view and materialized view, optionally under another name
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                       QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName)>;
using TScriptOnTable =
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                       QIODevice& Stream, const QString& TableName)>;
using TScriptInSchema = std::function<void(TfrmObject* Owner, const QString& Schema,
                                           const QString& ObjectName, QIODevice& Stream)>;
using TScriptRoutine =
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                       int ObjectType, QIODevice& Stream, int OID)>;
using TScriptGlobal =
    std::function<void(TfrmObject* Owner, const QString& ObjectName, QIODevice& Stream)>;

namespace workspace {

// The parts of a table's script that a file of many objects writes at different places, as
// pg_dump does: the table first, what needs other objects of the file once they are there.
enum class TScriptPart {
  Create,       // the table with its columns, defaults, keys and checks, its rows and comments
  ForeignKeys,  // its foreign keys, once every table they reference is there
  Security,     // its row-level security and policies, once the functions they call are there
};

// The scripts of a set of objects of one kind, read from the catalogs at once; the script
// output asks it for each object in turn, so that the statements a run sends do not grow with
// the number of objects.
class TScriptBatch {
 public:
  virtual ~TScriptBatch() = default;
  // Appends the script of the object on Row (by its schema and name, a routine by its OID) as
  // the kind's script constructor writes it; false when the batch does not hold the object (the
  // caller then asks the script constructor).
  virtual bool Write(const TObjectRow& Row, QIODevice& Stream) = 0;
  // Appends one part of the object's script; the parts together are its script, but for the
  // indexes under the script option Index, which the caller writes as objects of their own.
  // False when the batch does not hold the object or its kind has no parts.
  virtual bool WritePart(const TObjectRow& Row, TScriptPart Part, QIODevice& Stream) {
    (void)Row;
    (void)Part;
    (void)Stream;
    return false;
  }
};

}  // namespace workspace
using workspace::TScriptBatch;
using workspace::TScriptPart;

// The batch of the objects on Rows, all of one kind (any schemas).
using TScriptBatchOf = std::function<std::unique_ptr<TScriptBatch>(
    TfrmObject* Owner, const std::vector<TObjectRow>& Rows)>;

// Report writers of tables and views: the report definition RepName for one object, as its own
// workbook in the folder Path (ending in "/"), or into a worksheet of an open workbook.
using TExcelFile =
    std::function<void(TfrmObject* Owner, const QString& RepName, const QString& Schema,
                       const QString& ObjectName, const QString& Path)>;
using TExcelSheet =
    std::function<void(TfrmObject* Owner, const QString& RepName, const QString& Schema,
                       const QString& ObjectName, const QVariant& Sheet)>;

namespace workspace {

// Facts read ahead, with a fixed number of set-based statements, for the script output of a
// selection: the script constructors of the rows take them from here instead of reading each
// object by itself. They are kept until this object is destroyed.
class TScriptPreparation {
 public:
  virtual ~TScriptPreparation() = default;
  // 1 when the index Schema.Name belongs to a primary key or unique constraint, 0 when it does
  // not, -1 when it was not read ahead.
  virtual int IsKeyIndex(const QString& Schema, const QString& Name) const = 0;
  // What the user is to be told of the scripts read ahead: objects whose text will not mean in a
  // replay what it means here (one line each).
  virtual QStringList Warnings() const { return {}; }
};

struct TNeighbours {
  // The read-ahead for the rows a script output is about to write (null when nothing is read
  // ahead).
  std::function<std::unique_ptr<TScriptPreparation>(TfrmObject* Owner,
                                                    const std::vector<TObjectRow>& Rows)>
      PrepareScripts;

  // ---- Table and view editors ----
  struct {
    TCreateWithTop Create;
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                       QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName,
                       bool Index)>
        GetScript;              // Index: the table's indexes go into its script
    TScriptBatchOf GetScripts;  // the scripts of many tables, as GetScript writes each
    TExcelFile GetExcelFile;
    TExcelSheet GetExcelSheet;
  } frmTable;
  struct {
    TCreateWithTop Create;
    TScriptRenamed GetScript;
    TExcelFile GetExcelFile;
    TExcelSheet GetExcelSheet;
  } frmView;
  struct {
    TCreateWithTop Create;
    TScriptRenamed GetScript;
    TExcelFile GetExcelFile;
  } frmMView;
  struct {
    TCreateOnTable Create;  // the opening service passes an empty table name
    TScriptInSchema GetScript;
  } frmIndex;
  struct {
    // No open mode: a constraint editor has one page.
    std::function<TqoForm*(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                           const QString& TableName)>
        Create;
    TScriptOnTable GetScript;
  } frmConst;
  struct {
    TCreateOnTable Create;
    TScriptOnTable GetScript;
  } frmTrigger;
  struct {
    TCreateOnTable Create;
    TScriptOnTable GetScript;
  } frmRule;
  struct {
    TScriptOnTable GetScript;
  } frmPolicy;

  // ---- SQL development tools ----
  struct {
    TCreateForConnection Create;  // several SQL windows may be open for one connection
    // Puts Sql into the window's editor and runs it as its execute button does.
    std::function<void(TqoForm* Window, const QString& Sql)> Execute;
  } frmSQL;
  struct {
    // The stored-program runner for codes 51 to 54 and 128 (OID -1 for a package).
    std::function<TqoForm*(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                           int ObjectType, int OID, bool PLPGSQL)>
        Create;
  } frmExecProc;
  struct {
    TShowForConnection ShowWindow;
  } frmExecScript;
  struct {
    TCreateForConnection Create;
  } frmComp, frmIndexAdviser, frmSQLCatch, frmSQLCRUD;
  struct {
    // The SQL reference; needs no connection. SelectWord presets its search box.
    std::function<void(const QString& SelectWord)> ShowWindow;
  } frmTemplate;

  // ---- Program, security and storage editors ----
  struct {
    TCreateRoutine Create;  // procedures 51, functions 52, packages 53, types 55
    TScriptRoutine GetScript;
    TScriptBatchOf GetScripts;  // functions, procedures and types
    // The pg_proc oid of the routine a program source window shows, when Window is exactly
    // such a window; code assist lists that routine's own arguments.
    std::function<std::optional<int>(const QWidget* Window)> RoutineOID;
  } frmSource;
  struct {
    TCreateRoutine Create;  // code 128
    TScriptRoutine GetScript;
    TScriptBatchOf GetScripts;
  } frmAggregate;
  struct {
    TCreateInSchema Create;
    TScriptInSchema GetScript;
    TScriptBatchOf GetScripts;
  } frmSeq, frmDomain;
  struct {
    // With an empty ObjectName and omDefine: a new synonym in Schema for the object
    // TableSchema.TableName of the kind ObjectType (a keyword such as "TABLE").
    std::function<TqoForm*(TfrmObject* Owner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, const QString& TableSchema, const QString& TableName,
                           const QString& ObjectType)>
        Create;
    TScriptInSchema GetScript;
  } frmSynonym;
  struct {
    TCreateGlobal Create;
    TScriptGlobal GetScript;
    TScriptBatchOf GetScripts;  // users and roles
  } frmUser, frmRole, frmSchema, frmTBS;
  struct {
    TCreateForConnection Create;  // the privileges of the objects selected in Owner's list
  } frmGrant, frmDBLinkList;

  // ---- Data generation and transfer tools ----
  struct {
    // Mode 0 the database, 1 the schemas on the lines of Schema, 2 the tables on the lines of
    // Schema and Table, pairwise.
    std::function<void(TfrmObject* Owner, int Mode, const QString& Schema, const QString& Table)>
        ShowWindow;
  } frmExp;
  struct {
    TShowForConnection ShowWindow;
  } frmImp;
  struct {
    // The test-data generator for the table or view ObjectName of Schema, shown modally.
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& ObjectName)>
        ShowWindow;
  } frmDataGenerate;
  struct {
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& Table)> ShowWindow;
  } frmLoader;
  struct {
    // The script-output options dialog; true on OK.
    std::function<bool()> ShowWindow;
    // The dialog that starts a script output of Owner's selection: on OK the output path and the
    // name table ("schema.table" or empty) come back and the answer is true.
    std::function<bool(TfrmObject* Owner, QString& ScriptPath, QString& NameTable)>
        ShowOutputWindow;
  } frmScriptOption;

  // ---- Administration, analysis and settings ----
  struct {
    TCreateForConnection Create;
  } frmUserList, frmStorage, frmSession, frmLock, frmDB, frmPerform, frmComment, frmMatrix;
  struct {
    // One table when both names are given, the selection of Owner's list otherwise.
    std::function<void(TfrmObject* Owner, const QString& Schema, const QString& Table)> ShowWindow;
  } frmAnalyze;
  struct {
    // The connection's table and column browser, selecting the given table when found.
    std::function<void(TfrmObject* Owner, const QString& TableSchema, const QString& TableName)>
        ShowWindow;
  } frmField;
  struct {
    std::function<bool(TEditorProp& EditorProp)> ShowWindow;  // true on OK
  } frmEditorOption;
  struct {
    std::function<bool()> ShowWindow;  // true on OK
  } frmOption;
  struct {
    // The schema filter of the object tree; true on OK.
    std::function<bool(TfrmObject* Owner, const QString& ProjectName)> ShowWindow;
  } frmProject;
  struct {
    std::function<int()> ShowWindow;  // the dialog's modal result
  } frmSupport;
  struct {
    std::function<void()> ShowWindow;
  } frmUserCommand, frmXLSSetup;

  // ---- By object kind ----
  // The editor that opens objects of Kind is registered: kinds 2, 3 user, 4, 126 schema, 45
  // table, 46 index, 47 view, 51, 52, 53, 55 program source, 57 trigger, 58 sequence, 60
  // synonym, 61 materialized view, 66 constraint, 68 role, 69 tablespace, 73 table partition,
  // 74 index partition, 127 rule, 128 aggregate, 130 domain. Every other kind has no editor.
  bool HasEditor(int Kind) const;
  // Creates the editor of one object by its kind, with the arguments its class takes. A
  // partition (73, 74) opens its table or index: the name up to its first ".". Null for a kind
  // without an editor or whose editor is not registered; the editor's own failures (the silent
  // abort of an open window included) reach the caller.
  TqoForm* OpenEditor(TfrmObject* Owner, int Kind, const QString& Schema, const QString& ObjectName,
                      TOpenMode OpenMode, int DefTopRecord, int OID,
                      const QString& TableName) const;
  // Runs the script constructor of one object by its kind (kinds as above, without 126, 73 and
  // 74, and with 129 policy), which ends with its silent abort; its failures reach the caller.
  // Nothing is written for a kind without one. NewSchema and NewObjectName reach tables, views
  // and materialized views only, Index tables only.
  void GetScript(TfrmObject* Owner, int Kind, const QString& Schema, const QString& ObjectName,
                 QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName, int OID,
                 const QString& TableName, bool Index) const;
  // The script batch of Rows, objects of Kind, for the kinds whose editors read many objects at
  // once (tables; functions, procedures and types; aggregates; sequences; domains; users and
  // roles); null
  // for the others, and when their slot is not filled.
  std::unique_ptr<TScriptBatch> GetScripts(TfrmObject* Owner, int Kind,
                                           const std::vector<TObjectRow>& Rows) const;
};

}  // namespace workspace
using workspace::TNeighbours;
using workspace::TScriptPreparation;

// The one registry of the program. Empty until the subsystems register.
extern TNeighbours Neighbours;

// ---- Script text in a stream ----
// Script constructors write their text into the caller's stream through WriteScriptText:
// UTF-16 little-endian for a memory stream (a QBuffer), otherwise the text-file encoding of the
// options; never a byte-order mark. A stream that takes fewer bytes than written raises an
// Exception. ScriptBufferText reads back what was written into a memory stream.
void WriteScriptText(QIODevice& Stream, const QString& Text);
QString ScriptBufferText(const QByteArray& Bytes);
