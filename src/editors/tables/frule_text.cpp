/*
 * Reads rewrite rules from the PostgreSQL catalogs and writes them back as DDL. Both readers run
 * the query of RuleFactsSQL with their own condition; RuleFactsOf turns its rows into facts by
 * column position and has SplitRuleDefinition cut the condition and the action out of the server's
 * definition text. RuleCreateSource goes the other way, from facts to statements. The qualified
 * texts are filled only by ReadRuleFacts and only on request, by reading the same rows a second
 * time and merging them in.
 */
#include "editors/tables/frule_text.h"

#include "editors/tables/sqltext.h"
#include "platform/ui/textfile.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"

namespace {

// Where the key word Word stands at the outermost level of Text (outside literals, quoted
// names and parentheses), with white space on both sides; -1 when it does not.
qsizetype TopLevelWord(const QString& Text, const QString& Word, qsizetype From = 0) {
  qsizetype at = -1;
  WalkTopLevel(
      Text,
      [&](qsizetype i, QChar c, int depth) {
        // The match begins at the white space before the word, so a word at the very start of Text
        // is not found. The comparison is case-sensitive, which suits the upper-case key words of
        // the server's text.
        if (depth != 0 || !c.isSpace() || Text.mid(i + 1, Word.size()) != Word) return true;
        const qsizetype after = i + 1 + Word.size();
        // The word may end the text; otherwise white space must follow, or "DOMAIN" would pass for
        // "DO".
        if (after != Text.size() && !Text[after].isSpace()) return true;
        at = i + 1;
        return false;
      },
      From);
  return at;
}

}  // namespace

// "CREATE RULE r AS ON UPDATE TO t WHERE (a > 0) DO INSTEAD NOTHING;" gives the condition "a > 0"
// and the action "NOTHING". Without a top-level DO, a rule other than SELECT gets an empty action.
TRuleParts SplitRuleDefinition(const QString& Definition, bool Select, bool Instead) {
  // The catalog closes the statement with ";", which the editor writes on a line of its own.
  QString text = Definition.trimmed();
  if (text.endsWith(u';')) text.chop(1);
  TRuleParts parts;
  const qsizetype where = TopLevelWord(text, QStringLiteral("WHERE"));
  const qsizetype doAt = TopLevelWord(text, QStringLiteral("DO"));
  // A WHERE behind DO belongs to the action, as in "DO DELETE FROM u WHERE ...", and must not be
  // taken for the rule's condition.
  if (where >= 0 && doAt >= 0 && where < doAt) {
    QString condition = text.mid(where + 5, doAt - where - 5).trimmed();
    // "(a) AND (b)" is not enclosed as a whole and has to keep its parentheses; cutting its first
    // and last characters would break it.
    if (EnclosedInParentheses(condition)) condition = condition.mid(1, condition.size() - 2);
    parts.Condition = condition;
  }
  if (Select) {
    parts.Action = text;
  } else if (doAt >= 0) {
    QString action = text.mid(doAt + 2).trimmed();
    // The word is cut only for an INSTEAD rule and only when it stands alone: 7 is its length, and
    // the end or white space must follow. RuleCreateSource writes it again from the flag.
    if (Instead && action.startsWith(QLatin1String("INSTEAD")) &&
        (action.size() == 7 || action[7].isSpace()))
      action = action.mid(7).trimmed();
    parts.Action = action;
  }
  return parts;
}

QStringList RuleCreateSource(const TRuleFacts& Rule, const TDdlOptions& Options) {
  QStringList source;
  const QString table = SchemaPrefix(Rule.Schema, Options) + QuoteName(Rule.Table, Options);
  source << QStringLiteral("CREATE OR REPLACE RULE ") + QuoteName(Rule.Name, Options) +
                QStringLiteral(" AS");
  source << QStringLiteral("ON ") + Rule.Event + QStringLiteral(" TO ") + table;
  // One decision serves the table name, the condition and the action, so they do not differ in how
  // they name schemas.
  const bool qualify = NamesSchema(Rule.Schema, Options);
  if (!Rule.Condition.isEmpty())
    source << QStringLiteral("WHERE")
           << SplitLines(TextOrQualified(qualify, Rule.Condition, Rule.QualifiedCondition));
  source << (Rule.Instead ? QStringLiteral("DO INSTEAD") : QStringLiteral("DO "));
  if (Rule.Action.isEmpty())
    source << QStringLiteral("NOTHING");
  else
    source << SplitLines(TextOrQualified(qualify, Rule.Action, Rule.QualifiedAction));
  source << QStringLiteral(";");
  // A rule that does not fire as created keeps its state.
  const QString state = FiringStateAction(Rule.Enabled, QStringLiteral("RULE"));
  // CREATE RULE has no clause for the firing state. It takes a second statement, which must come
  // after the rule exists.
  if (!state.isEmpty())
    source << QStringLiteral("ALTER TABLE ") + table + u' ' + state + u' ' +
                  QuoteName(Rule.Name, Options)
           << QStringLiteral(";");
  AppendComment(
      source,
      QStringLiteral("RULE ") + QuoteName(Rule.Name, Options) + QStringLiteral(" ON ") + table,
      Rule.Comment);
  return source;
}

namespace {

// The eight columns are read by index in RuleFactsOf, so a change of their order has to be made in
// both. For a view's own rule the definition is the query alone, without CREATE RULE around it,
// which becomes the action as it stands.
QString RuleFactsSQL(const QString& Condition) {
  return QStringLiteral(
             "SELECT ns.nspname, c.relname, re.rulename, re.ev_type, re.is_instead,"
             " CASE WHEN re.ev_type = '1' AND re.rulename = '_RETURN'"
             " THEN pg_catalog.pg_get_viewdef(c.oid) ELSE pg_catalog.pg_get_ruledef(re.oid) END,"
             " ") +
         CommentOf(QStringLiteral("re.oid"), "pg_rewrite") +
         QStringLiteral(
             ", re.ev_enabled"
             " FROM pg_catalog.pg_rewrite re JOIN pg_catalog.pg_class c ON re.ev_class = c.oid"
             " JOIN pg_catalog.pg_namespace ns ON c.relnamespace = ns.oid WHERE ") +
         Condition + QStringLiteral(" ORDER BY ns.nspname, c.relname, re.rulename");
}

std::vector<TRuleFacts> RuleFactsOf(const std::vector<QStringList>& Rows) {
  std::vector<TRuleFacts> out;
  out.reserve(Rows.size());
  for (const QStringList& row : Rows) {
    TRuleFacts rule;
    rule.Schema = row[0];
    rule.Table = row[1];
    rule.Name = row[2];
    const QString type = row[3];
    // The catalog codes are 1 SELECT, 2 UPDATE, 3 INSERT and 4 DELETE; 3 is reached through the
    // last branch.
    rule.Event = type == QLatin1String("1")   ? QStringLiteral("SELECT")
                 : type == QLatin1String("2") ? QStringLiteral("UPDATE")
                 : type == QLatin1String("4") ? QStringLiteral("DELETE")
                                              : QStringLiteral("INSERT");
    // The flag arrives as text; whatever differs from "True" counts as ALSO.
    rule.Instead = row[4] == QLatin1String("True");
    const TRuleParts parts = SplitRuleDefinition(row[5], type == QLatin1String("1"), rule.Instead);
    rule.Condition = parts.Condition;
    rule.Action = parts.Action;
    rule.Comment = row[6];
    // front() needs a character, so an empty value leaves the default 'O' in place.
    if (!row[7].isEmpty()) rule.Enabled = row[7].front();
    out.push_back(std::move(rule));
  }
  return out;
}

}  // namespace

std::vector<TRuleFacts> ReadRuleFacts(TfrmObject* Owner, const QString& Schema,
                                      const QStringList& Tables, const QStringList& Names,
                                      bool Qualified) {
  // Without names there is nothing to match, so no statement is sent.
  if (Names.isEmpty()) return {};
  // unnest pairs the two arrays by position: tables {a, b} with names {r1, r2} find r1 of a and r2
  // of b, but not r2 of a.
  const QString sql = RuleFactsSQL(
      QStringLiteral("ns.nspname = :SCHEMA AND (c.relname, re.rulename) IN (SELECT *"
                     " FROM unnest(CAST(:TABLES AS text[]), CAST(:NAMES AS text[])))"));
  const QStringList params{Schema, TextArrayLiteral(Tables), TextArrayLiteral(Names)};
  std::vector<TRuleFacts> rules = RuleFactsOf(ReadCatalogRows(Owner, sql, params));
  // The second read is merged by table and rule name, not by position. The separator between them
  // keeps equal rule names of different tables apart.
  if (Qualified && !rules.empty())
    MergeQualified(
        rules, RuleFactsOf(ReadQualifiedCatalogRows(Owner, sql, params)),
        [](const TRuleFacts& f) { return f.Table + QChar(0x1F) + f.Name; },
        [](TRuleFacts& f, const TRuleFacts& q) {
          f.QualifiedCondition = QualifiedWhereDifferent(f.Condition, q.Condition);
          f.QualifiedAction = QualifiedWhereDifferent(f.Action, q.Action);
        });
  return rules;
}

// Takes the relations by OID and reads once, so the qualified texts stay empty.
std::vector<TRuleFacts> ReadTableRuleFacts(TfrmObject* Owner, const QStringList& TableOids) {
  if (TableOids.isEmpty()) return {};
  return RuleFactsOf(ReadCatalogRows(
      Owner,
      RuleFactsSQL(QStringLiteral(
          "re.ev_class = ANY (CAST(:TABLES AS oid[])) AND re.rulename <> '_RETURN'")),
      {TextArrayLiteral(TableOids)}));
}
