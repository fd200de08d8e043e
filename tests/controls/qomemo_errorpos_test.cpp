// Locating a failed statement of a script in the editor: the statement's rows are selected
// unless the user selected text, and the server's own error position lies inside them.
#include "controls/qomemo_errorpos.h"
#include "controls/qomemo.h"
#include "platform/db/db.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tvxtest;

namespace {

// A script as the SQL window runs it: statements end at a line holding only ";".
const QStringList kScript{
    "SELECT 1 AS one",    // 0
    ";",                  // 1
    "SELECT relname,",    // 2
    "       nosuch_col",  // 3
    "  FROM pg_class",    // 4
    ";",                  // 5
    "SELECT 2",           // 6
};

struct Statement {
  int first, last;
  QString text;
};

std::vector<Statement> Statements(const QStringList& lines) {
  std::vector<Statement> r;
  int first = 0;
  for (int i = 0; i <= lines.size(); ++i) {
    if (i == lines.size() || lines[i].trimmed() == ";") {
      if (i > first) r.push_back({first, i - 1, lines.mid(first, i - first).join('\n')});
      first = i + 1;
    }
  }
  return r;
}

class ErrorLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    const ServerParams p = serverParams();
    conn.Params.SetValues("Server", QString::fromStdString(p.host));
    conn.Params.SetValues("Port", QString::fromStdString(p.port));
    conn.Params.SetValues("Database", QString::fromStdString(db.name()));
    conn.Params.SetValues("User_Name", QString::fromStdString(p.user));
    conn.Params.SetValues("Password", QString::fromStdString(p.password));
    conn.Open();
    conn.ExecSQL("SET statement_timeout = '30s'");
    query.SetConnection(&conn);
    memo.Lines().SetText(kScript.join('\n'));
  }

  // Runs the statements one by one as the SQL window does; on the first failure the editor is
  // pointed at it. Returns the failed statement and the server's error.
  std::optional<std::pair<Statement, EFDDBEngineException>> Run() {
    for (const Statement& s : Statements(kScript)) {
      try {
        query.Open(s.text);
      } catch (const EFDDBEngineException& e) {
        LocateSQLError(&memo, &query, "postgres", s.first, s.last, e.Message());
        return std::make_pair(s, e);
      }
    }
    return std::nullopt;
  }

  ScratchDatabase db{"tvx_errorpos"};
  TFDConnection conn;
  TFDQuery query;
  TqoMemo memo;
};

TEST_F(ErrorLocation, SelectsTheRowsOfTheFailedStatement) {
  const auto failure = Run();
  ASSERT_TRUE(failure.has_value());
  const auto& [statement, error] = *failure;
  EXPECT_EQ(error.SQLState(), "42703");
  EXPECT_EQ(statement.first, 2);
  EXPECT_EQ(statement.last, 4);

  // Whole rows 2 to 4, with the line break that ends the last.
  EXPECT_EQ(memo.SelText(), kScript.mid(2, 3).join('\n') + '\n');
  // The place the server names lies inside the selection.
  ASSERT_GT(error.Position(), 0);
  const int inSelection =
      static_cast<int>(memo.SelText().indexOf(statement.text)) + error.Position() - 1;
  EXPECT_TRUE(memo.SelText().mid(inSelection).startsWith("nosuch_col"));
}

TEST_F(ErrorLocation, KeepsTheUsersSelection) {
  memo.SetSelStart(static_cast<int>(kScript[0].size()) + 1);  // the ";" row
  memo.SetSelLength(1);
  ASSERT_EQ(memo.SelText(), ";");
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(memo.SelText(), ";");
}

TEST_F(ErrorLocation, LastStatementWithoutALineBreakAfterIt) {
  memo.Lines().SetText("SELECT 1\n;\nSELECT 1/0");
  LocateSQLError(&memo, &query, "postgres", 2, 2, "ERROR: division by zero");
  EXPECT_EQ(memo.SelText(), "SELECT 1/0");
}

}  // namespace
