#pragma once

// The editor of one EnterpriseDB database link: an OCI link to an Oracle database or a libpq
// link to a PostgreSQL database, private to its owner or public. A link has no ALTER form: a
// change drops it and creates it anew in one transaction. The window also tests whether the
// link connects.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "services/qosub_objtype.h"

class QIODevice;
class QLabel;
class TqoCheckBox;
class TqoComboBox;
class TqoRadioButton;

enum TDbLinkKind { ptOci = 0, ptLibpq = 1 };

namespace objects {

// What the CREATE text of a database link is made of.
struct TDbLinkText {
  QString Name;
  bool Public = false;
  TDbLinkKind Kind = ptOci;
  QString User;               // empty: no CONNECT TO
  QString Password;           // as typed
  bool PasswordKnown = true;  // false: read from the server, which never gives it back
  QString Using;              // the connection information; empty: no USING
};

}  // namespace objects
using objects::TDbLinkText;
// The CREATE DATABASE LINK statement. A password that is not known leaves IDENTIFIED BY empty,
// so that running the text stops there instead of creating a link with a password nobody typed.
QStringList DbLinkCreateText(const TDbLinkText& Text, const TObjectTextOptions& Options);

class TfrmDBLink : public TqoObjectEditor {
  Q_OBJECT

 public:
  // ---- Components ----
  QLabel* lblOwner = nullptr;
  TqoComboBox* cmbOwner = nullptr;  // in the name panel; never editable
  TqoCheckBox* chkPublic = nullptr;
  TqoRadioButton* rdoOci = nullptr;
  TqoRadioButton* rdoLibpq = nullptr;
  TqoStrEdit* txtUser = nullptr;
  TqoStrEdit* txtPassword = nullptr;
  TqoStrEdit* txtUsing = nullptr;
  QAction* actOpen = nullptr;  // the connection test
  TFDQuery* qryLink = nullptr;

  // ---- Fields ----
  bool L_bPublic = false;             // the link read or last compiled is public
  TDbLinkKind L_bDbLinkKind = ptOci;  // the kind a new link starts with

  // The connection information a new link proposes for each kind.
  static const QString OciTemplate;
  static const QString LibpqTemplate;
  // What the password edit shows after a read: the password is never read from the server.
  static const QString PasswordPlaceholder;

  // Opens the link ObjectName of Owner (a new one for an empty name). When its window is open
  // already it comes to the front and the call ends with a silent abort.
  static TfrmDBLink* Create(TfrmObject* AOwner, const QString& Owner, const QString& ObjectName,
                            TDbLinkKind wDbLinkKind, bool bPublic, TOpenMode OpenMode);
  // The CREATE statement of the link into Stream (without its password, which a comment asks
  // for); ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Owner, const QString& ObjectName,
                        TDbLinkKind wDbLinkKind, bool bPublic, QIODevice& Stream);

  // The statement that reads one link (:OWNER, :NAME, :PUBLIC).
  static QString LinkSQL();

  QStringList GetSourceCreate() const;
  QStringList GetSourceDrop() const;

  void ShowDefine() override;
  void Compile(QObject* Sender) override;
  void ChangedIsNew() override;

  void rdoOciClick();
  void rdoLibpqClick();
  // "接続": a statement through the link, then whether it worked.
  void actOpenExecute();

 protected:
  explicit TfrmDBLink(TfrmObject* AOwner);
  void UpdateActions() override;
  void actDeleteExecute() override;

 private:
  void CreateComponents();
  void KindClick(bool Oci);
  QString LoginUser() const;
};
