// The platform's own dialogs speak Japanese as the program's windows do, whatever the desktop's
// language (the tests run in the C locale): the SQL window's file dialog labels its parts and
// its buttons in Japanese.
#include "controls/qomemo.h"
#include "program_fixture.h"
#include "sqltools/fsql.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

namespace tvxtest {
namespace {

class PlatformTexts : public ProgramTest {
 protected:
  void Load(const PgConn&) override {}
  void TearDown() override {
    // The translations go with the test.
    qDeleteAll(
        QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
    ProgramTest::TearDown();
  }

  // Japanese: a kana or kanji in it.
  static bool Japanese(const QString& text) {
    for (const QChar c : text)
      if (c.unicode() >= 0x3040 && c.unicode() <= 0x9fff) return true;
    return false;
  }
};

TEST_F(PlatformTexts, TheSqlWindowsFileDialogSpeaksJapanese) {
  ASSERT_TRUE(InstallPlatformTranslations());
  ASSERT_NE(logOn(QStringLiteral("public")), nullptr);
  main->actViewSQL->trigger();
  auto* window = qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(window, nullptr);
  QStringList labels, buttons;
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* label = dialog->findChild<QLabel*>(QLatin1String(name))) labels << label->text();
    for (QPushButton* button : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
      buttons << button->text();
    dialog->grab().save("/tmp/tvx-filedialog.png");
    dialog->reject();
  });
  window->actOpen->trigger();
  ASSERT_EQ(labels.size(), 3);
  for (const QString& text : labels + buttons) EXPECT_TRUE(Japanese(text)) << text.toStdString();
  EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(",").toStdString();
}

}  // namespace
}  // namespace tvxtest
