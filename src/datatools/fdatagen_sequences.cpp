/*
 * Rewrites an SQL expression so that its sequence calls draw from temporary copies of the
 * sequences. Apply scans the text for such a call with a literal argument and passes the literal's
 * value to StandIn, which answers from a cache or has MakeStandIn read the catalog, create the
 * copy and set its position. An empty result means "leave this call as written" at every level.
 * The caches are never cleared, while the copies vanish with the caller's rollback, so one object
 * serves one test.
 */
#include "datatools/fdatagen_sequences.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

namespace {

// The sequence functions whose first argument names the sequence.
bool IsSequenceFunction(const QString& Word) {
  for (const char* name : {"nextval", "currval", "setval"})
    if (Word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The dot is not a word character, so the function name in pg_catalog.nextval is still found,
// while my_nextval is read as one word and does not match.
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

qsizetype SkipBlanks(const QString& Text, qsizetype i) {
  while (i < Text.size() && Text[i].isSpace()) ++i;
  return i;
}

// The value of the plain literal '...' that begins at Start and ends before End.
QString LiteralValue(const QString& Text, qsizetype Start, qsizetype End) {
  // End is one past the closing quote, hence the 2: for 's' at Start 8 and End 11, mid(9, 1) gives
  // s. Doubled quotes become single ones.
  return Text.mid(Start + 1, End - Start - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// Whether an integer the catalog gave is one: the number as SQL text, empty when it is not.
QString IntegerText(const QString& Value) {
  // Printing the parsed number again leaves nothing but digits and a sign, so the result can be
  // joined into a statement.
  bool ok = false;
  const qlonglong n = Value.trimmed().toLongLong(&ok);
  return ok ? QString::number(n) : QString();
}

}  // namespace

TSequenceStandIns::TSequenceStandIns(TfrmObject* Owner) : owner_(Owner) {}

QString TSequenceStandIns::Apply(const QString& Expression) {
  QString out;
  // Everything before this offset is already in the output or replaced by a copy's name.
  qsizetype copied = 0;
  for (qsizetype i = 0; i < Expression.size();) {
    const qsizetype skipped = SkipQuotedOrComment(Expression, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (!IsWordChar(Expression[i]) || (i > 0 && IsWordChar(Expression[i - 1]))) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < Expression.size() && IsWordChar(Expression[end])) ++end;
    const QString word = Expression.mid(i, end - i);
    // Moving on before the checks lets each later "continue" resume behind the word, so the
    // arguments of a call that is not replaced are scanned too.
    i = end;
    if (!IsSequenceFunction(word)) continue;
    // "(" and, in the older spelling of a default, a second one before the literal.
    qsizetype at = SkipBlanks(Expression, end);
    if (at >= Expression.size() || Expression[at] != u'(') continue;
    at = SkipBlanks(Expression, at + 1);
    // In nextval(('s'::text)::regclass) only 's'::text is replaced; both closing brackets and the
    // outer cast are copied as they stand.
    if (at < Expression.size() && Expression[at] == u'(') at = SkipBlanks(Expression, at + 1);
    if (at >= Expression.size() || Expression[at] != u'\'') continue;
    const qsizetype literalEnd = SkipQuotedOrComment(Expression, at);
    // The literal and its casts ("::regclass", "::text") make the name.
    qsizetype nameEnd = literalEnd;
    for (;;) {
      const qsizetype cast = SkipBlanks(Expression, nameEnd);
      if (!Expression.mid(cast, 2).startsWith(QLatin1String("::"))) break;
      qsizetype type = SkipBlanks(Expression, cast + 2);
      const qsizetype typeStart = type;
      while (type < Expression.size() && IsWordChar(Expression[type])) ++type;
      if (type == typeStart) break;
      nameEnd = type;
    }
    const QString standIn = StandIn(LiteralValue(Expression, at, literalEnd));
    // The offset "copied" stays put here, so the original name goes out with the next piece of
    // unchanged text.
    if (standIn.isEmpty()) {
      i = nameEnd;
      continue;
    }
    out += Expression.mid(copied, at - copied) + standIn;
    copied = nameEnd;
    i = nameEnd;
  }
  return out + Expression.mid(copied);
}

QString TSequenceStandIns::StandIn(const QString& Name) {
  // Failures are cached as empty strings too, so a name that could not be copied is not tried
  // again.
  const auto known = byName_.constFind(Name);
  if (known != byName_.constEnd()) return *known;
  // Each copy is made under a savepoint of its own: a sequence that cannot be copied must not
  // spoil the test's transaction.
  TFDConnection* connection = owner_->dbsMain;
  connection->StartTransaction();
  QString standIn;
  try {
    standIn = MakeStandIn(Name);
    connection->Commit();
  } catch (const Exception&) {
    connection->Rollback();
    standIn.clear();
  }
  byName_.insert(Name, standIn);
  return standIn;
}

QString TSequenceStandIns::MakeStandIn(const QString& Name) {
  const int version = owner_->DBVer;
  if (version < 90600) return QString();  // no to_regclass of a text
  TFDQuery query;
  query.SetConnection(owner_->dbsMain);
  query.UpdateOptions.ReadOnly = true;
  query.SQL.SetText(QStringLiteral(
      "SELECT c.oid, n.nspname, c.relname, pg_catalog.has_sequence_privilege(c.oid, 'SELECT') "
      "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.oid = CAST(pg_catalog.to_regclass(CAST(:NAME AS text)) AS pg_catalog.oid) AND "
      "c.relkind = 'S'"));
  query.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
  query.Open();
  // An unknown name makes to_regclass null and a table fails the relkind test, so both give no
  // row. Without the SELECT privilege the read of the sequence below would fail.
  if (query.IsEmpty() || !query.Fields()[3]->AsBoolean()) return QString();
  const quint32 oid = query.Fields()[0]->AsLongWord();
  const QString sequence = QuoteObjectName(query.Fields()[1]->AsString()) + u'.' +
                           QuoteObjectName(query.Fields()[2]->AsString());
  query.Close();
  // Two spellings such as 's' and 'public.s' can name one sequence. They must share a copy, since
  // a second CREATE would meet the same name and the calls would no longer see each other's
  // numbers.
  if (const auto made = byOid_.constFind(oid); made != byOid_.constEnd()) return *made;

  // The sequence's parameters and where it stands.
  if (version >= 100000) {
    // From version 10 the parameters are in pg_sequence, and the sequence itself holds only its
    // position; before that, one row of the sequence has both.
    query.SQL.SetText(
        QStringLiteral("SELECT pg_catalog.format_type(p.seqtypid, NULL), p.seqincrement, p.seqmin, "
                       "p.seqmax, p.seqcycle, s.last_value, s.is_called FROM ") +
        sequence +
        QStringLiteral(" s, pg_catalog.pg_sequence p WHERE p.seqrelid = CAST(:OID AS oid)"));
    query.ParamByName(QStringLiteral("OID")).SetAsString(QString::number(oid));
  } else {
    query.SQL.SetText(QStringLiteral("SELECT 'bigint', increment_by, min_value, max_value, "
                                     "is_cycled, last_value, is_called FROM ") +
                      sequence);
  }
  query.Open();
  if (query.IsEmpty()) return QString();
  const QString type = query.Fields()[0]->AsString();
  const QString increment = IntegerText(query.Fields()[1]->AsString());
  const QString minimum = IntegerText(query.Fields()[2]->AsString());
  const QString maximum = IntegerText(query.Fields()[3]->AsString());
  const bool cycle = query.Fields()[4]->AsBoolean();
  const QString last = IntegerText(query.Fields()[5]->AsString());
  const bool called = query.Fields()[6]->AsBoolean();
  query.Close();
  if (increment.isEmpty() || minimum.isEmpty() || maximum.isEmpty() || last.isEmpty())
    return QString();

  const QString copy = QStringLiteral("tvx_test_sequence_") + QString::number(oid);
  QString create = QStringLiteral("CREATE TEMPORARY SEQUENCE ") + copy;
  // The type is joined in as text, so only these three names are let through; servers before 10
  // have no AS clause.
  if (version >= 100000 && (type == QLatin1String("smallint") || type == QLatin1String("integer") ||
                            type == QLatin1String("bigint")))
    create += QStringLiteral(" AS ") + type;
  create += QStringLiteral(" INCREMENT BY ") + increment + QStringLiteral(" MINVALUE ") + minimum +
            QStringLiteral(" MAXVALUE ") + maximum + QStringLiteral(" START WITH ") + last +
            (cycle ? QStringLiteral(" CYCLE") : QStringLiteral(" NO CYCLE"));
  owner_->ExecuteSQL(create);
  const QString standIn =
      QuoteLiteral(QStringLiteral("pg_temp.") + copy) + QStringLiteral("::pg_catalog.regclass");
  // START WITH alone cannot tell whether the last value was already handed out. With last 41 and
  // increment 1, the next number is 42 when called is true and 41 when it is false.
  query.SQL.SetText(QStringLiteral("SELECT pg_catalog.setval(") + standIn +
                    QStringLiteral(", CAST(:LAST AS bigint), CAST(:CALLED AS boolean))"));
  query.ParamByName(QStringLiteral("LAST")).SetAsString(last);
  query.ParamByName(QStringLiteral("CALLED"))
      .SetAsString(called ? QStringLiteral("true") : QStringLiteral("false"));
  query.Open();
  query.Close();
  // Recorded only once the copy exists and stands at the right position; an exception above skips
  // this line.
  byOid_.insert(oid, standIn);
  return standIn;
}
