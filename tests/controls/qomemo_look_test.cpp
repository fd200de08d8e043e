// How the SQL editor looks: Japanese comments, keywords, literals, marks, line numbers and ruler.
// The picture is kept as qomemo_look.png in the test's working folder for a person to look at.
#include "controls/qomemo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QTest>

namespace {

int pixelsNear(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
              std::abs(c.blue() - color.blue()) <
          40)
        ++n;
    }
  return n;
}

TEST(QoMemoLook, JapaneseCommentsAndKeywordsRender) {
  // The main window installs this substitution; the editor only names the font.
  QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"),
                            QStringLiteral("Noto Sans Mono CJK JP"));
  TqoMemo memo;
  TEditorProp prop = memo.Properties();
  prop.FontSize = 11;
  prop.ReserveWordList = {"SELECT", "FROM", "WHERE", "ORDER", "BY", "AND", "CREATE", "TABLE"};
  memo.AssignProperties(prop);
  memo.Lines().SetText(
      QStringLiteral("/* 受注一覧を取得する\n"
                     "   作成：開発チーム */\n"
                     "SELECT o.id, o.顧客名, 'ＡＢＣ　商事' AS 会社\n"
                     "FROM   sales.orders o\t-- 受注テーブル\n"
                     "WHERE  o.status = 'open'　AND o.金額 > 1000\n"
                     "ORDER BY 1; -- 番号でソート\n"));
  memo.resize(760, 260);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  const QImage image = memo.grab().toImage();
  const QString file = QDir::current().filePath(QStringLiteral("qomemo_look.png"));
  ASSERT_TRUE(image.save(file));

  EXPECT_GT(pixelsNear(image, QColor(0, 0, 255)), 200);  // reserved words, blue
  EXPECT_GT(pixelsNear(image, QColor(0, 128, 0)), 400);  // comments, green
  // The editor's font resolves to one with Japanese glyphs.
  EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("ＭＳ ゴシック"))).family().contains("CJK"));
}

}  // namespace
