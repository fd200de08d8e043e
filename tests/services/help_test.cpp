// The help router: pages in the default browser, the help error message, F1 and pop-up texts.
#include "platform/ui/messagebox.h"
#include "services/qohhelp.h"
#include "services/qosub_globals.h"
#include "support/prompts.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <memory>
#include <string>

// Records what would have been opened in the browser, instead of starting one.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler's slot by its name, so "open" has to stay a slot that takes one QUrl.
  TUrlRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
  // The registration holds for the whole process and would otherwise outlive this object.
  ~TUrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
  QStringList Opened;

 public slots:
  void open(const QUrl& url) { Opened << url.toLocalFile(); }
};

namespace {

// Unlike QSaveFile with a prepared path, nothing here creates folders: the target folder must
// exist. The destructor of f closes the file and so writes out its buffer.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

// Brackets keep the entries apart in failure messages: the list a, b gives "[a] [b]", an empty
// list "[]".
std::string str(const QStringList& list) {
  return "[" + list.join("] [").toStdString() + "]";
}

// A help folder of its own with a contents page and the log-on page only.
class HelpRouter : public ::testing::Test {
 protected:
  // No TqosubUnit runs here, so ProgramDir is set by hand. That comes before the first
  // HelpFolder() call, and the folder is made before the pages are written.
  void SetUp() override {
    ProgramDir = tvxtest::currentEnvironment().root() + "/program/";
    ASSERT_TRUE(QDir().mkpath(HelpFolder()));
    writeFile(HelpFolder() + "index.html", "<html>目次</html>");
    writeFile(HelpFolder() + "logon.html", "<html>ログオン</html>");
  }
  // The global would otherwise carry this test's folder into the next one.
  void TearDown() override { ProgramDir.clear(); }

  QString page(const QString& name) const { return HelpFolder() + name; }

  // Members are built before SetUp runs, so help exists before ProgramDir has its value. They are
  // destroyed in reverse order, so the recorder outlives the help component.
  TUrlRecorder browser;
  THTMLHelp help;
};

}  // namespace

TEST(HelpPages, EveryContextHasItsPageBesideTheProgram) {
  // The pages as the build puts them beside the program (<build>/src/app/help).
  const QString folder = QCoreApplication::applicationDirPath() + "/../src/app/help/";
  QFile index(folder + "index.html");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly)) << folder.toStdString();
  const QString contents = QString::fromUtf8(index.readAll());
  int pages = 0;
  // The scan finds the contexts by itself: a number without a page gives an empty name and is
  // skipped, so a new page is checked without a change here.
  for (int context = 1; context < 100000; ++context) {
    const QString name = HelpPageOf(context);
    if (name.isEmpty()) continue;
    ++pages;
    EXPECT_TRUE(QFile::exists(folder + name)) << context << " " << name.toStdString();
    EXPECT_TRUE(contents.contains("href=\"" + name + "\"")) << name.toStdString();
  }
  // If HelpPageOf returned nothing at all, the loop would check nothing and still pass; the
  // minimum rules that out.
  EXPECT_GE(pages, 40);
  for (int context : {100, 200, 10100, 20400, 50100, 50800})
    EXPECT_FALSE(HelpPageOf(context).isEmpty()) << context;
  EXPECT_TRUE(HelpPageOf(0).isEmpty());
}

TEST_F(HelpRouter, CommandsOpenTheirPages) {
  tvxtest::ScriptedPrompts prompts;
  // Starts as true so that the false below shows that the handler has set it.
  bool callHelp = true;
  EXPECT_FALSE(help.HelpHandler(HELP_CONTEXT, 200, callHelp));
  EXPECT_FALSE(callHelp);
  help.HelpHandler(HELP_CONTENTS, 0, callHelp);
  help.HelpHandler(HELP_FINDER, 0, callHelp);
  // Context 200 has a page, so only the unknown command can be the reason why the list below has
  // three entries and not four.
  help.HelpHandler(42, 200, callHelp);  // not a command the help knows: nothing
  EXPECT_EQ(str(browser.Opened), str({page("logon.html"), page("index.html"), page("index.html")}));
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(HelpRouter, AMissingPageGivesOneErrorMessage) {
  struct Case {
    quint16 command;
    int context;
    QString mentions;
  };
  const Case cases[] = {
      {HELP_CONTEXT, 10100, page("connection.html")},  // a page that is not there
      {HELP_CONTEXT, 12345, "12345"},                  // a number without a page
  };
  for (const Case& c : cases) {
    // A new script for each case starts the count at zero, and one answer is supplied for the one
    // message expected.
    tvxtest::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    bool callHelp = true;
    help.HelpHandler(c.command, c.context, callHelp);
    // Stops here if nothing was asked, since front() needs at least one entry.
    ASSERT_EQ(prompts.count(), 1) << c.context;
    const TPrompt& shown = prompts.asked().front();
    EXPECT_EQ(shown.Icon, TPromptIcon::Error);
    EXPECT_EQ(shown.Flags, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(shown.Text.contains(c.mentions)) << shown.Text.toStdString();
  }
  QFile::remove(page("index.html"));
  tvxtest::ScriptedPrompts prompts;
  prompts.answer(IDOK);
  // The free function reaches the fixture's component, which is the application's handler while no
  // newer one lives.
  HelpCommand(HELP_CONTENTS, 0);
  EXPECT_EQ(prompts.count(), 1);
  // Covers all three failures: none of them has opened a page.
  EXPECT_TRUE(browser.Opened.isEmpty());
}

TEST_F(HelpRouter, F1OpensThePageOfTheNearestHelpContext) {
  tvxtest::ScriptedPrompts prompts;
  QWidget window;
  // Only the window gets a number. The controls have none of their own, so the lookup has to climb
  // through the parents: other, inner, window.
  SetHelpContext(&window, 200);
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* inner = new QWidget(&window);
  auto* other = new QLineEdit(inner);
  layout->addWidget(edit);
  layout->addWidget(inner);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(HelpContextOf(other), 200);

  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(str(browser.Opened), str({page("logon.html")}));
  QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);  // only F1 itself asks for help
  EXPECT_EQ(browser.Opened.size(), 1);

  QWidget bare;  // no help context anywhere: F1 is left alone
  auto* lone = new QLineEdit(&bare);
  bare.show();
  QTest::keyClick(lone, Qt::Key_F1);
  EXPECT_EQ(browser.Opened.size(), 1);
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(HelpRouter, PopupFallsBackToItsTextAtThePopupPosition) {
  tvxtest::ScriptedPrompts prompts;  // the pop-up command reports nothing
  writeFile(page("cshelp.txt"), ".topic 21100\nGREP の説明\n.topic 21200\n別の説明\n");
  bool callHelp = true;
  // The position is packed as two 16-bit halves, y above x. The mask turns -20 into 65516, so its
  // sign bits do not overwrite the y of 300, and reading the low half as signed gives -20 again.
  help.HelpHandler(HELP_SETPOPUP_POS, (300 << 16) | (-20 & 0xFFFF), callHelp);
  EXPECT_EQ(help.PopupPos(), QPoint(-20, 300));

  help.HelpHandler(HELP_CONTEXTPOPUP, 200, callHelp);  // the page is there: the browser
  EXPECT_EQ(str(browser.Opened), str({page("logon.html")}));

  // Qt's pop-up window is a private class, so it can only be recognised by its class name among
  // the top-level widgets.
  auto whatsThisShown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat") return true;
    return false;
  };
  help.HelpHandler(HELP_CONTEXTPOPUP, 30000, callHelp);  // neither page nor text: nothing
  EXPECT_FALSE(whatsThisShown());
  help.HelpHandler(HELP_CONTEXTPOPUP, 21100, callHelp);  // no page, but a pop-up text
  EXPECT_TRUE(whatsThisShown());
  // Closes the pop-up so that it does not stay open beyond this test.
  QWhatsThis::hideText();
  EXPECT_EQ(browser.Opened.size(), 1);
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(HelpRouter, TheNewestLivingComponentIsTheApplicationsHandler) {
  EXPECT_EQ(THTMLHelp::Application(), &help);
  {
    THTMLHelp newer;
    EXPECT_EQ(THTMLHelp::Application(), &newer);
    // Goes to the newer component. The single page counted at the end shows that the older one did
    // not answer as well.
    HelpContext(200);
  }
  // When the newer component is destroyed, the one before it takes over again.
  EXPECT_EQ(THTMLHelp::Application(), &help);
  EXPECT_EQ(browser.Opened.size(), 1);
}

#include "help_test.moc"
