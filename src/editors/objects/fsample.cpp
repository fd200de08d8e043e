/*
 * Shows the sample text of one object kind in a window beside the editor that asks for it. Both
 * public entry points pass the editor's own window slot to Show, which builds and places a window
 * only while that slot is empty, then loads the text on each call. LoadSample turns the kind into
 * a relative path and looks for it below the data folder first and the program folder second. Size
 * and state are kept under a single settings key: PlaceWindow reads them after construction and
 * FormDestroy writes them from the destructor, so the last window destroyed shapes the next one
 * created.
 */
#include "editors/objects/fsample.h"

#include "controls/commandtoolbar.h"
#include "controls/qomemo.h"
#include "editors/objects/faggregate.h"
#include "editors/objects/fsource.h"
#include "platform/ui/application.h"
#include "platform/ui/filewriter.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "workspace/fmain.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kPlaceKey = QStringLiteral("SAMPLE");

// WindowState values of the settings.
constexpr int kNormal = 0;
// Only read, never written: FormDestroy stores one of the other two values, and PlaceWindow turns
// this one into normal.
constexpr int kMinimized = 1;
constexpr int kMaximized = 2;

}  // namespace

// The result is relative, so LoadSample can put either folder in front of it. An empty result
// makes LoadSample fail, and Show then reports it like a missing file.
QString TfrmSample::SampleFileName(int ObjectType) {
  switch (ObjectType) {
    case ot::Procedure:
      return QStringLiteral("sample/procedure.sql");
    case ot::Function:
      return QStringLiteral("sample/function.sql");
    case ot::Package:
      return QStringLiteral("sample/package.sql");
    case ot::Type:
      return QStringLiteral("sample/type.sql");
    case ot::Aggregate:
      return QStringLiteral("sample/aggregate.sql");
    default:
      return QString();
  }
}

TfrmSample::TfrmSample(TqoForm* AOwner) : TqoForm(AOwner) {
  // A window of its own above the others, freed with the editor that owns it.
  setParent(AOwner, Qt::Window | Qt::WindowStaysOnTopHint);
  setObjectName(QStringLiteral("frmSample"));
  setWindowTitle(QStringLiteral("サンプル"));
  resize(560, 440);

  pnlSample = new QWidget(this);
  pnlSample->setObjectName(QStringLiteral("pnlSample"));
  tolCmd = NewCommandToolBar(pnlSample, "tolCmd");
  auto* exit = new QAction(QStringLiteral("終了(&X)"), this);
  exit->setObjectName(QStringLiteral("actExit"));
  if (frmMain) frmMain->SetImageIndex(exit, 42);
  tolCmd->addAction(exit);
  // The tool bar makes the button while the action is added, so the lookup has to follow
  // addAction.
  btnExit = qobject_cast<QToolButton*>(tolCmd->widgetForAction(exit));
  btnExit->setObjectName(QStringLiteral("btnExit"));
  btnExit->setFixedWidth(78);
  connect(exit, &QAction::triggered, this, Guarded([this](bool) { close(); }));

  txtSample = new TqoMemo(pnlSample);
  txtSample->setObjectName(QStringLiteral("txtSample"));
  auto* panel = new QVBoxLayout(pnlSample);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  panel->addWidget(tolCmd);
  panel->addWidget(txtSample, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pnlSample);
  InitForm();
  txtSample->SetReadOnly(true);
}

// A destructor must not let an exception out, as that would end the program, so a failure to save
// the placement is swallowed here.
TfrmSample::~TfrmSample() {
  try {
    FormDestroy();
  } catch (...) {
    // A window that goes away cannot report anything any more.
  }
}

int TfrmSample::ShowWindow(TfrmSource* AOwner, int ObjectType) {
  return Show(AOwner, AOwner->SampleWindow, ObjectType);
}

int TfrmSample::ShowWindowAgr(TfrmAggregate* AOwner, int ObjectType) {
  return Show(AOwner, AOwner->SampleWindow, ObjectType);
}

// Slot is the editor's own pointer, taken by reference so that the new window is stored there. As
// a QPointer it turns null when the window is destroyed, and the next call then builds a new one.
int TfrmSample::Show(TqoForm* AOwner, QPointer<TfrmSample>& Slot, int ObjectType) {
  if (!Slot) {
    Slot = new TfrmSample(AOwner);
    Slot->SetWindowImage(99);
    Slot->setWindowTitle(ObjectTypeToName(ObjectType) + QStringLiteral(" - サンプル"));
    Slot->PlaceWindow();
  }
  TfrmSample* form = Slot;
  // The text is loaded before the window is shown, so a new window without a file never appears.
  // The delete below also empties Slot.
  if (!form->LoadSample(ObjectType)) {
    ShowMessageBox(QStringLiteral("ファイルが見つかりません。"), MB_ICONWARNING);
    delete form;
    return 0;
  }
  form->show();
  form->raise();
  form->activateWindow();
  return 0;
}

void TfrmSample::PlaceWindow() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kPlaceKey), true)) return;
  int state = AppRegistry->GetInteger(QStringLiteral("WindowState"), kNormal);
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  if (state == kMinimized) state = kNormal;
  // A maximized window returns before the move and resize, so the stored width and height are not
  // applied to it.
  if (state == kMaximized) {
    setWindowState(Qt::WindowMaximized);
    return;
  }
  // The caption bar lies under the mouse cursor.
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // With a title bar 30 pixels high and the cursor at (500, 400), the window's corner goes to
  // (470, 370), which leaves the cursor 30 pixels inside both edges.
  const QPoint cursor = QCursor::pos();
  move(cursor.x() - caption, cursor.y() - caption);
  resize(width, height);
}

// Each false return comes before the memo is touched, so a failed call leaves the text shown so
// far unchanged.
bool TfrmSample::LoadSample(int ObjectType) {
  const QString file = SampleFileName(ObjectType);
  if (file.isEmpty()) return false;
  QString path = ProgramDataDir + file;
  if (!QFileInfo::exists(path)) {
    const QString shipped = ProgramDir + file;
    if (!QFileInfo::exists(shipped)) return false;
    // Installed at its first use; the program's copy is read when the data folder refuses it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
      CopyWholeFile(shipped, path);
    } catch (const Exception&) {
      path = shipped;
    }
  }
  txtSample->BeginUpdate();
  // Ends the update on every way out, also when LoadFromFile throws.
  struct TEnd {
    TqoMemo* memo;
    ~TEnd() { memo->EndUpdate(); }
  } end{txtSample};
  txtSample->Lines().Clear();
  txtSample->Lines().LoadFromFile(path, int(GetFileEncoding()));
  txtSample->SetModified(false);
  txtSample->ClearUndo();
  txtSample->SetRowCol(0, 0);
  txtSample->SetTopRow(0);
  return true;
}

void TfrmSample::FormDestroy() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kPlaceKey), true)) return;
  const bool maximized = isMaximized();
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? kMaximized : kNormal);
  // A maximized or minimized window does not have its normal size, so the stored position and size
  // stay as they were.
  if (!maximized && !isMinimized()) {
    AppRegistry->WriteInteger(QStringLiteral("Left"), x());
    AppRegistry->WriteInteger(QStringLiteral("Top"), y());
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->CloseKey();
}
