// The query builder's dialogs and its page in the SQL window: the table picker, the join
// dialog, the statement type, tables added from the picker, the column grid buttons and the
// design rebuilt from texts the window loads.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rdata.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qoreg.h"
#include "sqltools/fsql.h"
#include "sqltools/fsqlbldc.h"
#include "sqltools/ftablelist.h"
#include "sqltools/qosqlbld.h"
#include "sqltools_fixture.h"
#include "support/markupnames.h"
#include "support/prompts.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

[[maybe_unused]] static void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace tvxtest {
namespace {

const char* const kPickerObjects = R"SQL(
CREATE TABLE emp (id int PRIMARY KEY, dept_id int, name text);
CREATE TABLE dept (id int PRIMARY KEY, loc text);
CREATE VIEW emp_view AS SELECT id, name FROM emp;
CREATE MATERIALIZED VIEW "Emp Totals" AS SELECT count(*) AS n FROM emp;
CREATE SCHEMA other;
CREATE TABLE other.elsewhere (x int);
INSERT INTO dept VALUES (1, 'Tokyo'), (2, 'Osaka');
INSERT INTO emp VALUES (1, 1, 'ann'), (2, 2, 'bob'), (3, 1, 'cid');
)SQL";

class QueryBuilderWindows : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    observer().exec(kPickerObjects);
    AppOption.UseLowerName = false;
  }

  // The picker's items as "name:kind".
  static QStringList items(const TfrmTableList* picker) {
    QStringList out;
    for (int i = 0; i < picker->lstTable->count(); ++i)
      out << picker->lstTable->item(i)->text() + ':' + QString::number(picker->ItemType(i));
    return out;
  }

  // A click on a button of the picker, as the user makes it, and the end of the work it started.
  static void click(QToolButton* Button) {
    Button->click();
    awaitJobs();
  }

  // Opens the picker, lets act look at it and drive it, and returns what it handed back.
  QStringList pick(const std::function<void(TfrmTableList*)>& act) {
    QStringList chosen{"before"};
    whenModal([&](QWidget* dialog) {
      auto* picker = qobject_cast<TfrmTableList*>(dialog);
      ASSERT_NE(picker, nullptr);
      act(picker);
      if (picker->isVisible()) picker->btnExit->click();
    });
    TfrmTableList::ShowWindow(form, chosen);
    return chosen;
  }
};

TEST_F(QueryBuilderWindows, ThePickerListsTheKindsOfOneSchemaAndHandsBackTheChoice) {
  const QStringList chosen = pick([&](TfrmTableList* picker) {
    EXPECT_TRUE(picker->windowTitle().startsWith("表の選択 - "))
        << picker->windowTitle().toStdString();
    EXPECT_EQ(picker->cmbSchema->currentText(), "public");
    EXPECT_TRUE(picker->btnMView->isVisibleTo(picker));
    EXPECT_FALSE(picker->btnSynonym->isVisibleTo(picker));
    EXPECT_EQ(items(picker), (QStringList{"Emp Totals:61", "dept:45", "emp:45", "emp_view:47"}));

    // A search text in capitals finds names in any case.
    picker->txtFindTable->setText("EMP");
    picker->FillList();
    EXPECT_EQ(items(picker), (QStringList{"Emp Totals:61", "emp:45", "emp_view:47"}));

    // Raising both the table and the view button leaves the last clicked one down. (Each click
    // fills the list again as work of its own, which may wait for the server: what the list
    // shows is judged once that work has ended.)
    click(picker->btnTable);
    EXPECT_EQ(items(picker), (QStringList{"Emp Totals:61", "emp_view:47"}));
    click(picker->btnView);
    EXPECT_TRUE(picker->btnView->isChecked());
    EXPECT_FALSE(picker->btnTable->isChecked());
    click(picker->btnTable);
    click(picker->btnMView);
    EXPECT_EQ(items(picker), (QStringList{"emp:45", "emp_view:47"}));
    screenshot(picker, "qbuild-tablelist.png");

    ASSERT_EQ(picker->lstTable->count(), 2);
    picker->lstTable->item(0)->setSelected(true);
    picker->lstTable->item(1)->setSelected(true);
    click(picker->btnOk);
  });
  EXPECT_EQ(chosen, (QStringList{"before", "public.emp", "public.emp_view"}));

  // The button states were kept for the next time.
  AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("TABLELIST"));
  EXPECT_TRUE(AppRegistry->GetBool("ShowTable", false));
  EXPECT_TRUE(AppRegistry->GetBool("ShowView", false));
  AppRegistry->CloseKey();

  // Closed without a choice nothing comes back; with an empty schema the names come bare.
  EXPECT_EQ(pick([](TfrmTableList* picker) {
              ASSERT_GT(picker->lstTable->count(), 0);
              picker->lstTable->item(0)->setSelected(true);
            }),
            QStringList{"before"});
  EXPECT_EQ(pick([](TfrmTableList* picker) {
              picker->cmbSchema->setCurrentIndex(-1);
              picker->FillList();
              EXPECT_EQ(picker->lstTable->count(), 0);
              picker->cmbSchema->setCurrentIndex(picker->cmbSchema->findText("other"));
              picker->FillList();
              ASSERT_EQ(picker->lstTable->count(), 1);
              picker->lstTable->item(0)->setSelected(true);
              picker->cmbSchema->setCurrentIndex(-1);
              click(picker->btnOk);
            }),
            (QStringList{"before", "elsewhere"}));
}

TEST_F(QueryBuilderWindows, OldServersHaveNoMaterializedViewsAndEnterpriseDBHasSynonyms) {
  form->DBVer = 90200;
  pick([&](TfrmTableList* picker) {
    EXPECT_FALSE(picker->btnMView->isVisibleTo(picker));
    EXPECT_EQ(items(picker), (QStringList{"dept:45", "emp:45", "emp_view:47"}));
  });

  // The synonym catalog of EnterpriseDB servers, simulated; the picker is filled directly, as
  // the schema list of such a server reads further catalogs of theirs.
  observer().exec(
      "SELECT set_config('allow_system_table_mods', 'on', false) "
      "WHERE current_setting('allow_system_table_mods') <> 'on'; "
      "CREATE TABLE pg_catalog.pg_synonym (synname name, synnamespace oid, synobjschema name, "
      "synobjname name); "
      "INSERT INTO pg_catalog.pg_synonym SELECT 'staff', oid, 'public', 'emp' "
      "FROM pg_namespace WHERE nspname = 'public'");
  TfrmTableList picker(form, nullptr);
  picker.ShowKindButton(picker.btnSynonym, true);
  picker.qryTable->SetConnection(form->dbsMain);
  picker.cmbSchema->addItem("public");
  picker.FillList();
  EXPECT_EQ(items(&picker),
            (QStringList{"Emp Totals:61", "dept:45", "emp:45", "emp_view:47", "staff:60"}));

  // The designer resolves a synonym to the columns of its target, looked up in the given schema
  // and then in public, when the server says it is EnterpriseDB.
  observer().exec(
      "CREATE SCHEMA app; INSERT INTO pg_catalog.pg_synonym SELECT 'crew', oid, 'public', "
      "'dept' FROM pg_namespace WHERE nspname = 'app'");
  TqoSQLDesigner designer;
  designer.SetDatabase(form->dbsMain);
  EXPECT_EQ(designer.AddTable("staff")->Columns(), QStringList{"*"});  // not EnterpriseDB yet
  // The catalog's own version(), replaced in this database only, names EnterpriseDB.
  observer().exec(
      "CREATE OR REPLACE FUNCTION pg_catalog.version() RETURNS text LANGUAGE sql "
      "AS $$SELECT 'PostgreSQL 15 (EnterpriseDB Advanced Server)'::text$$");
  TqoSQLBuildTable* staff = designer.AddTable("staff");
  EXPECT_EQ(staff->Columns(), (QStringList{"*", "id", "dept_id", "name"}));
  EXPECT_TRUE(staff->ItemList()->IsKey(1));
  EXPECT_EQ(staff->TableName(), "staff");  // the box keeps the name it was given
  EXPECT_EQ(designer.AddTable("app.crew")->Columns(), (QStringList{"*", "id", "loc"}));
  EXPECT_EQ(designer.AddTable("app.nobody")->Columns(), QStringList{"*"});
}

TEST_F(QueryBuilderWindows, TheJoinDialogChangesOrDeletesAJoinLine) {
  TqoSQLDesigner designer;
  TqoStringGrid grid;
  TqoMemo memo;
  designer.SetDatabase(form->dbsMain);
  designer.SetGrid(&grid);
  designer.SetSQLText(&memo);
  TqoSQLBuildTable* a = designer.AddTable("emp");
  TqoSQLBuildTable* b = designer.AddTable("dept");
  auto* join = new TqoSQLBuildConnect(&designer, a, b, "dept_id", "id");
  join->JoinType = jtLeftOuter;

  whenModal([&](QWidget* dialog) {
    auto* d = qobject_cast<TfrmSQLBldConnect*>(dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "結合");
    EXPECT_EQ(d->grpTable1->title(), " emp の列選択 ");
    EXPECT_EQ(d->grpTable2->title(), " dept の列選択 ");
    QStringList columns;
    for (int i = 0; i < d->cmbColumn1->count(); ++i) columns << d->cmbColumn1->itemText(i);
    EXPECT_EQ(columns, (QStringList{"id", "dept_id", "name"}));
    EXPECT_EQ(d->cmbColumn1->currentText(), "dept_id");
    EXPECT_EQ(d->cmbColumn2->currentText(), "id");
    EXPECT_EQ(d->rdoConnectType->ItemIndex(), int(ctEQ));
    EXPECT_TRUE(d->chkLeftFull->isChecked());
    EXPECT_FALSE(d->chkLeftFull->isVisible());
    screenshot(d, "qbuild-join.png");
    d->cmbColumn1->setCurrentIndex(0);
    d->cmbColumn2->setCurrentIndex(d->cmbColumn2->findText("loc"));
    d->rdoConnectType->SetItemIndex(int(ctNE));
    d->btnCancel->click();
  });
  EXPECT_FALSE(TfrmSQLBldConnect::ShowWindow(join));
  EXPECT_EQ(join->FromColumn, "dept_id");
  EXPECT_EQ(join->ConnectType, ctEQ);

  whenModal([&](QWidget* dialog) {
    auto* d = qobject_cast<TfrmSQLBldConnect*>(dialog);
    d->cmbColumn1->setCurrentIndex(0);
    d->rdoConnectType->SetItemIndex(int(ctGE));
    d->btnOk->click();
  });
  EXPECT_TRUE(TfrmSQLBldConnect::ShowWindow(join));
  EXPECT_EQ(join->FromColumn, "id");
  EXPECT_EQ(join->ToColumn, "id");
  EXPECT_EQ(join->ConnectType, ctGE);
  EXPECT_EQ(join->JoinType, jtLeftOuter);  // the hidden check box kept the outer side

  whenModal([&](QWidget* dialog) { qobject_cast<TfrmSQLBldConnect*>(dialog)->btnDelete->click(); });
  EXPECT_TRUE(TfrmSQLBldConnect::ShowWindow(join));
  EXPECT_TRUE(designer.Connects().isEmpty());
}

class BuilderPage : public QueryBuilderWindows {
 protected:
  TfrmSQL* open() { return static_cast<TfrmSQL*>(TfrmSQL::Create(form)); }

  // Adds the tables through the picker, as the user does.
  static void addTables(TfrmSQL* window, const QStringList& names) {
    whenModal([names](QWidget* dialog) {
      auto* picker = qobject_cast<TfrmTableList*>(dialog);
      ASSERT_NE(picker, nullptr);
      for (const QString& name : names)
        picker->lstTable->findItems(name, Qt::MatchExactly).first()->setSelected(true);
      picker->btnOk->click();
    });
    window->actInsTable->trigger();
  }

  // The part of a box the drawing area shows, in the box's own coordinates.
  static QRect shownPart(const TqoSQLBuildTable* box) {
    const QWidget* viewport = box->Owner()->viewport();
    const QRect onViewport(box->mapTo(viewport, QPoint(0, 0)), box->size());
    return onViewport.intersected(viewport->rect()).translated(-onViewport.topLeft());
  }
};

TEST_F(BuilderPage, TablesFromThePickerBuildAStatementThatRuns) {
  TfrmSQL* window = open();
  EXPECT_FALSE(window->pnlBuild->isVisible());
  window->MdiWindow()->resize(1000, 760);
  window->btnShowDesign->click();
  ASSERT_TRUE(window->pnlBuild->isVisible());
  EXPECT_EQ(window->SQLDesign->Database(), form->dbsMain);

  addTables(window, {"dept", "emp"});
  ASSERT_EQ(window->SQLDesign->Tables().size(), 2);
  EXPECT_EQ(window->SQLDesign->Tables().at(1)->Alias(), "b");
  TqoSQLBuildTable* a = window->SQLDesign->Tables().at(0);
  TqoSQLBuildTable* b = window->SQLDesign->Tables().at(1);
  new TqoSQLBuildConnect(window->SQLDesign, a, b, "id", "dept_id");
  a->ItemList()->item(2)->setSelected(true);  // loc
  b->ItemList()->item(3)->setSelected(true);  // name
  window->SQLDesign->ItemListDblClick(a);
  window->SQLDesign->ItemListDblClick(b);
  window->grdColumn->SetEditText(bcSort, 2, "昇順");
  const QString text = window->txtSQL->Lines().Text();
  EXPECT_TRUE(text.contains("a.id = b.dept_id")) << text.toStdString();

  // The generated text runs like any other.
  window->actExecExecute(nullptr);
  ASSERT_TRUE(window->fraData->qryData->Active());
  EXPECT_EQ(window->fraData->qryData->RecordCount(), 3);

  // Grid rows move with the buttons and the text follows.
  window->grdColumn->SetRow(2);
  window->btnUpColumn->click();
  EXPECT_EQ(window->grdColumn->Cells(bcExpression, 1), "b.name");
  EXPECT_EQ(window->grdColumn->Row(), 1);
  EXPECT_LT(window->txtSQL->Lines().Text().indexOf("b.name"),
            window->txtSQL->Lines().Text().indexOf("a.loc"));
  window->btnDownColumn->click();
  EXPECT_EQ(window->grdColumn->Cells(bcExpression, 2), "b.name");
  window->grdColumn->SetRow(1);
  window->btnDelColumn->click();
  EXPECT_FALSE(window->txtSQL->Lines().Text().contains("a.loc"));
  window->btnInsColumn->click();
  EXPECT_EQ(window->grdColumn->Cells(bcExpression, 1), "");
  EXPECT_EQ(window->grdColumn->Cells(bcExpression, 2), "b.name");

  // The selected box goes with its join line.
  window->SQLDesign->SetSelected(b);
  EXPECT_TRUE(window->actDelTable->isEnabled());
  window->actDelTable->trigger();
  EXPECT_EQ(window->SQLDesign->Tables().size(), 1);
  EXPECT_TRUE(window->SQLDesign->Connects().isEmpty());
  EXPECT_FALSE(window->actDelTable->isEnabled());
  screenshot(window, "qbuild-sqlwindow.png");

  // Closing the window with a box selected.
  window->SQLDesign->SetSelected(a);
  QPointer<TfrmSQL> guard(window);
  window->Close();
  settle();
  EXPECT_TRUE(guard.isNull());
}

// A table whose name looks like markup: its box's caption and the caption's tool tip show the
// name as it is, and nothing the tag names is opened.
TEST_F(BuilderPage, ABoxShowsItsTableNameAsItIs) {
  TMarkupBait bait;
  observer().exec("CREATE TABLE public.\"" + bait.Name().toStdString() + "\" (id int)");
  TfrmSQL* window = open();
  window->MdiWindow()->resize(1000, 760);
  window->btnShowDesign->click();
  addTables(window, {bait.Name()});
  ASSERT_EQ(window->SQLDesign->Tables().size(), 1);
  QLabel* caption = window->SQLDesign->Tables().at(0)->FHeaderPanel;
  EXPECT_TRUE(caption->text().endsWith(bait.Name())) << caption->text().toStdString();
  EXPECT_EQ(ShownText(caption), caption->text());
  EXPECT_EQ(ShownToolTip(caption), caption->text());
  EXPECT_EQ(bait.Opens(), 0);
}

// The grid's move buttons while a cell is being edited: the typed text moves with its row, the
// neighbour keeps its own, and the statement follows.
TEST_F(BuilderPage, AnEditedRowMovesWithItsText) {
  TfrmSQL* window = open();
  window->MdiWindow()->resize(1000, 760);
  window->btnShowDesign->click();
  addTables(window, {"dept", "emp"});
  ASSERT_EQ(window->SQLDesign->Tables().size(), 2);
  TqoSQLBuildTable* a = window->SQLDesign->Tables().at(0);
  TqoSQLBuildTable* b = window->SQLDesign->Tables().at(1);
  a->ItemList()->item(2)->setSelected(true);  // loc
  window->SQLDesign->ItemListDblClick(a);
  b->ItemList()->item(3)->setSelected(true);  // name
  window->SQLDesign->ItemListDblClick(b);
  b->ItemList()->clearSelection();
  b->ItemList()->item(2)->setSelected(true);  // dept_id
  window->SQLDesign->ItemListDblClick(b);
  TqoStringGrid* grid = window->grdColumn;
  const auto rows = [grid] {
    QStringList out;
    for (int r = 1; r < grid->RowCount() - 1; ++r)
      out << grid->Cells(bcExpression, r) + ' ' + grid->Cells(bcAlias, r);
    return out;
  };
  ASSERT_EQ(rows(), (QStringList{"a.loc ", "b.name ", "b.dept_id "}));
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

  // The alias of the middle row is typed, then the row moves.
  const struct {
    const char* alias;
    QToolButton* button;
    QStringList after;
  } cases[] = {
      {"who", window->btnUpColumn, {"b.name who", "a.loc ", "b.dept_id "}},
      {"place", window->btnDownColumn, {"b.name who", "b.dept_id ", "a.loc place"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(bcAlias, 2).center());
    ASSERT_TRUE(QTest::qWaitFor(
        [grid] { return grid->InplaceEditor() && grid->InplaceEditor()->hasFocus(); }, 5000));
    grid->InplaceEditor()->selectAll();
    QTest::keyClicks(grid->InplaceEditor(), c.alias);
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_EQ(rows(), c.after) << rows().join('|').toStdString();
    EXPECT_EQ(grid->Row(), c.button == window->btnUpColumn ? 1 : 3);
  }
  // The statement names each alias once, with its column, in the grid's order.
  const QString text = window->txtSQL->Lines().Text().simplified();
  EXPECT_TRUE(text.startsWith("SELECT b.name who ,b.dept_id ,a.loc place FROM"))
      << text.toStdString();
}

// Whatever fonts the desktop has and the options choose, the builder page opens with the first
// row of boxes whole in the drawing area and grid rows that hold their text.
TEST_F(BuilderPage, TheDrawingAreaShowsWholeBoxesInAnyFont) {
  const QFont desktop = QApplication::font();
  const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
  // A larger desktop font needs a taller window for the builder, the editor and the results.
  const struct {
    int desktopPoints;  // 0: the desktop's own
    int diagramPoints;
    int gridPoints;
    int height;
  } cases[] = {{0, 9, 9, 760},    {11, 9, 9, 760},   {13, 9, 9, 760},  {0, 14, 14, 760},
               {13, 12, 12, 760}, {16, 16, 16, 900}, {18, 18, 12, 900}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.desktopPoints << "/" << c.diagramPoints << "/" << c.gridPoints);
    QFont font = desktop;
    if (c.desktopPoints > 0) font.setPointSize(c.desktopPoints);
    QApplication::setFont(font);
    // The open windows take the desktop's font before the SQL window opens among them.
    QApplication::processEvents();
    AppOption.DiagramFontSize = c.diagramPoints;
    AppOption.GridFontSize = c.gridPoints;
    // A desktop where the window has not been opened before.
    AppRegistry->DeleteKey(TqoForm::WindowSettingsKey("EXECSQL"));
    TfrmSQL* window = open();
    window->MdiWindow()->resize(1000, c.height);
    window->btnShowDesign->click();
    addTables(window, {"dept", "emp"});
    ASSERT_EQ(window->SQLDesign->Tables().size(), 2);
    QApplication::processEvents();
    for (const TqoSQLBuildTable* box : window->SQLDesign->Tables())
      EXPECT_EQ(shownPart(box), box->rect()) << box->TableName().toStdString();
    EXPECT_GE(window->grdColumn->DefaultRowHeight(), window->grdColumn->fontMetrics().height() + 2);
    // The column grid keeps its titles and the row for new entries in view.
    EXPECT_GE(window->grdColumn->VisibleRowCount(), 1);
    if (c.desktopPoints == 18) screenshot(window, "qbuild-bigfont.png");
    QPointer<TfrmSQL> guard(window);
    window->Close();
    settle();
    EXPECT_TRUE(guard.isNull());
  }
}

TEST_F(BuilderPage, TheStatementTypeMenuAndTheTextsTheWindowLoads) {
  TfrmSQL* window = open();
  window->btnShowDesign->click();
  window->txtSQL->Lines().SetText("SELECT e.name FROM emp e WHERE e.id = 1");
  window->SQLDesign->SQLToDesign();
  ASSERT_EQ(window->SQLDesign->Tables().size(), 1);

  // CREATE VIEW asks for the name and keeps the design.
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "Names");
    window->mnuSQLTypeClick(sqltCreateView);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().first().Text, "ビュー名");
  }
  EXPECT_EQ(window->SQLDesign->SQLType(), sqltCreateView);
  EXPECT_EQ(window->SQLDesign->Tables().size(), 1);
  EXPECT_TRUE(window->txtSQL->Lines().Text().startsWith("CREATE VIEW \"Names\""));
  EXPECT_EQ(window->btnSQLType->text(), "CREATE VIEW");
  // Back to SELECT, still the same design.
  window->mnuSQLTypeClick(sqltSelect);
  EXPECT_TRUE(window->txtSQL->Lines().Text().startsWith("SELECT"));
  EXPECT_EQ(window->SQLDesign->Tables().size(), 1);

  // UPDATE clears it; one table at most can be added then.
  window->mnuSQLTypeClick(sqltUpdate);
  EXPECT_TRUE(window->SQLDesign->Tables().isEmpty());
  EXPECT_TRUE(window->actInsTable->isEnabled());
  window->SQLDesign->AddTable("dept");
  window->SQLDesign->DesignToSQL();
  EXPECT_FALSE(window->actInsTable->isEnabled());
  window->grdColumn->SetEditText(bcExpression, 1, "loc");
  window->grdColumn->SetEditText(bcAlias, 1, "'Kobe'");
  EXPECT_FALSE(window->grdColumn->Checked(bcShow, 1));  // nothing to show in an UPDATE
  EXPECT_EQ(window->grdColumn->Cells(bcAlias, 0), "値");
  EXPECT_TRUE(window->txtSQL->Lines().Text().contains("loc = 'Kobe'"));
  screenshot(window, "qbuild-update.png");

  // A text opened from a file is read into the design while the page is shown.
  const QString file = QDir::temp().filePath("qbuild-open.sql");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("SELECT d.loc FROM dept d ORDER BY d.loc DESC");
  out.close();
  window->WMDropFiles({file});
  EXPECT_EQ(window->SQLDesign->SQLType(), sqltSelect);
  ASSERT_EQ(window->SQLDesign->Tables().size(), 1);
  EXPECT_EQ(window->SQLDesign->Tables().first()->TableName(), "dept");
  EXPECT_EQ(window->grdColumn->Rows(1).join('|'), "d.loc||1|降順|1||");
  QFile::remove(file);

  // Tables and views dragged from the connection's object list or the work-space list join the
  // design; other kinds do not.
  window->mnuSQLTypeClick(sqltSelect);
  window->txtSQL->Lines().Clear();
  window->SQLDesign->SQLToDesign();
  ASSERT_TRUE(window->SQLDesign->Tables().isEmpty());
  TqoListView* objects = form->lstObject;
  objects->clearSelection();
  // The list has its columns once a kind of object is shown.
  if (objects->model()->columnCount() < 2) {
    objects->AddColumn("名前");
    objects->AddColumn("スキーマ");
  }
  const auto add = [](TqoListView* list, const QString& caption, const QStringList& sub,
                      int image) {
    TqoListItem* item = list->AddItem(caption);
    item->SetSubItems(sub);
    item->SetImageIndex(image);
    item->SetSelected(true);
  };
  add(objects, "emp_view", {"public"}, 47);
  add(objects, "emp_seq", {"public"}, 58);
  EXPECT_TRUE(window->SQLDesignDragOver(objects));
  EXPECT_FALSE(window->SQLDesignDragOver(window->grdColumn));
  window->SQLDesignDragDrop(objects);
  main->lstWorkSpace->clearSelection();
  add(main->lstWorkSpace, "x", {"dept", "public"}, 45);
  window->SQLDesignDragDrop(main->lstWorkSpace);
  QStringList names;
  for (const TqoSQLBuildTable* box : window->SQLDesign->Tables()) names << box->TableName();
  EXPECT_EQ(names, (QStringList{"emp_view", "dept"}));
  EXPECT_TRUE(window->txtSQL->Lines().Text().contains("emp_view a"));

  // The page and its heights are kept with the window.
  window->SaveWindowSettings();
  AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("EXECSQL"));
  EXPECT_TRUE(AppRegistry->GetBool("ShowBuild", false));
  EXPECT_GT(AppRegistry->GetInteger("BuildHeight", 0), 0);
  AppRegistry->CloseKey();
}

}  // namespace
}  // namespace tvxtest
