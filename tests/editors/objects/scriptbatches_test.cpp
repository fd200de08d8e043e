// The script output of a selection of functions, procedures, types, sequences and aggregates in
// the connection window: each kind's objects are read at once, so that the statements a run
// sends do not grow with the objects selected, and every object's text is byte for byte what
// its own script constructor writes for it alone.
#include "editors/objects/scriptbatches.h"
#include "controls/qocomctrls.h"
#include "programs_fixture.h"
#include "workspace/fobject.h"
#include "workspace/scripthead.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

namespace tvxtest {
namespace {

// The kinds the batches of the program editors write.
const int kKinds[] = {ot::Function, ot::Procedure, ot::Type, ot::Sequence, ot::Aggregate};

class SelectionScripts : public ProgramsTest {
 protected:
  SelectionScripts() { overTheWire = true; }
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    AppOption.Encoding = teUTF8;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.TreeSort = 0;
    ScriptOption = TScriptOption{};
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    file = dir.filePath("selection.sql");
    Neighbours.frmScriptOption.ShowOutputWindow = [this](TfrmObject*, QString& path,
                                                         QString& table) {
      path = file;
      table.clear();
      return true;
    };
  }

  // Objects of every kind, numbered 1 to Count: routines in SQL and PL/pgSQL with defaults,
  // overloads and comments, composite, enum and range types, sequences with and without an
  // owning column, aggregates.
  void Build(int Count) {
    std::string statements =
        "CREATE SCHEMA sel; CREATE TABLE sel.owner_table (id int, n bigint);"
        "CREATE FUNCTION sel.step(s int, v int) RETURNS int LANGUAGE sql IMMUTABLE AS "
        "'SELECT s + v';";
    for (int i = 1; i <= Count; ++i) {
      const std::string n = std::to_string(i);
      statements +=
          "CREATE FUNCTION sel.\"f a'b " + n +
          "\"(a int, b text DEFAULT 'x''y') RETURNS text LANGUAGE sql STABLE AS "
          "$$SELECT b || a$$;"
          "COMMENT ON FUNCTION sel.\"f a'b " +
          n + "\"(int, text) IS '関数 " + n +
          "';"
          "CREATE FUNCTION sel.over_" +
          n + "(a text) RETURNS int LANGUAGE plpgsql AS $$BEGIN RETURN length(a); END$$;" +
          "CREATE FUNCTION sel.over_" + n +
          "(a int, VARIADIC r int[]) RETURNS int LANGUAGE sql AS 'SELECT a';"
          "CREATE PROCEDURE sel.proc_" +
          n + "(INOUT x int) LANGUAGE plpgsql AS $$BEGIN x := x + " + n +
          "; END$$;"
          "CREATE TYPE sel.\"comp " +
          n +
          "\" AS (a int, b text COLLATE \"C\");"
          "COMMENT ON TYPE sel.\"comp " +
          n + "\" IS 'type " + n +
          "';"
          "CREATE TYPE sel.mood_" +
          n +
          " AS ENUM ('sad', 'it''s ok');"
          "CREATE TYPE sel.span_" +
          n +
          " AS RANGE (subtype = float8);"
          "CREATE SEQUENCE sel.seq_" +
          n + " INCREMENT 3 MINVALUE 5 CACHE 4 CYCLE;" + "SELECT nextval('sel.seq_" + n + "');" +
          "CREATE SEQUENCE sel.owned_" + n + " OWNED BY sel.owner_table.n;" +
          "CREATE AGGREGATE sel.agg_" + n + "(int) (sfunc = sel.step, stype = int, initcond = '" +
          n + "');" + "COMMENT ON AGGREGATE sel.agg_" + n + "(int) IS 'aggregate " + n + "';";
    }
    sql(statements);
    AppOption.ShowFunc = AppOption.ShowProc = AppOption.ShowType = AppOption.ShowSeq =
        AppOption.ShowAgrg = true;
    window->ShowTree();  // the tree was read before the schema was made
    window->lstTree->SetSelected(window->lstTree->Nodes().front());
    TqoTreeNode* node = window->lstTree->Nodes().front()->FindName("sel", false);
    ASSERT_NE(node, nullptr);
    window->lstTree->SetSelected(node);
  }

  static bool OfKinds(const TqoListItem* item) {
    return std::find(std::begin(kKinds), std::end(kKinds), item->ImageIndex()) != std::end(kKinds);
  }

  // The number at the end of a row's name ("f a'b 12" 12, "mood_3" 3); 0 for none.
  static int NumberOf(const QString& caption) {
    qsizetype i = caption.size();
    while (i > 0 && caption[i - 1].isDigit()) --i;
    return caption.mid(i).toInt();
  }

  // Selects the rows of the kinds whose number is in Numbers and runs the script output; the
  // statements it sent, counted on the wire: every statement that reached the server from the
  // window's connections (a side connection goes through the relay too; the log-on is over).
  quint64 Run(const QList<int>& Numbers, QStringList* Expected = nullptr) {
    TqoListView* list = window->lstObject;
    list->clearSelection();
    for (int i = 0; i < list->ItemCount(); ++i) {
      TqoListItem* item = list->Item(i);
      if (!OfKinds(item) || !Numbers.contains(NumberOf(item->Caption()))) continue;
      item->SetSelected(true);
      if (Expected) {
        const TObjectRow row = ObjectRowOf(*item);
        const int oid = row.Kind == ot::Type || row.Kind == ot::Sequence ? -1 : row.OID;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(window->OutputScript(row.Kind, row.Schema, row.Name, buffer, QString(),
                                         QString(), oid, QString()));
        *Expected << DecodeText(buffer.data(), teUTF16LE);
      }
    }
    const TWireCounts before = relay->Counts();
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScript->trigger();
    EXPECT_EQ(prompts.asked().value(0).Text, "スクリプトが出力されました。");
    return quint64((relay->Counts() - before).Statements);
  }

  QString Written() const {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return DecodeText(f.readAll(), teUTF8);
  }

  QTemporaryDir dir;
  QString file;
};

TEST_F(SelectionScripts, EachKindIsReadOnceAndEveryObjectWrittenAsItsOwnScriptWritesIt) {
  constexpr int kCount = 20;
  ASSERT_NO_FATAL_FAILURE(Build(kCount));
  QList<int> all;
  for (int i = 1; i <= kCount; ++i) all << i;

  // The objects one by one, as their own script constructors write them.
  QStringList expected;
  const quint64 whole = Run(all, &expected);
  const QString text = Written();
  ASSERT_GE(expected.size(), kCount * 8);
  for (const QString& one : expected) EXPECT_FALSE(one.trimmed().isEmpty());
  // The file of many objects runs as written: routines' bodies are not checked as they are
  // created, and the kinds come in the order a dump has them. Each object's script stands in it
  // whole, as the object's own script constructor writes it, and nothing else does.
  const QString head =
      JoinLines(ScriptFileHead(teUTF8)) +
      JoinLines(ScriptSearchPath(ScriptPathSchema(ScriptOption.Owner, QString(), QString())));
  ASSERT_TRUE(text.startsWith(head)) << text.left(200).toStdString();
  const QString body = text.mid(head.size());
  qsizetype length = 0;
  for (const QString& one : expected) {
    EXPECT_TRUE(body.contains(one)) << one.toStdString();
    length += one.size();
  }
  EXPECT_EQ(body.size(), length);
  EXPECT_LT(body.indexOf(QStringLiteral("CREATE TYPE ")),
            body.indexOf(QStringLiteral("CREATE OR REPLACE FUNCTION ")));

  // A tenth of the objects sends as many statements as all of them.
  const quint64 tenth = Run({1, 2});
  EXPECT_EQ(whole, tenth) << "statements for " << expected.size() << " objects and for a tenth";
  // One or a few per kind (each read with the two that empty the search path and set it
  // back): nothing per object.
  EXPECT_LT(whole, 30u);
}

}  // namespace
}  // namespace tvxtest
