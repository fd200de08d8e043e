// The shortcut page of the options dialog: the tree of the main window's actions, the keys it
// takes and refuses, duplicates, OK against Cancel and the way through the settings section.
#include "admin/foption.h"
#include "controls/qocomctrls.h"
#include "platform/ui/messagebox.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_editorsettings.h"
#include "workspace/frame_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>

namespace tvxtest {
namespace {

// Adds to the frame fixture the helpers that drive the open dialog. A test works on the tree
// inside the callback it passes to show, because the modal dialog holds up ShowWindow until it is
// closed, and looks at the actions of main afterwards, when OK or Cancel has taken effect.
class ShortcutPage : public FrameTest {
 protected:
  void SetUp() override { FrameTest::SetUp(); }

  // The callback has to be registered before ShowWindow, which returns only once the dialog is
  // closed, so act must end with a click on OK or Cancel. The answer is true after OK and false
  // after Cancel.
  static bool show(std::function<void(TfrmOption*)> act) {
    whenModal([act](QWidget* dialog) { act(static_cast<TfrmOption*>(dialog)); });
    return TfrmOption::ShowWindow();
  }

  // The name is also the one the settings section stores the shortcut under, so "DBCommit" serves
  // both here and as the registry value.
  QAction* action(const char* valueName) const {
    return main->ShortcutActions.value(QString::fromLatin1(valueName));
  }

  // The node of an action, selected.
  static TqoTreeNode* select(TfrmOption* f, const QAction* action) {
    // Nodes are matched by the action they stand for, not by caption. The selection matters
    // because a typed key goes to the selected node.
    for (TqoTreeNode* node : f->lstShortCut->Nodes())
      if (TfrmOption::NodeAction(node) == action) {
        f->lstShortCut->SetSelected(node);
        return node;
      }
    // A function that returns a value cannot use the fatal ASSERT macros, so the failure is
    // recorded and null returned.
    ADD_FAILURE() << "no node for " << action->objectName().toStdString();
    return nullptr;
  }

  // The shortcut text is the first sub-item. A null node gives "?", which matches no expected
  // text, so a missing node fails the comparison instead of crashing it.
  static QString shown(const TqoTreeNode* node) { return node ? node->SubItems().value(0) : "?"; }
};

TEST_F(ShortcutPage, TreeListsTheMainWindowsActionsByMenuWithTheirShortcuts) {
  EXPECT_FALSE(show([this](TfrmOption* f) {
    QStringList groups;
    for (int i = 0; i < f->lstShortCut->topLevelItemCount(); ++i)
      groups << f->lstShortCut->topLevelItem(i)->text(0);
    EXPECT_EQ(groups, QStringList({"ファイルメニュー", "編集メニュー", "オブジェクトリストメニュー",
                                   "表示メニュー", "管理メニュー", "ツールメニュー"}));
    // Each node shows its action's caption and shortcut text, in the menu's order.
    auto* view = static_cast<TqoTreeNode*>(f->lstShortCut->topLevelItem(3));
    // Item 3 is the fourth group, 表示メニュー. Its captions are gathered in tree order, so one
    // comparison covers both their order and their completeness.
    QStringList captions;
    for (int i = 0; i < view->Count(); ++i) {
      const TqoTreeNode* node = view->Item(i);
      const QAction* a = TfrmOption::NodeAction(node);
      ASSERT_NE(a, nullptr);
      captions << node->Text();
      EXPECT_EQ(shown(node), ShortCutToText(a->shortcut())) << node->Text().toStdString();
    }
    // The captions read without their accelerator marks.
    EXPECT_EQ(captions, QStringList({ShortCutCaption(action("ViewSQL")->text()),
                                     ShortCutCaption(action("ViewScript")->text()),
                                     ShortCutCaption(action("ViewField")->text()),
                                     ShortCutCaption(action("ViewTemplate")->text())}));
    for (const TqoTreeNode* node : f->lstShortCut->Nodes()) {
      EXPECT_FALSE(node->Text().contains("(&")) << node->Text().toStdString();
    }
    // The dialog opens on another page, so this one is brought forward before the picture is
    // taken. The picture is only for looking at: the result of save is not checked.
    f->pagOption->setCurrentWidget(f->tabKey);
    f->grab().save("/tmp/option_shortcuts.png");
    EXPECT_EQ(shown(select(f, action("ViewSQL"))), "Ctrl+S");
    // Nodes with children are the menu groups, which must start out expanded.
    for (const TqoTreeNode* node : f->lstShortCut->Nodes())
      if (node->Count() > 0) {
        EXPECT_TRUE(node->isExpanded()) << node->Text().toStdString();
      }
    f->btnCancel->click();
  }));
}

TEST(ShortcutCaptions, AcceleratorMarksAreLeftOut) {
  // An accelerator in parentheses goes together with them, while a "..." after it stays. A bare
  // "&" is dropped, and "&&" stands for one real "&".
  const struct {
    const char* caption;
    const char* shown;
  } cases[] = {{"コピー(&C)", "コピー"},
               {"SQLリファレンス(&R)...", "SQLリファレンス..."},
               {"&Open", "Open"},
               {"Save && Close(&S)", "Save & Close"},
               {"名前の変更", "名前の変更"}};
  for (const auto& c : cases) EXPECT_EQ(ShortCutCaption(c.caption), c.shown) << c.caption;
}

TEST_F(ShortcutPage, KeysAssignOrAreIgnoredAsThePageAllows) {
  struct TKey {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* after;  // the node's text afterwards
  };
  // The rows form one sequence on a single node, so their order matters: a refused key is expected
  // to leave the text of the row before it. F11, for example, keeps the "F5" just assigned, and
  // Space at the end clears the text.
  const TKey keys[] = {
      {Qt::Key_Q, Qt::ControlModifier, "Ctrl+Q"},
      {Qt::Key_S, Qt::NoModifier, "Ctrl+Q"},  // a letter alone changes nothing
      {Qt::Key_7, Qt::NoModifier, "Ctrl+Q"},  // nor a digit
      {Qt::Key_F5, Qt::NoModifier, "F5"},
      {Qt::Key_F11, Qt::NoModifier, "F5"},
      {Qt::Key_F12, Qt::ControlModifier, "F5"},
      {Qt::Key_Insert, Qt::ControlModifier, "F5"},
      {Qt::Key_Backspace, Qt::NoModifier, "F5"},
      {Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, "F5"},  // the numeric keypad
      {Qt::Key_Delete, Qt::ShiftModifier, "Shift+Del"},
      {Qt::Key_Exclam, Qt::ShiftModifier, "Shift+1"},  // the key "!" is typed on
      {Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+-"},
      {Qt::Key_Slash, Qt::ControlModifier, "Ctrl+Alt+-"},
      {Qt::Key_BracketLeft, Qt::NoModifier, "["},
      {Qt::Key_Space, Qt::NoModifier, ""},
  };
  EXPECT_FALSE(show([&](TfrmOption* f) {
    f->pagOption->setCurrentWidget(f->tabKey);
    TqoTreeNode* node = select(f, action("DBCommit"));
    ASSERT_NE(node, nullptr);
    for (const TKey& k : keys) {
      QTest::keyClick(f->lstShortCut, k.key, k.mods);
      EXPECT_EQ(shown(node), QString::fromUtf8(k.after))
          << QKeySequence(k.key | k.mods).toString().toStdString();
    }
    // The selection stayed on the node: typing searched nothing.
    EXPECT_EQ(f->lstShortCut->Selected(), node);
    f->btnCancel->click();
  }));
}

TEST_F(ShortcutPage, ADuplicateIsRefusedAndTheHolderKeepsIt) {
  ScriptedPrompts prompts;
  // One answer is enough for the whole test, because only the first Ctrl+S may bring up a message.
  prompts.answer(IDOK);
  EXPECT_FALSE(show([&](TfrmOption* f) {
    TqoTreeNode* commit = select(f, action("DBCommit"));
    QTest::keyClick(f->lstShortCut, Qt::Key_S, Qt::ControlModifier);
    // ViewSQL holds Ctrl+S, so DBCommit keeps its empty text.
    EXPECT_EQ(shown(commit), "");
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "同じショートカットが既に存在しています。");
    EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
    // The holder itself may take it again.
    TqoTreeNode* sql = select(f, action("ViewSQL"));
    QTest::keyClick(f->lstShortCut, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shown(sql), "Ctrl+S");
    // A group node takes nothing, not even Space.
    auto* group = static_cast<TqoTreeNode*>(f->lstShortCut->topLevelItem(0));
    f->lstShortCut->SetSelected(group);
    QTest::keyClick(f->lstShortCut, Qt::Key_Space);
    QTest::keyClick(f->lstShortCut, Qt::Key_F5);
    EXPECT_EQ(shown(group), "");
    f->btnCancel->click();
  }));
  // Still one: neither the holder taking its own key again nor the keys on the group node asked
  // anything.
  EXPECT_EQ(prompts.count(), 1);
}

TEST_F(ShortcutPage, F1IsAssignedWhileTheTreeHasTheFocusAndHelpComesBackAfterwards) {
  EXPECT_FALSE(show([&](TfrmOption* f) {
    f->pagOption->setCurrentWidget(f->tabKey);
    // A widget has the focus only in the active window, and activation arrives through events,
    // hence the wait below before F1 is typed.
    f->activateWindow();
    f->lstShortCut->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->lstShortCut->hasFocus(); }, 10000));
    TqoTreeNode* node = select(f, action("ViewField"));
    // Help would open its page, or say it has none: neither may happen here.
    QTest::keyClick(f->lstShortCut, Qt::Key_F1);
    EXPECT_EQ(shown(node), "F1");
    // Moving the focus off the tree is the step under test: F1 belongs to the tree only while it
    // is focused.
    f->btnCancel->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->lstShortCut->hasFocus(); }, 10000));
    f->btnCancel->click();
  }));
  // The main window's help handles F1 again: the help of a window without a page says so.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QWidget* focus = main->cmbDBName;
  SetHelpContext(focus, 999999);
  QTest::keyClick(focus, Qt::Key_F1);
  // The one message shows that F1 got through to the help.
  EXPECT_EQ(prompts.count(), 1);
}

TEST_F(ShortcutPage, OkSetsTheActionsAndTheSettingsKeepThem) {
  // Kept to show that OK leaves an action alone whose node was not edited.
  const QKeySequence fieldBefore = action("ViewField")->shortcut();
  ASSERT_TRUE(show([&](TfrmOption* f) {
    select(f, action("DBCommit"));
    QTest::keyClick(f->lstShortCut, Qt::Key_Q, Qt::ControlModifier);
    select(f, action("ViewSQL"));
    // ViewSQL gives up Ctrl+S only on the page, since its action changes no earlier than OK. The
    // duplicate check therefore has to go by the texts in the tree for DBRollback to take the key
    // in the same session.
    QTest::keyClick(f->lstShortCut, Qt::Key_Space);
    select(f, action("DBRollback"));
    QTest::keyClick(f->lstShortCut, Qt::Key_S, Qt::ControlModifier);  // free now
    f->btnOk->click();
  }));
  EXPECT_EQ(action("DBCommit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_TRUE(action("ViewSQL")->shortcut().isEmpty());
  EXPECT_EQ(action("DBRollback")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(action("ViewField")->shortcut(), fieldBefore);

  // The exit writes them; the next start reads them back.
  SaveSettings(main->prpEditor, main->ShortcutActions);
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\SHORTCUT", false));
  EXPECT_EQ(AppRegistry->ReadString("DBCommit"), "Ctrl+Q");
  EXPECT_EQ(AppRegistry->ReadString("DBRollback"), "Ctrl+S");
  AppRegistry->CloseKey();
  // Both are cleared first, so that the shortcuts found below can only have come from
  // LoadSettings.
  action("DBCommit")->setShortcut(QKeySequence());
  action("DBRollback")->setShortcut(QKeySequence());
  TEditorProp prop;
  LoadSettings(prop, main->ShortcutActions);
  EXPECT_EQ(action("DBCommit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(action("DBRollback")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

TEST_F(ShortcutPage, CancelLeavesTheActionsAsTheyWere) {
  EXPECT_FALSE(show([&](TfrmOption* f) {
    select(f, action("ViewSQL"));
    QTest::keyClick(f->lstShortCut, Qt::Key_Space);
    select(f, action("DBCommit"));
    QTest::keyClick(f->lstShortCut, Qt::Key_F6);
    f->btnCancel->click();
  }));
  // ViewSQL starts with Ctrl+S and DBCommit with nothing, so these values differ from what was
  // entered on the page.
  EXPECT_EQ(action("ViewSQL")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_TRUE(action("DBCommit")->shortcut().isEmpty());
}

}  // namespace
}  // namespace tvxtest
