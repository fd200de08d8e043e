// Text files in the five encodings of the `Encoding` option, with and without byte-order mark.
#include "platform/editor/textencoding.h"

#include <gtest/gtest.h>

namespace {

const QString kSample =
    QStringLiteral("-- 日本語のコメント ～①\nSELECT 'Ａ', \"列\" FROM t; -- +~\\\n");

TEST(TextEncoding, RoundTripEveryEncodingWithAndWithoutMark) {
  struct Case {
    int encoding;
    QByteArray mark;
  } cases[] = {
      {teSystem, QByteArray("\xEF\xBB\xBF")},  // the locale's code page is UTF-8 here
      {teUTF7, QByteArray("+/v")},
      {teUTF8, QByteArray("\xEF\xBB\xBF")},
      {teUTF16LE, QByteArray("\xFF\xFE")},
      {teUTF16BE, QByteArray("\xFE\xFF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const QByteArray plain = EncodeText(kSample, c.encoding, false);
    const QByteArray marked = EncodeText(kSample, c.encoding, true);
    EXPECT_FALSE(plain.startsWith(c.mark));
    EXPECT_TRUE(marked.startsWith(c.mark));
    EXPECT_EQ(DetectByteOrderMark(plain), -1);
    EXPECT_EQ(DetectByteOrderMark(marked), c.encoding == teSystem ? int(teUTF8) : c.encoding);
    EXPECT_EQ(DecodeText(plain, c.encoding), kSample);
    EXPECT_EQ(DecodeText(marked, c.encoding), kSample);
    // A mark decides the encoding whatever the caller expected.
    EXPECT_EQ(DecodeText(marked, c.encoding == teUTF16BE ? teUTF8 : teUTF16BE), kSample);
  }
}

TEST(TextEncoding, Utf7IsTheStandardForm) {
  // The example of RFC 2152.
  EXPECT_EQ(EncodeText(QStringLiteral("A\u2262\u0391."), teUTF7, false), QByteArray("A+ImIDkQ."));
  EXPECT_EQ(DecodeText("A+ImIDkQ.", teUTF7), QStringLiteral("A\u2262\u0391."));
  EXPECT_EQ(DecodeText("Hi Mom -+Jjo--!", teUTF7), QStringLiteral("Hi Mom -\u263A-!"));
}

TEST(TextEncoding, WithoutMarkTheGivenEncodingIsUsed) {
  const QByteArray be = EncodeText(QStringLiteral("表"), teUTF16BE, false);
  EXPECT_EQ(be, QByteArray("\x88\x68", 2));
  EXPECT_EQ(DecodeText(be, teUTF16BE), QStringLiteral("表"));
  EXPECT_EQ(DecodeText(be, teUTF16LE), QString(QChar(0x6888)));
  // Broken UTF-8 is shown as replacement characters, not dropped.
  EXPECT_EQ(DecodeText(QByteArray("a\xFF"
                                  "b"),
                       teUTF8),
            QStringLiteral("a\uFFFDb"));
}

}  // namespace
