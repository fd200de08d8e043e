#pragma once

// The editor window of one stored program or type: procedures (51), functions (52),
// EnterpriseDB packages (53, head and body in one text) and types (55). The user edits the
// CREATE text itself; compiling runs it on the server in a transaction, the privilege changes
// after the commit.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoprogeditor.h"
#include "workspace/codeassist.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QIODevice;
class QMenu;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TfrmSample;

// ---- Texts of the source editor, by object-type code ----

// The source query of a kind: functions and procedures by :OID, packages and types by :SCHEMA
// and :OBJNAME; empty for any other kind.
QString SourceQuerySQL(int Kind, int ServerVersion);

// The signature of a program text: the part of its CREATE <keyword of Kind> statement from the
// name to the AS or IS of the body, upper-cased, without blanks up to the end of the CREATE
// line. Empty when the text has no such CREATE line or no end marker follows it.
QString ProgramSignature(const QStringList& Lines, int Kind);

// The skeleton of a new object of Kind, QualifiedName being the quoted schema "." quoted name.
QStringList ProgramSkeleton(int Kind, const QString& QualifiedName);

// A routine's definition as pg_get_functiondef writes it, with the routine named Name instead.
// The server begins the definition with "CREATE OR REPLACE FUNCTION " (or PROCEDURE), the name
// it qualified itself (ServerName: quote_ident of the schema, ".", quote_ident of the name) and
// "("; exactly that beginning is rewritten. Nothing else is touched: not the arguments, the
// result or the attributes, and never the body, whatever it holds. A definition that does not
// begin that way comes back unchanged, still naming its own schema.
QString RenameRoutineDefinition(const QString& Definition, bool Procedure,
                                const QString& ServerName, const QString& Name);

// The lines of a package: the head source with its CREATE line replaced by Head, ";", an empty
// line, and the body source with its CREATE line replaced by Body (CREATE lines are the first
// that hold "CREATE", "REPLACE", "PACKAGE" and Name, letter case ignored).
QStringList PackageLines(const QString& HeadSource, const QString& BodySource, const QString& Name,
                         const QString& Head, const QString& Body);

// One attribute line of a composite type: the quoted name padded to 30 characters (a longer one
// followed by one blank), the type, and "," unless it is the last attribute.
QString CompositeAttributeLine(const QString& QuotedName, const QString& Type, bool Last);

namespace objects {

// The options of a base type as its catalog row gives them (pg_type with the names of its
// functions). Function and element names are SQL text: quoted, and qualified outside
// pg_catalog; Default is the default as stored (written as a literal).
struct TBaseTypeInfo {
  QString Input, Output, Receive, Send, TypmodIn, TypmodOut, Analyze;
  int Length = 0;
  bool ByValue = false;
  QString Align, Storage, Category;
  bool Preferred = false;
  bool HasDefault = false;
  QString Default;
  bool HasElement = false;
  QString Element;
  QString Delimiter;
  bool Collatable = false;  // a collation is set
};

}  // namespace objects
using objects::TBaseTypeInfo;
QStringList BaseTypeOptionLines(const TBaseTypeInfo& Info);

// ---- Facts of routines and types, and their texts ----

namespace objects {

// A function or procedure as the catalogs hold it.
struct TRoutineFacts {
  quint32 Oid = 0;
  bool Procedure = false;
  QString Schema, Name;
  QString ServerName;         // quote_ident of schema and name, as the definition names it
  QString Definition;         // pg_get_functiondef
  QString Language;           // lanname
  QString IdentityArguments;  // the argument list that names the routine in COMMENT
  QString Comment;
};

}  // namespace objects
using objects::TRoutineFacts;
// The text of a routine: its definition, ";", and its comment. Script output names the routine
// with the schema as the script option asks and keeps the definition one entry of the list, so
// that neither a line break nor an empty line of the body is changed on the way to the file.
QStringList RoutineText(const TRoutineFacts& Facts, const TObjectTextOptions& Options);
// The routines of the oids Oids, in one statement; a routine that is not found is left out.
QList<TRoutineFacts> ReadRoutineFacts(TfrmObject* Owner, const QList<quint32>& Oids);

namespace objects {

// One attribute of a composite type: its name, its type as SQL text, and its collation (SQL
// text) when it is not the one its type has anyway.
struct TTypeAttribute {
  QString Name, Type, Collation;
  QString Comment;
};
// A type of the kinds the source editor shows: composite ("c"), enum ("e"), range ("r"), base
// ("b") of a user category and shell ("p").
struct TTypeFacts {
  QString Schema, Name;
  QString Kind;  // typtype
  QString Owner, Comment;
  QList<TTypeAttribute> Attributes;
  QStringList Labels;
  // A range: each part SQL text, empty when not set.
  QString Subtype, SubtypeOpclass, Collation, Canonical, SubtypeDiff, Multirange;
  TBaseTypeInfo Base;
  // Script output of a base type: the definitions of its support functions outside
  // pg_catalog, which take or give the type and so need its shell type first.
  QStringList SupportDefinitions;
};

}  // namespace objects
using objects::TTypeAttribute;
using objects::TTypeFacts;
// The CREATE TYPE text and the comment. Script output writes a base type as pg_dump does: the
// shell type, its support functions, then the type.
QStringList TypeText(const TTypeFacts& Facts, const TObjectTextOptions& Options);
// The types Names of the schemas Schemas (pairwise) in a fixed number of statements, in the
// order of the names; a type that is not found is left out. Support: read the support function
// definitions of base types as well.
QList<TTypeFacts> ReadTypeFacts(TfrmObject* Owner, const QStringList& Schemas,
                                const QStringList& Names, bool Support);

// The text of the source editor follows a new schema or name: the first line holding
// "<Q(Old)>." (schema) or ".<Q(Old)>" (name) gets its first occurrence, letter case ignored,
// replaced by the same with Q(New); a package changes the body's header line below it as well.
// False when no line holds the old text.
bool FollowSchemaRename(QStringList& Lines, const QString& OldQuoted, const QString& NewQuoted);
bool FollowNameRename(QStringList& Lines, const QString& OldQuoted, const QString& NewQuoted,
                      bool Package);

// The statement that deletes an object of Kind (Object: quoted schema "." quoted name): a
// function by its argument types (TypLst as the argument list reader formats them), with CASCADE
// when asked; a procedure by its name alone; a package without CASCADE, which its DROP does not
// know.
QString SourceDropStatement(int Kind, const QString& Object, const QString& TypLst, bool Cascade);

class TfrmSource : public TqoProgramEditor, public TCodeAssistSource {
  Q_OBJECT

 public:
  // Opens the editor of an object of AOwner's connection; an empty ObjectName opens a new
  // object. Procedures and functions are told apart by p_intOID. A window of the same caption
  // is brought to the front instead (silent abort); an object that cannot be read ends in a
  // silent abort after its message.
  static TfrmSource* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                            int ObjectType, TOpenMode OpenMode, int p_intOID);
  // Appends the object's CREATE text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        int ObjectType, QIODevice& Stream, int p_intOID);

  ~TfrmSource() override;

  // ---- Components ----
  QToolButton* btnExec = nullptr;
  QToolButton* btnOutput = nullptr;
  QWidget* btnSep2 = nullptr;
  QToolButton* btnSample = nullptr;
  QMenu* popOutput = nullptr;
  TFDQuery* qrySource = nullptr;
  TFDQuery* qryFunction = nullptr;
  QAction* actExec = nullptr;
  QAction* actOutput = nullptr;
  QAction* actPrint = nullptr;
  QAction* actSave = nullptr;
  QAction* actSample = nullptr;

  // ---- State ----
  int L_intOID = -1;        // pg_proc oid of a routine, oid of a package
  bool L_bPLPGSQL = false;  // plpgsql or edbspl, and every package
  QString L_strTypLst;      // argument types of a routine (identifying list)
  QString L_strDataType;    // typtype of a type as read
  QString L_sPreSignature;  // signature of the text as read
  QPointer<TfrmSample> SampleWindow;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  // The source query of the window's kind.
  void InitQueries();
  // Appends the object's CREATE text (nothing for a new object) and sets the members read with
  // it. "定義情報を読み込めませんでした。" in a window, then a silent abort, when the object
  // is not found.
  void GetSourceCreate(QStringList& Lines) override;
  // The signature of the editor's current text.
  QString getSignature() const;

  void actDeleteExecute() override;
  void actExecExecute();
  void actOutputExecute();
  void actPrintExecute();
  void actSaveExecute();
  void actSampleExecute();

  quint32 CodeAssistRoutineOid() const override;

 protected:
  void txtNameExit(QObject* Sender) override;
  void OnChange() override;

 private:
  TfrmSource(TfrmObject* AOwner, int ObjectType);
  void CreateComponents();
  void PrintSourceText();
  void ReadPackage(QStringList& Lines);

  QString FOwner;  // the owner of a type as read
};
