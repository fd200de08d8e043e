// The SQL reference: entries collected with their references, the tree filtered by a search
// word, the files of the versions, and the templates the program comes with.
#include "sqltools/ftmplate.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"
#include "sqltools_fixture.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

namespace tvxtest {
namespace {

// Covers the odd forms in one text: a line before any entry, references that form a cycle, one
// that names nothing, a note after the closing bracket, and a heading that is never closed.
const QStringList kLines = {
    "lines before the first entry belong to none <B>",
    "%%%GROUP 1",
    "【 A 】",
    "see <b> and <A>",
    "a < b and c > d",
    "【 B 】 with a note",
    "refers to <C> and <missing>",
    "【 C 】",
    "back to <B>, inside <<A>>",
    "【 no close",
    "%%%GROUP 2",
    "【 D 】",
    "plain",
};

// Puts "# " before heading lines, so that a comparison of plain strings also checks which lines
// are marked as headings.
QStringList Texts(const QList<TTemplateFile::TTextLine>& Text) {
  QStringList out;
  for (const auto& line : Text) out << (line.Heading ? "# " : "") + line.Text;
  return out;
}

TEST(TemplateFile, AnEntryComesWithEveryEntryItRefersToOnce) {
  const TTemplateFile file(kLines);
  QStringList titles;
  for (const auto& e : file.Entries()) titles << e.Title;
  // The note after "】" is not part of the title B, and the heading without a close still makes an
  // entry, with an empty title.
  EXPECT_EQ(titles, QStringList({"A", "B", "C", "", "D"}));
  // Line counts from 0 over the whole text: the heading of B is the sixth string.
  EXPECT_EQ(file.Entries()[1].Line, 5);

  // Itself and a cycle are collected once; "a < b and c > d" and "<missing>" name nothing.
  EXPECT_EQ(Texts(file.Collect("a")),
            QStringList({"# 【 A 】", "see <b> and <A>", "a < b and c > d", "# 【 B 】 with a note",
                         "refers to <C> and <missing>", "# 【 C 】", "back to <B>, inside <<A>>"}));
  // C names B first, then A inside doubled brackets. B refers only to C and to a missing entry, so
  // A can only have come from "<<A>>".
  EXPECT_EQ(Texts(file.Collect("C")),
            QStringList({"# 【 C 】", "back to <B>, inside <<A>>", "# 【 B 】 with a note",
                         "refers to <C> and <missing>", "# 【 A 】", "see <b> and <A>",
                         "a < b and c > d"}));
  // The body ends at a group heading.
  EXPECT_EQ(Texts(file.Collect("D")), QStringList({"# 【 D 】", "plain"}));
  // An unknown title gives an empty result, not an error.
  EXPECT_TRUE(file.Collect("missing").isEmpty());
}

// Gives each test a program folder of its own with two small template files, so the results do not
// depend on the templates the program ships.
class TemplateWindow : public ::testing::Test {
 protected:
  std::optional<TqosubUnit> unit;
  void SetUp() override {
    unit.emplace();
    // File names are appended directly to ProgramDir, so it has to end with a slash.
    ProgramDir = currentEnvironment().root() + "/program/";
    QDir().mkpath(ProgramDir);
    WriteTextFile(ProgramDir + "V1.tpl", "%%%ONLY\n【 OLD 】\nSELECT old\n", teUTF8, true);
    // Written in another encoding than V1, so loading has to cope with both. INSERT holds the word
    // SELECT only through its reference to RETURNING, and "lower" only in lower case; the filter
    // test rests on both.
    WriteTextFile(ProgramDir + "V2.tpl",
                  "%%%問合せ\n"
                  "【 SELECT 】\nSELECT 列 FROM 表 <WHERE 句>\n"
                  "【 WHERE 句 】\nWHERE 条件\n"
                  "【 INSERT 】\nINSERT INTO 表 <RETURNING>\n"
                  "【 RETURNING 】\nRETURNING { * | 式 } -- as in a SELECT list\n"
                  "【 lower 】\nselect in lower case\n"
                  "%%%定義\n"
                  "【 CREATE TABLE 】\nCREATE TABLE 表 ( 列 型 )\n",
                  teUTF16LE, true);
  }

  // Indents each node by two blanks per level, so groups and their entries can be told apart in a
  // flat list.
  static QStringList tree(const TfrmTemplate* window) {
    QStringList out;
    for (const TqoTreeNode* node : window->lstTemplate->Nodes())
      out << QString(node->Level() * 2, ' ') + node->Text();
    return out;
  }
};

TEST_F(TemplateWindow, TheNewestVersionFilteredByTheSelectedWord) {
  QPointer<TfrmTemplate> window = TfrmTemplate::ShowWindow("  select ");
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->windowTitle(), "SQL リファレンス");
  EXPECT_EQ(window->cmbVersion->count(), 2);
  EXPECT_EQ(window->cmbVersion->currentText(), "V2");
  // The word passed in is trimmed and turned to upper case before it filters the tree.
  EXPECT_EQ(window->txtFind->text(), "SELECT");
  // Kept: entries whose text, references included, holds the word in upper case; the
  // groups stay even when empty.
  EXPECT_EQ(tree(window), QStringList({"問合せ", "  SELECT", "  INSERT", "  RETURNING", "定義"}));
  ASSERT_NE(window->lstTemplate->Selected(), nullptr);
  EXPECT_EQ(window->lstTemplate->Selected()->Text(), "SELECT");
  EXPECT_EQ(window->txtSQL->Lines().Text(),
            "【 SELECT 】\nSELECT 列 FROM 表 <WHERE 句>\n【 WHERE 句 】\nWHERE 条件");
  EXPECT_EQ(window->txtSQL->Lines().Objects(0), 0xFF0000);
  EXPECT_EQ(window->txtSQL->Lines().Objects(1), clNone);
  EXPECT_EQ(window->txtSQL->Lines().Objects(2), 0xFF0000);
  // Lets the pending delayed change run out, so that it cannot overwrite the text of the entry
  // chosen next.
  QTest::qWait(100);  // the delayed change shows the same text

  // Another entry chosen by the user shows after the short delay.
  window->lstTemplate->setCurrentItem(window->lstTemplate->Nodes()[2]);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->txtSQL->Lines().Text().startsWith("【 INSERT 】"); }, 2000));

  // Without a word the whole tree shows and nothing is selected for showing.
  window->txtFind->setText("");
  window->BuildTemplateTree();
  // Two groups and six entries, now including the WHERE entry and the lower-case one.
  EXPECT_EQ(tree(window).size(), 8);
  EXPECT_TRUE(window->txtSQL->Lines().Text().isEmpty());

  // Another version loads its own file.
  window->cmbVersion->setCurrentIndex(0);
  EXPECT_EQ(tree(window), QStringList({"ONLY", "  OLD"}));

  window->move(40, 50);
  window->resize(500, 420);
  window->close();
  // Closing only schedules the deletion of the window. Delivering the pending deletions here
  // clears the QPointer without an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\TEMPLATE"));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 500);
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), 420);
  AppRegistry->CloseKey();
  // A new window has to take the size stored when the former one closed.
  QPointer<TfrmTemplate> again = TfrmTemplate::ShowWindow(QString());
  EXPECT_EQ(again->size(), QSize(500, 420));
  delete again.data();
}

TEST_F(TemplateWindow, WithoutTemplateFilesNoWindowIsLeft) {
  QDir(ProgramDir).removeRecursively();
  QDir().mkpath(ProgramDir);
  // The error must leave no half-built window behind, which the loop over the top-level widgets
  // checks.
  EXPECT_THROW(TfrmTemplate::ShowWindow("x"), Exception);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TfrmTemplate*>(w), nullptr);
}

TEST(ShippedTemplates, EachVersionListsItsStatementsWithTheirReferences) {
  const QString dir = QStringLiteral(TARVENIX_SOURCE_DIR) + "/resources/templates/";
  const QStringList files = QDir(dir).entryList({"*.tpl"}, QDir::Files, QDir::Name);
  // The exact list is compared, so adding or removing a shipped template file means changing this
  // line too.
  EXPECT_EQ(files, QStringList({"PostgreSQL14.tpl", "PostgreSQL15.tpl"}));
  for (const QString& name : files) {
    const TTemplateFile file(SplitLines(ReadTextFile(dir + name)));
    QStringList titles;
    for (const auto& e : file.Entries()) {
      // An empty title comes from a heading whose bracket is not closed, so this finds such slips
      // in the shipped files and names the line.
      EXPECT_FALSE(e.Title.isEmpty()) << name.toStdString() << " line " << e.Line;
      titles << e.Title;
    }
    EXPECT_EQ(titles.contains("MERGE"), name == "PostgreSQL15.tpl");
    const QStringList select = Texts(file.Collect("select"));
    for (const char* part : {"# 【 WITH 句 】", "# 【 FROM 句 】", "# 【 JOIN 】",
                             "# 【 WHERE 句 】", "# 【 LIMIT 句 】"})
      EXPECT_TRUE(select.contains(part)) << name.toStdString() << " " << part;
  }

  // The window opens on the newest of them.
  TqosubUnit unit;
  ProgramDir = dir;
  // The window is never closed here, so the test owns it. It is declared after unit and is
  // therefore destroyed before it.
  std::unique_ptr<TfrmTemplate> window(TfrmTemplate::ShowWindow("merge"));
  EXPECT_EQ(window->cmbVersion->currentText(), "PostgreSQL15");
  ASSERT_NE(window->lstTemplate->Selected(), nullptr);
  EXPECT_EQ(window->lstTemplate->Selected()->Text(), "MERGE");
  EXPECT_TRUE(window->txtSQL->Lines().Text().startsWith("【 MERGE 】\nMERGE INTO"));
  window->resize(820, 520);
  screenshot(window.get(), "tvx-template.png");
}

}  // namespace
}  // namespace tvxtest
