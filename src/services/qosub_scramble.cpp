#include "services/qosub_scramble.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace {

// The 16 characters of a scrambled text; a character's position is the value it carries.
constexpr char kAlphabet[] = "]<=;@~_[|:',.>!?";
constexpr int kAlphabetSize = 16;
constexpr int kMinimumLength = 64;

int randomPosition() {
  return static_cast<int>(QRandomGenerator::global()->bounded(kAlphabetSize));
}

QChar letter(int position) {
  return QLatin1Char(kAlphabet[((position % kAlphabetSize) + kAlphabetSize) % kAlphabetSize]);
}

// The value a character carries; -1 for a character outside the alphabet (it still decodes,
// to a wrong byte, as the stored text has always done).
int valueOf(QChar c) {
  for (int i = 0; i < kAlphabetSize; ++i)
    if (c == QLatin1Char(kAlphabet[i])) return i;
  return -1;
}

int nonNegativeMod16(int v) {
  return ((v % kAlphabetSize) + kAlphabetSize) % kAlphabetSize;
}

bool isBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Texts written before passwords were kept byte for byte padded with blanks to this length; one
// of them is read as it always was.
constexpr int kBlankPaddedLength = kMinimumLength;

}  // namespace

QString ScramblePassword(const QString& Plain) {
  if (Plain.isEmpty()) return {};
  QByteArray bytes = Plain.toUtf8();
  // The padding is NUL, which no password holds, so that blanks of the password's own stay. A
  // password of just the padded length with a blank at either end gets one NUL too: without
  // any, its text would read as one an earlier version padded with blanks.
  if (bytes.size() < kMinimumLength)
    bytes.append(kMinimumLength - bytes.size(), '\0');
  else if (bytes.size() == kBlankPaddedLength &&
           (isBlankOrControl(bytes.front()) || isBlankOrControl(bytes.back())))
    bytes.append('\0');
  const int n = static_cast<int>(bytes.size());
  const int k = randomPosition();
  const int r = randomPosition();

  // Built from the middle outwards: the high halves go in front in reverse order, the low halves
  // at the end in order, with the key character k and a random one between them.
  QString high(n, Qt::Uninitialized);
  QString low(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    high[n - 1 - i] = letter(k + i + (b >> 4) + 2);
    low[i] = letter(k + i + (b & 0x0F) + 2);
  }
  QString text;
  text.reserve(2 * n + 4);
  text += letter(randomPosition());
  text += high;
  text += letter(k);
  text += letter(r);
  text += low;
  text += letter(randomPosition());
  return text;
}

QString UnscramblePassword(const QString& Text) {
  const int m = static_cast<int>(Text.size() / 2);
  if (m < 3) return {};
  // Positions below are 1-based, as the text was laid out: the key character sits at m.
  auto at = [&Text](int position) { return valueOf(Text[position - 1]); };
  const int k = at(m);
  QByteArray bytes;
  bytes.reserve(m - 2);
  for (int i = 1; i <= m - 2; ++i) {
    const int high = nonNegativeMod16(at(m - i) - k - i - 1);
    const int low = nonNegativeMod16(at(m + 1 + i) - k - i - 1);
    bytes.append(static_cast<char>(high * 16 + low));
  }
  qsizetype begin = 0;
  qsizetype end = bytes.size();
  if (bytes.endsWith('\0')) {
    // Padded with NUL: everything before the padding is the password, blanks included.
    while (end > 0 && bytes[end - 1] == '\0') --end;
  } else if (bytes.size() == kBlankPaddedLength) {
    // Padded with blanks by an earlier version, which kept no blank around a password.
    while (begin < end && isBlankOrControl(bytes[begin])) ++begin;
    while (end > begin && isBlankOrControl(bytes[end - 1])) --end;
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString plain = utf8.decode(bytes.mid(begin, end - begin));
  return utf8.hasError() ? QString() : plain;
}
