// The main window's layout under GUI\MAIN: stored at exit, restored at the first paint; the tool
// bars in their control bar, their reset, and the display menu's bar items.
#include "controls/qostsbar.h"
#include "frame_fixture.h"
#include "platform/registry/registry.h"
#include "platform/ui/messagebox.h"
#include "workspace/controlbar.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QtEndian>

namespace tvxtest {
namespace {

const QString kMainKey = SettingsKey + "\\GUI\\MAIN";

QByteArray rectBytes(int left, int top, int right, int bottom) {
  QByteArray bytes(16, '\0');
  const qint32 values[] = {left, top, right, bottom};
  for (int i = 0; i < 4; ++i) qToLittleEndian<qint32>(values[i], bytes.data() + 4 * i);
  return bytes;
}

class MainLayout : public FrameTest {
 protected:
  QList<QToolBar*> bars() const {
    return {main->pnlDB,    main->pnlEdit,  main->pnlTool,
            main->pnlAdmin, main->pnlTool2, main->pnlNewObj};
  }
  QAction* barItem(int tag) const {
    for (QAction* action : main->mnuToolBar->actions())
      if (action->data().toInt() == tag) return action;
    return nullptr;
  }
  // A new main window on the settings as they are now; its first paint restores the layout.
  void restart() {
    main.reset();
    main = std::make_unique<TfrmMain>(QStringList());
    showMainWindow(*main);
  }
  void writeLayout(const std::function<void()>& write) {
    ASSERT_TRUE(AppRegistry->OpenKey(kMainKey, true));
    write();
    AppRegistry->CloseKey();
  }
};

TEST_F(MainLayout, TheFormsOwnLayoutWithoutStoredValues) {
  // Bars by rows: the database and edit bars, the tool and administration bars, the new objects.
  const struct {
    QToolBar* bar;
    QRect rect;
  } defaults[] = {{main->pnlDB, {11, 2, 440, 24}},     {main->pnlEdit, {464, 2, 105, 24}},
                  {main->pnlTool, {11, 30, 72, 24}},   {main->pnlAdmin, {97, 30, 169, 24}},
                  {main->pnlTool2, {279, 30, 99, 24}}, {main->pnlNewObj, {11, 58, 340, 24}}};
  for (const auto& d : defaults) {
    EXPECT_EQ(main->ctlTop->BarRect(d.bar), d.rect) << d.bar->objectName().toStdString();
    EXPECT_TRUE(main->ctlTop->IsBarVisible(d.bar));
    EXPECT_FALSE(main->ctlTop->IsFloating(d.bar));
  }
  EXPECT_EQ(main->ctlTop->height(), 3 * TControlBar::RowHeight);
  EXPECT_FALSE(AppRegistry->KeyExists(kMainKey));
  // Nothing stored: the window takes the screen's work area.
  EXPECT_TRUE(main->isMaximized());
  EXPECT_EQ(main->normalGeometry(), main->screen()->availableGeometry());
}

TEST_F(MainLayout, StoredAtExitAndRestoredAtTheFirstPaint) {
  main->showNormal();
  main->move(40, 30);
  main->resize(900, 700);
  main->mnuStsbar->trigger();
  barItem(2)->trigger();  // the edit bar hidden
  main->ctlTop->FloatBar(main->pnlAdmin, QRect(300, 200, 146, 24));
  main->ctlTop->DockBar(main->pnlTool2, QRect(200, 58, 99, 24));
  main->ctlTop->FloatBar(main->pnlTool, QRect(500, 400, 72, 24));
  main->ctlTop->SetBarVisible(main->pnlTool, false);
  QMap<QString, QRect> rects;
  for (QToolBar* bar : bars()) rects[bar->objectName()] = main->ctlTop->BarRect(bar);
  // The administration bar floats where it was put; the second tool bar follows the new-object
  // bar in its row instead of covering it.
  EXPECT_EQ(rects["pnlAdmin"], QRect(300, 200, 146, 24));
  EXPECT_EQ(rects["pnlTool2"].topLeft(), QPoint(364, 30));

  EXPECT_TRUE(main->close());
  ASSERT_TRUE(AppRegistry->OpenKey(kMainKey, false));
  EXPECT_EQ(AppRegistry->ReadInteger("WindowState"), 0);
  EXPECT_EQ(AppRegistry->ReadInteger("Left"), 40);
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 900);
  EXPECT_FALSE(AppRegistry->ReadBool("StatusBar"));
  EXPECT_TRUE(AppRegistry->ReadBool("TaskBar"));
  EXPECT_EQ(AppRegistry->ReadBinaryData("pnlDBRect"), rectBytes(11, 2, 451, 26));
  EXPECT_TRUE(AppRegistry->ReadBool("pnlAdminFloat"));
  EXPECT_FALSE(AppRegistry->ReadBool("pnlEditVisible"));
  AppRegistry->CloseKey();

  restart();
  EXPECT_EQ(main->pos(), QPoint(40, 30));
  EXPECT_EQ(main->size(), QSize(900, 700));
  EXPECT_TRUE(main->stsMain->isHidden());
  EXPECT_FALSE(main->scrTask->isHidden());
  for (QToolBar* bar : bars()) {
    SCOPED_TRACE(bar->objectName().toStdString());
    EXPECT_EQ(main->ctlTop->BarRect(bar), rects[bar->objectName()]);
    const bool floating = bar == main->pnlAdmin || bar == main->pnlTool;
    EXPECT_EQ(main->ctlTop->IsFloating(bar), floating);
    EXPECT_EQ(main->ctlTop->IsBarVisible(bar), bar != main->pnlEdit && bar != main->pnlTool);
  }
  EXPECT_TRUE(main->pnlAdmin->window()->isVisible());
  EXPECT_EQ(main->pnlAdmin->window()->windowTitle(), "管理");
  // The display menu shows what was restored.
  EXPECT_FALSE(barItem(2)->isChecked());
  EXPECT_TRUE(barItem(4)->isChecked());
  EXPECT_FALSE(main->mnuStsbar->isChecked());
}

TEST_F(MainLayout, WorkSpacePanelAtItsEdgeWithItsSizeAndStyle) {
  // The window's own layout: at the bottom, small icons.
  EXPECT_EQ(main->WorkSpaceAlign(), 2);
  EXPECT_EQ(main->WorkSpaceStyle(), 1);
  EXPECT_FALSE(main->pnlWorkSpace->isHidden());

  // A size beyond half the client area is cut to half of it.
  main->showNormal();
  writeLayout([] {
    AppRegistry->WriteInteger("Width", 1000);
    AppRegistry->WriteInteger("Height", 700);
    AppRegistry->WriteInteger("WorkSpaceAlign", 3);
    AppRegistry->WriteInteger("WorkSpaceStyle", 3);
    AppRegistry->WriteInteger("WorkSpaceSize", 10000);
  });
  restart();
  QTest::qWait(20);
  EXPECT_EQ(main->WorkSpaceAlign(), 3);
  EXPECT_EQ(main->WorkSpaceStyle(), 3);
  EXPECT_EQ(main->pnlWorkSpace->width(), 500);
  EXPECT_EQ(main->pnlWorkSpace->mapTo(main.get(), QPoint(0, 0)).x(), 0);

  // Hidden and shown again from the display menu: back at its edge with its size; stored at
  // exit as it is.
  main->mnuWorkSpace->trigger();
  EXPECT_TRUE(main->pnlWorkSpace->isHidden());
  emit main->mnuDisplay->aboutToShow();
  EXPECT_FALSE(main->mnuWorkSpace->isChecked());
  main->mnuWorkSpace->trigger();
  QTest::qWait(20);
  EXPECT_FALSE(main->pnlWorkSpace->isHidden());
  EXPECT_EQ(main->pnlWorkSpace->width(), 500);
  main->SetWorkSpaceAlign(1);
  main->mnuWorkSpace->trigger();  // hidden at exit
  EXPECT_TRUE(main->close());
  restart();
  EXPECT_TRUE(main->pnlWorkSpace->isHidden());
  EXPECT_EQ(main->WorkSpaceAlign(), 1);
  ASSERT_TRUE(AppRegistry->OpenKey(kMainKey, false));
  EXPECT_FALSE(AppRegistry->ReadBool("WorkSpace"));
  EXPECT_EQ(AppRegistry->ReadInteger("WorkSpaceStyle"), 3);
  AppRegistry->CloseKey();
}

TEST_F(MainLayout, StoredWindowStates) {
  writeLayout([] {
    AppRegistry->WriteInteger("WindowState", 1);
    AppRegistry->WriteInteger("Left", 50);
    AppRegistry->WriteInteger("Top", 60);
    AppRegistry->WriteInteger("Width", 800);
    AppRegistry->WriteInteger("Height", 600);
  });
  restart();
  // Stored minimized: a normal window with the stored bounds.
  EXPECT_FALSE(main->isMinimized());
  EXPECT_EQ(main->pos(), QPoint(50, 60));
  EXPECT_EQ(main->size(), QSize(800, 600));

  writeLayout([] { AppRegistry->WriteInteger("WindowState", 2); });
  restart();
  EXPECT_TRUE(main->isMaximized());
}

TEST_F(MainLayout, AnUnreadableBarRectangleEndsTheRestoreButNotTheFirstPaint) {
  writeLayout([] {
    AppRegistry->WriteBool("StatusBar", false);
    AppRegistry->WriteBinaryData("pnlDBRect", rectBytes(11, 30, 451, 54).left(8));
    AppRegistry->WriteBinaryData("pnlEditRect", QByteArray(17, '\0'));
    AppRegistry->WriteBool("pnlToolVisible", false);
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  restart();  // the log-on dialog still opens (and is dismissed)
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "'pnlEditRect' のデータを取得できません。");
  // What came before the bad value was restored, nothing after it. Fewer bytes than a
  // rectangle move the bar's left and top only.
  EXPECT_TRUE(main->stsMain->isHidden());
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlDB), QRect(11, 30, 440, 24));
  EXPECT_TRUE(main->ctlTop->IsBarVisible(main->pnlTool));
}

TEST_F(MainLayout, ResettingTheBarsAsksAndTakesTheWidthsOfTheServer) {
  main->ctlTop->FloatBar(main->pnlAdmin, QRect(300, 200, 169, 24));
  main->ctlTop->SetBarVisible(main->pnlEdit, false);
  main->ctlTop->DockBar(main->pnlNewObj, QRect(500, 2, 340, 24));
  QAction* reset = barItem(6);
  ASSERT_NE(reset, nullptr);
  EXPECT_FALSE(reset->isCheckable());

  ScriptedPrompts prompts;
  prompts.answer(IDNO);
  reset->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "ツールバーの位置を初期化します。よろしいですか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONINFORMATION);
  EXPECT_TRUE(main->ctlTop->IsFloating(main->pnlAdmin));
  EXPECT_FALSE(main->ctlTop->IsBarVisible(main->pnlEdit));

  prompts.answer(IDYES);
  reset->trigger();
  const struct {
    QToolBar* bar;
    QRect rect;
  } plain[] = {{main->pnlDB, {11, 2, 440, 24}},     {main->pnlEdit, {464, 2, 105, 24}},
               {main->pnlTool, {11, 30, 72, 24}},   {main->pnlAdmin, {96, 30, 146, 24}},
               {main->pnlTool2, {255, 30, 99, 24}}, {main->pnlNewObj, {11, 58, 266, 24}}};
  for (const auto& p : plain) {
    EXPECT_EQ(main->ctlTop->BarRect(p.bar), p.rect) << p.bar->objectName().toStdString();
    EXPECT_TRUE(main->ctlTop->IsBarVisible(p.bar));
    EXPECT_FALSE(main->ctlTop->IsFloating(p.bar));
  }

  // An EnterpriseDB server shows more administration and new-object buttons.
  TTestConnection* edb = addConnection("edb", "db", "u");
  edb->g_bPostgresPlus = true;
  main->cmbDBName->setCurrentIndex(0);
  main->ResetToolBars();
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlAdmin), QRect(96, 30, 170, 24));
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlNewObj), QRect(11, 58, 362, 24));
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlTool2).left(), 279);  // after the wider bar
}

TEST_F(MainLayout, BarsTaskBarAndStatusBarShownAndHiddenFromTheDisplayMenu) {
  // Rows without a visible bar take no room.
  for (int tag : {3, 4, 7}) barItem(tag)->trigger();
  EXPECT_EQ(main->ctlTop->RowCount(), 2);
  EXPECT_EQ(main->ctlTop->height(), 2 * TControlBar::RowHeight);
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlNewObj).top(), 30);
  emit main->mnuToolBar->aboutToShow();
  EXPECT_FALSE(barItem(3)->isChecked());
  EXPECT_TRUE(barItem(5)->isChecked());
  barItem(4)->trigger();
  EXPECT_TRUE(main->ctlTop->IsBarVisible(main->pnlAdmin));
  EXPECT_EQ(main->ctlTop->BarRect(main->pnlNewObj).top(), 58);

  // Status bar off, task bar off and on: the task bar sits at the bottom.
  main->mnuStsbar->trigger();
  main->mnuTaskBar->trigger();
  EXPECT_TRUE(main->scrTask->isHidden());
  main->mnuTaskBar->trigger();
  EXPECT_FALSE(main->scrTask->isHidden());
  EXPECT_TRUE(main->mnuTaskBar->isChecked());
  QTest::qWait(0);
  EXPECT_EQ(main->scrTask->mapTo(main.get(), QPoint(0, main->scrTask->height())).y(),
            main->height());
  main->mnuStsbar->trigger();
  QTest::qWait(0);
  EXPECT_EQ(main->stsMain->geometry().bottom(), main->height() - 1);
  EXPECT_EQ(main->scrTask->mapTo(main.get(), QPoint(0, main->scrTask->height())).y(),
            main->stsMain->y());

  // A right-button release on the bar area opens "ツールバー" there.
  QTest::mouseClick(main->ctlTop, Qt::RightButton, {}, QPoint(main->ctlTop->width() - 5, 5));
  EXPECT_TRUE(main->mnuToolBar->isVisible());
  main->mnuToolBar->hide();
}

TEST_F(MainLayout, BarsAreDraggedByTheirGripsBetweenRowsOutAndBack) {
  QToolBar* bar = main->pnlTool2;
  QWidget* band = bar->parentWidget();
  const QPoint grip(3, 10);
  auto dragTo = [&](const QPoint& global) {
    QTest::mousePress(band, Qt::LeftButton, {}, grip);
    QTest::mouseMove(band, band->mapFromGlobal(global));
    QTest::mouseRelease(band, Qt::LeftButton, {}, band->mapFromGlobal(global));
  };
  // Onto the first row, right of the edit bar.
  dragTo(main->ctlTop->mapToGlobal(QPoint(620, 5)));
  EXPECT_FALSE(main->ctlTop->IsFloating(bar));
  EXPECT_EQ(main->ctlTop->BarRect(bar), QRect(620 - 3 + TControlBand::GripWidth, 2, 99, 24));
  // Well below the bar area: it floats there.
  const QPoint away = main->ctlTop->mapToGlobal(QPoint(300, 300));
  dragTo(away);
  EXPECT_TRUE(main->ctlTop->IsFloating(bar));
  EXPECT_EQ(main->ctlTop->BarRect(bar).topLeft(), away - grip);
  // A double click on its grip docks it where it was.
  QTest::mouseDClick(band, Qt::LeftButton, {}, grip);
  EXPECT_FALSE(main->ctlTop->IsFloating(bar));
  EXPECT_EQ(main->ctlTop->BarRect(bar).top(), 2);
  // Closing a floating bar's window hides the bar.
  main->ctlTop->FloatBar(bar, QRect(away, QSize(99, 24)));
  band->close();
  EXPECT_FALSE(main->ctlTop->IsBarVisible(bar));
}

}  // namespace
}  // namespace tvxtest
