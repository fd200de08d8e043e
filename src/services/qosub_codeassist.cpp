/*
 * Turns the qualified word before the caret into a list of completion candidates.
 * ReadCodeAssistList splits the word at its periods, has Classify ask the catalogs what each
 * finished part names, and picks a reader by the resulting pattern of classes: ReadObjectList for
 * a schema, ReadColumnList for a table, view or alias. Parts must be classified from left to
 * right, because part 0 supplies the schema for later look-ups and is rewritten when it turns out
 * to be an alias. The look-ups and the final list share one query object, so each statement
 * replaces the result before it.
 */
#include "services/qosub_codeassist.h"

#include "platform/db/fdquery.h"
#include "services/qosub_args.h"
#include "services/qosub_objtype.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"
#include "services/qosub_script.h"

#include <QHash>
#include <QRegularExpression>

#include <exception>

namespace {

// What a part of the token names.
enum TPartClass { pcPrefix, pcTable, pcAlias, pcSchema, pcOther };

// Characters equal but for ASCII letter case.
bool SameIgnoringAsciiCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  // Folding covers A to Z alone: "EMP" equals "emp", while "É" and "é" stay different.
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Runs one look-up: parameter i takes Values[i]. True when it gives a row.
bool LookupFinds(TFDQuery& Query, const QString& SQL, const QStringList& Values) {
  Query.SQL.SetText(SQL);
  // Values go in by position, not by name, so a look-up's text has to mention the owner before the
  // name. The second bound ends the loop when the statement has fewer parameters than there are
  // values.
  for (int i = 0; i < Values.size() && i < Query.Params().Count(); ++i)
    Query.Params()[i].SetAsString(Values.at(i));
  Query.Open();
  return !Query.IsEmpty();
}

// The table an alias of the editor's statement stands for, as the statement writes it.
bool FindAlias(const QString& EditorText, const QString& Alias, QString& ObjectName) {
  QStringList lines = EditorText.split(u'\n');
  // Comments are taken out before the parse, so text inside them cannot supply a table or an
  // alias.
  StripScriptComments(lines, false);
  TqoParseList selectItems, tables, orderItems;
  QStringList whereItems, groupItems, havingItems;
  QString viewName;
  try {
    ParseStatement(lines.join(QStringLiteral("\r\n")), selectItems, tables, orderItems, whereItems,
                   groupItems, havingItems, QString(), viewName);
  } catch (const std::exception&) {
    // A statement being typed is rarely whole; what was read up to the fault is enough.
  }
  // When the list holds an alias twice, the first entry wins.
  for (int i = 0; i < tables.Count(); ++i) {
    if (!SameIgnoringAsciiCase(tables.Alias(i), Alias)) continue;
    // The reader keeps the AS of "FROM t AS x" with the table; it is not part of the name.
    ObjectName = tables.ObjectName(i).trimmed();
    // White space is required before AS, so "orders AS" becomes "orders" while a table called
    // "canvas" keeps its last letters. The trim above is what puts AS at the very end, where the
    // pattern looks for it.
    static const QRegularExpression as(QStringLiteral("\\s+AS$"),
                                       QRegularExpression::CaseInsensitiveOption);
    ObjectName.remove(as);
    return true;
  }
  return false;
}

// Classifies part i of the token (the later parts are looked up in the schema part 0 names).
bool Classify(const TCodeAssistRequest& Request, TFDQuery& Query, QStringList& Parts, int i,
              TPartClass& Class) {
  const bool edb = Request.IsEDB;
  const int version = Request.ServerVersion;
  const QString owner = i == 0 ? Request.DefaultSchema : Parts.at(0);
  const QString name = Parts.at(i);
  auto finds = [&](int kind) {
    return LookupFinds(Query, GetObjectLookupSQL(kind, edb, version), {owner, name});
  };
  // Tables and views come before aliases: a name that is both a table of the default schema and an
  // alias in the statement is classed as the table.
  if (finds(0) || finds(1)) {
    Class = pcTable;
    return true;
  }
  if (i == 0) {
    QString objectName;
    if (FindAlias(Request.EditorText, name, objectName)) {
      // The caller's list is changed here on purpose: ReadCodeAssistList later reads the table
      // from part 0, not the alias that was typed.
      Parts[0] = objectName;
      Class = pcAlias;
      return true;
    }
  }
  if (LookupFinds(Query, GetObjectLookupSQL(2, edb, version), {name})) {
    Class = pcSchema;
    return true;
  }
  // These kinds only show that the name exists. No pattern in ReadCodeAssistList accepts pcOther,
  // so finding one ends in an empty result, but it also stops the search before the remaining
  // look-ups.
  QList<int> others = {3, 4};
  if (edb) others << 12 << 13;
  others << 5 << 6 << 7 << 8 << 9;
  for (int kind : others)
    if (finds(kind)) {
      Class = pcOther;
      return true;
    }
  // Materialized views exist from PostgreSQL 9.3 (90300). They count as tables, so their columns
  // are listed, but only when none of the kinds above has the name.
  if (version >= 90300 && finds(10)) {
    Class = pcTable;
    return true;
  }
  QList<int> later;
  if (version >= 90400) later << 11;
  if (edb) later << 14 << 15;
  for (int kind : later)
    if (finds(kind)) {
      Class = pcOther;
      return true;
    }
  return false;
}

void AddCandidate(TCodeAssistList& List, const QString& Caption, const QString& SubItem,
                  int Image) {
  List.CaptionList << Caption;
  List.SubItemList << SubItem;
  List.ImageList << Image;
}

int ArgumentImage(const QString& Mode) {
  // The letters are PostgreSQL's argument modes for in, out and both; another mode gets no
  // picture.
  if (Mode == u"i") return 80;
  if (Mode == u"o") return 81;
  if (Mode == u"b") return 82;
  return -1;
}

// The objects of schema S; with the prefix of a one-part token also the routine's arguments
// before them and the reserved words after them. False when nothing is to be shown.
bool ReadObjectList(const TCodeAssistRequest& Request, TFDQuery& Query, const QString& S,
                    bool OnePartPrefix, TCodeAssistList& List) {
  bool show = false;
  if (OnePartPrefix && Request.RoutineOid) {
    FncArgArray args;
    if (GetFunctionArguments(*Request.RoutineOid, &Query, args, Request.ServerVersion)) {
      show = true;
      for (const TFuncArgument& a : args)
        AddCandidate(List, a.strArgName, a.strTypeNaCon, ArgumentImage(a.strMode));
    }
  }
  // This comes after the argument read, which was handed the same Query; setting the text earlier
  // could lose it.
  Query.SQL.SetText(GetObjectLookupSQL(16, Request.IsEDB, Request.ServerVersion));
  Query.ParamByName(QStringLiteral("OWNER")).SetAsString(S);
  Query.Open();
  if (!Query.IsEmpty()) {
    show = true;
    TField* name = Query.FieldByName(QStringLiteral("ObjNm"));
    TField* type = Query.FieldByName(QStringLiteral("ObjTyp"));
    for (Query.First(); !Query.Eof(); Query.Next())
      AddCandidate(List, name->AsString(), type->AsString(),
                   CodeAssistObjectImage(type->AsString()));
  }
  // A one-part prefix shows a list even when the schema has no objects. Nothing is filtered by the
  // typed prefix here; it travels separately in List.Prefix.
  if (OnePartPrefix) {
    show = true;
    for (const QString& word : Request.ReserveWords)
      AddCandidate(List, word, QStringLiteral("KEYWORD"), 10);
  }
  return show;
}

// The columns of table R in schema S, "*" first, key columns with the index picture.
bool ReadColumnList(const TCodeAssistRequest& Request, TFDQuery& Query, const QString& S,
                    const QString& R, TCodeAssistList& List) {
  Query.SQL.SetText(GetObjectLookupSQL(17, Request.IsEDB, Request.ServerVersion));
  Query.ParamByName(QStringLiteral("OWNER")).SetAsString(S);
  Query.ParamByName(QStringLiteral("TBLNM")).SetAsString(R);
  Query.Open();
  // Leaves before Columns is set or a candidate is added, so a table without columns yields no
  // lone "*".
  if (Query.IsEmpty()) return false;

  QStringList keys;
  {
    // A second query is needed because Query is still open on the column rows that are read below.
    // The keys are collected in full first, so each column can be tested against them.
    TFDQuery keyQuery;
    keyQuery.SetConnection(Query.Connection());
    keyQuery.UpdateOptions.ReadOnly = true;
    keyQuery.SQL.SetText(GetObjectLookupSQL(18, Request.IsEDB, Request.ServerVersion));
    keyQuery.ParamByName(QStringLiteral("OWNER")).SetAsString(S);
    keyQuery.ParamByName(QStringLiteral("TBLNM")).SetAsString(R);
    keyQuery.Open();
    for (keyQuery.First(); !keyQuery.Eof(); keyQuery.Next())
      keys << keyQuery.Fields()[0]->AsString();
    keyQuery.Close();
  }

  List.Columns = true;
  AddCandidate(List, QStringLiteral("*"), QString(), -1);
  TField* name = Query.FieldByName(QStringLiteral("column_name"));
  TField* type = Query.FieldByName(QStringLiteral("typname"));
  TField* length = Query.FieldByName(QStringLiteral("character_maximum_length"));
  TField* precision = Query.FieldByName(QStringLiteral("numeric_precision"));
  TField* scale = Query.FieldByName(QStringLiteral("numeric_scale"));
  for (Query.First(); !Query.Eof(); Query.Next()) {
    QString typeText = type->AsString();
    const QString lengthText =
        GetTypeLengthText(typeText, length->Value(), precision->Value(), scale->Value());
    // A length text of "10,2" turns "numeric" into "numeric(10,2)"; an empty one leaves the bare
    // type name, without brackets.
    if (!lengthText.isEmpty()) typeText += u'(' + lengthText + u')';
    AddCandidate(List, name->AsString(), typeText, keys.contains(name->AsString()) ? 46 : -1);
  }
  return true;
}

}  // namespace

QString UnquoteName(const QString& S) {
  if (!S.startsWith(u'"')) return S;
  QString out;
  for (qsizetype i = 1; i < S.size(); ++i) {
    // Inside the quotes a doubled quote stands for one and a single quote ends the name: "a""b"x
    // gives a"b, and the x is dropped. Without a closing quote the rest of the text is kept.
    if (S.at(i) == u'"') {
      if (i + 1 < S.size() && S.at(i + 1) == u'"') {
        out += u'"';
        ++i;
        continue;
      }
      break;
    }
    out += S.at(i);
  }
  return out;
}

QString FoldIdentifier(const QString& S) {
  QString s = S;
  // The semicolon goes first because lower-casing would keep it: Orders; gives orders, and "My
  // Tab"; gives My Tab with its case intact.
  if (s.endsWith(u';')) s.chop(1);
  if (s.startsWith(u'"')) return UnquoteName(s);
  return s.toLower();
}

QString UpperCaseKeepLength(const QString& S) {
  QString out = S;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    // Half of a surrogate pair has no case mapping of its own, so such characters stay as typed.
    // Mapping single characters also leaves "ß" alone, where QString::toUpper would make it "SS"
    // and shift everything after it.
    if (c.isSurrogate()) continue;
    const QChar u = c.toUpper();
    if (!u.isSurrogate()) out[i] = u;
  }
  return out;
}

int CodeAssistObjectImage(const QString& ObjTyp) {
  // The keys have to match, letter for letter, the type words that ObjectListSQL writes into its
  // ObjTyp column; a word changed on one side only loses its picture.
  static const QHash<QString, int> images = {
      {QStringLiteral("TABLE"), ot::Table},
      {QStringLiteral("VIEW"), ot::View},
      {QStringLiteral("INDEX"), ot::Index},
      {QStringLiteral("FUNCTION"), ot::Function},
      {QStringLiteral("TYPE"), ot::Type},
      {QStringLiteral("TRIGGER"), ot::Trigger},
      {QStringLiteral("SEQUENCE"), ot::Sequence},
      {QStringLiteral("CONSTRAINT"), ot::Constraint},
      {QStringLiteral("RULE"), ot::Rule},
      {QStringLiteral("MATERIALIZED VIEW"), ot::MView},
      {QStringLiteral("AGGREGATE"), ot::Aggregate},
      {QStringLiteral("PROCEDURE"), ot::Procedure},
      {QStringLiteral("PACKAGE"), ot::Package},
      {QStringLiteral("SYNONYM"), ot::Synonym},
      {QStringLiteral("DBLINK"), ot::DBLink},
  };
  return images.value(ObjTyp, -1);
}

bool ReadCodeAssistList(const TCodeAssistRequest& Request, TFDQuery& Query, TCodeAssistList& List) {
  // Earlier candidates are cleared at once, so the caller's list is emptied on a false return too.
  List = TCodeAssistList();
  QString token = Request.Token;
  const bool members = token.endsWith(u'.');
  if (members) token.chop(1);
  // For ".." the chop above leaves ".", one period in a text of length one, and the request ends
  // here.
  if (!token.isEmpty() && token.count(u'.') == token.size()) return false;
  QStringList parts = token.split(u'.');
  if (parts.size() > 4) return false;
  // The readers fill parameters right after setting a text, so the query has to build its
  // parameter list from that text.
  Query.ResourceOptions.ParamCreate = true;

  const int n = int(parts.size());
  QList<TPartClass> classes;
  for (int i = 0; i < n; ++i) {
    TPartClass c = pcPrefix;
    // The last part of an unfinished word is not looked up: "hr.em" classifies hr and keeps em as
    // the prefix, while "hr.emp." classifies both. One unknown part ends the request.
    if ((members || i < n - 1) && !Classify(Request, Query, parts, i, c)) return false;
    classes << c;
  }

  List.PrefixRequest = !members;
  if (!members) List.Prefix = UpperCaseKeepLength(parts.last());
  const QString& def = Request.DefaultSchema;
  using C = QList<TPartClass>;
  // For an alias, part 0 holds the table as the statement writes it.
  auto aliasColumns = [&] {
    // The statement's spelling is folded to the catalog's here: with "FROM hr.Emp e" part 0 is
    // "hr.Emp", the period is at index 2, and the columns of emp in hr are read. Without a period
    // the default schema is used.
    const QString written = parts.at(0);
    const qsizetype dot = written.indexOf(u'.');
    if (dot < 0) return ReadColumnList(Request, Query, def, FoldIdentifier(written), List);
    return ReadColumnList(Request, Query, FoldIdentifier(written.left(dot)),
                          FoldIdentifier(written.mid(dot + 1)), List);
  };
  // The whole list of classes is compared, so length and order both count; "hr.emp.na" matches
  // only the schema, table and prefix pattern.
  if (classes == C{pcSchema}) return ReadObjectList(Request, Query, parts.at(0), false, List);
  if (classes == C{pcPrefix}) return ReadObjectList(Request, Query, def, true, List);
  if (classes == C{pcTable}) return ReadColumnList(Request, Query, def, parts.at(0), List);
  if (classes == C{pcAlias}) return aliasColumns();
  if (classes == C{pcSchema, pcPrefix})
    return ReadObjectList(Request, Query, parts.at(0), false, List);
  if (classes == C{pcSchema, pcTable})
    return ReadColumnList(Request, Query, parts.at(0), parts.at(1), List);
  if (classes == C{pcTable, pcPrefix})
    return ReadColumnList(Request, Query, def, parts.at(0), List);
  if (classes == C{pcAlias, pcPrefix}) return aliasColumns();
  if (classes == C{pcSchema, pcTable, pcPrefix})
    return ReadColumnList(Request, Query, parts.at(0), parts.at(1), List);
  // Reached by patterns without a list, such as a function name followed by a period.
  return false;
}
