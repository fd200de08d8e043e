#pragma once

// A small reader of one SQL statement. It tells the kind of the statement and cuts it into the
// lists that the query builder, the index adviser and the code assist show: select items with
// their aliases, tables with their aliases, the words of the conditions, grouping, HAVING and
// ordering items, and the name of a view. It is not a grammar of SQL: it knows a fixed set of
// words and characters and carries everything else along as text.

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

#include <memory>

enum TqoSQLType {
  sqltNone = 0,
  sqltSelect = 1,
  sqltInsert = 2,
  sqltUpdate = 3,
  sqltDelete = 4,
  sqltCreateView = 5,
};

// The statement could not be read. The message is the error text the caller handed to
// ParseStatement (empty in the lenient mode).
class ESQLParseError : public Exception {
 public:
  using Exception::Exception;
};

struct TqoParseItem {
  QString FObjectName;
  QString FAlias;
};

// Pairs of a name (or expression) and its alias. The storage grows in steps (4 while it holds
// at most 8 pairs, 16 up to 64, a quarter beyond) and is kept when pairs are deleted; Clear
// releases it.
class TqoParseList {
 public:
  TqoParseList() = default;
  ~TqoParseList() { Clear(); }
  TqoParseList(const TqoParseList&) = delete;
  TqoParseList& operator=(const TqoParseList&) = delete;

  // Appends a pair and returns its index.
  int Add(const QString& AObjectName, const QString& AAlias);
  // The pair takes place Index (0..Count); the later pairs move up one.
  void Insert(int Index, const QString& AObjectName, const QString& AAlias);
  // Removes the pair at Index; the later pairs move down one.
  void Delete(int Index);
  void Clear();
  // The first index whose two texts equal the arguments exactly; -1 when there is none.
  int IndexOf(const QString& AObjectName, const QString& AAlias) const;

  QString ObjectName(int Index) const;
  void SetObjectName(int Index, const QString& Value);
  QString Alias(int Index) const;
  void SetAlias(int Index, const QString& Value);

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }

 private:
  void checkIndex(int Index) const;
  void grow();

  std::unique_ptr<TqoParseItem[]> FList;
  int FCount = 0;
  int FCapacity = 0;
};

// Reads one statement and appends what it finds to the six lists (which it never clears);
// returns the statement kind as a TqoSQLType ordinal and sets ViewName for CREATE VIEW.
//
// A non-empty ErrorText makes the reader strict: it rejects what a caller cannot show (UNION,
// FOR, a comma inside a condition, unbalanced parentheses or quotes, an INSERT whose columns
// and values differ in number) by raising ESQLParseError with ErrorText, and it reads the
// inside of parentheses as one whole. An empty ErrorText makes it lenient: it also looks
// inside parentheses, follows a further statement that begins after a blank, and tolerates an
// open parenthesis; callers then ignore the exception and use what the lists hold. What was
// appended before a raise stays in the lists.
int ParseStatement(const QString& SQL, TqoParseList& SelectItems, TqoParseList& Tables,
                   TqoParseList& OrderItems, QStringList& WhereItems, QStringList& GroupItems,
                   QStringList& HavingItems, const QString& ErrorText, QString& ViewName);

// ---- Statements of a script ----
// A ";" ends a statement only outside quoted texts ('...', E'...' with its backslash escapes),
// quoted names, dollar-quoted texts ($$...$$, $tag$...$tag$) and comments ("--" to the end of
// the line, nested "/* */").

// The index after the quoted text, quoted name, dollar-quoted text or comment that begins at
// Index; Index itself when none begins there.
qsizetype SkipQuotedOrComment(const QString& SQL, qsizetype Index);
// The index of the first ";" at or after From that ends a statement; -1 when there is none.
qsizetype StatementTerminator(const QString& SQL, qsizetype From = 0);
// The first statement of a script, without the ";" that ends it and without what follows;
// statements that hold nothing but blanks are passed over. The whole text when no ";" ends it.
QString FirstStatement(const QString& SQL);
// The text holds a "--" comment outside quoted texts and other comments, so text appended to
// its last line may be part of that comment.
bool HasLineComment(const QString& SQL);
