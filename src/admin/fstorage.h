#pragma once

#include "workspace/fobject.h"
#include "workspace/listform.h"

#include <QString>

class QAction;
class QComboBox;
class QMenu;
class TFDQuery;
class TfrmObject;
class TqoListItem;
class TqoListView;
class TqoStrEdit;

// The tablespaces of one server with owner, location, size in a chosen unit, privileges and
// options, filtered by a text. From here tablespaces are created and opened in their editor,
// renamed in place, dropped and scripted into files. The window belongs to the main window and
// chooses its connection itself.
class TfrmStorage : public TqoListForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmStorage(QWidget* AOwner);

  // The list statement by server version, for a superuser (sizes) or not, with or without the
  // filter parameter :kensaku.
  static QString ListSQL(int DBVer, bool SuperUser, bool Filtered);
  // A size in bytes as the list shows it in Unit ("GB", "MB", "KB", "B"); -1 is a size the
  // user may not see.
  static QString FormatSize(double Bytes, const QString& Unit);

  void Reload(QObject* Sender) override;

  // ---- Handlers ----
  void actNewExecute() override;
  void actOpenExecute() override;
  void actScriptExecute() override;
  void actDeleteExecute() override;
  // The filter emptied, then the list read.
  void actRefreshExecute() override;
  // The list read with the filter.
  void actFindExecute();
  // A row's caption may be edited: the log-on user owns it or is a superuser.
  bool lstTbsEditing(const TqoListItem& Item) const;
  // Starts the caption edit of the selected row when it may be edited.
  void RenameSelected();
  // The caption edit ends with S: the tablespace is renamed (S lower-cased first unless the
  // name-case option is on); a failure puts the old name back and is shown.
  void lstTbsEdited(TqoListItem& Item, QString& S);
  void UpdateActions();

  // ---- Components ----
  QAction* actFind = nullptr;
  QComboBox* cmbSize = nullptr;
  QWidget* pnlFind = nullptr;
  TqoStrEdit* txtFind = nullptr;
  TqoListView* lstTbs = nullptr;
  QMenu* popTbs = nullptr;
  TFDQuery* qrySQL = nullptr;

  // The log-on user was a superuser when the list was read last.
  bool SuperUser() const { return FSuperUser; }

 protected:
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateComponents();
  void FillList(const QString& Filter);
  QString LoginUser() const;

  bool FSuperUser = false;
};
