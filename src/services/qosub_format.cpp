// The source formatter: the scan over the input and the layout of SQL statements.
#include "services/qosub_format.h"

#include "services/qosub_format_impl.h"

namespace qoformat {

namespace {

// Says whether a word needs a blank in front after ")" or not. Digits count as well as letters,
// and so does every character above 0x7F; an empty word gives false.
bool StartsName(const QString& w) {
  if (w.isEmpty()) return false;
  const char16_t u = w[0].unicode();
  return u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
         (u >= u'a' && u <= u'z') || u > 0x7F;
}

// Tells otherChar whether the text before a "-" can be an operand. A closing parenthesis or a
// closing quote ends one just as a letter or digit does.
bool IsNameOrValueEnd(QChar c) {
  const char16_t u = c.unicode();
  return u == u'_' || u == u'$' || u == u')' || u == u'\'' || u == u'"' ||
         (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
         u > 0x7F;
}

// How the current clause takes words and characters: outside a statement as they come, in a
// list item by item, in a SET list or a condition collected into the pending text.
enum class Ctx { Outside, List, Set, Cond };

// The select list, tables, column list, VALUES, GROUP BY and ORDER BY all fall to the default and
// are laid out as lists. An ON condition is kept under Clause::Where, so it is collected like a
// WHERE.
Ctx ContextOf(Clause clause) {
  switch (clause) {
    case Clause::None:
      return Ctx::Outside;
    case Clause::Set:
      return Ctx::Set;
    case Clause::Where:
    case Clause::Having:
      return Ctx::Cond;
    default:
      return Ctx::List;
  }
}

}  // namespace

Formatter::Formatter(const QString& sql, const TFormatOption& options)
    : in_(sql), n_(static_cast<int>(sql.size())), o_(options) {}

// One pass over the input. pos_ is moved past a token before its handler runs, because handlers
// look ahead from pos_ and some move it further, such as over the BY of ORDER BY.
QString Formatter::Run() {
  while (pos_ < n_) {
    const int p = pos_;
    const QChar c = in_[p];
    // Comments are tested first, so that an apostrophe inside one does not open a string and "--"
    // does not reach otherChar as two minus signs.
    if (commentAt(p)) {
      pos_ = commentEnd(p);
      comment(p, pos_);
      continue;
    }
    if (c == u'\'' || c == u'"') {
      pos_ = quotedEnd(p);
      chunk(p, pos_);
      continue;
    }
    // pos_ is not moved here: dollar sets it in each of its branches, just after the tag or after
    // the whole literal.
    if (const int tag = dollarTagLength(p)) {
      dollar(p, tag);
      continue;
    }
    if (const int e = wordEnd(p); e > p) {
      pos_ = e;
      word(p, e);
      continue;
    }
    pos_ = p + 1;
    switch (c.unicode()) {
      case u'\r':
        break;  // a line break is written at its LF
      case u' ':
      case u'\t':
        pos_ = skipBlanks(p);
        blanks(p, pos_);
        break;
      case u'\n':
        lineFeed(p);
        break;
      case u';':
        semicolon(p);
        break;
      case u'(':
        openParen(p);
        break;
      case u')':
        closeParen(p);
        break;
      case u',':
        comma(p);
        break;
      default:
        otherChar(c, p);
        break;
    }
  }
  // A SET list or condition that runs to the end of the input is still in the pending text and
  // would be lost without this.
  flushPending();
  // Quoted text left open runs to the end and keeps its last blanks.
  if (!openQuoteAtEnd_) trimEnd();
  return out_;
}

// ---- tokens -------------------------------------------------------------------------------

void Formatter::word(int start, int end) {
  const QString w = in_.mid(start, end - start);
  // Upper case for ASCII letters only, done by hand: the length stays the same and names with
  // other letters are not altered, whereas toUpper would turn "ß" into "SS".
  QString U = w;
  for (QChar& c : U)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);

  // The query of a FOR ... IN SELECT ... LOOP header ends where its LOOP begins.
  if (U == u"LOOP" && headerStatement_ && frames_.empty() && depth_ == stmtDepth_ &&
      kind_ != Kind::None) {
    flushPending();
    // Closing sets kind_ back to None, so that blockWord below is asked about this LOOP and can
    // put it behind the FOR or WHILE.
    closeStatement();
  }
  // At most three handlers see a word, and the first to return true has written it. blockWord is
  // asked only while no statement kind is set; it may note a flag, as for FOR, and still return
  // false to pass the word on.
  bool done = false;
  if (kind_ == Kind::None) done = blockWord(U, w, start);
  if (!done) done = statementKeyword(U, w, start);
  if (!done) plainWord(w, start);
  // Set only after the handlers have run, since they compare lastWord_ with the word before this
  // one: the IF of END IF, the UPDATE of FOR UPDATE.
  lastWord_ = U;
  lastWordEnd_ = end;
  // A handler may have read further than this word. For ORDER BY at position 0, end is 5 but
  // lastEnd_ is already 8 and must not go back.
  if (lastEnd_ < end) lastEnd_ = end;
  sign_ = false;
}

// Quoted text (strings, quoted names, dollar-quoted text) goes out as it stands.
void Formatter::chunk(int start, int end) {
  const QString text = in_.mid(start, end - start);
  // Two string constants with a line break between them are one constant to the server; they
  // keep a line break between them.
  if (text[0] == u'\'' && inStatement() && lastStringEnd_ >= 0 && lastStringEnd_ == lastEnd_ &&
      in_.mid(lastEnd_, start - lastEnd_).contains(u'\n')) {
    // lastStringEnd_ equal to lastEnd_ means that no other token was recorded since the first
    // constant, as with 'ab', a line break and 'cd'.
    startLine();
    indentText();
    continuation();
  }
  const QChar t = tail();
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      outsideText(Sp(blankBefore(text[0], start, false)) + text);
      break;
    case Ctx::List:
      put(Sp(blankBefore(text[0], start, false)) + text);
      break;
    case Ctx::Set:
      pend(Sp(blankBefore(text[0], start, t != u' ' && t != u'(')) + text);
      break;
    case Ctx::Cond: {
      // The layout asks for no blank after a blank, "(", "!" or one of the operator characters
      // listed; after "=" it asks for one.
      const bool wanted = !QStringView(u" !(-/<>").contains(t);
      pend(Sp(blankBefore(text[0], start, wanted)) + text);
      break;
    }
  }
  statementStart_ = false;
  lastEnd_ = end;
  // Only a constant in single quotes can be continued on the next line, so a quoted name or
  // dollar-quoted text resets this to -1.
  lastStringEnd_ = text[0] == u'\'' ? end : -1;
  sign_ = false;
  // Also true when the quote closes exactly at the end of the input; Run then leaves out its final
  // trim.
  openQuoteAtEnd_ = end == n_;
}

// The pending text is flushed before the comment is written, so the comment keeps its place behind
// the words it followed in the source.
void Formatter::comment(int start, int end) {
  if (!inStatement() && !owed_ && atLineStart() && !indentWritten_) indentText();
  flushPending();
  writeComment(start, end);
}

// A dollar quote: the body of a routine (after AS or DO) is formatted as source; any other
// dollar-quoted text is a literal and goes out as it stands.
void Formatter::dollar(int start, int tagLength) {
  const QString tag = in_.mid(start, tagLength);
  const int end = start + tagLength;
  // Inside a body only the same tag ends it. Another tag there, such as $q$ within $$, falls
  // through to the literal case below, since bodyTag_ is not empty.
  if (!bodyTag_.isEmpty() && tag == bodyTag_) {
    flushPending();
    // The last statement of the body may lack its ";", so it is flushed and closed here, and the
    // block state is cleared for what follows the body, such as LANGUAGE.
    closeStatement();
    depth_ = 0;
    bodyTag_.clear();
    width_ = 0;
    blocks_.clear();
    inDeclare_ = forSeen_ = whileSeen_ = cursorSeen_ = false;
    pos_ = end;
    word(start, end);
    return;
  }
  if (bodyTag_.isEmpty() && (lastWord_ == u"AS" || lastWord_ == u"DO") &&
      skipWhiteAndComments(lastWordEnd_) == start && isProceduralBody(start, tagLength)) {
    pos_ = end;
    // The tag is written before the body state is set: word ends up clearing statementStart_,
    // which has to be true for the first word of the body.
    word(start, end);
    bodyTag_ = tag;
    width_ = 0;
    blocks_.clear();
    beforeFirstBlock_ = true;
    inDeclare_ = forSeen_ = whileSeen_ = cursorSeen_ = false;
    statementStart_ = true;
    return;
  }
  // The search starts behind the opening tag. With a tag of 3 characters at 10 and its match at
  // 20, the literal ends at 23; without a match it takes the rest of the input.
  const int close = static_cast<int>(in_.indexOf(tag, end));
  pos_ = close < 0 ? n_ : close + tagLength;
  chunk(start, pos_);
}

void Formatter::blanks(int start, int end) {
  const QChar t = tail();
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      if (owed_ || atLineStart()) return;  // the line's own indent replaces them
      // Outside a statement the width is kept, one space for each blank character, so a tab
      // becomes a single space.
      put(QString(end - start, u' '));
      return;
    case Ctx::List:
      if (owed_ || t.isNull() || t == u' ' || t == u',' || atLineStart()) return;
      // A blank before a word that begins its own line, or before a comma, would be left hanging
      // at the end of the line. Inside parentheses neither check applies and one blank is written.
      if (inParen() || (!isClauseKeywordAt(end) && !commaFollows(end))) put(QStringLiteral(" "));
      return;
    case Ctx::Set:
    case Ctx::Cond:
      return;  // the collecting rules put the blanks
  }
}

// Source line breaks survive only outside a statement. In a list one becomes at most a single
// blank, and in a SET list or condition it is dropped, except before a line that begins with a
// comment.
void Formatter::lineFeed(int p) {
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      lineBreak();
      return;
    case Ctx::List: {
      if (nextLineBeginsWithComment(p) && !atLineStart()) {
        lineBreak();
        indentText();
        continuation();
        return;
      }
      const QChar t = tail();
      if (owed_ || t.isNull() || t == u' ' || t == u',' || atLineStart() || commaFollows(p + 1) ||
          isClauseKeywordAt(p + 1))
        return;
      put(QStringLiteral(" "));
      return;
    }
    case Ctx::Set:
    case Ctx::Cond:
      if (nextLineBeginsWithComment(p) && !atLineStart()) {
        lineBreak();
        indentText();
        continuation();
      }
      return;
  }
}

void Formatter::semicolon(int p) {
  flushPending();
  if (aloneOnLine(p)) {
    // A ";" on a line of its own ends a statement of a DDL script; it keeps its line.
    qsizetype e = out_.size();
    while (e > 0 && (out_[e - 1] == u' ' || out_[e - 1] == u'\r' || out_[e - 1] == u'\n')) --e;
    // Blank lines before the ";" go too: all trailing blanks and line ends are removed, then one
    // line break is written.
    out_.truncate(e);
    if (!out_.isEmpty()) lineBreak();
    owed_ = false;
    raw(QStringLiteral(";"));
  } else if (!inStatement()) {
    outsideText(QStringLiteral(";"));
  } else {
    put(QStringLiteral(";"));
  }
  lastEnd_ = p + 1;
  sign_ = false;
  // This also drops the frames of subqueries left open, so an unbalanced "(" in one statement does
  // not affect the next.
  closeStatement();
  depth_ = 0;  // no parenthesis stays open over the end of a statement
  cursorSeen_ = false;
  statementStart_ = true;
  // After the ";" of a CREATE without blocks, a later IS must not be taken for the start of a
  // routine body. Inside a block the flag is left as it is.
  if (blocks_.empty()) routineHeader_ = false;
}

void Formatter::openParen(int p) {
  const QString paren = QStringLiteral("(");
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      outsideText(Sp(blankBefore(u'(', p, false)) + paren);
      break;
    case Ctx::List:
      // The first "(" at statement level after INSERT INTO or VALUES encloses the list itself.
      // ownParen_ takes it out of the count in inParen, so its commas break lines as in an open
      // list.
      if ((clause_ == Clause::Columns || clause_ == Clause::Values) && ownParenNext_ &&
          depth_ == stmtDepth_) {
        ownParenNext_ = false;
        ownParen_ = true;
        if (clause_ == Clause::Columns) {
          // The column list of an INSERT stands on a line of its own, under the table.
          startLine();
          indentText();
          raw(alignKeyword(QString(7, u' ')) + paren);
          break;
        }
      }
      put(Sp(blankBefore(u'(', p, false)) + paren);
      break;
    case Ctx::Set:
    case Ctx::Cond:
      pend(Sp(blankBefore(u'(', p, false)) + paren);
      break;
  }
  // Raised only after the test above, which needs the depth outside this parenthesis.
  ++depth_;
  statementStart_ = false;
  lastEnd_ = p + 1;
  sign_ = false;
}

void Formatter::closeParen(int p) {
  // A ")" without a partner leaves the depth at 0 rather than making it negative.
  if (depth_ > 0) --depth_;
  // A subquery opened at depth 1 has stmtDepth_ 1; its ")" brings depth_ to 0, which is below
  // that. The ")" of a call inside it goes from 2 to 1 and does not end it.
  if (inStatement() && depth_ < stmtDepth_) {
    // The parenthesis ends a subquery: the statement around it goes on.
    flushPending();
    // The outer statement is restored before the ")" is written, so the parenthesis goes where the
    // outer clause puts its text. Without a frame, as in a bare (SELECT 1), the statement simply
    // closes.
    if (!frames_.empty()) {
      const Frame f = frames_.back();
      frames_.pop_back();
      kind_ = f.kind;
      clause_ = f.clause;
      stmtDepth_ = f.stmtDepth;
      ownParen_ = f.ownParen;
    } else {
      closeStatement();
    }
  }
  const QString paren = QStringLiteral(")");
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      outsideText(paren);
      break;
    case Ctx::List:
      put(paren);
      if (ownParen_ && depth_ == stmtDepth_) {
        ownParen_ = false;
        if (clause_ == Clause::Columns) {
          lastEnd_ = p + 1;
          if (!carryComments() && !lineRestBlank(pos_)) lineBreak();
        }
      }
      break;
    case Ctx::Set:
    case Ctx::Cond:
      pend(paren);
      break;
  }
  lastEnd_ = p + 1;
  sign_ = false;
}

// A comma in a condition, as in IN (1, 2), is collected like other text; in lists and SET lists
// listComma decides on the line break.
void Formatter::comma(int p) {
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      outsideText(QStringLiteral(","));
      break;
    case Ctx::List:
    case Ctx::Set:
      lastEnd_ = p + 1;
      listComma();
      break;
    case Ctx::Cond:
      pend(QStringLiteral(","));
      break;
  }
  lastEnd_ = p + 1;
  sign_ = false;
}

void Formatter::otherChar(QChar c, int p) {
  const QChar t = tail();
  // A "-" before its operand is a sign: the operand follows without a blank.
  const bool sign = c == u'-' && (p != lastEnd_ || !IsNameOrValueEnd(t));
  const QString s(c);
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      outsideText(Sp(blankBefore(c, p, false)) + s);
      break;
    case Ctx::List:
      put(Sp(blankBefore(c, p, false)) + s);
      break;
    case Ctx::Set:
      pend(Sp(blankBefore(c, p, t != u' ' && t != u'(')) + s);
      break;
    case Ctx::Cond: {
      const bool wanted = !QStringView(u" !(-/<>").contains(t);
      pend(Sp(blankBefore(c, p, wanted)) + s);
      break;
    }
  }
  statementStart_ = false;
  lastEnd_ = p + 1;
  sign_ = sign;
}

void Formatter::plainWord(const QString& w, int start) {
  statementStart_ = false;
  const QChar t = tail();
  const QString text = wordCase(w);
  switch (ContextOf(clause_)) {
    case Ctx::Outside:
      outsideText(Sp(blankBefore(w[0], start, false)) + text);
      return;
    case Ctx::List:
      // A word after ")" gets a blank, as the alias in count(*) total does; text that does not
      // start like a name is not pushed away.
      put(Sp(blankBefore(w[0], start, t == u')' && StartsName(w))) + text);
      return;
    case Ctx::Set: {
      const bool wanted = !pending_.isEmpty() && !QStringView(u" (-/<>").contains(t);
      pend(Sp(blankBefore(w[0], start, wanted)) + text);
      return;
    }
    case Ctx::Cond: {
      // A word follows "(" directly; after ")" only what continues the operand ("::type",
      // "[1]", ".field") does.
      const bool wanted = !pending_.isEmpty() && t != u'(' && (t != u')' || StartsName(w));
      pend(Sp(blankBefore(w[0], start, wanted)) + text);
      return;
    }
  }
}

// Text outside a statement: the line's indent first, once per line.
void Formatter::outsideText(const QString& text) {
  if (!owed_ && atLineStart() && !indentWritten_) indentText();
  put(text);
}

// Three layouts: on the same line inside parentheses or with ItemReturn 1, at the end of the line
// with CommaPos 1, and otherwise at the start of the next line.
void Formatter::listComma() {
  flushPending();
  if (inParen() || o_.ItemReturn == 1) {
    put(QStringLiteral(", "));
  } else if (o_.CommaPos == 1) {
    put(QStringLiteral(","));
    // With a comment right behind the comma no line is broken here, so that the comment stays with
    // the item before it.
    if (!carryComments() && !commentFollows(pos_)) {
      lineBreak();
      indentText();
      raw(continuationIndent());
    }
  } else {
    startLine();
    indentText();
    raw(continuationIndent() + u',');
    carryComments();
  }
}

// AND and OR that join conditions.
void Formatter::andOr(const QString& w, int start) {
  // The condition collected so far has to be written before its joining word. AndPos 1 leaves the
  // word at the end of that line; otherwise it begins the next one.
  flushPending();
  const QString text = wordCase(w);
  const QString blank = tail() == u' ' || atLineStart() ? QString() : QStringLiteral(" ");
  if (inParen() || o_.ItemReturn == 1) {
    put(blank + text + u' ');
  } else if (o_.AndPos == 1) {
    put(blank + text);
    if (!carryComments() && !commentFollows(pos_)) {
      lineBreak();
      indentText();
      raw(continuationIndent());
    }
  } else {
    // The comment after the word stays at the end of the condition before it.
    carryComments();
    startLine();
    indentText();
    raw(alignKeyword(text));
  }
  lastEnd_ = start + static_cast<int>(w.size());
}

// ---- statement key words ------------------------------------------------------------------

bool Formatter::inParen() const {
  // Counts the parentheses open within the current statement, not those around it. In SELECT f(a,
  // depth_ is 1 and stmtDepth_ 0, so true; in the column list of an INSERT, 1 - 0 - 1 gives false.
  return depth_ - stmtDepth_ - (ownParen_ ? 1 : 0) > 0;
}

// LEFT and RIGHT are also function names, so join words count only among the tables or after ON.
// There clause_ is already Where, and joinCondition_ is what still lets the next JOIN be seen.
bool Formatter::inJoinArea() const {
  return kind_ == Kind::Select && !inParen() && (clause_ == Clause::Tables || joinCondition_);
}

// Whether the word U, followed by the text at `after`, begins a line as a statement key word
// in the present state.
bool Formatter::keywordActs(const QString& U, int after) const {
  // Words inside parentheses, such as the FROM of extract(year FROM d) or the ORDER BY of a
  // window, stay in the text. SELECT, INSERT, UPDATE and DELETE skip this test because they can
  // begin a nested statement.
  const bool free = !inParen();
  if (U == u"SELECT") return true;
  // The INSERT of a trigger definition (BEFORE INSERT ON) has no INTO and stays a plain word.
  if (U == u"INSERT") return nextWord(after) == u"INTO";
  // Leaves out FOR UPDATE, FOR NO KEY UPDATE, ON UPDATE and the OR UPDATE of a trigger's event
  // list.
  if (U == u"UPDATE")
    return !(lastWord_ == u"FOR" || lastWord_ == u"KEY" || lastWord_ == u"ON" ||
             lastWord_ == u"OR");
  if (U == u"DELETE") return !(lastWord_ == u"ON" || lastWord_ == u"OR");
  // The FROM of IS DISTINCT FROM is part of a comparison.
  if (U == u"FROM")
    return free && (kind_ == Kind::Select || kind_ == Kind::Delete) && lastWord_ != u"DISTINCT";
  if (U == u"WHERE" || U == u"UNION") return free;
  if (U == u"GROUP" || U == u"ORDER")
    return free && kind_ == Kind::Select && nextWord(after) == u"BY";
  if (U == u"HAVING") return free && kind_ == Kind::Select;
  if (U == u"VALUES") return free && kind_ == Kind::Insert;
  if (U == u"SET") return free && kind_ == Kind::Update;
  if (U == u"FOR") return free && (kind_ == Kind::Select || kind_ == Kind::Update);
  // Only a JOIN still waiting for its condition makes ON a key word; the ON of CREATE INDEX does
  // not.
  if (U == u"ON") return free && joinAwaitsOn_ && clause_ == Clause::Tables;
  if (inJoinArea()) {
    const QString next = nextWord(after);
    if (U == u"JOIN") return true;
    if (U == u"LEFT" || U == u"RIGHT" || U == u"FULL") return next == u"JOIN" || next == u"OUTER";
    if (U == u"INNER" || U == u"CROSS" || U == u"OUTER") return next == u"JOIN";
    if (U == u"NATURAL")
      return next == u"JOIN" || next == u"LEFT" || next == u"RIGHT" || next == u"FULL" ||
             next == u"INNER";
  }
  return false;
}

// The next word (after white space) begins a line of its own: a statement key word, AND or OR
// when they begin condition lines, or the "(" of an INSERT column list.
bool Formatter::isClauseKeywordAt(int p) const {
  // Looks ahead for blanks and lineFeed without changing any state. Its answers have to agree with
  // what statementKeyword does with the same word, so a new key word or a changed condition must
  // be kept in step in both.
  const int q = skipWhite(p);
  if (q >= n_) return false;
  if (in_[q] == u'(') return clause_ == Clause::Columns && ownParenNext_;
  const QString U = wordAt(q);
  if (U.isEmpty()) return false;
  const int after = wordEnd(q);
  if (U == u"AND" || U == u"OR")
    return o_.AndPos == 0 && o_.ItemReturn == 0 && !afterBetween_ && !inParen() &&
           (U == u"AND" || kind_ == Kind::Select || kind_ == Kind::Update || kind_ == Kind::Delete);
  return keywordActs(U, after);
}

// Callers flush the pending text first, since it belongs on the line before the key word.
void Formatter::keywordLine(const QString& text) {
  startLine();
  indentText();
  raw(alignKeyword(text));
}

// The flush comes first because pending text belongs to the clause being left. A statement begun
// deeper than the current one saves that one in a frame; one at the same depth, such as the SELECT
// of INSERT INTO t SELECT, replaces it without a frame.
void Formatter::openStatement(Kind kind, Clause clause) {
  flushPending();
  if (inStatement() && depth_ > stmtDepth_) {
    frames_.push_back({kind_, clause_, stmtDepth_, ownParen_});
    stmtDepth_ = depth_;
  } else if (!inStatement()) {
    stmtDepth_ = depth_;
    // Remembers that this query stands in a FOR or WHILE header, where word has to end it at LOOP
    // instead of at a ";".
    headerStatement_ = forSeen_ || whileSeen_;
  }
  kind_ = kind;
  clause_ = clause;
  ownParen_ = ownParenNext_ = false;
  joinOnLine_ = joinAwaitsOn_ = joinCondition_ = afterBetween_ = false;
}

// Does not flush, so callers do that first or the text would be laid out without its clause.
// depth_ is left alone too; semicolon and dollar reset it themselves.
void Formatter::closeStatement() {
  kind_ = Kind::None;
  clause_ = Clause::None;
  frames_.clear();
  stmtDepth_ = 0;
  ownParen_ = ownParenNext_ = false;
  joinOnLine_ = joinAwaitsOn_ = joinCondition_ = afterBetween_ = false;
  headerStatement_ = false;
}

// In LEFT OUTER JOIN the first word begins the line and sets joinOnLine_, so the others are
// appended to it. Going back to Clause::Tables also ends the ON condition of the join before.
void Formatter::joinWord(const QString& w) {
  flushPending();
  clause_ = Clause::Tables;
  joinCondition_ = false;
  afterBetween_ = false;
  if (joinOnLine_) {
    put((tail() == u' ' ? QString() : QStringLiteral(" ")) + wordCase(w) + u' ');
  } else {
    keywordLine(wordCase(w));
  }
  joinOnLine_ = true;
}

bool Formatter::statementKeyword(const QString& U, const QString& w, int start) {
  // The AND of BETWEEN ... AND belongs to the range.
  if (U == u"BETWEEN" && inStatement()) {
    plainWord(w, start);
    afterBetween_ = true;
    return true;
  }
  // Takes one word only: in a BETWEEN 1 AND 5 AND b, the first AND stays in the range and the
  // second joins conditions.
  if ((U == u"AND" || U == u"OR") && afterBetween_) {
    afterBetween_ = false;
    plainWord(w, start);
    return true;
  }
  // An OR elsewhere, as in CREATE OR REPLACE, is left to plainWord.
  if (U == u"AND" ||
      (U == u"OR" && (kind_ == Kind::Select || kind_ == Kind::Update || kind_ == Kind::Delete))) {
    // In IF a AND b THEN no WHERE is open, so one is assumed from here on. kind_ stays None, which
    // is why blockWord still sees the THEN and can end the condition.
    if (clause_ != Clause::Where && clause_ != Clause::Having) {
      flushPending();
      if (!inStatement()) stmtDepth_ = depth_;
      clause_ = Clause::Where;
    }
    andOr(w, start);
    return true;
  }
  if (!keywordActs(U, pos_)) return false;

  // A second word read with the key word: INSERT INTO, GROUP BY, ORDER BY.
  auto takeNext = [&]() {
    // keywordActs has already made sure of the second word. Moving pos_ past it keeps Run from
    // reading it again.
    const int q = skipWhite(pos_);
    const int e = wordEnd(q);
    pos_ = e;
    lastEnd_ = e;
    return wordCase(in_.mid(q, e - q));
  };

  if (U == u"SELECT") {
    openStatement(Kind::Select, Clause::Select);
    // At the very beginning of the output there is no earlier line to end.
    if (!out_.isEmpty() || owed_) startLine();
    if (!indentWritten_) indentText();
    raw(alignKeyword(wordCase(w)));
    return true;
  }
  if (U == u"INSERT") {
    openStatement(Kind::Insert, Clause::Columns);
    // Has to follow openStatement, which clears the flag. The table name comes before the
    // parenthesis under the same Columns clause.
    ownParenNext_ = true;
    const QString text = wordCase(w) + u' ' + takeNext();
    if (!out_.isEmpty() || owed_) startLine();
    if (!indentWritten_) indentText();
    raw(alignKeyword(text));
    return true;
  }
  if (U == u"UPDATE" || U == u"DELETE") {
    openStatement(U == u"UPDATE" ? Kind::Update : Kind::Delete, Clause::Tables);
    keywordLine(wordCase(w));
    return true;
  }
  flushPending();
  if (U == u"FROM") {
    clause_ = Clause::Tables;
    joinAwaitsOn_ = joinCondition_ = false;
    keywordLine(wordCase(w));
  } else if (U == u"WHERE") {
    if (!inStatement()) stmtDepth_ = depth_;
    clause_ = Clause::Where;
    afterBetween_ = joinAwaitsOn_ = joinCondition_ = false;
    keywordLine(wordCase(w));
  } else if (U == u"GROUP" || U == u"ORDER") {
    clause_ = U == u"GROUP" ? Clause::Group : Clause::Order;
    const QString text = wordCase(w) + u' ' + takeNext();
    keywordLine(text);
  } else if (U == u"HAVING") {
    clause_ = Clause::Having;
    afterBetween_ = false;
    keywordLine(wordCase(w));
  } else if (U == u"VALUES") {
    clause_ = Clause::Values;
    ownParenNext_ = true;
    keywordLine(wordCase(w));
  } else if (U == u"SET") {
    clause_ = Clause::Set;
    keywordLine(wordCase(w));
  } else if (U == u"UNION") {
    // ALL then follows as a plain list word, and the next SELECT opens at the same depth without a
    // frame.
    clause_ = Clause::Select;
    keywordLine(wordCase(w));
  } else if (U == u"FOR") {
    // The clause does not change; the UPDATE after it is held back by keywordActs and stays on
    // this line.
    keywordLine(wordCase(w));
  } else if (U == u"ON") {
    joinAwaitsOn_ = false;
    // Using Where gives the AND and OR of a join condition the same layout as those of a WHERE
    // clause.
    clause_ = Clause::Where;
    joinCondition_ = true;
    afterBetween_ = false;
    keywordLine(wordCase(w));
  } else {
    joinWord(w);
    if (U == u"JOIN") {
      joinAwaitsOn_ = true;
      // JOIN completes the phrase, so the next join begins a new line.
      joinOnLine_ = false;
    }
  }
  return true;
}

}  // namespace qoformat

QString FormatSQL(const QString& SQL, const TFormatOption& Options) {
  return qoformat::Formatter(SQL, Options).Run();
}

// The global options are read at each call, so a change to them applies from the next call on.
QString FormatSQL(const QString& SQL) {
  return FormatSQL(SQL, FormatOption);
}
