// Helpers of the tests of the DDL windows and the connection window's scripting services.
#pragma once

#include "platform/db/dbtest.h"
#include "support/qtprint.h"
#include "workspace/fobject.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QString>

#include <ostream>
#include <string>

namespace tvxtest {

// Types Path into a file dialog's name box and accepts it, as a user would. (selectFile leaves
// the box alone while it has the focus.)
inline void typeFileName(QFileDialog* dialog, const QString& path) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(path);
  QMetaObject::invokeMethod(dialog, "accept");
}

// A connection window on a database of the test server, as the log-on leaves it: log-on schema
// "public", the server's version, a statement time-out.
class TDatabaseWindow : public TfrmObject {
 public:
  explicit TDatabaseWindow(const std::string& database) {
    dbtest::SetParams(*dbsMain, database);
    dbsMain->Params.SetValues("MetaDefSchema", "public");
    dbsMain->Open();
    dbsMain->ExecSQL("SET statement_timeout = '30s'");
    DBVer = dbsMain->ServerVersion();
  }
};

}  // namespace tvxtest
