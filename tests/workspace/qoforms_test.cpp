// The object window base class: close question, per-window TOAST flag, task button, window
// messages, page keys, display settings and the exit with object windows.
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frame_fixture.h"
#include "platform/ui/icons.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "services/qosub_tooloptions.h"
#include "support/markupnames.h"
#include "support/prompts.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tvxtest {
namespace {

using CompileResult = TTestForm::CompileResult;

using ObjectWindow = FrameTest;

TEST_F(ObjectWindow, CloseQuestionAnswers) {
  const QString question = "情報が変更されています。コンパイルしますか？";
  const struct {
    const char* name;
    bool modified;
    int answer;  // 0: no question expected
    CompileResult compile;
    bool closes;
    QStringList calls;  // after the load at creation
  } cases[] = {
      {"unmodified", false, 0, CompileResult::Clears, true, {"SaveWindowSettings"}},
      {"yes compiles", true, IDYES, CompileResult::Clears, true, {"Compile", "SaveWindowSettings"}},
      {"yes, still modified", true, IDYES, CompileResult::LeavesModified, false, {"Compile"}},
      {"yes, compile fails", true, IDYES, CompileResult::Fails, false, {"Compile"}},
      {"no discards", true, IDNO, CompileResult::Clears, true, {"SaveWindowSettings"}},
      {"cancel keeps", true, IDCANCEL, CompileResult::Clears, false, {}},
      {"closed without an answer", true, 0 /* dialog closed */, CompileResult::Clears, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TTestForm> form = open(c.name);
    form->SetModified(c.modified);
    form->compileResult = c.compile;
    form->calls.clear();
    const bool asks = c.modified;
    ScriptedPrompts prompts;
    if (asks) prompts.answer(c.answer);
    if (c.compile == CompileResult::Fails) prompts.answer(IDOK);  // the error is shown

    form->Close();
    settle();

    ASSERT_EQ(prompts.count(), (asks ? 1 : 0) + (c.compile == CompileResult::Fails ? 1 : 0));
    if (asks) {
      EXPECT_EQ(prompts.asked()[0].Text, question);
      EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    }
    if (c.compile == CompileResult::Fails && asks) {
      EXPECT_EQ(prompts.asked()[1].Text, "コンパイルできません");
    }
    EXPECT_EQ(form.isNull(), c.closes);
    if (!form) continue;
    EXPECT_EQ(form->calls, c.calls);
    EXPECT_TRUE(form->isVisible());
    form->SetModified(false);
    form->Close();
    settle();
    EXPECT_TRUE(form.isNull());
  }
}

TEST_F(ObjectWindow, ToastFlagSkipsTheQuestionOfItsOwnWindowOnly) {
  QPointer<TTestForm> toast = open("toast");
  QPointer<TTestForm> other = open("other");
  toast->SetToastReadOnly(true);
  toast->SetModified(true);
  other->SetModified(true);

  // The other window, still modified, is asked while the TOAST window is open.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL);
    other->Close();
    settle();
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_FALSE(other.isNull());
  }
  // The TOAST window itself closes without a question.
  {
    ScriptedPrompts prompts;
    toast->Close();
    settle();
    EXPECT_EQ(prompts.count(), 0);
    EXPECT_TRUE(toast.isNull());
  }
  EXPECT_FALSE(other.isNull());
  other->SetModified(false);
}

TEST_F(ObjectWindow, ClosingDestroysTheWindowAndItsTaskButton) {
  QPointer<TTestForm> form = open("one");
  QPointer<TTaskButton> button = form->TaskButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(main->tolTask->Buttons(), QList<TTaskButton*>{button.data()});
  ScriptedPrompts prompts;
  main->mnuCloseWindowClick();  // the pop-up's "閉じる" closes the active window
  settle();
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(button.isNull());
  EXPECT_TRUE(main->tolTask->Buttons().isEmpty());
  EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty());

  // A window freed directly (as its connection window frees it) leaves no empty frame behind.
  QPointer<TTestForm> freed = open("freed");
  QPointer<QMdiSubWindow> sub = freed->MdiWindow();
  delete freed.data();
  settle();
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(main->tolTask->Buttons().isEmpty());
}

TEST_F(ObjectWindow, TaskButtonsCaptionsOrderAndActivation) {
  TTestForm* a = open("abcdefghijkl");             // 12 characters: whole
  TTestForm* b = open("テーブル定義 - public.t");  // longer: 12 and "…"
  TTestForm* c = open("c");
  const QList<TTaskButton*> buttons = main->tolTask->Buttons();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->Window(), a);
  EXPECT_EQ(buttons[1]->Window(), b);
  EXPECT_EQ(buttons[2]->Window(), c);
  EXPECT_EQ(a->TaskCaption(), "abcdefghijkl");
  EXPECT_EQ(b->TaskCaption(), "テーブル定義 - pub…");
  EXPECT_EQ(ShownToolTip(buttons[1]), "テーブル定義 - public.t");
  EXPECT_EQ(buttons[1]->width(), TTaskButton::ButtonWidth);

  // The hint follows the caption, the button's caption does not.
  b->setWindowTitle("new caption");
  EXPECT_EQ(ShownToolTip(buttons[1]), "new caption");
  EXPECT_EQ(b->TaskCaption(), "テーブル定義 - pub…");
  // A character of two UTF-16 units counts as one character and is never cut in half.
  const QString yoshi = QString::fromUtf8("\xF0\xA0\xAE\xB7");  // 𠮷
  const struct {
    QString caption, shown;
  } wide[] = {
      {"abcdefghijk" + yoshi, "abcdefghijk" + yoshi},
      {"abcdefghijk" + yoshi + "x", "abcdefghijk" + yoshi + QChar(0x2026)},
      {yoshi.repeated(13), yoshi.repeated(12) + QChar(0x2026)},
  };
  for (const auto& w : wide) {
    c->SetTaskCaption(w.caption);
    EXPECT_EQ(c->TaskCaption(), w.shown);
  }
  c->SetTaskCaption("c");

  // The last one opened is active and its button pressed; one button at a time.
  EXPECT_EQ(current(), c);
  EXPECT_TRUE(buttons[2]->isChecked());
  // Pressing a button activates its window.
  buttons[0]->click();
  EXPECT_EQ(current(), a);
  EXPECT_TRUE(buttons[0]->isChecked());
  EXPECT_FALSE(buttons[2]->isChecked());
  // Activating a window presses its button.
  main->MdiArea()->setActiveSubWindow(b->MdiWindow());
  EXPECT_TRUE(buttons[1]->isChecked());
  EXPECT_FALSE(buttons[0]->isChecked());

  // The pop-up first activates the window of the button under the pointer; "閉じる" then
  // closes that window.
  main->popTaskPopup(buttons[2]->geometry().center());
  EXPECT_EQ(current(), c);
  // Outside any button nothing changes.
  main->popTaskPopup(QPoint(-5, -5));
  EXPECT_EQ(current(), c);
  QPointer<TTestForm> closed = c;
  main->mnuCloseWindow->trigger();
  settle();
  EXPECT_TRUE(closed.isNull());
  EXPECT_EQ(main->tolTask->Buttons().size(), 2);
}

// Window settings are read before the window enters the area: the size a window gives itself
// there is the size it shows with, and the one it reads back when it closes.
TEST_F(ObjectWindow, SizeSetBeforeShowIsKept) {
  auto* form = new TTestForm(main.get(), "sized");
  form->InitForm();
  form->resize(420, 260);
  form->Show();
  QTest::qWait(10);
  EXPECT_EQ(form->size(), QSize(420, 260));
  form->MdiWindow()->resize(form->MdiWindow()->size() + QSize(30, 20));
  EXPECT_EQ(form->size(), QSize(450, 280));
}

// A designed or stored size smaller than the contents need grows to them, no further than the
// work area.
TEST_F(ObjectWindow, ASizeTooSmallForTheContentsGrowsToThem) {
  main->showNormal();
  main->resize(1300, 1000);
  QApplication::processEvents();
  auto* form = new TTestForm(main.get(), "crowded");
  auto* column = new QVBoxLayout(form);
  auto* wide = new QLineEdit(form);
  wide->setMinimumSize(700, 300);
  column->addWidget(wide);
  form->InitForm();
  form->resize(300, 200);
  form->Show();
  EXPECT_GE(form->width(), 700);
  EXPECT_GE(form->height(), 300);
  EXPECT_EQ(wide->size(), wide->minimumSize().expandedTo(wide->size()));

  // Contents larger than the work area: the window fills the area and no more.
  auto* huge = new TTestForm(main.get(), "huge");
  auto* layout = new QVBoxLayout(huge);
  auto* big = new QLineEdit(huge);
  big->setMinimumSize(5000, 4000);
  layout->addWidget(big);
  huge->InitForm();
  huge->resize(300, 200);
  huge->Show();
  const QSize area = main->MdiArea()->viewport()->size();
  EXPECT_LE(huge->MdiWindow()->width(), area.width());
  EXPECT_LE(huge->MdiWindow()->height(), area.height());

  // A tool bar would fold what does not fit behind its extension button: the window is as
  // wide as the bar needs to show every command and the panel at its end.
  auto* commands = new TTestForm(main.get(), "commands");
  auto* rows = new QVBoxLayout(commands);
  auto* bar = new QToolBar(commands);
  for (int i = 0; i < 6; ++i) bar->addAction(QStringLiteral("コマンド %1").arg(i));
  auto* panel = new QLineEdit(bar);
  panel->setMinimumWidth(320);
  QAction* end = bar->addWidget(panel);
  rows->addWidget(bar);
  rows->addWidget(new QLineEdit(commands));
  commands->InitForm();
  commands->resize(300, 200);
  commands->Show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->widgetForAction(end)->isVisible(); }));
  EXPECT_GE(bar->width(), bar->sizeHint().width());

  // The area placed each window by the size it had before it grew: every one still lies
  // wholly inside the area.
  const QRect inside(QPoint(0, 0), main->MdiArea()->viewport()->size());
  for (TTestForm* grown : {form, huge, commands})
    EXPECT_TRUE(inside.contains(grown->MdiWindow()->geometry()))
        << grown->windowTitle().toStdString() << " at " << grown->MdiWindow()->x() << ","
        << grown->MdiWindow()->y();
}

TEST_F(ObjectWindow, ImageIsNewAndWindowMessages) {
  TTestForm* form = open("x");
  form->SetObjType(45);
  EXPECT_EQ(form->ObjType(), 45);
  const QImage expected = main->imgMain->Icon(45).pixmap(16, 16).toImage();
  EXPECT_EQ(form->TaskButton()->icon().pixmap(16, 16).toImage(), expected);
  EXPECT_EQ(form->windowIcon().pixmap(16, 16).toImage(), expected);

  form->calls.clear();
  form->SetIsNew(false);  // unchanged, still announced
  form->SetIsNew(true);
  EXPECT_TRUE(form->IsNew());
  SendMessage(form, WM_DBCHANGE);
  SendMessage(form, WM_RELOAD);
  SendMessage(form, WM_CODEASSIST, 120, 48);
  EXPECT_EQ(form->calls, (QStringList{"ChangedIsNew", "ChangedIsNew", "DBChange", "Reload",
                                      "WMCodeAssist 120,48"}));
}

TEST_F(ObjectWindow, SchemaPrefix) {
  AppOption.UseLowerName = false;
  TTestForm form(main.get(), "prefix");
  // The window keeps the name case it was created with.
  AppOption.UseLowerName = true;
  const struct {
    TSourceMode mode;
    int owner;  // script option: 0 always, 1 other schemas only, 2 never
    const char* schema;
    const char* defaultSchema;
    const char* prefix;
  } cases[] = {
      {smShow, 2, "sales", "sales", "sales."},  // shown windows ignore the option
      {smShow, 0, "Sales", "sales", "\"Sales\"."},
      {smShow, 0, "  ", "sales", ""},
      {smText, 0, "sales", "sales", "sales."},
      {smText, 1, "sales", "sales", ""},
      {smText, 1, " sales ", "sales ", ""},         // compared trimmed
      {smText, 1, "Sales", "sales", "\"Sales\"."},  // letter case counts
      {smText, 1, "hr", "sales", "hr."},
      {smText, 2, "hr", "sales", ""},
      {smText, 7, "hr", "sales", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " " + std::to_string(c.owner));
    form.SourceMode = c.mode;
    ScriptOption.Owner = c.owner;
    EXPECT_EQ(form.GetSchemaPrefix(c.schema, c.defaultSchema), QString(c.prefix));
  }
  // Without a default schema the schema is its own default.
  ScriptOption.Owner = 1;
  form.SourceMode = smText;
  EXPECT_EQ(form.GetSchemaPrefix("hr"), "");
  form.SourceMode = smShow;
  EXPECT_EQ(form.GetSchemaPrefix("hr"), "hr.");
}

// A window with pages and a control that records the keys that reach it.
class PagedForm : public TTestForm {
 public:
  PagedForm(QWidget* owner, const QString& caption, int pageCount) : TTestForm(owner, caption) {
    auto* layout = new QVBoxLayout(this);
    edit = new QLineEdit(this);
    layout->addWidget(edit);
    pages = new QTabWidget(this);
    for (int i = 0; i < pageCount; ++i) pages->addTab(new QWidget, QString::number(i));
    layout->addWidget(pages);
    auto* second = new QTabWidget(this);  // not the first page control: never the target
    second->addTab(new QWidget, "a");
    second->addTab(new QWidget, "b");
    layout->addWidget(second);
  }
  QLineEdit* edit;
  QTabWidget* pages;
};

TEST_F(ObjectWindow, PageKeysMoveTheFirstPageControlAndAreConsumed) {
  int shortcutFired = 0;
  auto* shortcut = new QAction(main.get());
  shortcut->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_PageDown));
  main->addAction(shortcut);
  QObject::connect(shortcut, &QAction::triggered, [&] { ++shortcutFired; });

  for (int pageCount : {3, 1}) {
    SCOPED_TRACE(pageCount);
    auto* form = new PagedForm(main.get(), QString("paged %1").arg(pageCount), pageCount);
    form->InitForm();
    form->Show();
    ASSERT_EQ(form->PageControl(), form->pages);
    form->edit->setFocus();
    const struct {
      Qt::Key key;
      int page;
    } steps[] = {
        {Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 2},  // stays last
        {Qt::Key_PageUp, 1},   {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0},    // stays first
    };
    for (const auto& step : steps) {
      QWidget* focus = main->focusWidget();
      ASSERT_TRUE(focus);
      QTest::keyClick(focus, step.key, Qt::ControlModifier);
      EXPECT_EQ(form->pages->currentIndex(), pageCount == 1 ? 0 : step.page);
    }
    // A page control with one page takes nothing: the focus stays in the edit.
    if (pageCount == 1) {
      EXPECT_EQ(main->focusWidget(), form->edit);
    }
    // Without Ctrl the key goes to the control.
    form->edit->setFocus();
    form->edit->setText("abc");
    form->edit->setCursorPosition(1);
    QTest::keyClick(form->edit, Qt::Key_End);
    EXPECT_EQ(form->edit->cursorPosition(), 3);
    form->Close();
    settle();
  }
  EXPECT_EQ(shortcutFired, 0);
}

TEST_F(ObjectWindow, ControlsGetDisplaySettingsAndNameCase) {
  main->prpEditor.FontName = "Noto Sans Mono CJK JP";
  main->prpEditor.FontSize = 17;
  main->prpEditor.ShowRuler = false;
  AppOption.UseLowerName = true;

  auto* form = new TTestForm(main.get(), "display");
  auto* layout = new QVBoxLayout(form);
  auto* frame = new QWidget(form);  // a frame: its controls are visited too
  auto* frameLayout = new QVBoxLayout(frame);
  auto* memo = new TqoMemo(frame);
  frameLayout->addWidget(memo);
  auto* plain = new QPlainTextEdit(form);
  auto* edit = new TqoStrEdit(form);
  auto* combo = new TqoComboBox(form);
  AppOption.UseLowerName = false;
  edit->SetCharCase(ecLowerCase);
  combo->SetCharCase(ecLowerCase);
  AppOption.UseLowerName = true;
  for (QWidget* w : {frame, static_cast<QWidget*>(plain), static_cast<QWidget*>(edit),
                     static_cast<QWidget*>(combo)})
    layout->addWidget(w);

  form->InitForm();
  EXPECT_TRUE(form->UseLowerName());
  EXPECT_EQ(memo->PopupMenu(), main->popEditor);
  EXPECT_EQ(memo->Properties().FontSize, 17);
  EXPECT_FALSE(memo->Properties().ShowRuler);
  EXPECT_EQ(plain->font().family(), "Noto Sans Mono CJK JP");
  EXPECT_EQ(plain->font().pointSize(), 17);
  EXPECT_EQ(edit->CharCase(), ecNormal);
  EXPECT_EQ(combo->CharCase(), ecNormal);

  // The editor's completion request reaches its window, also once the window is in the area.
  form->Show();
  form->calls.clear();
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_EQ(form->calls.size(), 1);
  EXPECT_TRUE(form->calls[0].startsWith("WMCodeAssist"));
  delete form;
}

// The exit asks the object windows; their close question is the ask phase.
TEST_F(ObjectWindow, ExitWithAModifiedWindow) {
  QPointer<TTestForm> first = open("first");
  QPointer<TTestForm> editor = open("editor");
  editor->SetModified(true);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL);
    EXPECT_FALSE(main->close());
    EXPECT_EQ(prompts.count(), 1);
  }
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(editor.isNull());
  EXPECT_FALSE(first.isNull());
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), 2);

  // A failing compile at exit keeps the program running as well.
  editor->compileResult = CompileResult::Fails;
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    EXPECT_FALSE(main->close());
    EXPECT_EQ(prompts.count(), 2);
  }
  EXPECT_TRUE(main->isVisible());

  // So does a window whose own answer fails; the error is shown.
  first->closeQueryFails = true;
  editor->SetModified(false);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_FALSE(main->close());
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "閉じられません");
  }
  EXPECT_TRUE(main->isVisible());
  first->closeQueryFails = false;
  editor->SetModified(true);

  // Answered No, the window is not asked again and the program ends.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(prompts.count(), 1);
  }
  EXPECT_FALSE(main->isVisible());
}

}  // namespace
}  // namespace tvxtest
