// The scripts of many tables at once, as the connection window's script output writes them: the
// same text as the scripts of the tables one by one and as the table editor's source page, and a
// number of statements that does not grow with the number of tables.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fsoption.h"
#include "editors/tables/ftable.h"
#include "editors/tables/ftable_facts.h"
#include "platform/db/fdquery.h"
#include "platform/ui/radiogroup.h"
#include "support/scriptoptions.h"
#include "tables_fixture.h"
#include "workspace/scripthead.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>

using namespace tvxtest;

namespace {

// Tables with what a table can have, under names that break careless quoting.
constexpr const char* kTables = R"SQL(
CREATE SCHEMA "Sch a'b";
CREATE TYPE "Sch a'b".comp AS (a int, b text);
CREATE TABLE "Sch a'b"."t a""b" (
  id int GENERATED ALWAYS AS IDENTITY (START WITH 10) PRIMARY KEY,
  ser serial, "Name" text COLLATE "C" NOT NULL DEFAULT 'x''y',
  qty numeric(10,2) CHECK (qty >= 0), code varchar(20) UNIQUE, r int4range,
  doubled numeric GENERATED ALWAYS AS (qty * 2) STORED,
  CONSTRAINT ex EXCLUDE USING gist (r WITH &&) WHERE (qty > 0)) WITH (fillfactor = 80);
ALTER TABLE "Sch a'b"."t a""b" ADD CONSTRAINT nv CHECK (qty < 9) NOT VALID;
COMMENT ON TABLE "Sch a'b"."t a""b" IS 'テーブル';
COMMENT ON COLUMN "Sch a'b"."t a""b"."Name" IS '名前';
ALTER TABLE "Sch a'b"."t a""b" ENABLE ROW LEVEL SECURITY;
CREATE POLICY p ON "Sch a'b"."t a""b" FOR SELECT USING (qty > 0);
CREATE INDEX "i a'b" ON "Sch a'b"."t a""b" (lower("Name"));
CREATE TABLE "Sch a'b".parent (id int NOT NULL, note text DEFAULT 'p');
CREATE TABLE "Sch a'b"."Kid" (extra int) INHERITS ("Sch a'b".parent);
CREATE TABLE "Sch a'b".part (id int, at date) PARTITION BY RANGE (at);
CREATE TABLE "Sch a'b".part_1 PARTITION OF "Sch a'b".part
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE "Sch a'b".typed OF "Sch a'b".comp (a WITH OPTIONS NOT NULL);
CREATE TABLE "Sch a'b".fk (id int REFERENCES "Sch a'b"."t a""b" (id) ON DELETE CASCADE,
  CONSTRAINT "k;k" UNIQUE (id) DEFERRABLE);
CREATE UNLOGGED TABLE "Sch a'b".社員 ("Id" bigint);
)SQL";

const QString kSchema = QStringLiteral("Sch a'b");

class TableScripts : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    RegisterDataTools();
    AppOption.Encoding = teUTF8;
    AppOption.TreeSort = 0;
    AppOption.TreeData = false;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    ScriptOption.Storage = true;
    sql(kTables);
    // The window was opened before the schema existed: it reads its tree again.
    window->close();
    settle();
    window = connect(QStringLiteral("public"));
    ASSERT_NE(window, nullptr);
  }

  // The tables of the schema as the object list shows them.
  QStringList listedTables() {
    selectSchema();
    QStringList names;
    for (int i = 0; i < window->lstObject->ItemCount(); ++i)
      if (window->lstObject->Item(i)->ImageIndex() == ot::Table)
        names << window->lstObject->Item(i)->Caption();
    return names;
  }

  void selectSchema() {
    TqoTreeView* tree = window->lstTree;
    ASSERT_FALSE(tree->Nodes().isEmpty());
    tree->SetSelected(tree->Nodes().front());
    TqoTreeNode* node = tree->Nodes().front()->FindName(kSchema, false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
  }

  // The script command of the object list on the rows Names, into one file, as a user scripting
  // for a replay chooses the options.
  QString scriptFromList(const QStringList& names, bool indexes = false) {
    selectSchema();
    TqoListView* list = window->lstObject;
    list->clearSelection();
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->ImageIndex() == ot::Table && names.contains(list->Item(i)->Caption()))
        list->Item(i)->SetSelected(true);
    const QString file = currentEnvironment().root() + "/tables.sql";
    QFile::remove(file);
    WhenScriptOptions([file, indexes](TfrmScriptOption& options) {
      SetChecked(options.chkOneScript, true);
      options.txtDir->setText(file);
      SetChecked(options.chkSameName, false);
      options.rdoOwner->SetItemIndex(0);
      SetChecked(options.chkIndex, indexes);
      SetChecked(options.chkInsert, false);
      SetChecked(options.chkStorage, true);
      SetChecked(options.chkGrant, false);
      SetChecked(options.chkNullLine, false);
    });
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScript->trigger();
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::ReadOnly));
    // The file begins as every script file does (every name with its schema here); the tables'
    // scripts follow.
    const QString text = QString::fromUtf8(out.readAll());
    const QString head = JoinLines(ScriptFileHead(teUTF8)) + JoinLines(ScriptSearchPath(QString()));
    EXPECT_TRUE(text.startsWith(head)) << text.left(300).toStdString();
    return text.mid(head.size());
  }

  // What the server recorded for the test's database: the calls of every statement.
  long long statementCalls() const {
    return std::stoll(
        observer().scalar("SELECT coalesce(sum(calls), 0) FROM pg_stat_statements WHERE dbid = "
                          "(SELECT oid FROM pg_database WHERE datname = current_database())"));
  }
};

// The statements of a script file, in order (each ends with a line ";").
QStringList StatementsOf(const QString& Text) {
  QStringList statements = Text.split(QStringLiteral("\n;\n"), Qt::SkipEmptyParts);
  for (QString& s : statements) s = s.trimmed();
  statements.removeAll(QString());
  return statements;
}

// The statements of the tables' scripts written one by one, as a file of many tables holds
// them: a table's foreign keys leave its CREATE TABLE for ALTER TABLE statements of their own,
// so that they can follow every table they reference.
QStringList WithForeignKeysApart(const QStringList& Statements) {
  static const QRegularExpression table(QStringLiteral("^CREATE (?:UNLOGGED )?TABLE (.+)\n\\("));
  static const QRegularExpression key(
      QStringLiteral("\n    CONSTRAINT (\\S+) FOREIGN KEY ([^\n]*?),?(?=\n)"));
  QStringList result;
  for (QString s : Statements) {
    const QRegularExpressionMatch t = table.match(s);
    QStringList keys;
    for (QRegularExpressionMatch k = key.match(s); t.hasMatch() && k.hasMatch(); k = key.match(s)) {
      keys << QStringLiteral("ALTER TABLE ") + t.captured(1) + QStringLiteral(" ADD CONSTRAINT ") +
                  k.captured(1) + QStringLiteral(" FOREIGN KEY ") + k.captured(2);
      s.remove(k.capturedStart(), k.capturedLength());
      s.replace(QStringLiteral(",\n)"), QStringLiteral("\n)"));
    }
    result << s << keys;
  }
  return result;
}

QStringList Sorted(QStringList List) {
  List.sort();
  return List;
}

TEST_F(TableScripts, ManyAtOnceWriteWhatEachWritesAlone) {
  const QStringList names = listedTables();
  ASSERT_GE(names.size(), 8) << joined(names);
  const QString together = scriptFromList(names);

  // One by one through the table's script constructor, in the list's order, UTF-8 as the file.
  const auto oneByOne = [&] {
    AppOption.Encoding = teUTF8;
    QString alone;
    for (const QString& name : names) {
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      EXPECT_TRUE(window->OutputScript(ot::Table, kSchema, name, buffer, {}, {}, -1, {}));
      alone += DecodeText(buffer.data(), teUTF16LE);
    }
    return alone;
  };
  // One file of many tables writes what each writes alone, in an order that runs: a parent
  // before the table that inherits it, the foreign keys after every table.
  const QStringList statements = StatementsOf(together);
  EXPECT_EQ(joined(Sorted(statements)),
            joined(Sorted(WithForeignKeysApart(StatementsOf(oneByOne())))));
  const auto at = [&](const QString& start) {
    for (int i = 0; i < statements.size(); ++i)
      if (statements[i].startsWith(start)) return i;
    ADD_FAILURE() << "no statement starts " << start.toStdString();
    return -1;
  };
  EXPECT_LT(at("CREATE TABLE \"Sch a'b\".parent"), at("CREATE TABLE \"Sch a'b\".\"Kid\""));
  int lastTable = -1;
  for (int i = 0; i < statements.size(); ++i)
    if (statements[i].contains(QRegularExpression(QStringLiteral("^CREATE (UNLOGGED )?TABLE "))))
      lastTable = i;
  EXPECT_GT(at("ALTER TABLE \"Sch a'b\".fk ADD CONSTRAINT fk_id_fkey FOREIGN KEY"), lastTable);
  EXPECT_TRUE(together.contains("CREATE POLICY p ON")) << together.toStdString();

  // With their indexes, whose facts the run reads for all the tables at once.
  const QString withIndexes = scriptFromList(names, true);
  ASSERT_TRUE(ScriptOption.Index);
  EXPECT_EQ(joined(Sorted(StatementsOf(withIndexes))),
            joined(Sorted(WithForeignKeysApart(StatementsOf(oneByOne())))));
  EXPECT_TRUE(withIndexes.contains("\"i a'b\"")) << withIndexes.toStdString();
  ScriptOption.Index = false;

  // The editor builds its source page from what it reads and shows: the same text.
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, kSchema, name, omSource, false, 0, -1, QString()));
    ASSERT_FALSE(form.isNull());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ScriptOption.NullLine = false;
    EXPECT_TRUE(window->OutputScript(ot::Table, kSchema, name, buffer, {}, {}, -1, {}));
    const QStringList script = SplitLines(DecodeText(buffer.data(), teUTF16LE));
    const QStringList source = form->SourceLines();
    EXPECT_EQ(joined(script.mid(0, source.size())), joined(source));
    form->Close();
    settle();
  }
}

TEST_F(TableScripts, TheStatementsOfARunDoNotGrowWithTheTables) {
  // The recorded figures are one set for the whole server: the tests that clear them wait
  // while this one counts (the lock of the statement-statistics tests).
  PgConn lock(connInfoFor("postgres"));
  lock.exec("SELECT pg_advisory_lock_shared(741105)");
  observer().exec("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
  const QStringList names = listedTables();
  ASSERT_GE(names.size(), 8);
  // Without policies the scripts of the tables need nothing beyond their facts.
  sql("DROP POLICY p ON \"Sch a'b\".\"t a\"\"b\"");
  const auto callsFor = [&](const QStringList& tables) {
    const long long before = statementCalls();
    const QString text = scriptFromList(tables);
    const QRegularExpression create(QStringLiteral("^CREATE (UNLOGGED )?TABLE "),
                                    QRegularExpression::MultilineOption);
    EXPECT_EQ(text.count(create), tables.size()) << text.toStdString();
    return statementCalls() - before;
  };
  const long long two = callsFor(names.mid(0, 2));
  const long long all = callsFor(names);
  EXPECT_EQ(all, two) << names.size() << " tables";
}

// A script of thousands of tables keeps every table's facts at once: what few tables, columns
// and constraints have is held apart, and only by those that have it, or every plain table would
// carry room for all of it.
TEST_F(TableScripts, WhatFewHaveIsHeldOnlyByThoseThatHaveIt) {
  TFDQuery query;
  query.SetConnection(window->dbsMain);
  query.UpdateOptions.ReadOnly = true;
  const QHash<QString, TTableFacts> facts =
      ReadTableFacts(query, window->DBVer, kSchema,
                     {"t a\"b", "Kid", "part", "part_1", "typed", "fk", "社員", "parent"});
  ASSERT_EQ(facts.size(), 8);

  // Plain tables, columns and constraints hold nothing apart.
  for (const char* name : {"社員", "parent", "fk"}) {
    const TTableFacts table = facts.value(QString::fromUtf8(name));
    SCOPED_TRACE(name);
    ASSERT_FALSE(table.Columns.isEmpty());
    EXPECT_FALSE(table.Rare.IsHeld());
    for (const TTableColumnFacts& column : table.Columns)
      EXPECT_FALSE(column.Rare.IsHeld()) << column.Name.toStdString();
    for (const TTableConstraintFacts& constraint : table.Constraints)
      EXPECT_FALSE(constraint.Rare.IsHeld()) << constraint.Name.toStdString();
  }

  // What the others have is read in full.
  const TTableFacts t = facts.value("t a\"b");
  EXPECT_EQ(t.Rare->Policies, QStringList{"p"});
  EXPECT_EQ(t.ColumnByName("Name")->Rare->Collation, "pg_catalog.\"C\"");
  for (const char* plain : {"id", "ser", "qty", "code"})
    EXPECT_FALSE(t.ColumnByName(plain)->Rare.IsHeld()) << plain;
  const TTableFacts kid = facts.value("Kid");
  ASSERT_EQ(kid.Rare->Parents.size(), 1);
  EXPECT_EQ(kid.Rare->Parents.front().Name, "parent");
  EXPECT_EQ(kid.ColumnByName("note")->Rare->ParentDefault, "'p'::text");
  EXPECT_FALSE(kid.ColumnByName("extra")->Rare.IsHeld());
  EXPECT_EQ(facts.value("part").Rare->PartitionKey, "RANGE (at)");
  const TTableFacts partition = facts.value("part_1");
  EXPECT_TRUE(partition.IsPartition());
  EXPECT_EQ(partition.Rare->PartitionOf, "part");
  EXPECT_EQ(partition.Rare->PartitionBound, "FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')");
  EXPECT_EQ(facts.value("typed").Rare->OfType, "comp");

  // A copy holds its own: the editor changes its copy, never the facts it read.
  TTableFacts copy = t;
  for (TTableColumnFacts& column : copy.Columns) column.Rare.Edit().Collation.clear();
  copy.Rare.Edit().Policies.clear();
  EXPECT_EQ(t.ColumnByName("Name")->Rare->Collation, "pg_catalog.\"C\"");
  EXPECT_EQ(t.Rare->Policies, QStringList{"p"});
  EXPECT_FALSE(t.ColumnByName("id")->Rare.IsHeld());
}

}  // namespace
