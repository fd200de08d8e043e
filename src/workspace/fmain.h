#pragma once

#include "platform/editor/editorprop.h"
#include "platform/ui/colors.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

class QAction;
class QMdiArea;
class QMdiSubWindow;

// The log-on values given on the command line: "/U=", "/PS=", "/D=", "/H=", "/P=", "/S=".
struct TCommandLine {
  QString User;
  QString Password;
  QString Database;
  QString Host;
  QString Port;
  QString Schema;
};

// Reads the arguments (without the program name) from the first to the last. The prefix is
// compared in upper case, the value keeps its case, a later argument overwrites an earlier one
// and arguments without a known prefix are ignored.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The file filter of every Excel save dialog, set once when the main window is created.
extern QString ExcelFilter;

// The colour of the tool bars, the control bar and the task bar ($BBGGRR).
inline constexpr TColor ToolBarColor = 0xF3E9DE;

// What the exit of the program needs of a multiple-document window. A window without it answers
// through its own close handling (its close event).
class TExitWindow {
 public:
  virtual ~TExitWindow() = default;
  // May the window close? It may ask the user; false keeps every window open.
  virtual bool CloseQuery() = 0;
  // Connection windows are closed by the exit itself, back-most first, without further questions.
  virtual bool IsConnectionWindow() const { return false; }
};

// The main window: the frame of every other window.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Arguments: the command line without the program name.
  explicit TfrmMain(QStringList arguments, QWidget* parent = nullptr);
  ~TfrmMain() override;

  QMdiArea* MdiArea() const { return mdiMain_; }

  // Default editor settings applied to every SQL editor.
  TEditorProp prpEditor;
  // The actions whose shortcuts the settings keep, by their value name in the settings.
  QHash<QString, QAction*> ShortcutActions;
  // The log-on values of the command line, read at the first paint.
  TCommandLine CommandLine;

  // Chooses the Excel file extension: the spreadsheet writer of the program writes .xlsx.
  void SetExcelExt();
  // Gives the tool bars, the control bar and the task bar their colour.
  void SetBarColors();

  // Asks Window whether it may close. During an exit attempt each window is asked at most once:
  // a window that has agreed answers true without being asked again. Connection windows ask
  // the windows they own through it.
  bool QueryWindowClose(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormPaint();
  // The exit: ask phase, close phase, final steps.
  bool AskPhase();
  void FormCloseQuery();
  void FormClose();
  QList<QMdiSubWindow*> WindowsFrontFirst() const;

  QMdiArea* mdiMain_ = nullptr;
  QStringList arguments_;
  bool painted_ = false;
  bool exiting_ = false;
  bool exited_ = false;
  QSet<const QWidget*> agreed_;
};

// The one main window.
extern TfrmMain* frmMain;
