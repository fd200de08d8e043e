// The statements and DDL texts of the sequence editor.
#include "controls/qostdctl.h"
#include "editors/objects/fseq.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

namespace {

const QString kMaxBigint = QStringLiteral("9223372036854775807");

bool IsBlank(const QString& Text) {
  return TrimBlanks(Text).isEmpty();
}

int IncrementSign(const QString& Increment) {
  bool ok = false;
  const int value = Increment.trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

QString SequenceDefinitionSQL(int ServerVersion, const QString& Schema, const QString& Name,
                              bool UseLowerName) {
  if (ServerVersion < 100000)
    return QStringLiteral(
               "SELECT last_value, min_value, max_value, increment_by, is_cycled, cache_value "
               "FROM ") +
           QuoteObjectName(Schema, UseLowerName) + u'.' + QuoteObjectName(Name, UseLowerName);
  // pg_sequences has no last value for a sequence not used yet; its relation gave the start
  // value then, which the window shows and a re-creation starts from.
  return QStringLiteral(
             "SELECT COALESCE(last_value, start_value) AS last_value, min_value, max_value, "
             "increment_by, cycle, cache_size FROM pg_sequences where schemaname = ") +
         QuoteLiteral(Schema) + QStringLiteral(" and sequencename = ") + QuoteLiteral(Name);
}

QString SequenceOwnerSQL() {
  return QStringLiteral(
      "SELECT C.relname, A.attname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = "
      "N.oid LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE C.relkind = 'r' AND A.attnum > "
      "0 AND A.attisdropped = False AND N.nspname = :SCHEMA AND "
      "TRANSLATE(pg_get_serial_sequence(:SCHEMA2 || '.\"' || C.relname || '\"', A.attname), "
      "'\"', '') = :SEQNAME");
}

QString SequenceTableListSQL() {
  return QStringLiteral("SELECT tablename FROM PG_TABLES WHERE schemaname = :SCHEMA ORDER BY 1");
}

QString SequenceColumnListSQL() {
  return QStringLiteral(
      "SELECT A.attname FROM   pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
      "LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE  C.relkind = 'r' AND    N.nspname "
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

// ---- DDL of the definition page ----

QString TfrmSeq::QualifiedName() const {
  return QuoteName(this, SchemaText()) + u'.' + QuoteName(this, NameText());
}

void TfrmSeq::GetSourceCreate(QStringList& Lines) const {
  Lines << QStringLiteral("CREATE SEQUENCE ") + GetSchemaPrefix(SchemaText(), DefaultSchema()) +
               QuoteName(this, NameText());
  if (!IsBlank(txtInc->text())) Lines << QStringLiteral("INCREMENT ") + txtInc->text();
  if (!IsBlank(txtLastNo->text())) Lines << QStringLiteral("START ") + txtLastNo->text();
  if (chkNomax->isChecked())
    Lines << QStringLiteral("NO MAXVALUE");
  else if (!IsBlank(txtMax->text()))
    Lines << QStringLiteral("MAXVALUE ") + txtMax->text();
  if (chkNoMin->isChecked())
    Lines << QStringLiteral("NO MINVALUE");
  else if (!IsBlank(txtMin->text()))
    Lines << QStringLiteral("MINVALUE ") + txtMin->text();
  Lines << (chkCycle->isChecked() ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
  if (!IsBlank(txtCache->text())) Lines << QStringLiteral("CACHE ") + txtCache->text();
  if (chkOwned->isChecked())
    Lines << QStringLiteral("OWNED BY NONE");
  else
    Lines << QStringLiteral("OWNED BY ") + QuoteName(this, SchemaText()) + u'.' +
                 QuoteName(this, cmbTable->currentText()) + u'.' +
                 QuoteName(this, cmbColumn->currentText());
  Lines << QStringLiteral(";");
}

void TfrmSeq::GetSourceAlter(QStringList& Lines) const {
  QStringList clauses;
  if (txtInc->IsChanged() && !IsBlank(txtInc->text()))
    clauses << QStringLiteral("INCREMENT ") + txtInc->text();
  if (chkNomax->isChecked()) {
    if (chkNomax->IsChanged()) clauses << QStringLiteral("NO MAXVALUE");
  } else if (txtMax->IsChanged() && !IsBlank(txtMax->text())) {
    clauses << QStringLiteral("MAXVALUE ") + txtMax->text();
  }
  if (chkNoMin->isChecked()) {
    if (chkNoMin->IsChanged()) clauses << QStringLiteral("NO MINVALUE");
  } else if (txtMin->IsChanged() && !IsBlank(txtMin->text())) {
    clauses << QStringLiteral("MINVALUE ") + txtMin->text();
  }
  if (chkCycle->IsChanged())
    clauses << (chkCycle->isChecked() ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
  if (txtCache->IsChanged())
    clauses << (IsBlank(txtCache->text()) ? QStringLiteral("CACHE 1")
                                          : QStringLiteral("CACHE ") + txtCache->text());
  if (chkOwned->isChecked()) {
    if (chkOwned->IsChanged()) clauses << QStringLiteral("OWNED BY NONE");
  } else if (cmbTable->IsChanged() || cmbColumn->IsChanged()) {
    clauses << QStringLiteral("OWNED BY ") + QuoteName(this, SchemaText()) + u'.' +
                   QuoteName(this, cmbTable->currentText()) + u'.' +
                   QuoteName(this, cmbColumn->currentText());
  }
  if (clauses.isEmpty()) return;
  Lines << QStringLiteral("ALTER SEQUENCE ") + QualifiedName();
  Lines << clauses;
  Lines << QStringLiteral(";");
}

void TfrmSeq::GetSourceDrop(QStringList& Lines) const {
  Lines << QStringLiteral("DROP SEQUENCE ") + QualifiedName() << QStringLiteral(";");
}

bool TfrmSeq::NeedsRecreate() const {
  return IsNew() || SourceMode == smText || SourceActive() || txtLastNo->IsChanged();
}
