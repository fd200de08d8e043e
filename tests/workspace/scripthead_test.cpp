// The head of every script file: what it sets for a replay in each encoding of the options, and
// that a file of a run gets it once, again when the run writes the file anew, and a search path
// statement only where the path changes. Replays over a database whose settings differ are in
// the tests that drive the script output over planted names (roundtrip/hostilenames_test).
#include "workspace/scripthead.h"

#include "platform/ui/filewriter.h"
#include "services/qosub_options.h"
#include "support/pgtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tvxtest {
namespace {

const QString kHead = QStringLiteral(
    "SET standard_conforming_strings = on\n;\n"
    "SET client_encoding = 'UTF8'\n;\n"
    "SET check_function_bodies = false\n;\n");

TEST(ScriptHead, NamesTheEncodingOfTheFile) {
  EXPECT_EQ(JoinLines(ScriptFileHead(teUTF8)), kHead);
  // The locale's encoding is UTF-8 here.
  EXPECT_EQ(JoinLines(ScriptFileHead(teSystem)), kHead);
  // No client encoding reads UTF-16 or UTF-7: the file says to convert it to UTF-8 first, and
  // is then read as that.
  for (const TTextEncoding encoding : {teUTF16LE, teUTF16BE, teUTF7}) {
    const QStringList head = ScriptFileHead(encoding);
    ASSERT_EQ(head.size(), 7) << encoding;
    EXPECT_TRUE(head[2].startsWith("-- ") && head[2].contains("UTF-8")) << encoding;
    QStringList rest = head;
    rest.removeAt(2);
    EXPECT_EQ(JoinLines(rest), kHead) << encoding;
  }
}

TEST(ScriptHead, SearchPathFindsTheSchemaOfTheNamesWrittenWithoutOne) {
  EXPECT_EQ(ScriptSearchPath(QString()), (QStringList{"SET search_path = ''", ";"}));
  EXPECT_EQ(ScriptSearchPath("app"), (QStringList{"SET search_path = \"app\"", ";"}));
  EXPECT_EQ(ScriptSearchPath("a\"b c"), (QStringList{"SET search_path = \"a\"\"b c\"", ";"}));
  // Always the schema: empty; without it for the log-on schema: that one for every object;
  // never: no path at all, so that the script lands where it is run.
  EXPECT_EQ(ScriptPathSchema(0, "app", "other"), QString());
  EXPECT_EQ(ScriptPathSchema(1, "app", "other"), "app");
  EXPECT_EQ(ScriptPathSchema(1, "", "other"), QString());
  EXPECT_EQ(ScriptPathSchema(2, "app", "other"), std::nullopt);
  EXPECT_EQ(ScriptSearchPath(std::nullopt), QStringList());
  // The statements do on a server what they say: the path holds the schema alone, or nothing.
  requireServer();
  PgConn conn(serverConnInfo());
  conn.exec(JoinLines(ScriptSearchPath("a\"b c")).replace("\n;\n", ";").toStdString());
  EXPECT_EQ(conn.scalar("SHOW search_path"), "\"a\"\"b c\"");
  conn.exec(JoinLines(ScriptSearchPath(QString())).replace("\n;\n", ";").toStdString());
  EXPECT_EQ(conn.scalar("SELECT pg_catalog.current_schemas(false)"), "{}");
}

TEST(ScriptHead, AFileOfARunHasItOnceAndEachPathWhereItChanges) {
  AppOption.Encoding = teUTF8;
  QTemporaryDir dir;
  const QString one = dir.filePath("one.sql");
  const QString old = dir.filePath("old.sql");
  {
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-- before\n");
  }
  TFileSet run;
  run.BeginStep();
  // A file the run comes back to keeps one head; the path follows the objects.
  TFileWriter& a = OpenScriptFile(run, one, true, true);
  SetScriptPath(a, "s1");
  a.write("x1\n");
  SetScriptPath(OpenScriptFile(run, one, false, true), "s1");
  a.write("x2\n");
  SetScriptPath(OpenScriptFile(run, one, false, true), "s2");
  a.write("x3\n");
  // A file the run appends to gets the head after what it held.
  TFileWriter& b = OpenScriptFile(run, old, false, true);
  SetScriptPath(b, QString());
  b.write("y\n");
  // A file the run writes anew a second time: the head and the path again, nothing of before.
  const QString twice = dir.filePath("twice.sql");
  SetScriptPath(OpenScriptFile(run, twice, true, true), "s1");
  run.EndStep();
  run.BeginStep();
  TFileWriter& again = OpenScriptFile(run, twice, true, true);
  SetScriptPath(again, "s1");
  again.write("z\n");
  run.EndStep();
  run.CommitAll();

  const auto read = [](const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
  };
  EXPECT_EQ(read(one),
            kHead + "SET search_path = \"s1\"\n;\nx1\nx2\nSET search_path = \"s2\"\n;\nx3\n");
  EXPECT_EQ(read(old), "-- before\n" + kHead + "SET search_path = ''\n;\ny\n");
  EXPECT_EQ(read(twice), kHead + "SET search_path = \"s1\"\n;\nz\n");

  // A script that writes no schema sets no path in a file it begins; in a file it adds to, the
  // path goes back to the session's own, whatever the text before it set.
  {
    TFileSet never;
    never.BeginStep();
    const QString fresh = dir.filePath("fresh.sql");
    TFileWriter& f = OpenScriptFile(never, fresh, true, true);
    SetScriptPath(f, std::nullopt);
    f.write("n1\n");
    SetScriptPath(f, "s1");
    SetScriptPath(f, std::nullopt);
    f.write("n2\n");
    SetScriptPath(OpenScriptFile(never, one, false, true), std::nullopt);
    never.EndStep();
    never.CommitAll();
    EXPECT_EQ(read(fresh), kHead + "n1\nSET search_path = \"s1\"\n;\nRESET search_path\n;\nn2\n");
    EXPECT_TRUE(read(one).endsWith("x3\nRESET search_path\n;\n")) << read(one).toStdString();
  }

  // A later run that adds to a script of the program: no second head, the path again (the file
  // may have ended anywhere).
  TFileSet later;
  later.BeginStep();
  SetScriptPath(OpenScriptFile(later, twice, false, false), "s1");
  later.EndStep();
  later.CommitAll();
  EXPECT_EQ(read(twice), kHead + "SET search_path = \"s1\"\n;\nz\nSET search_path = \"s1\"\n;\n");
}

}  // namespace
}  // namespace tvxtest
