// The statements and DDL texts of the sequence editor.
#include "controls/qostdctl.h"
#include "editors/objects/fseq.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

namespace {

const QString kMaxBigint = QStringLiteral("9223372036854775807");
const QString kEnd = QStringLiteral(";");

bool IsBlank(const QString& Text) {
  return TrimBlanks(Text).isEmpty();
}

int IncrementSign(const QString& Increment) {
  bool ok = false;
  const int value = Increment.trimmed().toInt(&ok);
  return ok ? value : 0;
}

// The option lines of CREATE and of a re-created sequence's replay, in the editor's order.
QStringList OptionLines(const TSequenceFacts& F) {
  QStringList lines;
  // bigint is what a sequence is without AS: the text of the usual sequence stays as it was.
  if (!F.DataType.isEmpty() && F.DataType != QLatin1String("bigint"))
    lines << QStringLiteral("AS ") + F.DataType;
  if (!IsBlank(F.Increment)) lines << QStringLiteral("INCREMENT ") + F.Increment;
  if (!IsBlank(F.Start)) lines << QStringLiteral("START ") + F.Start;
  if (F.NoMax)
    lines << QStringLiteral("NO MAXVALUE");
  else if (!IsBlank(F.Max))
    lines << QStringLiteral("MAXVALUE ") + F.Max;
  if (F.NoMin)
    lines << QStringLiteral("NO MINVALUE");
  else if (!IsBlank(F.Min))
    lines << QStringLiteral("MINVALUE ") + F.Min;
  lines << (F.Cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
  if (!IsBlank(F.Cache)) lines << QStringLiteral("CACHE ") + F.Cache;
  return lines;
}

QString OwnedBy(const TSequenceFacts& F, const TObjectTextOptions& O) {
  if (F.OwnedTable.isEmpty()) return QStringLiteral("OWNED BY NONE");
  // A sequence is owned by a table of its own schema.
  return QStringLiteral("OWNED BY ") + O.Quote(F.Schema) + u'.' + O.Quote(F.OwnedTable) + u'.' +
         O.Quote(F.OwnedColumn);
}

// A script puts the sequence where it stands, so that a replay hands out next what the sequence
// would; a position that could not be read is said, not guessed.
void AppendPosition(QStringList& Lines, const QString& Object, const TSequenceFacts& F) {
  if (!F.Known) {
    Lines << QStringLiteral(
        "-- シーケンスの現在位置を読み込む権限がないため、位置は出力されていません。");
    return;
  }
  if (IsBlank(F.LastValue)) return;
  Lines << SequenceContinueStatement(Object, F) << kEnd;
}

}  // namespace

QString SequenceDefinitionSQL(int ServerVersion, const QStringList& Schemas,
                              const QStringList& Names) {
  if (ServerVersion < 100000) {
    // Each sequence is a relation of its own, which holds its definition and its position: one
    // SELECT each, one statement for them all.
    QStringList selects;
    for (qsizetype i = 0; i < Names.size() && i < Schemas.size(); ++i)
      selects << QStringLiteral(
                     "SELECT %1::text AS schemaname, %2::text AS sequencename, last_value, "
                     "min_value, max_value, increment_by, is_cycled, cache_value, start_value, "
                     "NULL::text AS data_type, is_called, %3::pg_catalog.regclass::pg_catalog.oid, "
                     "false AS unread FROM %4.%5")
                     .arg(QuoteLiteral(Schemas[i]), QuoteLiteral(Names[i]),
                          QuoteLiteral(QuoteObjectName(Schemas[i], false) + u'.' +
                                       QuoteObjectName(Names[i], false)),
                          QuoteObjectName(Schemas[i], false), QuoteObjectName(Names[i], false));
    return selects.join(QStringLiteral(" UNION ALL "));
  }
  // The server's function gives the last value only of a sequence that handed out a number
  // (pg_sequences shows NULL otherwise, as it does without the privilege): a sequence restarted
  // or set with is_called false stands elsewhere than its start, and its position is read from
  // the relation itself afterwards, as pg_dump reads it, where the SELECT privilege allows.
  return QStringLiteral(
      "SELECT N.nspname::text, C.relname::text, P.last_value, S.seqmin, S.seqmax, "
      "S.seqincrement, S.seqcycle, S.seqcache, S.seqstart, "
      "pg_catalog.format_type(S.seqtypid, NULL) AS data_type, "
      "P.last_value IS NOT NULL AS is_called, C.oid, "
      "P.last_value IS NULL AND pg_catalog.has_sequence_privilege(C.oid, 'SELECT') AS unread "
      "FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
      "JOIN pg_catalog.pg_sequence S ON S.seqrelid = C.oid "
      "CROSS JOIN LATERAL (SELECT CASE WHEN pg_catalog.has_sequence_privilege(C.oid, "
      "'SELECT,USAGE') THEN pg_catalog.pg_sequence_last_value(C.oid::pg_catalog.regclass) END "
      "AS last_value) AS P "
      "WHERE C.relkind = 'S'::pg_catalog.\"char\" AND (N.nspname, C.relname) IN "
      // unnest of two arrays is a form of FROM, no function a schema could hold.
      "(SELECT * FROM unnest(CAST(:SCHEMAS AS pg_catalog.text[]), "
      "CAST(:NAMES AS pg_catalog.text[])))");
}

QString SequencePositionSQL(const QList<QPair<quint32, QString>>& Relations) {
  QStringList selects;
  selects.reserve(Relations.size());
  for (const auto& [oid, relation] : Relations)
    selects << QStringLiteral("SELECT %1::pg_catalog.oid, last_value, is_called FROM %2")
                   .arg(oid)
                   .arg(relation);
  return selects.join(QStringLiteral(" UNION ALL "));
}

QString SequenceCatalogSQL() {
  // The column that owns a sequence is the one it depends on automatically (OWNED BY, serial)
  // or internally (identity); the table is of the sequence's own schema.
  return QStringLiteral(
             "SELECT N.nspname::text, C.relname::text, R.rolname::text, T.relname::text AS "
             "owned_table, A.attname::text AS owned_column, D.deptype = 'i' AS is_identity, ") +
         CommentOf(QStringLiteral("C.oid"), "pg_class") +
         QStringLiteral(
             " AS comment, C.relpersistence = 'u'::pg_catalog.\"char\" AS unlogged "
             "FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
             "LEFT JOIN pg_catalog.pg_roles R ON R.oid = C.relowner "
             "LEFT JOIN pg_catalog.pg_depend D ON D.classid = "
             "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND D.objid = C.oid "
             "AND D.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND "
             "D.refobjsubid > 0 AND D.deptype IN ('a', 'i') "
             "LEFT JOIN pg_catalog.pg_class T ON T.oid = D.refobjid "
             "LEFT JOIN pg_catalog.pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = "
             "D.refobjsubid "
             "WHERE C.relkind = 'S' AND (N.nspname, C.relname) IN "
             "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])))");
}

QString SequenceTableListSQL() {
  return QStringLiteral(
      "SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = :SCHEMA ORDER BY 1");
}

QString SequenceColumnListSQL() {
  return QStringLiteral(
      "SELECT A.attname FROM   pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON "
      "C.relnamespace = N.oid "
      "LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid WHERE  C.relkind = 'r' AND    "
      "N.nspname "
      "= :SCHEMA AND    C.relname = :TABLE AND    A.attnum > 0 AND    A.attisdropped = False "
      "ORDER  BY A.attnum");
}

bool SequenceNoMaxValue(const QString& Increment, const QString& Maximum) {
  const int sign = IncrementSign(Increment);
  return (sign > 0 && Maximum == kMaxBigint) || (sign < 0 && Maximum == QLatin1String("-1"));
}

bool SequenceNoMinValue(const QString& Increment, const QString& Minimum) {
  const int sign = IncrementSign(Increment);
  return (sign > 0 && Minimum == QLatin1String("1")) ||
         (sign < 0 && (Minimum == QLatin1String("-9223372036854775808") ||
                       Minimum == QLatin1String("-9223372036854775807")));
}

// ---- DDL ----

QString SequenceSetvalStatement(const QString& Object, const QString& Last, bool Called) {
  return QStringLiteral("SELECT pg_catalog.setval(") + QuoteLiteral(Object) + QStringLiteral(", ") +
         Last + (Called ? QStringLiteral(", true)") : QStringLiteral(", false)"));
}

QStringList SequenceCreateText(const TSequenceFacts& Facts, const TObjectTextOptions& Options) {
  const QString object = Options.SchemaPrefix(Facts.Schema) + Options.QuoteEdited(Facts.Name);
  // An unlogged sequence (PostgreSQL 15) is made unlogged again; its numbers are not kept
  // through a crash, which is what its owner chose.
  const QString create = Facts.Unlogged ? QStringLiteral("CREATE UNLOGGED SEQUENCE ")
                                        : QStringLiteral("CREATE SEQUENCE ");
  QStringList lines;
  const bool ownedByColumn = !Facts.OwnedTable.isEmpty();
  if (Options.Script && ownedByColumn && Facts.Identity) {
    // An identity column's table makes its sequence, with the sequence's options, itself: a
    // sequence of that name made before it would take the name from it.
    lines << QStringLiteral("-- IDENTITY列のシーケンスです。テーブルのスクリプトで作成されます。");
    // Written after the table, it puts the table's sequence where this one stands.
    AppendPosition(lines, object, Facts);
    return lines;
  }
  if (Options.Script && ownedByColumn) {
    // The column's table may come first in the file and make the sequence; it owns the
    // sequence again after it is created, which this script cannot do before the table exists.
    lines << QStringLiteral("-- OWNED BY はテーブルのスクリプトで設定されます。");
    lines << create + QStringLiteral("IF NOT EXISTS ") + object;
    lines << OptionLines(Facts);
    // The table's script, when it came first, made the sequence as a logged one.
    if (Facts.Unlogged)
      lines << kEnd << QStringLiteral("ALTER SEQUENCE ") + object + QStringLiteral(" SET UNLOGGED");
  } else {
    lines << create + object;
    lines << OptionLines(Facts);
    lines << OwnedBy(Facts, Options);
  }
  lines << kEnd;
  AppendObjectComment(lines, QStringLiteral("SEQUENCE ") + object, Facts.Comment);
  if (Options.Script) AppendPosition(lines, object, Facts);
  return lines;
}

std::optional<qint64> SequenceNextValue(const TSequenceFacts& Facts) {
  bool ok[4] = {};
  // Wide enough that a step past either end of the 64-bit range is no overflow.
  const __int128 last = Facts.LastValue.trimmed().toLongLong(&ok[0]);
  const __int128 step = Facts.Increment.trimmed().toLongLong(&ok[1]);
  const qint64 low = Facts.Min.trimmed().toLongLong(&ok[2]);
  const qint64 high = Facts.Max.trimmed().toLongLong(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3]) || step == 0) return std::nullopt;
  // Not called: nextval hands out the last value itself.
  if (!Facts.Called) return qint64(last);
  const __int128 next = last + step;
  if (next >= low && next <= high) return qint64(next);
  if (Facts.Cycle) return step > 0 ? low : high;
  return std::nullopt;
}

QString SequenceContinueStatement(const QString& Object, const TSequenceFacts& Facts) {
  // The script runners run DDL, not queries (the program's own refuses a statement that returns
  // rows): RESTART WITH puts the sequence exactly where setval(n, false) does, which is the one
  // position of the number it hands out next. A sequence that has used up its range without
  // CYCLE has no such number; setval keeps its last number handed out.
  if (const std::optional<qint64> next = SequenceNextValue(Facts))
    return QStringLiteral("ALTER SEQUENCE ") + Object + QStringLiteral(" RESTART WITH ") +
           QString::number(*next);
  return QStringLiteral("DO ") +
         QuoteLiteral(
             QStringLiteral("BEGIN PERFORM pg_catalog.setval(") + QuoteLiteral(Object) +
             QStringLiteral(", ") + Facts.LastValue.trimmed() +
             (Facts.Called ? QStringLiteral(", true); END") : QStringLiteral(", false); END")));
}

QStringList SequenceAlterText(const TSequenceFacts& Now, const TSequenceFacts& Read,
                              const TObjectTextOptions& Options) {
  const QString object = Options.Quote(Now.Schema) + u'.' + Options.Quote(Now.Name);
  QStringList clauses;
  if (Now.Increment != Read.Increment && !IsBlank(Now.Increment))
    clauses << QStringLiteral("INCREMENT ") + Now.Increment;
  if (Now.NoMax) {
    if (!Read.NoMax) clauses << QStringLiteral("NO MAXVALUE");
  } else if (Now.Max != Read.Max && !IsBlank(Now.Max)) {
    clauses << QStringLiteral("MAXVALUE ") + Now.Max;
  }
  if (Now.NoMin) {
    if (!Read.NoMin) clauses << QStringLiteral("NO MINVALUE");
  } else if (Now.Min != Read.Min && !IsBlank(Now.Min)) {
    clauses << QStringLiteral("MINVALUE ") + Now.Min;
  }
  if (Now.Cycle != Read.Cycle)
    clauses << (Now.Cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
  if (Now.Cache != Read.Cache)
    clauses << (IsBlank(Now.Cache) ? QStringLiteral("CACHE 1")
                                   : QStringLiteral("CACHE ") + Now.Cache);
  if (Now.OwnedTable.isEmpty()) {
    if (!Read.OwnedTable.isEmpty()) clauses << QStringLiteral("OWNED BY NONE");
  } else if (Now.OwnedTable != Read.OwnedTable || Now.OwnedColumn != Read.OwnedColumn) {
    clauses << OwnedBy(Now, Options);
  }
  QStringList lines;
  if (!clauses.isEmpty()) lines << QStringLiteral("ALTER SEQUENCE ") + object << clauses << kEnd;
  // The sequence goes on after the new last number; the sequence itself stays.
  if (Now.LastValue != Read.LastValue && !IsBlank(Now.LastValue))
    lines << SequenceSetvalStatement(object, TrimBlanks(Now.LastValue), true) << kEnd;
  return lines;
}

// ---- DDL of the definition page ----

QString TfrmSeq::QualifiedName() const {
  TObjectTextOptions options = TextOptionsOf(this);
  options.Typed = IsNew();
  return options.Quote(SchemaText()) + u'.' + options.QuoteEdited(NameText());
}

TSequenceFacts TfrmSeq::Facts() const {
  // Script output writes what was read; nothing was edited.
  if (SourceMode == smText) return FRead;
  TSequenceFacts f = FRead;
  f.Schema = SchemaText();
  f.Name = NameText();
  f.Increment = txtInc->text();
  f.Min = txtMin->text();
  f.Max = txtMax->text();
  f.NoMin = chkNoMin->isChecked();
  f.NoMax = chkNomax->isChecked();
  f.Cycle = chkCycle->isChecked();
  f.Cache = txtCache->text();
  f.LastValue = txtLastNo->text();
  // A new sequence starts at the number typed; an existing one keeps its start value.
  if (IsNew()) f.Start = txtLastNo->text();
  f.OwnedTable = chkOwned->isChecked() ? QString() : cmbTable->currentText();
  f.OwnedColumn = chkOwned->isChecked() ? QString() : cmbColumn->currentText();
  return f;
}

void TfrmSeq::GetSourceCreate(QStringList& Lines) {
  TObjectTextOptions options = TextOptionsOf(this);
  options.Typed = IsNew();
  Lines << SequenceCreateText(Facts(), options);
}

void TfrmSeq::GetSourceAlter(QStringList& Lines) const {
  Lines << SequenceAlterText(Facts(), FRead, TextOptionsOf(this));
}

void TfrmSeq::GetSourceDrop(QStringList& Lines) const {
  Lines << QStringLiteral("DROP SEQUENCE ") + QualifiedName() << kEnd;
}

bool TfrmSeq::NeedsRecreate() const {
  return IsNew() || SourceMode == smText || SourceActive();
}
