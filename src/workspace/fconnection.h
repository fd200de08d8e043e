#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class TqoListView;

// The version codes of the program: the product code, an optional version number and an
// optional letter "R". Earlier versions kept their saved connection lists under
// "\Software\Morvane\<code>\DATABASE", laid out like this version's list.
struct TGuidList {
  QStringList Version;  // the earlier codes, in the order their lists are offered
  int Count = 0;
};

// The number of a version code: the code without the product code and the letter "R", read as
// an integer; 1 when nothing is left, 0 when the rest is no number.
int VersionNumberOf(const QString& Code);
// The list kept under Code is one of an earlier version: its number is not above this version's
// and it is not this version's own code (letter case ignored).
bool IsEarlierVersionCode(const QString& Code);

// The import of connection lists saved by earlier versions: lists the entries of every earlier
// version found in the settings; the user selects some and imports them into this version's list.
class TfrmConnection : public QDialog {
  Q_OBJECT

 public:
  // Runs the dialog for the log-on dialog's list AList. True when the user chose "取込(&I)" and
  // the import ran (also when every selected entry was there already). Without anything to
  // import it says so and ends with a silent abort, the dialog not shown.
  static bool ShowWindow(TqoListView* AList);

  explicit TfrmConnection(QWidget* AOwner);
  ~TfrmConnection() override;

  // Fills the list with the entries of the earlier versions, reading the settings only. With
  // none found: the message and a silent abort.
  void ListOldVersionConnections();
  // Writes the selected entries that AList does not hold yet into this version's list (a new
  // key "DBnnn" each, added to Sort) and adds them to AList; each is deselected when handled.
  // Nothing selected: a silent abort.
  void ImportConnections(TqoListView* AList);
  // The dialog's size and column widths under GUI\CONNECTION.
  void LoadWindowPlace();
  void SaveWindowPlace();

  QToolBar* tolCmd = nullptr;
  QToolButton* btnImport = nullptr;
  QToolButton* btnExit = nullptr;
  QAction* actImport = nullptr;
  QAction* actExit = nullptr;
  QLabel* lblConnection = nullptr;
  TqoListView* lstUserID = nullptr;

 public slots:
  // Every close keeps the size and the column widths.
  void done(int result) override;

 private:
  void CreateComponents();
  void UpdateActions();

  TGuidList FGuidList;
};
