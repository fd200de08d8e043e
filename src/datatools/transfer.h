#pragma once

// Pieces shared by the transfer windows (loader, backup, restore): the command bar with its
// connection selector, the pair of object lists with their move buttons, the encoding list,
// path pieces, the PostgreSQL programs and their logs.

#include "services/qosub_files_pgclient.h"

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class QGroupBox;
class QToolButton;
class QWidget;
class TFDConnectionDefParams;
namespace services {
struct TProgramRun;
}
using services::TProgramRun;
class TqoCheckBox;
class TqoForm;
class TqoListView;
class TqoMemo;

namespace transfer {

// The encodings the encoding boxes offer, after an empty first item.
const QStringList& EncodingItems();

// The command bar: "実行(&E)" (btnExec), "終了(&X)" (btnExit) and, after the caption
// "　データベース", the connection selector cmbDBName (a drop-down list). Each button is at least
// 78 pixels wide.
QToolBar* CreateCommandBar(QWidget* parent, QAction*& btnExec, QAction*& btnExit,
                           QComboBox*& cmbDBName);

// Small builders of the option pages: a named check box, a titled group of controls one above
// the other, and the "..." button beside a path edit.
TqoCheckBox* CreateCheckBox(QWidget* Parent, const char* Name, const QString& Caption);
QGroupBox* CreateGroup(QWidget* Parent, const QString& Caption, const QList<QWidget*>& Controls);
QToolButton* CreateBrowseButton(QWidget* Parent, const char* Name);

// The window's size under the settings key GUI\<Window> (values Width and Height), read when it
// is created and written when it closes, only while it is neither minimised nor maximised.
void LoadWindowSize(TqoForm* Form, const QString& Window);
void SaveWindowSize(TqoForm* Form, const QString& Window);

// The move buttons between a selected list (left) and an available list (right).
struct TMoveButtons {
  QToolButton* btnAddAll = nullptr;  // "全て追加"
  QToolButton* btnAdd = nullptr;     // "追加"
  QToolButton* btnDel = nullptr;     // "削除"
  QToolButton* btnDelAll = nullptr;  // "全て削除"
};

// The two lists with their labels ("対象オブジェクト", "選択可能オブジェクト") and the move
// buttons centred between them, in a panel whose two lists share the width equally. The lists
// select whole rows, several at a time, and cannot be edited. A double click or Enter in the
// available list adds its selected rows, a double click or Delete in the selected list removes
// its selected rows; moved rows go to the end of the other list in their order. The lists are
// named lstSelect and lstAll, the buttons btnAddAll, btnAdd, btnDel and btnDelAll, each name
// followed by Suffix.
QWidget* CreateListPair(QWidget* parent, const QString& Suffix, TqoListView*& Selected,
                        QLabel*& SelectedLabel, TqoListView*& Available, QLabel*& AvailableLabel,
                        TMoveButtons& Buttons);

// Moves rows (caption and sub-items) to the end of Target, keeping their order.
void MoveAllItems(TqoListView* Source, TqoListView* Target);
void MoveSelectedItems(TqoListView* Source, TqoListView* Target);

// Gives both lists the same columns (caption, width), emptied of rows.
void SetListColumns(TqoListView* List1, TqoListView* List2,
                    const QList<QPair<QString, int>>& Columns);

// Walks Selected from its last row to its first: a row that Available holds too (same caption
// and, with CompareSubItem, same first sub-item; exact comparison) leaves Available, any other
// row leaves Selected. So a preselection keeps only the objects the available list offers.
void KeepOfferedItems(TqoListView* Selected, TqoListView* Available, bool CompareSubItem);

// The text takes one byte per character in the system's encoding (empty text too).
bool IsSingleByteText(const QString& Text);

// A path's folder part, up to and including its last "/" (empty for a bare name), and the name
// after it.
QString FolderPart(const QString& Path);
QString NamePart(const QString& Path);

// The path a program receives for a file the user named: the real form of its folder
// (GetShortPath) followed by the name. A folder that does not exist stays as typed, so the
// program reports the path the user gave rather than a name in some other folder.
QString ProgramPathOf(const QString& Path);

// A command line as the log shows it: the program and the arguments, each argument that a
// shell would not take as one word put in single quotes, so the line can be run again as it
// stands.
QString CommandLineText(const QString& Program, const QStringList& Arguments);

// The environment of a PostgreSQL program that connects for a connection as User: the
// connection's TLS settings go with it, and its password through a password file of the
// program's own when the user's password file has no line for it and User is the connection's
// own user (another user's password is not ours to know). Keep the result until the program
// has ended: the password file goes with it.
TClientProgramEnvironment ProgramEnvironment(const TFDConnectionDefParams& Params,
                                             const QString& User);

// The database a PostgreSQL program connects to: the log-on's connection string, without its
// secrets (the password file and a private service file give them, see fd::ClientConnection),
// so that the program reaches the server, service and settings the string names; else the
// database name.
QString ProgramDatabase(const TFDConnectionDefParams& Params);
// The same as the programs' argument "--dbname=...": a database name that begins with "-" is
// then never read as an option.
QString DatabaseArgument(const TFDConnectionDefParams& Params);

// The message of a program run that started and did not succeed: Title ("バックアップに失敗しま
// した。"), how the run ended with the error lines it wrote last, Aftermath (what became of the
// output, when the caller knows; may be empty) and where the whole log is.
QString ProgramFailureMessage(const QString& Title, const TProgramRun& Run,
                              const QString& Aftermath = QString());

// A folder only this user can enter, made in Parent (which must exist) with a name of Prefix, this
// process's number and a random part; empty, with the reason in Error, when it cannot be made.
// Such folders that processes of this program, now gone, left in Parent go first.
QString MakePrivateFolder(const QString& Parent, const QString& Prefix, QString& Error);
void RemoveStaleFolders(const QString& Folder, const QString& Prefix);

// The output of a backup program, written beside its target and put in the target's place only
// when the program has finished: a failed or stopped run leaves an earlier file as it was and
// no partial one behind. The program writes into a folder of this program's own (owner-only)
// in the target's folder, so that the final rename stays on one file system and replaces the
// target in one step; what is left there when this goes (a run that did not finish) is removed,
// and so are such folders of earlier runs of this program that ended without removing theirs.
class TStagedOutput {
 public:
  // Target: the file, or for Directory the folder, the user named.
  TStagedOutput(const QString& Target, bool Directory);
  ~TStagedOutput();
  TStagedOutput(const TStagedOutput&) = delete;
  TStagedOutput& operator=(const TStagedOutput&) = delete;

  // Makes the staging folder; false with the reason in Error.
  bool Prepare(QString& Error);
  // Where the program writes (inside the staging folder, named like the target).
  QString Path() const { return staged_; }
  // The finished output replaces the target (an earlier file keeps its permissions); false with
  // the reason in Error, the earlier file untouched.
  bool Commit(QString& Error);
  // The target as the user named it, and whether a file was there before the run.
  QString Target() const { return target_; }
  bool TargetExisted() const { return existed_; }
  // What a run that did not finish leaves, for the user: the earlier file unchanged, or no file.
  QString KeptText() const;

 private:
  QString target_;
  QString real_;  // the file the target names (a link's own target)
  bool directory_;
  bool existed_ = false;
  QString folder_;
  QString staged_;
};

// The log's lines as a file in the system's encoding, without byte-order mark; a failure is
// thrown. Loading replaces the log's text with the file's; a file that cannot be read leaves
// the log as it is.
void SaveLog(const TqoMemo* Log, const QString& FileName);
void LoadLog(TqoMemo* Log, const QString& FileName);

// The platform's file and folder choices; false when cancelled. Filters are "caption(patterns)"
// texts.
bool ChooseSaveFile(QWidget* Parent, QString& FileName, const QStringList& Filters,
                    bool ConfirmOverwrite = false);
bool ChooseOpenFile(QWidget* Parent, QString& FileName, const QStringList& Filters);
bool ChooseFolder(QWidget* Parent, const QString& Caption, QString& Folder);

}  // namespace transfer
