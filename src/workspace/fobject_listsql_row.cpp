#include "workspace/fobject_listsql.h"

#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

bool IsRoutine(int Code) {
  return Code == ot::Function || Code == ot::Procedure || Code == ot::Aggregate;
}

bool BelongsToTable(int Code) {
  return Code == ot::Trigger || Code == ot::Constraint || Code == ot::Rule;
}

// The statement asks for CR LF between the elements; the line ends of a statement text may reach
// the server as LF alone, so either is taken.
QStringList StatementLines(const QString& Text) {
  if (Text.isEmpty()) return {};
  QStringList lines = Text.split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  return lines;
}

// The name of one argument type: the type alone in pg_catalog and in the login schema, else
// schema-qualified; an OID missing from the lookup (a type dropped meanwhile) shows as itself.
QString TypeName(const QString& Oid, const TTypeLookup& Types, const QString& LoginSchema,
                 bool Quote) {
  auto it = Types.constFind(Oid);
  if (it == Types.constEnd()) return Oid;
  const QString name = Quote ? QuoteObjectName(it->TypeName) : it->TypeName;
  if (it->SchemaName == u"pg_catalog" || it->SchemaName == LoginSchema) return name;
  return (Quote ? QuoteObjectName(it->SchemaName) : it->SchemaName) + u'.' + name;
}

// The words of a trigger definition: double-quoted identifiers stay whole (with their quotes),
// everything else is split at blanks, commas and parentheses.
QStringList DefinitionTokens(const QString& Definition) {
  QStringList tokens;
  QString cur;
  auto flush = [&] {
    if (!cur.isEmpty()) tokens.append(cur);
    cur.clear();
  };
  for (qsizetype i = 0; i < Definition.size(); ++i) {
    const QChar ch = Definition[i];
    if (ch == u'"') {
      cur += ch;
      for (++i; i < Definition.size(); ++i) {
        cur += Definition[i];
        if (Definition[i] == u'"') {
          if (i + 1 < Definition.size() && Definition[i + 1] == u'"') {
            cur += Definition[++i];
            continue;
          }
          break;
        }
      }
    } else if (ch.isSpace() || ch == u',' || ch == u'(' || ch == u')') {
      flush();
    } else {
      cur += ch;
    }
  }
  flush();
  return tokens;
}

// Timing and events read from the structure of "CREATE [CONSTRAINT] TRIGGER name timing
// event [OR event ...] ON ...". Searching the whole text instead would take a trigger, table or
// function name such as before_insert for the timing or the events. False when the text does
// not have that shape.
bool ParseTrigger(const QString& Definition, QString& Timing, QStringList& Events) {
  const QStringList t = DefinitionTokens(Definition);
  int i = 0;
  if (i >= t.size() || t[i] != u"CREATE") return false;
  ++i;
  if (i < t.size() && t[i] == u"CONSTRAINT") ++i;
  if (i >= t.size() || t[i] != u"TRIGGER") return false;
  i += 2;  // the keyword and the trigger's name
  if (i >= t.size()) return false;
  if (t[i] == u"BEFORE" || t[i] == u"AFTER") {
    Timing = t[i++];
  } else if (t[i] == u"INSTEAD" && i + 1 < t.size() && t[i + 1] == u"OF") {
    Timing = QStringLiteral("INSTEAD");
    i += 2;
  } else {
    return false;
  }
  bool expectEvent = true;
  for (; i < t.size() && t[i] != u"ON"; ++i) {
    if (t[i] == u"OR") {
      expectEvent = true;
    } else if (expectEvent) {
      Events.append(t[i]);
      expectEvent = false;
    }
  }
  return i < t.size() && !Events.isEmpty();
}

}  // namespace

QString ArgumentTypeNames(const QString& TypeOids, const TTypeLookup& Types,
                          const QString& LoginSchema) {
  QStringList names;
  for (const QString& oid : StatementLines(TypeOids))
    names.append(TypeName(oid, Types, LoginSchema, false));
  return names.join(u',');
}

QString DropArgumentList(const QString& TypeOids, const QString& Modes, const TTypeLookup& Types,
                         const QString& LoginSchema) {
  const QStringList oids = StatementLines(TypeOids);
  const QStringList modes = StatementLines(Modes);
  QStringList names;
  for (int i = 0; i < oids.size(); ++i) {
    // Output arguments and the result columns of RETURNS TABLE are no part of the signature.
    const QString mode = modes.value(i);
    if (mode == u"o" || mode == u"t") continue;
    names.append(TypeName(oids[i], Types, LoginSchema, true));
  }
  return names.join(u',');
}

QString TriggerTiming(const QString& Definition) {
  QString timing;
  QStringList events;
  if (ParseTrigger(Definition, timing, events)) return timing;
  const QString upper = Definition.toUpper();
  if (upper.contains(u"BEFORE")) return QStringLiteral("BEFORE");
  if (upper.contains(u"AFTER")) return QStringLiteral("AFTER");
  if (upper.contains(u"INSTEAD OF")) return QStringLiteral("INSTEAD");
  return {};
}

QString TriggerEvents(const QString& Definition) {
  QString timing;
  QStringList events;
  const bool parsed = ParseTrigger(Definition, timing, events);
  const QString upper = Definition.toUpper();
  QStringList found;
  for (const char* event : {"INSERT", "UPDATE", "DELETE", "TRUNCATE"}) {
    const QString e = QLatin1String(event);
    if (parsed ? events.contains(e) : upper.contains(e)) found.append(e);
  }
  return found.join(QStringLiteral(", "));
}

QString FormatSizeKB(const QString& Bytes) {
  bool ok = false;
  const qlonglong bytes = Bytes.trimmed().toLongLong(&ok);
  const double kb = ok ? double(bytes) / 1024.0 : 0.0;
  const qlonglong rounded = qlonglong(std::llround(kb));
  // Digits grouped by three with ",", whatever the desktop's regional settings say.
  QString digits = QString::number(std::llabs(rounded));
  for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3) digits.insert(pos, u',');
  if (rounded < 0) digits.prepend(u'-');
  return digits.rightJustified(12, u' ');
}

namespace {

// The values of a result row without its last (the extension), read in place.
class TLeadingValues {
 public:
  explicit TLeadingValues(const QStringList& Result)
      : result_(Result), size_(std::max<qsizetype>(0, Result.size() - 1)) {}
  qsizetype size() const { return size_; }
  const QString& operator[](qsizetype i) const { return result_[i]; }
  QString value(qsizetype i) const { return i < size_ ? result_.value(i) : QString(); }

 private:
  const QStringList& result_;
  qsizetype size_;
};

}  // namespace

TObjectListRow MakeObjectListRow(const QStringList& Result, const TObjectListRowContext& Context) {
  TObjectListRow row;
  row.Extension = Result.value(Result.size() - 1);
  const TLeadingValues Values(Result);
  const QString kind = Values.value(0);
  if (kind != Context.LastKind || Context.LastKind.isNull()) {
    Context.LastKind = kind;
    Context.LastCode = NameToObjectType(kind);
  }
  const int code = Context.LastCode;
  row.Caption = Values.value(1);
  row.ImageIndex = code;

  const TObjectListLayout layout = Context.Layout;
  const bool kindList = layout == TObjectListLayout::KindList;
  const bool allKinds = layout == TObjectListLayout::AllKindsList;
  const bool routine = IsRoutine(code);
  const int argCol = kindList ? 5 : allKinds ? 6 : 4;
  static const TTypeLookup noTypes;
  const TTypeLookup& types = Context.Types ? *Context.Types : noTypes;

  // Tables and indexes end with their partition mark, in the list of all kinds in place of the
  // type kind they do not have.
  qsizetype end = Values.size();
  const bool marked = code == ot::Table || code == ot::Index;
  if (marked && end > 2) {
    const QString& mark = Values[end - 1];
    if (!mark.isEmpty()) row.Partition = mark.front();
    if (!allKinds) --end;
  }

  QStringList& sub = row.SubItems;
  sub.reserve(end);
  for (int c = 2; c < end; ++c) {
    const QString& v = marked && c == Values.size() - 1 ? QString() : Values[c];
    if (allKinds && !Context.TreeData) {
      // Without the OID column the later columns move one place to the left; an empty sub
      // item before columns 10 and 13 puts the read positions 8, 11 and up back in place.
      if (c == 4) continue;
      if (c == 10 && (routine || code == ot::Type)) sub.append(QString());
      if (c == 13 && BelongsToTable(code)) sub.append(QString());
    }
    if (routine && c == argCol) {
      sub.append(ArgumentTypeNames(v, types, Context.LoginSchema));
    } else if (routine && c == 14) {
      sub.append(DropArgumentList(Values.value(argCol), v, types, Context.LoginSchema));
    } else if (kindList && (code == ot::Table || code == ot::Index) && c == 6) {
      sub.append(FormatSizeKB(v));
    } else if (kindList && code == ot::Trigger && c == 7) {
      sub.append(TriggerTiming(v));
    } else if (kindList && code == ot::Trigger && c == 8) {
      sub.append(TriggerEvents(v));
    } else if (kindList && code == ot::Sequence && c >= 5 && c <= 10) {
      if (c != 5) continue;
      QStringList values;
      try {
        if (Context.SequenceValues) values = Context.SequenceValues(Values.value(2), row.Caption);
      } catch (...) {
        values.clear();  // a sequence that cannot be read still lists, without its values
      }
      for (int i = 0; i < 6; ++i) sub.append(values.value(i));
    } else {
      sub.append(v);
    }
  }
  return row;
}
