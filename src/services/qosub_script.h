#pragma once

#include <QStringList>

// Cleans a statement copied from an editor before the statement parser reads it: drops empty
// and REM/REMARK lines at both ends, trims every line, removes "--" comments and "/*" ... "*/"
// comments outside quoted text, and with StopAtSemicolon cuts the text before the first ";"
// outside quotes and comments (the lines after it are deleted). Empty lines in the middle stay.
void StripScriptComments(QStringList& Lines, bool StopAtSemicolon);

namespace services {

// Follows a script line by line and tells the lines that end a statement: a line whose text
// without outer blanks, tabs and line breaks is ";" ends the statement before it, unless it stands
// inside a text that an earlier line opened and has not closed (a string literal, also E'...' with
// its backslash escapes, a quoted identifier, a dollar-quoted body or a block comment). A function
// body or a comment that holds such a line then stays one statement, while every script whose ";"
// lines stand between statements is cut exactly as before.
class TScriptSplitter {
 public:
  // True when Line ends the statement; otherwise Line belongs to it and the quotes and
  // comments it opens or closes are followed.
  bool IsSeparator(const QString& Line);
  // Inside an open text after the lines read so far.
  bool InText() const { return state_ != TState::Plain; }

 private:
  enum class TState { Plain, Literal, EscapeLiteral, Identifier, Dollar, Comment };
  void Follow(const QString& Line);

  TState state_ = TState::Plain;
  QString tag_;    // the closing "$tag$" of a dollar-quoted body
  int depth_ = 0;  // nesting of block comments
};

}  // namespace services
using services::TScriptSplitter;
