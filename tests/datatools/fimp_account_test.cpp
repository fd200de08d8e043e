// The restore's own account of what it did, without a server: the private copy psql reads of a
// plain-format backup (the file's own key's lines blanked out, line numbers kept, the head that
// makes a database parted from the rest at its "\connect") and what pg_restore's progress lines
// and listings tell.
#include "datatools/fimp_account.h"
#include "datatools/fimp_copy.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>

namespace {

using restore::TRestoreItem;
using restore::TRestoreLog;
using restore::TScriptCopy;

QStringList markTexts(const TScriptCopy& copy) {
  QStringList out;
  for (const restore::TScriptMark& mark : copy.Marks())
    out << QString::number(mark.Line) + ":" + mark.Item.Text();
  return out;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

void writeFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// The copy of a file, made in a folder of the test's own; an error text, empty when it was made.
QString copyOf(TScriptCopy& copy, const QTemporaryDir& dir) {
  const QString prepared = copy.Prepare(dir.filePath("work"));
  if (!prepared.isEmpty()) return prepared;
  const std::atomic<bool> stop{false};
  return copy.Make(stop);
}

// psql reads the file with the line count it has, its own key's lines blanked, nothing else
// changed: lines of another key, a "\restrict" below the head, and COPY data (which may look
// like a key's line or an item's comment) are left as they are. The items are noted with their
// lines, also past a line longer than any piece. The copy is the user's alone and goes with the
// run.
TEST(ScriptCopy, BlanksOnlyTheFilesKeyAndNotesTheItemsWithTheirLines) {
  const QByteArray longValue(17 * 1024 * 1024, 'v');
  const QByteArray padding = QByteArray("-- filler\n").repeated(60000);
  const QByteArray text =
      "--\n-- PostgreSQL database dump\n--\n\n"
      "\\restrict K3y\r\n"
      "SET x = 1;\n"
      "--\n-- Name: s1; Type: SCHEMA; Schema: -; Owner: u\n--\n"
      "CREATE SCHEMA s1;\n"
      "\\unrestrict other\n"
      "\\restrict\n" +
      padding +
      "-- Name: t1; Type: TABLE; Schema: s1; Owner: u; Tablespace: \n"
      "CREATE TABLE s1.t1 (v text);\n"
      "-- Data for Name: t1; Type: TABLE DATA; Schema: s1; Owner: u\n"
      "COPY s1.t1 (v) FROM stdin;\n" +
      longValue +
      "\n\\unrestrict K3y\n-- Name: fake; Type: TABLE; Schema: s1; Owner: u\n\\.\n"
      "-- Name: t1 t1_pkey; Type: CONSTRAINT; Schema: s1; Owner: u\n"
      "\\unrestrict K3y\n"
      "-- Name: x; Type: BLOB; Schema: -; Owner: u\n"
      "-- PostgreSQL database dump complete\n"
      "\\unrestrict K3y";
  QTemporaryDir dir;
  const QString path = dir.filePath("dump.sql");
  ASSERT_NO_FATAL_FAILURE(writeFile(path, text));
  const int tableLine = 13 + int(padding.count('\n'));

  QString folder;
  {
    TScriptCopy copy(path);
    ASSERT_EQ(copyOf(copy, dir), QString());
    const QByteArray given = readAll(copy.First());
    ASSERT_EQ(given.size(), text.size());
    QByteArray expected = text;
    expected.replace("\\restrict K3y\r\n", "             \r\n");
    // The key's lines outside COPY data only.
    const qsizetype data = expected.indexOf("\\.\n");
    expected.replace(data, expected.size() - data,
                     expected.mid(data).replace("\\unrestrict K3y", "               "));
    EXPECT_TRUE(given == expected) << "the file was changed beyond the key's lines";
    EXPECT_EQ(markTexts(copy),
              (QStringList{"8:SCHEMA s1", QString::number(tableLine) + ":TABLE s1.t1",
                           QString::number(tableLine + 2) + ":TABLE DATA s1.t1",
                           QString::number(tableLine + 8) + ":CONSTRAINT s1.t1 t1_pkey"}));
    EXPECT_FALSE(copy.Head().CreatesDatabase());
    EXPECT_FALSE(QFileInfo::exists(copy.Second()));
    // Owner-only, in an owner-only folder beside nothing else.
    folder = QFileInfo(copy.First()).absolutePath();
    EXPECT_EQ(QFileInfo(copy.First()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
    EXPECT_TRUE(folder.startsWith(dir.filePath("work") + "/.tarvenix-restore-"));
  }
  EXPECT_FALSE(QFileInfo::exists(folder)) << "the copy outlived its run";

  // A file that cannot be read says so.
  TScriptCopy missing(dir.filePath("none.sql"));
  EXPECT_TRUE(copyOf(missing, dir).startsWith("ファイルを読み込めません: "))
      << copyOf(missing, dir).toStdString();
  EXPECT_THROW(restore::ReadScriptHead(dir.filePath("none.sql")), Exception);
}

// A backup made with CREATE DATABASE is parted at the head's "\connect" to the database it
// made, in each form pg_dump writes it (a plain name, an odd one behind "\encoding", the clean
// form with DROP DATABASE first, a pg_dump from before restricted files); the rest keeps its
// lines' numbers. A "\connect" anywhere else, or to another database, stays in the file, for
// psql to refuse.
TEST(ScriptCopy, AHeadThatMakesItsDatabaseIsPartedAtItsConnect) {
  const QByteArray settings = "SET client_encoding = 'UTF8';\n";
  const QByteArray body =
      settings + "\n--\n-- Name: s1; Type: SCHEMA; Schema: -; Owner: u\n--\n\nCREATE SCHEMA s1;\n";
  const auto database = [](const QByteArray& created) {
    return "--\n-- Name: x; Type: DATABASE; Schema: -; Owner: u\n--\n\nCREATE DATABASE " + created +
           " WITH TEMPLATE = template0 ENCODING = 'UTF8';\n\n\nALTER DATABASE x OWNER TO u;\n\n";
  };
  struct Case {
    const char* what;
    QByteArray text;
    QString database;  // the database the head makes
    bool parted;
  };
  const QByteArray head = "--\n-- PostgreSQL database dump\n--\n\n\\restrict K3y\n\n" + settings;
  const Case cases[] = {
      {"a plain name",
       head + database("app_1") + "\\unrestrict K3y\n\\connect app_1\n\\restrict K3y\n" + body,
       "app_1", true},
      {"an odd name",
       head + database("\"My Db's \"\"x\"\"\"") +
           "\\unrestrict K3y\n\\encoding SQL_ASCII\n"
           "\\connect -reuse-previous=on \"dbname='My Db\\'s \"\"x\"\"'\"\n"
           "\\restrict K3y\n" +
           body,
       "My Db's \"x\"", true},
      {"cleaning first",
       head + "DROP DATABASE IF EXISTS app;\n" + database("app") +
           "\\unrestrict K3y\n\\connect app\n\\restrict K3y\n" + body,
       "app", true},
      {"before restricted files",
       "--\n-- PostgreSQL database dump\n--\n\n" + settings + database("app") +
           "\\connect app\n\n" + body,
       "app", true},
      {"a connection to another database",
       head + database("app") + "\\unrestrict K3y\n\\connect other\n" + body, "app", false},
      {"no database made", head + "\\connect app\n" + body, QString(), false},
      {"a connection after the first object", head + database("app") + body + "\\connect app\n",
       "app", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("created.sql");
    ASSERT_NO_FATAL_FAILURE(writeFile(path, c.text));
    const restore::TScriptHead read = restore::ReadScriptHead(path);
    TScriptCopy copy(path);
    ASSERT_EQ(copyOf(copy, dir), QString());
    EXPECT_EQ(copy.Head().Database, c.database);
    EXPECT_EQ(read.Database, c.database);
    EXPECT_EQ(read.ConnectLine, copy.Head().ConnectLine);
    const QList<QByteArray> lines = c.text.split('\n');
    if (!c.parted) {
      EXPECT_FALSE(copy.Head().Connects());
      EXPECT_FALSE(QFileInfo::exists(copy.Second()));
      // The "\connect" is there for psql to refuse.
      EXPECT_TRUE(readAll(copy.First()).contains("\\connect "))
          << readAll(copy.First()).toStdString();
      continue;
    }
    const qint64 at = copy.Head().ConnectLine;
    ASSERT_GT(at, 0);
    EXPECT_TRUE(lines.at(at - 1).startsWith("\\connect ")) << lines.at(at - 1).toStdString();
    const QList<QByteArray> first = readAll(copy.First()).split('\n');
    const QList<QByteArray> second = readAll(copy.Second()).split('\n');
    ASSERT_EQ(first.size(), at + 1);
    ASSERT_EQ(second.size(), lines.size());
    for (qint64 i = 0; i < at; ++i) {
      // The head up to its connection, meta-commands blanked; the rest only blank lines there.
      EXPECT_EQ(first.at(i).trimmed().isEmpty(),
                lines.at(i).trimmed().isEmpty() || lines.at(i).startsWith('\\'))
          << i + 1;
      EXPECT_FALSE(first.at(i).startsWith('\\')) << i + 1;
      EXPECT_TRUE(second.at(i).isEmpty()) << i + 1;
    }
    for (qsizetype i = at; i < lines.size(); ++i)
      EXPECT_EQ(second.at(i).trimmed(),
                lines.at(i).startsWith("\\restrict K3y") ? QByteArray() : lines.at(i))
          << i + 1;
    const qsizetype announced = lines.indexOf("-- Name: x; Type: DATABASE; Schema: -; Owner: u");
    EXPECT_EQ(markTexts(copy).constFirst(), QString::number(announced + 1) + ":DATABASE x");
  }
}

// The tables a listing loads are read from its data lines, in every way their unquoted words
// can be read where blanks in the names make them ambiguous; the tables themselves and other
// lines name none.
TEST(RestoreListing, TheTablesItLoadsAreReadWhateverTheirNamesHold) {
  const QStringList listing = {
      ";",
      "; Archive created at 2025-01-01",
      "2205; 1259 16390 TABLE s1 t1 owner",
      "3370; 0 16390 TABLE DATA s1 t1 owner",
      "3371; 0 16400 TABLE DATA we ird a some owner",
      "3372; 0 16402 SEQUENCE SET s1 t1_id_seq owner",
  };
  using Pairs = QList<QPair<QString, QString>>;
  EXPECT_EQ(restore::TablesLoaded(listing), (Pairs{{"s1", "t1"},
                                                   {"we", "ird"},
                                                   {"we", "ird a"},
                                                   {"we", "ird a some"},
                                                   {"we ird", "a"},
                                                   {"we ird", "a some"},
                                                   {"we ird a", "some"}}));
  EXPECT_EQ(restore::TablesLoaded({"2205; 1259 16390 TABLE s1 t1 owner"}), Pairs());
}

// The progress pg_restore writes (-v), one item at a time or by parallel workers, gives what it
// made, loaded, dropped and failed on; the item it was working on when stopped is not counted
// as done.
TEST(RestoreLog, TellsWhatTheRunDidFromItsLines) {
  const QStringList serial = {
      "pg_restore: connecting to database for restore",
      "pg_restore: dropping TABLE t2",
      "pg_restore: dropping TABLE t1",
      "pg_restore: dropping SCHEMA s1",
      "pg_restore: creating SCHEMA \"s1\"",
      "pg_restore: creating TABLE \"s1.t1\"",
      "pg_restore: creating COMMENT \"s1.TABLE t1\"",
      "pg_restore: processing data for table \"s1.t1\"",
      "pg_restore: creating TABLE \"we ird.a.b c\"",
      "pg_restore: while PROCESSING TOC:",
      "pg_restore: from TOC entry 222; 1259 16403 TABLE a.b c u",
      "pg_restore: error: could not execute query: ERROR:  relation \"a.b c\" already exists",
      "Command was: CREATE TABLE \"we ird\".\"a.b c\" (a int);",
      "pg_restore: executing SEQUENCE SET a.b c_a_seq",
      "pg_restore: creating TABLE \"s1.t2\"",
  };
  TRestoreLog log;
  for (const QString& line : serial) log.Line(line);
  const restore::TRestoreAccount ended = log.Account(false);
  EXPECT_EQ(ended.Made,
            (QList<TRestoreItem>{{"SCHEMA", "s1"}, {"TABLE", "s1.t1"}, {"TABLE", "s1.t2"}}));
  EXPECT_EQ(ended.Loaded, (QList<TRestoreItem>{{"TABLE DATA", "s1.t1"}}));
  EXPECT_EQ(ended.Failed, (QList<TRestoreItem>{{"TABLE", "we ird.a.b c"}}));
  EXPECT_TRUE(ended.Dropped.isEmpty());
  EXPECT_FALSE(ended.Unsure.has_value());

  const restore::TRestoreAccount stopped = log.Account(true);
  EXPECT_EQ(stopped.Made, (QList<TRestoreItem>{{"SCHEMA", "s1"}, {"TABLE", "s1.t1"}}));
  EXPECT_EQ(stopped.Dropped, (QList<TRestoreItem>{{"TABLE", "t2"}}));
  EXPECT_EQ(stopped.Unsure, (TRestoreItem{"TABLE", "s1.t2"}));
  EXPECT_EQ(restore::AccountText(stopped, 1),
            "このリストアで作成され、データベースに残っているオブジェクト（2 件）:\r\n"
            "　SCHEMA s1\r\n"
            "　ほか 1 件（すべては結果ログにあります）\r\n"
            "データを読み込んだテーブル（1 件）:\r\n"
            "　s1.t1\r\n"
            "削除されたまま作成されていないオブジェクト（1 件）:\r\n"
            "　TABLE t2\r\n"
            "エラーになった項目（1 件）:\r\n"
            "　TABLE we ird.a.b c\r\n"
            "中止した時に処理中だった項目（処理されたかどうかは分かりません）: TABLE s1.t2");

  // Workers' lines mix; an item is done when its end is told.
  const QStringList parallel = {
      "pg_restore: processing item 6 SCHEMA s1",
      "pg_restore: creating SCHEMA \"s1\"",
      "pg_restore: entering main parallel loop",
      "pg_restore: launching item 3372 TABLE DATA big",
      "pg_restore: launching item 3370 TABLE DATA t1",
      "pg_restore: processing data for table \"public.big\"",
      "pg_restore: processing data for table \"s1.t1\"",
      "pg_restore: finished item 3370 TABLE DATA t1",
      "pg_restore: launching item 3222 CONSTRAINT t1 t1_pkey",
      "pg_restore: creating CONSTRAINT \"s1.t1 t1_pkey\"",
      "pg_restore: finished item 3222 CONSTRAINT t1 t1_pkey",
  };
  TRestoreLog workers;
  for (const QString& line : parallel) workers.Line(line);
  const restore::TRestoreAccount mixed = workers.Account(true);
  EXPECT_EQ(mixed.Made, (QList<TRestoreItem>{{"SCHEMA", "s1"}, {"CONSTRAINT", "t1 t1_pkey"}}));
  EXPECT_EQ(mixed.Loaded, (QList<TRestoreItem>{{"TABLE DATA", "t1"}}));
  EXPECT_FALSE(mixed.Unsure.has_value());

  EXPECT_EQ(restore::AccountText({}, 10), "このリストアで作成されたオブジェクトはありません。");

  // An object the database held before is not named as made, though the restore names it as it
  // goes (the schema public of an older server's backup).
  TRestoreLog old;
  for (const char* line :
       {"pg_restore: creating SCHEMA \"public\"", "pg_restore: creating SCHEMA \"s1\"",
        "pg_restore: creating EXTENSION \"hstore\""})
    old.Line(line);
  restore::TRestoreAccount account = old.Account(false);
  restore::ForgetExisting(account, {"SCHEMA public", "EXTENSION hstore", "TABLE s1.t1"});
  EXPECT_EQ(account.Made, (QList<TRestoreItem>{{"SCHEMA", "s1"}}));
}

// psql names the line it stopped on; the item around it is the one it failed on (or was
// stopped in), the items before it are done, and without a line nothing is placed.
TEST(ScriptAccount, PlacesTheStopAmongTheItems) {
  EXPECT_EQ(restore::ScriptStopLine({"psql:<stdin>:9: ERROR:  boom", "CONTEXT:  x",
                                     "psql:<stdin>:12: error: backslash commands are restricted",
                                     "NOTICE:  later"}),
            12);
  EXPECT_EQ(restore::ScriptStopLine({"psql: error: connection failed"}), 0);
  const QList<restore::TScriptMark> marks = {{5, {"SCHEMA", "s1"}},
                                             {9, {"TABLE", "s1.t1"}},
                                             {14, {"TABLE DATA", "s1.t1"}},
                                             {20, {"COMMENT", "s1.TABLE t1"}},
                                             {25, {"TABLE", "s1.t2"}}};
  const restore::TRestoreAccount failed = restore::ScriptAccount(marks, 17, false);
  EXPECT_EQ(failed.Made, (QList<TRestoreItem>{{"SCHEMA", "s1"}, {"TABLE", "s1.t1"}}));
  EXPECT_TRUE(failed.Loaded.isEmpty());
  EXPECT_EQ(failed.Failed, (QList<TRestoreItem>{{"TABLE DATA", "s1.t1"}}));
  const restore::TRestoreAccount stopped = restore::ScriptAccount(marks, 30, true);
  EXPECT_EQ(stopped.Loaded, (QList<TRestoreItem>{{"TABLE DATA", "s1.t1"}}));
  EXPECT_EQ(stopped.Unsure, (TRestoreItem{"TABLE", "s1.t2"}));
  EXPECT_TRUE(restore::ScriptAccount(marks, 3, false).Made.isEmpty());
  const restore::TRestoreAccount unknown = restore::ScriptAccount(marks, 0, true);
  EXPECT_TRUE(unknown.Unknown);
  EXPECT_TRUE(unknown.Made.isEmpty());
  EXPECT_EQ(unknown.MaybeMade.size(), 3);
  EXPECT_TRUE(restore::AccountText(unknown, 10).startsWith("psql が止まった位置が分からないため"));
  // What an earlier psql did (the head that made the database) is known, whatever the later one
  // left unsaid.
  const restore::TRestoreAccount later = restore::ScriptAccount(marks, 0, false, 9);
  EXPECT_EQ(later.Made, (QList<TRestoreItem>{{"SCHEMA", "s1"}, {"TABLE", "s1.t1"}}));
  EXPECT_EQ(later.MaybeMade, (QList<TRestoreItem>{{"TABLE", "s1.t2"}}));
  EXPECT_EQ(later.MaybeLoaded, (QList<TRestoreItem>{{"TABLE DATA", "s1.t1"}}));
  EXPECT_TRUE(restore::AccountText(later, 10).startsWith(
      "このリストアで作成され、データベースに残っているオブジェクト（2 件）"));
}

}  // namespace
