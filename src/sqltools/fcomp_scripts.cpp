// The scripts the object comparison compares: read ahead for all the objects of a side at once,
// through the same read-ahead and batches as the script output, and written by the kinds' own
// text builders.
#include "sqltools/fcomp.h"

#include "workspace/fobject.h"
#include "workspace/fobject_output.h"
#include "workspace/neighbours.h"

#include <QBuffer>

namespace sqltools {

TCompScripts::TCompScripts(TfrmObject* Connection, const std::vector<TObjectRow>& Rows)
    : connection_(Connection) {
  // Indexes, triggers, rules, views and materialized views (and the policies a table's script
  // writes): the store their script constructors take their facts from while it lives.
  if (Neighbours.PrepareScripts) prepared_ = Neighbours.PrepareScripts(Connection, Rows);
  // Tables, routines, types, aggregates, sequences and domains: a batch a kind.
  std::map<int, std::vector<TObjectRow>> ofKinds;
  for (const TObjectRow& row : Rows) ofKinds[row.Kind].push_back(row);
  for (const auto& [kind, rows] : ofKinds)
    if (std::unique_ptr<TScriptBatch> batch = Neighbours.GetScripts(Connection, kind, rows))
      batches_[kind] = std::move(batch);
}

TCompScripts::~TCompScripts() = default;

QString TCompScripts::Script(const TObjectRow& Row) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const auto batch = batches_.find(Row.Kind);
  if (batch == batches_.end() || !batch->second->Write(Row, buffer))
    WriteObjectScript(*connection_, Row.Kind, Row, buffer);
  buffer.close();
  return ScriptBufferText(bytes);
}

}  // namespace sqltools
