/*
 * Packs a list of texts into a single QString and reads them back by position. Both Assign forms
 * go through AssignTexts, which measures the texts, picks the narrow or wide number form and
 * writes the whole block. Reading finds a text from the stored end positions, and Set unpacks and
 * repacks everything, so its cost grows with the whole row.
 */
#include "controls/packedtexts.h"

#include <algorithm>

namespace controls {

template <class TextAt>
void TPackedTexts::AssignTexts(qsizetype count, TextAt text) {
  // No texts means no block at all, so Count has to test for that before Wide reads the first
  // character.
  if (count == 0) {
    data_.clear();
    return;
  }
  qsizetype chars = 0;
  for (qsizetype i = 0; i < count; ++i) chars += text(i).size();
  const bool wide = count >= kWideMark || chars > 0xFFFF;
  const qsizetype first = wide ? 3 : 1;
  const qsizetype width = wide ? 2 : 1;
  // "ab", "" and "c" become the numbers 3, 2, 2, 3 and then "abc": start is 4 and the block has 7
  // characters.
  const qsizetype start = first + count * width;
  QString data(start + chars, Qt::Uninitialized);
  QChar* out = data.data();
  if (wide) {
    out[0] = QChar(kWideMark);
    out[1] = QChar(char16_t(quint32(count) >> 16));
    out[2] = QChar(char16_t(quint32(count) & 0xFFFF));
  } else {
    out[0] = QChar(char16_t(count));
  }
  qsizetype end = 0;
  for (qsizetype i = 0; i < count; ++i) {
    const QString& t = text(i);
    std::copy(t.cbegin(), t.cend(), out + start + end);
    end += t.size();
    QChar* number = out + first + i * width;
    if (wide) {
      // An end of 70000 is stored as 1 and 4464, since 65536 + 4464 = 70000.
      number[0] = QChar(char16_t(quint32(end) >> 16));
      number[1] = QChar(char16_t(quint32(end) & 0xFFFF));
    } else {
      number[0] = QChar(char16_t(end));
    }
  }
  data_ = std::move(data);
}

void TPackedTexts::Assign(const QStringList& texts) {
  AssignTexts(texts.size(), [&](qsizetype i) -> const QString& { return texts[i]; });
}

void TPackedTexts::Assign(const QString& first, const QStringList& rest) {
  AssignTexts(rest.size() + 1,
              [&](qsizetype i) -> const QString& { return i == 0 ? first : rest[i - 1]; });
}

int TPackedTexts::Count() const {
  if (data_.isEmpty()) return 0;
  if (!Wide()) return data_.front().unicode();
  return int((quint32(data_[1].unicode()) << 16) | data_[2].unicode());
}

QStringView TPackedTexts::At(int i) const {
  const int count = Count();
  if (i < 0 || i >= count) return {};
  // A text starts where the one before it ends; equal ends give an empty text.
  const qsizetype start = i == 0 ? 0 : End(i - 1);
  const qsizetype end = End(i);
  return QStringView(data_).mid(TextStart(count) + start, end - start);
}

QStringList TPackedTexts::ToList() const {
  QStringList texts;
  const int count = Count();
  texts.reserve(count);
  for (int i = 0; i < count; ++i) texts.append(At(i).toString());
  return texts;
}

void TPackedTexts::Set(int i, const QString& text) {
  if (i < 0) return;
  QStringList texts = ToList();
  while (texts.size() <= i) texts.append(QString());
  texts[i] = text;
  Assign(texts);
}

}  // namespace controls
