// Text files in the encodings of the `Encoding` option, with and without byte-order marks.
#include "platform/ui/textfile.h"
#include "platform/exceptions.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Holds what a conversion could damage: full-width text, both CR LF and a lone LF, and "+", which
// opens an encoded run in UTF-7.
const QString kSample = QStringLiteral("SELECT 'ＭＳ ゴシック' -- 日本語\r\n+1 \\ \"x\"\n");

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives no bytes, which then fails the prefix check.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(TextFile, EveryEncodingRoundTripsWithItsMark) {
  struct Case {
    int option;
    bool bom;
    QByteArray prefix;  // what the file must start with
  };
  // The UTF-16 prefixes carry a length because a plain literal would end at its first zero byte.
  // In UTF-7, U+FF2D gives 111111 110010 1101, and the top bits 11 of the next character complete
  // 110111: 63, 50, 55, written "/y3".
  const Case cases[] = {
      {0, false, "SELECT '\xEF\xBC\xAD"},  // locale = UTF-8, never a mark
      {0, true, "SELECT '\xEF\xBC\xAD"},
      {1, false, "SELECT '+/y3"},  // UTF-7: seven-bit, never a mark
      {1, true, "SELECT '+/y3"},
      {2, true, "\xEF\xBB\xBFSELECT"},
      {2, false, "SELECT"},
      {3, true, QByteArray("\xFF\xFES\0E\0", 6)},
      {3, false, QByteArray("S\0E\0", 4)},
      {4, true, QByteArray("\xFE\xFF\0S\0E", 6)},
      {4, false, QByteArray("\0S\0E", 4)},
  };
  const QString path = tvxtest::currentEnvironment().root() + "/sample.txt";
  for (const Case& c : cases) {
    const TTextEncoding enc = TextEncodingOf(c.option);
    WriteTextFile(path, kSample, enc, c.bom);
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.startsWith(c.prefix)) << c.option << c.bom << " " << bytes.toHex().data();
    EXPECT_EQ(ReadTextFile(path, enc), kSample) << c.option << c.bom;
    if (c.option == 1) {
      // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass.
      for (char b : bytes) EXPECT_LT(static_cast<unsigned char>(b), 0x80u);
    }
  }
  // Numbers outside the options, above or below, fall back to the system encoding.
  EXPECT_EQ(TextEncodingOf(9), teSystem);
  EXPECT_EQ(TextEncodingOf(-1), teSystem);
}

TEST(TextFile, UTF7MatchesTheStandardForm) {
  // U+263A is 001001 100011 1010, padded to 101000: 9, 35, 40, hence "Jjo". A mark is asked for,
  // yet none is written.
  EXPECT_EQ(EncodeText(QString::fromUtf8("Hi Mom \u263A"), teUTF7, true), "Hi Mom +Jjo-");
  EXPECT_EQ(EncodeText(QString::fromUtf8("日本語"), teUTF7, false), "+ZeVnLIqe-");
  EXPECT_EQ(DecodeText("+ZeVnLIqe-", teUTF7), QString::fromUtf8("日本語"));
  // Malformed UTF-7 throws, whereas a bad UTF-8 byte becomes U+FFFD in the next test.
  EXPECT_THROW(DecodeText("+\xFF\xFE\x80", teUTF7), Exception);
  // The examples of RFC 2152, with "-" both as the end of a run and as text.
  EXPECT_EQ(EncodeText(QStringLiteral("A\u2262\u0391."), teUTF7, false), QByteArray("A+ImIDkQ."));
  EXPECT_EQ(DecodeText("Hi Mom -+Jjo--!", teUTF7), QStringLiteral("Hi Mom -\u263A-!"));
}

TEST(TextFile, AByteOrderMarkWinsOverTheExpectedEncoding) {
  const QString text = QStringLiteral("ＭＳ ゴシック");
  for (TTextEncoding marked : {teUTF8, teUTF16LE, teUTF16BE}) {
    const QByteArray bytes = EncodeText(text, marked, true);
    EXPECT_EQ(DetectByteOrderMark(bytes, teSystem).Encoding, marked);
    EXPECT_EQ(DecodeText(bytes, teSystem), text) << marked;
    EXPECT_EQ(DecodeText(bytes, teUTF16BE), text) << marked;
  }
  // Without a mark the caller's encoding counts; undecodable bytes do not stop the read.
  EXPECT_EQ(DetectByteOrderMark("abc", teUTF16LE).Length, 0);
  const QByteArray be = EncodeText(QStringLiteral("表"), teUTF16BE, false);
  EXPECT_EQ(be, QByteArray("\x88\x68", 2));
  // U+8868 is stored as 88 68; read low byte first it becomes U+6888, so the byte order is not
  // guessed.
  EXPECT_EQ(DecodeText(be, teUTF16LE), QString(QChar(0x6888)));
  // The literal is split because "\xFFb" would be read as one hex escape.
  EXPECT_EQ(DecodeText("a\xFF"
                       "b",
                       teSystem),
            QString::fromUtf8("a\uFFFD"
                              "b"));
}

TEST(TextFile, FailuresAreReportedNotSwallowed) {
  const QString root = tvxtest::currentEnvironment().root();
  EXPECT_THROW(ReadTextFile(root + "/missing.txt"), Exception);
  // Missing parent folders are not created; the write throws.
  EXPECT_THROW(WriteTextFile(root + "/no/such/folder/x.txt", "x", teUTF8, true), Exception);
}

TEST(TextFile, LinesSplitLikeTheListText) {
  struct Case {
    QString text;
    QStringList lines;
  };
  // CR LF, LF and CR each end a line, and a final one adds no empty line. In "a\r\r\nb" the first
  // CR ends "a" and the CR LF ends an empty line.
  const Case cases[] = {
      {"", {}},     {"a", {"a"}},         {"a\r\nb\nc\rd", {"a", "b", "c", "d"}}, {"a\r\n", {"a"}},
      {"\n", {""}}, {"a\n\n", {"a", ""}}, {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
  // The last line gets its ending too, so splitting the result gives the same list back.
  EXPECT_EQ(JoinLines({"a", "b"}, "\r\n"), "a\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
}
