#pragma once

// The working state of one formatter run, shared by the files of the formatter.

#include "services/qosub_tooloptions.h"

#include <QString>

#include <vector>

namespace qoformat {

// One blank, or nothing.
inline QString Sp(bool blank) {
  return blank ? QStringLiteral(" ") : QString();
}

enum class Kind { None, Select, Insert, Update, Delete };
// The clause being written; None outside a statement (procedural text, other statements).
enum class Clause { None, Select, Set, Columns, Values, Tables, Where, Group, Having, Order };

class Formatter {
 public:
  Formatter(const QString& sql, const TFormatOption& options);
  QString Run();

 private:
  // ---- reading the input (qosub_format_scan.cpp) ----
  QChar at(int i) const { return i >= 0 && i < n_ ? in_[i] : QChar(); }
  int wordEnd(int p) const;
  int skipBlanks(int p) const;    // blanks and tabs
  int skipWhite(int p) const;     // blanks, tabs, CR and LF
  QString wordAt(int p) const;    // the word at p, upper-cased ASCII
  QString nextWord(int p) const;  // the first word after white space
  bool commentAt(int p) const;
  bool commentFollows(int p) const;
  bool nextLineBeginsWithComment(int lf) const;
  bool lineRestBlank(int p) const;
  bool commaFollows(int p) const;
  bool aloneOnLine(int p) const;
  int commentEnd(int p) const;
  int quotedEnd(int p) const;
  int dollarTagLength(int p) const;
  int skipWhiteAndComments(int p) const;
  bool isProceduralBody(int start, int tagLength) const;

  // ---- writing (qosub_format_out.cpp) ----
  QChar tail() const;
  bool atLineStart() const;
  bool inStatement() const { return clause_ != Clause::None; }
  void raw(const QString& text);
  void put(const QString& text);
  void pend(const QString& text) { pending_ += text; }
  void flushPending();
  void lineBreak();
  void startLine();
  void indentText();
  void continuation();
  void trimEnd();
  QString applyCase(const QString& word, int mode) const;
  QString wordCase(const QString& word) const;
  QString reserveCase(const QString& word) const;
  QString alignKeyword(const QString& keyword) const;
  QString continuationIndent() const;
  bool blankBefore(QChar next, int start, bool wanted) const;
  bool carryComments();
  void writeComment(int start, int end);

  // ---- tokens and statements (qosub_format.cpp) ----
  void word(int start, int end);
  void chunk(int start, int end);
  void comment(int start, int end);
  void dollar(int start, int tagLength);
  void blanks(int start, int end);
  void lineFeed(int p);
  void semicolon(int p);
  void openParen(int p);
  void closeParen(int p);
  void comma(int p);
  void otherChar(QChar c, int p);
  void plainWord(const QString& w, int start);
  void outsideText(const QString& text);
  void listComma();
  void andOr(const QString& w, int start);
  bool statementKeyword(const QString& U, const QString& w, int start);
  bool keywordActs(const QString& U, int after) const;
  bool isClauseKeywordAt(int p) const;
  bool inJoinArea() const;
  bool inParen() const;
  void keywordLine(const QString& text);
  void joinWord(const QString& w);
  void openStatement(Kind kind, Clause clause);
  void closeStatement();

  // ---- procedural blocks (qosub_format_block.cpp) ----
  bool blockWord(const QString& U, const QString& w, int start);
  void blockKeyword(const QString& w);
  void lineBreakUnlessRestBlank();
  void shrink() { width_ = width_ > o_.Indent ? width_ - o_.Indent : 0; }
  void grow() { width_ += o_.Indent; }

  const QString in_;
  const int n_;
  const TFormatOption o_;
  int pos_ = 0;

  QString out_;
  QString pending_;    // the condition or SET text being collected
  bool owed_ = false;  // a line comment was written: the next text begins a new line
  bool indentWritten_ = false;
  int lastEnd_ = -1;  // input position just past the last token written
  bool sign_ = false;
  int lastStringEnd_ = -1;       // input position just past the last string constant written
  bool openQuoteAtEnd_ = false;  // the last quoted text runs to the end of the input  // the last
                                 // token written is a "-" standing before its operand
  QString lastWord_;             // the last word read, upper-cased
  int lastWordEnd_ = -1;         // input position just past that word

  int width_ = 0;  // indent of procedural blocks
  Kind kind_ = Kind::None;
  Clause clause_ = Clause::None;
  int depth_ = 0;              // parentheses open
  int stmtDepth_ = 0;          // parentheses open where the current statement began
  bool ownParen_ = false;      // inside the INSERT column list's or VALUES row's parentheses
  bool ownParenNext_ = false;  // the next "(" is that list's own
  bool joinOnLine_ = false;
  bool joinAwaitsOn_ = false;
  bool joinCondition_ = false;  // the condition list after ON
  bool afterBetween_ = false;
  bool headerStatement_ = false;  // a query opened in a FOR or WHILE header; LOOP ends it

  // A subquery keeps the state of the statement around it.
  struct Frame {
    Kind kind;
    Clause clause;
    int stmtDepth;
    bool ownParen;
  };
  std::vector<Frame> frames_;

  // Procedural marks.
  bool inDeclare_ = false;
  bool beforeFirstBlock_ = true;
  bool routineHeader_ = false;  // after CREATE, before the first block
  bool forSeen_ = false;
  bool whileSeen_ = false;
  bool cursorSeen_ = false;
  bool statementStart_ = true;  // the next word begins a procedural statement
  struct Block {
    bool isCase = false;
    bool inException = false;
    bool firstWhenPending = false;
    bool whenIndented = false;
  };
  std::vector<Block> blocks_;
  QString bodyTag_;  // the dollar quote of the routine body being formatted
};

}  // namespace qoformat
