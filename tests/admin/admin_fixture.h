// A connection window on a database of the test's own, for the administration windows, with
// sessions of the test's own beside it.
#pragma once

#include "controls/qocomctrls.h"
#include "services/qosub_options.h"
#include "workspace/connection_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QStringList>

#include <memory>
#include <string>

namespace tvxtest {

// Saves a picture of a window under /tmp for a look at it.
inline void screenshot(QWidget* window, const QString& file) {
  QWidget* target = window;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) target = sub;
  target->grab().save("/tmp/" + file);
}

class AdminTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    AppOption.UpdateToCommit = true;
    AppOption.KeepAliveInterval = 0;
  }

  // Another session on the test database, named by its application name.
  std::unique_ptr<PgConn> session(const std::string& applicationName) const {
    return std::make_unique<PgConn>(db->connInfo() + " application_name=" + applicationName);
  }

  static QString pidOf(const PgConn& conn) {
    return QString::fromStdString(conn.scalar("SELECT pg_backend_pid()"));
  }

  QStringList rows(const std::string& sql) const {
    QStringList out;
    for (const std::string& r : observer().rows(sql)) out << QString::fromStdString(r);
    return out;
  }

  // The row of a list whose caption is Caption; none when there is none.
  static TqoListItem* rowOf(const TqoListView* list, const QString& caption) {
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->Caption() == caption) return list->Item(i);
    return nullptr;
  }
  static QList<TqoListItem*> rowsOf(const TqoListView* list, const QString& caption) {
    QList<TqoListItem*> found;
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->Caption() == caption) found << list->Item(i);
    return found;
  }

  static QString clipboard() { return QApplication::clipboard()->text(); }
};

}  // namespace tvxtest
