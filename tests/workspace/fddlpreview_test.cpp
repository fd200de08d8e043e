// The DDL preview: shown only with ShowDDL, caption and proposed file name, start and cancel,
// saving the text, and its window place.
#include "workspace/fddlpreview.h"

#include "controls/qomemo.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "support/tempenv.h"
#include "workspace/ddltest.h"
#include "workspace/fmain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using tvxtest::ScriptedPrompts;
using tvxtest::whenModal;

class DDLPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    unit.emplace();
    main = std::make_unique<TfrmMain>(QStringList());
    AppOption.ShowDDL = true;
  }
  void TearDown() override {
    main.reset();
    unit.reset();
  }

  std::optional<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> main;
};

TEST_F(DDLPreview, WithShowDDLOffTheCallerGoesStraightOn) {
  AppOption.ShowDDL = false;
  ScriptedPrompts none;
  QStringList sql = {"DROP TABLE t", ";"};
  EXPECT_TRUE(TfrmDDLPreview::ShowWindow(sql, "public", "t"));
  EXPECT_EQ(sql, (QStringList{"DROP TABLE t", ";"}));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DDLPreview, CaptionAndProposedFileName) {
  const struct {
    const char* schema;
    const char* name;
    const char* caption;
    const char* file;
  } cases[] = {
      {"public", "orders", "public.orders のコンパイル", "public.orders.sql"},
      {"", "tvx_alice", "tvx_alice のコンパイル", "tvx_alice.sql"},
      {"", "インデックスの断片化解消", "インデックスの断片化解消を実行", "script.sql"},
      // A name is no path: its "/" stays out of the proposed file name.
      {"sales/2024", "a/b", "sales/2024.a/b のコンパイル", "sales2024.ab.sql"},
      {"", "/", "/ のコンパイル", "_.sql"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    QStringList sql = {"SELECT 1"};
    QString caption, file, text;
    whenModal([&](QWidget* dialog) {
      auto* form = qobject_cast<TfrmDDLPreview*>(dialog);
      ASSERT_NE(form, nullptr);
      caption = form->windowTitle();
      file = form->ProposedFileName();
      text = form->txtLog->Lines().Text();
      EXPECT_TRUE(form->txtLog->ReadOnly());
      form->btnCancel->click();
    });
    EXPECT_FALSE(TfrmDDLPreview::ShowWindow(sql, c.schema, c.name));
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(file, QString::fromUtf8(c.file));
    EXPECT_EQ(text, "SELECT 1");
  }
}

TEST_F(DDLPreview, StartHandsBackTheLinesUnchanged) {
  // A line break inside a literal is data: the preview must not turn it into another one.
  const QStringList original = {"COMMENT ON TABLE t IS 'one\r\ntwo'", ";", ""};
  QStringList sql = original;
  whenModal([](QWidget* dialog) { qobject_cast<TfrmDDLPreview*>(dialog)->btnOK->click(); });
  EXPECT_TRUE(TfrmDDLPreview::ShowWindow(sql, "public", "t"));
  EXPECT_EQ(sql, original);

  // The title bar's close button is a cancel.
  whenModal([](QWidget* dialog) { dialog->close(); });
  EXPECT_FALSE(TfrmDDLPreview::ShowWindow(sql, "public", "t"));
  EXPECT_EQ(sql, original);
}

TEST_F(DDLPreview, SaveWritesTheTextAndKeepsThePreviewOpen) {
  AppOption.Encoding = 3;  // UTF-16LE
  const QString path = tvxtest::currentEnvironment().root() + "/saved.sql";
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QStringList sql = {"CREATE TABLE 表 (a int)", ";"};
  QString proposed;
  bool stillOpen = false;
  whenModal([&](QWidget* dialog) {
    auto* form = qobject_cast<TfrmDDLPreview*>(dialog);
    EXPECT_EQ(form->btnSave->text(), "&SQL出力");
    whenModal([&](QWidget* saveDialog) {
      auto* fileDialog = qobject_cast<QFileDialog*>(saveDialog);
      ASSERT_NE(fileDialog, nullptr);
      EXPECT_EQ(fileDialog->windowTitle(), "SQL文の保存");
      proposed = QFileInfo(fileDialog->selectedFiles().value(0)).fileName();
      tvxtest::typeFileName(fileDialog, path);
    });
    form->btnSave->click();
    stillOpen = form->isVisible();
    form->btnCancel->click();  // saving alone starts nothing
  });
  EXPECT_FALSE(TfrmDDLPreview::ShowWindow(sql, "public", "表"));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(proposed, "public.表.sql");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "SQL文の保存が完了しました。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(ReadTextFile(path, teUTF16LE), "CREATE TABLE 表 (a int)\n;");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(2) == QByteArray("\xFF\xFE", 2));
}

TEST_F(DDLPreview, WindowPlaceIsReadAndWritten) {
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\SQLPREVIEW", true));
  AppRegistry->WriteInteger("Left", 25);
  AppRegistry->WriteInteger("Top", 35);
  AppRegistry->WriteInteger("Width", 610);
  AppRegistry->WriteInteger("Height", 420);
  AppRegistry->CloseKey();
  QStringList sql = {"SELECT 1"};
  QRect shown;
  whenModal([&](QWidget* dialog) {
    shown = QRect(dialog->pos(), dialog->size());
    dialog->resize(630, 440);
    qobject_cast<TfrmDDLPreview*>(dialog)->btnOK->click();
  });
  EXPECT_TRUE(TfrmDDLPreview::ShowWindow(sql, "", "x"));
  EXPECT_EQ(shown, QRect(25, 35, 610, 420));
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\SQLPREVIEW"));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 630);
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), 440);
  AppRegistry->CloseKey();
}

}  // namespace
