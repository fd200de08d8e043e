#pragma once

// The order in which the script output writes many objects into one file, so that the file runs
// as written in an empty database, as a dump of pg_dump does: types and domains, sequences, tables
// without their foreign keys, routines, views and materialized views, indexes, constraints, foreign
// keys, triggers, rules, row-level security; an object after every object of the file it
// depends on (pg_depend), and otherwise in the order of the list. What the file holds already
// is not written again: a constraint of a table of the file, an index of a constraint, an
// index, constraint or trigger that the server makes on a partition for one of the file.

#include "workspace/neighbours.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

class TfrmObject;

namespace workspace {

// One script of a planned run.
struct TScriptStep {
  size_t Row = 0;  // the selected row it belongs to: an index into the rows planned
  // What is written: the row's object, or an index that the row's table holds under the script
  // option Index, written with the index's own script.
  int Kind = -1;
  QString Schema;
  QString Name;
  // A part of a table's script; empty: the object's whole script.
  std::optional<TScriptPart> Part;
  bool Grants = false;  // the row's privileges follow this step
};

struct TScriptPlan {
  std::vector<TScriptStep> Steps;
  // Routines among the steps: a routine may call one written after it, so their bodies are
  // not checked when they are created.
  bool Routines = false;
  int Statements = 0;  // the reading statements sent for the plan
};

}  // namespace workspace
using workspace::TScriptPlan;
using workspace::TScriptStep;

// The plan for Rows (their Kind the object-type code of their keyword), in the order of the
// list, written into one file; TableIndexes: the tables' scripts hold their indexes (script
// option Index). OwnForeignKeys (a file per object): a table whose foreign keys are all rows of
// the run leaves them to those rows, so that a folder of files can make every table before any
// key between them; otherwise the table's script writes its foreign keys and their rows write
// nothing. Reads the catalogs of Owner's main connection with two statements, whatever the
// number of rows.
TScriptPlan PlanScript(TfrmObject& Owner, const std::vector<TObjectRow>& Rows, bool TableIndexes,
                       bool OwnForeignKeys = false);

// ---- The order alone ----

namespace workspace {

struct TOrderNode {
  int Phase = 0;     // the kind's place in a dump
  int Position = 0;  // the place in the list
};

}  // namespace workspace
using workspace::TOrderNode;

// The nodes (their indexes) in an order where each comes after every node it must follow
// (After: pairs of a node and a node it follows), and otherwise by phase, then by position. A
// cycle is broken at the node that comes first by phase and position among those left. Steps,
// when given, counts the work done: each comparison of two nodes' places and each pair followed.
std::vector<size_t> DependencyOrder(const std::vector<TOrderNode>& Nodes,
                                    const std::vector<std::pair<size_t, size_t>>& After,
                                    size_t* Steps = nullptr);

// The pairs of DependencyOrder from what the catalogs say: Made, pairs of an object (its catalog
// and oid in one number) and a node that makes it; Needed, pairs of an object and a node that
// needs it. For each need, a pair of the needing node and each other node that makes the object,
// none where the needing node makes the object itself. Appended to After.
void MatchMakers(std::vector<std::pair<quint64, size_t>> Made,
                 std::vector<std::pair<quint64, size_t>> Needed,
                 std::vector<std::pair<size_t, size_t>>& After);
