// The keys of the main window and of the windows in it, pressed on every control of a connection
// window, an editor of each main kind and the SQL window: no key is held by two commands at once
// (Qt would run neither and warn of an ambiguous shortcut).
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/findex.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fsql.h"
#include "sqltools_fixture.h"
#include "support/prompts.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_copy.h"
#include "workspace/qoforms.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSet>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTabWidget>
#include <QTest>

#include <string>

namespace tvxtest {
namespace {

const char* const kObjects = R"SQL(
CREATE TABLE orders (id int PRIMARY KEY, code text, qty int DEFAULT 1);
CREATE INDEX orders_code ON orders (code);
CREATE VIEW v_orders AS SELECT id, code FROM orders;
CREATE SEQUENCE order_no;
CREATE FUNCTION order_count() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM orders';
)SQL";

// While it lives, every key pressed and every shortcut it would run are stopped before they do
// anything; the shortcuts Qt finds held twice are recorded (the one thing Qt decides alone).
class TShortcutProbe : public QObject {
 public:
  TShortcutProbe() { qApp->installEventFilter(this); }
  ~TShortcutProbe() override { qApp->removeEventFilter(this); }
  QStringList ambiguous;
  QString where;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Shortcut: {
        auto* s = static_cast<QShortcutEvent*>(e);
        if (s->isAmbiguous()) ambiguous << s->key().toString() + " " + where;
        return true;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;
      default:
        return false;
    }
  }
};

// The key sequences of the actions and shortcut objects in and under Root.
QSet<QKeySequence> KeysOf(QObject* Root) {
  QSet<QKeySequence> keys;
  for (const QAction* action : Root->findChildren<QAction*>())
    for (const QKeySequence& key : action->shortcuts())
      if (!key.isEmpty()) keys << key;
  for (const QShortcut* shortcut : Root->findChildren<QShortcut*>())
    if (!shortcut->key().isEmpty()) keys << shortcut->key();
  return keys;
}

// The controls of a window that take the focus, on its shown pages.
QList<QWidget*> FocusableControls(QWidget* Window) {
  QList<QWidget*> out;
  for (QWidget* w : Window->findChildren<QWidget*>())
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
      out << w;
  return out;
}

class WindowShortcuts : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
    RegisterObjectEditors();
    RegisterSqlTools();
    observer().exec(kObjects);
  }

  // The connection window's list of the tables of public, the one table selected.
  void selectTable() {
    ASSERT_TRUE(form->isVisible());
    form->ShowTree();
    TqoTreeNode* tables = form->lstTree->Nodes().front()->FindName("public", false);
    ASSERT_NE(tables, nullptr);
    tables = tables->FindName("TABLE", false);
    ASSERT_NE(tables, nullptr);
    form->lstTree->SetSelected(tables);
    ASSERT_EQ(form->lstObject->ItemCount(), 1);
    form->lstObject->Item(0)->SetSelected(true);
    form->lstObjectClick();
  }

  // Gives the focus to a control of the active main window and waits until it has it.
  void focus(QWidget* Control) {
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    Control->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([Control] { return Control->hasFocus(); }, 5000));
  }
  static void press(int Key, Qt::KeyboardModifiers Mods = Qt::ControlModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key), Mods);
  }

  // Presses every key of the main window and of Window on every control of every page of
  // Window, with Window the active one of the area.
  void pressEverywhere(QWidget* Window, const QString& Name, TShortcutProbe& Probe) {
    QMdiSubWindow* sub = nullptr;
    for (QWidget* p = Window; p && !sub; p = p->parentWidget())
      sub = qobject_cast<QMdiSubWindow*>(p);
    ASSERT_NE(sub, nullptr) << Name.toStdString();
    main->MdiArea()->setActiveSubWindow(sub);
    QSet<QKeySequence> keys = KeysOf(main.get()) + KeysOf(Window);
    const QList<QTabWidget*> pages = Window->findChildren<QTabWidget*>();
    // Each page of the outermost page control in turn (the first one is the window's own).
    QTabWidget* tabs = pages.isEmpty() ? nullptr : pages.first();
    const int pageCount = tabs ? tabs->count() : 1;
    for (int page = 0; page < pageCount; ++page) {
      if (tabs) {
        if (!tabs->isTabEnabled(page)) continue;
        tabs->setCurrentIndex(page);
      }
      QApplication::processEvents();
      for (QWidget* control : FocusableControls(Window)) {
        control->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        if (!control->hasFocus()) continue;
        Probe.where = Name + " / " + (tabs ? tabs->tabText(page) : QString()) + " / " +
                      control->metaObject()->className() + " " + control->objectName();
        for (const QKeySequence& key : keys) QTest::keySequence(control, key);
      }
    }
  }
};

TEST_F(WindowShortcuts, NoKeyIsHeldTwiceInAnyWindow) {
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  // The object list with a table selected and copied: its copy, paste and delete are on.
  ASSERT_NO_FATAL_FAILURE(selectTable());
  form->actCopy->trigger();
  ASSERT_FALSE(CopyObjectList.isEmpty());
  form->lstObjectClick();
  for (QAction* command : {form->actCopy, form->actPaste, form->actDelete})
    ASSERT_TRUE(command->isEnabled()) << command->objectName().toStdString();
  struct TOpened {
    QString name;
    QWidget* window;
  };
  QList<TOpened> windows = {{"connection", form}};
  const struct {
    int kind;
    const char* name;
    const char* table;
  } editors[] = {{ot::Table, "orders", ""},
                 {ot::View, "v_orders", ""},
                 {ot::Index, "orders_code", ""},
                 {ot::Sequence, "order_no", ""},
                 {ot::Function, "order_count", ""}};
  for (const auto& e : editors) {
    // A routine is opened by its identifier.
    const int oid = e.kind == ot::Function
                        ? std::stoi(observer().scalar("SELECT 'order_count'::regproc::oid"))
                        : -1;
    TqoForm* editor = form->OpenObject(e.kind, "public", e.name, omDefine, false, 0, oid,
                                       QString::fromUtf8(e.table));
    ASSERT_NE(editor, nullptr) << e.name;
    windows.append({QString::fromUtf8(e.name), editor});
  }
  windows.append({"SQL", TfrmSQL::Create(form)});

  TShortcutProbe probe;
  for (const TOpened& w : windows) pressEverywhere(w.window, w.name, probe);
  EXPECT_TRUE(probe.ambiguous.isEmpty()) << probe.ambiguous.join('\n').toStdString();
}

// The keys pressed on the focused control reach it: the object list copies and pastes objects
// with Ctrl+C and Ctrl+V (its own commands), the find box and the SQL editor copy their text,
// and Ctrl+A selects every line of a list box; Qt warns of no ambiguous key meanwhile.
TEST_F(WindowShortcuts, CopyPasteAndSelectAllReachTheFocusedControl) {
  static QStringList warnings;
  warnings.clear();
  static QtMessageHandler previous = nullptr;
  previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains("Ambiguous shortcut")) warnings << text;
        if (previous) previous(type, context, text);
      });
  const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

  ASSERT_NO_FATAL_FAILURE(selectTable());
  CopyObjectList.clear();
  QApplication::clipboard()->clear();
  ASSERT_NO_FATAL_FAILURE(focus(form->lstObject));
  press(Qt::Key_C);
  ASSERT_EQ(CopyObjectList.size(), 1);
  EXPECT_EQ(CopyObjectList[0].FObjectName, "orders");
  EXPECT_EQ(QApplication::clipboard()->text(), "orders");
  {
    // The paste asks for the new name first; cancelled, nothing is made.
    ScriptedPrompts prompts;
    prompts.answerInput(IDCANCEL, "orders2");
    press(Qt::Key_V);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "新規オブジェクト名");
  }

  // In the find box the keys are the box's: its text is copied, the objects stay as copied.
  form->cmbFind->setEditText("ord");
  ASSERT_NO_FATAL_FAILURE(focus(form->cmbFind));
  form->cmbFind->lineEdit()->selectAll();
  press(Qt::Key_C);
  EXPECT_EQ(QApplication::clipboard()->text(), "ord");
  EXPECT_EQ(CopyObjectList.size(), 1);

  // The SQL editor copies its selection.
  TfrmSQL* sql = static_cast<TfrmSQL*>(TfrmSQL::Create(form));
  sql->txtSQL->Lines().SetText("SELECT 1");
  ASSERT_NO_FATAL_FAILURE(focus(sql->txtSQL));
  press(Qt::Key_A);
  press(Qt::Key_C);
  EXPECT_EQ(QApplication::clipboard()->text(), "SELECT 1");

  // The index editor's column lists select every column.
  auto* index = qobject_cast<TfrmIndex*>(
      form->OpenObject(ot::Index, "public", "orders_code", omDefine, false, 0, -1, QString()));
  ASSERT_NE(index, nullptr);
  ASSERT_GE(index->lstTabCol->count(), 2);
  ASSERT_NO_FATAL_FAILURE(focus(index->lstTabCol));
  press(Qt::Key_A);
  EXPECT_EQ(index->lstTabCol->selectedItems().size(), index->lstTabCol->count());

  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace tvxtest
