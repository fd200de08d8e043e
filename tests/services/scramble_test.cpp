// Scrambled passwords as the settings keep them.
#include "services/qosub_scramble.h"

#include <gtest/gtest.h>

#include <QSet>

#include <string>

namespace {

const QString kAlphabet = QStringLiteral("]<=;@~_[|:',.>!?");

// A stored text laid out from Bytes as the layout says (key and random characters the first of
// the alphabet): how earlier versions stored a password padded with blanks.
QString laidOut(const QByteArray& Bytes) {
  const int n = static_cast<int>(Bytes.size());
  QString high(n, u' ');
  QString low(n, u' ');
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(Bytes[i]);
    high[n - 1 - i] = kAlphabet[(i + (b >> 4) + 2) % 16];
    low[i] = kAlphabet[(i + (b & 0x0F) + 2) % 16];
  }
  return kAlphabet[0] + high + kAlphabet[0] + kAlphabet[0] + low + kAlphabet[0];
}

}  // namespace

TEST(Scramble, RoundTripsAndLengths) {
  struct Case {
    QString plain;
    qsizetype length;  // of the scrambled text
    QString back;
  };
  const Case cases[] = {
      {"a", 132, "a"},
      {"Secret#1 with blanks inside", 132, "Secret#1 with blanks inside"},
      {QString(64, 'x'), 132, QString(64, 'x')},
      {QString(70, 'y'), 144, QString(70, 'y')},
      // A server password may begin or end with blanks: they are part of it.
      {"pw ", 132, "pw "},
      {"  padded\t ", 132, "  padded\t "},
      {QString(63, 'z') + ' ', 134,
       QString(63, 'z') + ' '},  // as long as the padding: one NUL more
      {' ' + QString(63, 'z'), 134, ' ' + QString(63, 'z')},
      {QString(64, 'w') + ' ', 134, QString(64, 'w') + ' '},
      {"パスワード", 132, "パスワード"},              // 15 UTF-8 bytes
      {QString(30, u'鍵'), 184, QString(30, u'鍵')},  // 90 bytes, not 30 characters
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const QString text = ScramblePassword(c.plain);
    EXPECT_EQ(text.size(), c.length) << c.plain.toStdString();
    for (const QChar ch : text) EXPECT_TRUE(kAlphabet.contains(ch)) << text.toStdString();
    EXPECT_EQ(UnscramblePassword(text).toStdString(), c.back.toStdString());
  }
}

TEST(Scramble, LayoutOfTheStoredText) {
  // Decoded here from the documented layout, independently of UnscramblePassword: a random
  // character, the high halves of the bytes from the last to the first, the key character, a
  // random one, the low halves from the first to the last, a random character; each half is
  // shifted by the key, its position and 2.
  const QByteArray plain = QByteArray("Ab~") + QByteArray(61, '\0');
  const QString text = ScramblePassword("Ab~");
  const int n = 64;
  ASSERT_EQ(text.size(), 2 * n + 4);
  const int k = static_cast<int>(kAlphabet.indexOf(text[n + 1]));
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(plain[i]);
    EXPECT_EQ(text[n - i], kAlphabet[(k + i + (b >> 4) + 2) % 16]) << i;
    EXPECT_EQ(text[n + 3 + i], kAlphabet[(k + i + (b & 0x0F) + 2) % 16]) << i;
  }
}

TEST(Scramble, TextsOfEarlierVersionsReadAsTheyDid) {
  // Padded with blanks, which those versions took off at either end with control characters.
  const struct {
    QByteArray stored;
    QString back;
  } cases[] = {
      {"postgres" + QByteArray(56, ' '), "postgres"},
      {" \tpw" + QByteArray(60, ' '), "pw"},
      {QByteArray(64, 'x'), QString(64, 'x')},
      {QByteArray(70, 'y'), QString(70, 'y')},  // longer than the padding: nothing padded
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnscramblePassword(laidOut(c.stored)).toStdString(), c.back.toStdString());
}

TEST(Scramble, EachScrambleIsNewAndBadTextGivesNothing) {
  QSet<QString> texts;
  for (int i = 0; i < 10; ++i) {
    const QString text = ScramblePassword("postgres");
    EXPECT_EQ(UnscramblePassword(text).toStdString(), "postgres");
    texts << text;
  }
  EXPECT_GT(texts.size(), 1);  // all ten alike would take odds of 1 in 2^144

  EXPECT_EQ(UnscramblePassword("").toStdString(), "");
  EXPECT_EQ(UnscramblePassword("]<=;@").toStdString(), "");
  // A stored password of a single byte 0xFF is no UTF-8 text.
  QString invalid = ScramblePassword("a");
  const int k = static_cast<int>(kAlphabet.indexOf(invalid[65]));
  invalid[64] = kAlphabet[(k + 0 + 0xF + 2) % 16];
  invalid[67] = kAlphabet[(k + 0 + 0xF + 2) % 16];
  EXPECT_EQ(UnscramblePassword(invalid).toStdString(), "");
}
