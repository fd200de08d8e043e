// The layout of procedural source: blocks, conditions and loops indented by Indent per level.
#include "services/qosub_format_impl.h"

namespace qoformat {

// A line break after a block key word unless nothing but blanks (or a comment, which stays on
// the key word's line) follows it on its line.
void Formatter::lineBreakUnlessRestBlank() {
  const int p = skipBlanks(pos_);
  if (p >= n_ || in_[p] == u'\r' || in_[p] == u'\n' || commentAt(p)) return;
  lineBreak();
}

// A key word of a block that stands at the start of its line, at the current indent.
void Formatter::blockKeyword(const QString& w) {
  if (!indentWritten_) indentText();
  raw(reserveCase(w));
}

bool Formatter::blockWord(const QString& U, const QString& w, int start) {
  // A condition begun outside a statement (IF a AND b THEN) ends with the block word.
  auto leaveCondition = [&] {
    flushPending();
    clause_ = Clause::None;
  };

  if (U == u"CREATE") {
    // Inside a routine body a CREATE is one statement among others.
    if (!bodyTag_.isEmpty() && !blocks_.empty()) return false;
    startLine();
    width_ = 0;
    inDeclare_ = forSeen_ = whileSeen_ = cursorSeen_ = false;
    beforeFirstBlock_ = true;
    blocks_.clear();
    routineHeader_ = true;
    plainWord(w, start);
    return true;
  }
  if (U == u"DECLARE") {
    leaveCondition();
    inDeclare_ = true;
    startLine();
    blockKeyword(w);
    lineBreakUnlessRestBlank();
    grow();
    statementStart_ = true;
    return true;
  }
  if (U == u"IS" && cursorSeen_) {
    cursorSeen_ = false;
    return false;
  }
  if (U == u"BEGIN") {
    // BEGIN of a transaction, not of a block.
    const int q = skipWhite(pos_);
    const QString next = nextWord(pos_);
    if (q >= n_ || in_[q] == u';' || next == u"TRANSACTION" || next == u"WORK" ||
        next == u"ISOLATION" || next == u"READ" || next == u"DEFERRABLE" || next == u"NOT")
      return false;
  }
  if (U == u"BEGIN" || (U == u"IS" && width_ == 0 && routineHeader_)) {
    leaveCondition();
    startLine();
    if (beforeFirstBlock_) {
      width_ = 0;
      if (U == u"BEGIN") beforeFirstBlock_ = false;
    } else if (inDeclare_) {
      shrink();
    }
    inDeclare_ = false;
    blockKeyword(w);
    lineBreakUnlessRestBlank();
    grow();
    if (U == u"BEGIN") {
      blocks_.push_back({});
      routineHeader_ = false;
    }
    statementStart_ = true;
    return true;
  }
  // RAISE EXCEPTION is a statement, not the start of the handlers.
  if (U == u"EXCEPTION" && lastWord_ != u"RAISE") {
    leaveCondition();
    if (!blocks_.empty()) {
      blocks_.back().inException = true;
      blocks_.back().firstWhenPending = true;
    }
    startLine();
    shrink();
    blockKeyword(w);
    lineBreakUnlessRestBlank();
    grow();
    statementStart_ = true;
    return true;
  }
  if (U == u"END") {
    leaveCondition();
    const QString next = nextWord(pos_);
    startLine();
    if (!blocks_.empty() && blocks_.back().isCase && next != u"IF" && next != u"LOOP") {
      // The END of a CASE takes back the indent of its last THEN or ELSE.
      if (blocks_.back().whenIndented) shrink();
      blocks_.pop_back();
    } else if (next == u"IF" || next == u"LOOP") {
      shrink();
    } else {
      shrink();
      if (!blocks_.empty()) {
        if (blocks_.back().inException && blocks_.back().whenIndented) shrink();
        blocks_.pop_back();
      }
    }
    blockKeyword(w);
    statementStart_ = false;
    return true;
  }
  if ((U == u"IF" || U == u"LOOP" || U == u"CASE") && lastWord_ == u"END") {
    outsideText(Sp(blankBefore(w[0], start, false)) + reserveCase(w));
    const int q = skipBlanks(pos_);
    if (at(q) == u';') {
      raw(QStringLiteral(";"));
      pos_ = q + 1;
      lastEnd_ = pos_;
      statementStart_ = true;
      cursorSeen_ = false;
    }
    lineBreakUnlessRestBlank();
    return true;
  }
  if (U == u"LOOP" && (forSeen_ || whileSeen_)) {
    // The loop's key word stays on the line of its FOR or WHILE.
    leaveCondition();
    forSeen_ = whileSeen_ = false;
    outsideText(Sp(blankBefore(w[0], start, false)) + reserveCase(w));
    grow();
    lineBreakUnlessRestBlank();
    statementStart_ = true;
    return true;
  }
  if ((U == u"IF" && statementStart_) || U == u"LOOP") {
    leaveCondition();
    startLine();
    blockKeyword(w);
    if (U == u"LOOP") {
      grow();
      lineBreakUnlessRestBlank();
      statementStart_ = true;
    } else {
      statementStart_ = false;
    }
    return true;
  }
  if (U == u"CASE") {
    blocks_.push_back({true, false, true, false});
    plainWord(w, start);
    return true;
  }
  if (U == u"ELSE" || U == u"ELSIF" || U == u"ELSEIF") {
    leaveCondition();
    startLine();
    shrink();
    blockKeyword(w);
    if (U == u"ELSE") {
      lineBreakUnlessRestBlank();
      grow();
      statementStart_ = true;
    } else {
      statementStart_ = false;
    }
    return true;
  }
  if (U == u"FOR" || U == u"WHILE") {
    (U == u"FOR" ? forSeen_ : whileSeen_) = true;
    return false;
  }
  if (U == u"THEN") {
    leaveCondition();
    outsideText(Sp(blankBefore(w[0], start, false)) + reserveCase(w));
    grow();
    lineBreakUnlessRestBlank();
    statementStart_ = true;
    return true;
  }
  if (U == u"CURSOR") {
    cursorSeen_ = true;
    return false;
  }
  if (U == u"WHEN" && !blocks_.empty() && (blocks_.back().isCase || blocks_.back().inException)) {
    Block& b = blocks_.back();
    if (b.firstWhenPending)
      b.firstWhenPending = false;
    else
      shrink();
    b.whenIndented = true;
    startLine();
    plainWord(w, start);
    return true;
  }
  return false;
}

}  // namespace qoformat
