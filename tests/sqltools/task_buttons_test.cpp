// The task bar tells the windows of several connections apart: a button names the database of its
// window first, a connection window's button the role after it (two roles on one database are two
// connections); its tip is the window's caption.
#include "connection_state_fixture.h"
#include "sqltools/fexecscr.h"
#include "support/markupnames.h"
#include "workspace/taskbar.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace tvxtest {
namespace {

class TaskButtons : public ConnectionState {};

TEST_F(TaskButtons, NameTheDatabaseAndTheWindow) {
  AppOption.UpdateToCommit = true;
  const ScratchDatabase first("ta");
  const ScratchDatabase second("tb");
  QList<QPair<QWidget*, QString>> windows;  // each window with its database
  for (const ScratchDatabase* db : {&first, &second}) {
    const QString name = QString::fromStdString(db->name());
    auto* form = new TfrmObject(main.get(), host(), port(), name, "public", user(), password());
    windows << qMakePair(static_cast<QWidget*>(form), name)
            << qMakePair(static_cast<QWidget*>(sqlwindow::Open(form)), name)
            << qMakePair(static_cast<QWidget*>(TfrmExecScript::ShowWindow(form)), name);
  }
  main->resize(1600, 1000);
  settle();
  // A picture of the task bar, for a look at it.
  main->grab().save("/tmp/tvx-taskbar.png");
  for (const auto& [window, database] : windows) {
    const TTaskButton* button = nullptr;
    for (const TTaskButton* b : main->tolTask->Buttons())
      if (b->Window() == window) button = b;
    ASSERT_NE(button, nullptr) << window->windowTitle().toStdString();
    const QString text = button->text();
    SCOPED_TRACE(text.toStdString());
    const qsizetype kept = qobject_cast<TfrmObject*>(window) ? 3 : 10;  // the role takes room
    EXPECT_TRUE(text.startsWith(database.left(std::min(kept, database.size()))));
    EXPECT_FALSE(text.startsWith(user()));
    EXPECT_EQ(ShownToolTip(const_cast<workspace::TTaskButton*>(button)), window->windowTitle());
  }
}

// Two connections to one database, as roles that share the start of their names, and as the
// superuser: each connection window's button names its role, within the 12 characters of a
// connection's caption, and no two read the same.
TEST_F(TaskButtons, NameTheRoleOfEachConnectionToOneDatabase) {
  AppOption.UpdateToCommit = true;
  sql("GRANT CONNECT ON DATABASE " + db->name() + " TO tvx_alice, tvx_bob");
  QList<TfrmObject*> forms{
      new TfrmObject(main.get(), host(), port(), database(), "public", "tvx_alice", "alice_pw"),
      new TfrmObject(main.get(), host(), port(), database(), "public", "tvx_bob", "bob_pw"),
      new TfrmObject(main.get(), host(), port(), database(), "public", user(), password())};
  main->resize(1600, 1000);
  settle();
  main->grab().save("/tmp/tvx-taskbar-roles.png");
  QStringList texts;
  for (TfrmObject* form : forms) {
    const QString text = form->TaskButton()->text();
    const QString role = form->dbsMain->Params.Values("User_Name");
    SCOPED_TRACE(text.toStdString());
    EXPECT_LE(text.size(), 12);
    EXPECT_TRUE(text.startsWith(database().left(3)));
    // The role: whole, or its start and its end around the cut.
    const QString shown = text.section(" (", 1).chopped(1);
    EXPECT_TRUE(shown == role || (shown.size() >= 5 && role.startsWith(shown.section(u'…', 0, 0)) &&
                                  role.endsWith(shown.section(u'…', 1))))
        << shown.toStdString();
    texts << text;
  }
  texts.removeDuplicates();
  EXPECT_EQ(texts.size(), 3) << texts.join(" | ").toStdString();
}

// What the button paints of a connection's caption in its 76 pixels: the role whole while the
// room allows and the database cut at its end, never a caption cut twice ("tar……in)").
TEST(TaskButtonText, TheDatabaseGivesWayToTheRole) {
  const QFontMetrics metrics(QApplication::font());
  const int room = workspace::TTaskButton::ButtonWidth - 16 - 12;
  struct Case {
    QString database, role;
  };
  for (const Case& c : {Case{"tarvenix_demo", "tvx_admin"}, Case{"shop", "app"},
                        Case{"shop", "app_read_write"}, Case{"売上データベース", "経理担当"}}) {
    const QString text = ConnectionButtonText(c.database, c.role);
    const QString shown = ElideButtonText(metrics, text, Qt::ElideMiddle, room);
    SCOPED_TRACE((text + " -> " + shown).toStdString());
    EXPECT_LE(metrics.horizontalAdvance(shown), room);
    EXPECT_FALSE(shown.contains(QString(2, QChar(0x2026))));
    const QString tail = text.mid(text.lastIndexOf(" ("));
    if (metrics.horizontalAdvance(tail) * 2 <= room) {
      EXPECT_TRUE(shown.endsWith(tail));
      EXPECT_TRUE(shown.startsWith(c.database.left(1)));
    }
  }
}

}  // namespace
}  // namespace tvxtest
