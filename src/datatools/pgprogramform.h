#pragma once

// What the backup and the restore windows share: both run one PostgreSQL client program for the
// connection they choose themselves, built from a selection page, an option page and a log page.
// The command bar, the connection's user and role, the log file, the program's path, the boxes
// both programs know (sections, schema or data only, excluded objects), the checks of a run,
// the program's connection arguments and the logged runs are written here once; each window
// keeps its own controls, rules and argument lists.

#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QTabWidget;
class QToolBar;
class QToolButton;
class TRadioGroup;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoMemo;
class TqoStrEdit;

class TfrmPgProgram : public TqoForm {
  Q_OBJECT

 public:
  // The user the program connects as: the one typed under "ユーザーIDを指定", else the
  // connection's own.
  QString ProgramUser() const;

  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // ---- Handlers ----
  // Checks the controls, asks, stores the options and runs the program.
  virtual void btnExecClick() = 0;
  // The selector's choice becomes the owner; the window is renamed and its controls follow.
  virtual void cmbDBNameChange() = 0;
  virtual void rdoModeClick() = 0;
  virtual void rdoFormatClick() = 0;
  // The boxes that exclude one another: data only, schema only and the sections.
  virtual void UpdateExclusions() = 0;
  // An empty item, the login roles and the other roles of the connection, sorted.
  void cmbRoleNameDropDown();
  void rdoUserIDClick();
  void chkLogClick();
  void btnLogFileClick();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* btnExec = nullptr;
  QAction* btnExit = nullptr;
  QComboBox* cmbDBName = nullptr;
  QWidget* tabSelect = nullptr;
  QWidget* tabOption = nullptr;
  QWidget* tabLog = nullptr;

  TRadioGroup* rdoMode = nullptr;
  TRadioGroup* rdoFormat = nullptr;
  TqoComboBox* cmbRoleName = nullptr;

  TRadioGroup* rdoUserID = nullptr;
  TqoStrEdit* txtUserID = nullptr;
  TqoCheckBox* chkLog = nullptr;
  TqoStrEdit* txtLogFile = nullptr;
  QToolButton* btnLogFile = nullptr;
  QGroupBox* grpSection = nullptr;
  TqoCheckBox* chkPreData = nullptr;
  TqoCheckBox* chkSecData = nullptr;
  TqoCheckBox* chkPostData = nullptr;
  TqoCheckBox* chkSchema = nullptr;
  TqoCheckBox* chkData = nullptr;
  TqoCheckBox* chkGrants = nullptr;
  TqoCheckBox* chkOwner = nullptr;
  TqoCheckBox* chkTablespaces = nullptr;
  TqoCheckBox* chkSecuritylbl = nullptr;
  TqoCheckBox* chkCreateDataBase = nullptr;
  TqoCheckBox* chkTrigger = nullptr;
  TqoCheckBox* chkAuthorization = nullptr;
  TqoCheckBox* chkIfexists = nullptr;

  TqoMemo* txtLog = nullptr;

 protected:
  // Title is the window's caption before the connection text, WindowKey its settings key,
  // Program the client program's name ("pg_dump").
  TfrmPgProgram(QWidget* AOwner, const QString& Title, const QString& WindowKey,
                const QString& Program);

  // ---- building the window ----
  // The command bar and the page control named PagesName; the pages come next.
  QTabWidget* CreateFrame(const char* PagesName);
  // The log page after the two pages, and the window's layout.
  void AddPages();
  // The selection page with its file row (the label, the edit named FileName and its browse
  // button ButtonName), the mode choice titled ModeCaption and the format choice; the window
  // adds its own controls, then EndSelectPage lays them out below the file row.
  QWidget* BeginSelectPage(const char* FileName, const char* ButtonName, const QString& ModeCaption,
                           QLabel*& Label, TqoStrEdit*& Edit, QToolButton*& Button);
  void EndSelectPage(QWidget* Page, QLayout* Values, QWidget* Objects);
  TqoComboBox* CreateRoleBox(QWidget* Page);
  // The option page with the program's row (the edit ProgramName, its browse button
  // ButtonName), the user row and the log row; EndOptionPage lays the window's groups below.
  QWidget* BeginOptionPage(const char* ProgramName, const char* ButtonName, TqoStrEdit*& Edit,
                           QToolButton*& Button);
  void EndOptionPage(QWidget* Page, QGridLayout* Groups);
  // The section boxes, and later their group.
  void CreateSectionBoxes(QWidget* Page);
  void CreateSectionGroup(QWidget* Page);
  // The events every such window answers alike.
  void ConnectSharedEvents();

  // ---- opening ----
  // The steps of opening for AOwner: the form's settings, the plain-text log, Caption, the
  // image, the task button, the connection list and the owner.
  void Prepare(TfrmObject* AOwner, const QString& Caption, int Image);
  // After opening: with no program found, Text says so and the program's edit takes the focus.
  void WarnWhenNoProgram(const QString& Text);

  int DBVer() const;
  void SetConnectionCaption();
  // The program shown stays unless it is missing or too old for the server; another one of the
  // installation then takes its place.
  void ProposeProgram();
  // The stored user and log file as the controls show them.
  void LoadUserID(const QString& UserID);
  void LoadLogFile(const QString& LogFile);
  // The exclusion rules; Allowed is false where the format takes neither schema nor data only.
  void ApplyExclusions(bool Allowed);
  // The page change: the log page shows the kept log file.
  void ShowKeptLog();
  void ChooseProgram();

  // ---- running ----
  // Shows the warning, then activates Page and focuses Control.
  void Refuse(const QString& Text, QWidget* Page, QWidget* Control);
  // The checks of the log file and the program: false after a message. NoProgram and Missing
  // are the window's texts for an empty path and a path that is no file.
  bool CheckProgramAndLog(const QString& NoProgram, const QString& Missing);
  // -h, -p, -U, --role, -w and -v for the connection.
  QStringList ConnectionArguments() const;
  // The sections (servers from 9.2), -a and -s.
  void AddContentArguments(QStringList& Args) const;
  // Runs the program once per argument list, each command line and its output in the log page.
  // A run that cannot start or fails ends them all: the log says why, with Target(i) naming
  // the entry of run i when it names one, and Failed ("バックアップに失敗しました。") heads the
  // message. The log is kept in its file when asked. True when every run succeeded.
  bool RunLogged(const QList<QStringList>& Runs, const QString& Failed,
                 const std::function<QString(int)>& Target = {});

 private:
  QString title_;
  QString windowKey_;
  QString program_;
  QTabWidget* pages_ = nullptr;
  QLabel* programLabel_ = nullptr;
  TqoStrEdit* programEdit_ = nullptr;
  QToolButton* programButton_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  TqoStrEdit* fileEdit_ = nullptr;
  QToolButton* fileButton_ = nullptr;
};
