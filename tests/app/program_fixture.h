// The program as the user meets it, linked as the program is linked (every library, in the
// program's order, with the program's own start), on a database of the test's own: the log-on
// through the main window's dialog and the steps a user takes in the connection window and the
// table editor, as mouse clicks.
#pragma once

#include "app/startup.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "services/qosub_globals.h"
#include "support/pgtest.h"
#include "support/prompts.h"
#include "workspace/flogon.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tvxtest {

// The texts of a tree's nodes in order, indented by level, without the quotes a name may carry.
inline QStringList treeLines(const TqoTreeView* tree) {
  QStringList out;
  for (const TqoTreeNode* node : tree->Nodes())
    out << QString(node->Level() * 2, u' ') + node->Text().remove(u'"');
  return out;
}

inline QStringList listCaptions(const TqoListView* list) {
  QStringList out;
  for (int i = 0; i < list->ItemCount(); ++i) out << QString(list->Item(i)->Caption()).remove(u'"');
  return out;
}

class ProgramTest : public ::testing::Test {
 protected:
  // The test's schema, loaded into its database before the program starts.
  virtual void Load(const PgConn& Conn) = 0;

  void SetUp() override {
    requireServer();
    if (HasFailure()) return;
    db.emplace("tvx_program");
    const PgConn& admin = adminSession();
    admin.exec("ALTER DATABASE " + db->name() + " SET statement_timeout = '60s'");
    Load(db->connect());
    savedNeighbours = Neighbours;
    // The program's own start, with the settings of a first run.
    unit.emplace();
    RegisterEntryPoints();
    main = std::make_unique<TfrmMain>(QStringList());
  }

  void TearDown() override {
    main.reset();
    unit.reset();
    Neighbours = savedNeighbours;
    db.reset();
  }

  QStringList rows(const std::string& sql) const {
    QStringList out;
    for (const std::string& row : db->session().rows(sql)) out << QString::fromStdString(row);
    return out;
  }

  // The main window's first paint opens the log-on dialog; the user types the server's
  // values and presses OK. The connection window it opens comes back.
  TfrmObject* logOn(const QString& schema) {
    const ServerParams server = serverParams();
    bool answered = false;
    whenModal([&](QWidget* w) {
      auto* dialog = qobject_cast<TfrmLogon*>(w);
      ASSERT_NE(dialog, nullptr);
      QTest::keyClicks(dialog->txtUserID, QString::fromStdString(server.user));
      dialog->txtPassword->setText(QString::fromStdString(server.password));
      dialog->txtHost->setText(QString::fromStdString(server.host));
      dialog->txtPort->setText(QString::fromStdString(server.port));
      dialog->txtDatabase->setText(QString::fromStdString(db->name()));
      dialog->txtSchema->setText(schema);
      answered = true;
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered && main->CurrentForm(); }, 30000));
    // The log-on is the first paint's work: the window is listed before it has built its tree.
    awaitJobs();
    return main->CurrentForm();
  }

  // Starts work (a command, a click) from inside an event loop, as the user's input comes, and
  // returns once it has ended or waits: work started from the test's own code, outside any loop,
  // would run to its end before the call returns.
  static void startWork(const std::function<void()>& start) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
      start();
      loop.quit();
    });
    loop.exec();
  }

  // The log-on dialog's fields for the test's database as its user, on Port (the server's, or a
  // relay's in front of it).
  void fillLogOn(TfrmLogon* dialog, const std::string& port, const QString& schema) const {
    const ServerParams server = serverParams();
    dialog->txtUserID->setText(QString::fromStdString(server.user));
    dialog->txtPassword->setText(QString::fromStdString(server.password));
    dialog->txtHost->setText(QString::fromStdString(server.host));
    dialog->txtPort->setText(QString::fromStdString(port));
    dialog->txtDatabase->setText(QString::fromStdString(db->name()));
    dialog->txtSchema->setText(schema);
  }

  // A further log-on through the main window's command, as the user makes it; the connection
  // window it opens comes back.
  TfrmObject* logOnAgain(const QString& schema) {
    const ServerParams server = serverParams();
    TfrmObject* before = main->CurrentForm();
    whenModal([&](QWidget* w) {
      auto* dialog = qobject_cast<TfrmLogon*>(w);
      ASSERT_NE(dialog, nullptr);
      fillLogOn(dialog, server.port, schema);
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    main->actDBLogon->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return main->CurrentForm() && main->CurrentForm() != before; }, 30000));
    return main->CurrentForm();
  }

  // Clicks the tree node at the path of texts below the database node.
  static void clickNode(TfrmObject* form, const QStringList& path) {
    TqoTreeNode* node = form->lstTree->Nodes().value(0);
    for (const QString& text : path) {
      node = node ? node->FindName(text, false) : nullptr;
      ASSERT_NE(node, nullptr) << text.toStdString();
    }
    form->lstTree->scrollToItem(node);
    QTest::mouseClick(form->lstTree->viewport(), Qt::LeftButton, {},
                      form->lstTree->visualItemRect(node).center());
    ASSERT_EQ(form->lstTree->Selected(), node);
  }

  // Double-clicks the list's row of that caption and kind, as the user opens an object.
  static void openRow(TfrmObject* form, const QString& caption, int kind) {
    TqoListItem* item = nullptr;
    for (int i = 0; i < form->lstObject->ItemCount() && !item; ++i)
      if (form->lstObject->Item(i)->Caption() == caption &&
          form->lstObject->Item(i)->ImageIndex() == kind)
        item = form->lstObject->Item(i);
    ASSERT_NE(item, nullptr) << caption.toStdString();
    const QRect rect =
        form->lstObject->visualRect(form->lstObject->model()->index(item->Index(), 0));
    QTest::mouseClick(form->lstObject->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(form->lstObject->viewport(), Qt::LeftButton, {}, rect.center());
  }

  TfrmTable* tableEditor() const {
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
      if (auto* editor = qobject_cast<TfrmTable*>(sub->widget())) return editor;
    return nullptr;
  }

  // Clicks the page's tab.
  static void showPage(TfrmTable* editor, QWidget* page) {
    QTabBar* tabs = editor->pagObject->tabBar();
    const int index = editor->pagObject->indexOf(page);
    ASSERT_GE(index, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    ASSERT_EQ(editor->pagObject->currentWidget(), page);
  }

  std::optional<ScratchDatabase> db;
  std::optional<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> main;
  TNeighbours savedNeighbours;
};

}  // namespace tvxtest
