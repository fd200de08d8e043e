#pragma once

// The editor window of one aggregate function (object-type code 128): its attributes read from
// pg_aggregate and its arguments from pg_proc, shown as a CREATE AGGREGATE text that the user
// edits; compiling drops the aggregate and runs the text in one transaction, the privilege
// changes after the commit.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoprogeditor.h"
#include "services/qosub_args.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class QIODevice;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TfrmSample;

// The attributes of an aggregate as its catalog row gives them.
struct TRecAgrInf {
  QString Kind;  // "n" normal, "o" ordered-set, "h" hypothetical-set
  int SortArgNum = 0;
  QString SfuncNm, SfuncSchema;
  QString FinalFuncNm, FinalFuncSchema;
  QString MsFuncNm, MsFuncSchema;
  QString MinVFuncNm, MinVFuncSchema;
  QString MFinalFuncNm, MFinalFuncSchema;
  bool FinalFuncExtra = false;
  bool MFinalFuncExtra = false;
  QString SortOption;  // the sort operator's name
  QString SType;
  int SSpace = 0;
  QString MSType;
  int MSSpace = 0;
  QString InitCond, MInitCond;
  // Whether the aggregate has an initial value at all: an empty text is a value of its own (the
  // state starts as '' rather than NULL), which the texts above cannot tell from none.
  bool HasInitCond = false, HasMInitCond = false;
  QString Comment;
  // Beyond the columns of the aggregate query: the combine, serial and deserial functions
  // (from 9.6), what the final functions do to the state ("r" read-only, "s" shareable, "w"
  // read-write; from 11) and the parallel safety ("s", "r", "u" unsafe).
  QString CombineFuncNm, CombineFuncSchema;
  QString SerialFuncNm, SerialFuncSchema;
  QString DeserialFuncNm, DeserialFuncSchema;
  QString FinalModify, MFinalModify;
  QString Parallel;
};

namespace objects {

// An aggregate as the catalogs hold it: its row, its arguments, its owner and the argument list
// that identifies it.
struct TAggregateFacts {
  quint32 Oid = 0;
  QString Schema, Name, Owner;
  QString IdentityArguments;
  FncArgArray Args;
  TRecAgrInf Info;
};

}  // namespace objects
using objects::TAggregateFacts;

// ---- Texts of the aggregate editor ----

// The statement that reads one aggregate by its pg_proc oid (:OID).
QString AggregateQuerySQL(int ServerVersion);
// "(" arguments ")": ordered-set arguments after " ORDER BY ", others with VARIADIC and their
// names; "(*)" for an aggregate without arguments, which is how SQL names one.
QString AggregateArgumentText(const FncArgArray& Args, bool UseLowerName);
// The CREATE AGGREGATE text: Header is the schema prefix and quoted name.
QStringList AggregateCreateLines(const QString& Header, const FncArgArray& Args,
                                 const TRecAgrInf& Info, bool UseLowerName);
// The CREATE AGGREGATE text of an aggregate and its comment.
QStringList AggregateText(const TAggregateFacts& Facts, const TObjectTextOptions& Options);
// The aggregates of the pg_proc oids Oids with their arguments, in three statements whatever
// their number, in the order of the oids; an aggregate that is not found is left out.
QList<TAggregateFacts> ReadAggregateFacts(TfrmObject* Owner, const QList<quint32>& Oids);
// The arguments of the routines Oids as the argument list reader reads them for one routine,
// for all of them in one statement.
QHash<quint32, FncArgArray> ReadFunctionArguments(TfrmObject* Owner, const QList<quint32>& Oids);
// " DROP AGGREGATE " Object "(" the identifying argument list ")": TypLst as the argument list
// reader formats it (quoted names, " ORDER BY " before the aggregated arguments); "*" for none.
QString AggregateDropStatement(const QString& Object, const QString& TypLst);
// The skeleton of a new aggregate; QualifiedName is the quoted schema "." quoted name.
QStringList AggregateSkeleton(const QString& QualifiedName);
// The text follows a new schema (Schema) or name: every CREATE AGGREGATE line that holds
// "<OldQuoted>." (schema) or ".<OldQuoted>" (name) gets its first occurrence, letter case
// ignored, replaced by the same with NewQuoted.
void FollowAggregateRename(QStringList& Lines, bool Schema, const QString& OldQuoted,
                           const QString& NewQuoted);

class TfrmAggregate : public TqoProgramEditor {
  Q_OBJECT

 public:
  // Opens the editor of the aggregate with the pg_proc oid p_intOID (an empty ObjectName: a
  // new aggregate). A window of the same caption comes to the front instead (silent abort).
  static TfrmAggregate* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                               int ObjectType, TOpenMode OpenMode, int p_intOID);
  // Appends the aggregate's CREATE text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        int ObjectType, QIODevice& Stream, int p_intOID);

  ~TfrmAggregate() override;

  // ---- Components ----
  TWrapBar* ToolBar1 = nullptr;
  QToolButton* btnSample = nullptr;
  TFDQuery* qryFunction = nullptr;
  QAction* actSample = nullptr;

  // ---- State ----
  int L_intOID = -1;
  FncArgArray L_typArgInf;
  QString L_strTypLst;
  TRecAgrInf L_recAgrInf;
  QPointer<TfrmSample> SampleWindow;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;

  // Appends the CREATE text (nothing for a new aggregate).
  void GetSourceCreate(QStringList& Lines) override;
  QString GetDropStatement() const;

  void actDeleteExecute() override;
  void actSampleExecute();

 protected:
  void txtNameExit(QObject* Sender) override;
  bool CodeAssistActive() const override { return SourceActive(); }

 private:
  explicit TfrmAggregate(TfrmObject* AOwner);
  void CreateComponents();
  void ReadArguments(int OID);

  TAggregateFacts FFacts;  // as read
};
