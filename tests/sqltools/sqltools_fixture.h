// A connection window on a database of the test's own, for the SQL tools.
#pragma once

#include "services/qosub_options.h"
#include "workspace/connection_fixture.h"

#include <QMdiSubWindow>
#include <QStringList>

#include <string>

namespace tvxtest {

// Saves a picture of a window under /tmp for a look at it.
inline void screenshot(QWidget* window, const QString& file) {
  QWidget* target = window;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) target = sub;
  target->grab().save("/tmp/" + file);
}

class SqlToolsTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    AppOption.KeepAliveInterval = 0;
    form = connect();
  }

  // Every row of a statement on a session of the test's own, columns joined by "|".
  QStringList rows(const std::string& sql) const {
    QStringList out;
    for (const std::string& r : observer().rows(sql)) out << QString::fromStdString(r);
    return out;
  }

  TfrmObject* form = nullptr;
};

}  // namespace tvxtest
