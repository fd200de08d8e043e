// The one way the program writes a file: on a full disk the earlier file stays byte for byte,
// the failure names the file and the system's reason, and nothing is left behind.
#include "platform/ui/filewriter.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "support/filemodes.h"
#include "support/fulldisk.h"
#include "support/syncfault/syncfault.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using tvxtest::FullDisk;

int OpenFilesBelow(const QString& Folder) {
  const QDir fds(QStringLiteral("/proc/self/fd"));
  int count = 0;
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(Folder + u'/')) ++count;
  return count;
}

// What a write of each size leaves on a full disk: the small one fits the writer's buffer and
// fails only when it is flushed, the large one at once.
const qsizetype kSizes[] = {10, 20 * 1024, 300 * 1024};

}  // namespace

TEST(FileWriter, AFullDiskKeepsTheEarlierFileAndNamesTheFailure) {
  for (const qsizetype size : kSizes) {
    FullDisk disk;
    const QString file = disk.path(QStringLiteral("script.sql"));
    const QByteArray earlier(20 * 1024, 'e');
    FullDisk::write(file, earlier);
    disk.Fill();
    for (const TFileWriter::TStart start : {TFileWriter::Anew, TFileWriter::Append}) {
      try {
        TFileWriter writer(file, TFileAccess::Usual, start);
        writer.write(QByteArray(size, 'n'));
        writer.Commit();
        ADD_FAILURE() << "a write of " << size << " bytes reported success on "
                      << disk.methodName();
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QDir::toNativeSeparators(file)))
            << e.Message().toStdString();
        const bool reason =
            e.Message().contains(QStringLiteral("ディスクの空き容量が足りません")) ||
            e.Message().contains(QStringLiteral("ファイルが大きすぎます")) ||
            e.Message().contains(QStringLiteral("アクセスが拒否されました"));
        EXPECT_TRUE(reason) << e.Message().toStdString();
      }
      EXPECT_EQ(FullDisk::read(file), earlier) << size << " " << disk.methodName();
      EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("script.sql")}) << size;
      EXPECT_EQ(disk.openFiles(), 0) << size;
    }
    // With room again the same writer's way succeeds.
    disk.Release();
    WriteWholeFile(file, QByteArray(size, 'n'));
    EXPECT_EQ(FullDisk::read(file), QByteArray(size, 'n'));
  }
}

TEST(FileWriter, WritesNothingUntilCommitAndLeavesNothingWhenDropped) {
  const QString folder = tvxtest::currentEnvironment().root() + QStringLiteral("/out");
  QDir().mkpath(folder);
  const QString file = folder + QStringLiteral("/a.txt");
  FullDisk::write(file, "old");
  {
    TFileWriter writer(file);
    writer.write("new text");
    EXPECT_EQ(FullDisk::read(file), "old");  // readers see the old file until the commit
    EXPECT_EQ(writer.Size(), 8);
    EXPECT_EQ(OpenFilesBelow(folder), 1);
  }
  EXPECT_EQ(FullDisk::read(file), "old");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
  EXPECT_EQ(OpenFilesBelow(folder), 0);

  TFileWriter append(file, TFileAccess::Usual, TFileWriter::Append);
  append.write("+more");
  append.TruncateTo(5);  // "old" and "+m"
  append.write("!");
  append.Commit();
  EXPECT_EQ(FullDisk::read(file), "old+m!");
  EXPECT_EQ(OpenFilesBelow(folder), 0);

  // A folder that does not exist: the file cannot be made, and the message says why.
  try {
    TFileWriter missing(folder + QStringLiteral("/no/such/b.txt"));
    ADD_FAILURE() << "a file was made in a missing folder";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("フォルダーが存在しません")))
        << e.Message().toStdString();
  }
}

TEST(FileWriter, ModesOfPrivateAndReplacedFilesAndLinksFollowed) {
  const tvxtest::UsualUmask umask;
  const QString folder = tvxtest::currentEnvironment().root();
  const QString fresh = folder + QStringLiteral("/fresh.txt");
  WriteWholeFile(fresh, "x");
  EXPECT_EQ(tvxtest::fileMode(fresh), "0644");
  const QString secret = folder + QStringLiteral("/history.sql");
  FullDisk::write(secret, "x");
  tvxtest::setFileMode(secret, 0644);
  WriteWholeFile(secret, "y", TFileAccess::Private);
  EXPECT_EQ(tvxtest::fileMode(secret), "0600");
  // A file the user made group-writable stays so when the program replaces it.
  tvxtest::setFileMode(fresh, 0664);
  WriteWholeFile(fresh, "z");
  EXPECT_EQ(tvxtest::fileMode(fresh), "0664");

  // A link is written through: the file it names gets the content, the link stays a link.
  const QString link = folder + QStringLiteral("/link.txt");
  ASSERT_TRUE(QFile::link(fresh, link));
  WriteWholeFile(link, "via link");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(FullDisk::read(fresh), "via link");
}

// A file its owner made read-only is refused as writing into it would be, whatever way the
// program comes to write it, and it stays as it was.
TEST(FileWriter, AReadOnlyFileIsRefusedAndNamed) {
  const QString folder = tvxtest::currentEnvironment().root() + QStringLiteral("/ro");
  QDir().mkpath(folder);
  const QString file = folder + QStringLiteral("/kept.sql");
  const struct {
    const char* what;
    std::function<void()> write;
  } ways[] = {
      {"written anew", [&] { WriteWholeFile(file, "new"); }},
      {"a private file", [&] { WriteWholeFile(file, "new", TFileAccess::Private); }},
      {"appended to",
       [&] {
         TFileWriter writer(file, TFileAccess::Usual, TFileWriter::Append);
         writer.write("more");
         writer.Commit();
       }},
      {"a copy", [&] { CopyWholeFile(file, file); }},
      {"a file of a run",
       [&] {
         TFileSet set;
         set.Open(file, true, false).write("new");
         set.CommitAll();
       }},
  };
  const struct {
    int mode;
    const char* text;
  } modes[] = {{0444, "0444"}, {0400, "0400"}, {0555, "0555"}};
  for (const auto& [mode, text] : modes) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.what) + " " + text);
      FullDisk::write(file, "earlier");
      ASSERT_TRUE(tvxtest::setFileMode(file, mode));
      try {
        way.write();
        ADD_FAILURE() << "a read-only file was replaced";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ファイル %1 は読み取り専用のため書き込めません。")
                                   .arg(QDir::toNativeSeparators(file)));
      }
      EXPECT_EQ(FullDisk::read(file), "earlier");
      EXPECT_EQ(tvxtest::fileMode(file), text);
      EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.sql"});
      ASSERT_TRUE(tvxtest::setFileMode(file, 0644));
    }
  }
}

// A file another user owns, in a folder everyone may write (a shared folder, with and without the
// sticky bit): an ordinary user who may not write the file is refused as writing into it would be,
// though the folder would let the rename replace it. The suite runs as root, who may write
// anything: the case runs in a child process that has become an ordinary user.
TEST(FileWriter, AFileAnotherUserOwnsInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  constexpr uid_t kNobody = 65534;
  for (const int folderMode : {0777, 01777}) {
    SCOPED_TRACE(folderMode == 0777 ? "shared folder" : "shared folder with the sticky bit");
    char pattern[] = "/tmp/tvx-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const QString folder = QString::fromLocal8Bit(pattern);
    ASSERT_TRUE(tvxtest::setFileMode(folder, folderMode));
    const QString file = folder + QStringLiteral("/theirs.sql");
    FullDisk::write(file, "earlier");
    ASSERT_TRUE(tvxtest::setFileMode(file, 0644));  // its owner's (root's) to write alone

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // 0: refused with the message; 1: replaced; 2: failed otherwise; 3: could not become
      // the other user.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(3);
      try {
        WriteWholeFile(file, "new");
        ::_exit(1);
      } catch (const Exception& e) {
        ::_exit(e.Message() == QStringLiteral("ファイル %1 は読み取り専用のため書き込めません。")
                                   .arg(QDir::toNativeSeparators(file))
                    ? 0
                    : 2);
      } catch (...) {
        ::_exit(2);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: refused for another reason";
    EXPECT_EQ(FullDisk::read(file), "earlier");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"theirs.sql"});
    QDir(folder).removeRecursively();
  }
}

TEST(FileWriter, ACopyIsWrittenTheSameWay) {
  FullDisk disk;
  const QString from = tvxtest::currentEnvironment().root() + QStringLiteral("/shipped.sql");
  FullDisk::write(from, "-- shipped sample\n");
  const QString to = disk.path(QStringLiteral("sample.sql"));
  CopyWholeFile(from, to);
  EXPECT_EQ(FullDisk::read(to), "-- shipped sample\n");
  FullDisk::write(to, "edited by the user");
  disk.Fill();
  EXPECT_THROW(CopyWholeFile(from, to), Exception);
  EXPECT_EQ(FullDisk::read(to), "edited by the user");
  EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("sample.sql")});
}

TEST(FileWriter, ALibraryWritingByNameIsCommittedLikeAnyOther) {
  const QString file = tvxtest::currentEnvironment().root() + QStringLiteral("/book.xlsx");
  TFileWriter writer(file);
  // The library makes the file anew under the temporary name, as zip writers do.
  const QString temp = writer.TemporaryPath();
  ASSERT_TRUE(QFile::remove(temp));
  FullDisk::write(temp, "PK\x03\x04 workbook");
  writer.Commit();
  EXPECT_EQ(FullDisk::read(file), "PK\x03\x04 workbook");
  EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST(FileSet, AFailedStepIsTakenBackFromEveryFileItWrote) {
  const QString folder = tvxtest::currentEnvironment().root();
  const QString all = folder + QStringLiteral("/_GRANT.SQL");
  const QString one = folder + QStringLiteral("/t1.SQL");
  const QString two = folder + QStringLiteral("/t2.SQL");
  FullDisk::write(all, "-- before the run\n");
  FullDisk::write(two, "t2 before the run\n");
  TFileSet run;
  // Step 1 completes: its files wait, whole, for the run's end to take their names.
  run.BeginStep();
  run.Open(one, true, false).write("t1 script\n");
  run.Open(all, false, true).write("grant t1\n");
  run.EndStep();
  EXPECT_FALSE(QFileInfo::exists(one));
  EXPECT_EQ(FullDisk::read(all), "-- before the run\n");
  EXPECT_TRUE(run.IsOpen(all));
  EXPECT_TRUE(run.IsOpen(one));
  // Step 2 fails half way: neither its own file nor the kept one holds any of it.
  run.BeginStep();
  run.Open(two, true, false).write("t2 half a scr");
  run.Open(all, false, true).write("grant t");
  // The scripts writing into a file of the run find the run (its data files go there too).
  EXPECT_EQ(TFileSet::Of(run.Open(all, false, true)), &run);
  run.FailStep();
  // Step 3 comes back to the file of step 1 and writes on; then it fails too.
  run.BeginStep();
  run.Open(one, false, false).write("t1 more\n");
  run.EndStep();
  run.BeginStep();
  run.Open(one, false, false).write("t1 half");
  run.FailStep();
  run.CommitAll();
  EXPECT_EQ(FullDisk::read(one), "t1 script\nt1 more\n");
  EXPECT_EQ(FullDisk::read(two), "t2 before the run\n");
  EXPECT_EQ(FullDisk::read(all), "-- before the run\ngrant t1\n");
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden),
            QStringList());
}

// What reaches the disk after the last write: a sync or a close that fails (a disk losing its
// cache, a network file system reporting at close) is reported with the file's name, and the
// earlier file stays as it was.
TEST(FileWriter, ASyncOrCloseThatFailsKeepsTheEarlierFileAndNamesIt) {
  const QString folder = tvxtest::currentEnvironment().root() + QStringLiteral("/synced");
  QDir().mkpath(folder);
  const QString file = folder + QStringLiteral("/script.sql");
  const struct {
    const char* what;
    int calls;
    bool byName;  // a library wrote the file by its temporary name
  } cases[] = {
      {"fsync", TARVENIX_FAIL_FSYNC, false},
      {"close", TARVENIX_FAIL_CLOSE, false},
      {"fsync of a file written by name", TARVENIX_FAIL_FSYNC, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FullDisk::write(file, "earlier");
    try {
      TFileWriter writer(file);
      if (c.byName)
        FullDisk::write(writer.TemporaryPath(), "new");
      else
        writer.write("new");
      const tvxtest::SyncFault fault("*/synced/.script.sql.*", c.calls);
      writer.Commit();
      ADD_FAILURE() << "a failed " << c.what << " reported success";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("ファイル %1 に書き込めません（ディスクの読み書きでエラーが"
                               "発生しました）。")
                    .arg(QDir::toNativeSeparators(file)));
    }
    EXPECT_EQ(FullDisk::read(file), "earlier");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"script.sql"});
    EXPECT_EQ(OpenFilesBelow(folder), 0);
  }
}

// The files of a run reach the disk together: one sync of the file system and one of each
// folder, however many files; and a file the file system fails to sync is told by its name,
// keeps its earlier content, and costs the others nothing.
TEST(FileSet, ARunSyncsOnceAndNamesTheFileThatFailed) {
  const QString root = tvxtest::currentEnvironment().root() + QStringLiteral("/run");
  const QStringList folders = {root + QStringLiteral("/TABLE"), root + QStringLiteral("/VIEW")};
  for (const QString& folder : folders) QDir().mkpath(folder);
  const auto path = [&](int i) {
    return folders[i % 2] + QStringLiteral("/o%1.sql").arg(i, 2, 10, QLatin1Char('0'));
  };
  const int files = 20;
  for (int i = 0; i < files; ++i) FullDisk::write(path(i), "earlier\n");
  const auto writeRun = [&](const QByteArray& text) {
    TFileSet run;
    for (int i = 0; i < files; ++i) {
      run.BeginStep();
      run.Open(path(i), true, false).write(text);
      run.EndStep();
    }
    run.CommitAll();
  };

  const long fsyncs = tarvenix_syncfault_count(TARVENIX_FAIL_FSYNC);
  const long syncfss = tarvenix_syncfault_count(TARVENIX_FAIL_SYNCFS);
  writeRun("first\n");
  for (int i = 0; i < files; ++i) EXPECT_EQ(FullDisk::read(path(i)), "first\n") << i;
  EXPECT_EQ(tarvenix_syncfault_count(TARVENIX_FAIL_SYNCFS) - syncfss, 1);
  EXPECT_EQ(tarvenix_syncfault_count(TARVENIX_FAIL_FSYNC) - fsyncs, folders.size());

  {
    const tvxtest::SyncFault fault("*/.o07.sql.*", TARVENIX_FAIL_FSYNC | TARVENIX_FAIL_SYNCFS);
    try {
      writeRun("second\n");
      ADD_FAILURE() << "a run with a file that failed to sync reported success";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("ファイル %1 に書き込めません（ディスクの読み書きでエラーが"
                               "発生しました）。")
                    .arg(QDir::toNativeSeparators(path(7))));
    }
  }
  for (int i = 0; i < files; ++i)
    EXPECT_EQ(FullDisk::read(path(i)), i == 7 ? "first\n" : "second\n") << i;
  for (const QString& folder : folders)
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

namespace {

// Commits Run in a job started inside an event loop whose timer is due at every run of the loop;
// OnTurn is called at each, told whether the commit is still going on. False when the commit has
// not ended within a minute.
bool CommitAsJob(TFileSet& Run, const std::function<void(bool Committing)>& OnTurn) {
  bool committing = false;
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    OnTurn(committing);
    if (!committing && jobs::Running() == 0) loop.quit();
  });
  QTimer::singleShot(0, &loop, [&] {
    RunAsJob([&] {
      committing = true;
      Run.CommitAll();
      committing = false;
    });
    tick.start(1);
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  return !committing;
}

}  // namespace

// The end of a run of a file an object puts ten thousand files in place: the job that does it
// lets the events run meanwhile (counted by a timer due at every run of the event loop), and
// every file takes its name with its text.
TEST(FileSet, PuttingThousandsOfFilesInPlaceGivesTheEventsTheirTurn) {
  const QString folder = tvxtest::currentEnvironment().root() + QStringLiteral("/objects");
  ASSERT_TRUE(QDir().mkpath(folder));
  constexpr int kFiles = 10000;
  TFileSet run;
  for (int i = 0; i < kFiles; ++i) {
    run.BeginStep();
    run.Open(folder + QStringLiteral("/t_%1.SQL").arg(i), true, false)
        .write(QByteArray("CREATE TABLE t_") + QByteArray::number(i) + ";\n");
    run.EndStep();
  }
  int turnsWhileCommitting = 0;
  EXPECT_TRUE(CommitAsJob(run, [&](bool committing) { turnsWhileCommitting += committing; }))
      << "the commit never ended";
  EXPECT_GT(turnsWhileCommitting, 0) << "the events waited for every file to be put in place";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), kFiles);
  EXPECT_EQ(FullDisk::read(folder + QStringLiteral("/t_9999.SQL")), "CREATE TABLE t_9999;\n");
}

// A disk that is slow to take a run's files (a sync waits for everyone's writes) keeps no window
// waiting: while the run's sync waits, the events are served, counted by a timer due at every run
// of the event loop, which lets the disk go once it has run a few times.
TEST(FileSet, TheEventsAreServedWhileTheDiskTakesARunsFiles) {
  const QString folder = tvxtest::currentEnvironment().root() + QStringLiteral("/slow");
  ASSERT_TRUE(QDir().mkpath(folder));
  TFileSet run;
  for (int i = 0; i < 20; ++i) {
    run.BeginStep();
    run.Open(folder + QStringLiteral("/t_%1.SQL").arg(i), true, false).write("CREATE TABLE t;\n");
    run.EndStep();
  }
  tarvenix_syncfault_hold(1);
  // However the run waits, the disk goes in the end: a sync that holds the thread would never
  // see the timer again.
  std::atomic<bool> ended{false};
  std::thread bound([&] {
    for (int i = 0; i < 500 && !ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tarvenix_syncfault_hold(0);
  });
  int turnsWhileSyncing = 0;
  const bool committed = CommitAsJob(run, [&](bool) {
    if (tarvenix_syncfault_waiting() > 0 && ++turnsWhileSyncing >= 3) tarvenix_syncfault_hold(0);
  });
  ended = true;
  bound.join();
  EXPECT_TRUE(committed) << "the commit never ended";
  EXPECT_GE(turnsWhileSyncing, 3) << "no event was served while the disk took the files";
  EXPECT_EQ(FullDisk::read(folder + QStringLiteral("/t_19.SQL")), "CREATE TABLE t;\n");
}
