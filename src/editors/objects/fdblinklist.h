#pragma once

#include "workspace/fobject.h"
#include "workspace/listform.h"

#include <QString>

class QTabWidget;
class TfrmObject;
class TqoListView;

// The database links of an EnterpriseDB connection, OCI links and libpq links on two tabs; from
// here links are created, opened in their editor, scripted into files and dropped. The window
// belongs to the main window and chooses its connection itself.
class TfrmDBLinkList : public TqoListForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmDBLinkList(QWidget* AOwner);

  // The list statement of the links of one type (0 OCI, 1 libpq).
  static QString ListSQL(int LinkType);
  // The statement that drops the link of a row.
  static QString DropStatement(const QString& Name, bool Public);

  // The OCI tab is shown.
  bool OciActive() const;

  void Reload(QObject* Sender) override;

  // ---- Handlers ----
  void pagDBLinkListChange();
  void actNewExecute() override;
  void actOpenExecute() override;
  void actScriptExecute() override;
  void actDeleteExecute() override;
  void UpdateActions();

  // ---- Components ----
  QTabWidget* pagDBLinkList = nullptr;
  QWidget* tabOci = nullptr;
  QWidget* tabLibpq = nullptr;
  TqoListView* lstObject = nullptr;

 protected:
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateComponents();
  void FillList();
};
