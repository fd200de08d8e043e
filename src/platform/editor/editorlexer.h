#pragma once

#include "platform/editor/editorprop.h"

#include <QList>
#include <QStringList>

#include <string>
#include <unordered_set>

// Style numbers of the editor's text runs.
namespace editorstyle {
inline constexpr int Default = 0;
inline constexpr int Comment = 1;
inline constexpr int ConstSingle = 2;  // text between apostrophes
inline constexpr int ConstDouble = 3;  // text between double quotes
inline constexpr int Reserve = 4;
inline constexpr int BracketBase = 5;  // one style per bracket pair
inline constexpr int MaxBrackets = 8;
inline constexpr int HeadingBase = 64;  // one style per heading-line colour
inline constexpr int MaxHeadings = 190;
}  // namespace editorstyle

// Splits SQL text into coloured runs, one line at a time: line comments, bracket pairs (block
// comments), quoted text and reserved words, which match in any letter case. What is still open
// at the end of a line (a quote, a bracket pair) is the state the next line starts in, so the
// editor can colour any stretch of a large text without reading it from the top.
class TEditorHighlighter {
 public:
  // Line states: 0 plain; InSingle / InDouble inside quotes; InBracket + k inside pair k.
  static constexpr int Plain = 0;
  static constexpr int InSingle = 1;
  static constexpr int InDouble = 2;
  static constexpr int InBracket = 3;

  void Configure(const TEditorProp& prop);
  void SetReserveWords(const QStringList& words);

  // Writes one style byte per byte of the UTF-8 line `text` (line break included) into
  // `styles`, starting in `state`; returns the state at the end of the line.
  int StyleLine(const char* text, int length, int state, unsigned char* styles) const;

  bool IsReserved(const char* word, int length) const;

 private:
  struct Pair {
    std::string start;
    std::string end;
  };
  std::unordered_set<std::string> reserved_;
  std::string lineComment_ = "--";
  char quote_ = '\'';
  char doubleQuote_ = '"';
  QList<Pair> pairs_;
};
