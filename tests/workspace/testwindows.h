// Windows for the tests of the object window base class and the main window's services.
#pragma once

#include "platform/db/fdconnection.h"
#include "platform/exceptions.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QStringList>

namespace tvxtest {

// An object window that records what the base class asks of it.
class TTestForm : public TqoForm {
  Q_OBJECT

 public:
  TTestForm(QWidget* owner, const QString& caption) : TqoForm(owner) { setWindowTitle(caption); }

  // What Compile does: clear Modified (a successful compile), leave it, or fail.
  enum class CompileResult { Clears, LeavesModified, Fails };
  CompileResult compileResult = CompileResult::Clears;
  // The window's own answer to a close request fails.
  bool closeQueryFails = false;
  QStringList calls;

  void ChangedIsNew() override { calls << "ChangedIsNew"; }
  void Compile(QObject*) override {
    calls << "Compile";
    if (compileResult == CompileResult::Fails) throw Exception("コンパイルできません");
    if (compileResult == CompileResult::Clears) SetModified(false);
  }
  void Reload(QObject* sender) override { calls << (sender == this ? "Reload" : "Reload?"); }
  void DBChange(QObject* sender) override { calls << (sender == this ? "DBChange" : "DBChange?"); }
  bool FormCloseQuery() override {
    if (closeQueryFails) throw Exception("閉じられません");
    return true;
  }
  void WMCodeAssist(TMessageEvent& message) override {
    calls << QString("WMCodeAssist %1,%2").arg(message.WParam).arg(message.LParam);
  }
  void LoadWindowSettings() override { calls << "LoadWindowSettings"; }
  void SaveWindowSettings() override { calls << "SaveWindowSettings"; }

  using TqoForm::InitForm;
};

class TDerivedTestForm : public TTestForm {
  Q_OBJECT

 public:
  using TTestForm::TTestForm;
};

// A connection window without a connection of its own: the fields the services read, set by
// the test.
class TTestConnection : public TfrmObject {
  Q_OBJECT

 public:
  TTestConnection(const QString& server, const QString& database, const QString& user,
                  const QString& port = "5432") {
    dbsMain->Params.SetValues("Server", server);
    dbsMain->Params.SetValues("Database", database);
    dbsMain->Params.SetValues("User_Name", user);
    dbsMain->Params.SetValues("Port", port);
  }
};

}  // namespace tvxtest
