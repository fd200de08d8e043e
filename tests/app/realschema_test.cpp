// The program on the suite's application schema, as a user meets it: the dependency, partition
// and storage pages of its tables, the members of its extension in the object list and in the
// script output, a typed record that the closing of an editor, an SQL window or the program asks
// about, the row counts of the result grids and the texts of the status bar.
#include "program_fixture.h"

#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "editors/tables/qodatapage.h"
#include "frames/rcross.h"
#include "frames/rdata.h"
#include "frames/rpartition.h"
#include "frames/rstorage.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "sqltools/fsql.h"
#include "support/appschema.h"
#include "support/qtprint.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <map>

namespace tvxtest {
namespace {

class RealSchema : public ProgramTest {
 protected:
  void Load(const PgConn& Conn) override { LoadAppSchema(Conn); }

  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFailure()) return;
    form = logOn("shop");
    ASSERT_NE(form, nullptr);
  }

  // Opens the table from the list of the schema's tables, as the user double-clicks its row.
  TfrmTable* openTable(const QString& name) {
    clickNode(form, {"shop", "TABLE"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() > 0; }, 10000));
    openRow(form, name, ot::Table);
    TfrmTable* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
            if (auto* editor = qobject_cast<TfrmTable*>(sub->widget());
                editor && editor->windowTitle().startsWith("TABLE - shop." + name + " "))
              found = editor;
          return found != nullptr;
        },
        30000));
    return found;
  }

  // An SQL window opened from the main window's menu, the text run.
  TfrmSQL* runSql(const QString& text) {
    main->actViewSQL->trigger();
    TfrmSQL* window = nullptr;
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder))
      if (auto* sql = qobject_cast<TfrmSQL*>(sub->widget())) window = sql;
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    window->txtSQL->Lines().SetText(text);
    window->actExec->trigger();
    return window;
  }

  // Clicks a cell of the frame's record grid (raw grid coordinates) and types into it, which
  // replaces the cell's text: Ascii on the keyboard, then Japanese as an input method commits
  // it.
  void typeIntoCell(TfraData* frame, int col, int row, const QString& ascii,
                    const QString& japanese) {
    QApplication::setActiveWindow(main.get());
    TqoDBGridV* grid = frame->grdData1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(col, row).center());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, ascii);
    QInputMethodEvent commit;
    commit.setCommitString(japanese);
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
  }
  // What the tree shows of each node below the root: its text and its kind's column.
  static std::map<QString, QString> children(const TqoTreeView* tree) {
    std::map<QString, QString> out;
    const QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
      const auto* node = static_cast<const TqoTreeNode*>(root->child(i));
      out[node->Text().remove(u'"')] = node->SubItems().value(0);
    }
    return out;
  }

  QString messageText() const { return main->MessagePanel()->Text(); }

  TfrmObject* form = nullptr;
};

// For a table the dependency page shows what its constraints, columns and indexes stand on and
// what stands on them: the tables it references and that reference it through foreign keys, the
// domains, types and functions of its columns and checks, and the indexes of its keys, each with
// its kind. The triggers behind the foreign keys are the server's, not shown.
TEST_F(RealSchema, TheDependencyPageFollowsConstraintsColumnsAndIndexes) {
  TfrmTable* editor = openTable("products");
  ASSERT_NE(editor, nullptr);
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabCross));
  TfraCross* cross = editor->fraCross;
  ASSERT_TRUE(QTest::qWaitFor([&] { return cross->lstTree2->topLevelItemCount() > 0; }));
  editor->MdiWindow()->resize(1200, 700);
  editor->MdiWindow()->grab().save("/tmp/tvx_realschema_cross.png");

  const std::map<QString, QString> references = children(cross->lstTree1);
  const std::map<QString, QString> referrers = children(cross->lstTree2);
  const auto dump = [](const std::map<QString, QString>& nodes) {
    std::string out;
    for (const auto& [text, kind] : nodes)
      out += text.toStdString() + " " + kind.toStdString() + "\n";
    return out;
  };
  const std::pair<const char*, const char*> referenced[] = {
      {"shop.categories", "テーブル"},        {"shop.amount", "ドメイン"},
      {"shop.price_band", "タイプ"},          {"shop.valid_sku(text)", "ファンクション"},
      {"shop.products_id_seq", "シーケンス"},
  };
  for (const auto& [text, kind] : referenced) {
    const auto found = references.find(text);
    ASSERT_NE(found, references.end()) << text << " in\n" << dump(references);
    EXPECT_EQ(found->second, kind) << text;
  }
  const std::pair<const char*, const char*> referring[] = {
      {"shop.order_lines", "テーブル"},       {"shop.categories", "テーブル"},
      {"shop.products_pkey", "インデックス"}, {"shop.products_sku_key", "インデックス"},
      {"shop.active_products", "ビュー"},     {"shop.products.products_touch", "トリガー"},
  };
  for (const auto& [text, kind] : referring) {
    const auto found = referrers.find(text);
    ASSERT_NE(found, referrers.end()) << text << " in\n" << dump(referrers);
    EXPECT_EQ(found->second, kind) << text;
  }
  for (const auto& [text, kind] : referrers)
    EXPECT_FALSE(text.contains("RI_ConstraintTrigger")) << text.toStdString();
  EXPECT_EQ(static_cast<const TqoTreeNode*>(cross->lstTree1->topLevelItem(0))->SubItems().value(0),
            "テーブル");
}

// The partition page shows the partition key of each partitioned table, the bound of each
// partition, the default partition and partitions of partitions.
TEST_F(RealSchema, ThePartitionPageShowsKeysBoundsAndSubPartitions) {
  TfrmTable* editor = openTable("shipments");
  ASSERT_NE(editor, nullptr);
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabPartition));
  TfraPartition* page = editor->fraPartition;
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->lstTables->Nodes().size() > 1; }));
  const auto lines = [](const TqoTreeView* tree) {
    QStringList out;
    for (const TqoTreeNode* node : tree->Nodes())
      out << QString(node->Level() * 2, u' ') + node->Text().remove(u'"') + " | " +
                 node->SubItems().value(6) + " | " + node->SubItems().value(7);
    return out;
  };
  EXPECT_EQ(lines(page->lstTables),
            (QStringList{"shop.shipments | LIST (region) | ",
                         "  shop.shipments_east | RANGE (shipped_on) | FOR VALUES IN ('east', "
                         "'north')",
                         "    shop.shipments_east_2024 |  | FOR VALUES FROM ('2024-01-01') TO "
                         "('2025-01-01')",
                         "  shop.shipments_west | HASH (id) | FOR VALUES IN ('west')",
                         "    shop.shipments_west_0 |  | FOR VALUES WITH (modulus 2, remainder 0)",
                         "    shop.shipments_west_1 |  | FOR VALUES WITH (modulus 2, remainder 1)",
                         "  shop.shipments_other |  | DEFAULT"}))
      << lines(page->lstTables).join('\n').toStdString();
  // Both beside the names, where they are seen without scrolling.
  EXPECT_EQ(page->hedTables->SectionText(7), "パーティションキー");
  EXPECT_EQ(page->hedTables->SectionText(8), "パーティション境界");
  EXPECT_EQ(page->hedTables->visualIndex(7), 1);
  EXPECT_EQ(page->hedTables->visualIndex(8), 2);
  editor->MdiWindow()->resize(1400, 700);
  editor->MdiWindow()->grab().save("/tmp/tvx_realschema_partition.png");

  // The monthly orders: the key of the parent and a range or the default for each partition.
  TfrmTable* orders = openTable("orders");
  ASSERT_NE(orders, nullptr);
  ASSERT_NO_FATAL_FAILURE(showPage(orders, orders->tabPartition));
  const QList<TqoTreeNode*> nodes = orders->fraPartition->lstTables->Nodes();
  ASSERT_EQ(nodes.size(), 8);
  EXPECT_EQ(nodes[0]->SubItems().value(6), "RANGE (placed_at)");
  for (int i = 1; i < 7; ++i)
    EXPECT_TRUE(nodes[i]->SubItems().value(7).startsWith("FOR VALUES FROM ('2024-0"))
        << nodes[i]->Text().toStdString() << ": " << nodes[i]->SubItems().value(7).toStdString();
  EXPECT_EQ(nodes[7]->Text().remove(u'"'), "shop.orders_other");
  EXPECT_EQ(nodes[7]->SubItems().value(7), "DEFAULT");
}

// The storage page offers what the server accepts for the table: a partitioned table has no
// storage parameters and no logging of its own to change, and neither it nor a partition can
// change its parents; an ordinary table keeps every choice.
TEST_F(RealSchema, TheStoragePageOffersOnlyWhatTheServerAccepts) {
  struct TCase {
    const char* Table;
    QStringList Kinds;
    bool Options;  // the autovacuum box
    bool Logging;
  };
  const TCase cases[] = {
      {"orders", {"標準"}, false, false},
      {"orders_2024_01", {"標準"}, true, true},
      {"customers", {"標準", "継承"}, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    TfrmTable* editor = openTable(c.Table);
    ASSERT_NE(editor, nullptr);
    ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabStorage));
    TfraStorage* page = editor->fraStorage;
    QStringList kinds;
    for (int i = 0; i < page->cmbStorageType->count(); ++i)
      kinds << page->cmbStorageType->itemText(i);
    EXPECT_EQ(kinds, c.Kinds);
    EXPECT_EQ(page->chkAutoVacuum->isVisible(), c.Options);
    EXPECT_EQ(page->grpAutoVacuum->isVisible(), c.Options);
    EXPECT_EQ(page->chkLog->isVisible(), c.Logging);
  }
}

// The members of the schema's extension are listed (and found by name), marked as their
// extension's; the script output of a selection leaves them out, since CREATE EXTENSION makes
// them.
TEST_F(RealSchema, ExtensionMembersAreListedMarkedAndLeftOutOfScripts) {
  ASSERT_NO_FATAL_FAILURE(clickNode(form, {"shop", "FUNCTION"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() > 0; }, 10000));
  const auto row = [&](const QString& caption) -> TqoListItem* {
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      if (form->lstObject->Item(i)->Caption() == caption) return form->lstObject->Item(i);
    return nullptr;
  };
  const auto tip = [&](TqoListItem* item) {
    return form->lstObject->model()->index(item->Index(), 0).data(Qt::ToolTipRole).toString();
  };
  TqoListItem* member = row("similarity");
  TqoListItem* own = row("valid_sku");
  ASSERT_NE(member, nullptr) << listCaptions(form->lstObject).join(',').toStdString();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(tip(member).contains("pg_trgm")) << tip(member).toStdString();
  EXPECT_TRUE(tip(own).isEmpty()) << tip(own).toStdString();
  // Every member of the extension among the schema's functions is listed.
  for (const QString& name :
       rows("SELECT DISTINCT p.proname FROM pg_depend d JOIN pg_proc p ON p.oid = d.objid "
            "WHERE d.classid = 'pg_proc'::regclass AND d.deptype = 'e' "
            "AND p.pronamespace = 'shop'::regnamespace AND p.prokind = 'f'"))
    EXPECT_NE(row(name), nullptr) << name.toStdString();

  // Script output of the two: the user's function only.
  QTemporaryDir dir;
  const QString file = dir.filePath("selection.sql");
  ScriptOption.OneScript = true;
  ScriptOption.SameName = true;
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString& table) {
    path = file;
    table.clear();
    return true;
  };
  form->lstObject->clearSelection();
  member->SetSelected(true);
  own->SetSelected(true);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actScriptExecute(nullptr);
  }
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QString script = QString::fromUtf8(written.readAll());
  EXPECT_TRUE(script.contains("valid_sku")) << script.toStdString();
  EXPECT_FALSE(script.contains("similarity")) << script.toStdString();

  // The extension's type is listed too, and found by its name from the find box.
  ASSERT_NO_FATAL_FAILURE(clickNode(form, {"shop", "TYPE"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return row("gtrgm") != nullptr; }, 10000))
      << listCaptions(form->lstObject).join(',').toStdString();
  form->cmbFind->setEditText("gtrgm");
  QTest::keyClick(form->cmbFind, Qt::Key_Return);
  EXPECT_EQ(listCaptions(form->lstObject), QStringList{"gtrgm"});
}

// A value typed into a cell of a table editor's data page and not posted: closing the editor
// asks to post it, to drop it or to stay.
TEST_F(RealSchema, ClosingAnEditorAsksAboutItsTypedRecord) {
  const QString question =
      "編集中のレコードが確定されていません。確定しますか？\n"
      "（「いいえ」を選ぶと編集内容を破棄して閉じます）";
  const std::string name = "SELECT name FROM shop.categories WHERE id = 1";
  const QString before = rows(name).value(0);
  const auto typed = [&](const QString& japanese) -> QPointer<TfrmTable> {
    QPointer<TfrmTable> editor = openTable("categories");
    if (!editor) return editor;
    showPage(editor, editor->tabData);
    TfraData* frame = editor->fraDataPage->fraData;
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->qryData->Active(); }, 10000));
    // The rows by id; the name is the second column.
    frame->grdData1TitleClick(frame->grdData1->Columns()->Items(0));
    typeIntoCell(frame, 2, 1, "x", japanese);
    EXPECT_EQ(frame->qryData->State(), dsEdit);
    return editor;
  };

  QPointer<TfrmTable> editor = typed("改名A");
  ASSERT_FALSE(editor.isNull());
  {
    // Cancel: the window stays with the typed text; No: it closes and the row is as it was.
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL).answer(IDNO);
    editor->MdiWindow()->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->fraDataPage->fraData->qryData->State(), dsEdit);
    editor->MdiWindow()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, question);
    EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
  }
  EXPECT_EQ(rows(name).value(0), before);

  // Yes posts it, and the window closes.
  editor = typed("改名B");
  ASSERT_FALSE(editor.isNull());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    editor->MdiWindow()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
    EXPECT_EQ(prompts.count(), 1);
  }
  EXPECT_EQ(rows(name).value(0), "x改名B");
}

// Closing the program with records typed in two windows (a table editor's data page and an SQL
// window's result) asks about each, naming the window; a refusal keeps every window open.
TEST_F(RealSchema, ClosingTheProgramAsksAboutEachTypedRecordNamingItsWindow) {
  QPointer<TfrmTable> editor = openTable("categories");
  ASSERT_FALSE(editor.isNull());
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabData));
  TfraData* tableFrame = editor->fraDataPage->fraData;
  ASSERT_TRUE(QTest::qWaitFor([&] { return tableFrame->qryData->Active(); }, 10000));
  ASSERT_NO_FATAL_FAILURE(typeIntoCell(tableFrame, 2, 1, "x", "表から"));
  const QString editorTitle = editor->windowTitle();

  QPointer<TfrmSQL> sql = runSql("SELECT id, name FROM shop.categories ORDER BY id");
  ASSERT_FALSE(sql.isNull());
  TfraData* sqlFrame = sql->fraData;
  ASSERT_TRUE(QTest::qWaitFor([&] { return sqlFrame->qryData->Active(); }, 10000));
  ASSERT_NO_FATAL_FAILURE(typeIntoCell(sqlFrame, 2, 2, "SQL", "から"));

  {
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL);
    main->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.count(), 1);
    // The front window, the SQL window, is asked first and named.
    EXPECT_TRUE(prompts.asked()[0].Text.startsWith("「" + sql->windowTitle() + "」\n"))
        << prompts.asked()[0].Text.toStdString();
    EXPECT_TRUE(prompts.asked()[0].Text.contains("編集中のレコードが確定されていません。"));
  }
  ASSERT_FALSE(editor.isNull());
  ASSERT_FALSE(sql.isNull());
  EXPECT_EQ(sqlFrame->qryData->State(), dsEdit);
  EXPECT_EQ(tableFrame->qryData->State(), dsEdit);

  // Yes for the SQL window's record, No for the editor's: the program closes with one posted.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDNO);
    main->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.startsWith("「" + editorTitle + "」\n"))
        << prompts.asked()[1].Text.toStdString();
  }
  EXPECT_EQ(rows("SELECT name FROM shop.categories WHERE id IN (1, 2) ORDER BY id"),
            (QStringList{"カテゴリ 1", "SQLから"}));
}

// Every result grid tells how many rows it holds; while rows are still to be read the count is
// a lower bound.
TEST_F(RealSchema, ResultGridsShowTheirRowCount) {
  TfrmSQL* sql = runSql("SELECT * FROM shop.orders");
  ASSERT_NE(sql, nullptr);
  TfraData* frame = sql->fraData;
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->qryData->Active(); }, 10000));
  auto* count = frame->findChild<QLabel*>("lblCount");
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->isVisible());
  EXPECT_EQ(count->text(), QString::number(frame->qryData->RecordCount()) + " 行以上");
  frame->btnLastClick();
  EXPECT_EQ(count->text(), "6000 行");

  TfrmTable* editor = openTable("categories");
  ASSERT_NE(editor, nullptr);
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabData));
  TfraData* data = editor->fraDataPage->fraData;
  ASSERT_TRUE(QTest::qWaitFor([&] { return data->qryData->Active(); }, 10000));
  auto* rowsShown = data->findChild<QLabel*>("lblCount");
  ASSERT_NE(rowsShown, nullptr);
  EXPECT_EQ(rowsShown->text(), "20 行");
}

// The status bar shows the active window's text: not the progress of an output that has ended,
// not the object count of the connection window while another window is active; the connection
// window's count comes back with it.
TEST_F(RealSchema, TheStatusBarKeepsNoTextOfFinishedWorkOrOtherWindows) {
  ASSERT_NO_FATAL_FAILURE(clickNode(form, {"shop", "TABLE"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() > 0; }, 10000));
  const QString counts =
      QString::number(form->lstObject->ItemCount()) + "個のオブジェクトがあります。";
  EXPECT_EQ(messageText(), counts);

  TfrmSQL* sql = runSql("SELECT * FROM shop.order_lines");
  ASSERT_NE(sql, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sql->fraData->qryData->Active(); }, 10000));
  const QString elapsed = messageText();
  EXPECT_TRUE(elapsed.startsWith("処理時間")) << elapsed.toStdString();

  // A workbook of the whole result: its progress goes with it.
  QTemporaryDir dir;
  AppOption.ExcelDialog = true;
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->findChild<QLineEdit*>("fileNameEdit")->setText(dir.filePath("lines.xlsx"));
    QMetaObject::invokeMethod(files, "accept");
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    sql->fraData->btnExcelClick();
  }
  ASSERT_TRUE(QFile::exists(dir.filePath("lines.xlsx")));
  EXPECT_FALSE(messageText().contains("[ESC]")) << messageText().toStdString();
  EXPECT_FALSE(messageText().contains("オブジェクト")) << messageText().toStdString();
  EXPECT_EQ(messageText(), elapsed);

  // The connection window shows its count again; the SQL window its own text.
  main->BringWindowToFront(form);
  EXPECT_EQ(messageText(), counts);
  main->BringWindowToFront(sql);
  EXPECT_EQ(messageText(), elapsed);
}

}  // namespace
}  // namespace tvxtest
