// The scripts the object comparison compares: read ahead for all the objects of a side at once,
// through the same read-ahead and batches as the script output, and written by the kinds' own
// text builders with the script options of the comparison's run.
#include "sqltools/fcomp.h"

#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/fobject_output.h"
#include "workspace/neighbours.h"

#include <QBuffer>

#include <optional>

namespace sqltools {

TCompScripts::TCompScripts(TfrmObject* Connection, const std::vector<TObjectRow>& Rows,
                           const TScriptOption& Options)
    : connection_(Connection), options_(Options) {
  // Indexes, triggers, rules, views and materialized views: read ahead at once, each kind and
  // schema under the path its scripts are read under.
  if (Neighbours.PrepareScripts) prepared_ = Neighbours.PrepareScripts(Connection, Rows, options_);
  // Tables, routines, types, aggregates, sequences and domains: a batch a kind and schema, read
  // under the path the script output reads the schema's texts under.
  std::map<QString, std::vector<TObjectRow>> ofSchemas;
  for (const TObjectRow& row : Rows) ofSchemas[row.Schema].push_back(row);
  for (const auto& [schema, rows] : ofSchemas) {
    const std::optional<TScriptReadScope> read = RunReadScope(*Connection, options_, schema);
    std::map<int, std::vector<TObjectRow>> ofKinds;
    for (const TObjectRow& row : rows) ofKinds[row.Kind].push_back(row);
    for (const auto& [kind, ofKind] : ofKinds)
      if (std::unique_ptr<TScriptBatch> batch =
              Neighbours.GetScripts(Connection, kind, ofKind, options_))
        batches_[{schema, kind}] = std::move(batch);
  }
}

TCompScripts::~TCompScripts() = default;

QString TCompScripts::Script(const TObjectRow& Row) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const auto batch = batches_.find({Row.Schema, Row.Kind});
  if ((batch == batches_.end() || !batch->second->Write(Row, buffer)) &&
      (!prepared_ || !prepared_->Write(Row, buffer)))
    WriteRunObjectScript(*connection_, Row.Kind, Row, buffer, options_);
  buffer.close();
  return ScriptBufferText(bytes);
}

}  // namespace sqltools
