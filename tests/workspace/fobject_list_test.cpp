// The object list of the selected tree node on a real server: which node lists what, the schema
// filter, the find box and its history, the saved column widths, sorting and the failure path.
#include "controls/qocomctrls.h"
#include "platform/db/db.h"
#include "platform/ui/icons.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "support/pgtest.h"
#include "support/qtprint.h"
#include "support/tempenv.h"
#include "support/waitbudget.h"
#include "workspace/fobject.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

using namespace tvxtest;

namespace {

std::set<QString> AsSet(const QStringList& list) {
  return std::set<QString>(list.begin(), list.end());
}

const char* const kFixture = R"SQL(
CREATE SCHEMA "AppSchema";
CREATE SCHEMA b;
CREATE SCHEMA c;
CREATE TABLE "AppSchema"."Orders" (id int PRIMARY KEY);
CREATE TABLE "AppSchema".beta (id int);
CREATE TABLE "AppSchema"."Alpha" (id int);
CREATE VIEW "AppSchema".v_orders AS SELECT id FROM "AppSchema"."Orders";
CREATE FUNCTION "AppSchema".calc(a int, b text, OUT r boolean) LANGUAGE sql AS 'SELECT true';
CREATE TABLE b.b_table (id int);
CREATE TABLE c.c_table (id int);
CREATE SEQUENCE b.seq_b;
)SQL";

class ObjectList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    requireServer();
    db_ = new ScratchDatabase("objlistui");
    db_->session().exec(kFixture);
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  // A schema of Tables tables t_1 .. t_<Tables> of Columns (Each: more of the loop's body for
  // table i), shown in the tree beside AppSchema; dropped when the returned guard goes.
  [[nodiscard]] std::shared_ptr<void> SchemaOfTables(const std::string& Schema, int Tables,
                                                     const std::string& Columns,
                                                     const std::string& Each = std::string()) {
    db_->session().exec("CREATE SCHEMA " + Schema + "; DO $$ BEGIN FOR i IN 1 .. " +
                        std::to_string(Tables) + " LOOP EXECUTE format('CREATE TABLE " + Schema +
                        ".t_%s (" + Columns + ")', i); " + Each + " END LOOP; END $$");
    const QString shown = QString::fromStdString(Schema);
    tree_context_.GetSchemaInfo = [shown](QStringList& l) { l = QStringList{"AppSchema", shown}; };
    return std::shared_ptr<void>(
        nullptr, [Schema](void*) { db_->session().exec("DROP SCHEMA " + Schema + " CASCADE"); });
  }

  void SetUp() override {
    requireServer();
    unit_ = std::make_unique<TqosubUnit>();
    AppOption = TqoOption{};
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.ShowTable = AppOption.ShowView = AppOption.ShowFunc = AppOption.ShowSeq = true;
    AppOption.Find = AppOption.FindAuto = true;
    AppOption.TempDir = currentEnvironment().dataDir() + "/work/";
    const ServerParams p = serverParams();
    conn_.Params.SetValues("Server", QString::fromStdString(p.host));
    conn_.Params.SetValues("Port", QString::fromStdString(p.port));
    conn_.Params.SetValues("Database", QString::fromStdString(db_->name()));
    conn_.Params.SetValues("User_Name", QString::fromStdString(p.user));
    conn_.Params.SetValues("Password", QString::fromStdString(p.password));
    conn_.Open();
    conn_.ExecSQL("SET statement_timeout = '30s'");
    query_.SetConnection(&conn_);
    types_.SetConnection(&conn_);
    find_.setEditable(true);
    list_.SetMultiSelect(true);

    // The statements of the test server's own version, as the connection window makes them.
    tree_context_ = {&tree_,      QString::fromStdString(db_->name()),
                     "AppSchema", 0,
                     false,       serverVersionNum(),
                     false,       [](QStringList& l) { l = QStringList{"AppSchema", "b", "c"}; }};
    context_.Tree = &tree_;
    context_.List = &list_;
    context_.Find = &find_;
    context_.Query = &query_;
    context_.TypeQuery = &types_;
    context_.Database = QString::fromStdString(db_->name());
    context_.LoginSchema = "AppSchema";
    context_.DBVer = serverVersionNum();
    context_.ViewType = &viewType_;
    context_.TreeDispState = &state_;
    context_.SetChangeHandler = [this](bool attached) { handler_.append(attached); };
  }
  void TearDown() override {
    query_.Close();
    AppOption = TqoOption{};
    unit_.reset();
  }

  // Selects a node by its path from the root ("" the root, "AppSchema/TABLE" ...) and fills the
  // list.
  void Open(const QString& path, bool kindsFirst = false, int disp = 0, bool isGrep = false) {
    tree_context_.KindsFirst = context_.KindsFirst = kindsFirst;
    tree_context_.Disp = context_.Disp = disp;
    BuildObjectTree(tree_context_);
    TqoTreeNode* node = tree_.Nodes().front();
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
      node = node->FindName(part, false);
    ASSERT_NE(node, nullptr) << path.toStdString();
    tree_.SetSelected(node);
    FillObjectList(context_, isGrep);
  }
  QStringList Captions() const {
    QStringList c;
    for (int i = 0; i < list_.ItemCount(); ++i) c.append(list_.Item(i)->Caption());
    return c;
  }
  QStringList Rows() const {
    QStringList r;
    for (int i = 0; i < list_.ItemCount(); ++i)
      r.append(list_.Item(i)->SubItem(0) + '.' + list_.Item(i)->Caption());
    return r;
  }
  void Configure(const QString& schemas) {
    AppRegistry->OpenKey(ObjectTreeKey(QString::fromStdString(db_->name())), true);
    AppRegistry->WriteString("Schema", schemas);
    AppRegistry->CloseKey();
  }

  static ScratchDatabase* db_;
  std::unique_ptr<TqosubUnit> unit_;
  TFDConnection conn_;
  TFDQuery query_, types_;
  TqoTreeView tree_;
  TqoListView list_;
  QComboBox find_;
  QString viewType_, state_;
  QList<bool> handler_;
  TObjectTreeContext tree_context_;
  TObjectListContext context_;
};
ScratchDatabase* ObjectList::db_ = nullptr;

TEST_F(ObjectList, NodesListTheirKindAndSchema) {
  Open("AppSchema/TABLE");
  // Sorted by caption (the server returns them in the order they were made).
  EXPECT_EQ(Captions().first(), "Alpha");
  EXPECT_EQ(AsSet(Captions()), (std::set<QString>{"Alpha", "Orders", "beta"}));
  EXPECT_EQ(state_, "TABLE");
  EXPECT_EQ(viewType_, "SOURCE");
  EXPECT_EQ(list_.ColumnCount(), 5);
  EXPECT_EQ(list_.Item(0)->ImageIndex(), ot::Table);

  AppOption.TreeData = true;
  Open("AppSchema/FUNCTION");
  EXPECT_EQ(Captions(), QStringList{"calc"});
  EXPECT_EQ(viewType_, "FUNCTION");
  EXPECT_EQ(list_.ColumnCaption(4), "引数");
  EXPECT_EQ(list_.Item(0)->SubItem(3), "int4,text,bool");
  EXPECT_EQ(list_.Item(0)->SubItem(12), "int4,text");

  // A schema node in schema-first order lists every kind of the schema, the view's ON SELECT
  // rule among the rules.
  Open("AppSchema");
  EXPECT_EQ(state_, "%");
  EXPECT_EQ(AsSet(Rows()),
            (std::set<QString>{"AppSchema.Alpha", "AppSchema.Orders", "AppSchema.Orders_pkey",
                               "AppSchema.beta", "AppSchema.calc", "AppSchema.v_orders",
                               "AppSchema._RETURN"}));
  EXPECT_EQ(list_.ColumnCaption(3), "OID");

  // Kind-first: a kind node lists that kind in every schema, or in the login schema (Disp 1).
  Open("TABLE", true);
  for (const char* row : {"AppSchema.Orders", "b.b_table", "c.c_table", "pg_catalog.pg_class"})
    EXPECT_TRUE(Rows().contains(row)) << row;
  Open("TABLE", true, 1);
  EXPECT_EQ(Rows(), (QStringList{"AppSchema.Alpha", "AppSchema.Orders", "AppSchema.beta"}));
  Open("TABLE/b", true);
  EXPECT_EQ(Rows(), QStringList{"b.b_table"});
  Open("SEQUENCE/b", true);
  EXPECT_EQ(list_.Item(0)->SubItems().mid(3, 6),
            (QStringList{"", "1", "9223372036854775807", "1", "NO", "1"}));

  // Levels switched off leave an empty list without columns.
  AppOption.ShowLevel0 = false;
  Open("");
  EXPECT_EQ(list_.ColumnCount(), 0);
  AppOption.ShowLevel1 = false;
  Open("AppSchema");
  EXPECT_EQ(list_.ColumnCount(), 0);
  EXPECT_EQ(handler_.last(), true);
}

TEST_F(ObjectList, ASchemaNodeListsTheObjectsOfThatSchemaOnly) {
  // A schema's name is a name: "_" and "%" in it are no wildcards, "\" no escape, whatever the
  // tree's order and the list's layout.
  db_->session().exec(R"SQL(
CREATE SCHEMA ab_c;
CREATE SCHEMA abxc;
CREATE SCHEMA "b\s";
CREATE SCHEMA bs;
CREATE SCHEMA "q""t";
CREATE SCHEMA "%";
CREATE TABLE ab_c.t_own (id int);
CREATE TABLE abxc.t_twin (id int);
CREATE VIEW abxc.v_twin AS SELECT 1 AS one;
CREATE TABLE "b\s".t_backslash (id int);
CREATE TABLE bs.t_bs (id int);
CREATE TABLE "q""t".t_quote (id int);
CREATE TABLE "%".t_percent (id int);
)SQL");
  const QStringList schemas{"%", "AppSchema", "ab_c", "abxc", "b\\s", "bs", "q\"t"};
  tree_context_.GetSchemaInfo = [schemas](QStringList& l) { l = schemas; };
  const struct {
    const char* schema;
    QStringList rows;
  } cases[] = {
      {"ab_c", {"ab_c.t_own"}},
      {"b\\s", {"b\\s.t_backslash"}},
      {"q\"t", {"q\"t.t_quote"}},
      {"%", {"%.t_percent"}},
  };
  for (const bool treeData : {false, true}) {
    AppOption.TreeData = treeData;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.schema) + (treeData ? " detailed" : " short"));
      const QString schema = QString::fromUtf8(c.schema);
      ASSERT_NO_FATAL_FAILURE(Open(schema + "/TABLE"));
      EXPECT_EQ(Rows(), c.rows);
      ASSERT_NO_FATAL_FAILURE(Open("TABLE/" + schema, true));
      EXPECT_EQ(Rows(), c.rows);
      // The schema's node: every kind of that schema and nothing of another.
      ASSERT_NO_FATAL_FAILURE(Open(schema));
      EXPECT_EQ(Rows(), c.rows);
    }
  }
}

TEST_F(ObjectList, SequenceValuesThatCannotBeReadLeaveTheRowWithEmptyValues) {
  // Before PostgreSQL 10 each sequence is read on its own; the columns of that statement are gone
  // from 10 on, so here the read fails as one without privilege would.
  AppOption.TreeData = true;
  context_.DBVer = tree_context_.DBVer = 90600;
  int reads = 0;
  context_.ReadSequence = [&](const QString& schema, const QString& name) {
    ++reads;
    TFDQuery q;
    q.SetConnection(&conn_);
    q.Open(SequenceValuesRowSQL(schema, name));
    return CurrentRowValues(q);
  };
  Open("SEQUENCE/b", true);
  ASSERT_EQ(Captions(), QStringList{"seq_b"});
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(list_.Item(0)->SubItems().mid(3, 6), QStringList(6, QString()));
  EXPECT_EQ(list_.Item(0)->SubItem(9), QString::fromStdString(serverParams().user));
}

TEST_F(ObjectList, TheTemporarySchemaNodeListsTheSessionsTemporarySchema) {
  conn_.ExecSQL("CREATE TEMP TABLE scratch_tmp (id int)");
  tree_context_.GetSchemaInfo = [](QStringList& l) { l = QStringList{"AppSchema", "pg_temp"}; };
  Open("pg_temp/TABLE");
  ASSERT_EQ(Captions(), QStringList{"scratch_tmp"});
  EXPECT_TRUE(list_.Item(0)->SubItem(0).startsWith("pg_temp_"))
      << list_.Item(0)->SubItem(0).toStdString();
}

TEST_F(ObjectList, ConfiguredSchemas) {
  Configure("b\r\nc");
  Open("TABLE", true, 2);
  EXPECT_EQ(Rows(), (QStringList{"b.b_table", "c.c_table"}));
  Configure("");
  Open("TABLE", true, 2);
  EXPECT_TRUE(Rows().contains("pg_catalog.pg_class"));
}

TEST_F(ObjectList, FindBoxAndHistory) {
  find_.addItems({"old", "ord"});
  struct Case {
    bool findOn, findAuto;
    QString text;
    bool isGrep;
    QStringList captions;
  };
  const std::vector<Case> cases{
      {true, true, "eta", false, {"beta"}},                     // %eta%
      {true, true, "O%s", false, {"Orders"}},                   // kept as typed
      {true, false, "eta", false, {}},                          // no wildcards added
      {true, false, "   ", false, {}},                          // blanks: an empty pattern
      {true, true, "   ", false, {"Alpha", "Orders", "beta"}},  // %%
      {false, true, "eta", false, {"Alpha", "Orders", "beta"}},
      {true, true, "eta", true, {"Alpha", "Orders", "beta"}},  // the full-text search
  };
  for (const Case& c : cases) {
    AppOption.Find = c.findOn;
    AppOption.FindAuto = c.findAuto;
    find_.setEditText(c.text);
    Open("AppSchema/TABLE", false, 0, c.isGrep);
    QStringList captions = Captions();
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, c.captions) << c.text.toStdString() << c.findOn << c.findAuto;
  }
  // Each search moved its text to the top of the history, once; the history was saved.
  QStringList items;
  for (int i = 0; i < find_.count(); ++i) items.append(find_.itemText(i));
  EXPECT_EQ(items, (QStringList{"eta", "O%s", "old", "ord"}));
  QStringList saved;
  LoadWhereConditions("%", "%", saved);
  EXPECT_EQ(saved, items);
}

TEST_F(ObjectList, ColumnWidthsPerViewType) {
  AppOption.TreeData = true;
  Open("AppSchema/TABLE");
  list_.setColumnWidth(1, 321);
  Open("AppSchema/VIEW");  // writes the TABLE widths
  EXPECT_EQ(list_.columnWidth(1), 100);
  list_.setColumnWidth(1, 222);
  Open("AppSchema/TABLE");
  EXPECT_EQ(list_.columnWidth(1), 321);
  Open("AppSchema/VIEW");
  EXPECT_EQ(list_.columnWidth(1), 222);
  AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\OBJECT");
  EXPECT_EQ(AppRegistry->GetInteger("TABLE1", 0), 321);
  AppRegistry->CloseKey();
}

TEST_F(ObjectList, EscStopsTheLoadingWithTheRowsReadSoFar) {
  QApplication::postEvent(&list_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  Open("AppSchema/TABLE");
  EXPECT_EQ(list_.ColumnCount(), 5);
  EXPECT_EQ(list_.ItemCount(), 0);
  EXPECT_FALSE(query_.Active());
  EXPECT_TRUE(handler_.last());
  Open("AppSchema/TABLE");  // the next rebuild loads again
  EXPECT_EQ(list_.ItemCount(), 3);
}

TEST_F(ObjectList, AFailingQueryReachesTheCallerWithTheListInOrder) {
  // An EnterpriseDB kind on a plain server: its catalogs are missing.
  context_.IsEDB = true;
  tree_context_.IsEDB = true;
  AppOption.ShowSynonym = true;
  handler_.clear();
  EXPECT_THROW(Open("AppSchema/SYNONYM"), std::exception);
  EXPECT_FALSE(query_.Active());
  EXPECT_EQ(list_.ItemCount(), 0);
  ASSERT_FALSE(handler_.isEmpty());
  EXPECT_TRUE(handler_.last());
}

// A list whose statement is held up on the server partway (the size of its last table waits for
// a lock the test holds): the rows that have come show in the list meanwhile (Progress on), and
// once the statement ends the list holds every row, sorted, as a list read at once would.
TEST_F(ObjectList, TheRowsThatHaveComeShowWhileTheRestIsOnItsWay) {
  constexpr int kTables = 700;
  const auto many = SchemaOfTables("many", kTables, "id int");
  AppOption.TreeData = true;
  AppOption.Progress = true;
  PgConn locker = db_->connect();
  locker.exec("BEGIN; LOCK TABLE many.t_" + std::to_string(kTables) + " IN ACCESS EXCLUSIVE MODE");
  // Once the statement waits for the lock, the rows it sent before are on their way: the test
  // waits for them to show, painted, and lets the lock go then. Rows that never show while the
  // statement waits leave the lock to the safety net, and the test fails.
  int listedWhileHeld = -1;
  bool paintedWhileHeld = false;
  bool held = false;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!held)
      held = db_->session().scalar(
                 "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE "
                 "wait_event_type = 'Lock' AND datname = current_database()") != "0";
    if (!held || list_.ItemCount() == 0 || !list_.updatesEnabled()) return;
    listedWhileHeld = list_.ItemCount();
    paintedWhileHeld = true;
    probe.stop();
    locker.exec("COMMIT");
  });
  probe.start();
  QTimer::singleShot(WaitLimit(60000), [&] {
    if (listedWhileHeld >= 0) return;
    probe.stop();
    listedWhileHeld = list_.ItemCount();
    paintedWhileHeld = list_.updatesEnabled();
    locker.exec("ROLLBACK");
  });
  Open("many/TABLE");
  EXPECT_TRUE(held) << "the statement never waited for the lock";
  EXPECT_GT(listedWhileHeld, 0) << "the list showed nothing until the last row had come";
  EXPECT_TRUE(paintedWhileHeld) << "the list's updates were held while the statement waited";
  ASSERT_EQ(list_.ItemCount(), kTables);
  QStringList sorted = Captions();
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return QString::localeAwareCompare(a, b) < 0;
  });
  EXPECT_EQ(Captions(), sorted);
  EXPECT_FALSE(query_.Active());
  EXPECT_TRUE(handler_.last());
}

// With Progress on, a list that has come within the first moments is held until its end, as with
// Progress off: it goes into the list at once, unpainted, and the list is laid out and painted
// once, whole and sorted. (The test judges only what came early enough, by its own clock, which
// starts first.)
TEST_F(ObjectList, AListThatComesAtOnceIsHeldUntilItsEndWithProgressOnAsWell) {
  constexpr int kTables = 1600;
  const auto quick = SchemaOfTables("quick", kTables, "id int");
  QElapsedTimer clock;
  int judged = 0, insertions = 0;
  QStringList shown;
  const QMetaObject::Connection inserted =
      QObject::connect(list_.model(), &QAbstractItemModel::rowsInserted, [&] {
        ++insertions;
        if (clock.elapsed() >= 90) return;
        ++judged;
        if (list_.updatesEnabled())
          shown.append(QString("%1 rows after %2 ms").arg(list_.ItemCount()).arg(clock.elapsed()));
      });
  for (const bool progress : {true, false}) {
    SCOPED_TRACE(progress);
    AppOption.Progress = progress;
    judged = insertions = 0;
    shown.clear();
    clock.start();
    Open("quick/TABLE");
    if (clock.elapsed() < 90) EXPECT_EQ(insertions, 1) << "the rows went in a rowset at a time";
    ASSERT_EQ(list_.ItemCount(), kTables);
    EXPECT_TRUE(list_.updatesEnabled());
    EXPECT_EQ(shown, QStringList()) << "rowsets painted as they came";
    if (judged == 0) std::printf("(no rowset came early enough to be judged)\n");
  }
  QObject::disconnect(inserted);
}

// A long list is read forward a rowset at a time (500 rows, then 1,000, ...): the rows made into
// items leave the query as the next rowset comes, so that it never holds more than one rowset and
// the row it stands on; the list shows every row as the same statement read whole makes it, the
// rows at the rowsets' edges included.
TEST_F(ObjectList, ALongListHoldsOneRowsetAtATimeAndShowsEveryRowAsReadWhole) {
  constexpr int kTables = 1600;
  const auto longlist =
      SchemaOfTables("longlist", kTables, "",
                     "IF i % 3 = 0 THEN EXECUTE format('COMMENT ON TABLE longlist.t_%s IS %L', i, "
                     "'テーブル ' || i); END IF;");
  const auto rowText = [](const QString& caption, const QStringList& subItems) {
    return caption + u'|' + subItems.join(u'|');
  };
  for (const bool progress : {true, false}) {
    SCOPED_TRACE(progress);
    AppOption.Progress = progress;
    int most = 0;
    query_.AfterScroll = [&](TDataSet*) { most = std::max(most, query_.RecordsHeld()); };
    Open("longlist/TABLE");
    query_.AfterScroll = nullptr;
    ASSERT_EQ(list_.ItemCount(), kTables);
    EXPECT_LE(most, 1001);

    TObjectListFilter filter;
    filter.Schema = "longlist";
    TFDQuery whole;
    whole.SetConnection(&conn_);
    OpenObjectListQuery(whole,
                        ObjectListStatement("TABLE", false, serverVersionNum(), false, filter));
    TObjectListRowContext rowContext;
    rowContext.Layout = ObjectListLayout("TABLE", false);
    rowContext.LoginSchema = "AppSchema";
    QStringList expected, shown;
    for (; !whole.Eof(); whole.Next()) {
      const TObjectListRow row = MakeObjectListRow(CurrentRowValues(whole), rowContext);
      expected.append(rowText(row.Caption, row.SubItems));
    }
    for (int i = 0; i < list_.ItemCount(); ++i)
      shown.append(rowText(list_.Item(i)->Caption(), list_.Item(i)->SubItems()));
    ASSERT_EQ(expected.size(), kTables);
    expected.sort();
    shown.sort();
    EXPECT_EQ(shown, expected);
    const QStringList edge = shown.filter(QRegularExpression("^t_1500\\|"));
    ASSERT_EQ(edge.size(), 1);
    EXPECT_TRUE(edge[0].contains("|longlist|")) << edge[0].toStdString();
    EXPECT_TRUE(edge[0].contains("|テーブル 1500")) << edge[0].toStdString();
  }
}

TEST_F(ObjectList, SizesComeFromTheFilesAndPartitionsAreMarkedAndTyped) {
  // Sub-partitioned by hash under a range partition, filled: the partitioned tables and indexes
  // have no files of their own, and show those of their partitions. A table filled but never
  // analysed (its catalog still says 0 pages) shows the size of its files as well.
  PgConn setup = db_->connect();
  setup.exec(
      "CREATE SCHEMA parts;"
      "CREATE TABLE parts.p (id int, d date, PRIMARY KEY (id, d)) PARTITION BY RANGE (d);"
      "CREATE TABLE parts.p1 PARTITION OF parts.p FOR VALUES FROM ('2020-01-01') TO "
      "('2020-02-01') PARTITION BY HASH (id);"
      "CREATE TABLE parts.p1a PARTITION OF parts.p1 FOR VALUES WITH (MODULUS 2, REMAINDER 0);"
      "CREATE TABLE parts.p1b PARTITION OF parts.p1 FOR VALUES WITH (MODULUS 2, REMAINDER 1);"
      "CREATE TABLE parts.p2 PARTITION OF parts.p FOR VALUES FROM ('2020-02-01') TO "
      "('2020-03-01');"
      "CREATE TABLE parts.plain (id int) WITH (autovacuum_enabled = off);"
      "CREATE INDEX plain_id ON parts.plain (id);"
      "INSERT INTO parts.p SELECT g, date '2020-01-01' + g % 59 FROM generate_series(1, 20000) g;"
      "INSERT INTO parts.plain SELECT generate_series(1, 5000);"
      // Large values live in the TOAST table: the table's main file holds a page of pointers.
      "CREATE TABLE parts.docs (id int, body text);"
      "ALTER TABLE parts.docs ALTER COLUMN body SET STORAGE EXTERNAL;"
      "INSERT INTO parts.docs SELECT g, repeat('x', 200000) FROM generate_series(1, 5) g;");
  ASSERT_EQ(setup.scalar("SELECT relpages FROM pg_class WHERE oid = 'parts.plain'::regclass"), "0");
  // A table's size is that of its files with its TOAST table, an index's its own file.
  const auto bytes = [&](const char* relations, bool index) {
    return QString::fromStdString(setup.scalar(
        std::string("SELECT sum(") + (index ? "pg_relation_size" : "pg_table_size") +
        "(oid)) FROM pg_class WHERE relnamespace = 'parts'::regnamespace AND relname IN (" +
        relations + ")"));
  };
  ASSERT_GT(bytes("'docs'", false).toLongLong(), 100 * bytes("'docs'", true).toLongLong());
  tree_context_.GetSchemaInfo = [](QStringList& l) { l = QStringList{"AppSchema", "parts"}; };
  AppOption.ShowIndex = true;
  const std::unique_ptr<TImageList> images(CreateMainImageList());
  list_.SetSmallImages(images.get());
  struct TNoImages {
    TqoListView& list;
    ~TNoImages() {
      list.SetStateImages(nullptr);
      list.SetSmallImages(nullptr);
    }
  } noImages{list_};
  const auto rowOf = [&](const QString& caption) -> const TqoListItem* {
    for (int i = 0; i < list_.ItemCount(); ++i)
      if (list_.Item(i)->Caption() == caption) return list_.Item(i);
    ADD_FAILURE() << "no row " << caption.toStdString();
    return nullptr;
  };
  // The mark before a row's picture: a folder for a partitioned table or index, the partition's
  // picture for a partition, none for the rest.
  constexpr int folder = 72, tablePart = 73, indexPart = 74, none = -1;
  struct Case {
    const char* node;
    const char* caption;
    const char* parts;  // the relations whose files make the size
    int mark;
    const char* type;  // the type the list shows
  };
  const Case cases[] = {
      {"parts/TABLE", "p", "'p1a', 'p1b', 'p2'", folder, "PARTITIONED TABLE"},
      {"parts/TABLE", "p1", "'p1a', 'p1b'", folder, "PARTITIONED TABLE"},
      {"parts/TABLE", "p1a", "'p1a'", tablePart, "TABLE PARTITION"},
      {"parts/TABLE", "p2", "'p2'", tablePart, "TABLE PARTITION"},
      {"parts/TABLE", "plain", "'plain'", none, "TABLE"},
      {"parts/TABLE", "docs", "'docs'", none, "TABLE"},
      {"parts/INDEX", "p_pkey", "'p1a_pkey', 'p1b_pkey', 'p2_pkey'", folder, "PARTITIONED INDEX"},
      {"parts/INDEX", "p1_pkey", "'p1a_pkey', 'p1b_pkey'", folder, "PARTITIONED INDEX"},
      {"parts/INDEX", "p2_pkey", "'p2_pkey'", indexPart, "INDEX PARTITION"},
      {"parts/INDEX", "plain_id", "'plain_id'", none, "INDEX"},
  };
  for (const bool treeData : {true, false}) {
    AppOption.TreeData = treeData;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.caption) + (treeData ? " detailed" : " short"));
      ASSERT_NO_FATAL_FAILURE(Open(c.node));
      const TqoListItem* row = rowOf(c.caption);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->StateIndex(), c.mark);
      EXPECT_EQ(list_.StateImages(), images.get()) << "the list has marked rows";
      EXPECT_EQ(row->SubItem(1), c.type);
      // Whatever the list shows, the row is a table or an index to every action.
      EXPECT_EQ(ObjectRowOf(*row).TypeName, QString::fromLatin1(c.node + 6))
          << "image " << row->ImageIndex();
      if (!treeData) continue;
      const QString size = bytes(c.parts, row->ImageIndex() == ot::Index);
      ASSERT_NE(size.toLongLong(), 0);
      EXPECT_EQ(row->SubItem(4), FormatSizeKB(size));
    }
  }
  // The schema's node lists every kind: the same marks and types.
  AppOption.TreeData = true;
  ASSERT_NO_FATAL_FAILURE(Open("parts"));
  for (const Case& c : cases) {
    const TqoListItem* row = rowOf(c.caption);
    ASSERT_NE(row, nullptr) << c.caption;
    EXPECT_EQ(row->StateIndex(), c.mark) << c.caption;
    EXPECT_EQ(row->SubItem(1), c.type) << c.caption;
  }
  // A list without partitions keeps no room for the marks.
  ASSERT_NO_FATAL_FAILURE(Open("AppSchema/TABLE"));
  EXPECT_EQ(list_.StateImages(), nullptr);
  setup.exec("DROP SCHEMA parts CASCADE");
}

}  // namespace

// The list reads its rows through TRowTexts, which makes a column's text once for a run of
// rows with the same bytes there: each row must still read as the record holds it, whatever
// repeats, changes length, turns NULL or empty, or is no text (a truth value, bytes).
TEST_F(ObjectList, RowTextsReadEachRecordAsItIs) {
  query_.Close();
  query_.SQL.SetText(
      "SELECT * FROM (VALUES (1, 'a', NULL::text, true, '\\x00ff'::bytea), "
      "(2, 'a', '', true, '\\x00ff'), (3, 'a', NULL, false, '\\x01'), "
      "(4, 'ab', '', NULL, NULL), (5, 'a', 'テ', false, '\\x01'), (6, 'a', 'テ', NULL, '\\x02'), "
      "(7, NULL, NULL, NULL, NULL), (8, '', NULL, NULL, NULL)) v(n, t, e, b, y) ORDER BY n");
  query_.Open();
  TRowTexts texts;
  int rows = 0;
  for (query_.First(); !query_.Eof(); query_.Next(), ++rows) {
    const QStringList expected = CurrentRowValues(query_);
    const QStringList& read = texts.Read(query_);
    ASSERT_EQ(read, expected) << rows;
    for (int i = 0; i < read.size(); ++i)
      EXPECT_EQ(read[i].isNull(), expected[i].isNull()) << rows << "," << i;
  }
  EXPECT_EQ(rows, 8);
  query_.Close();
}

// A list of one kind is one statement read on demand: it takes the settings of the program's
// catalog reads (no JIT, no parallel workers) with it in its one round trip, and the session has
// its own settings back however the list ends, in whatever transaction it ran.
TEST_F(ObjectList, AKindListIsOneRoundTripAndLeavesTheSessionsSettingsAsTheyWere) {
  // As the connection window's queries are: reads of the program's own.
  query_.ResourceOptions.CatalogRead = types_.ResourceOptions.CatalogRead = true;
  conn_.ExecSQL("SET jit = on");
  conn_.ExecSQL("SET max_parallel_workers_per_gather = 3");
  const auto session = [&] {
    TFDQuery q;
    q.SetConnection(&conn_);
    q.Open(
        "SELECT pg_catalog.current_setting('jit') || '/' || "
        "pg_catalog.current_setting('max_parallel_workers_per_gather')");
    return q.Fields()[0]->AsString();
  };
  struct Case {
    const char* what;
    const char* before;  // run first: the user's transaction, if any
    bool esc;            // Esc typed before the list
    int rows;
  };
  const Case cases[] = {
      {"no transaction", nullptr, false, 3},
      {"Esc", nullptr, true, 0},
      {"the user's transaction", "BEGIN", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) conn_.ExecSQL(c.before);
    if (c.esc)
      QApplication::postEvent(&list_,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    const quint64 trips = conn_.RoundTrips();
    Open("AppSchema/TABLE");
    EXPECT_EQ(conn_.RoundTrips() - trips, 1u);
    EXPECT_EQ(list_.ItemCount(), c.rows);
    EXPECT_EQ(conn_.InTransaction(), c.before != nullptr);
    EXPECT_EQ(session(), "on/3");
    if (c.before) {
      conn_.ExecSQL("COMMIT");
      EXPECT_EQ(session(), "on/3");
    }
  }

  // In a failed transaction the list fails as any statement would, and nothing is set.
  conn_.StartTransaction();
  EXPECT_THROW(conn_.ExecSQL("SELECT 1 / 0"), std::exception);
  ASSERT_TRUE(conn_.TransactionFailed());
  EXPECT_THROW(Open("AppSchema/TABLE"), std::exception);
  EXPECT_TRUE(conn_.TransactionFailed());
  conn_.Rollback();
  EXPECT_EQ(session(), "on/3");
}

// Rows go into a list that paints at most every quarter of a second, those kept back when their
// time comes without another call; into a list whose updates are held, not at all (it would be
// laid out for nothing). (The checks of what was kept back hold only for calls the test's clock
// saw within the quarter.)
TEST(ObjectListRowShow, RowsGoIntoAPaintingListAFewTimesASecondAndThoseKeptBackInTime) {
  TqoListView list;
  list.AddColumn("name");
  TqoListAppend append(&list);
  bool held = true;
  TRowShow show(append, held);
  const auto add = [&](int rows) {
    for (int i = 0; i < rows; ++i) append.Add(QString::number(list.ItemCount() + i));
  };
  add(3);
  show();
  add(3);
  show();
  EXPECT_EQ(list.ItemCount(), 0);

  held = false;
  add(3);
  show();
  EXPECT_EQ(list.ItemCount(), 9);
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 2; ++i) {
    add(3);
    show();
    if (clock.elapsed() < 200) EXPECT_EQ(list.ItemCount(), 9) << "rows went in at call " << i;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.ItemCount() == 15; }, WaitLimit(10000)));
  EXPECT_GE(clock.elapsed(), 200);
}
