#pragma once

// The suite's application schema (appschema.sql beside this file): the order book of a small
// shop in the schema "shop", with what real schemas hold (partitions, domains and types in
// columns, routines calling each other, triggers with arguments, views over views, materialized
// views, mutual foreign keys, an extension, a group role with members, comments, grants and
// thousands of rows). Tests load it into a scratch database of their own.

#include <string>

namespace tvxtest {

class PgConn;

// The schema the application's objects live in.
inline constexpr const char* kAppSchema = "shop";

// The whole file.
std::string AppSchemaSql();
// What the database holds before the application's objects, and what the object list does not
// offer: the schema, the extension and the roles.
std::string AppSchemaPrelude();
// The application's objects and their rows, for a database that holds the prelude.
std::string AppSchemaObjects();

// Loads the whole schema into the database of Conn (one call; a failure is thrown).
void LoadAppSchema(const PgConn& Conn);

}  // namespace tvxtest
