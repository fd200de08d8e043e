// The query builder's reading of ANSI joins: "FROM a LEFT OUTER JOIN b ON a.id = b.aid" becomes a
// plain FROM list for the statement reader and, beside it, the joins with their kind and ON text.
#include "sqltools/qosqlbld.h"

namespace {

struct TWord {
  int Start = 0;
  int End = 0;   // one past the last character
  QString Text;  // upper-cased; "," for a comma
};

bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The words and commas of S outside quotes and parentheses, from From to To.
QList<TWord> TopLevelWords(const QString& S, int From, int To) {
  QList<TWord> words;
  int depth = 0;
  for (int i = From; i < To;) {
    const QChar c = S.at(i);
    if (c == u'\'' || c == u'"') {
      // A doubled quote stays inside the literal or name.
      int j = i + 1;
      while (j < To) {
        if (S.at(j) == c) {
          if (j + 1 < To && S.at(j + 1) == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j + 1;
      continue;
    }
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (depth == 0 && c == u',') {
      words.append({i, i + 1, QStringLiteral(",")});
    } else if (depth == 0 && c == u';') {
      words.append({i, i + 1, QStringLiteral(";")});
    } else if (depth == 0 && IsWordChar(c) && (i == From || !IsWordChar(S.at(i - 1)))) {
      int j = i;
      while (j < To && IsWordChar(S.at(j))) ++j;
      words.append({i, j, S.mid(i, j - i).toUpper()});
      i = j;
      continue;
    }
    ++i;
  }
  return words;
}

bool IsOneOfWords(const QString& W, std::initializer_list<const char*> List) {
  for (const char* item : List)
    if (W == QLatin1String(item)) return true;
  return false;
}

}  // namespace

TAnsiFrom SplitAnsiJoins(const QString& SQL) {
  // A FROM clause with joins this reading cannot turn into a list: the text stays as it is.
  const TAnsiFrom refused{SQL, true, true, {}};
  TAnsiFrom result;
  result.Text = SQL;
  const QList<TWord> words = TopLevelWords(SQL, 0, int(SQL.size()));
  if (words.isEmpty() || !IsOneOfWords(words.first().Text, {"SELECT", "CREATE"})) return result;
  int from = -1;
  for (int i = 0; i < words.size() && from < 0; ++i)
    if (words.at(i).Text == u"FROM") from = i;
  if (from < 0) return result;
  int end = from + 1;
  while (end < words.size() &&
         !IsOneOfWords(words.at(end).Text,
                       {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "OFFSET", "UNION",
                        "INTERSECT", "EXCEPT", "FOR", "WINDOW", "FETCH", ";"}))
    ++end;
  const int segmentStart = words.at(from).End;
  const int segmentEnd = end < words.size() ? words.at(end).Start : int(SQL.size());
  bool anyJoin = false;
  for (int i = from + 1; i < end; ++i) anyJoin = anyJoin || words.at(i).Text == u"JOIN";
  if (!anyJoin) return result;
  result.Found = true;

  // The pieces of the FROM list: table references, and the joins between them.
  const auto text = [&](int Start, int End) { return SQL.mid(Start, End - Start).trimmed(); };
  QStringList references;
  int pieceStart = segmentStart;
  TAnsiJoin* open = nullptr;  // the join whose table or ON text is being read
  enum class Reading { Table, On } reading = Reading::Table;
  const auto closePiece = [&](int At) {
    const QString piece = text(pieceStart, At);
    if (reading == Reading::Table) {
      if (piece.isEmpty()) return false;
      references << piece;
      if (open) open->Table = piece;
    } else if (open) {
      open->Condition = piece;
    }
    return true;
  };
  for (int i = from + 1; i < end; ++i) {
    const QString& w = words.at(i).Text;
    if (w == u",") {
      if (open && (reading == Reading::Table && open->Kind != u"CROSS")) return refused;
      if (!closePiece(words.at(i).Start)) return refused;
      open = nullptr;
      reading = Reading::Table;
      pieceStart = words.at(i).End;
      continue;
    }
    if (IsOneOfWords(w, {"NATURAL", "USING", "FULL"})) return refused;
    if (IsOneOfWords(w, {"INNER", "LEFT", "RIGHT", "CROSS", "JOIN"})) {
      // The join's words: [INNER | LEFT [OUTER] | RIGHT [OUTER] | CROSS] JOIN.
      QString kind = QStringLiteral("INNER");
      int k = i;
      if (w != u"JOIN") {
        kind = w;
        ++k;
        if (k < end && words.at(k).Text == u"OUTER") {
          if (kind != u"LEFT" && kind != u"RIGHT") return refused;
          ++k;
        }
      }
      if (k >= end || words.at(k).Text != u"JOIN") return refused;
      if (open && reading == Reading::Table && open->Kind != u"CROSS") return refused;
      if (!closePiece(words.at(i).Start)) return refused;
      result.Joins.append({kind, QString(), QString()});
      open = &result.Joins.last();
      reading = Reading::Table;
      pieceStart = words.at(k).End;
      i = k;
      continue;
    }
    if (w == u"ON") {
      if (!open || reading != Reading::Table || open->Kind == u"CROSS") return refused;
      if (!closePiece(words.at(i).Start)) return refused;
      reading = Reading::On;
      pieceStart = words.at(i).End;
    }
  }
  if (open && reading == Reading::Table && open->Kind != u"CROSS") return refused;
  if (!closePiece(segmentEnd)) return refused;
  for (const TAnsiJoin& join : std::as_const(result.Joins))
    if (join.Kind != u"CROSS" && join.Condition.isEmpty()) return refused;
  result.Text = SQL.left(segmentStart) + u' ' + references.join(QLatin1String(", ")) + u' ' +
                SQL.mid(segmentEnd);
  return result;
}
