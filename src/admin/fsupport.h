#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

namespace admin {

// The facts a support desk asks for, as the support-information dialog shows them.
struct TSupportFacts {
  QString Version;      // the program's file version, four numbers
  QString ProgramPath;  // the program file
  QString LibpqPath;    // the PostgreSQL client library in use; empty when it cannot be told
  QString OSName;
  QString OSVersion;
  QString UserRights;
  QString Path;  // the PATH environment variable as it stands
};

}  // namespace admin
using admin::TSupportFacts;

// The support information: program version and path, the PostgreSQL client library, the
// operating system, the user's rights and the PATH, as plain text to read, copy or print.
class TfrmSupport : public QDialog {
  Q_OBJECT

 public:
  // Builds the text, shows the dialog modally over the main window and returns its result.
  static int ShowWindow();

  explicit TfrmSupport(QWidget* AOwner);

  // The facts of the running program.
  static TSupportFacts CurrentFacts();
  // The text of the dialog, one line each.
  static QStringList SupportLines(const TSupportFacts& Facts);
  // The built-in group whose name stands for the rights of an account: "Administrator" for
  // root and the members of the administrators' groups (sudo, wheel, admin), "Guests" for the
  // account nobody, "Users" for every other account with a name, "Unknown" without one.
  static QString UserRightsName(unsigned UserId, const QString& UserName,
                                const QStringList& GroupNames);
  // The rights of the running process's user; "Unknown" when they cannot be read.
  static QString CurrentUserRights();
  // Four dot-separated numbers from a version text ("0.1.0" gives "0.1.0.0").
  static QString FileVersion(const QString& Version);

  // The whole text to the clipboard, then the information message.
  void actCopyExecute();
  // The print dialog for the text.
  void actPrintExecute();
  // The print procedure: the lines under the title "サポート情報".
  void PrintLines();

  QToolBar* tolCmd = nullptr;
  QToolButton* btnOutput = nullptr;
  QAction* actCopy = nullptr;
  QAction* actPrint = nullptr;
  QPlainTextEdit* txtInfo = nullptr;
  QPushButton* btnOk = nullptr;
  QStringList Lines;
};
