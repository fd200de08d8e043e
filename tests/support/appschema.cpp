/*
 * Reads appschema.sql anew on each call and hands it out whole or cut in two at the objects mark,
 * so that the prelude and the objects can be run apart.
 */
#include "support/appschema.h"

#include "support/pgtest.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvxtest {

namespace {

// The line that parts the prelude from the objects.
const std::string kObjectsMark = "\n-- ==== objects\n";

}  // namespace

std::string AppSchemaSql() {
  const std::string path = std::string(TARVENIX_TEST_SUPPORT_DIR) + "/appschema.sql";
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string AppSchemaPrelude() {
  const std::string text = AppSchemaSql();
  const auto at = text.find(kObjectsMark);
  if (at == std::string::npos) throw std::runtime_error("appschema.sql has no objects mark");
  // The cut falls after the mark's leading line break, so the objects start with the mark line
  // itself and both parts joined give the whole file.
  return text.substr(0, at + 1);
}

std::string AppSchemaObjects() {
  const std::string text = AppSchemaSql();
  const auto at = text.find(kObjectsMark);
  if (at == std::string::npos) throw std::runtime_error("appschema.sql has no objects mark");
  return text.substr(at + 1);
}

void LoadAppSchema(const PgConn& Conn) {
  Conn.exec(AppSchemaSql());
}

}  // namespace tvxtest
