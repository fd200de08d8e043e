// A connection window on a database of the test's own, with the editors of this folder
// registered, and the cluster-wide roles a test creates dropped at its end.
#pragma once

#include "controls/qochklst.h"
#include "editors/objects/entrypoints.h"
#include "platform/ui/messagebox.h"
#include "workspace/connection_fixture.h"
#include "workspace/fddlexec.h"

#include <QBuffer>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

namespace tvxtest {

class SecurityTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    RegisterObjectEditors();
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    // Names are quoted only where they need it (the option's default quotes every name).
    AppOption.UseLowerName = false;
    window = connect();
    ASSERT_NE(window, nullptr);
  }

  void TearDown() override {
    // The main window and the database go first; then nothing holds the roles any more.
    ConnectionTest::TearDown();
    const PgConn& admin = adminSession();
    for (const std::string& tablespace : tablespaces_) {
      try {
        admin.exec("DROP TABLESPACE IF EXISTS " + tablespace);
      } catch (...) {
      }
    }
    for (const std::string& role : roles_) {
      try {
        admin.exec("DROP OWNED BY " + role + " CASCADE; DROP ROLE IF EXISTS " + role);
      } catch (...) {
        // A role the test dropped itself.
      }
    }
  }

  // A cluster-wide role name of this test only (roles are shared by every test running now).
  // Quoted: the name as SQL text, for a name with upper-case letters.
  QString roleName(const std::string& base) {
    static std::atomic<int> counter{0};
    // The counter is zero-padded, so names sort in the order they were made.
    const std::string number = std::to_string(10000 + counter++).substr(1);
    const std::string name = "tvxsec" + std::to_string(::getpid()) + "_" + number + "_" + base;
    roles_.push_back(quote(name));
    return QString::fromStdString(name);
  }
  // A tablespace name of this test only, dropped at its end, and an empty folder for it that
  // belongs to the server's user.
  QString tablespaceName(const std::string& base) {
    QString name = roleName(base);
    roles_.pop_back();
    tablespaces_.push_back(quote(s(name)));
    return name;
  }
  static QString tablespaceDir(const QString& name) {
    const QString root = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
    EXPECT_FALSE(root.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
    const QString dir = root + "/" + name;
    EXPECT_TRUE(QDir().mkpath(dir));
    struct stat owner {};
    EXPECT_EQ(::stat(root.toLocal8Bit().constData(), &owner), 0);
    EXPECT_EQ(::chown(dir.toLocal8Bit().constData(), owner.st_uid, owner.st_gid), 0);
    return dir;
  }

  static std::string quote(const std::string& name) {
    for (char c : name)
      if (!(std::islower(static_cast<unsigned char>(c)) ||
            std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
        return '"' + name + '"';
    return name;
  }
  static std::string s(const QString& text) { return text.toStdString(); }

  // Statements in the test database and on the cluster, as a superuser.
  void sql(const std::string& statements) const { observer().exec(statements); }
  std::string scalar(const std::string& query) const { return observer().scalar(query); }
  std::vector<std::string> rows(const std::string& query) const { return observer().rows(query); }

  // The index of the line with exactly this text, -1 when there is none.
  static int lineOf(const QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == text) return i;
    return -1;
  }
  // Clicks the left or right box of a line as the user does.
  static void clickBox(TqoCheckListBox* list, int row, bool right) {
    ASSERT_GE(row, 0);
    list->scrollToItem(list->item(row));
    const QRect line = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(line, right).center());
  }
  static QString boxes(const TqoCheckListBox* list, int row) {
    if (row < 0) return QStringLiteral("<missing>");
    const auto mark = [](Qt::CheckState s) {
      return s == Qt::Checked     ? QStringLiteral("x")
             : s == Qt::Unchecked ? QStringLiteral("-")
                                  : QStringLiteral("?");
    };
    return mark(list->StateL(row)) + mark(list->StateR(row));
  }

  // The script the connection window writes for one object, as text.
  QString script(int kind, const QString& name) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(
        window->OutputScript(kind, QString(), name, buffer, QString(), QString(), -1, QString()));
    const QByteArray bytes = buffer.data();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                              bytes.size() / 2);
  }

  // Closes the execution window the next error stop leaves open, confirming the stop.
  static void closeExecWindowSoon() {
    QTimer::singleShot(100, [] {
      if (frmMain)
        for (auto* exec : frmMain->findChildren<TfrmDDLExec*>()) exec->close();
    });
  }

  // Saves a picture of a window when TARVENIX_TEST_SCREENSHOT_DIR names a folder.
  static void shot(QWidget* w, const QString& name) {
    if (const char* dir = std::getenv("TARVENIX_TEST_SCREENSHOT_DIR"))
      w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
  }

  TfrmObject* window = nullptr;

 private:
  std::vector<std::string> roles_;
  std::vector<std::string> tablespaces_;
};

}  // namespace tvxtest
