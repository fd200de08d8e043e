#pragma once

// The editor of one log-in user: the role editor's attributes, memberships and privileges, and
// the user's password (typed twice), the validity of the password and the connection limit.

#include "editors/objects/frole_common.h"
#include "services/qosub_objtype.h"

#include <QDate>
#include <QTime>

class QDateEdit;
class QIODevice;
class QTimeEdit;
class TqoNumEdit;

class TfrmUser : public TqoRoleEditor {
  Q_OBJECT

 public:
  // ---- Components ----
  QWidget* pnlUser = nullptr;  // left of the privilege group boxes
  TqoStrEdit* txtPassword1 = nullptr;
  TqoStrEdit* txtPassword2 = nullptr;
  TqoCheckBox* chkPass = nullptr;
  QDateEdit* dtpLapseDate = nullptr;
  QTimeEdit* dtpLapseTime = nullptr;
  TqoNumEdit* txtConRest = nullptr;

  // ---- Fields ----
  QDate dtLapseDate;  // the date picker's value saved by the last read
  QTime tiLapseTime;  // the time picker's value saved by the last read

  // What the password edits of an existing user show: it reads as empty and never reaches a
  // statement unless the user types a new password.
  static const QString PasswordPlaceholder;

  // Opens the user ObjectName (a new one for an empty name); see TfrmRole::Create.
  static TfrmUser* Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode);
  static void GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream);

  void chkPassClick();

 protected:
  explicit TfrmUser(TfrmObject* AOwner);
  void SetLoginUserRights() override;
  void ReadLoginValues(const TRoleFacts& Facts) override;
  void SaveLoginValues() override;
  std::optional<TUserLoginValues> LoginValues() const override;
  void CheckDefineInput() override;
  bool CheckLines(const QStringList& Lines) override;
  bool ConfirmDelete() override;
  QList<TSecretLine> SecretLines() const override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateUserPanel();
};
