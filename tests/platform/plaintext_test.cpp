// Tool tips of text that looks like markup: given as it is, Qt takes it for rich text and opens
// the file its image names (the bait of the tests sees that open, so that the tests of the
// windows can rely on it); through PlainToolTip it shows as it is written and opens nothing.
#include "platform/ui/plaintext.h"
#include "support/markupnames.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

using tvxtest::ShownToolTip;
using tvxtest::TMarkupBait;

TEST(PlainToolTip, ShowsTheTextAsItIsAndOpensNothing) {
  TMarkupBait bait;
  QWidget widget;
  widget.resize(200, 40);
  widget.show();

  widget.setToolTip(bait.Name());
  ShownToolTip(&widget);
  ASSERT_GT(bait.Opens(), 0) << "the bait did not see the open of a rich tool tip";

  const int opened = bait.Opens();
  const QString texts[] = {
      bait.Name(),
      QStringLiteral("column <b>bold</b> & <i>more</i>"),
      QStringLiteral("&lt;img src=x&gt; as the escaped text"),
      QStringLiteral("first line\n<img src=x> on the second"),
      QStringLiteral("  two blanks before,\tand a tab"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    widget.setToolTip(PlainToolTip(text));
    EXPECT_EQ(ShownToolTip(&widget), text);
  }
  EXPECT_EQ(bait.Opens(), opened);
  EXPECT_EQ(PlainToolTip(QString()), QString());
}

}  // namespace
