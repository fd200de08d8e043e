#pragma once

// The script output's batches of the kinds of this folder: functions, procedures and types (the
// source editor), aggregates, sequences, domains, and users and roles. Each reads the facts of all
// the selected objects of its kind in a fixed number of statements, however many they are, and
// writes each object's script with its kind's text builder from those facts, as the kind's
// script constructor writes one object, without an editor window, under the script options of
// the run (Options).

#include "workspace/neighbours.h"

#include <memory>
#include <vector>

class TfrmObject;
struct TScriptOption;
namespace workspace {
struct TObjectRow;
}
using workspace::TObjectRow;

// Functions and procedures (by the rows' OIDs) and types (by schema and name). Other rows of the
// source editor (packages) are not held.
std::unique_ptr<TScriptBatch> SourceScriptBatch(TfrmObject* Owner,
                                                const std::vector<TObjectRow>& Rows,
                                                const TScriptOption& Options);
// Aggregates, by the rows' OIDs.
std::unique_ptr<TScriptBatch> AggregateScriptBatch(TfrmObject* Owner,
                                                   const std::vector<TObjectRow>& Rows,
                                                   const TScriptOption& Options);
// Sequences, by schema and name.
std::unique_ptr<TScriptBatch> SequenceScriptBatch(TfrmObject* Owner,
                                                  const std::vector<TObjectRow>& Rows,
                                                  const TScriptOption& Options);
// Domains, by schema and name.
std::unique_ptr<TScriptBatch> DomainScriptBatch(TfrmObject* Owner,
                                                const std::vector<TObjectRow>& Rows,
                                                const TScriptOption& Options);
// Users (rows of the user kinds) and group roles, by name; a name of the other sort is not
// held. With the script options' one file, a membership between two roles of the batch is
// written once, by the script of the later of the two, when both exist.
std::unique_ptr<TScriptBatch> RoleScriptBatch(TfrmObject* Owner,
                                              const std::vector<TObjectRow>& Rows,
                                              const TScriptOption& Options);
