#pragma once

#include "workspace/fobject.h"
#include "workspace/listform.h"

#include <QString>
#include <QStringList>

class QAction;
class QTabWidget;
class TFDQuery;
class TfrmObject;
class TqoListItem;
class TqoListView;

// The log-in users, the group roles and the schemas of one server connection on three tabs:
// their editors open from here, new ones are created, the selected ones dropped, renamed in
// place, scripted into files, and selected schemas handed to the backup window. The window
// belongs to the main window and chooses its connection itself.
class TfrmUserList : public TqoListForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmUserList(QWidget* AOwner);

  // The list statement of a tab kind (3 users, 68 roles, 4 schemas) by server facts.
  static QString ListSQL(int Kind, int DBVer, bool IsEDB);
  // The columns of a tab kind: caption and width, in field order.
  static QList<QPair<QString, int>> ListColumns(int Kind, int DBVer, bool IsEDB);
  // The spelling of the log-in user among the listed names: Login (unquoted) itself, else its
  // upper-case form, else the first name equal to it without regard to case; Login otherwise.
  static QString LoginUserName(const QString& Login, QStringList Names);

  // The kind of the active tab: 3 users, 68 roles, 4 schemas.
  int ActiveKind() const;

  void Reload(QObject* Sender) override;

  // ---- Handlers ----
  void pagUsrListChange();
  void actNewExecute() override;
  void actOpenExecute() override;
  void actDeleteExecute() override;
  void actScriptExecute() override;
  void actExportExecute();
  // The caption edit of a row ends with S: the object is renamed (S lower-cased first unless
  // the name-case option is on); a failure puts the old caption back and is shown.
  void lstObjectEdited(TqoListItem& Item, QString& S);
  // The enabling of the actions by the active tab and the selected rows.
  void UpdateActions();

  // ---- Components ----
  QAction* actExport = nullptr;
  QTabWidget* pagUsrList = nullptr;
  QWidget* tabUser = nullptr;
  QWidget* tabRole = nullptr;
  QWidget* tabSchema = nullptr;
  TqoListView* lstObject = nullptr;
  QAction* mnuExport = nullptr;
  TFDQuery* qrySub = nullptr;

 protected:
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateComponents();
  void FillList();
  void OpenEditor(int Kind, const QString& Name, TOpenMode OpenMode);
};
