#pragma once

#include <QString>
#include <QWidget>

class TFDConnection;
class TqoListView;

// The connection window: one multiple-document window per open database connection, the
// connection context of every object window working for it.
class TfrmObject : public QWidget {
  Q_OBJECT

 public:
  ~TfrmObject() override;

  // The main connection: catalog reads, DDL and the queries of the windows working for this one.
  TFDConnection* dbsMain = nullptr;
  // Server version: major × 10000 + minor × 100 + patch; 999999 when it cannot be read.
  int DBVer = 0;
  // The server is EnterpriseDB Advanced Server.
  bool g_bPostgresPlus = false;
  // The object list.
  TqoListView* lstObject = nullptr;

  // The connection text (user " @ " database "/" server ":" port) from the parameters "Server",
  // "Database", "MetaDefSchema", "Port", "User_Name" and "Password" of dbsMain: the text of
  // this window's entry in the main window's connection list.
  QString ConnectionText() const;

 protected:
  // Builds the window and its components without connecting.
  explicit TfrmObject(QWidget* parent = nullptr);
};
