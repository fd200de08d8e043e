// The query builder: the statement of the design written into the editor, and a statement read
// back from the editor into boxes, join lines and grid rows.
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "platform/exceptions.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_format.h"
#include "services/qosub_quote.h"
#include "services/qosub_script.h"
#include "sqltools/qosqlbld.h"
#include "workspace/waitcursor.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kCannotShow = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");
const QString kAscending = QStringLiteral("昇順");
const QString kDescending = QStringLiteral("降順");
const QString kGroupBy = QStringLiteral("GROUP BY");
const QString kHaving = QStringLiteral("HAVING");

// Only these operators can turn a WHERE comparison into a join line. PlaceWhere and PlaceHaving
// also extend this list with IS, IN, LIKE and BETWEEN to decide which conditions they can split.
const QStringList kJoinOperators = {QStringLiteral("="), QStringLiteral(">"),  QStringLiteral(">="),
                                    QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("!="),
                                    QStringLiteral("<>")};

// The blanks around each operator are part of the result, because JoinCondition puts the two
// column references directly against it.
QString ConnectOperator(TqoSQLBuildConnectType Type) {
  switch (Type) {
    case ctEQ:
      return QStringLiteral(" = ");
    case ctGT:
      return QStringLiteral(" > ");
    case ctGE:
      return QStringLiteral(" >= ");
    case ctLT:
      return QStringLiteral(" < ");
    case ctLE:
      return QStringLiteral(" <= ");
    case ctNE:
      return QStringLiteral(" != ");
  }
  return QStringLiteral(" = ");
}

// The way back from ConnectOperator. Both "!=" and "<>" give ctNE, so a join typed with "<>" is
// written again as "!=". Text outside the list falls to ctEQ, which is why PlaceWhere checks
// kJoinOperators first.
TqoSQLBuildConnectType ConnectTypeOf(const QString& Op) {
  if (Op == u">") return ctGT;
  if (Op == u">=") return ctGE;
  if (Op == u"<") return ctLT;
  if (Op == u"<=") return ctLE;
  if (Op == u"!=" || Op == u"<>") return ctNE;
  return ctEQ;
}

// Looks at the first and last character only, so the name has to come without surrounding blanks.
bool IsInlineView(const QString& Name) {
  return Name.startsWith(u'(') && Name.endsWith(u')');
}

// CR LF become blanks; the text is trimmed.
QString OneLine(QString S) {
  S.replace(QLatin1String("\r\n"), QLatin1String(" "));
  return TrimBlanks(S);
}

// A condition that holds OR outside parentheses and quotes, written beside other conditions
// joined by AND, would bind differently than it did in the text it came from: it is enclosed
// in parentheses.
bool HasTopLevelOr(const QString& S) {
  int depth = 0;
  // A null quote means the scan is outside quotes. A doubled quote closes and at once reopens the
  // literal, so 'it''s' needs no case of its own.
  QChar quote;
  for (int i = 0; i < S.size(); ++i) {
    const QChar c = S.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (depth == 0 && (c == u'o' || c == u'O') && i + 1 < S.size() &&
               (S.at(i + 1) == u'r' || S.at(i + 1) == u'R')) {
      // The neighbours are checked so that the letters inside a name such as COLOR or ORDER_ID do
      // not count as an OR.
      const bool startsWord = i == 0 || !(S.at(i - 1).isLetterOrNumber() || S.at(i - 1) == u'_');
      const bool endsWord =
          i + 2 >= S.size() || !(S.at(i + 2).isLetterOrNumber() || S.at(i + 2) == u'_');
      if (startsWord && endsWord) return true;
    }
  }
  return false;
}

// Count is the number of conditions the clause will join by AND. With Count 2, "a = 1 OR b = 2"
// becomes "(a = 1 OR b = 2)"; with Count 1 nothing stands beside it and it stays as it is.
QString Condition(const QString& Text, int Count) {
  return Count > 1 && HasTopLevelOr(Text) ? u'(' + Text + u')' : Text;
}

// Drops the last N characters of the last line.
void CutLast(QStringList& Lines, int N) {
  // MakeSQLLines ends every item with its separator and then removes the last one here: 1
  // character for a comma, 5 for " AND ".
  if (!Lines.isEmpty()) Lines.last().chop(N);
}

// A table name as the parser gives it can carry the AS of "t AS x".
QString WithoutAs(QString Name) {
  Name = TrimBlanks(Name);
  if (Name.size() > 3 && Name.right(3).compare(QLatin1String(" AS"), Qt::CaseInsensitive) == 0)
    Name = TrimBlanks(Name.left(Name.size() - 3));
  return Name;
}

// Walks S outside quotes and parentheses; Visit(i) returns false to stop.
template <class F>
void ForTopLevel(const QString& S, F Visit) {
  // Visit gets every character at depth 0 except quotes and parentheses, blanks and the middle of
  // words included. A visitor looking for a word must therefore test its boundaries, as IsWordAt
  // does.
  int depth = 0;
  QChar quote;
  for (int i = 0; i < S.size(); ++i) {
    const QChar c = S.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"')
      quote = c;
    else if (c == u'(')
      ++depth;
    else if (c == u')')
      --depth;
    else if (depth == 0 && !Visit(i))
      return;
  }
}

// Positions before the start or past the end count as boundaries, so a word at either end of S is
// found.
bool IsWordAt(const QString& S, int I, QLatin1String Word) {
  const auto wordChar = [&](int k) {
    return k >= 0 && k < S.size() && (S.at(k).isLetterOrNumber() || S.at(k) == u'_');
  };
  return S.mid(I, Word.size()).compare(Word, Qt::CaseInsensitive) == 0 && !wordChar(I - 1) &&
         !wordChar(I + int(Word.size()));
}

// An ON condition in its parts joined by AND (the AND of a BETWEEN stays inside its part),
// without parentheses around the whole.
QStringList ConditionParts(QString S) {
  S = S.trimmed();
  while (S.startsWith(u'(') && S.endsWith(u')')) {
    bool whole = true;
    int depth = 0;
    // The outer pair encloses the whole only if the depth stays above 0 up to the last character.
    // In "(a = 1) AND (b = 2)" it falls to 0 after the first part, so nothing is stripped; "((a =
    // 1))" is stripped twice.
    for (int i = 0; i < S.size() - 1 && whole; ++i) {
      if (S.at(i) == u'(') ++depth;
      if (S.at(i) == u')') --depth;
      whole = depth > 0;
    }
    if (!whole) break;
    S = S.mid(1, S.size() - 2).trimmed();
  }
  QStringList parts;
  int start = 0;
  // Set by BETWEEN and cleared by the next AND, which belongs to it. "x BETWEEN 1 AND 5 AND y = 2"
  // gives "x BETWEEN 1 AND 5" and "y = 2".
  bool between = false;
  ForTopLevel(S, [&](int i) {
    if (IsWordAt(S, i, QLatin1String("BETWEEN"))) between = true;
    if (IsWordAt(S, i, QLatin1String("AND"))) {
      if (between) {
        between = false;
      } else {
        parts << S.mid(start, i - start).trimmed();
        start = i + 3;
      }
    }
    return true;
  });
  parts << S.mid(start).trimmed();
  // Empty parts are dropped, so a blank condition gives an empty list and the caller's loop does
  // nothing.
  parts.removeAll(QString());
  return parts;
}

// "L op R" with op one of the join comparisons, found outside quotes and parentheses.
bool SplitComparison(const QString& S, QString& Left, QString& Op, QString& Right) {
  // Only the first comparison splits the text: "a.id<=b.id" stops at position 4 with "a.id", "<="
  // and "b.id". The outputs may have been changed even when the result is false, so they count
  // only on true.
  int at = -1;
  ForTopLevel(S, [&](int i) {
    const QChar c = S.at(i);
    if (c != u'=' && c != u'<' && c != u'>' && c != u'!') return true;
    const QString two = S.mid(i, 2);
    // The two-character operators are tried first; otherwise "<=" would be taken as "<" and leave
    // "= b.id" on the right.
    Op = two == u"<>" || two == u"!=" || two == u">=" || two == u"<=" ? two : QString(c);
    if (Op == u"!") return true;
    at = i;
    return false;
  });
  if (at < 0) return false;
  Left = S.left(at).trimmed();
  Right = S.mid(at + Op.size()).trimmed();
  return !Left.isEmpty() && !Right.isEmpty();
}

// The last part of a dotted name, without its quotes.
QString LastNamePart(const QString& S) {
  // Dots inside quotes belong to the name: "S"."a.b" gives a.b. Without a dot the index stays -1
  // and the whole text is taken from position 0.
  int dot = -1;
  bool quoted = false;
  for (int i = 0; i < S.size(); ++i) {
    if (S.at(i) == u'"') quoted = !quoted;
    if (S.at(i) == u'.' && !quoted) dot = i;
  }
  return UnquoteIdentifier(S.mid(dot + 1).trimmed());
}

// The name by which a joined table's columns are referred to: its alias, else its name.
QString ReferenceName(const QString& Table) {
  // The text is split at blanks outside quotes: "S.T AS x" and "S.T x" both give x, while "S.T"
  // alone gives T. PlaceAnsiJoin compares the result with the qualifiers in the ON text.
  QStringList words;
  QString word;
  bool quoted = false;
  for (const QChar c : Table) {
    if (c == u'"') quoted = !quoted;
    if (c.isSpace() && !quoted) {
      if (!word.isEmpty()) words << word;
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) words << word;
  if (words.size() >= 3 && words.at(1).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
    return UnquoteIdentifier(words.at(2));
  if (words.size() >= 2) return UnquoteIdentifier(words.at(1));
  return words.isEmpty() ? QString() : LastNamePart(words.first());
}

// The table part of a column reference ("b" of "b.aid"), empty without one.
QString Qualifier(const QString& Operand) {
  // Everything before the last unquoted dot is reduced to its own last part, so "s.b.aid" gives
  // "b" and a schema does not disturb the comparison with an alias.
  int dot = -1;
  bool quoted = false;
  for (int i = 0; i < Operand.size(); ++i) {
    if (Operand.at(i) == u'"') quoted = !quoted;
    if (Operand.at(i) == u'.' && !quoted) dot = i;
  }
  return dot < 0 ? QString() : LastNamePart(Operand.left(dot));
}

}  // namespace

// A name without a leading quote comes back unchanged, its case included. Otherwise the outer
// quotes go and doubled inner ones become single: "a""b" gives a"b. A missing closing quote is
// tolerated.
QString UnquoteIdentifier(const QString& S) {
  if (!S.startsWith(u'"')) return S;
  QString inner = S.mid(1);
  if (inner.endsWith(u'"')) inner.chop(1);
  return inner.replace(QLatin1String("\"\""), QLatin1String("\""));
}

// ---- generation ----

QString TqoSQLDesigner::BoxReference(const TqoSQLBuildTable* Box) const {
  // An inline view is its own text, so it gets neither schema nor quotes. The alias is written
  // only when it says something new; one that equals the table name, with or without its quotes,
  // is left out.
  const QString name = Box->TableName();
  QString reference = IsInlineView(name) ? name : Box->GetSchema() + QuoteObjectName(name);
  const QString alias = Box->Alias();
  if (!alias.isEmpty() && alias != name && UnquoteIdentifier(alias) != name)
    reference += u' ' + alias;
  return reference;
}

// The from-column always stands on the left. PlaceWhere makes the from-table out of the left
// operand, so a ">" or "<" keeps its direction on the way to the design and back.
static QString JoinCondition(const TqoSQLBuildConnect* Join) {
  return Join->FromTable()->GetRefName() + QuoteObjectName(Join->FromColumn) +
         ConnectOperator(Join->ConnectType) + Join->ToTable()->GetRefName() +
         QuoteObjectName(Join->ToColumn);
}

// Each box appears in exactly one item. Boxes linked by outer lines share an item, as in "A LEFT
// OUTER JOIN B ON ... LEFT OUTER JOIN C ON ..."; a box without outer lines is an item by itself.
// Inner lines are left to the WHERE clause that MakeSQLLines writes.
QStringList TqoSQLDesigner::FromItems() const {
  QList<const TqoSQLBuildConnect*> outer;
  for (const TqoSQLBuildConnect* join : FConnects)
    if (join->JoinType != jtInner) outer << join;
  QList<const TqoSQLBuildTable*> placed;
  QStringList items;
  for (const TqoSQLBuildTable* first : FTables) {
    if (placed.contains(first)) continue;
    // The boxes tied to this one by outer join lines join it one by one, each with the
    // conditions of every outer line between it and the boxes before it.
    QList<const TqoSQLBuildTable*> chain{first};
    QString item = BoxReference(first);
    // After each added box the scan starts over, because lines passed earlier may now touch the
    // chain. It ends when a full pass adds nothing, and every round adds a box not yet in the
    // chain.
    for (bool grown = true; grown;) {
      grown = false;
      for (const TqoSQLBuildConnect* join : std::as_const(outer)) {
        const bool fromIn = chain.contains(join->FromTable());
        // A line with neither end in the chain has to wait. One with both ends in it is done: its
        // condition was written when its second box was added.
        if (fromIn == chain.contains(join->ToTable())) continue;
        const TqoSQLBuildTable* added = fromIn ? join->ToTable() : join->FromTable();
        // A left outer line keeps every row of its from-table, a right one of its to-table.
        const bool keepsChain = (join->JoinType == jtLeftOuter) == fromIn;
        // Several lines between the same tables, as for a key of two columns, must share one ON,
        // since the added table can be joined only once.
        QStringList conditions;
        for (const TqoSQLBuildConnect* other : std::as_const(outer))
          if ((other->FromTable() == added && chain.contains(other->ToTable())) ||
              (other->ToTable() == added && chain.contains(other->FromTable())))
            conditions << JoinCondition(other);
        // The side follows the written order, not the direction of the line. A left outer line
        // from B to A, reached with A already in the chain, is written "A RIGHT OUTER JOIN B" and
        // still keeps every row of B.
        item += (keepsChain ? QStringLiteral(" LEFT OUTER JOIN ")
                            : QStringLiteral(" RIGHT OUTER JOIN ")) +
                BoxReference(added) + QStringLiteral(" ON ") +
                conditions.join(QLatin1String(" AND "));
        chain << added;
        grown = true;
        break;
      }
    }
    placed += chain;
    items << item;
  }
  return items;
}

// Builds the clauses in the order SQL wants them, from boxes, join lines and grid rows. It is not
// a pure read: the ORDER BY step rewrites the sort cells of the grid, so a caller has to expect
// changed rows.
QStringList TqoSQLDesigner::MakeSQLLines() {
  QStringList lines;
  TqoStringGrid* grid = FGrid;
  // Without a grid this is 0, so none of the row loops runs and the lambdas below never touch the
  // null pointer.
  const int last = grid ? grid->RowCount() - 1 : 0;  // rows 1 .. last - 1 hold data
  auto cell = [grid](int c, int r) { return grid->Cells(c, r); };
  auto empty = [grid](int c, int r) { return grid->IsNull(c, r); };
  const bool select = FSQLType == sqltSelect || FSQLType == sqltCreateView;
  const bool hasBoxes = !FTables.isEmpty();

  if (FSQLType == sqltCreateView)
    lines << QStringLiteral("CREATE VIEW ") + QuoteTypedName(FViewName) + QStringLiteral(" AS ");

  if (select) {
    // Marks where this statement begins, after a CREATE VIEW line if there is one. A design
    // without boxes gets its SELECT only when the first shown row turns up, which allows a SELECT
    // without FROM.
    const int start = lines.size();
    if (hasBoxes) lines << QStringLiteral("SELECT");
    bool items = false;
    for (int r = 1; r < last; ++r) {
      if (empty(bcExpression, r) && empty(bcAlias, r)) continue;
      // A row that is not shown is left out of the select list only; its condition, grouping and
      // sorting are still read by the later loops.
      if (!grid->Checked(bcShow, r)) continue;
      if (lines.size() == start) lines << QStringLiteral("SELECT");
      const QString group = cell(bcGroup, r);
      // GROUP BY and HAVING in the group column name a clause, not a function, so the expression
      // stays bare. Other values wrap it: SUM with price gives "SUM(price)".
      QString item = empty(bcGroup, r) || group == kGroupBy || group == kHaving
                         ? cell(bcExpression, r)
                         : group + u'(' + cell(bcExpression, r) + u')';
      if (!empty(bcAlias, r)) item += u' ' + cell(bcAlias, r);
      lines << QStringLiteral("  ") + item + u',';
      items = true;
    }
    // With no shown row the last line is the keyword itself, and cutting it would take a letter
    // off SELECT.
    if (items) CutLast(lines, 1);
    if (hasBoxes) {
      lines << QStringLiteral("FROM");
      for (const QString& item : FromItems()) lines << QStringLiteral("  ") + item + u',';
      CutLast(lines, 1);
    }
  } else if (FSQLType == sqltInsert) {
    if (hasBoxes) lines << QStringLiteral("INSERT INTO ") + BoxReference(FTables.first());
    QString columns, values;
    bool anyColumn = false, anyValue = false;
    for (int r = 1; r < last; ++r) {
      // For INSERT and UPDATE the expression cell holds the column and the alias cell its new
      // value. A row without a value is skipped in both lists, which keeps columns and values
      // paired by position.
      if (empty(bcAlias, r)) continue;
      if (anyValue) {
        columns += QStringLiteral(", ");
        values += QStringLiteral(", ");
      }
      columns += cell(bcExpression, r);
      values += cell(bcAlias, r);
      anyValue = true;
      anyColumn = anyColumn || !empty(bcExpression, r);
    }
    // Values without any column name go in table order: a list of nothing but commas would
    // not run.
    if (anyColumn) lines << QStringLiteral("  (") + columns + u')';
    if (anyValue) lines << QStringLiteral("  VALUES(") + values + u')';
  } else if (FSQLType == sqltUpdate) {
    if (hasBoxes)
      lines << QStringLiteral("UPDATE ") + BoxReference(FTables.first()) + QStringLiteral(" SET");
    bool any = false;
    for (int r = 1; r < last; ++r) {
      if (empty(bcAlias, r) || empty(bcExpression, r)) continue;
      lines << QStringLiteral("  ") + cell(bcExpression, r) + QStringLiteral(" = ") +
                   cell(bcAlias, r) + u',';
      any = true;
    }
    if (any) CutLast(lines, 1);
  } else if (FSQLType == sqltDelete) {
    if (hasBoxes) lines << QStringLiteral("DELETE FROM ") + BoxReference(FTables.first());
  }

  // Decides whether a row's condition belongs to HAVING or WHERE. A GROUP BY row with a condition
  // serves twice: its expression goes to GROUP BY and its condition to HAVING.
  const auto isGrouping = [&](int r) {
    const QString group = cell(bcGroup, r);
    return group == kGroupBy || group == kHaving;
  };

  if (select || FSQLType == sqltUpdate || FSQLType == sqltDelete) {
    // Outer joins stand in the FROM list (SELECT); inner ones are conditions here.
    QList<const TqoSQLBuildConnect*> inner;
    // UPDATE and DELETE write no join list, so there outer lines also become plain conditions;
    // otherwise they would be missing from the statement.
    for (const TqoSQLBuildConnect* join : FConnects)
      if (join->JoinType == jtInner || !select) inner << join;
    // Counted before writing, join lines included, because Condition must know whether the text
    // will have neighbours. One join line and one row with an OR make 2, so the row gets its
    // parentheses.
    int conditions = int(inner.size());
    for (int r = 1; r < last; ++r)
      if (!empty(bcCondition, r) && !isGrouping(r)) ++conditions;
    bool written = false;
    if (!inner.isEmpty()) {
      lines << QStringLiteral("WHERE");
      for (const TqoSQLBuildConnect* join : inner)
        lines << QStringLiteral("  ") + JoinCondition(join) + QStringLiteral(" AND ");
      written = true;
    }
    for (int r = 1; r < last; ++r) {
      if (empty(bcCondition, r) || isGrouping(r)) continue;
      if (!written) lines << QStringLiteral("WHERE");
      written = true;
      lines << QStringLiteral("  ") +
                   Condition(cell(bcExpression, r) + u' ' + cell(bcCondition, r), conditions) +
                   QStringLiteral(" AND ");
    }
    if (written) CutLast(lines, 5);
  }

  if (select) {
    QStringList groups;
    for (int r = 1; r < last; ++r)
      if (!empty(bcExpression, r) && cell(bcGroup, r) == kGroupBy) groups << cell(bcExpression, r);
    if (!groups.isEmpty()) lines << QStringLiteral("GROUP BY ") + groups.join(u',');
  }

  if (select || FSQLType == sqltUpdate || FSQLType == sqltDelete) {
    // A count of its own, since HAVING conditions are joined only with each other and not with
    // those of WHERE.
    int conditions = 0;
    for (int r = 1; r < last; ++r)
      if (!empty(bcCondition, r) && isGrouping(r)) ++conditions;
    bool written = false;
    for (int r = 1; r < last; ++r) {
      if (empty(bcCondition, r) || !isGrouping(r)) continue;
      if (!written) lines << QStringLiteral("HAVING");
      written = true;
      lines << QStringLiteral("  ") +
                   Condition(cell(bcExpression, r) + u' ' + cell(bcCondition, r), conditions) +
                   QStringLiteral(" AND ");
    }
    if (written) CutLast(lines, 5);
  }

  if (select) {
    // Text is the sort number padded to five digits, so that comparing strings orders them as
    // numbers: 2 becomes "00002" and comes before 10 as "00010".
    struct Key {
      QString Text;
      int Row;
    };
    QList<Key> keys;
    for (int r = 1; r < last; ++r) {
      if (empty(bcExpression, r) && empty(bcAlias, r)) continue;
      if (empty(bcSortOrder, r) && empty(bcSort, r)) continue;
      QString digits;
      for (const QChar c : TrimBlanks(cell(bcSortOrder, r)))
        if (c >= u'0' && c <= u'9') digits += c;
      if (!digits.isEmpty() || !empty(bcSort, r)) {
        bool ok = false;
        const qlonglong number = digits.toLongLong(&ok);
        // A row with a direction but no number gets "99999" and sorts behind the lower numbers.
        keys.append({ok ? QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'))
                        : QStringLiteral("99999"),
                     r});
      }
      // Cleared for every row with sort data; the rows that made a key get a new number below.
      // Numbers 10, 2 and blank, the last with a direction set, become 2, 1 and 3.
      grid->SetCells(bcSortOrder, r, QString());
    }
    if (!keys.isEmpty()) {
      // The sort is stable so that rows with equal keys keep their order in the grid.
      std::stable_sort(keys.begin(), keys.end(),
                       [](const Key& a, const Key& b) { return a.Text < b.Text; });
      QStringList items;
      for (int p = 0; p < keys.size(); ++p) {
        const int r = keys.at(p).Row;
        QString item = empty(bcAlias, r) ? cell(bcExpression, r) : cell(bcAlias, r);
        if (cell(bcSort, r) == kDescending) item += QStringLiteral(" DESC");
        if (empty(bcSort, r)) grid->SetCells(bcSort, r, kAscending);
        grid->SetCells(bcSortOrder, r, QString::number(p + 1));
        items << item;
      }
      lines << QStringLiteral("ORDER BY ") + items.join(u',');
    }
  }
  return lines;
}

// FSQLDesign is shared with SQLToDesign: while one of them runs, a call to either returns at once,
// so changes made to the editor or grid here cannot start a conversion back.
void TqoSQLDesigner::DesignToSQL() {
  if (FSQLDesign || !FDatabase || !FGrid || !FSQLText) return;
  FSQLDesign = true;
  const TWaitCursor cursor;
  TqoMemo* editor = FSQLText;
  editor->setUpdatesEnabled(false);
  // Runs on every way out, exceptions included. FSaveSQL must be taken after the final text is
  // set: SQLToDesign compares the editor with it and leaves the design alone when they are equal.
  const auto finish = qScopeGuard([&] {
    editor->setUpdatesEnabled(true);
    if (!editor->Modified() && !EditorText().isEmpty()) editor->SetModified(true);
    editor->SetRowCol(0, 0);
    FSaveSQL = EditorText();
    FGrid->Save();
    FSQLDesign = false;
    UpdateBoxesEnabled();
  });
  SetEditorText(QString());
  const QStringList lines = MakeSQLLines();
  SetEditorText(lines.join(QLatin1String("\r\n")));
  SetEditorText(FormatSQL(EditorText()));
}

QString TqoSQLDesigner::EditorText() const {
  return FSQLText ? FSQLText->Lines().Text() : QString();
}

// Needs an editor, unlike EditorText; DesignToSQL has tested for one before it calls this.
void TqoSQLDesigner::SetEditorText(const QString& Text) {
  QString text = Text;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  FSQLText->Lines().SetText(text);
}

// ---- parse-back ----

int TqoSQLDesigner::FindRow(const QString& Text) const {
  // All aliases are searched before any expression, so an alias wins over an equal expression in
  // an earlier row. The closing blank row is searched too, which is why callers also test that the
  // result lies before it.
  for (int c : {int(bcAlias), int(bcExpression)})
    for (int r = 1; r < FGrid->RowCount(); ++r)
      if (FGrid->Cells(c, r).compare(Text, Qt::CaseInsensitive) == 0) return r;
  return -1;
}

// Column is filled even when no box is found. Without a qualifier, the first box having the column
// is taken, starting from the one added last.
TqoSQLBuildTable* TqoSQLDesigner::FindBoxWithColumn(const QString& Operand, QString& Column) const {
  QString alias;
  const int dot = Operand.indexOf(u'.');
  if (dot >= 0) {
    alias = UnquoteIdentifier(TrimBlanks(Operand.left(dot)));
    Column = UnquoteIdentifier(TrimBlanks(Operand.mid(dot + 1)));
  } else {
    Column = UnquoteIdentifier(TrimBlanks(Operand));
  }
  for (int i = FTables.size() - 1; i >= 0; --i) {
    TqoSQLBuildTable* box = FTables.at(i);
    if (!alias.isEmpty()) {
      // A quoted alias in the FROM list is compared without its quotes.
      const QString own = box->Alias();
      if (own.compare(alias, Qt::CaseInsensitive) != 0 &&
          UnquoteIdentifier(own).compare(alias, Qt::CaseInsensitive) != 0)
        continue;
    }
    const QStringList columns = box->Columns();
    for (const QString& c : columns)
      if (c != u"*" && c.compare(Column, Qt::CaseInsensitive) == 0) return box;
  }
  return nullptr;
}

// Tries three places in turn: a join line if both operands are columns of boxes, the free
// condition cell of a row that already shows the left operand, and finally a new row.
void TqoSQLDesigner::PlaceWhere(QString Left, const QString& Op, QString Right, bool LeftMark,
                                bool RightMark) {
  QString leftColumn, rightColumn;
  TqoSQLBuildTable* leftBox = FindBoxWithColumn(Left, leftColumn);
  TqoSQLBuildTable* rightBox = FindBoxWithColumn(Right, rightColumn);
  if (leftBox && rightBox && kJoinOperators.contains(Op)) {
    auto* join = new TqoSQLBuildConnect(this, leftBox, rightBox, leftColumn, rightColumn);
    join->ConnectType = ConnectTypeOf(Op);
    // The mark stands on the side whose rows may be missing. A mark on the right therefore keeps
    // all rows of the left table, which is the from-table: a left outer join.
    if (RightMark) join->JoinType = jtLeftOuter;
    if (LeftMark) join->JoinType = jtRightOuter;
    return;
  }
  QString op = Op;
  static const QStringList kKnown =
      kJoinOperators + QStringList{QStringLiteral("IS"), QStringLiteral("IN"),
                                   QStringLiteral("LIKE"), QStringLiteral("BETWEEN")};
  // "a NOT LIKE 'x%'" arrives with NOT as its operator, which is not in the list. The three pieces
  // are joined again and end up whole in the condition cell of a new row.
  if (!kKnown.contains(op.toUpper())) {
    Left = Left + u' ' + op + u' ' + Right;
    op.clear();
    Right.clear();
  }
  const QString condition = OneLine(op + u' ' + Right);
  // A condition cell holds one condition. For "x > 1 AND x < 5" the first fills the row of x; the
  // second finds that cell taken and gets a row of its own.
  const int row = FindRow(Left);
  // A found row takes the condition only when there is one to take: a lone operand (a boolean
  // column) would otherwise vanish from the statement.
  if (row >= 1 && row < FGrid->RowCount() - 1 && FGrid->IsNull(bcCondition, row) &&
      !condition.isEmpty()) {
    FGrid->SetCells(bcCondition, row, condition);
    return;
  }
  const int r = AppendRow();
  if (!Left.isEmpty() && !op.isEmpty() && !Right.isEmpty()) {
    FGrid->SetCells(bcExpression, r, OneLine(Left));
    FGrid->SetCells(bcCondition, r, condition);
  } else {
    FGrid->SetCells(bcCondition, r, OneLine(Left + u' ' + op + u' ' + Right));
  }
}

// Works like PlaceWhere, but makes no join lines and takes over a row only if its group cell is
// blank or GROUP BY. A row with a function there is left alone, because the HAVING marker would
// replace the function.
void TqoSQLDesigner::PlaceHaving(QString Left, QString Op, QString Right) {
  static const QStringList kKnown =
      kJoinOperators + QStringList{QStringLiteral("IS"), QStringLiteral("IN"),
                                   QStringLiteral("LIKE"), QStringLiteral("BETWEEN")};
  if (!kKnown.contains(Op.toUpper())) {
    Left = Left + u' ' + Op + u' ' + Right;
    Op.clear();
    Right.clear();
  }
  const QString condition = OneLine(Op + u' ' + Right);
  const int row = FindRow(Left);
  if (row >= 1 && row < FGrid->RowCount() - 1 && FGrid->IsNull(bcCondition, row) &&
      (FGrid->IsNull(bcGroup, row) || FGrid->Cells(bcGroup, row) == kGroupBy) &&
      !condition.isEmpty()) {
    // GROUP BY is kept, as MakeSQLLines sends the condition of such a row to HAVING anyway.
    if (FGrid->IsNull(bcGroup, row)) FGrid->SetCells(bcGroup, row, kHaving);
    FGrid->SetCells(bcCondition, row, condition);
    return;
  }
  const int r = AppendRow();
  if (!Left.isEmpty() && !Op.isEmpty() && !Right.isEmpty()) {
    FGrid->SetCells(bcExpression, r, OneLine(Left));
    FGrid->SetCells(bcCondition, r, condition);
  } else {
    FGrid->SetCells(bcCondition, r, OneLine(Left + u' ' + Op + u' ' + Right));
  }
  FGrid->SetCells(bcGroup, r, kHaving);
}

// The design is rebuilt from nothing in a fixed order: boxes, select rows, grouping, ON
// conditions, WHERE, HAVING, ORDER BY. Boxes must come before conditions, because columns are
// looked up in them, and select rows before the rest, which reuses them.
void TqoSQLDesigner::SQLToDesign() {
  if (FSQLDesign || !FDatabase || !FGrid || !FSQLText) return;
  if (EditorText() == FSaveSQL) return;
  FSQLDesign = true;
  const TWaitCursor cursor;
  // A refused text is remembered as well, so its message does not come again until the text
  // changes.
  const auto finish = qScopeGuard([&] {
    FSaveSQL = EditorText();
    FGrid->Save();
    FSQLDesign = false;
    UpdateBoxesEnabled();
  });
  Clear();
  FGrid->Clear();

  QStringList lines;
  for (int i = 0; i < FSQLText->Lines().Count(); ++i) lines << FSQLText->Lines()[i];
  StripScriptComments(lines, true);
  if (lines.isEmpty()) return;

  FViewName.clear();
  TqoParseList selectItems, tables, orderItems;
  QStringList whereItems, groupItems, havingItems;
  int type = sqltNone;
  // ANSI joins are read apart: the statement reader takes the plain FROM list.
  const TAnsiFrom from = SplitAnsiJoins(lines.join(QLatin1String("\r\n")));
  // Used once part of the design may already stand, so it empties boxes and grid again. The text
  // in the editor is not touched.
  const auto refuse = [&] {
    ShowMessageBox(kCannotShow, MB_ICONWARNING);
    Clear();
    FGrid->Clear();
  };
  try {
    if (from.Refused) throw ESQLParseError(kCannotShow);
    type = ParseStatement(from.Text, selectItems, tables, orderItems, whereItems, groupItems,
                          havingItems, kCannotShow, FViewName);
    // A statement of another kind (no SELECT, INSERT, UPDATE, DELETE or CREATE VIEW) has nothing
    // to show either.
    if (type == sqltNone) throw ESQLParseError(kCannotShow);
  } catch (const ESQLParseError& e) {
    ShowMessageBox(e.Message(), MB_ICONWARNING);
    Clear();
    FGrid->Clear();
    return;
  }
  if (from.Found && FSQLType != sqltSelect && FSQLType != sqltCreateView) return refuse();
  SetSQLType(TqoSQLType(type));
  const bool select = FSQLType == sqltSelect || FSQLType == sqltCreateView;

  for (int i = 0; i < tables.Count(); ++i) {
    QString name = WithoutAs(tables.ObjectName(i));
    const int dot = name.indexOf(u'.');
    if (IsInlineView(name)) {
      // an inline view keeps its text whole
    } else if (dot >= 0) {
      name = UnquoteIdentifier(TrimBlanks(name.left(dot))) + u'.' +
             UnquoteIdentifier(TrimBlanks(name.mid(dot + 1)));
    } else {
      name = UnquoteIdentifier(name);
    }
    AddTable(name, tables.Alias(i));
  }

  // One row for the header, one per item and a blank one at the end: three items give 5 rows, with
  // data in rows 1 to 3.
  FGrid->SetRowCount(1 + selectItems.Count() + 1);
  for (int i = 0; i < selectItems.Count(); ++i) {
    const int r = i + 1;
    const QString expression = selectItems.ObjectName(i);
    FGrid->SetRows(r, {expression, selectItems.Alias(i), select ? QStringLiteral("1") : QString(),
                       QString(), QString(), QString(), QString()});
    const QString upper = expression.toUpper();
    for (const QString& g : FPickGroupType) {
      // An empty entry would match every expression enclosed in parentheses.
      if (g.isEmpty()) continue;
      if (upper.startsWith(g + u'(') && expression.endsWith(u')')) {
        // For "SUM(price)" and the entry SUM, this takes 10 - 3 - 2 = 5 characters from position
        // 4, which is "price".
        FGrid->SetCells(bcExpression, r,
                        TrimBlanks(expression.mid(g.size() + 1, expression.size() - g.size() - 2)));
        FGrid->SetCells(bcGroup, r, g);
        break;
      }
    }
  }

  // Only expressions are compared here, not aliases as in FindRow. An item that is not selected
  // gets a row with a blank show cell, so it groups without being listed.
  for (const QString& item : groupItems) {
    int row = -1;
    for (int r = 1; r < FGrid->RowCount(); ++r)
      if (FGrid->Cells(bcExpression, r).compare(item, Qt::CaseInsensitive) == 0) {
        row = r;
        break;
      }
    if (row >= 1 && row < FGrid->RowCount() - 1) {
      FGrid->SetCells(bcGroup, row, kGroupBy);
    } else {
      const int r = AppendRow();
      FGrid->SetCells(bcExpression, r, item);
      FGrid->SetCells(bcGroup, r, kGroupBy);
    }
  }

  // The joins' conditions come first, as they stood before the WHERE. An outer join whose
  // condition join lines cannot hold is not shown rather than shown as another statement.
  for (const TAnsiJoin& join : from.Joins)
    if (!PlaceAnsiJoin(join)) return refuse();

  // Conditions are written back joined by AND; a WHERE or HAVING that holds an OR of its own
  // (outside parentheses) is therefore kept as one condition, so that it still binds as typed.
  const auto hasOr = [](const QStringList& Tokens) {
    for (const QString& token : Tokens)
      if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  if (hasOr(whereItems)) {
    FGrid->SetCells(bcCondition, AppendRow(), OneLine(whereItems.join(u' ')));
    // Emptied so that the loop below meets only its closing AND, with nothing gathered, and places
    // nothing.
    whereItems.clear();
  }
  if (hasOr(havingItems)) {
    const int r = AppendRow();
    FGrid->SetCells(bcCondition, r, OneLine(havingItems.join(u' ')));
    FGrid->SetCells(bcGroup, r, kHaving);
    havingItems.clear();
  }

  {
    QString left, op, right;
    bool leftMark = false, rightMark = false, between = false;
    QStringList tokens = whereItems;
    // The added AND closes the last condition, so the loop needs no extra step after its end.
    tokens << QStringLiteral("AND");
    for (const QString& token : tokens) {
      if (token.compare(QLatin1String("BETWEEN"), Qt::CaseInsensitive) == 0) between = true;
      if (token.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) {
        if (!between) {
          if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty())
            PlaceWhere(left, op, right, leftMark, rightMark);
          left.clear();
          op.clear();
          right.clear();
          leftMark = rightMark = between = false;
          continue;
        }
        // This AND belongs to the BETWEEN and falls through as an ordinary word: "x BETWEEN 1 AND
        // 5" ends with "1 AND 5" on the right.
        between = false;
      }
      // A quoted qualified name comes as three words: "S", "." and "T".
      if (left.isEmpty() || left.endsWith(u'.') || (op.isEmpty() && token == u".")) {
        left += token;
      } else if (op.isEmpty()) {
        if (token == u"(+)")
          leftMark = true;
        else
          op = token;
      } else if (!right.isEmpty()) {
        if (token == u"(+)")
          rightMark = true;
        else
          right += u' ' + token;
      } else {
        right = token;
      }
    }
  }

  {
    // The same reading as for WHERE, without the (+) marks, since PlaceHaving makes no join lines.
    QString left, op, right;
    bool between = false;
    QStringList tokens = havingItems;
    tokens << QStringLiteral("AND");
    for (const QString& token : tokens) {
      if (token.compare(QLatin1String("BETWEEN"), Qt::CaseInsensitive) == 0) between = true;
      if (token.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) {
        if (!between) {
          if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty()) PlaceHaving(left, op, right);
          left.clear();
          op.clear();
          right.clear();
          between = false;
          continue;
        }
        between = false;
      }
      if (left.isEmpty())
        left = token;
      else if (op.isEmpty())
        op = token;
      else if (!right.isEmpty())
        right += u' ' + token;
      else
        right = token;
    }
  }

  for (int k = 0; k < orderItems.Count(); ++k) {
    const QString expression = orderItems.ObjectName(k);
    // For sort items the alias slot carries the direction; anything other than DESC is shown as
    // ascending.
    const QString direction =
        orderItems.Alias(k).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ? kDescending
                                                                                     : kAscending;
    const int row = FindRow(expression);
    if (row >= 1 && row < FGrid->RowCount() - 1) {
      FGrid->SetCells(bcSort, row, direction);
      FGrid->SetCells(bcSortOrder, row, QString::number(k + 1));
    } else {
      const int r = AppendRow();
      FGrid->SetCells(bcExpression, r, expression);
      FGrid->SetCells(bcSort, r, direction);
      FGrid->SetCells(bcSortOrder, r, QString::number(k + 1));
    }
  }

  // The last row has to be blank, because MakeSQLLines does not read it.
  const int last = FGrid->RowCount() - 1;
  for (int c = 0; c < FGrid->ColCount(); ++c) FGrid->SetCells(c, last, QString());
}

// False means the join cannot be shown, and the caller then discards the whole design. A CROSS
// join has no condition, and its table is already in the FROM list. INNER conditions can go to
// WHERE without changing the result.
bool TqoSQLDesigner::PlaceAnsiJoin(const TAnsiJoin& Join) {
  if (Join.Kind == u"CROSS") return true;
  const bool outer = Join.Kind != u"INNER";
  const QString joined = ReferenceName(Join.Table);
  for (const QString& part : ConditionParts(Join.Condition)) {
    QString left, op, right;
    if (!SplitComparison(part, left, op, right)) {
      // A condition such as "b.kind IS NULL" in an outer join decides which rows match. Moved to
      // WHERE it would remove rows instead, so the join is refused.
      if (outer) return false;
      PlaceWhere(part, QString(), QString(), false, false);
      continue;
    }
    if (!outer) {
      PlaceWhere(left, op, right, false, false);
      continue;
    }
    const bool leftJoined = Qualifier(left).compare(joined, Qt::CaseInsensitive) == 0;
    const bool rightJoined = Qualifier(right).compare(joined, Qt::CaseInsensitive) == 0;
    // Exactly one side must belong to the joined table; with both or neither, no side can be named
    // as the one with missing rows.
    if (leftJoined == rightJoined) return false;
    // The side whose rows may be missing: the joined table of a LEFT join, the others of a
    // RIGHT one.
    const bool leftMissing = (Join.Kind == u"LEFT") == leftJoined;
    // For "a LEFT OUTER JOIN b ON a.id = b.aid" the right side is marked, giving a left outer line
    // from a to b. If PlaceWhere finds no boxes for the columns it writes a grid row instead; the
    // unchanged count shows that, and the join is refused.
    const qsizetype before = FConnects.size();
    PlaceWhere(left, op, right, leftMissing, !leftMissing);
    if (FConnects.size() == before) return false;
  }
  return true;
}

// Needs at least one box and a grid. It puts the first box's reference before expressions that are
// a bare column of that box; those with a dot, or matching no column, stay as they are.
void TqoSQLDesigner::QualifyFirstBoxColumns() {
  const TqoSQLBuildTable* box = FTables.first();
  const QString reference = box->GetRefName();
  if (reference.isEmpty()) return;
  const QStringList columns = box->Columns();
  for (int r = 1; r < FGrid->RowCount() - 1; ++r) {
    const QString text = TrimBlanks(FGrid->Cells(bcExpression, r));
    if (text.isEmpty() || text.contains(u'.')) continue;
    // The server's rule: a quoted name as it stands, a plain one in lower case.
    const QString column = text.startsWith(u'"') ? UnquoteIdentifier(text) : text.toLower();
    for (const QString& c : columns) {
      if (c == u"*" || c != column) continue;
      // The text goes in as typed, quotes included; the folded name serves only for the
      // comparison.
      FGrid->SetCells(bcExpression, r, reference + text);
      break;
    }
  }
}

// The former blank row becomes the new data row and the added one the blank end: with 5 rows the
// count becomes 6 and row 4 is returned. Its cells are cleared so that nothing left in them enters
// the statement.
int TqoSQLDesigner::AppendRow() {
  FGrid->SetRowCount(FGrid->RowCount() + 1);
  const int r = FGrid->RowCount() - 2;
  for (int c = 0; c < FGrid->ColCount(); ++c) FGrid->SetCells(c, r, QString());
  return r;
}
