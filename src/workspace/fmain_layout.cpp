// The layout of the main window under GUI\MAIN (window, work space, task bar, status bar, tool
// bars), the reset of the tool bars and the display menu's bar items.
#include "controls/qostsbar.h"
#include "platform/registry/registry.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "workspace/controlbar.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QtEndian>

namespace {

const QString kMainKey = SettingsKey + QStringLiteral("\\GUI\\MAIN");

// A bar's rectangle as stored: left, top, right, bottom, each 32-bit signed little-endian.
QByteArray RectBytes(const QRect& rect) {
  QByteArray bytes(16, '\0');
  const qint32 values[] = {rect.left(), rect.top(), rect.left() + rect.width(),
                           rect.top() + rect.height()};
  for (int i = 0; i < 4; ++i) qToLittleEndian<qint32>(values[i], bytes.data() + 4 * i);
  return bytes;
}

QRect RectOf(const QByteArray& bytes) {
  qint32 values[4];
  for (int i = 0; i < 4; ++i) values[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
  return QRect(QPoint(values[0], values[1]), QSize(values[2] - values[0], values[3] - values[1]));
}

// The current key is closed however the caller ends. Close reports a failure to write the
// settings; the close of a caller that fails on its way only tries.
class TKeyScope {
 public:
  TKeyScope() = default;
  TKeyScope(const TKeyScope&) = delete;
  TKeyScope& operator=(const TKeyScope&) = delete;
  ~TKeyScope() {
    if (closed_) return;
    try {
      AppRegistry->CloseKey();
    } catch (...) {
      // The failure the caller is leaving with is the one that counts.
    }
  }
  void Close() {
    closed_ = true;
    AppRegistry->CloseKey();
  }

 private:
  bool closed_ = false;
};

}  // namespace

QToolBar* TfrmMain::ToolBarOfTag(int Tag) const {
  switch (Tag) {
    case 1:
      return pnlDB;
    case 2:
      return pnlEdit;
    case 3:
      return pnlTool;
    case 4:
      return pnlAdmin;
    case 5:
      return pnlNewObj;
    case 7:
      return pnlTool2;
    default:
      return nullptr;
  }
}

// ---- Restore and store ----

void TfrmMain::LoadMainLayout() {
  if (!AppRegistry->KeyExists(kMainKey)) {
    // A first start has no stored place: the window takes the screen's work area.
    if (const QScreen* own = screen()) setGeometry(own->availableGeometry());
    showMaximized();
    return;
  }
  if (!AppRegistry->OpenKey(kMainKey, false)) return;
  TKeyScope scope;

  // A window stored minimized comes back normal.
  if (AppRegistry->GetInteger(QStringLiteral("WindowState"), 0) == 2) {
    showMaximized();
  } else {
    if (isMaximized() || isMinimized()) showNormal();
    move(AppRegistry->GetInteger(QStringLiteral("Left"), x()),
         AppRegistry->GetInteger(QStringLiteral("Top"), y()));
    resize(AppRegistry->GetInteger(QStringLiteral("Width"), width()),
           AppRegistry->GetInteger(QStringLiteral("Height"), height()));
  }

  // The work-space panel: its size at most half the window's client area along its edge.
  const bool workSpace = AppRegistry->GetBool(QStringLiteral("WorkSpace"), true);
  SetWorkSpaceStyle(AppRegistry->GetInteger(QStringLiteral("WorkSpaceStyle"), 0));
  int align = AppRegistry->GetInteger(QStringLiteral("WorkSpaceAlign"), 2);
  if (align < 1 || align > 4) align = WorkSpaceAlign();
  const bool across = align == 1 || align == 2;
  int size = AppRegistry->GetInteger(QStringLiteral("WorkSpaceSize"), WorkSpaceSize());
  if (size < 2) size = 1;
  size = qMin(size, (across ? height() - menuBar()->height() : width()) / 2);
  (across ? workSpaceHeight_ : workSpaceWidth_) = size;
  pnlWorkSpace->setVisible(workSpace);
  SetWorkSpaceAlign(align);

  scrTask->setVisible(AppRegistry->GetBool(QStringLiteral("TaskBar"), true));
  stsMain->setVisible(AppRegistry->GetBool(QStringLiteral("StatusBar"), true));

  for (QToolBar* bar : {pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlNewObj, pnlTool2})
    LoadToolBarLayout(bar);
  mnuDisplayClick();
  scope.Close();
}

void TfrmMain::LoadToolBarLayout(QToolBar* Bar) {
  const QString name = Bar->objectName();
  QRect rect = ctlTop->BarRect(Bar);
  const QString rectName = name + QStringLiteral("Rect");
  if (AppRegistry->ValueExists(rectName)) {
    // Fewer bytes than a rectangle overwrite its first fields only.
    const QByteArray stored = AppRegistry->ReadBinaryData(rectName);
    if (stored.size() > 16)
      throw ERegistryException(QStringLiteral("'%1' のデータを取得できません。").arg(rectName));
    QByteArray bytes = RectBytes(rect);
    bytes.replace(0, stored.size(), stored);
    rect = RectOf(bytes);
  }
  ctlTop->SetBarVisible(Bar, AppRegistry->GetBool(name + QStringLiteral("Visible"), true));
  if (AppRegistry->GetBool(name + QStringLiteral("Float"), false))
    ctlTop->FloatBar(Bar, rect);
  else
    ctlTop->DockBar(Bar, rect);
}

void TfrmMain::SaveMainLayout() {
  if (!AppRegistry->OpenKey(kMainKey, true)) return;
  TKeyScope scope;

  const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
  if (state == 0) {
    AppRegistry->WriteInteger(QStringLiteral("Left"), x());
    AppRegistry->WriteInteger(QStringLiteral("Top"), y());
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->WriteBool(QStringLiteral("TaskBar"), !scrTask->isHidden());
  AppRegistry->WriteBool(QStringLiteral("StatusBar"), !stsMain->isHidden());
  AppRegistry->WriteBool(QStringLiteral("WorkSpace"), !pnlWorkSpace->isHidden());
  AppRegistry->WriteInteger(QStringLiteral("WorkSpaceStyle"), WorkSpaceStyle());
  AppRegistry->WriteInteger(QStringLiteral("WorkSpaceAlign"), WorkSpaceAlign());
  AppRegistry->WriteInteger(QStringLiteral("WorkSpaceSize"), WorkSpaceSize());

  for (QToolBar* bar : {pnlDB, pnlEdit, pnlTool, pnlTool2, pnlAdmin, pnlNewObj})
    SaveToolBarLayout(bar);
  scope.Close();
}

void TfrmMain::SaveToolBarLayout(QToolBar* Bar) {
  const QString name = Bar->objectName();
  AppRegistry->WriteBinaryData(name + QStringLiteral("Rect"), RectBytes(ctlTop->BarRect(Bar)));
  AppRegistry->WriteBool(name + QStringLiteral("Visible"), ctlTop->IsBarVisible(Bar));
  AppRegistry->WriteBool(name + QStringLiteral("Float"), ctlTop->IsFloating(Bar));
}

void TfrmMain::ResetToolBars() {
  // The administration and new-object bars hold more buttons for EnterpriseDB servers.
  const TfrmObject* current = CurrentForm();
  const bool edb = current && current->g_bPostgresPlus;
  const struct {
    QToolBar* bar;
    QRect rect;
  } resets[] = {
      {pnlDB, QRect(11, 2, 440, 24)},     {pnlEdit, QRect(302, 2, 105, 24)},
      {pnlTool, QRect(11, 30, 72, 24)},   {pnlAdmin, QRect(96, 30, edb ? 170 : 146, 24)},
      {pnlTool2, QRect(255, 30, 99, 24)}, {pnlNewObj, QRect(11, 58, edb ? 362 : 266, 24)},
  };
  for (const auto& reset : resets) {
    ctlTop->SetBarVisible(reset.bar, true);
    ctlTop->DockBar(reset.bar, reset.rect);
  }
}

// ---- The display menu's bar items ----

void TfrmMain::mnuToolClick(QAction* Sender) {
  if (!Sender) return;
  if (Sender->data().toInt() == 6) {
    if (ShowMessageBox(QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"),
                       MB_YESNO | MB_ICONINFORMATION) == IDYES)
      ResetToolBars();
    return;
  }
  QToolBar* bar = ToolBarOfTag(Sender->data().toInt());
  if (!bar) return;
  const bool visible = !ctlTop->IsBarVisible(bar);
  Sender->setChecked(visible);
  ctlTop->SetBarVisible(bar, visible);
}

int TfrmMain::WorkSpaceSize() const {
  // The panel's height at the top or bottom, its width at a side; a hidden panel keeps the size
  // it will come back with.
  const bool across = WorkSpaceAlign() == 1 || WorkSpaceAlign() == 2;
  const int at = splWorkSpace->indexOf(pnlWorkSpace);
  if (!pnlWorkSpace->isHidden() && at >= 0 && splWorkSpace->sizes().value(at) > 0)
    return splWorkSpace->sizes().value(at);
  return across ? workSpaceHeight_ : workSpaceWidth_;
}

void TfrmMain::mnuWorkSpaceClick() {
  const bool visible = pnlWorkSpace->isHidden();
  mnuWorkSpace->setChecked(visible);
  pnlWorkSpace->setVisible(visible);
  // Back at its edge with its size.
  if (visible) SetWorkSpaceAlign(WorkSpaceAlign());
}

void TfrmMain::mnuTaskBarClick() {
  // The task bar's place is always above the status bar, or the bottom without it.
  const bool visible = scrTask->isHidden();
  mnuTaskBar->setChecked(visible);
  scrTask->setVisible(visible);
}

void TfrmMain::mnuStsbarClick() {
  const bool visible = stsMain->isHidden();
  mnuStsbar->setChecked(visible);
  stsMain->setVisible(visible);
}

void TfrmMain::ctlTopMouseUp(Qt::MouseButton Button, const QPoint& GlobalPos) {
  if (Button == Qt::RightButton) mnuToolBar->popup(GlobalPos);
}
