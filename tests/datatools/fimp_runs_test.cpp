// Restores of backups someone else made, and restores that do not finish, against the real server
// and programs. psql runs a plain backup restricted, so that no meta-command of the file runs on
// this computer (judged from the file such a command would make); a psql that cannot says so and
// asks first. A restore that fails or is stopped outside a single transaction names what it made,
// and what it names is what the database holds.
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fimp.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "transfer_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

#include <string>

namespace tvxtest {
namespace {

const QString kRefusedNote = QStringLiteral(
    "ファイルに psql のメタコマンドがあったため、そこで実行を止めました（バックアップのファイルに"
    "あるメタコマンドは実行しません）。");

class RestoreRuns : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    if (const std::string missing = missingClientProgram(); !missing.empty())
      GTEST_SKIP() << missing;
    exec(R"(
      CREATE SCHEMA s1;
      CREATE TABLE s1.t1 (id int PRIMARY KEY, v text);
      INSERT INTO s1.t1 SELECT g, 'v' || g FROM generate_series(1, 100) g;
      CREATE TABLE s1.t2 (x int);
      INSERT INTO s1.t2 VALUES (1), (2), (3);
    )");
  }

  // A backup of the test's database made by pg_dump itself in Format ("p" plain, "c" custom).
  QString backup(const QString& name, const char* format) {
    const QString file = clientFolder() + "/" + name;
    QProcess dump;
    dump.start(ProposeClientProgram("pg_dump", QString(), connection()->DBVer),
               {"-h", host(), "-p", port(), "-U", user(), "-w", "-F", format, "-f", file,
                "--dbname=" + database()});
    EXPECT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    return file;
  }

  // Puts Lines into a plain backup before its first object, where a sender would hide them
  // below the settings of the head.
  static void insertBeforeFirstObject(const QString& file, const QString& lines) {
    QString text = QString::fromUtf8(readFile(file));
    const qsizetype at = text.indexOf("\n--\n-- Name: ");
    ASSERT_GT(at, 0);
    text.insert(at + 1, lines + "\n");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
  }

  // The backup without the lines of its key, as pg_dump wrote it before 2025.
  static void removeKey(const QString& file) {
    QStringList lines = QString::fromUtf8(readFile(file)).split('\n');
    lines.removeIf([](const QString& line) {
      return line.startsWith("\\restrict ") || line.startsWith("\\unrestrict ");
    });
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(lines.join('\n').toUtf8());
  }

  // The key of the "\restrict" line pg_dump puts at the head of a plain backup (empty for a
  // pg_dump from before the security releases of 2025).
  static QString fileKey(const QString& file) {
    for (const QString& line : QString::fromUtf8(readFile(file)).split('\n'))
      if (line.startsWith("\\restrict ")) return line.mid(10).trimmed();
    return QString();
  }

  // A folder with pg_restore and, beside it, a psql that records what it reads on its standard
  // input in Record before it hands it on to the real psql.
  QString recordingPsql(const QString& record) {
    const QString restoreProgram =
        ProposeClientProgram("pg_restore", QString(), connection()->DBVer);
    const QString realPsql = QFileInfo(restoreProgram).dir().filePath("psql");
    const QString bin = clientFolder() + "/recording";
    EXPECT_TRUE(QDir().mkpath(bin));
    QFile::link(restoreProgram, bin + "/pg_restore");
    QFile psql(bin + "/psql");
    EXPECT_TRUE(psql.open(QIODevice::WriteOnly));
    psql.write(("#!/bin/sh\n"
                "if [ \"$1\" = --help=commands ]; then exec \"" +
                realPsql +
                "\" \"$@\"; fi\n"
                "tee -a '" +
                record + "' | \"" + realPsql + "\" \"$@\"\n")
                   .toUtf8());
    psql.close();
    psql.setPermissions(psql.permissions() | QFileDevice::ExeOwner);
    return bin + "/pg_restore";
  }

  // The keys of "\restrict" in Text.
  static QStringList keysIn(const QString& text) {
    QStringList keys;
    static const QRegularExpression restrict("\\\\restrict ([A-Za-z0-9]+)");
    for (auto it = restrict.globalMatch(text); it.hasNext();) keys << it.next().captured(1);
    return keys;
  }

  // The command lines of every process this one started, and they started, as one text each
  // (arguments joined by blanks).
  static QStringList childCommandLines() {
    QMap<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
      bool number = false;
      const qint64 pid = entry.toLongLong(&number);
      if (!number) continue;
      const QByteArray stat = readFile("/proc/" + entry + "/stat");
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 1) parents.insert(pid, fields.at(1).toLongLong());
    }
    QStringList lines;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
      qint64 up = it.value();
      while (up > 1 && up != ::getpid()) up = parents.value(up, 0);
      if (up != ::getpid()) continue;
      QByteArray cmdline = readFile("/proc/" + QString::number(it.key()) + "/cmdline");
      cmdline.replace('\0', ' ');
      lines << QString::fromLocal8Bit(cmdline);
    }
    return lines;
  }

  // The tables of schema s1 in Database, by name.
  QStringList s1Tables(const ScratchDatabase& database) const {
    return rows(database,
                "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                " WHERE n.nspname = 's1' AND c.relkind = 'r' ORDER BY 1");
  }
};

// A plain backup with psql's meta-commands hidden after its head: a shell command, output to a
// program, a copy to a program, an included file, the file's own key to lift the restriction it
// sets itself, and a file that sets none. psql, restricted for the whole file, runs none of them:
// no marker file appears, the run stops there and says why, and nothing of the backup was made.
TEST_F(RestoreRuns, APlainBackupSomeoneSentRunsNoneOfItsMetaCommands) {
  const QString marker = clientFolder() + "/pwned";
  const QString included = clientFolder() + "/included.sql";
  {
    QFile f(included);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("\\! touch '" + marker + "'\n").toUtf8());
  }
  struct Case {
    const char* what;
    QString lines;
    // The file has no restriction of its own, as an older pg_dump's or a hand-made one.
    bool withoutKey = false;
  };
  const QString plain = backup("clean.sql", "p");
  const QString key = fileKey(plain);
  const Case cases[] = {
      {"a shell command", "\\! touch '" + marker + "'"},
      {"output to a program", "\\o | touch '" + marker + "'\nSELECT 1;\n\\o"},
      {"a copy to a program", "\\copy (SELECT 1) TO PROGRAM 'touch " + marker + "'"},
      {"an included file", "\\i " + included},
      {"the file's own key", (key.isEmpty() ? QString("\\unrestrict x") : "\\unrestrict " + key) +
                                 "\n\\! touch '" + marker + "'"},
      {"a file without a key of its own", "\\! touch '" + marker + "'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = clientFolder() + "/sent.sql";
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(plain, file));
    if (c.withoutKey) {
      ASSERT_NO_FATAL_FAILURE(removeKey(file));
    }
    ASSERT_NO_FATAL_FAILURE(insertBeforeFirstObject(file, c.lines));
    ScratchDatabase target("tvx_sent");
    TfrmImp* form = openRestoreOf(connectTo(target), file, 0);
    ASSERT_NE(form, nullptr);
    const QStringList asked = runTexts(form, {IDYES, IDOK});
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a meta-command of the file ran";
    QFile::remove(marker);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith("インポートに失敗しました。\r\n")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].contains("backslash commands are restricted")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].contains(kRefusedNote + "\r\nこのリストアで作成されたオブジェクトはあり"
                                                 "ません。"))
        << asked[1].toStdString();
    EXPECT_EQ(rows(target, "SELECT count(*) FROM pg_namespace WHERE nspname = 's1'"),
              QStringList({"0"}));
    // The log says which file psql was given, and how, but never the run's key.
    EXPECT_TRUE(form->txtLog->Lines()[0].contains(file)) << form->txtLog->Lines()[0].toStdString();
    EXPECT_TRUE(form->txtLog->Lines()[1].contains(" -f - "))
        << form->txtLog->Lines()[1].toStdString();
    EXPECT_EQ(keysIn(form->txtLog->Lines().Text()), QStringList());
    shot(form, QString("restore-sent-%1").arg(&c - cases));
    form->Close();
    settle();
  }
}

// A psql that cannot restrict a script (from before the security releases of 2025; here the
// installed one, which hides \restrict from its list of meta-commands) runs every meta-command of
// the file: the window says so and asks, No being the default. No runs nothing; Yes restores.
TEST_F(RestoreRuns, APsqlThatCannotRestrictIsToldAndAskedAbout) {
  const QString plain = backup("plain.sql", "p");
  const QString restoreProgram = ProposeClientProgram("pg_restore", QString(), connection()->DBVer);
  const QString realPsql = QFileInfo(restoreProgram).dir().filePath("psql");
  const QString bin = clientFolder() + "/oldbin";
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(QFile::link(restoreProgram, bin + "/pg_restore"));
  {
    QFile psql(bin + "/psql");
    ASSERT_TRUE(psql.open(QIODevice::WriteOnly));
    psql.write(("#!/bin/sh\n"
                "if [ \"$1\" = --help=commands ]; then\n"
                "  \"" +
                realPsql +
                "\" --help=commands | grep -v restrict\n"
                "  exit 0\n"
                "fi\n"
                "exec \"" +
                realPsql + "\" \"$@\"\n")
                   .toUtf8());
    psql.close();
    psql.setPermissions(psql.permissions() | QFileDevice::ExeOwner);
  }
  ScratchDatabase target("tvx_oldpsql");
  TfrmImp* form = openRestoreOf(connectTo(target), plain, 0);
  ASSERT_NE(form, nullptr);
  form->txtImpPgm->setText(bin + "/pg_restore");

  const QList<TPrompt> refused = runPrompts(form, {IDNO});
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].Text.startsWith(
      "プレーンテキスト形式のバックアップは psql のスクリプトとして実行されます。\r\n使用する "
      "psql (" +
      bin + "/psql) はメタコマンドを制限できないため、"))
      << refused[0].Text.toStdString();
  EXPECT_TRUE(refused[0].Text.endsWith("\r\n\r\nリストアを開始します。よろしいですか？"));
  EXPECT_EQ(refused[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(refused[0].Buttons.value(refused[0].DefaultButton), IDNO);
  EXPECT_EQ(form->txtLog->Lines().Count(), 0);
  EXPECT_EQ(s1Tables(target), QStringList());
  shot(refused[0], "restore-unrestricted-psql");

  const QStringList agreed = runTexts(form, {IDYES, IDOK});
  ASSERT_EQ(agreed.size(), 2);
  EXPECT_TRUE(agreed[1].startsWith("インポートを完了しました。")) << agreed[1].toStdString();
  EXPECT_EQ(s1Tables(target), QStringList({"t1", "t2"}));
  EXPECT_EQ(keysIn(form->txtLog->Lines().Text()), QStringList());
}

// A restore outside a single transaction that ends early leaves what it made so far: the message
// names it, and names the item it ended on, for either program. The target database refuses (or
// holds, for a stop) the creation of s1.t2 with an event trigger; the schema and s1.t1 are made
// before it, their rows and s1.t3 come after it.
TEST_F(RestoreRuns, ARestoreThatEndsEarlyNamesWhatItMade) {
  // Rows after the end, several MB of them: psql ends while much of its input is still to come.
  exec("CREATE TABLE s1.t3 AS SELECT g, repeat('x', 500) AS v FROM generate_series(1, 20000) g");
  struct Case {
    const char* what;
    const char* format;
    bool stop;
  };
  const Case cases[] = {
      {"pg_restore fails", "c", false},
      {"psql fails", "p", false},
      {"pg_restore is stopped", "c", true},
      {"psql is stopped", "p", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = backup(QString("early.") + c.format, c.format);
    ScratchDatabase target("tvx_early");
    target.session().exec(std::string(R"(
      CREATE FUNCTION public.guard() RETURNS event_trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF EXISTS (SELECT FROM pg_catalog.pg_event_trigger_ddl_commands()
                   WHERE object_identity = 's1.t2') THEN
          )") +
                          (c.stop ? "PERFORM pg_catalog.pg_advisory_xact_lock(4242);"
                                  : "RAISE EXCEPTION 'no t2 here';") +
                          R"(
        END IF;
      END $$;
      CREATE EVENT TRIGGER guard ON ddl_command_end WHEN TAG IN ('CREATE TABLE')
        EXECUTE FUNCTION public.guard();
    )");
    PgConn holder = target.connect();
    if (c.stop) holder.exec("BEGIN; SELECT pg_advisory_xact_lock(4242)");
    TfrmImp* form = openRestoreOf(connectTo(target), file, 0);
    ASSERT_NE(form, nullptr);
    form->chkError->setChecked(true);
    const std::string program = c.format == std::string("c") ? "pg_restore" : "psql";
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->btnExec->trigger();
    if (c.stop) {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return programSessions(program, true, target.name()) == 1; }, 60000))
          << program << " never waited for the lock";
      form->findChild<QAction*>("btnStop")->trigger();
    }
    waitForRunEnd(form->btnExec);
    if (c.stop) holder.exec("ROLLBACK");

    ASSERT_EQ(prompts.count(), 2);
    const QString said = prompts.asked()[1].Text;
    EXPECT_TRUE(
        said.startsWith(c.stop ? "インポートを中止しました。" : "インポートに失敗しました。"))
        << said.toStdString();
    EXPECT_TRUE(
        said.contains("このリストアで作成され、データベースに残っているオブジェクト（2 件）:"
                      "\r\n　SCHEMA s1\r\n　TABLE s1.t1"))
        << said.toStdString();
    EXPECT_TRUE(said.contains(c.stop ? "中止した時に処理中だった項目（処理されたかどうかは分かりま"
                                       "せん）: TABLE s1.t2"
                                     : "エラーになった項目（1 件）:\r\n　TABLE s1.t2"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("可能性があります")) << said.toStdString();
    // What the message names is what the database holds: the schema and an empty s1.t1.
    EXPECT_EQ(s1Tables(target), QStringList({"t1"}));
    EXPECT_EQ(rows(target, "SELECT count(*) FROM s1.t1"), QStringList({"0"}));
    // The log keeps the account too.
    EXPECT_TRUE(form->txtLog->Lines().Text().contains("　TABLE s1.t1"));
    shot(prompts.asked()[1], QString("restore-early-%1").arg(&c - cases));
    form->Close();
    settle();
  }
}

// psql's restriction key reaches it on its standard input only: no command line of what the run
// started holds it (read from the system while psql works), nor the log. The file psql reads is
// the file as it was when the run started: lines appended meanwhile that lift the restriction
// with that very key and run a shell command run nothing, and add nothing. The key is another on
// every run, and a file that knows an earlier one runs nothing either.
TEST_F(RestoreRuns, TheKeyIsPsqlsAloneAndTheFileIsTheOneTheRunStartedWith) {
  const QString record = clientFolder() + "/stdin.txt";
  const QString program = recordingPsql(record);
  const QString marker = clientFolder() + "/pwned";
  const QString file = backup("held.sql", "p");
  // The restore waits behind the test's lock at its start, with megabytes of the file still to
  // come after that point.
  ASSERT_NO_FATAL_FAILURE(
      insertBeforeFirstObject(file, "SELECT pg_catalog.pg_advisory_lock(4243);\n" +
                                        QString("-- padding of the held file\n").repeated(200000)));

  ScratchDatabase target("tvx_held");
  PgConn holder = target.connect();
  holder.exec("SELECT pg_advisory_lock(4243)");
  TfrmImp* form = openRestoreOf(connectTo(target), file, 0);
  ASSERT_NE(form, nullptr);
  form->txtImpPgm->setText(program);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->btnExec->trigger();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return programSessions("psql", true, target.name()) == 1; }, 60000))
      << "psql never waited for the lock";

  // psql reads a copy of the run's own, in the work folder.
  const QStringList copies =
      QDir(AppOption.TempDir).entryList({".tarvenix-restore-*"}, QDir::Dirs | QDir::Hidden);
  EXPECT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
  const QStringList commandLines = childCommandLines();
  ASSERT_FALSE(commandLines.isEmpty());
  // The key as psql got it: from its standard input (once the recorder has written it down), or
  // from a command line.
  QStringList keys;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        keys = keysIn(QString::fromUtf8(readFile(record)));
        for (const QString& line : commandLines) keys += keysIn(line);
        return !keys.isEmpty();
      },
      10000))
      << "no key was given to psql";
  const QString key = keys.constFirst();
  for (const QString& line : commandLines)
    EXPECT_FALSE(line.contains(key)) << "a command line holds the key: " << line.toStdString();

  {
    QFile held(file);
    ASSERT_TRUE(held.open(QIODevice::Append));
    held.write(("\n\\unrestrict " + key + "\n\\! touch '" + marker +
                "'\nCREATE TABLE public.appended ();\n")
                   .toUtf8());
  }
  holder.exec("SELECT pg_advisory_unlock(4243)");
  waitForRunEnd(form->btnExec);
  EXPECT_FALSE(QFileInfo::exists(marker)) << "a meta-command appended to the file ran";
  EXPECT_EQ(rows(target, "SELECT count(*) FROM pg_class WHERE relname = 'appended'"),
            QStringList({"0"}));
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked()[1].Text.startsWith("インポートを完了しました。"))
      << prompts.asked()[1].Text.toStdString();
  EXPECT_EQ(s1Tables(target), QStringList({"t1", "t2"}));
  EXPECT_FALSE(form->txtLog->Lines().Text().contains(key));
  // The copy psql read went with the run.
  EXPECT_EQ(
      QDir(AppOption.TempDir).entryList({".tarvenix-restore-*"}, QDir::AllEntries | QDir::Hidden),
      QStringList());
  form->Close();
  settle();

  // A file that lifts the restriction with the earlier run's key runs nothing of what follows.
  const QString knowing = clientFolder() + "/knowing.sql";
  ASSERT_TRUE(QFile::copy(backup("plain.sql", "p"), knowing));
  ASSERT_NO_FATAL_FAILURE(
      insertBeforeFirstObject(knowing, "\\unrestrict " + key + "\n\\! touch '" + marker + "'"));
  QFile::remove(record);
  ScratchDatabase second("tvx_knowing");
  TfrmImp* again = openRestoreOf(connectTo(second), knowing, 0);
  ASSERT_NE(again, nullptr);
  again->txtImpPgm->setText(program);
  const QStringList asked = runTexts(again, {IDYES, IDOK});
  EXPECT_FALSE(QFileInfo::exists(marker)) << "a known key lifted the restriction";
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].contains(kRefusedNote)) << asked[1].toStdString();
  const QStringList secondKeys = keysIn(QString::fromUtf8(readFile(record)));
  ASSERT_EQ(secondKeys.size(), 1);
  EXPECT_NE(secondKeys.constFirst(), key);
  EXPECT_GE(secondKeys.constFirst().size(), 32);
}

// A restore run again over what a stopped one left would add the rows a second time, since
// pg_restore goes on past the objects that are there: the window asks first. キャンセル
// restores nothing; いいえ stops at the first error and adds no row; はい cleans first, and the
// database then holds the backup's rows once. A data-only restore into tables with rows asks
// whether to add them.
TEST_F(RestoreRuns, ARestoreOverTheLeftoversOfAStoppedOneAsksFirst) {
  exec("CREATE INDEX t2_x ON s1.t2 (x)");
  const QString file = backup("left.dmp", "c");
  ScratchDatabase target("tvx_left");
  // The restore waits at the creation of the index, when every table holds its rows.
  target.session().exec(R"(
    CREATE FUNCTION public.guard() RETURNS event_trigger LANGUAGE plpgsql AS $$
    BEGIN
      PERFORM pg_catalog.pg_advisory_xact_lock(4244);
    END $$;
    CREATE EVENT TRIGGER guard ON ddl_command_end WHEN TAG IN ('CREATE INDEX')
      EXECUTE FUNCTION public.guard();
  )");
  PgConn holder = target.connect();
  holder.exec("BEGIN; SELECT pg_advisory_xact_lock(4244)");
  TfrmImp* form = openRestoreOf(connectTo(target), file, 0);
  ASSERT_NE(form, nullptr);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->btnExec->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return programSessions("pg_restore", true, target.name()) == 1; }, 60000))
        << "pg_restore never waited for the lock";
    form->findChild<QAction*>("btnStop")->trigger();
    waitForRunEnd(form->btnExec);
    ASSERT_EQ(prompts.count(), 2);
    ASSERT_TRUE(prompts.asked()[1].Text.startsWith("インポートを中止しました。"));
  }
  holder.exec("ROLLBACK");
  const auto counts = [&] {
    return rows(target,
                "SELECT (SELECT count(*) FROM s1.t1) || ' ' || (SELECT count(*) FROM s1.t2)");
  };
  ASSERT_EQ(counts(), QStringList({"100 3"}));

  struct Case {
    const char* what;
    int answer;
    QString said;
    QString counts;
    bool cleaned;
  };
  const Case cases[] = {
      {"cancelled", IDCANCEL, "リストアは行いませんでした。", "100 3", false},
      {"stopped at the first error", IDNO, "インポートに失敗しました。", "100 3", false},
      {"cleaned first", IDYES, "インポートを完了しました。", "100 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<TPrompt> asked = runPrompts(form, {IDYES, c.answer, IDOK});
    ASSERT_EQ(asked.size(), 3);
    const TPrompt& question = asked[1];
    EXPECT_TRUE(question.Text.startsWith(
        "リストア先のデータベースには、このバックアップのテーブルが既にあり、行が入っています"
        "（中断したリストアの残りなど、2 テーブル）:\r\n　s1.t1\r\n　s1.t2\r\n"))
        << question.Text.toStdString();
    EXPECT_EQ(question.Buttons.value(question.DefaultButton), IDCANCEL);
    EXPECT_TRUE(asked[2].Text.startsWith(c.said)) << asked[2].Text.toStdString();
    EXPECT_EQ(counts(), QStringList({c.counts}));
    if (c.answer == IDCANCEL) {
      EXPECT_FALSE(form->txtLog->Lines().Text().contains("--dbname="));
    }
    shot(question, QString("restore-leftovers-%1").arg(&c - cases));
  }
  EXPECT_EQ(rows(target, "SELECT count(*) FROM pg_indexes WHERE indexname = 't2_x'"),
            QStringList({"1"}));

  // Data only, into tables that hold the rows already: asked whether to add them.
  form->chkData->setChecked(true);
  const QList<TPrompt> dataOnly = runPrompts(form, {IDYES, IDNO, IDOK});
  ASSERT_EQ(dataOnly.size(), 3);
  EXPECT_TRUE(dataOnly[1].Text.startsWith(
      "リストアするデータのテーブルには、既に行があります（2 テーブル）:"))
      << dataOnly[1].Text.toStdString();
  EXPECT_EQ(dataOnly[1].Buttons.value(dataOnly[1].DefaultButton), IDNO);
  EXPECT_EQ(dataOnly[2].Text, "リストアは行いませんでした。");
  EXPECT_EQ(counts(), QStringList({"100 3"}));
}

}  // namespace
}  // namespace tvxtest
