/*
 * Holds what the DDL preview and execution windows have in common: their icon, the read-only log
 * memo, the cleaning of names for files, and the stored window place. Each window passes its own
 * key below SettingsKey, so their places are kept apart. Both place functions work through the
 * shared AppRegistry, opening a key and closing it again, and do nothing when that object is
 * missing.
 */
#include "workspace/fddlwindow.h"

#include "controls/qomemo.h"
#include "platform/ui/icons.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "workspace/displayoptions.h"
#include "workspace/fmain.h"

#include <QWidget>

namespace ddlwindow {

QIcon WindowIcon() {
  // Without a main window or its image list, the same image, number 10, is painted here in two
  // sizes.
  if (frmMain && frmMain->imgMain) return frmMain->imgMain->Icon(10);
  QIcon icon;
  for (int size : {16, 32}) icon.addPixmap(PaintMainImage(10, size));
  return icon;
}

TqoMemo* CreateLog(QWidget* parent) {
  auto* memo = new TqoMemo(parent);
  memo->setObjectName(QStringLiteral("txtLog"));
  TEditorProp look;
  look.FontName = QStringLiteral("FixedSys");
  look.FontSize = 9;  // 12 pixels
  look.FontColor = 0x000000;
  memo->AssignProperties(look);
  memo->SetReadOnly(true);
  memo->setWrapMode(QsciScintilla::WrapNone);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

void ApplyPlainTextSettings(TqoMemo* memo) {
  ApplyDisplayOptions(memo);
  // Read back after the display options are applied, so the font and other settings stay and only
  // the syntax colours and bracket entries are neutralised.
  TEditorProp plain = memo->Properties();
  plain.CommentColor = plain.FontColor;
  plain.ConstColor = plain.FontColor;
  plain.ReserveColor = plain.FontColor;
  plain.CommentBkColor = clNone;
  plain.ConstBkColor = clNone;
  plain.ReserveBkColor = clNone;
  plain.Brackets.clear();
  memo->AssignProperties(plain);
}

QString FileNamePart(const QString& name) {
  QString part = SanitizeFileName(name);
  // Only a name that is entirely one or two dots is replaced: ".." becomes "__", while "a..b"
  // passes this check unchanged.
  if (part == QLatin1String(".") || part == QLatin1String("..")) part.fill(QLatin1Char('_'));
  // A name made only of such characters still gets a component of its own, not a hidden
  // ".SQL" or a level that vanishes.
  if (part.isEmpty() && !name.isEmpty()) part = QStringLiteral("_");
  return part;
}

void LoadWindowPlace(QWidget* window, const QString& key) {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(SettingsKey + key)) return;
  // Each default is the window's current value, so a missing entry leaves that measure as it was.
  // Callers therefore set their initial size first.
  const int left = AppRegistry->GetInteger(QStringLiteral("Left"), window->x());
  const int top = AppRegistry->GetInteger(QStringLiteral("Top"), window->y());
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), window->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), window->height());
  AppRegistry->CloseKey();
  window->move(left, top);
  window->resize(width, height);
}

void SaveWindowPlace(QWidget* window, const QString& key) {
  if (!AppRegistry) return;
  // A window place that cannot be written is not worth stopping the change the user started.
  try {
    if (AppRegistry->OpenKey(SettingsKey + key, true)) {
      AppRegistry->WriteInteger(QStringLiteral("Left"), window->x());
      AppRegistry->WriteInteger(QStringLiteral("Top"), window->y());
      AppRegistry->WriteInteger(QStringLiteral("Width"), window->width());
      AppRegistry->WriteInteger(QStringLiteral("Height"), window->height());
    }
  } catch (const ERegistryException&) {
  }
  // Closing has its own try so that it is still attempted after a failed write above. Exceptions
  // of other types pass through to the caller.
  try {
    AppRegistry->CloseKey();
  } catch (const ERegistryException&) {
  }
}

}  // namespace ddlwindow
