// The sample window of the program editors: one per editor, re-read on each request, freed with
// its editor, the missing file, the installation from the program folder, its place, and the
// sample texts shipped with the program.
#include "editors/objects/fsample.h"
#include "programs_fixture.h"
#include "services/qosub_globals.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QTest>

using namespace tvxtest;

namespace {

// Makes the parent folders first, because QFile::open does not create them. The ASSERT returns
// from this helper only: a failed open marks the test as failed, but the caller goes on to its
// next line.
void writeFile(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
}

// Adds one function and one type to the test database, so that two editors of different kinds can
// be open side by side, each asking for its own sample file.
class SampleWindow : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    // A fatal failure in the base SetUp does not leave this method by itself; without the return
    // the SQL would run on a fixture that is only half set up.
    if (HasFailure()) return;
    sql("CREATE FUNCTION public.one() RETURNS int LANGUAGE sql AS 'SELECT 1';"
        "CREATE TYPE public.pair AS (a int, b int)");
  }
  // The kind is the file's base name, so "type" gives sample/type.sql. No separator is added, so
  // ProgramDataDir has to end with one.
  static QString dataFile(const char* kind) { return ProgramDataDir + "sample/" + kind + ".sql"; }
  static QString text(const TfrmSample* sample) { return sample->txtSample->Lines().Text(); }
};

TEST_F(SampleWindow, OneWindowPerEditorReadAgainOnEachRequestAndFreedWithItsEditor) {
  writeFile(dataFile("function"), "-- one\n");
  writeFile(dataFile("type"), "-- a type\n");
  QPointer<TfrmSource> function = openSource(ot::Function, "one", oidOf("public.one()"));
  QPointer<TfrmSource> type = openSource(ot::Type, "pair");
  ASSERT_FALSE(function.isNull());
  ASSERT_FALSE(type.isNull());

  function->actSample->trigger();
  // A QPointer of the test's own can still be asked after the editor holding SampleWindow has been
  // destroyed; it turns null when the window goes.
  QPointer<TfrmSample> first = function->SampleWindow.data();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->windowTitle(), "FUNCTION - サンプル");
  EXPECT_EQ(text(first), "-- one\n");
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->isWindow());
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(first->txtSample->ReadOnly());
  EXPECT_FALSE(first->txtSample->Modified());
  QTest::qWait(20);
  EXPECT_TRUE(first->grab().save("/tmp/tvx_sample.png"));

  // Again: the same window, the file read again.
  writeFile(dataFile("function"), "-- two\n");
  // The text changed on disk between the two triggers, so "-- two" can only come from a new read,
  // while the equal pointers show that the window was reused.
  function->actSample->trigger();
  EXPECT_EQ(function->SampleWindow.data(), first.data());
  EXPECT_EQ(text(first), "-- two\n");

  type->actSample->trigger();
  QPointer<TfrmSample> second = type->SampleWindow.data();
  ASSERT_FALSE(second.isNull());
  EXPECT_NE(second.data(), first.data());
  EXPECT_EQ(text(second), "-- a type\n");

  // The editor goes, and its sample window with it; the other stays.
  function->Close();
  settle();
  EXPECT_TRUE(function.isNull());
  EXPECT_TRUE(first.isNull());
  EXPECT_FALSE(second.isNull());
}

TEST_F(SampleWindow, MissingFileIsReportedAndTheWindowGoes) {
  QPointer<TfrmSource> function = openSource(ot::Function, "one", oidOf("public.one()"));
  ASSERT_FALSE(function.isNull());
  QFile::remove(dataFile("function"));
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    function->actSample->trigger();
    // An ASSERT, because the next lines index the first prompt and must not run when nothing was
    // asked.
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "ファイルが見つかりません。");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
    EXPECT_TRUE(function->SampleWindow.isNull());
  }
  // An open window closes when its file has gone.
  writeFile(dataFile("function"), "-- here\n");
  function->actSample->trigger();
  QPointer<TfrmSample> sample = function->SampleWindow.data();
  ASSERT_FALSE(sample.isNull());
  QFile::remove(dataFile("function"));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  function->actSample->trigger();
  EXPECT_EQ(prompts.count(), 1);
  // Checked straight after the trigger, with no settle() between: the window has to be destroyed
  // by the time the request returns, and the editor's pointer cleared with it.
  EXPECT_TRUE(sample.isNull());
  EXPECT_TRUE(function->SampleWindow.isNull());
}

TEST_F(SampleWindow, InstalledFromTheProgramFolderAtFirstUseAndPlacedAtTheCursor) {
  // ProgramDir is a global, pointed at a folder of the test environment here and put back in the
  // last line.
  const QString savedProgramDir = ProgramDir;
  ProgramDir = currentEnvironment().root() + "/program/";
  writeFile(ProgramDir + "sample/aggregate.sql", "-- shipped\n");
  // With no copy in the data folder, the text can only come from the program folder; the later
  // read of the data file shows that it was copied there.
  QFile::remove(dataFile("aggregate"));
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\SAMPLE", true));
  AppRegistry->WriteInteger("WindowState", 1);  // minimized is shown normal
  AppRegistry->WriteInteger("Width", 420);
  AppRegistry->WriteInteger("Height", 260);
  AppRegistry->CloseKey();
  QCursor::setPos(500, 400);
  // Read back rather than taken as 500, 400, since the platform may not put the cursor exactly
  // where it was told.
  const QPoint cursor = QCursor::pos();

  QPointer<TfrmAggregate> form = openAggregate("", -1);
  ASSERT_FALSE(form.isNull());
  form->actSample->trigger();
  QPointer<TfrmSample> sample = form->SampleWindow.data();
  ASSERT_FALSE(sample.isNull());
  EXPECT_EQ(sample->windowTitle(), "AGGREGATE - サンプル");
  EXPECT_EQ(text(sample), "-- shipped\n");
  EXPECT_EQ(ReadTextFile(dataFile("aggregate")), "-- shipped\n");
  // The window's corner lies one title bar height left of and above the cursor: with a height of
  // 24 and the cursor at 500, 400 it would be at 476, 376.
  const int caption = sample->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  EXPECT_EQ(sample->pos(), cursor - QPoint(caption, caption));
  EXPECT_EQ(sample->size(), QSize(420, 260));
  EXPECT_FALSE(sample->isMinimized());

  // A file the user changed in the data folder is what the window shows from then on.
  writeFile(dataFile("aggregate"), "-- mine\n");
  form->actSample->trigger();
  EXPECT_EQ(text(sample), "-- mine\n");

  // Closing stores the place.
  sample->resize(380, 240);
  sample->close();
  settle();
  EXPECT_TRUE(sample.isNull());
  // The key held 1, 420 and 260 before the window opened, so 0, 380 and 240 can only have been
  // written by the close.
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\SAMPLE"));
  EXPECT_EQ(AppRegistry->ReadInteger("WindowState"), 0);
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 380);
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), 240);
  AppRegistry->CloseKey();
  ProgramDir = savedProgramDir;
}

TEST(ShippedSamples, EveryKindHasItsTextAndThePostgreSQLOnesRunOnTheServer) {
  requireServer();
  ScratchDatabase db("tvx_samples");
  // Taken relative to the test executable, whose folder has to lie next to src for the files to be
  // found.
  const QString folder = QCoreApplication::applicationDirPath() + "/../src/app/sample/";
  for (const char* kind : {"procedure", "function", "package", "type", "aggregate"}) {
    SCOPED_TRACE(kind);
    QFile file(folder + kind + ".sql");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A byte-order mark makes the text readable whatever the encoding option says.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    // fromUtf8 puts the replacement character in place of invalid bytes, so its absence shows that
    // the file is valid UTF-8.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    // Skipped only here, after the encoding checks, so those cover the package text as well.
    if (QLatin1String(kind) == QLatin1String("package")) continue;  // EnterpriseDB only
    PgConn conn = db.connect();
    // The rollback takes back what the sample created, so the kinds do not get in each other's way
    // in the shared scratch database.
    EXPECT_NO_THROW(conn.exec("BEGIN;\n" + text.toStdString() + "\nROLLBACK;"));
  }
}

}  // namespace
