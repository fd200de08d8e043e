// The restore's own account of what it did, without a server: psql's input as the restore
// window gives it (the head's restriction and its key's lines blanked out, line numbers kept,
// whatever the pieces the file is read in) and what pg_restore's progress lines tell.
#include "datatools/fimp_account.h"
#include "datatools/fimp_feed.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using restore::TRestoreItem;
using restore::TRestoreLog;
using restore::TScriptFeed;

QByteArray feedAll(TScriptFeed& feed) {
  QByteArray all;
  for (QByteArray piece = feed.Next(); !piece.isEmpty(); piece = feed.Next()) all += piece;
  return all;
}

QStringList markTexts(const TScriptFeed& feed) {
  QStringList out;
  for (const restore::TScriptMark& mark : feed.Marks())
    out << QString::number(mark.Line) + ":" + mark.Item.Text();
  return out;
}

// psql is given the file with the line count it has, the head's "\restrict" and the lines of its
// key blanked, nothing else changed; lines of another key, and a "\restrict" below the head, are
// left for psql to refuse. The items are noted with their lines also where a piece of the file
// ends inside a line, and past a line longer than any piece.
TEST(ScriptFeed, BlanksOnlyTheHeadsKeyAndNotesTheItemsWithTheirLines) {
  const QByteArray longValue(3 * 1024 * 1024, 'v');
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
      "\n\\.\n"
      "-- Name: t1 t1_pkey; Type: CONSTRAINT; Schema: s1; Owner: u\n"
      "\\unrestrict K3y\n"
      "-- Name: x; Type: BLOB; Schema: -; Owner: u\n"
      "-- PostgreSQL database dump complete\n"
      "\\unrestrict K3y";
  QTemporaryDir dir;
  const QString path = dir.filePath("dump.sql");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  const int lines = int(text.count('\n')) + 1;
  const int tableLine = 13 + int(padding.count('\n'));

  TScriptFeed restricted(path, true);
  const QByteArray given = feedAll(restricted);
  ASSERT_EQ(given.size(), text.size());
  EXPECT_EQ(given.count('\n'), text.count('\n'));
  QByteArray expected = text;
  expected.replace("\\restrict K3y\r\n", "             \r\n");
  expected.replace("\\unrestrict K3y", "               ");
  EXPECT_TRUE(given == expected) << "the file was changed beyond the key's lines";
  EXPECT_EQ(markTexts(restricted),
            (QStringList{"8:SCHEMA s1", QString::number(tableLine) + ":TABLE s1.t1",
                         QString::number(tableLine + 2) + ":TABLE DATA s1.t1",
                         QString::number(tableLine + 6) + ":CONSTRAINT s1.t1 t1_pkey"}));
  EXPECT_EQ(lines, tableLine + 10);

  // Not restricted, psql reads the file as it is.
  TScriptFeed plain(path, false);
  EXPECT_TRUE(feedAll(plain) == text);
  EXPECT_EQ(markTexts(plain), markTexts(restricted));

  // A file that cannot be read says so.
  TScriptFeed missing(dir.filePath("none.sql"), true);
  EXPECT_THROW(missing.Next(), Exception);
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
  EXPECT_EQ(unknown.Made.size(), 3);
  EXPECT_TRUE(restore::AccountText(unknown, 10).startsWith("psql が止まった位置が分からないため"));
}

}  // namespace
