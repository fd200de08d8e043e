#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace controls {

// A row's texts kept in one block: the count, the end of each text, then the characters of the
// texts one after another. A list of a hundred thousand rows then keeps one block a row for its
// columns, where a list of strings keeps a slot of three words for each column and a block for
// each text that is not shared. Any text may be kept, whatever characters it holds.
class TPackedTexts {
 public:
  TPackedTexts() = default;
  explicit TPackedTexts(const QStringList& texts) { Assign(texts); }

  void Assign(const QStringList& texts);
  // First, then the texts of Rest.
  void Assign(const QString& first, const QStringList& rest);
  int Count() const;
  // Text i; the empty text when there are fewer.
  QStringView At(int i) const;
  QString Text(int i) const { return At(i).toString(); }
  QStringList ToList() const;
  // Sets text i, adding empty texts before it when there are fewer.
  void Set(int i, const QString& text);
  void Append(const QString& text) { Set(Count(), text); }

 private:
  // Count texts, text(i) the i-th of them.
  template <class TextAt>
  void AssignTexts(qsizetype count, TextAt text);
  // The numbers (the count, then the end of each text) take one character each while they fit
  // (fewer than 32,768 texts of 65,535 characters in all, every list row there is), else two;
  // a first character with the top bit set marks the wide form, the count following in two.
  static constexpr char16_t kWideMark = 0x8000;
  bool Wide() const { return data_.front().unicode() & kWideMark; }
  qsizetype NumberWidth() const { return Wide() ? 2 : 1; }
  // The first number's position and the text's start, for Count texts.
  qsizetype FirstEnd() const { return Wide() ? 3 : 1; }
  qsizetype TextStart(int count) const { return FirstEnd() + count * NumberWidth(); }
  quint32 End(int i) const {
    const qsizetype at = FirstEnd() + i * NumberWidth();
    return Wide() ? (quint32(data_[at].unicode()) << 16) | data_[at + 1].unicode()
                  : data_[at].unicode();
  }
  QString data_;
};

}  // namespace controls
