/*
 * Takes a snapshot of one PostgreSQL schema as a map from object key to a text of facts, and
 * compares two such snapshots. ReadCatalog gets its queries from Statements, puts the escaped
 * schema name into them and merges their rows into one map. CompareCatalogs then lists the keys
 * that are missing, added or changed, and Unexpected removes the differences a caller's predicate
 * accepts. The texts contain schema-qualified definitions and fields that depend on the server's
 * major version, so both snapshots should come from schemas of the same name read with the same
 * major version.
 */
#include "roundtrip/roundtrip_catalog.h"

#include "support/pgtest.h"

#include <libpq-fe.h>

#include <stdexcept>

namespace tvxtest::roundtrip {

namespace {

// Returns the text with its surrounding quotes, ready to stand in a statement: a'b becomes 'a''b'.
// The connection is needed because libpq escapes according to its encoding.
std::string Literal(const PgConn& Connection, const std::string& Text) {
  char* quoted = PQescapeLiteral(Connection.get(), Text.c_str(), Text.size());
  // A null result means libpq could not escape the text, for instance because it is not valid in
  // the connection's encoding; the reason is then kept on the connection.
  if (!quoted) throw std::runtime_error(PQerrorMessage(Connection.get()));
  std::string out = quoted;
  // The buffer was allocated by libpq and has to go back through PQfreemem, after the copy into
  // out has been made.
  PQfreemem(quoted);
  return out;
}

// Each statement gives one text per object: its key, a tab, its facts. S stands for the schema's
// literal; the texts the server writes name what lies outside pg_catalog with its schema, since
// the sessions that read them have no schema of the test on their path.
std::vector<std::string> Statements(int Major) {
  // Grants are turned to text and sorted, because the order of entries in an ACL array depends on
  // the order the GRANTs ran in and says nothing about the rights. A null array and an empty one
  // both unnest to no rows and so give the same text.
  const std::string privileges =
      "coalesce(array_to_string(ARRAY(SELECT x::text FROM unnest(%1) x ORDER BY 1), ' '), '-')";
  // The template holds one %1, two characters long, and is copied on each call so that it can be
  // filled again: acl("a.attacl") gives unnest(a.attacl).
  const auto acl = [&](const std::string& column) {
    std::string text = privileges;
    text.replace(text.find("%1"), 2, column);
    return text;
  };
  // ReadCatalog replaces the S in every "= S" it finds, so a statement must write the schema test
  // exactly that way and must not contain those three characters for another purpose, as "=
  // SOME(...)" would. The quoted 'S' for sequences does not match.
  std::vector<std::string> sql;
  // A null relacl means the built-in defaults, so acldefault spells them out; a relation never
  // granted on then equals one whose defaults were written explicitly, while one with everything
  // revoked still differs. concat_ws drops null arguments along with their labels, hence the
  // coalesce around facts that may be null. Options are sorted, but parents keep inhseqno order,
  // since the order of inheritance is itself a fact.
  sql.push_back(
      "SELECT 'rel ' || c.relname || E'\\t' || concat_ws(' | ', 'kind=' || c.relkind::text, "
      "'persistence=' || c.relpersistence::text, 'owner=' || pg_get_userbyid(c.relowner), "
      "'acl=' || " +
      acl("coalesce(c.relacl, acldefault(CASE WHEN c.relkind = 'S' THEN 's' ELSE 'r' "
          "END::\"char\", c.relowner))") +
      ", 'options=' || coalesce(array_to_string(ARRAY(SELECT o FROM unnest(c.reloptions) o "
      "ORDER BY 1), ','), ''), 'comment=' || coalesce(obj_description(c.oid, 'pg_class'), ''), "
      "'tablespace=' || coalesce((SELECT spcname FROM pg_tablespace WHERE oid = "
      "c.reltablespace), ''), 'security=' || c.relrowsecurity || '/' || c.relforcerowsecurity, "
      "'identity=' || c.relreplident::text, 'bound=' || coalesce(pg_get_expr(c.relpartbound, "
      "c.oid), "
      "''), 'key=' || CASE WHEN c.relkind = 'p' THEN pg_get_partkeydef(c.oid) ELSE '' END, "
      "'parents=' || coalesce((SELECT string_agg(i.inhparent::regclass::text, ',' ORDER BY "
      "i.inhseqno) FROM pg_inherits i WHERE i.inhrelid = c.oid), ''), "
      "'index=' || coalesce((SELECT pg_get_indexdef(x.indexrelid) || ' clustered=' || "
      "x.indisclustered || ' identity=' || x.indisreplident FROM pg_index x WHERE x.indexrelid = "
      "c.oid), ''), 'view=' || CASE WHEN c.relkind IN ('v', 'm') THEN pg_get_viewdef(c.oid) "
      "ELSE '' END) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = S AND c.relkind IN ('r', 'p', 'i', 'I', 'S', 'v', 'm', 'f')");
  // Covers the sequence's definition and the column it belongs to, not its current position.
  // Dependency type 'a' is ownership as by OWNED BY or serial, and 'i' an identity column, so a
  // serial column id of table t reads owned=a:t.id.
  sql.push_back(
      "SELECT 'seq ' || c.relname || E'\\t' || concat_ws(' | ', format_type(q.seqtypid, NULL), "
      "q.seqstart, q.seqincrement, q.seqmin, q.seqmax, q.seqcache, q.seqcycle, 'owned=' || "
      "coalesce((SELECT d.deptype::text || ':' || t.relname || '.' || a.attname FROM pg_depend d "
      "JOIN "
      "pg_class t ON t.oid = d.refobjid JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = "
      "d.refobjsubid WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.refclassid "
      "= 'pg_class'::regclass AND d.deptype IN ('a', 'i')), '')) FROM pg_class c JOIN "
      "pg_namespace n ON n.oid = c.relnamespace JOIN pg_sequence q ON q.seqrelid = c.oid "
      "WHERE n.nspname = S");
  // Positions are counted with row_number instead of attnum, because a dropped column leaves a gap
  // that a newly created table lacks: attnums 1 and 3 become positions 1 and 2. An unset
  // statistics target is -1 or null depending on the server's version, and the CASE gives '-' for
  // both. A collation is shown only where it departs from the type's own. attcompression exists
  // from version 14, so older servers must not be asked for it.
  sql.push_back(
      "SELECT 'col ' || c.relname || '.' || a.attname || E'\\t' || concat_ws(' | ', 'position=' "
      "|| row_number() OVER (PARTITION BY a.attrelid ORDER BY a.attnum), 'type=' || "
      "format_type(a.atttypid, a.atttypmod), 'notnull=' || a.attnotnull, 'generated=' || "
      "a.attgenerated::text, 'identity=' || a.attidentity::text, 'default=' || "
      "coalesce(pg_get_expr(d.adbin, d.adrelid), ''), 'collation=' || coalesce((SELECT "
      "co.collname FROM pg_collation co WHERE co.oid = a.attcollation AND a.attcollation <> "
      "t.typcollation), ''), 'local=' || a.attislocal || ' inherited=' || a.attinhcount, "
      "'statistics=' || CASE WHEN a.attstattarget >= 0 THEN a.attstattarget::text ELSE '-' END, "
      "'storage=' || a.attstorage::text, 'options=' || coalesce(array_to_string(ARRAY(SELECT o "
      "FROM "
      "unnest(a.attoptions) o WHERE o NOT LIKE 'pg\\_%' ORDER BY 1), ','), ''), " +
      std::string(Major >= 14 ? "'compression=' || a.attcompression::text, " : "") + "'acl=' || " +
      acl("a.attacl") +
      ", 'comment=' || coalesce(col_description(c.oid, a.attnum), '')) FROM pg_attribute a "
      "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid "
      "AND d.adnum = a.attnum WHERE n.nspname = S AND a.attnum > 0 AND NOT a.attisdropped "
      "AND c.relkind IN ('r', 'p', 'v', 'm', 'f')");
  // The key includes the table because constraint names are unique only within one. Joining on
  // conrelid leaves out constraints of domains, which have no table. conenforced exists only from
  // version 18.
  sql.push_back(
      "SELECT 'con ' || c.relname || '.' || k.conname || E'\\t' || concat_ws(' | ', 'type=' || "
      "k.contype::text, 'definition=' || pg_get_constraintdef(k.oid), 'validated=' || "
      "k.convalidated, " +
      std::string(Major >= 18 ? "'enforced=' || k.conenforced, " : "") +
      "'local=' || k.conislocal || ' inherited=' || k.coninhcount, 'noinherit=' || "
      "k.connoinherit, 'comment=' || coalesce(obj_description(k.oid, 'pg_constraint'), '')) "
      "FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid "
      "= c.relnamespace WHERE n.nspname = S");
  // Internal triggers, such as those behind foreign keys, are skipped: their names contain OIDs,
  // which differ between databases. tgenabled is added separately because pg_get_triggerdef does
  // not show whether a trigger is disabled or set to ALWAYS.
  sql.push_back(
      "SELECT 'trg ' || c.relname || '.' || g.tgname || E'\\t' || pg_get_triggerdef(g.oid) || "
      "' | ' || g.tgenabled::text FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid JOIN "
      "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = S AND NOT g.tgisinternal");
  // polroles is an array of role OIDs and is compared as such, so equal policies give equal texts
  // only where both databases share their roles, as databases of one server do.
  sql.push_back(
      "SELECT 'pol ' || c.relname || '.' || p.polname || E'\\t' || concat_ws(' | ', "
      "p.polcmd::text, "
      "p.polpermissive, p.polroles::text, coalesce(pg_get_expr(p.polqual, p.polrelid), ''), "
      "coalesce(pg_get_expr(p.polwithcheck, p.polrelid), '')) FROM pg_policy p JOIN pg_class c "
      "ON c.oid = p.polrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = S");
  // The rows a table holds of its own (a parent's query would show its children's too).
  sql.push_back(
      "SELECT 'rows ' || c.relname || E'\\t' || replace(query_to_xml(format('SELECT * FROM "
      "ONLY %I.%I x ORDER BY x::text', n.nspname, c.relname), true, false, '')::text, E'\\n', "
      "' ') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = S "
      "AND c.relkind = 'r'");
  // All results end up in one map, so each statement starts its keys with a word of its own; a
  // table and its rows thus stay apart as "rel t" and "rows t".
  return sql;
}

}  // namespace

// Schema is the bare name as pg_namespace stores it, without identifier quotes. ServerMajor must
// be that of the server connected to, since it decides which columns are queried. A schema that
// does not exist matches no rows and gives an empty catalog, not an error.
TCatalog ReadCatalog(const std::string& ConnInfo, const std::string& Schema, int ServerMajor) {
  PgConn connection(ConnInfo);
  // Applies to each later statement of this session, so a query waiting on a lock is cancelled by
  // the server after a minute instead of hanging the test run.
  connection.exec("SET statement_timeout = '60s'");
  const std::string schema = Literal(connection, Schema);
  TCatalog catalog;
  for (std::string sql : Statements(ServerMajor)) {
    // at + 2 steps over "= " so that only the S is replaced. With the schema a'b, "= S" turns into
    // "= 'a''b'", which no longer matches at that position, and the search moves on to the next
    // one.
    for (size_t at = sql.find("= S"); at != std::string::npos; at = sql.find("= S", at))
      sql.replace(at + 2, 1, schema);
    for (const std::string& row : connection.rows(sql)) {
      // Only the first tab divides the row, so further tabs, in a comment or a function default
      // for example, stay in the facts.
      const size_t tab = row.find('\t');
      // Without this check npos + 1 would wrap to 0, and the whole row would be stored as both key
      // and text.
      if (tab == std::string::npos) throw std::runtime_error("a catalog row without a key: " + row);
      catalog[row.substr(0, tab)] = row.substr(tab + 1);
    }
  }
  return catalog;
}

// Each difference holds the key, the original's text and the replay's text; an empty text stands
// for the side that lacks the object. Lost and changed objects come first, in the order of
// Original, followed by those only the replay has. Equal texts yield nothing, so an empty result
// means both maps agree.
std::vector<TDifference> CompareCatalogs(const TCatalog& Original, const TCatalog& Replay) {
  std::vector<TDifference> differences;
  for (const auto& [key, text] : Original) {
    const auto found = Replay.find(key);
    if (found == Replay.end())
      differences.push_back({key, text, {}});
    else if (found->second != text)
      differences.push_back({key, text, found->second});
  }
  // Keys present on both sides were already compared above, so this pass looks only for additions;
  // comparing texts again would report each change twice.
  for (const auto& [key, text] : Replay)
    if (!Original.count(key)) differences.push_back({key, {}, text});
  return differences;
}

// Keeps the order of the differences and copies those the predicate does not accept. An empty
// function means nothing is expected, so everything is returned; it has to be tested before the
// call, because calling an empty std::function throws.
std::vector<TDifference> Unexpected(const std::vector<TDifference>& Differences,
                                    const std::function<bool(const TDifference&)>& Expected) {
  std::vector<TDifference> left;
  for (const TDifference& d : Differences)
    if (!Expected || !Expected(d)) left.push_back(d);
  return left;
}

}  // namespace tvxtest::roundtrip
