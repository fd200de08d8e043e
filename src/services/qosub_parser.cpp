#include "services/qosub_parser.h"

#include <utility>

// ---- TqoParseList -------------------------------------------------------------------------

void TqoParseList::checkIndex(int Index) const {
  if (Index < 0 || Index >= FCount) throw EListError(Index);
}

void TqoParseList::grow() {
  const int delta = FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
  auto bigger = std::make_unique<TqoParseItem[]>(static_cast<size_t>(FCapacity + delta));
  for (int i = 0; i < FCount; ++i) bigger[i] = std::move(FList[i]);
  FList = std::move(bigger);
  FCapacity += delta;
}

int TqoParseList::Add(const QString& AObjectName, const QString& AAlias) {
  Insert(FCount, AObjectName, AAlias);
  return FCount - 1;
}

void TqoParseList::Insert(int Index, const QString& AObjectName, const QString& AAlias) {
  // A position past the end would write outside the pairs; it is refused like a bad read.
  if (Index < 0 || Index > FCount) throw EListError(Index);
  if (FCount == FCapacity) grow();
  for (int i = FCount; i > Index; --i) FList[i] = std::move(FList[i - 1]);
  FList[Index] = TqoParseItem{AObjectName, AAlias};
  ++FCount;
}

void TqoParseList::Delete(int Index) {
  checkIndex(Index);
  for (int i = Index; i < FCount - 1; ++i) FList[i] = std::move(FList[i + 1]);
  --FCount;
  FList[FCount] = TqoParseItem{};
}

void TqoParseList::Clear() {
  FList.reset();
  FCount = 0;
  FCapacity = 0;
}

int TqoParseList::IndexOf(const QString& AObjectName, const QString& AAlias) const {
  for (int i = 0; i < FCount; ++i)
    if (FList[i].FObjectName == AObjectName && FList[i].FAlias == AAlias) return i;
  return -1;
}

QString TqoParseList::ObjectName(int Index) const {
  checkIndex(Index);
  return FList[Index].FObjectName;
}

void TqoParseList::SetObjectName(int Index, const QString& Value) {
  checkIndex(Index);
  FList[Index].FObjectName = Value;
}

QString TqoParseList::Alias(int Index) const {
  checkIndex(Index);
  return FList[Index].FAlias;
}

void TqoParseList::SetAlias(int Index, const QString& Value) {
  checkIndex(Index);
  FList[Index].FAlias = Value;
}

// ---- ParseStatement -----------------------------------------------------------------------

namespace {

bool IsWhite(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsWordChar(QChar c) {
  const char16_t u = c.unicode();
  return u == u'#' || u == u'$' || u == u'_' || (u >= u'0' && u <= u'9') ||
         (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u > 0x7F;
}

bool IsCompareChar(QChar c) {
  return c == u'!' || c == u'<' || c == u'=' || c == u'>';
}

QString UpperAscii(QStringView s) {
  QString r(s.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s[i].unicode();
    r[i] = (u >= u'a' && u <= u'z') ? QChar(u - 32) : s[i];
  }
  return r;
}

QString Trimmed(QStringView s) {
  qsizetype a = 0, b = s.size();
  while (a < b && IsWhite(s[a])) ++a;
  while (b > a && IsWhite(s[b - 1])) --b;
  return s.mid(a, b - a).toString();
}

enum class Clause { Select, Set, Columns, Values, Tables, Where, Group, Having, Order };
enum class Quote { None, Single, Double };

struct Lists {
  TqoParseList& select;
  TqoParseList& tables;
  TqoParseList& order;
  QStringList& where;
  QStringList& group;
  QStringList& having;
};

// One statement of the text, read from a start position to its end or to the beginning of the
// next statement (lenient mode). Positions are indexes into the whole text: P the character
// being examined, E where the current item began, F where its last word (its alias, or in the
// conditions the current word) began, M where the "=" of a SET item stands.
class Reader {
 public:
  Reader(const QString& sql, Lists& lists, const QString& errorText, QString& viewName)
      : s_(sql),
        n_(static_cast<int>(sql.size())),
        l_(lists),
        err_(errorText),
        strict_(!errorText.isEmpty()),
        viewName_(viewName) {}

  int Run(int begin);
  // After Run: a further statement begins at Position() and is to be read on.
  bool Continued() const { return cont_; }
  int Position() const { return P; }

 private:
  QChar at(int i) const { return i >= 0 && i < n_ ? s_[i] : QChar(); }
  QString text(int a, int b) const {
    return b < a ? QString() : Trimmed(QStringView(s_).mid(a, b - a + 1));
  }
  bool matchAt(int p, QLatin1StringView word) const {
    if (p + word.size() > n_) return false;
    return UpperAscii(QStringView(s_).mid(p, word.size())) == word;
  }
  [[noreturn]] void raise() const { throw ESQLParseError(err_); }

  void storePair(TqoParseList& list, QString N, QString A) const;
  static void storeWord(QStringList& list, const QString& w) {
    if (!w.isEmpty()) list << w;
  }
  void storeStandard(TqoParseList& list) const { storePair(list, text(E, F - 1), text(F, P - 1)); }
  void storeSet() const { storePair(l_.select, text(E, M - 1), text(M + 1, P - 1)); }
  // The word just read in a condition, into the list of the clause.
  void storeCondition(const QString& w) const {
    if (clause_ == Clause::Where)
      storeWord(l_.where, w);
    else if (clause_ == Clause::Having)
      storeWord(l_.having, w);
  }
  bool inCondition() const { return clause_ == Clause::Where || clause_ == Clause::Having; }
  // After a key word: the next item starts right behind it, so that a parenthesis written
  // against the key word ("ORDER BY(a)") stays part of the item.
  void reset() { E = F = M = P; }

  bool keywordRow(const QString& W);
  void endClause(bool forHaving);
  // Keeps the text of a clause that ends alike at the next clause and at the statement's end;
  // false for the others.
  bool storeClause();
  void quoteChar(QChar c);
  void openParen();
  void closeParen();
  bool compareRun();
  void comma();
  void finish();

  const QString& s_;
  const int n_;
  Lists& l_;
  const QString& err_;
  const bool strict_;
  QString& viewName_;

  TqoSQLType kind_ = sqltNone;
  Clause clause_ = Clause::Select;
  int P = 0, E = 0, F = 0, M = 0;
  int D = 0;
  Quote Q = Quote::None;
  bool leftRight_ = false, inner_ = false, outer_ = false, join_ = false;
  QStringList V;  // the values of the last parenthesised VALUES row
  bool cont_ = false;
};

void Reader::storePair(TqoParseList& list, QString N, QString A) const {
  if (clause_ == Clause::Tables && A.isEmpty()) {
    // "schema.t x" read as one text: the alias follows the first blank. A blank inside a
    // quoted name or inside parentheses belongs to the name.
    bool inQuotes = false;
    int depth = 0;
    for (qsizetype i = 0; i < N.size(); ++i) {
      const QChar c = N[i];
      if (c == u'"')
        inQuotes = !inQuotes;
      else if (!inQuotes && c == u'(')
        ++depth;
      else if (!inQuotes && c == u')')
        --depth;
      else if (!inQuotes && depth == 0 && c == u' ') {
        list.Add(N.left(i), N.mid(i + 1));
        return;
      }
    }
  }
  if (!N.isEmpty())
    list.Add(N, A);
  else if (!A.isEmpty())
    list.Add(A, QString());
}

int Reader::Run(int begin) {
  viewName_.clear();

  // The kind: the first of the statement words anywhere in the text.
  static const std::pair<QLatin1StringView, TqoSQLType> kinds[] = {
      {QLatin1StringView("SELECT"), sqltSelect},          {QLatin1StringView("INSERT"), sqltInsert},
      {QLatin1StringView("UPDATE"), sqltUpdate},          {QLatin1StringView("DELETE"), sqltDelete},
      {QLatin1StringView("CREATE VIEW"), sqltCreateView},
  };
  for (P = begin; P < n_ && kind_ == sqltNone; ++P) {
    for (const auto& [word, kind] : kinds) {
      if (!matchAt(P, word)) continue;
      kind_ = kind;
      clause_ = kind == sqltSelect ? Clause::Select : Clause::Tables;
      P += static_cast<int>(word.size());
      E = F = M = P;
      break;
    }
    if (kind_ != sqltNone) break;
  }
  if (kind_ == sqltNone) return sqltNone;

  while (P < n_) {
    const QChar c = s_[P];
    if (IsWhite(c)) {
      if (Q != Quote::None || (strict_ && D > 0)) {
        ++P;
        continue;
      }
      if (inCondition()) {
        storeCondition(text(F, P - 1));
        F = P;
      }
      while (P < n_ && IsWhite(s_[P])) ++P;
      if (P >= n_) break;
      int w = P;
      while (w < n_ && IsWordChar(s_[w])) ++w;
      if (keywordRow(UpperAscii(QStringView(s_).mid(P, w - P)))) break;
      continue;  // the character at P is examined next
    }
    if ((c == u'\'' && Q != Quote::Double) || (c == u'"' && Q != Quote::Single)) {
      quoteChar(c);
      continue;
    }
    if (Q == Quote::None) {
      if (c == u'(') {
        openParen();
      } else if (c == u')') {
        closeParen();
      } else if (IsCompareChar(c) && (D == 0 || !strict_)) {
        if (compareRun()) continue;
      } else if (c == u',' &&
                 (D == 0 || !strict_ ||
                  (D == 1 && (clause_ == Clause::Columns || clause_ == Clause::Values)))) {
        comma();
      }
    }
    ++P;
  }
  finish();
  return kind_;
}

// The rows of key words and markers that may follow whitespace. True when the scan ends here.
bool Reader::keywordRow(const QString& W) {
  const QChar c = s_[P];
  auto moved = [&](int length) {
    P += length;
    reset();
    return false;
  };
  if (W == u"FROM") {
    if (F == E) F = P;
    if (clause_ == Clause::Select) storeStandard(l_.select);
    clause_ = Clause::Tables;
    return moved(4);
  }
  if (clause_ == Clause::Tables) {
    if (W == u"LEFT" || W == u"RIGHT") {
      storeStandard(l_.tables);
      leftRight_ = true;
      return moved(static_cast<int>(W.size()));
    }
    if (W == u"INNER" || W == u"OUTER") {
      if (!leftRight_) storeStandard(l_.tables);
      (W == u"INNER" ? inner_ : outer_) = true;
      return moved(5);
    }
    if (W == u"JOIN") {
      if (!leftRight_ && !inner_ && !outer_) storeStandard(l_.tables);
      join_ = true;
      return moved(4);
    }
    if (W == u"ON" && join_) {
      storeStandard(l_.tables);
      clause_ = Clause::Where;
      leftRight_ = inner_ = outer_ = join_ = false;
      return moved(2);
    }
  }
  if (W == u"WHERE" || W == u"GROUP" || W == u"ORDER") {
    endClause(false);
    clause_ = W == u"WHERE" ? Clause::Where : W == u"GROUP" ? Clause::Group : Clause::Order;
    return moved(5);
  }
  if (W == u"HAVING") {
    endClause(true);
    clause_ = Clause::Having;
    return moved(6);
  }
  if (W == u"SET" && kind_ == sqltUpdate) {
    if (F == E) F = P;
    if (clause_ == Clause::Tables) storeStandard(l_.tables);
    clause_ = Clause::Set;
    return moved(3);
  }
  if (W == u"INTO") return moved(4);
  if (c == u'(' && kind_ == sqltInsert && clause_ == Clause::Tables) {
    storeStandard(l_.tables);
    clause_ = Clause::Columns;
    E = M = P + 1;
    return false;
  }
  if (W == u"VALUES" && kind_ == sqltInsert) {
    if (clause_ == Clause::Tables) storeStandard(l_.tables);
    clause_ = Clause::Values;
    return moved(6);
  }
  // The view's name ends at the first AS; a later AS (a column alias, a table alias) is read
  // as in any other statement.
  if (W == u"AS" && kind_ == sqltCreateView && clause_ == Clause::Tables && viewName_.isEmpty()) {
    if (F == E) F = P;
    viewName_ = text(F, P - 1);
    return moved(2);
  }
  if (W == u"SELECT" && kind_ == sqltCreateView && !viewName_.isEmpty()) {
    clause_ = Clause::Select;
    return moved(6);
  }
  if (W == u"BY") return moved(2);
  if (W == u"UNION" || W == u"FOR") raise();
  if (W == u"SELECT" || W == u"INSERT" || W == u"UPDATE" || W == u"DELETE") {
    if (strict_) return false;
    cont_ = true;
    return true;
  }
  // A ";" standing apart ends the statement for the strict reader.
  if (c == u';' && (at(P - 1) == u'\n' || at(P - 1) == u' ') &&
      (at(P + 1) == u'\r' || at(P + 1) == u'\n' || at(P + 1) == u' ')) {
    return strict_;
  }
  F = P;
  return false;
}

bool Reader::storeClause() {
  switch (clause_) {
    case Clause::Set:
      storeSet();
      return true;
    case Clause::Tables:
      storeStandard(l_.tables);
      return true;
    case Clause::Where:
      storeWord(l_.where, text(F, P - 1));
      return true;
    case Clause::Group:
      storeWord(l_.group, text(E, P - 1));
      return true;
    case Clause::Having:
      storeWord(l_.having, text(F, P - 1));
      return true;
    default:
      return false;
  }
}

void Reader::endClause(bool forHaving) {
  if (F == E) F = P;
  if (storeClause()) return;
  switch (clause_) {
    case Clause::Select:
      raise();
    case Clause::Order:
      if (forHaving) raise();
      storeStandard(l_.order);
      break;
    default:  // columns and values are kept as they are read
      break;
  }
}

void Reader::quoteChar(QChar c) {
  if (Q == Quote::None) {
    if (D == 0 && inCondition()) {
      storeCondition(text(F, P - 1));
      F = P;
    }
    Q = c == u'\'' ? Quote::Single : Quote::Double;
    ++P;
    return;
  }
  // A doubled quote stands for the quote itself and leaves the literal open.
  if (at(P + 1) == c) {
    P += 2;
    return;
  }
  if (D == 0 && inCondition()) {
    storeCondition(text(F, P));
    F = P + 1;
  }
  Q = Quote::None;
  ++P;
}

void Reader::openParen() {
  if (D == 0) {
    if (kind_ == sqltInsert && clause_ == Clause::Tables) {
      if (F == E) F = P;
      storeStandard(l_.tables);
      clause_ = Clause::Columns;
      E = M = P + 1;
    }
    if (clause_ == Clause::Values) {
      V.clear();
      E = M = P + 1;
    }
    if (inCondition()) storeCondition(text(F, P - 1));
    F = P;
  }
  ++D;
}

void Reader::closeParen() {
  if (--D < 0) raise();
  if (D != 0) return;
  if (inCondition()) storeCondition(text(F, P));
  if (clause_ == Clause::Columns) {
    storePair(l_.select, text(E, P - 1), QString());
    clause_ = Clause::Values;
    E = P + 1;
  } else if (clause_ == Clause::Values) {
    storeWord(V, text(E, P - 1));
    E = P + 1;
  }
  F = P + 1;
}

// "!", "<", "=" and ">": in a condition a run of them is one word; elsewhere an "=" marks the
// end of a SET item's column. True when the scan is to go on at P.
bool Reader::compareRun() {
  if (clause_ == Clause::Where) {
    storeWord(l_.where, text(F, P - 1));
    int r = P;
    while (r < n_ && IsCompareChar(s_[r])) ++r;
    l_.where << s_.mid(P, r - P);
    F = P = r;
    return true;
  }
  if (s_[P] == u'=' && E == M) M = P;
  return false;
}

void Reader::comma() {
  if (F == E) F = P;
  switch (clause_) {
    case Clause::Select:
      storeStandard(l_.select);
      break;
    case Clause::Set:
      storeSet();
      break;
    case Clause::Columns:
      storePair(l_.select, text(E, P - 1), QString());
      break;
    case Clause::Values:
      storeWord(V, text(E, P - 1));
      break;
    case Clause::Tables:
      storeStandard(l_.tables);
      break;
    case Clause::Where:
    case Clause::Having:
      raise();
    case Clause::Group:
      storeWord(l_.group, text(E, P - 1));
      break;
    case Clause::Order:
      storeStandard(l_.order);
      break;
  }
  E = F = M = P + 1;
}

void Reader::finish() {
  if (!text(E, P - 1).isEmpty()) {
    if (F == E) F = P;
    if (!storeClause()) {
      if (clause_ == Clause::Select) storeStandard(l_.select);
      if (clause_ == Clause::Order) storeStandard(l_.order);
    }
  }
  if (Q != Quote::None) raise();
  if (strict_ && D > 0) raise();
  if (kind_ == sqltInsert) {
    if (l_.select.Count() == 0) {
      for (const QString& v : V) l_.select.Add(QString(), v);
    } else {
      if (V.size() != l_.select.Count()) raise();
      for (int i = 0; i < l_.select.Count(); ++i) l_.select.SetAlias(i, V[i]);
    }
  }
}

}  // namespace

int ParseStatement(const QString& SQL, TqoParseList& SelectItems, TqoParseList& Tables,
                   TqoParseList& OrderItems, QStringList& WhereItems, QStringList& GroupItems,
                   QStringList& HavingItems, const QString& ErrorText, QString& ViewName) {
  Lists lists{SelectItems, Tables, OrderItems, WhereItems, GroupItems, HavingItems};
  // A further statement in the lenient mode is read on with the same lists; only the first
  // statement's kind is returned. A loop rather than a nested call, so that a long script
  // costs neither stack nor copies of its rest.
  int result = -1;
  int begin = 0;
  for (;;) {
    Reader reader(SQL, lists, ErrorText, ViewName);
    const int kind = reader.Run(begin);
    if (result < 0) result = kind;
    if (!reader.Continued()) break;
    begin = reader.Position();
  }
  return result;
}
