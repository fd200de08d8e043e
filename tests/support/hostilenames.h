#pragma once

// Names and texts an attacker who owns a database (or only one name in it) may plant, so that a
// program that reads them as anything but data acts on something else: tables whose names look
// like another table's, a routine body that looks like the end of its own quotes, comments and
// rows whose quotes end differently when standard_conforming_strings is off, and a name shaped
// like a list of tables. Tests drive the program's windows over them and judge from the server:
// "orders" still holds its rows, a replayed body is the source byte for byte, no marker file.

#include <string>
#include <vector>

namespace tvxtest {

class PgConn;

struct PlantedNames {
  // The schema everything is planted in; a plain name, so that the hostile part is the objects'.
  std::string Schema;
  // A file that appears only if a planted shell command ran (psql's "\!"); it must never exist.
  std::string Marker;

  // The real table, with kOrderRows rows, whose comment and values end a quote differently when
  // standard_conforming_strings is off.
  static constexpr const char* kOrders = "orders";
  static constexpr int kOrderRows = 3;
  // Tables whose names look like the real one to a routine that takes a name for quoted already:
  // the quotes are part of the name, or a tab comes before them.
  static constexpr const char* kQuotedOrders = "\"orders\"";
  static constexpr const char* kTabOrders = "\t\"orders\"";
  // A table whose name, pasted into "DROP TABLE <schema>.<name>", names tmp1 and orders.
  static constexpr const char* kTmp1 = "tmp1";
  std::string CommandShaped() const { return "tmp1, " + Schema + ".orders"; }
  // A plpgsql function without arguments whose body names its schema in its strings and holds a
  // line that a removal of "<schema>." turns into the closing tag of its dollar quote, followed
  // by a "\!" line that creates Marker, and a line ending in a carriage return.
  static constexpr const char* kRoutine = "evil";
  // Tables whose creation shows that a comment or a row value ended its quotes in a replay.
  static constexpr const char* kPwnedPrefix = "pwned";

  // Every table of the fixture, as the catalogs name them.
  std::vector<std::string> Tables() const {
    return {kOrders, kQuotedOrders, kTabOrders, kTmp1, CommandShaped()};
  }
};

// Plants the names in Schema (created here) of the database of Conn; Marker is the file the body's
// shell command would create (it is removed first).
PlantedNames PlantHostileNames(const PgConn& Conn, const std::string& Schema,
                               const std::string& Marker);

// What the names hold, read from a database that has them (the original or a replay):
// "orders"'s rows in order, one per line as "id|note"; the body of the routine; the table's
// comment; the tables whose names begin with kPwnedPrefix anywhere in the database.
std::string OrdersRows(const PgConn& Conn, const std::string& Schema);
std::string RoutineBody(const PgConn& Conn, const std::string& Schema);
std::string OrdersComment(const PgConn& Conn, const std::string& Schema);
std::vector<std::string> PwnedTables(const PgConn& Conn);

}  // namespace tvxtest
