// The main window: command line, creation, first paint and the exit.
#include "workspace/fmain.h"
#include "controls/qostdctl.h"
#include "workspace/flogon.h"
#include "workspace/taskbar.h"

#include "frame_fixture.h"
#include "platform/formatsettings.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_scramble.h"
#include "services/qosub_tooloptions.h"
#include "support/fulldisk.h"
#include "support/prompts.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <optional>

namespace {

using tvxtest::ScriptedPrompts;

TEST(ParseCommandLine, PrefixesFieldsAndOrder) {
  const struct {
    QStringList args;
    TCommandLine expected;
  } cases[] = {
      // Prefixes in any case; values keep the case they were typed in.
      {{"/u=Alice", "/ps=PassWord", "/d=SalesDB", "/h=Db1.Example", "/p=5433", "/s=Public"},
       {"Alice", "PassWord", "SalesDB", "Db1.Example", "5433", "Public"}},
      // A host without a user: the user stays empty, so the log-on dialog opens.
      {{"/H=server"}, {"", "", "", "server", "", ""}},
      // A later argument wins.
      {{"/U=first", "/D=a", "/U=second"}, {"second", "", "a", "", "", ""}},
      // "/PS=" is the password, "/P=" the port: neither takes the other.
      {{"/PS=5432x", "/P=5432"}, {"", "5432x", "", "", "5432", ""}},
      // Unknown arguments are ignored; an empty value is a value.
      {{"-U=x", "U=x", "/USER=x", "/u", "tarvenix", "/S="}, {}},
      // The value is cut from the argument as typed, also when upper-casing changes its length.
      {{"/u=straße", "/d=データベース"}, {"straße", "", "データベース", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.User, c.expected.User);
    EXPECT_EQ(line.Password, c.expected.Password);
    EXPECT_EQ(line.Database, c.expected.Database);
    EXPECT_EQ(line.Host, c.expected.Host);
    EXPECT_EQ(line.Port, c.expected.Port);
    EXPECT_EQ(line.Schema, c.expected.Schema);
  }
}

// Each test runs with its own registry file and folders; the work folder lies below them.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override { unit.emplace(); }
  void TearDown() override {
    window.reset();
    unit.reset();
  }

  QString root() const { return tvxtest::currentEnvironment().root(); }
  QString work() const { return root() + "/work/"; }

  // Writes text values into the settings root key, as an earlier run would have left them.
  void storeOptions(const QList<QPair<QString, QString>>& values) {
    ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey, true));
    for (const auto& [name, value] : values) AppRegistry->WriteString(name, value);
    AppRegistry->CloseKey();
  }

  TfrmMain& create(QStringList arguments = {}) {
    window = std::make_unique<TfrmMain>(std::move(arguments));
    return *window;
  }

  QByteArray registryText() const {
    QFile f(tvxtest::currentEnvironment().registryFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  std::optional<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> window;
};

TEST_F(MainWindow, CreationReadsOptionsFormatsHistoryAndChoosesExcelExt) {
  storeOptions({{"DateFormat", "dd.MM.yyyy"}, {"TimeFormat", "hh:mm"}, {"TempDir", work()}});
  QDir().mkpath(work());
  {
    QFile index(work() + "SQLLOG.IDX");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("SQLLOG2.SQL\r\nSQLLOG1.SQL\r\n");
  }

  TfrmMain& w = create();
  EXPECT_EQ(frmMain, &w);
  EXPECT_EQ(w.windowTitle(), "Tarvenix for Postgres");
  EXPECT_EQ(ApplicationTitle(), "Tarvenix for Postgres");
  EXPECT_NE(w.MdiArea(), nullptr);
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(FormatSettings.LongDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(FormatSettings.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(FormatSettings.LongTimeFormat, "hh:mm");
  EXPECT_EQ(SQLHistoryList, (QStringList{"SQLLOG2.SQL", "SQLLOG1.SQL"}));
  EXPECT_EQ(AppOption.ExcelExt, ".XLSX");
  EXPECT_EQ(ExcelFilter, "Excelファイル(*.xlsx)|*.xlsx");
}

TEST_F(MainWindow, StoredExcelExtIsKeptAndComparedExactly) {
  const struct {
    const char* stored;
    const char* filter;
  } cases[] = {
      {".XLSX", "Excelファイル(*.xlsx)|*.xlsx"},
      {".xlsx", "Excelファイル(*.xls)|*.xls"},
      {".XLS", "Excelファイル(*.xls)|*.xls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    storeOptions({{"ExcelExt", c.stored}});
    create();
    EXPECT_EQ(AppOption.ExcelExt, c.stored);
    EXPECT_EQ(ExcelFilter, QString::fromUtf8(c.filter));
  }
}

TEST_F(MainWindow, BarsGetTheToolBarColour) {
  TfrmMain& w = create();
  QToolBar* bar = w.pnlDB;
  auto* other = new QToolBar(&w);
  other->setObjectName("somethingElse");
  w.SetBarColors();
  EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(0xDE, 0xE9, 0xF3));
  EXPECT_TRUE(bar->autoFillBackground());
  EXPECT_EQ(w.scrTask->palette().color(QPalette::Window), QColor(0xDE, 0xE9, 0xF3));
  EXPECT_NE(other->palette().color(QPalette::Window), QColor(0xDE, 0xE9, 0xF3));
}

TEST_F(MainWindow, FirstPaintOnceWarningAndCommandLine) {
  // A settings file with an unreadable line: the services keep it aside and leave a warning.
  unit.reset();
  {
    QSaveFile f(tvxtest::currentEnvironment().registryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\ngarbage\n");
    ASSERT_TRUE(f.commit());
  }
  unit.emplace();

  // The log-on of the command line goes to a port where nothing listens: its error is shown
  // and the dialog opens with the values of the command line.
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  QStringList shown;
  tvxtest::whenModal([&shown](QWidget* dialog) {
    auto* logon = qobject_cast<TfrmLogon*>(dialog);
    ASSERT_NE(logon, nullptr);
    shown = QStringList{logon->txtUserID->text(), logon->txtHost->text(), logon->txtPort->text(),
                        logon->txtSchema->text()};
    logon->reject();
  });
  TfrmMain& w = create({"/u=Alice", "/h=127.0.0.1", "/P=1", "/S=Sales"});
  EXPECT_EQ(prompts.count(), 0);  // nothing before the window shows
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
  EXPECT_EQ(w.CommandLine.User, "Alice");
  EXPECT_EQ(w.CommandLine.Host, "127.0.0.1");
  EXPECT_EQ(w.CommandLine.Schema, "Sales");
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("registry.reg"));
  EXPECT_EQ(prompts.asked()[1].Flags, MB_OK | MB_ICONSTOP);
  EXPECT_TRUE(prompts.asked()[1].Text.contains("127.0.0.1"))
      << tvxtest::describe(prompts.asked()[1]);
  EXPECT_EQ(shown, (QStringList{"Alice", "127.0.0.1", "1", "Sales"}));
  EXPECT_EQ(w.cmbDBName->count(), 0);
  EXPECT_TRUE(w.MdiArea()->subWindowList().isEmpty());

  // Later paints do nothing of this again.
  w.CommandLine = {};
  w.repaint();
  w.MdiArea()->viewport()->repaint();
  QTest::qWait(50);
  EXPECT_TRUE(w.CommandLine.User.isEmpty());
  EXPECT_EQ(prompts.count(), 2);
}

TEST_F(MainWindow, ExitWritesTheSettingsAndTheNextStartReadsThemWithoutLoss) {
  // A settings file of an earlier run: a changed option, values and keys this window does not
  // own (the connection list, layouts, a section kept without a user) and no other options.
  unit.reset();
  {
    QSaveFile f(tvxtest::currentEnvironment().registryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R]\n"
        "\"DefTopRecord\"=dword:000001f4\n"
        "\"TempDir\"=\"" +
        work().toUtf8() +
        "\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R\\DATABASE\\conn1]\n"
        "\"Host\"=\"db1\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R\\EXPORT_DP]\n"
        "\"Pass\"=\"" +
        ScramblePassword("dp secret").toUtf8() +
        "\"\n"
        "\"Rows\"=hex:01,02,03\n"
        "\"Directory\"=\"DATA_PUMP_DIR\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R\\GUI\\MAIN]\n"
        "\"Left\"=dword:0000000a\n");
    ASSERT_TRUE(f.commit());
  }
  unit.emplace();
  tvxtest::showMainWindow(create());
  EXPECT_EQ(AppOption.DefTopRecord, 500);
  EXPECT_EQ(ExpDPOption.Pass, "dp secret");
  EXPECT_TRUE(window->close());
  const QByteArray first = registryText();
  for (const char* kept :
       {"\"DefTopRecord\"=dword:000001f4", "\\DATABASE\\conn1]\n\"Host\"=\"db1\"",
        "\"Rows\"=hex:01,02,03", "\"Directory\"=\"DATA_PUMP_DIR\"",
        "\\GUI\\MAIN]\n\"Left\"=dword:0000000a",
        // defaults written for what was missing
        "\"TypeTable\"=dword:00000001", "\"OidFrom\"=dword:00000001"})
    EXPECT_TRUE(first.contains(kept)) << kept;
  EXPECT_TRUE(TakeRegistryWarning().isEmpty());

  // The second start reads everything back; its exit writes the same file again.
  window.reset();
  unit.reset();
  unit.emplace();
  tvxtest::showMainWindow(create());
  EXPECT_EQ(AppOption.DefTopRecord, 500);
  EXPECT_TRUE(AppOption.ShowTable);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(registryText(), first);
}

TEST_F(MainWindow, SettingsSurviveAFullDiskAtStartAndAtExit) {
  // The settings of an earlier run, on a disk that is full when the program starts: the start
  // adds the keys of sections the file lacks, and the exit writes every option.
  tvxtest::FullDisk disk;
  SCOPED_TRACE(disk.methodName());
  const QString file = disk.path("registry.reg");
  const QByteArray earlier =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Morvane\\QZT19R]\n"
      "\"DefTopRecord\"=dword:000001f4\n"
      "\"TempDir\"=\"" +
      work().toUtf8() + "\"\n";
  unit.reset();
  qputenv("TARVENIX_REGISTRY", QFile::encodeName(file));
  tvxtest::FullDisk::write(file, earlier);
  disk.Fill();

  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  unit.emplace();
  tvxtest::showMainWindow(create());
  EXPECT_EQ(AppOption.DefTopRecord, 500);
  EXPECT_EQ(tvxtest::FullDisk::read(file), earlier);
  // The user is told at start that the settings cannot be saved, with the file and the reason.
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(prompts.asked()[0].Text.contains(file)) << tvxtest::describe(prompts.asked()[0]);

  AppOption.SQLBuf = 77;  // changed during the run; the exit cannot write it
  EXPECT_TRUE(window->close());
  EXPECT_EQ(tvxtest::FullDisk::read(file), earlier);
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Flags, MB_OK | MB_ICONSTOP);
  EXPECT_TRUE(prompts.asked()[1].Text.contains(file)) << tvxtest::describe(prompts.asked()[1]);
  EXPECT_EQ(disk.entries(), QStringList{"registry.reg"});

  // The program ends; with room again, the next start has every setting of the earlier run.
  window.reset();
  unit.reset();
  TakeRegistryWarning();  // what a new process starts without
  disk.Release();
  unit.emplace();
  tvxtest::showMainWindow(create());
  EXPECT_EQ(AppOption.DefTopRecord, 500);
  EXPECT_EQ(AppOption.SQLBuf, 32);
  TakeRegistryWarning();
}

// A multiple-document window that records what the exit does with it.
class ExitWindow : public QWidget, public TExitWindow {
 public:
  ExitWindow(QString name, bool connection, QStringList& log)
      : name_(std::move(name)), connection_(connection), log_(log) {
    setWindowTitle(name_);
  }
  bool agrees = true;
  QList<QWidget*> owned;  // a connection window asks the windows it owns

  bool CloseQuery() override {
    log_ << "ask " + name_;
    for (QWidget* w : owned)
      if (!frmMain->QueryWindowClose(w)) return false;
    return agrees;
  }
  bool IsConnectionWindow() const override { return connection_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Its close handling asks through the main window, which knows it has agreed already.
    if (!frmMain->QueryWindowClose(this)) return event->ignore();
    log_ << "close " + name_;
  }

 private:
  QString name_;
  bool connection_;
  QStringList& log_;
};

// A window without the exit interface answers through its close event.
class PlainWindow : public QWidget {
 public:
  explicit PlainWindow(QStringList& log) : log_(log) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    log_ << "close event tool";
    event->accept();
  }

 private:
  QStringList& log_;
};

class MainWindowExit : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    storeOptions({{"TempDir", work()}});
    TfrmMain& w = create();
    // Back to front: conn1, editor (owned by conn1), conn2, tool.
    conn1 = new ExitWindow("conn1", true, log);
    editor = new ExitWindow("editor", false, log);
    conn2 = new ExitWindow("conn2", true, log);
    tool = new PlainWindow(log);
    conn1->owned = {editor};
    for (QWidget* child : {static_cast<QWidget*>(conn1), static_cast<QWidget*>(editor),
                           static_cast<QWidget*>(conn2), static_cast<QWidget*>(tool)}) {
      QMdiSubWindow* sub = w.MdiArea()->addSubWindow(child);
      sub->show();
      w.MdiArea()->setActiveSubWindow(sub);
    }
    tvxtest::showMainWindow(w);
    SQLHistoryList = {"SQLLOG9.SQL"};
    AppOption.SQLBuf = 77;  // changed during the run; only the exit writes it
  }

  QStringList log;
  ExitWindow* conn1 = nullptr;
  ExitWindow* editor = nullptr;
  ExitWindow* conn2 = nullptr;
  PlainWindow* tool = nullptr;
};

TEST_F(MainWindowExit, RefusalKeepsEveryWindowOpenAndNextAttemptAsksAgain) {
  editor->agrees = false;
  EXPECT_FALSE(window->close());
  // Front first; the refusal ends the asking: conn1 is never asked.
  EXPECT_EQ(log, (QStringList{"close event tool", "ask conn2", "ask editor"}));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->MdiArea()->subWindowList().size(), 4);
  EXPECT_FALSE(QFile::exists(work() + "SQLLOG.IDX"));
  EXPECT_FALSE(registryText().contains("\"SQLBuf\"=dword:0000004d"));

  // The next attempt asks everyone again, each once; then the connection windows close,
  // back-most first, and the final steps store the settings and the history.
  log.clear();
  editor->agrees = true;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(log, (QStringList{"close event tool", "ask conn2", "ask editor", "ask conn1",
                              "close conn1", "close conn2"}));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(registryText().contains("\"SQLBuf\"=dword:0000004d"));
  QFile index(work() + "SQLLOG.IDX");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  EXPECT_TRUE(index.readAll().contains("SQLLOG9.SQL"));
}

TEST_F(MainWindowExit, EachFinalStepFailsOnItsOwn) {
  enum Failing { Settings, WorkFolder, History };
  for (Failing failing : {Settings, WorkFolder, History}) {
    SCOPED_TRACE(failing);
    TearDown();  // same folders, fresh services and window
    QDir(work()).removeRecursively();
    QFile::remove(tvxtest::currentEnvironment().registryFile());
    SetUp();
    log.clear();

    if (failing == Settings) {
      // The settings file has become a folder: nothing can be written there.
      QFile::remove(tvxtest::currentEnvironment().registryFile());
      QDir().mkpath(tvxtest::currentEnvironment().registryFile());
    } else if (failing == WorkFolder) {
      // A file stands where the work folder should be created.
      QFile blocker(root() + "/blocker");
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
      AppOption.TempDir = root() + "/blocker/temp/";
    } else {
      // The index itself cannot be written.
      QDir().mkpath(work() + "SQLLOG.IDX");
    }

    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_TRUE(window->close());
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONSTOP);

    const bool settingsSaved = registryText().contains("\"SQLBuf\"=dword:0000004d");
    QFile index(work() + "SQLLOG.IDX");
    const bool historySaved =
        index.open(QIODevice::ReadOnly) && index.readAll().contains("SQLLOG9");
    EXPECT_EQ(settingsSaved, failing != Settings);
    EXPECT_EQ(historySaved, failing == Settings);
    if (failing == WorkFolder) {
      EXPECT_TRUE(prompts.asked()[0].Text.contains("作業フォルダ"));
    }

    if (failing == Settings) {
      QDir(tvxtest::currentEnvironment().registryFile()).removeRecursively();
      TakeRegistryWarning();
    }
    QFile::remove(root() + "/blocker");
  }
}

}  // namespace
