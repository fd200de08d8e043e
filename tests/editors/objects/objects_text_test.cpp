// The CREATE texts of tablespaces, schemas, database links and synonyms as plain functions of what
// they are made of, without a server: names quoted as the catalogs or the user gave them, options
// in their order, grants, PUBLIC's privileges, comments and a link's password.
#include "editors/objects/fdblink.h"
#include "editors/objects/fschema.h"
#include "editors/objects/fsynonym.h"
#include "editors/objects/ftbs.h"

#include <gtest/gtest.h>

namespace {

std::string Text(const QStringList& Lines) {
  return Lines.join('\n').toStdString();
}

TObjectTextOptions Options(bool Typed) {
  TObjectTextOptions o;
  o.Typed = Typed;
  return o;
}

TEST(TablespaceText, EveryPartInItsPlace) {
  TTablespaceText bare;
  bare.Name = "ts";
  bare.Owner = "Own'er";
  bare.Location = "/data/it's";
  TTablespaceText full = bare;
  full.Name = "Ts a'b\"c;社員";
  full.Options = {{"effective_io_concurrency", "4"},
                  {"random_page_cost", ""},
                  {"seq_page_cost", "1.5"},
                  {"odd", "x'y"}};
  full.Grants = {{"Grp ;a", true}, {"plain", false}};
  full.PublicCreate = true;
  full.Comment = "表'領域\n;\n二行目";
  TTablespaceText quoted = bare;
  quoted.Name = "\"qt\"";

  const struct {
    const char* Name;
    TTablespaceText Text;
    bool Typed;
    std::string Expected;
  } cases[] = {
      {"bare", bare, false,
       "CREATE TABLESPACE ts\n  OWNER \"Own'er\"\n  LOCATION '/data/it''s'\n;"},
      // An empty option goes out as none; an option that is no number is a literal; the order
      // stays as given; PUBLIC's grant follows the roles'; the comment is one entry.
      {"full", full, false,
       "CREATE TABLESPACE \"Ts a'b\"\"c;社員\"\n  OWNER \"Own'er\"\n  LOCATION '/data/it''s'\n;\n"
       "ALTER TABLESPACE \"Ts a'b\"\"c;社員\"\n SET (effective_io_concurrency = 4 , "
       "seq_page_cost = 1.5 , odd = 'x''y')\n;\n"
       "GRANT CREATE ON TABLESPACE \"Ts a'b\"\"c;社員\" TO \"Grp ;a\" WITH GRANT OPTION\n;\n"
       "GRANT CREATE ON TABLESPACE \"Ts a'b\"\"c;社員\" TO plain\n;\n"
       "GRANT CREATE ON TABLESPACE \"Ts a'b\"\"c;社員\" TO PUBLIC\n;\n"
       "COMMENT ON TABLESPACE \"Ts a'b\"\"c;社員\" IS '表''領域\n;\n二行目'\n;"},
      // A catalog name that looks quoted keeps its quotes; typed, the quotes are the user's.
      {"catalog_quoted", quoted, false,
       "CREATE TABLESPACE \"\"\"qt\"\"\"\n  OWNER \"Own'er\"\n  LOCATION '/data/it''s'\n;"},
      {"typed_quoted", quoted, true,
       "CREATE TABLESPACE \"qt\"\n  OWNER \"Own'er\"\n  LOCATION '/data/it''s'\n;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(TablespaceCreateText(c.Text, Options(c.Typed))), c.Expected);
  }
  // The comment is a single entry of the list, whatever its lines.
  EXPECT_EQ(TablespaceCreateText(full, Options(false)).filter("COMMENT ON").size(), 1);
}

TEST(SchemaText, EveryPartInItsPlace) {
  TSchemaText bare;
  bare.Name = "s";
  bare.Owner = "tvx";
  TSchemaText full;
  full.Name = "Sch a'b\"c;社員";
  full.Owner = "Gr \"x\"";
  full.PublicCreate = true;
  full.PublicUsage = true;
  full.Grants = {{"Us;1", true, true}, {"Us;1", false, false}, {"\"qt\"", false, true}};
  full.Comment = "スキーマ's";

  const struct {
    const char* Name;
    TSchemaText Text;
    bool Typed;
    std::string Expected;
  } cases[] = {
      {"bare", bare, false, "CREATE SCHEMA s\nAUTHORIZATION tvx\n;"},
      {"full", full, false,
       "CREATE SCHEMA \"Sch a'b\"\"c;社員\"\nAUTHORIZATION \"Gr \"\"x\"\"\"\n;\n"
       "GRANT CREATE ON SCHEMA \"Sch a'b\"\"c;社員\" TO public\n;\n"
       "GRANT USAGE ON SCHEMA \"Sch a'b\"\"c;社員\" TO public\n;\n"
       "GRANT CREATE ON SCHEMA \"Sch a'b\"\"c;社員\" TO \"Us;1\" WITH GRANT OPTION\n;\n"
       "GRANT USAGE ON SCHEMA \"Sch a'b\"\"c;社員\" TO \"Us;1\"\n;\n"
       "GRANT USAGE ON SCHEMA \"Sch a'b\"\"c;社員\" TO \"\"\"qt\"\"\" WITH GRANT OPTION\n;\n"
       "COMMENT ON SCHEMA \"Sch a'b\"\"c;社員\" IS 'スキーマ''s'\n;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(SchemaCreateText(c.Text, Options(c.Typed))), c.Expected);
  }
}

TEST(DbLinkText, APasswordNotKnownLeavesIdentifiedByEmpty) {
  TDbLinkText oci;
  oci.Name = "LINK1";
  oci.User = "SCOTT";
  oci.Password = "Ti'ger";
  oci.Using = "//db:1521/prod";
  TDbLinkText read = oci;
  read.Public = true;
  read.Kind = ptLibpq;
  read.Name = "lnk";
  read.User = "remote";
  read.Password = "          ";
  read.PasswordKnown = false;
  read.Using = "host=far";
  TDbLinkText bare;
  bare.Name = "a'b";

  const struct {
    const char* Name;
    TDbLinkText Text;
    bool Typed;
    std::string Expected;
  } cases[] = {
      {"typed", oci, true,
       "CREATE DATABASE LINK \"LINK1\"\nCONNECT TO \"SCOTT\"\nIDENTIFIED BY 'Ti''ger'\n"
       "USING OCI'//db:1521/prod'\n;"},
      {"read", read, false,
       "CREATE PUBLIC DATABASE LINK lnk\nCONNECT TO remote\nIDENTIFIED BY\n"
       "USING LIBPQ'host=far'\n;"},
      {"bare", bare, false, "CREATE DATABASE LINK \"a'b\"\n;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(DbLinkCreateText(c.Text, Options(c.Typed))), c.Expected);
  }
}

TEST(SynonymText, SchemasFollowTheSynonymsOwnSchemaAndNamesKeepTheirQuotes) {
  TSynonymText local;
  local.Schema = "app";
  local.Name = "syn";
  local.TargetSchema = "app";
  local.TargetName = "Orders";
  TSynonymText remote = local;
  remote.TargetSchema = "other";
  remote.DBLink = "far link";
  TSynonymText pub = local;
  pub.Schema = "public";
  pub.Public = true;
  // Names read from the catalogs that look like quoted identifiers keep those quotes.
  TSynonymText quoted = local;
  quoted.Schema = "\"qt\"";
  quoted.Name = "a\"b";
  quoted.TargetSchema = "\"qt\"";
  quoted.TargetName = "t;x";

  const auto script = [](int Owner) {
    TObjectTextOptions o;
    o.Script = true;
    o.Owner = Owner;
    o.DefaultSchema = "elsewhere";
    return o;
  };
  const struct {
    const char* Name;
    TSynonymText Text;
    TObjectTextOptions Options;
    std::string Expected;
  } cases[] = {
      {"window", local, Options(false), "CREATE SYNONYM app.syn\n FOR app.\"Orders\"\n;"},
      {"script always", local, script(0), "CREATE SYNONYM app.syn\n FOR app.\"Orders\"\n;"},
      // Against the synonym's own schema, not the log-on schema.
      {"script outside default", local, script(1), "CREATE SYNONYM syn\n FOR \"Orders\"\n;"},
      {"script outside default, other target", remote, script(1),
       "CREATE SYNONYM syn\n FOR other.\"Orders\"@\"far link\"\n;"},
      {"script never", remote, script(2), "CREATE SYNONYM syn\n FOR \"Orders\"@\"far link\"\n;"},
      {"public", pub, Options(false), "CREATE PUBLIC SYNONYM syn\n FOR app.\"Orders\"\n;"},
      {"catalog quotes", quoted, Options(false),
       "CREATE SYNONYM \"\"\"qt\"\"\".\"a\"\"b\"\n FOR \"\"\"qt\"\"\".\"t;x\"\n;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(SynonymCreateText(c.Text, c.Options)), c.Expected);
  }
}

}  // namespace
