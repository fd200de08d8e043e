// A database compared with its replay through the server's own functions, where pg_dump of the
// server's major is not at hand (or says less than the catalog does): each object of one schema
// under a key of its kind and name, with the facts that make it what it is.
#pragma once

#include "roundtrip/roundtrip_support.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tvxtest::roundtrip {

// key -> facts: "rel <name>" (kind, persistence, owner, privileges, options, comment, tablespace,
// row security, replica identity, partition bound and key, parents, an index's or a view's
// definition), "seq <name>" (its parameters and the column that owns it), "col <table>.<column>"
// (position, type, NOT NULL, generation, identity, default, collation, inheritance, settings,
// privileges, comment), "con <table>.<name>" (kind, pg_get_constraintdef, validated, enforced,
// inheritance, comment), "trg <table>.<name>", "pol <table>.<name>" and "rows <table>" (the rows
// of an ordinary table of its own, as text, in a stable order).
using TCatalog = std::map<std::string, std::string>;

// The catalog of Schema in the database of ConnInfo on a server of the major version.
TCatalog ReadCatalog(const std::string& ConnInfo, const std::string& Schema, int ServerMajor);

// The entries that differ, by key.
std::vector<TDifference> CompareCatalogs(const TCatalog& Original, const TCatalog& Replay);

// The differences a replay may show by design, as a test states them: each is removed from
// Differences when Expected accepts it; the ones left are returned.
std::vector<TDifference> Unexpected(const std::vector<TDifference>& Differences,
                                    const std::function<bool(const TDifference&)>& Expected);

}  // namespace tvxtest::roundtrip
