#pragma once

#include "platform/db/conninfo.h"

#include <QDialog>
#include <QString>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TqoCheckBox;
class TqoListItem;
class TqoListView;
class TqoNumEdit;
class TqoStrEdit;

// The log-on dialog: the user types server, port, database, schema, user and password, or picks
// an entry of the saved connection list, and "接続" opens a connection window. In place of the
// database the user may type a connection string or URI (a service name among its settings),
// whose settings take precedence over the other fields; the TLS mode and files go with it. It
// also keeps the saved list under DATABASE in the settings: its order (Sort), the values of the
// last successful log-on, and one key "DB000", "DB001", ... per entry with its password
// scrambled. A password typed inside a connection string is never kept there: it moves to the
// password field when "接続" is chosen, and is kept, scrambled, only as that field is; the other
// secrets of a connection string (the client key's passphrase) go only to the connection.
class TfrmLogon : public QDialog {
  Q_OBJECT

 public:
  // Opens a connection window from the six values. With AutoPass the dialog is not shown (the
  // values of the command line); otherwise it shows, pre-filled with the values (or, without a
  // user, with those of the last successful log-on) and connects on "接続". A failed connection
  // shows its error and reopens the dialog with what was typed. True when a window was opened.
  // Tls goes with the six values (the last log-on's settings come with its values).
  static bool ShowWindow(const QString& Host, const QString& Port, const QString& DBName,
                         const QString& Schema, const QString& UserID, const QString& Password,
                         bool AutoPass, const fd::TTlsSettings& Tls = {});

  explicit TfrmLogon(QWidget* AOwner);
  ~TfrmLogon() override;

  // Fills the list from the settings and takes the password of the last entry matching the
  // edits.
  void LoadConnectionList();
  // Writes the list order; with Connected also the last values; with chkSave checked the
  // password of the entry matching the edits, or (Connected) a new entry for them.
  void SaveConnectionList(bool Connected);
  // The dialog's size under GUI\LOGON.
  void LoadWindowPlace();
  void SaveWindowPlace();

  // "接続": checks the edits and closes the dialog with OK when they will do.
  void actOkExecute();
  void actUpExecute();
  void actDownExecute();
  void actDelExecute();
  // "接続先リストの取込": the import of the lists of earlier versions into this list.
  void actImportExecute();

  // The TLS settings as the controls show them, and the controls from settings.
  fd::TTlsSettings TlsSettings() const;
  void SetTlsSettings(const fd::TTlsSettings& Tls);

  TqoListView* lstUserID = nullptr;
  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;
  QToolButton* btnDel = nullptr;
  QToolButton* btnImport = nullptr;
  TqoStrEdit* txtUserID = nullptr;
  TqoStrEdit* txtPassword = nullptr;
  TqoStrEdit* txtHost = nullptr;
  TqoNumEdit* txtPort = nullptr;
  TqoStrEdit* txtDatabase = nullptr;
  TqoStrEdit* txtSchema = nullptr;
  // TLS: the mode (the first item leaves libpq's default) and the files, each with a button
  // that chooses it.
  QGroupBox* grpSSL = nullptr;
  QComboBox* cmbSSLMode = nullptr;
  TqoStrEdit* txtSSLRootCert = nullptr;
  TqoStrEdit* txtSSLCert = nullptr;
  TqoStrEdit* txtSSLKey = nullptr;
  QToolButton* btnSSLRootCert = nullptr;
  QToolButton* btnSSLCert = nullptr;
  QToolButton* btnSSLKey = nullptr;
  TqoCheckBox* chkSave = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QAction* actOk = nullptr;
  QAction* actCancel = nullptr;
  QAction* actUp = nullptr;
  QAction* actDown = nullptr;
  QAction* actDel = nullptr;
  QAction* actImport = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the dialog connects with, and what reopens it after a failed connection.
  struct TValues {
    QString Host, Port, Database, Schema, UserID, Password;
    fd::TTlsSettings Tls;
  };
  // The dialog with Values (or, without FromValues, the last log-on's); see ShowWindow.
  static bool Run(const TValues& Values, bool FromValues, bool AutoPass);
  TValues Typed() const;

  void CreateComponents();
  QGroupBox* CreateTlsGroup();
  void ChooseFile(TqoStrEdit* Edit, const QString& Caption);
  // The database edit holds a connection string.
  bool HasConnectionString() const;
  // The database text as it is kept: a connection string without its secrets.
  QString KeptDatabase() const;
  // The database text the connection gets: with the secrets the dialog keeps.
  QString ConnectDatabase() const;
  void UpdateActions();
  void ItemSelected();
  void MoveSelected(int step);
  // The edits equal the entry: user, database and schema exactly, host and port in any case.
  bool Matches(const TqoListItem* item) const;

  // The secrets of a connection string other than the password (sslpassword), taken out of the
  // database text: never shown nor kept in the settings, only given to the connection.
  QList<QPair<QString, QString>> secrets_;
};

// The saved entries' order: the names of Sort (one per line) that still are entries, in that
// order, then the entries Sort does not name, in the order given. Names compare in any case; a
// name listed twice keeps its last place.
QStringList ReconcileSortOrder(const QStringList& Sort, const QStringList& KeyNames);
// The name for a new entry: "DB" with the lowest three-digit number not among KeyNames.
QString NewEntryKeyName(const QStringList& KeyNames);
