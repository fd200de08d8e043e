// The main window's services: finding windows, the current connection, the message panel and
// the enabling rules of the connection list.
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "frame_fixture.h"
#include "platform/ui/application.h"
#include "support/paintedtexts.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace tvxtest {
namespace {

using MainServices = FrameTest;

TEST_F(MainServices, FindWindowByClassAndExactCaption) {
  TTestForm* back = open("テーブル - Sales");
  TDerivedTestForm* derived = open<TDerivedTestForm>("ビュー - v");
  TTestForm* twin = open("テーブル - Sales");  // same caption, in front of `back`
  TTestForm* front = open("front");
  ASSERT_EQ(current(), front);

  EXPECT_EQ(main->FindWindow<TTestForm>("テーブル - sales", false), nullptr);  // case counts
  EXPECT_EQ(main->FindWindow<TTestForm>("テーブル - Sales ", false), nullptr);
  EXPECT_EQ(main->FindWindow<TTestForm>("ビュー - v", false), derived);  // base finds derived
  EXPECT_EQ(main->FindWindow<TqoForm>("ビュー - v", false), derived);
  EXPECT_EQ(main->FindWindow<TDerivedTestForm>("テーブル - Sales", false), nullptr);
  // The back-most of two is found; without ShowWindow nothing moves.
  EXPECT_EQ(main->FindWindow<TTestForm>("テーブル - Sales", false), back);
  EXPECT_EQ(current(), front);
  EXPECT_NE(twin, back);

  // The editors' step: an open window comes to the front and the caller ends silently.
  EXPECT_THROW(AbortIfWindowOpen<TTestForm>("ビュー - v"), EAbort);
  EXPECT_EQ(current(), derived);
  EXPECT_TRUE(derived->TaskButton()->isChecked());
  EXPECT_NO_THROW(AbortIfWindowOpen<TDerivedTestForm>("テーブル - Sales"));

  // Opened twice from a command: the second opening ends silently (no message) and leaves one
  // window of that caption.
  const qsizetype windows = main->MdiArea()->subWindowList().size();
  auto openCompare = Guarded([this] {
    AbortIfWindowOpen<TTestForm>("比較");
    open("比較");
  });
  ScriptedPrompts prompts;
  openCompare();
  main->MdiArea()->setActiveSubWindow(front->MdiWindow());
  openCompare();
  EXPECT_EQ(prompts.count(), 0);
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), windows + 1);
  EXPECT_EQ(current()->windowTitle(), "比較");
}

TEST_F(MainServices, MessagePanelTexts) {
  ASSERT_EQ(main->stsMain->PanelCount(), 3);
  EXPECT_EQ(main->stsMain->Panel(0)->Width(), 100);
  EXPECT_EQ(main->stsMain->Panel(0)->Alignment(), Qt::AlignRight);
  EXPECT_EQ(main->stsMain->Panel(1)->Width(), 20);
  EXPECT_EQ(main->stsMain->Panel(1)->Alignment(), Qt::AlignHCenter);
  EXPECT_EQ(main->stsMain->Panel(2)->Width(), 50);

  const struct {
    int now, max;
    const char* text;
  } loops[] = {
      {0, 0, " [ESC]キーを押すと処理を中断"},
      {7, 0, "7件処理中... [ESC]キーを押すと処理を中断"},
      {7, -1, "7件処理中... [ESC]キーを押すと処理を中断"},
      {0, 12, "0 / 12 [ESC]キーを押すと処理を中断"},
      {12345, 100000, "12345 / 100000 [ESC]キーを押すと処理を中断"},
  };
  for (const auto& l : loops) {
    main->SetLoopMessage(l.now, l.max);
    EXPECT_EQ(main->MessagePanel()->Text(), QString::fromUtf8(l.text));
  }

  // Once the operation is over its progress goes: without a window the panel is empty.
  main->SetDefMessage();
  EXPECT_EQ(main->MessagePanel()->Text(), "");

  TTestConnection* conn = addConnection("db1", "sales", "alice");
  main->cmbDBName->setCurrentIndex(0);
  TqoListView* list = conn->lstObject;
  list->AddColumn("名前", 100);
  list->SetMultiSelect(true);
  for (int i = 0; i < 5; ++i) list->AddItem(QString("t%1").arg(i));
  main->SetDefMessage();
  EXPECT_EQ(main->MessagePanel()->Text(), "5個のオブジェクトがあります。");
  list->Item(1)->SetSelected(true);
  list->Item(3)->SetSelected(true);
  main->SetDefMessage();
  EXPECT_EQ(main->MessagePanel()->Text(), "5個中 2個のオブジェクトを選択中。");

  // Each window has its own text: another window shows what it wrote, not the connection
  // window's counts, and gets it back after an operation's progress; the connection window
  // shows its counts again when it is activated.
  TTestForm* sql = open("SQL 実行");
  ASSERT_EQ(current(), sql);
  EXPECT_EQ(main->MessagePanel()->Text(), "");
  main->MessagePanel()->SetText("処理時間(HH:MM:SS.Ms)：00:00:00.010");
  main->SetLoopMessage(1, 16049);
  EXPECT_EQ(main->MessagePanel()->Text(), "1 / 16049 [ESC]キーを押すと処理を中断");
  main->SetDefMessage();
  EXPECT_EQ(main->MessagePanel()->Text(), "処理時間(HH:MM:SS.Ms)：00:00:00.010");
  main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(conn->parentWidget()));
  EXPECT_EQ(main->MessagePanel()->Text(), "5個中 2個のオブジェクトを選択中。");
  main->SetLoopMessage(0, 0);
  main->MdiArea()->setActiveSubWindow(sql->MdiWindow());
  EXPECT_EQ(main->MessagePanel()->Text(), "処理時間(HH:MM:SS.Ms)：00:00:00.010");
}

TEST_F(MainServices, ALoopsCountIsPaintedAFewTimesASecondAndItsLastOneAtTheEnd) {
  const QString hint = QStringLiteral(" [ESC]キーを押すと処理を中断");
  const auto count = [&](int now, int max) {
    return QString::number(now) + " / " + QString::number(max) + hint;
  };
  TPaintedTexts painted(main->MessagePanel());
  // The Esc hint is painted at once, and so is the first count after it.
  main->SetLoopMessage(0, 0);
  ASSERT_EQ(painted.Texts, QStringList{hint});
  const int steps = 1000;
  main->SetLoopMessage(1, steps);
  ASSERT_EQ(painted.Texts.last(), count(1, steps));

  // A loop of a thousand quick steps, polling events between them as the Esc polling does: the
  // panel holds every count at once, but is painted at most about five times a second.
  QElapsedTimer clock;
  clock.start();
  for (int i = 2; i <= steps; ++i) {
    main->SetLoopMessage(i, steps);
    ASSERT_EQ(main->MessagePanel()->Text(), count(i, steps));
    QCoreApplication::processEvents();
  }
  const qint64 elapsed = clock.elapsed();
  const qsizetype duringLoop = painted.Texts.size() - 2;
  EXPECT_LE(duringLoop, 1 + elapsed / 200) << duringLoop << " paints in " << elapsed << " ms";
  // The loop's last count is what the panel shows in the end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return painted.Texts.last() == count(steps, steps); }))
      << painted.Texts.last().toStdString();

  // Any other text is painted at once, even a moment after a count.
  main->SetLoopMessage(7, 0);
  main->SetLoopMessage(8, 0);
  main->SetProgressMessage(QStringLiteral("比較中..."));
  EXPECT_EQ(painted.Texts.last(), QStringLiteral("比較中..."));
  main->SetLoopMessage(9, 0);
  main->MessagePanel()->SetText(QStringLiteral("処理時間(HH:MM:SS.Ms)：00:00:00.010"));
  EXPECT_EQ(painted.Texts.last(), QStringLiteral("9件処理中...") + hint);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return painted.Texts.last() == QStringLiteral("処理時間(HH:MM:SS.Ms)：00:00:00.010");
  }));
}

TEST_F(MainServices, CurrentFormAndGetDBForm) {
  EXPECT_EQ(main->CurrentForm(), nullptr);
  TTestConnection* back = addConnection("db1", "sales", "alice");
  TTestConnection* other = addConnection("db2", "hr", "bob");
  TTestConnection* twin = addConnection("db1", "sales", "alice");
  const QString text = back->ConnectionText();
  ASSERT_EQ(text, "alice @ sales/db1:5432");
  EXPECT_EQ(main->CurrentForm(), back);  // the first entry was selected when it was added

  main->cmbDBName->setCurrentIndex(2);
  EXPECT_EQ(main->CurrentForm(), twin);
  EXPECT_EQ(main->GetDBForm(text), twin);  // the current one matches
  main->cmbDBName->setCurrentIndex(1);
  EXPECT_EQ(main->GetDBForm(text), back);  // otherwise the back-most
  EXPECT_EQ(main->GetDBForm("ALICE @ sales/db1:5432"), nullptr);
  main->cmbDBName->setCurrentIndex(-1);
  EXPECT_EQ(main->CurrentForm(), nullptr);
  EXPECT_EQ(main->GetDBForm(other->ConnectionText()), other);

  // An entry whose window has gone is no current connection.
  main->cmbDBName->setCurrentIndex(1);
  delete other->parentWidget();
  EXPECT_EQ(main->CurrentForm(), nullptr);
}

TEST_F(MainServices, ActivationSelectsTheOwnersEntryWithoutTheChangeHandler) {
  TTestConnection* a = addConnection("db1", "sales", "alice");
  TTestConnection* b = addConnection("db2", "hr", "bob");
  // The list holds the text in another letter case: the search ignores case.
  main->cmbDBName->setItemText(1, "BOB @ HR/DB2:5432");
  main->cmbDBName->setCurrentIndex(0);
  QPointer<TTestForm> ofA = open("of a", a);
  QPointer<TTestForm> ofB = open("of b", b);
  EXPECT_EQ(ofB->OwnerForm(), b);
  EXPECT_EQ(main->cmbDBName->currentIndex(), 1);
  EXPECT_EQ(current(), ofB);  // the change handler would have brought b to the front
  main->MdiArea()->setActiveSubWindow(ofA->MdiWindow());
  EXPECT_EQ(main->cmbDBName->currentIndex(), 0);
  EXPECT_TRUE(ofA->TaskButton()->isChecked());

  // An owner without an entry leaves no entry selected.
  main->cmbDBName->removeItem(1);
  main->MdiArea()->setActiveSubWindow(ofB->MdiWindow());
  EXPECT_EQ(main->cmbDBName->currentIndex(), -1);

  // The main window as owner: the current connection window, or none.
  main->cmbDBName->setCurrentIndex(0);
  EXPECT_EQ(open("via main")->OwnerForm(), a);
  main->cmbDBName->setCurrentIndex(-1);
  EXPECT_EQ(open("via main, none")->OwnerForm(), nullptr);
  // Another object window as owner: its owner connection.
  EXPECT_EQ(open("via form", ofB)->OwnerForm(), b);
}

// Every command the rules touch, each with a command bound and its window registered, except
// the ones a case leaves out.
class Enabling : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    for (QAction* a : actions()) main->SetCommand(a, [this, a] { triggered << a->objectName(); });
    auto window = [](TfrmObject*) -> TqoForm* { return nullptr; };
    auto show = [](TfrmObject*) {};
    auto editor = [](auto&&...) -> TqoForm* { return nullptr; };
    Neighbours.frmSQL.Create = window;
    Neighbours.frmExecScript.ShowWindow = show;
    Neighbours.frmField.ShowWindow = [](TfrmObject*, const QString&, const QString&) {};
    Neighbours.frmTemplate.ShowWindow = [](const QString&) {};
    Neighbours.frmComp.Create = Neighbours.frmIndexAdviser.Create = window;
    Neighbours.frmSQLCatch.Create = Neighbours.frmSQLCRUD.Create = window;
    for (auto* slot : {&Neighbours.frmUserList, &Neighbours.frmStorage, &Neighbours.frmSession,
                       &Neighbours.frmLock, &Neighbours.frmDB, &Neighbours.frmPerform})
      slot->Create = window;
    Neighbours.frmDBLinkList.Create = window;
    Neighbours.frmExp.ShowWindow = [](TfrmObject*, int, const QString&, const QString&) {};
    Neighbours.frmImp.ShowWindow = show;
    Neighbours.frmLoader.ShowWindow = [](TfrmObject*, const QString&, const QString&) {};
    Neighbours.frmUserCommand.ShowWindow = [] {};
    Neighbours.frmTable.Create = Neighbours.frmView.Create = Neighbours.frmMView.Create = editor;
    Neighbours.frmIndex.Create = Neighbours.frmTrigger.Create = Neighbours.frmRule.Create = editor;
    Neighbours.frmSource.Create = Neighbours.frmAggregate.Create = editor;
    Neighbours.frmSeq.Create = editor;
    Neighbours.frmConst.Create = editor;
    Neighbours.frmSynonym.Create = editor;
  }

  QList<QAction*> newButtons() const {
    return {main->btnNewTable, main->btnNewIndex,   main->btnNewView, main->btnNewFunc,
            main->btnNewType,  main->btnNewTrigger, main->btnNewRule, main->btnNewSeq,
            main->btnNewConst, main->btnNewMView,   main->btnNewAgrg, main->btnNewProc,
            main->btnNewPack,  main->btnNewSynonym};
  }
  QList<QAction*> connectionCommands() const {
    return {main->actDBCommit,    main->actDBRollback,      main->actDBLogoff,
            main->actViewSQL,     main->actViewScript,      main->actViewTemplate,
            main->actViewComp,    main->actViewField,       main->actViewSQLCatch,
            main->actViewSQLCRUD, main->actToolIndexAdviser};
  }
  QList<QAction*> adminCommands() const {
    return {main->actAdminUser,   main->actAdminStorage,  main->actAdminSession,
            main->actAdminLock,   main->actAdminDatabase, main->actAdminPerform,
            main->actAdminExport, main->actAdminImport,   main->actAdminLoad};
  }
  QList<QAction*> actions() const {
    return newButtons() + connectionCommands() + adminCommands() +
           QList<QAction*>{main->actAdminDBLink, main->actToolCommandSetup};
  }
  static QStringList enabled(const QList<QAction*>& list) {
    QStringList names;
    for (QAction* a : list)
      if (a->isEnabled()) names << a->objectName();
    return names;
  }
  static QStringList names(const QList<QAction*>& list) {
    QStringList n;
    for (QAction* a : list) n << a->objectName();
    return n;
  }

  QStringList triggered;
};

TEST_F(Enabling, RulesOfTheConnectionList) {
  // No connection: only the user-command registration.
  main->cmbDBNameChange();
  EXPECT_EQ(enabled(actions()), QStringList{"actToolCommandSetup"});

  TTestConnection* old = addConnection("old", "db", "u", 70400);
  TTestConnection* edb = addConnection("edb", "db", "u", 150000);
  edb->g_bPostgresPlus = true;

  // Entries but none selected: everything but the administration.
  main->cmbDBName->setCurrentIndex(-1);
  main->cmbDBNameChange();
  EXPECT_EQ(enabled(newButtons()), names(newButtons()));
  EXPECT_EQ(enabled(connectionCommands()), names(connectionCommands()));
  EXPECT_TRUE(enabled(adminCommands()).isEmpty());
  EXPECT_FALSE(main->actAdminDBLink->isEnabled());

  // A server older than 8.0: no new type; not EnterpriseDB: no database links.
  main->cmbDBName->setCurrentIndex(0);
  main->cmbDBNameChange();
  EXPECT_EQ(current(), old);  // the chosen connection window comes to the front
  EXPECT_FALSE(main->btnNewType->isEnabled());
  EXPECT_EQ(enabled(newButtons()).size(), newButtons().size() - 1);
  EXPECT_EQ(enabled(adminCommands()), names(adminCommands()));
  EXPECT_FALSE(main->actAdminDBLink->isEnabled());

  // The user's choice in the list runs the rules; a choice made by the program does not.
  main->cmbDBName->setCurrentIndex(1);
  EXPECT_FALSE(main->btnNewType->isEnabled());
  emit main->cmbDBName->activated(1);
  EXPECT_TRUE(main->btnNewType->isEnabled());
  EXPECT_TRUE(main->actAdminDBLink->isEnabled());
  EXPECT_EQ(current(), edb);

  // Enabled commands run what is bound to them.
  main->actViewSQL->trigger();
  EXPECT_EQ(triggered, QStringList{"actViewSQL"});
}

TEST_F(Enabling, CommandsWithoutTheirWindowStayDisabled) {
  // Windows of later subsystems not built into the program: their commands stay off.
  Neighbours.frmSQL.Create = nullptr;
  Neighbours.frmUserList.Create = nullptr;
  Neighbours.frmSource.Create = nullptr;  // functions, types, procedures, packages
  addConnection("db1", "sales", "alice");
  main->cmbDBName->setCurrentIndex(0);
  main->cmbDBNameChange();
  EXPECT_FALSE(main->actViewSQL->isEnabled());
  EXPECT_FALSE(main->actAdminUser->isEnabled());
  for (QAction* a : {main->btnNewFunc, main->btnNewType, main->btnNewProc, main->btnNewPack})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(main->btnNewTable->isEnabled());
  EXPECT_TRUE(main->actAdminSession->isEnabled());
  main->actViewSQL->trigger();
  EXPECT_TRUE(triggered.isEmpty());

  // Registered later, the command comes on with the next run of the rules.
  Neighbours.frmSQL.Create = [](TfrmObject*) -> TqoForm* { return nullptr; };
  main->cmbDBNameChange();
  EXPECT_TRUE(main->actViewSQL->isEnabled());
}

TEST_F(MainServices, CommandsWithoutABoundCommandStayDisabled) {
  Neighbours.frmSQL.Create = [](TfrmObject*) -> TqoForm* { return nullptr; };
  addConnection("db1", "sales", "alice");
  main->cmbDBName->setCurrentIndex(0);
  main->cmbDBNameChange();
  // The object-list commands have nothing bound to them; the window commands have.
  for (QAction* a : {main->actNew, main->actOpen, main->actExec, main->actDelete})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(main->actViewSQL->isEnabled());
  EXPECT_TRUE(main->actDBCommit->isEnabled());
  bool ran = false;
  EXPECT_FALSE(main->CommandAvailable(main->actOpen));
  main->SetCommand(main->actOpen, [&ran] { ran = true; });
  EXPECT_TRUE(main->CommandAvailable(main->actOpen));
  main->actOpen->setEnabled(true);
  main->actOpen->trigger();
  EXPECT_TRUE(ran);
}

TEST_F(MainServices, ActionsNamesImagesAndShortcuts) {
  EXPECT_EQ(main->actViewSQL->text(), "SQL実行(&S)");
  EXPECT_EQ(main->actViewSQL->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(main->actViewField->shortcut(), QKeySequence("Ctrl+T"));
  EXPECT_EQ(main->actViewTemplate->shortcut(), QKeySequence("Ctrl+J"));
  EXPECT_EQ(ImageIndex(main->actAdminPerform), 107);
  EXPECT_EQ(ImageIndex(main->btnNewAgrg), 128);
  EXPECT_EQ(main->btnNewMView->toolTip(), "新規マテリアライズドビュー");
  EXPECT_EQ(main->ShortcutActions.value("ViewSQL"), main->actViewSQL);
  EXPECT_EQ(main->ShortcutActions.value("ToolIndexAdviser"), main->actToolIndexAdviser);
  EXPECT_FALSE(main->ShortcutActions.contains("AdminDBLink"));
  EXPECT_EQ(main->cmbDBName->toolTip(), "現行データベース");
  EXPECT_EQ(main->cmbDBName->width(), 340);
}

}  // namespace
}  // namespace tvxtest
