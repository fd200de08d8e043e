// A connection window on a database of the test's own and an editor that embeds the frame under
// test, as the editors of the program do.
#pragma once

#include "platform/db/fdquery.h"
#include "support/pgtest.h"
#include "workspace/connection_fixture.h"
#include "workspace/qoforms.h"

#include <QDir>
#include <QStringList>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace tvxtest {

// The editor a frame lives in: an object window with an object-type code that records its
// reloads.
class THostEditor : public TqoForm {
  Q_OBJECT

 public:
  THostEditor(QWidget* owner, int objType, bool isNew = false) : TqoForm(owner) {
    setWindowTitle(QStringLiteral("host"));
    SetObjType(objType);
    SetIsNew(isNew);
  }
  using TqoForm::InitForm;

  // Places a frame over the whole window, as an editor's page does.
  template <class T>
  T* embed(T* frame) {
    if (!layout()) new QVBoxLayout(this);
    layout()->addWidget(frame);
    return frame;
  }

  int reloads = 0;
  std::function<void()> onReload;
  void Reload(QObject*) override {
    ++reloads;
    if (onReload) onReload();
  }
};

class FramesTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    AppOption.KeepAliveInterval = 0;
    AppOption.UseLowerName = false;
  }

  // The connection window, connected once per test.
  TfrmObject* connection() {
    if (!form_) form_ = connect(QStringLiteral("public"));
    return form_;
  }

  // Runs a fixture script on a session of its own.
  void exec(const std::string& sql) const { observer().exec(sql); }
  QString scalar(const std::string& sql) const {
    return QString::fromStdString(observer().scalar(sql));
  }
  QStringList rows(const std::string& sql) const {
    QStringList out;
    for (const std::string& r : observer().rows(sql)) out << QString::fromStdString(r);
    return out;
  }

  // Runs generated DDL lines through the connection window, as the editors do.
  void run(const QStringList& ddl) { connection()->ExecuteSQL(ddl, false); }

  // A tablespace of the test's own (cluster-wide, so its name carries the process id); dropped
  // by the test's end.
  QString createTablespace(const QString& stem) {
    const QString root = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
    EXPECT_FALSE(root.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
    const QString name = QString("%1_%2").arg(stem).arg(::getpid());
    const QString dir = root + "/" + name;
    QDir().mkpath(dir);
    struct stat owner {};
    ::stat(root.toLocal8Bit().constData(), &owner);
    EXPECT_EQ(::chown(dir.toLocal8Bit().constData(), owner.st_uid, owner.st_gid), 0);
    const PgConn& admin = adminSession();
    admin.exec("CREATE TABLESPACE \"" + name.toStdString() + "\" LOCATION '" + dir.toStdString() +
               "'");
    tablespaces_ << name;
    return name;
  }

  void TearDown() override {
    // The connection window goes with the main window.
    form_ = nullptr;
    ConnectionTest::TearDown();
    if (!tablespaces_.isEmpty()) {
      const PgConn& admin = adminSession();
      for (const QString& name : tablespaces_)
        admin.exec("DROP TABLESPACE IF EXISTS \"" + name.toStdString() + "\"");
    }
  }

 private:
  TfrmObject* form_ = nullptr;
  QStringList tablespaces_;
};

}  // namespace tvxtest
