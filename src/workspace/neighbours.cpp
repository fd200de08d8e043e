/*
 * Routes work on a database object to the editor class that handles its kind, through one
 * program-wide table of callable slots. The editors sit above this library, so nothing here names
 * them: the slots are filled at start-up, and until then the routes answer false or null or write
 * nothing. Opening, scripting one object and scripting many at once each have their own switch
 * over the kind code, so a new kind has to be entered in each that should serve it. The script
 * constructors behind the slots send their text through the writer at the end, which picks the
 * encoding from the stream's type; the reader beside it reverses the in-memory form.
 */
#include "workspace/neighbours.h"

#include "workspace/fobject.h"

#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"
#include "services/qosub_files.h"

#include <QBuffer>

TNeighbours Neighbours;

namespace {

// A partition is opened through the editor of its table or index, whose name is the part of the
// partition's name before the first ".".
QString PartitionParent(const QString& name) {
  // For "sales.p1" the dot is at 5 and left(5) gives "sales"; a name without a dot comes back
  // whole, and one that starts with a dot gives an empty name.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

}  // namespace

// Only tests whether the Create slot is filled and calls nothing, so it is cheap enough for
// enabling commands. Kinds that share an editor share its slot: a table partition answers as a
// table does.
bool TNeighbours::HasEditor(int Kind) const {
  switch (Kind) {
    case ot::User:
    case ot::User2:
      return bool(frmUser.Create);
    case ot::Schema:
    case ot::Schema2:
      return bool(frmSchema.Create);
    case ot::Table:
    case ot::TablePartition:
      return bool(frmTable.Create);
    case ot::Index:
    case ot::IndexPartition:
      return bool(frmIndex.Create);
    case ot::View:
      return bool(frmView.Create);
    case ot::Procedure:
    case ot::Function:
    case ot::Package:
    case ot::Type:
      return bool(frmSource.Create);
    case ot::Trigger:
      return bool(frmTrigger.Create);
    case ot::Sequence:
      return bool(frmSeq.Create);
    case ot::Synonym:
      return bool(frmSynonym.Create);
    case ot::MView:
      return bool(frmMView.Create);
    case ot::Constraint:
      return bool(frmConst.Create);
    case ot::Role:
      return bool(frmRole.Create);
    case ot::Tablespace:
      return bool(frmTBS.Create);
    case ot::Rule:
      return bool(frmRule.Create);
    case ot::Aggregate:
      return bool(frmAggregate.Create);
    case ot::Domain:
      return bool(frmDomain.Create);
    default:
      return false;
  }
}

TqoForm* TNeighbours::OpenEditor(TfrmObject* Owner, int Kind, const QString& Schema,
                                 const QString& ObjectName, TOpenMode OpenMode, int DefTopRecord,
                                 int OID, const QString& TableName) const {
  // Calling an empty std::function throws std::bad_function_call, so this test guards every Create
  // below. The two switches must therefore agree: a kind listed only here never opens, and one
  // listed only in HasEditor ends at the default with null.
  if (!HasEditor(Kind)) return nullptr;
  switch (Kind) {
    case ot::User:
    case ot::User2:
      return frmUser.Create(Owner, ObjectName, OpenMode);
    case ot::Schema:
    case ot::Schema2:
      return frmSchema.Create(Owner, ObjectName, OpenMode);
    case ot::Table:
      return frmTable.Create(Owner, Schema, ObjectName, OpenMode, DefTopRecord);
    case ot::TablePartition:
      // The caller's DefTopRecord is dropped for a partition: its table always opens with 0.
      return frmTable.Create(Owner, Schema, PartitionParent(ObjectName), OpenMode, 0);
    case ot::Index:
      return frmIndex.Create(Owner, Schema, ObjectName, OpenMode, QString());
    case ot::IndexPartition:
      return frmIndex.Create(Owner, Schema, PartitionParent(ObjectName), OpenMode, QString());
    case ot::View:
      return frmView.Create(Owner, Schema, ObjectName, OpenMode, DefTopRecord);
    case ot::Procedure:
    case ot::Function:
      // One editor class serves several kinds, so Kind goes along to tell them apart. The OID
      // matters for routines, while packages and types below pass -1 for none.
      return frmSource.Create(Owner, Schema, ObjectName, Kind, OpenMode, OID);
    case ot::Package:
    case ot::Type:
      return frmSource.Create(Owner, Schema, ObjectName, Kind, OpenMode, -1);
    case ot::Trigger:
      return frmTrigger.Create(Owner, Schema, ObjectName, OpenMode, TableName);
    case ot::Sequence:
      return frmSeq.Create(Owner, Schema, ObjectName, OpenMode);
    case ot::Synonym:
      // The three empty strings are the target's schema, name and kind, which matter only when a
      // new synonym is defined for a given object.
      return frmSynonym.Create(Owner, Schema, ObjectName, OpenMode, QString(), QString(),
                               QString());
    case ot::MView:
      return frmMView.Create(Owner, Schema, ObjectName, OpenMode, DefTopRecord);
    case ot::Constraint:
      return frmConst.Create(Owner, Schema, ObjectName, TableName);
    case ot::Role:
      return frmRole.Create(Owner, ObjectName, OpenMode);
    case ot::Tablespace:
      return frmTBS.Create(Owner, ObjectName, OpenMode);
    case ot::Rule:
      return frmRule.Create(Owner, Schema, ObjectName, OpenMode, TableName);
    case ot::Aggregate:
      return frmAggregate.Create(Owner, Schema, ObjectName, Kind, OpenMode, OID);
    case ot::Domain:
      return frmDomain.Create(Owner, Schema, ObjectName, OpenMode);
    default:
      return nullptr;
  }
}

// HasEditor is no substitute for the slot test here: it looks at Create, while this needs
// GetScript, and a policy has a script but no editor.
void TNeighbours::GetScript(TfrmObject* Owner, int Kind, const QString& Schema,
                            const QString& ObjectName, QIODevice& Stream, const QString& NewSchema,
                            const QString& NewObjectName, int OID, const QString& TableName,
                            bool Index) const {
  // Each branch calls only a registered constructor; an empty slot writes nothing, as a kind
  // without an editor does.
  auto run = [](const auto& slot, auto&&... args) {
    // Generic because the slots differ in signature. Forwarding keeps Stream a reference, which it
    // must be, since a QIODevice cannot be copied.
    if (slot) slot(std::forward<decltype(args)>(args)...);
  };
  switch (Kind) {
    case ot::User:
    case ot::User2:
      return run(frmUser.GetScript, Owner, ObjectName, Stream);
    case ot::Schema:
      return run(frmSchema.GetScript, Owner, ObjectName, Stream);
    case ot::Table:
      return run(frmTable.GetScript, Owner, Schema, ObjectName, Stream, NewSchema, NewObjectName,
                 Index);
    case ot::Index:
      return run(frmIndex.GetScript, Owner, Schema, ObjectName, Stream);
    case ot::View:
      return run(frmView.GetScript, Owner, Schema, ObjectName, Stream, NewSchema, NewObjectName);
    case ot::Procedure:
    case ot::Function:
      return run(frmSource.GetScript, Owner, Schema, ObjectName, Kind, Stream, OID);
    case ot::Package:
    case ot::Type:
      return run(frmSource.GetScript, Owner, Schema, ObjectName, Kind, Stream, -1);
    case ot::Trigger:
      return run(frmTrigger.GetScript, Owner, Schema, ObjectName, Stream, TableName);
    case ot::Sequence:
      return run(frmSeq.GetScript, Owner, Schema, ObjectName, Stream);
    case ot::Synonym:
      return run(frmSynonym.GetScript, Owner, Schema, ObjectName, Stream);
    case ot::MView:
      return run(frmMView.GetScript, Owner, Schema, ObjectName, Stream, NewSchema, NewObjectName);
    case ot::Constraint:
      return run(frmConst.GetScript, Owner, Schema, ObjectName, Stream, TableName);
    case ot::Role:
      return run(frmRole.GetScript, Owner, ObjectName, Stream);
    case ot::Tablespace:
      return run(frmTBS.GetScript, Owner, ObjectName, Stream);
    case ot::Rule:
      return run(frmRule.GetScript, Owner, Schema, ObjectName, Stream, TableName);
    case ot::Aggregate:
      return run(frmAggregate.GetScript, Owner, Schema, ObjectName, Kind, Stream, OID);
    case ot::Policy:
      return run(frmPolicy.GetScript, Owner, Schema, ObjectName, Stream, TableName);
    case ot::Domain:
      return run(frmDomain.GetScript, Owner, Schema, ObjectName, Stream);
    default:
      return;
  }
}

std::unique_ptr<TScriptBatch> TNeighbours::GetScripts(TfrmObject* Owner, int Kind,
                                                      const std::vector<TObjectRow>& Rows,
                                                      const TScriptOption& Options) const {
  // A pointer avoids copying the std::function and keeps two cases apart: null for a kind without
  // a batch, such as a package, and an empty slot for an editor not registered.
  const TScriptBatchOf* slot = nullptr;
  switch (Kind) {
    case ot::Table:
      slot = &frmTable.GetScripts;
      break;
    case ot::Procedure:
    case ot::Function:
    case ot::Type:
      slot = &frmSource.GetScripts;
      break;
    case ot::Aggregate:
      slot = &frmAggregate.GetScripts;
      break;
    case ot::Sequence:
      slot = &frmSeq.GetScripts;
      break;
    case ot::Domain:
      slot = &frmDomain.GetScripts;
      break;
    case ot::User:
    case ot::User2:
      slot = &frmUser.GetScripts;
      break;
    case ot::Role:
      slot = &frmRole.GetScripts;
      break;
    default:
      break;
  }
  // The pointer is tested before it is dereferenced. Null also answers an empty selection, so
  // callers must check the result before using it.
  if (!slot || !*slot || Rows.empty()) return nullptr;
  return (*slot)(Owner, Rows, Options);
}

void WriteScriptText(QIODevice& Stream, const QString& Text) {
  // The stream's type alone decides: a QBuffer gets UTF-16 whatever the options say, so that
  // ScriptBufferText can read it without knowing them.
  const bool memory = qobject_cast<QBuffer*>(&Stream) != nullptr;
  const QByteArray bytes = EncodeText(Text, memory ? teUTF16LE : GetFileEncoding(), false);
  // QIODevice::write returns -1 on failure and may also accept only part, so comparing with the
  // full size catches both: "AB" for a QBuffer is 4 bytes, and any answer but 4 throws. Bytes
  // already accepted stay in the stream.
  if (Stream.write(bytes) != bytes.size()) {
    // A file's writer names the file and the reason itself.
    if (const auto* file = dynamic_cast<TFileWriter*>(&Stream); file && !file->Failure().isEmpty())
      throw Exception(file->Failure());
    throw Exception(QStringLiteral("スクリプトを書き込めません: ") + Stream.errorString());
  }
}

// Fits only bytes collected in a QBuffer. They carry no byte-order mark to detect the encoding by,
// and a file's bytes may be in another one.
QString ScriptBufferText(const QByteArray& Bytes) {
  return DecodeText(Bytes, teUTF16LE);
}
