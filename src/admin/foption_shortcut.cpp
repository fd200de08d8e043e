// The page "キー操作" of the options dialog: the shortcuts of the main window's actions.
#include "admin/foption.h"

#include "admin/shortcutkeys.h"
#include "controls/qocomctrls.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_editorsettings.h"
#include "workspace/fmain.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>

namespace {

// The menu groups and their actions (by their names in the settings), in tree order.
struct TShortCutGroup {
  const char* Caption;
  std::initializer_list<const char*> Actions;
};
const TShortCutGroup kGroups[] = {
    {"ファイルメニュー", {"DBCommit", "DBRollback", "DBLogon", "DBLogoff", "FileExit"}},
    {"編集メニュー",
     {"EditUndo",      "EditRedo",      "EditCut",       "EditCopy",       "EditPaste",
      "EditDelete",    "EditRename",    "EditSelectAll", "EditSelectMode", "EditFind",
      "EditFindNext",  "EditFindPrev",  "EditReplace",   "EditJump",       "EditFormat",
      "EditComment",   "EditUpperCase", "EditLowerCase", "EditIndentF",    "EditIndentR",
      "EditMacroSave", "EditMacroExec", "EditOpen"}},
    {"オブジェクトリストメニュー",
     {"ObjectNew", "ObjectOpen", "ObjectOpenDefine", "ObjectOpenSource", "ObjectOpenData",
      "ObjectOpenDataTop", "ObjectExec", "ObjectScript", "ObjectPrint", "ObjectCross",
      "ObjectMatrix", "ObjectGrant", "ObjectAnalyze", "ObjectDelete", "ObjectGrep", "ObjectExport",
      "ObjectLoad"}},
    {"表示メニュー", {"ViewSQL", "ViewScript", "ViewField", "ViewTemplate"}},
    {"管理メニュー",
     {"AdminUser", "AdminStorage", "AdminSession", "AdminLock", "AdminDatabase", "AdminPerform",
      "AdminExport", "AdminImport", "AdminLoad"}},
    {"ツールメニュー",
     {"ToolCommandSetup", "ToolReportSetup", "ViewComp", "ToolIndexAdviser", "ViewSQLCatch",
      "ViewSQLCRUD", "ToolOption", "ToolEditorOption", "ToolScriptOption"}},
};

// The keys a shortcut may be made of, by virtual-key code: Delete, digits and letters, F1 to
// F10 and the punctuation keys.
bool IsAssignableKey(int VirtualKey) {
  return VirtualKey == 46 || (VirtualKey >= 48 && VirtualKey <= 90) ||
         (VirtualKey >= 112 && VirtualKey <= 121) || (VirtualKey >= 186 && VirtualKey <= 190) ||
         (VirtualKey >= 192 && VirtualKey <= 221) || VirtualKey == 223;
}

bool IsDigitOrLetter(int VirtualKey) {
  return (VirtualKey >= 48 && VirtualKey <= 57) || (VirtualKey >= 65 && VirtualKey <= 90);
}

// Keys the tree itself moves with; every other key belongs to the assignment.
bool IsNavigationKey(int Key) {
  switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

// Keys that keep their meaning for the dialog: focus changes, OK and Cancel.
bool IsDialogKey(int Key) {
  return Key == Qt::Key_Tab || Key == Qt::Key_Backtab || Key == Qt::Key_Return ||
         Key == Qt::Key_Enter || Key == Qt::Key_Escape;
}

}  // namespace

QString ShortCutCaption(const QString& Caption) {
  // "コピー(&C)" reads "コピー", "&Open" reads "Open"; "&&" stands for one "&".
  QString text = Caption;
  static const QRegularExpression accelerator(QStringLiteral("\\(&[^&)]\\)"));
  text.remove(accelerator);
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == u'&') {
      if (i + 1 < text.size() && text.at(i + 1) == u'&') {
        plain += u'&';
        ++i;
      }
      continue;
    }
    plain += text.at(i);
  }
  return plain.trimmed();
}

QAction* TfrmOption::NodeAction(const TqoTreeNode* Node) {
  return Node ? static_cast<QAction*>(Node->Data) : nullptr;
}

void TfrmOption::AddShortCutItem(TqoTreeNode* Group, QAction* Action) {
  TqoTreeNode* node = lstShortCut->AddChild(Group, ShortCutCaption(Action->text()));
  node->Data = Action;
  node->SetSubItems({ShortCutToText(Action->shortcut())});
}

void TfrmOption::LoadShortCuts() {
  lstShortCut->setUpdatesEnabled(false);
  lstShortCut->clear();
  const QHash<QString, QAction*> actions =
      frmMain ? frmMain->ShortcutActions : QHash<QString, QAction*>();
  for (const TShortCutGroup& group : kGroups) {
    TqoTreeNode* node = lstShortCut->AddChild(nullptr, QString::fromUtf8(group.Caption));
    // An action the main window does not have in this build has nothing to assign.
    for (const char* name : group.Actions)
      if (QAction* action = actions.value(QLatin1String(name))) AddShortCutItem(node, action);
  }
  lstShortCut->expandAll();
  lstShortCut->setUpdatesEnabled(true);
  if (QTreeWidgetItem* first = lstShortCut->topLevelItem(0)) {
    lstShortCut->setCurrentItem(first);
    lstShortCut->scrollToItem(first, QAbstractItemView::PositionAtTop);
  }
}

void TfrmOption::SaveShortCuts() {
  lstShortCut->setUpdatesEnabled(false);
  for (const TqoTreeNode* node : lstShortCut->Nodes())
    if (QAction* action = NodeAction(node))
      action->setShortcut(TextToShortCut(node->SubItems().value(0)));
  lstShortCut->setUpdatesEnabled(true);
  if (frmMain) frmMain->SetShortCut();
}

void TfrmOption::lstShortCutKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  TqoTreeNode* node = lstShortCut->Selected();
  if (!NodeAction(node)) return;
  if (Key == Qt::Key_Space) {
    node->SetSubItem(0, QString());
    return;
  }
  const int vk = shortcutkeys::VirtualKey(Key, Shift.testFlag(Qt::KeypadModifier));
  if (!IsAssignableKey(vk)) return;
  const Qt::KeyboardModifiers mods =
      Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (IsDigitOrLetter(vk) && mods == Qt::NoModifier) return;
  const QString text = ShortCutToText(QKeySequence(QKeyCombination(mods, shortcutkeys::QtKey(vk))));
  for (const TqoTreeNode* other : lstShortCut->Nodes())
    if (other != node && NodeAction(other) && other->SubItems().value(0) == text) {
      ShowMessageFmt(QStringLiteral("同じ%sが既に存在しています。"),
                     {QStringLiteral("ショートカット")}, MB_ICONWARNING);
      return;
    }
  node->SetSubItem(0, text);
}

void TfrmOption::lstShortCutEnter() {
  // F1 is a key to assign here, not the help key.
  if (FHelpHandler) return;
  if (THTMLHelp* help = THTMLHelp::Application()) {
    FHelpHandler = help;
    qApp->removeEventFilter(help);
  }
}

void TfrmOption::lstShortCutExit() {
  if (!FHelpHandler) return;
  qApp->installEventFilter(FHelpHandler);
  FHelpHandler = nullptr;
}

bool TfrmOption::eventFilter(QObject* watched, QEvent* event) {
  if (watched != lstShortCut) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      lstShortCutEnter();
      break;
    case QEvent::FocusOut:
      lstShortCutExit();
      break;
    case QEvent::ShortcutOverride: {
      // The keys go to the tree, not to the shortcuts of the windows.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!IsDialogKey(key->key())) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // No search by typing: only the tree's movement keys reach it.
      if (!IsDialogKey(key->key()) &&
          !(IsNavigationKey(key->key()) && key->modifiers() == Qt::NoModifier))
        return true;
      break;
    }
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) {
        RunGuarded([&] { lstShortCutKeyUp(key->key(), key->modifiers()); });
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}
