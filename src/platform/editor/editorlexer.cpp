/*
 * Colours SQL text one line of UTF-8 bytes at a time. Configure turns the editor's properties into
 * the byte strings and quote bytes that StyleLine compares against, and SetReserveWords fills the
 * set that IsReserved looks in. StyleLine walks the line from the state left by the line above,
 * asks IsReserved about each plain word and returns the state for the line below. Styling changes
 * no member, so a result depends only on the settings, the line and the state passed in.
 */
#include "platform/editor/editorlexer.h"

#include <QString>

#include <cstring>

namespace {

// An empty token never matches; otherwise an unset line comment would match everywhere. The length
// is tested before memcmp, which keeps the comparison inside the line.
bool startsWith(const char* p, int left, const std::string& token) {
  return !token.empty() && static_cast<int>(token.size()) <= left &&
         std::memcmp(p, token.data(), token.size()) == 0;
}

// A word is a run of ASCII letters, digits, "_" and "$" and of non-ASCII characters other than
// the ideographic space, which Japanese text uses between words.
bool isIdeographicSpace(const char* p, int left) {
  return left >= 3 && static_cast<unsigned char>(p[0]) == 0xE3 &&
         static_cast<unsigned char>(p[1]) == 0x80 && static_cast<unsigned char>(p[2]) == 0x80;
}

bool isWordByte(const char* p, int left) {
  const auto c = static_cast<unsigned char>(*p);
  // In UTF-8 both the lead and the continuation bytes of a non-ASCII character are 0x80 or above,
  // so a word can be followed byte by byte.
  if (c >= 0x80) return !isIdeographicSpace(p, left);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// StyleLine compares quotes with single bytes, so a character outside ASCII cannot be one.
// Configure passes '\0' as the fallback, which means no quote.
char singleByte(QChar c, char fallback) {
  return c.unicode() < 0x80 ? char(c.unicode()) : fallback;
}

}  // namespace

void TEditorHighlighter::Configure(const TEditorProp& prop) {
  lineComment_ = prop.LineComment.toStdString();
  quote_ = singleByte(prop.Quotation, '\0');
  doubleQuote_ = singleByte(prop.DoubleQuotation, '\0');
  pairs_.clear();
  for (const TEditorBracket& b : prop.Brackets) {
    // With at most 8 pairs the bracket styles stay within 5 to 12, below HeadingBase.
    if (pairs_.size() >= editorstyle::MaxBrackets) break;
    // A pair with an empty end could never close, because startsWith refuses empty tokens.
    if (b.Start.isEmpty() || b.End.isEmpty()) continue;
    pairs_.append({b.Start.toStdString(), b.End.toStdString()});
  }
  SetReserveWords(prop.ReserveWordList);
}

void TEditorHighlighter::SetReserveWords(const QStringList& words) {
  reserved_.clear();
  reserved_.reserve(static_cast<size_t>(words.size()) * 2);
  for (const QString& w : words) {
    const QString t = w.trimmed();
    if (!t.isEmpty()) reserved_.insert(t.toLower().toStdString());
  }
}

bool TEditorHighlighter::IsReserved(const char* word, int length) const {
  if (reserved_.empty() || length <= 0) return false;
  bool ascii = true;
  char buffer[64];
  // A word of more than 64 bytes is never reserved; the test also keeps the loop inside the
  // buffer.
  if (length > static_cast<int>(sizeof buffer)) return false;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x80) ascii = false;
    buffer[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
  }
  if (ascii) return reserved_.count(std::string(buffer, static_cast<size_t>(length))) != 0;
  // Letters outside ASCII need the same toLower that SetReserveWords applied, or the lookup would
  // miss them.
  return reserved_.count(QString::fromUtf8(word, length).toLower().toStdString()) != 0;
}

// With "select" reserved, the line "select 'a--" gets six Reserve bytes, one Default and four
// ConstSingle, and returns InSingle; the dashes start no comment inside the quotes.
int TEditorHighlighter::StyleLine(const char* p, int length, int state,
                                  unsigned char* styles) const {
  using namespace editorstyle;
  int i = 0;
  while (i < length) {
    if (state == InSingle || state == InDouble) {
      const char q = state == InSingle ? quote_ : doubleQuote_;
      const auto style = static_cast<unsigned char>(state == InSingle ? ConstSingle : ConstDouble);
      while (i < length && p[i] != q) styles[i++] = style;
      if (i < length) {
        styles[i++] = style;
        // A doubled quote needs no case of its own: in 'it''s' the second apostrophe closes the
        // text and the third reopens it, in the same style.
        state = Plain;
      }
      continue;
    }
    if (state >= InBracket) {
      const int k = state - InBracket;
      if (k >= pairs_.size()) {  // the pairs changed under an old line state
        // No byte is consumed here; the same position is read again as plain text.
        state = Plain;
        continue;
      }
      const std::string& end = pairs_[k].end;
      const auto style = static_cast<unsigned char>(BracketBase + k);
      while (i < length) {
        if (startsWith(p + i, length - i, end)) {
          for (size_t n = 0; n < end.size(); ++n) styles[i++] = style;
          state = Plain;
          break;
        }
        styles[i++] = style;
      }
      continue;
    }
    const char* at = p + i;
    const int left = length - i;
    // The order of the tests settles ties: line comment, then bracket pairs, then quotes. The
    // state stays Plain, so the comment ends with its line.
    if (startsWith(at, left, lineComment_)) {
      while (i < length) styles[i++] = static_cast<unsigned char>(Comment);
      break;
    }
    bool opened = false;
    // Where two starts match at the same place, the earlier pair in the list wins.
    for (int k = 0; k < pairs_.size(); ++k) {
      if (startsWith(at, left, pairs_[k].start)) {
        for (size_t n = 0; n < pairs_[k].start.size(); ++n)
          styles[i++] = static_cast<unsigned char>(BracketBase + k);
        state = InBracket + k;
        opened = true;
        break;
      }
    }
    if (opened) continue;
    // The zero test keeps a NUL byte in the text from opening a quote that is not configured.
    if (quote_ && *at == quote_) {
      styles[i++] = static_cast<unsigned char>(ConstSingle);
      state = InSingle;
      continue;
    }
    if (doubleQuote_ && *at == doubleQuote_) {
      styles[i++] = static_cast<unsigned char>(ConstDouble);
      state = InDouble;
      continue;
    }
    if (isIdeographicSpace(at, left)) {
      for (int n = 0; n < 3; ++n) styles[i++] = static_cast<unsigned char>(Default);
      continue;
    }
    if (isWordByte(at, left)) {
      int j = i + 1;
      while (j < length && isWordByte(p + j, length - j)) ++j;
      // The whole run is looked up at once, so "selected" is not coloured for "select".
      const auto style = static_cast<unsigned char>(IsReserved(at, j - i) ? Reserve : Default);
      while (i < j) styles[i++] = style;
      continue;
    }
    styles[i++] = static_cast<unsigned char>(Default);
  }
  return state;
}
