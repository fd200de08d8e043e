// Completion in an editor window of a real connection: the window answers its editor's request
// with RunCodeAssist, and the pop-up lists and inserts what the catalogs hold.
#include "workspace/codeassist.h"
#include "connection_fixture.h"
#include "controls/qomemo.h"
#include "platform/db/dbtest.h"
#include "platform/db/fdquery.h"
#include "platform/ui/icons.h"
#include "workspace/qoforms.h"

#include <QHeaderView>
#include <QVBoxLayout>

using namespace tvxtest;

namespace {

// An editor window as the SQL and source windows are: an editor, a query on the owner
// connection and the answer to the editor's completion request.
class TAssistForm : public TqoForm, public TCodeAssistSource {
 public:
  TAssistForm(QWidget* owner, const QString& caption) : TqoForm(owner) {
    setWindowTitle(caption);
    txtSQL = new TqoMemo(this);
    qrySQL = new TFDQuery(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtSQL);
  }
  // The settings are read from the owner form at each request, so a change on the connection
  // counts from the next completion on. Both message parameters go through to RunCodeAssist
  // untouched.
  void WMCodeAssist(TMessageEvent& Message) override {
    TfrmObject* c = OwnerForm();
    RunCodeAssist(txtSQL, this, qrySQL, c->dbsMain->Params.Values("MetaDefSchema"), c->DBVer,
                  c->g_bPostgresPlus, c->DBAMODE, int(Message.WParam), int(Message.LParam));
  }
  quint32 CodeAssistRoutineOid() const override { return routineOid; }
  using TqoForm::InitForm;

  TqoMemo* txtSQL = nullptr;
  TFDQuery* qrySQL = nullptr;
  // Stays 0 except in the routine test, which looks up a real oid.
  quint32 routineOid = 0;
};

// "Customer" has a capital letter, so it must be quoted when inserted. The orders tables lie
// outside public, the schema the windows connect to, and myfunc has one argument each of the kinds
// IN, OUT and INOUT.
const char* const kFixture = R"SQL(
CREATE SCHEMA sales;
CREATE TABLE sales.orders (order_id int PRIMARY KEY, "Customer" varchar(40), amount numeric(10,2));
CREATE TABLE sales.order_items (order_id int, line_no int, PRIMARY KEY (order_id, line_no));
CREATE VIEW sales.big_orders AS SELECT order_id FROM sales.orders;
CREATE TABLE public.emp (empno int PRIMARY KEY, ename varchar(10));
CREATE FUNCTION public.myfunc(a int, OUT b text, INOUT c int) LANGUAGE sql AS 'SELECT ''x'', 1';
)SQL";

class CodeAssistWindow : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A fatal assertion in the base class leaves only its own function, so the failure has to be
    // asked for here before db is used.
    if (HasFailure()) return;
    db->session().exec(kFixture);
    savedOption = AppOption.CodeAssist;
    AppOption.CodeAssist = true;
    connection = connect("public");
    form = open<TAssistForm>("SQL", connection);
    main->MdiArea()->setActiveSubWindow(form->MdiWindow());
    form->MdiWindow()->setGeometry(10, 10, 760, 440);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    memo()->setFocus();
    ASSERT_TRUE(memo()->hasFocus());
  }
  // AppOption is shared beyond this fixture and one test switches the option off, so the former
  // value is put back.
  void TearDown() override {
    AppOption.CodeAssist = savedOption;
    ConnectionTest::TearDown();
  }

  TqoMemo* memo() const { return form->txtSQL; }
  // Null while no pop-up is open. The tests ask again after each key, because a choice or Escape
  // can end it.
  TqoCodeAssist* popup() const { return memo()->CodeAssist.data(); }
  QString text() const { return memo()->Lines().Text(); }
  // Row and index count from 0. Index 7 in "select  from" lies between the two blanks, where a
  // column would be typed.
  void place(const QString& text, int row, int index) {
    memo()->Lines().SetText(text);
    memo()->SetSelIndex(row, index);
    memo()->setFocus();
  }
  // The first column in the order shown; it needs an open pop-up.
  QStringList rows() const {
    QStringList r;
    for (int i = 0; i < popup()->RowCount(); ++i)
      r << popup()->model()->index(i, 0).data().toString();
    return r;
  }
  QString header(int column) const {
    return popup()->model()->headerData(column, Qt::Horizontal).toString();
  }

  bool savedOption = false;
  TfrmObject* connection = nullptr;
  TAssistForm* form = nullptr;
};

}  // namespace

TEST_F(CodeAssistWindow, SchemaPeriodListsItsObjectsAndTheChoiceIsInserted) {
  EXPECT_EQ(memo()->MacroList, MacroList);  // the shared macro list came with the window
  QTest::keyClicks(memo(), "select * from sales.");
  ASSERT_NE(popup(), nullptr);
  EXPECT_TRUE(popup()->isVisible());
  EXPECT_TRUE(popup()->hasFocus());
  EXPECT_EQ(header(0), "オブジェクト名");
  EXPECT_EQ(header(1), "タイプ");
  EXPECT_EQ(rows().mid(0, 3), (QStringList{"order_items", "orders", "big_orders"}));
  // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels
  // compared.
  const QIcon icon = popup()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
  EXPECT_EQ(icon.pixmap(16, 16).toImage(), main->imgMain->Icon(45).pixmap(16, 16).toImage());
  QTest::qWait(50);
  EXPECT_TRUE(main->grab().save("/tmp/tvx_codeassist_window.png"));

  // The keys go to the pop-up, which has the focus, and narrow its list. The name order_items_pkey
  // comes twice; in PostgreSQL a primary key is both a constraint and an index of that name.
  QTest::keyClicks(popup(), "order_i");
  EXPECT_EQ(rows(), (QStringList{"order_items", "order_items_pkey", "order_items_pkey"}));
  QTest::keyClick(popup(), Qt::Key_Return);
  EXPECT_EQ(popup(), nullptr);
  EXPECT_EQ(text(), "select * from sales.order_items");
  EXPECT_TRUE(memo()->hasFocus());
}

TEST_F(CodeAssistWindow, AliasPeriodListsTheColumnsOfItsTable) {
  place("select  from sales.orders o", 0, 7);
  QTest::keyClicks(memo(), "o.");
  ASSERT_NE(popup(), nullptr);
  EXPECT_EQ(header(0), "列名");
  EXPECT_EQ(header(1), "データ型");
  EXPECT_EQ(rows(), (QStringList{"*", "order_id", "Customer", "amount"}));
  EXPECT_EQ(popup()->model()->index(3, 1).data().toString(), "numeric(10,2)");
  // The c finds "Customer" whatever its case. The comma then accepts the choice and is typed after
  // it, so "o." grows to o."Customer", with the quotes added on insertion.
  QTest::keyClick(popup(), Qt::Key_C);
  QTest::keyClick(popup(), Qt::Key_Comma);
  EXPECT_EQ(text(), "select o.\"Customer\", from sales.orders o");
}

TEST_F(CodeAssistWindow, PlainWordCompletesFromObjectsAndReservedWords) {
  place("select * from e", 0, 15);
  QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(popup(), nullptr);
  // The buffer holds the word before the caret in capitals, while the text keeps its small e. That
  // lets it match both emp and ELSE.
  EXPECT_EQ(popup()->Buffer(), "E");
  EXPECT_EQ(rows().first(), "emp");
  EXPECT_TRUE(rows().contains("ELSE"));
  EXPECT_FALSE(rows().contains("orders"));
  QTest::keyClick(popup(), Qt::Key_Escape);
  EXPECT_EQ(text(), "select * from e");

  // A single candidate is inserted at once; a reserved word as it stands.
  place("select * from emp wher", 0, 22);
  QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(popup(), nullptr);
  EXPECT_EQ(text(), "select * from emp WHERE");

  // With the option off nothing happens.
  AppOption.CodeAssist = false;
  place("select * from e", 0, 15);
  QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(popup(), nullptr);
  EXPECT_EQ(text(), "select * from e");
}

TEST_F(CodeAssistWindow, RoutineSourceOffersItsArgumentsFirst) {
  // The signature names two ints only, because PostgreSQL leaves OUT arguments out of a function's
  // identity. The list below still shows all three.
  form->routineOid =
      dbtest::Scalar(*connection->dbsMain, "SELECT 'public.myfunc(int, int)'::regprocedure::oid")
          .toUInt();
  form->SetObjType(52);
  form->SetIsNew(false);
  // With an empty text no typed word narrows the list, so the arguments can be seen standing ahead
  // of the objects.
  place("", 0, 0);
  QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(popup(), nullptr);
  EXPECT_EQ(rows().mid(0, 4), (QStringList{"a", "b", "c", "emp"}));
  EXPECT_EQ(popup()->model()->index(0, 1).data().toString(), "integer");
  QTest::keyClick(popup(), Qt::Key_Escape);

  // A new routine has no arguments to offer yet.
  form->SetIsNew(true);
  // The oid is still set from before; the new state alone must keep the arguments away and leave
  // emp first.
  QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(popup(), nullptr);
  EXPECT_EQ(rows().first(), "emp");
}
