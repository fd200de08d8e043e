// The user-command editor and its files: what is written reads back exactly, the versions a
// reader accepts, the command order, the checks and questions of the editor, and the menu
// rebuild when it closes.
#include "admin/fusrcmd.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "workspace/frame_fixture.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QListWidget>

namespace tvxtest {
namespace {

class UserCommands : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    QDir().mkpath(TfrmUserCommand::CommandFolder());
  }
  // Shows the editor and lets act work it; act closes it.
  static void show(std::function<void(TfrmUserCommand*)> act) {
    whenModal([act](QWidget* dialog) { act(static_cast<TfrmUserCommand*>(dialog)); });
    TfrmUserCommand::ShowWindow();
  }

  static QString path(const QString& name) {
    return TfrmUserCommand::CommandFolder() + name + ".cmd";
  }

  static void write(const QString& name, const QByteArray& content) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  static void writeCommand(const QString& name, int seq, const QString& sql = "SELECT 1\r\n") {
    write(name, QString("<QODOC QODOC-VERSION=\"2\"><USERCMD SEQ=\"%1\" NAME=\"%2\" SQL=\"%3\"/>"
                        "</QODOC>")
                    .arg(seq)
                    .arg(name, sql.toHtmlEscaped())
                    .toUtf8());
  }
  static QByteArray read(const QString& name) {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static QStringList listed(const TfrmUserCommand* f) {
    QStringList names;
    for (int i = 0; i < f->lstCommand->count(); ++i) names << f->lstCommand->item(i)->text();
    return names;
  }
  static void click(TfrmUserCommand* f, int row) {
    f->lstCommand->setCurrentRow(row);
    emit f->lstCommand->itemClicked(f->lstCommand->item(row));
  }

  // The commands of the main window's menu: what it was last rebuilt from.
  QStringList menu() const {
    QStringList names;
    for (const QAction* item : main->mnuCommandMenu->actions()) {
      if (item->isSeparator()) break;
      names << item->text();
    }
    return names;
  }
};

TEST_F(UserCommands, ACommandIsWrittenAsTheDocumentAndReadsBackExactly) {
  const QString sql =
      "SELECT 'a \"quoted\" & <tagged>' AS x\r\n\tFROM  t   -- 日本語\r\nWHERE a > 1  \r\n\r\n";
  QByteArray written;
  show([&](TfrmUserCommand* f) {
    EXPECT_EQ(f->windowTitle(), "ユーザー定義コマンド");
    EXPECT_TRUE(f->lstCommand->count() == 0);
    f->txtName->setText("CHECK_ALL");
    f->txtSeq->setText("7");
    f->hotCommand->setFocus();
    QTest::keyClick(f->hotCommand, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f->hotCommand->text(), "Ctrl+Shift+F5");
    f->chkDialog->setChecked(true);
    f->chkError->setChecked(true);
    f->txtSQL->Lines().SetText(sql);
    EXPECT_TRUE(f->actAdd->isEnabled());
    f->actAdd->trigger();
    EXPECT_FALSE(f->IsModified());
    EXPECT_EQ(listed(f), QStringList({"CHECK_ALL"}));
    EXPECT_EQ(f->lstCommand->currentRow(), 0);
    f->close();
  });
  written = read("CHECK_ALL");
  // No declaration; the root and its version, then one element holding every value.
  EXPECT_TRUE(written.startsWith("<QODOC QODOC-VERSION=\"2\">")) << written.toStdString();
  QDomDocument document;
  ASSERT_TRUE(document.setContent(written));
  const QDomElement command = document.documentElement().firstChildElement("USERCMD");
  ASSERT_FALSE(command.isNull());
  const QDomNamedNodeMap attributes = command.attributes();
  EXPECT_EQ(attributes.count(), 7);
  EXPECT_EQ(command.attribute("SEQ"), "7");
  EXPECT_EQ(command.attribute("NAME"), "CHECK_ALL");
  EXPECT_EQ(command.attribute("SHORTCUT"), "24692");  // Ctrl+Shift+F5
  EXPECT_EQ(command.attribute("DIALOG"), "1");
  EXPECT_EQ(command.attribute("SQLWINDOW"), "0");
  EXPECT_EQ(command.attribute("ERROR"), "1");
  // Every line followed by CR LF; blanks, quotes and the empty line kept.
  EXPECT_EQ(command.attribute("SQL"), sql);
  // In the written order.
  const QString text = QString::fromUtf8(written);
  EXPECT_LT(text.indexOf("SEQ="), text.indexOf("NAME="));
  EXPECT_LT(text.indexOf("NAME="), text.indexOf("SHORTCUT="));
  EXPECT_LT(text.indexOf("ERROR="), text.indexOf("SQL="));

  // Loaded again, the fields are what was saved, and saving again changes no byte.
  show([&](TfrmUserCommand* f) {
    EXPECT_EQ(f->txtName->text(), "CHECK_ALL");
    EXPECT_EQ(f->txtSeq->text(), "7");
    EXPECT_EQ(f->hotCommand->HotKey(), QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    EXPECT_TRUE(f->chkDialog->isChecked());
    EXPECT_FALSE(f->chkSQLWindow->isChecked());
    EXPECT_TRUE(f->chkError->isChecked());
    EXPECT_EQ(f->txtSQL->Lines().Text().toStdString(),
              QString(sql).replace("\r\n", "\n").toStdString());
    EXPECT_FALSE(f->txtSQL->CanUndo());
    EXPECT_FALSE(f->IsModified());
    EXPECT_FALSE(f->actSave->isEnabled());
    f->chkSQLWindow->setChecked(true);
    f->chkSQLWindow->setChecked(false);
    EXPECT_TRUE(f->actSave->isEnabled());
    f->actSave->trigger();
    f->close();
  });
  EXPECT_EQ(read("CHECK_ALL"), written);
  EXPECT_EQ(menu(), QStringList{"CHECK_ALL"});  // rebuilt when the editor closed
}

TEST_F(UserCommands, VersionsAboveTwoAndForeignFilesAreRefusedWhenLoaded) {
  struct TCase {
    const char* content;
    const char* message;  // none: accepted
  };
  const TCase cases[] = {
      {"<QODOC QODOC-VERSION=\"3\"><USERCMD SEQ=\"1\" SQL=\"X\"/></QODOC>",
       "このバージョンのファイルには対応していません。"},
      {"<QODOC QODOC-VERSION=\"2.01\"><USERCMD SEQ=\"1\" SQL=\"X\"/></QODOC>",
       "このバージョンのファイルには対応していません。"},
      {"<QODOC><USERCMD SEQ=\"1\" SQL=\"X\"/></QODOC>",
       "このバージョンのファイルには対応していません。"},
      {"<QODOC QODOC-VERSION=\"new\"><USERCMD SEQ=\"1\" SQL=\"X\"/></QODOC>",
       "このバージョンのファイルには対応していません。"},
      {"<OTHER QODOC-VERSION=\"2\"><USERCMD SEQ=\"1\" SQL=\"X\"/></OTHER>",
       "このバージョンのファイルには対応していません。"},
      {"<QODOC QODOC-VERSION=\"2\"><USERCMD SEQ=\"1\" SQL=\"X\"></QODOC>",
       "指定されたファイルの形式を認識できません。"},
      {"<QODOC QODOC-VERSION=\"1.5\"><USERCMD SEQ=\"1\" SQL=\"X\"/></QODOC>", nullptr},
      {"<QODOC QODOC-VERSION=\" 2 \">\n  <OTHER/>\n  <USERCMD SEQ=\"1\" SQL=\"X\"/></QODOC>",
       nullptr},
  };
  for (const TCase& c : cases) {
    write("ONE", c.content);
    ScriptedPrompts prompts;
    if (c.message) prompts.answer(IDOK);
    // The editor opens all the same; the refused file is listed, its fields stay empty.
    show([&](TfrmUserCommand* f) {
      EXPECT_EQ(listed(f), QStringList({"ONE"})) << c.content;
      EXPECT_EQ(f->txtName->text(), c.message ? "" : "ONE") << c.content;
      EXPECT_EQ(f->txtSQL->Lines().Text(), c.message ? "" : "X") << c.content;
      f->close();
    });
    ASSERT_EQ(prompts.count(), c.message ? 1 : 0) << c.content;
    if (c.message) {
      EXPECT_EQ(prompts.asked()[0].Text, QString::fromUtf8(c.message));
    }
  }
  EXPECT_EQ(menu(), QStringList{"ONE"});
}

TEST_F(UserCommands, CommandsAreListedByOrderNumberAfterTheirNames) {
  // Names A, B, C with 2, 2, 1 end as C, B, A; a file that cannot be read counts as 0.
  writeCommand("A", 2);
  writeCommand("b", 2);
  writeCommand("C", 1);
  writeCommand("D", 5);
  write("BROKEN", "not xml");
  write("NEWER", "<QODOC QODOC-VERSION=\"9\"><USERCMD SEQ=\"-4\"/></QODOC>");
  write("NOTHING", "<QODOC QODOC-VERSION=\"2\"/>");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);  // the first entry, BROKEN, is loaded at once
  show([&](TfrmUserCommand* f) {
    EXPECT_EQ(listed(f), QStringList({"BROKEN", "NEWER", "NOTHING", "C", "A", "b", "D"}));
    f->close();
  });
  // The exchange pass over (name, number) pairs on its own.
  QList<TfrmUserCommand::TEntry> entries{{"A", 2, {}}, {"B", 2, {}}, {"C", 1, {}}};
  TfrmUserCommand::SortCommandList(entries);
  QStringList order;
  for (const auto& e : entries) order << e.Name;
  EXPECT_EQ(order, QStringList({"C", "B", "A"}));
}

TEST_F(UserCommands, TheNameIsTheFileNameAndASecondNameMakesACopy) {
  writeCommand("FIRST", 1);
  AppOption.UseLowerName = false;
  show([&](TfrmUserCommand* f) {
    EXPECT_EQ(f->txtName->text(), "FIRST");
    // Typed names are upper-cased while the name-case option is off.
    f->txtName->clear();
    QTest::keyClicks(f->txtName, "second");
    EXPECT_EQ(f->txtName->text(), "SECOND");
    // Another name than the one loaded: only "追加" may write it.
    EXPECT_FALSE(f->actSave->isEnabled());
    EXPECT_TRUE(f->actAdd->isEnabled());
    f->actAdd->trigger();
    EXPECT_EQ(listed(f), QStringList({"FIRST", "SECOND"}));
    EXPECT_EQ(f->lstCommand->currentItem()->text(), "SECOND");
    f->close();
  });
  EXPECT_TRUE(QFile::exists(path("FIRST")));
  EXPECT_TRUE(QFile::exists(path("SECOND")));
}

TEST_F(UserCommands, SavingNeedsANameAnSQLTextAndAFreeName) {
  writeCommand("KEPT", 1);
  writeCommand("OTHER", 2);
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK).answer(IDOK).answer(IDOK);
  show([&](TfrmUserCommand* f) {
    f->txtName->setText("  ");
    f->actAdd->trigger();
    f->txtName->setText("KEPT");
    f->txtSQL->Lines().SetText(" \n\t\n   \n");
    f->actAdd->trigger();
    f->txtSQL->Lines().SetText("SELECT 2");
    // Another entry has this name, in any letter case.
    f->txtName->setText("other");
    f->actAdd->trigger();
    // The name must not reach into another folder.
    f->txtName->setText("../ESCAPED");
    f->actAdd->trigger();
    EXPECT_TRUE(f->IsModified());
    EXPECT_EQ(listed(f), QStringList({"KEPT", "OTHER"}));
    f->done(0);  // past the close question
  });
  ASSERT_EQ(prompts.count(), 4);
  EXPECT_EQ(prompts.asked()[0].Text, "名前を入力して下さい。");
  EXPECT_EQ(prompts.asked()[1].Text, "ＳＱＬ文を入力して下さい。");
  EXPECT_EQ(prompts.asked()[2].Text, "同名のコマンドが既に存在しています。");
  EXPECT_TRUE(prompts.asked()[3].Text.contains("ESCAPED")) << describe(prompts.asked()[3]);
  EXPECT_FALSE(QFile::exists(TfrmUserCommand::CommandFolder() + "../ESCAPED.cmd"));
  EXPECT_TRUE(read("KEPT").contains("SELECT 1"));
}

TEST_F(UserCommands, LeavingAChangedEntryAsksAndFollowsTheAnswer) {
  writeCommand("A", 1, "SELECT 'a'\r\n");
  writeCommand("B", 2, "SELECT 'b'\r\n");
  ScriptedPrompts prompts;
  prompts.answer(IDCANCEL).answer(IDNO).answer(IDYES);
  show([&](TfrmUserCommand* f) {
    f->txtSeq->setText("5");
    click(f, 1);  // Cancel: back on A, the change still there
    EXPECT_EQ(f->lstCommand->currentRow(), 0);
    EXPECT_EQ(f->txtSeq->text(), "5");
    click(f, 1);  // No: B loaded, A unchanged
    EXPECT_EQ(f->txtName->text(), "B");
    EXPECT_FALSE(f->IsModified());
    f->txtSeq->setText("0");
    click(f, 0);  // Yes: B saved with 0 (now first), then the clicked A loaded
    EXPECT_EQ(listed(f), QStringList({"B", "A"}));
    EXPECT_EQ(f->txtName->text(), "A");
    EXPECT_EQ(f->lstCommand->currentItem()->text(), "A");
    f->close();
  });
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[0].Text, "情報が変更されています。登録しますか？");
  EXPECT_TRUE(read("A").contains("SEQ=\"1\""));
  EXPECT_TRUE(read("B").contains("SEQ=\"0\""));
}

TEST_F(UserCommands, ClosingWithChangesAsksAndAFailedSaveKeepsTheEditorOpen) {
  writeCommand("A", 1);
  ScriptedPrompts prompts;
  // Yes with an empty SQL text: the warning, and the editor stays; then No closes it unsaved.
  prompts.answer(IDYES).answer(IDOK).answer(IDNO);
  show([&](TfrmUserCommand* f) {
    f->txtSQL->Lines().Clear();
    f->actExit->trigger();
    EXPECT_TRUE(f->isVisible());
    f->actExit->trigger();
    EXPECT_FALSE(f->isVisible());
  });
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[1].Text, "ＳＱＬ文を入力して下さい。");
  EXPECT_TRUE(read("A").contains("SELECT 1"));
  EXPECT_EQ(menu(), QStringList{"A"});
}

TEST_F(UserCommands, DeleteAsksWithNoAsTheDefaultAndRemovesTheFile) {
  writeCommand("A", 1);
  writeCommand("B", 2);
  ScriptedPrompts prompts;
  prompts.answer(IDNO).answer(IDYES);
  show([&](TfrmUserCommand* f) {
    f->actDelete->trigger();
    EXPECT_EQ(listed(f), QStringList({"A", "B"}));
    f->actDelete->trigger();
    EXPECT_EQ(listed(f), QStringList({"B"}));
    EXPECT_EQ(f->txtName->text(), "B");
    f->close();
  });
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "選択中のコマンドを削除しますか？");
  EXPECT_EQ(prompts.asked()[0].Buttons, QList<int>({IDYES, IDNO}));
  EXPECT_EQ(prompts.asked()[0].DefaultButton, 1);
  EXPECT_FALSE(QFile::exists(path("A")));
  EXPECT_TRUE(QFile::exists(path("B")));
}

}  // namespace
}  // namespace tvxtest
