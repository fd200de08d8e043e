// A connection window on a database of the test's own with the program editors registered, and
// helpers to open the editors, read their texts and watch what they send.
#pragma once

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/entrypoints.h"
#include "editors/objects/faggregate.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/textfile.h"
#include "services/qosub_tooloptions.h"
#include "support/prompts.h"
#include "workspace/connection_fixture.h"
#include "workspace/fddlexec.h"

#include <QBuffer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace tvxtest {

// Counts the reload messages a window receives.
class TReloadSpy : public QObject {
 public:
  explicit TReloadSpy(QObject* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == WM_RELOAD) ++count;
    return false;
  }
};

class ProgramsTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    RegisterObjectEditors();
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    AppOption.KeepAliveInterval = 0;
    // Names are quoted only where they need it (the option's default quotes every name).
    AppOption.UseLowerName = false;
    ScriptOption.Owner = 0;
    ScriptOption.NullLine = false;
    window = connect(QStringLiteral("public"));
    ASSERT_NE(window, nullptr);
  }

  void TearDown() override {
    // An execution window left open by an error stop goes before the main window.
    for (TfrmDDLExec* w : main->findChildren<TfrmDDLExec*>()) w->deleteLater();
    settle();
    ConnectionTest::TearDown();
    const PgConn& admin = adminSession();
    for (const std::string& role : roles_) {
      try {
        admin.exec("DROP ROLE IF EXISTS " + role);
      } catch (...) {
      }
    }
  }

  // Statements and queries on a session of the test's own.
  void sql(const std::string& statements) const { observer().exec(statements); }
  QString scalar(const std::string& query) const {
    return QString::fromStdString(observer().scalar(query));
  }
  QStringList rows(const std::string& query) const {
    QStringList out;
    for (const std::string& r : observer().rows(query)) out << QString::fromStdString(r);
    return out;
  }
  int oidOf(const std::string& signature) const {
    return scalar("SELECT '" + signature + "'::regprocedure::oid").toInt();
  }

  // A role of this test (roles are shared by every test running now), dropped at its end.
  QString roleName(const std::string& base) {
    static std::atomic<int> counter{0};
    const std::string name =
        "tvxprg" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + base;
    roles_.push_back(name);
    sql("CREATE ROLE " + name);
    return QString::fromStdString(name);
  }

  // The editors as the connection window opens them; null when none opened.
  TfrmSource* openSource(int kind, const QString& name, int oid = -1, TOpenMode mode = omSource,
                         const QString& schema = "public") {
    return qobject_cast<TfrmSource*>(
        window->OpenObject(kind, schema, name, mode, false, 0, oid, QString()));
  }
  TfrmAggregate* openAggregate(const QString& name, int oid, TOpenMode mode = omSource,
                               const QString& schema = "public") {
    return qobject_cast<TfrmAggregate*>(
        window->OpenObject(ot::Aggregate, schema, name, mode, false, 0, oid, QString()));
  }
  TfrmSeq* openSeq(const QString& name, TOpenMode mode = omDefine,
                   const QString& schema = "public") {
    return qobject_cast<TfrmSeq*>(
        window->OpenObject(ot::Sequence, schema, name, mode, false, 0, -1, QString()));
  }

  // The script output of one object, as the connection window writes it.
  QStringList script(int kind, const QString& schema, const QString& name, int oid = -1) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(
        window->OutputScript(kind, schema, name, buffer, QString(), QString(), oid, QString()));
    return SplitLines(DecodeText(buffer.data(), teUTF16LE));
  }

  static QStringList lines(const TqoMemo* memo) {
    QStringList out;
    for (int i = 0; i < memo->Lines().Count(); ++i) out << memo->Lines()[i];
    return out;
  }
  static bool tabShown(QTabWidget* pages, QWidget* page) {
    return pages->isTabVisible(pages->indexOf(page));
  }
  // Whether a window is still open: closed windows are gone once the events have run.
  template <class T>
  static bool isOpen(const QPointer<T>& form) {
    settle();
    return !form.isNull();
  }

  std::string db_name() const { return db->name(); }

  TfrmObject* window = nullptr;

 private:
  std::vector<std::string> roles_;
};

// Types Path into a file dialog's name box and accepts it, as a user would.
inline void typeFileName(QFileDialog* dialog, const QString& path) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(path);
  QMetaObject::invokeMethod(dialog, "accept");
}

// Prints the lines of a text in failure messages one per line.
inline std::string joined(const QStringList& lines) {
  return lines.join("\n").toStdString();
}

}  // namespace tvxtest
