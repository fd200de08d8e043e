// A connection window on a database of the test's own with the table editors registered, and
// helpers to drive the road of a change, read editor texts and watch what reaches the server.
#pragma once

#include "controls/qomemo.h"
#include "editors/tables/entrypoints.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/textfile.h"
#include "services/qosub_tooloptions.h"
#include "support/prompts.h"
#include "workspace/connection_fixture.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/neighbours.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace tvxtest {

// Counts the reload messages a window receives.
class TReloadCounter : public QObject {
 public:
  explicit TReloadCounter(QObject* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == WM_RELOAD) ++count;
    return false;
  }
};

class TablesTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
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
    // The database has gone, so its tablespaces are empty.
    const PgConn& admin = adminSession();
    for (const std::string& name : tablespaces_) {
      try {
        admin.exec("DROP TABLESPACE IF EXISTS " + name);
      } catch (...) {
      }
    }
  }

  // A tablespace of this test (tablespaces are shared by every test running now), in a folder
  // of the test server's tablespace area; dropped at the test's end.
  QString tablespace() {
    static std::atomic<int> counter{0};
    const std::string name =
        "tvxtab" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    const QString root = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
    EXPECT_FALSE(root.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
    const QString dir = root + "/" + QString::fromStdString(name);
    EXPECT_TRUE(QDir().mkpath(dir));
    struct stat owner {};
    EXPECT_EQ(::stat(root.toLocal8Bit().constData(), &owner), 0);
    EXPECT_EQ(::chown(dir.toLocal8Bit().constData(), owner.st_uid, owner.st_gid), 0);
    adminSession().exec("CREATE TABLESPACE " + name + " LOCATION '" + dir.toStdString() + "'");
    tablespaces_.push_back(name);
    return QString::fromStdString(name);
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

  // Runs a command with ShowDDL on: the preview's lines are kept in previewed and started.
  void withPreview(const std::function<void()>& command) {
    AppOption.ShowDDL = true;
    previewed.clear();
    whenModal([this](QWidget* dialog) {
      auto* preview = qobject_cast<TfrmDDLPreview*>(dialog);
      ASSERT_NE(preview, nullptr);
      previewed = lines(preview->txtLog);
      preview->btnOK->click();
    });
    command();
    AppOption.ShowDDL = false;
  }

  // The script output of one object, as the connection window writes it.
  QStringList script(int kind, const QString& schema, const QString& name,
                     const QString& table = QString()) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(window->OutputScript(kind, schema, name, buffer, QString(), QString(), -1, table));
    return SplitLines(DecodeText(buffer.data(), teUTF16LE));
  }

  // The script of a row as a run that read its selection ahead writes it: from the store of the
  // read-ahead, or from its kind's batch.
  QStringList script(const TScriptPreparation& Store, TScriptBatch* Batch, const TObjectRow& Row) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Store.Write(Row, buffer) || (Batch && Batch->Write(Row, buffer)))
        << Row.Name.toStdString();
    return SplitLines(DecodeText(buffer.data(), teUTF16LE));
  }

  // The execution windows left open (after an error stop), closed: the question whether to stop
  // is answered Yes.
  int closeExecutionWindows() {
    TPromptAnswererScope yes([](const TPrompt&) {
      TPromptAnswer answer;
      answer.Result = IDYES;
      return answer;
    });
    int count = 0;
    for (TfrmDDLExec* w : main->findChildren<TfrmDDLExec*>())
      if (w->isVisible()) {
        ++count;
        w->close();
      }
    settle();
    return count;
  }

  static QStringList lines(const TqoMemo* memo) {
    QStringList out;
    for (int i = 0; i < memo->Lines().Count(); ++i) out << memo->Lines()[i];
    return out;
  }
  static QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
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

  TfrmObject* window = nullptr;
  QStringList previewed;

 private:
  std::vector<std::string> tablespaces_;
};

// While it lives, an execution window that stopped on an error is closed as soon as it has
// stopped (the question of closing a stopped run answered Yes), its log kept: a compile that
// fails ends with the failure instead of waiting for the window. Nothing is closed otherwise.
class TStoppedRunCloser {
 public:
  explicit TStoppedRunCloser(QWidget* Main) : main_(Main) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start(20);
  }
  QStringList logs;

 private:
  void Check() {
    for (TfrmDDLExec* exec : main_->findChildren<TfrmDDLExec*>()) {
      const bool finished = exec->btnCancel->text() == QStringLiteral("終了(&X)");
      const QString log = exec->txtLog->Lines().Text();
      if (!exec->isVisible() || finished || !log.contains(QStringLiteral("《エラー》"))) continue;
      logs << log;
      TPromptAnswererScope yes([](const TPrompt&) {
        TPromptAnswer answer;
        answer.Result = IDYES;
        return answer;
      });
      exec->close();
    }
  }
  QWidget* main_;
  QTimer timer_;
};

// Prints the lines of a text in failure messages one per line.
inline std::string joined(const QStringList& lines) {
  return lines.join("\n").toStdString();
}

}  // namespace tvxtest
