// The support information: the text it builds from the facts, the facts of this process, the
// dialog's copy and its print procedure.
#include "admin/fsupport.h"
#include "admin_fixture.h"
#include "controls/printtest.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_quote.h"
#include "services/qosub_sysinfo.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <unistd.h>

namespace tvxtest {
namespace {

// Checks TfrmSupport from two sides: fixed facts go through SupportLines so that the exact layout
// can be compared, and CurrentFacts is held against what Qt, the environment and the id tool
// report about the same process. The dialog test expects the shown text and the clipboard to agree
// with lines built afresh from CurrentFacts. The print test fills a dialog's Lines by hand and
// reads the printed page back without showing the dialog. SampleFacts fixes the facts and leaves
// the PATH to the caller.
TSupportFacts SampleFacts(const QString& path) {
  return {"1.2.0.0",
          "/opt/Tarvenix/bin/tarvenix",
          "/usr/lib/libpq.so.5",
          "Debian GNU/Linux 12",
          "6.1.0",
          "Users",
          path};
}

TEST(SupportText, SectionsLabelsAndPathEntries) {
  // PATH entries after the first are lined up by 23 blanks. The closing colon of the sample path
  // makes a third, empty entry, so the last expected line is the indent alone.
  const QString indent(23, ' ');
  EXPECT_EQ(
      TfrmSupport::SupportLines(SampleFacts("/usr/bin:/opt/日本語 フォルダ/Bin:")),
      QStringList({"【Tarvenix情報】", "  バージョン         : 1.2.0.0",
                   "  プログラムのパス   : /opt/Tarvenix/bin/tarvenix", "", "【PostgreSQL情報】",
                   "  libpq.dllのパス    : /usr/lib/libpq.so.5", "", "【OS情報】",
                   "  OS                 : Debian GNU/Linux 12", "  OSバージョン       : 6.1.0",
                   "  ユーザ権限         : Users", "  PATH環境変数       : /usr/bin",
                   indent + "/opt/日本語 フォルダ/Bin", indent}));
  // The colons of the labels stand in one column, the width of the indent.
  for (const QString& line : TfrmSupport::SupportLines(SampleFacts("/bin"))) {
    // Headings and blank lines have no label. The sample path has a single entry here because a
    // continuation line has no colon and would fail the width check.
    if (!line.startsWith("  ")) continue;
    // The width counts display columns, not characters: "バージョン" is 5 characters but 10 columns, so
    // 2 + 10 + 9 blanks + 2 for the colon and its blank gives 23.
    EXPECT_EQ(GetDisplayLength(line.left(line.indexOf(": ") + 2)), 23) << line.toStdString();
  }

  TSupportFacts bare = SampleFacts("/only/one");
  // An empty library path keeps its label line, so index 5 stays the libpq line. The 12 lines are
  // the 14 of the first case less its two extra PATH lines.
  bare.LibpqPath.clear();
  const QStringList lines = TfrmSupport::SupportLines(bare);
  EXPECT_EQ(lines[5], "  libpq.dllのパス    : ");
  EXPECT_EQ(lines.last(), "  PATH環境変数       : /only/one");
  EXPECT_EQ(lines.size(), 12);
}

TEST(SupportText, RightsAndVersionNumbers) {
  // Uid 0 or membership in sudo or wheel gives Administrator, and an account with neither name nor
  // groups gives Unknown.
  const struct {
    unsigned uid;
    const char* name;
    QStringList groups;
    const char* rights;
  } cases[] = {
      {0, "root", {"root"}, "Administrator"},
      {1000, "alice", {"alice", "sudo"}, "Administrator"},
      {1001, "carol", {"wheel", "users"}, "Administrator"},
      {1002, "bob", {"bob", "users"}, "Users"},
      {65534, "nobody", {"nogroup"}, "Guests"},
      {4242, "", {}, "Unknown"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TfrmSupport::UserRightsName(c.uid, c.name, c.groups), c.rights) << c.name;
  // The result has four parts: "0.1.0" is filled up with a zero and a fifth part is cut off.
  EXPECT_EQ(TfrmSupport::FileVersion("0.1.0"), "0.1.0.0");
  EXPECT_EQ(TfrmSupport::FileVersion("1.2.3.4.5"), "1.2.3.4");
}

TEST(SupportText, FactsOfThisProcess) {
  const TSupportFacts facts = TfrmSupport::CurrentFacts();
  EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)").match(facts.Version).hasMatch());
  EXPECT_EQ(facts.ProgramPath, QCoreApplication::applicationFilePath());
  // The client library this process has loaded, not a guess.
  const QFileInfo libpq(facts.LibpqPath);
  EXPECT_TRUE(libpq.isFile()) << facts.LibpqPath.toStdString();
  EXPECT_TRUE(libpq.fileName().startsWith("libpq.so")) << facts.LibpqPath.toStdString();
  EXPECT_EQ(facts.OSVersion, GetOSVersionText(9, "Unknown"));
  EXPECT_EQ(facts.Path, qEnvironmentVariable("PATH"));
  // The rights from the account as the system's own tool reports it.
  QProcess id;
  // The names come separated by blanks with a newline at the end; SkipEmptyParts drops the empty
  // piece after it.
  id.start("id", {"-Gn"});
  ASSERT_TRUE(id.waitForFinished(5000));
  const QStringList groups = QString::fromLocal8Bit(id.readAllStandardOutput())
                                 .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  id.start("id", {"-un"});
  ASSERT_TRUE(id.waitForFinished(5000));
  const QString name = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
  EXPECT_EQ(facts.UserRights, TfrmSupport::UserRightsName(geteuid(), name, groups));
}

TEST(SupportDialog, ShowsTheTextCopiesItAndCloses) {
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QString shown;
  QStringList menu;
  // The action is registered before ShowWindow, which does not return until the dialog is closed
  // by the click on btnOk.
  whenModal([&](QWidget* dialog) {
    auto* support = qobject_cast<TfrmSupport*>(dialog);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->windowTitle(), "サポート情報");
    shown = support->txtInfo->toPlainText();
    for (QAction* action : support->btnOutput->menu()->actions()) menu << action->text();
    screenshot(support, "tvx-support.png");
    support->actCopy->trigger();
    support->btnOk->click();
  });
  EXPECT_EQ(TfrmSupport::ShowWindow(), QDialog::Accepted);
  const QStringList lines = TfrmSupport::SupportLines(TfrmSupport::CurrentFacts());
  EXPECT_EQ(shown, lines.join('\n'));
  EXPECT_EQ(menu, QStringList({"クリップボード出力(&C)", "印刷(&P)"}));
  // The clipboard text separates its lines by CR LF, while the text box gives them back with a
  // bare LF.
  EXPECT_EQ(QApplication::clipboard()->text(), lines.join("\r\n"));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "クリップボードに出力しました。");
}

class SupportPrint : public printtest::PrintFixture {};

TEST_F(SupportPrint, PrintsTheLinesUnderItsTitle) {
  TfrmSupport dialog(nullptr);
  dialog.Lines = TfrmSupport::SupportLines(SampleFacts("/usr/bin:/opt/bin"));
  dialog.PrintLines();
  ASSERT_EQ(data->PageCount(), 1);
  const QStringList printed = printtest::LinesOf(*data->Pages(0));
  ASSERT_FALSE(printed.isEmpty());
  EXPECT_EQ(printed.first().trimmed(), "サポート情報");
  for (const QString& line : dialog.Lines) {
    if (line.trimmed().isEmpty()) continue;
    EXPECT_TRUE(printed.contains(line) || printed.contains(line.trimmed())) << line.toStdString();
  }
}

}  // namespace
}  // namespace tvxtest
