#pragma once

#include "platform/editor/editorprop.h"

#include <QHash>
#include <QKeySequence>
#include <QString>

#include <array>

class QAction;

// The three settings sections that fill live objects rather than option records:
//   SHORTCUT  the keyboard shortcuts of the main window's actions, one text per action;
//   EDITOR    the default properties of every SQL editor (the main window's TEditorProp);
//   RESERVE   the reserved words, as the value names of the key (ReserveWordList).

inline constexpr int ShortcutCount = 67;

namespace services {

// An action of the main window as SHORTCUT knows it: its value name and the shortcut the
// action has on the main window's form.
struct TShortcutDef {
  const char* ValueName;
  QKeyCombination Default;  // Qt::Key_unknown: none
};

}  // namespace services
using services::TShortcutDef;
const std::array<TShortcutDef, ShortcutCount>& ShortcutTable();

namespace services {

// The stored shortcut text of every action, also of those the main window does not have (yet):
// their texts are written back unchanged.
struct TShortcutOption {
  std::array<QString, ShortcutCount> Texts;
  // The text of a value name; empty for an unknown one.
  QString Text(const QString& valueName) const;
};

}  // namespace services
using services::TShortcutOption;
extern TShortcutOption ShortcutOption;

// The stored text form of a shortcut ("Ctrl+S", "Shift+F3", "Del"; empty for none) and back.
// A text that is not one key with its modifiers gives no shortcut.
QString ShortCutToText(const QKeySequence& shortcut);
QKeySequence TextToShortCut(const QString& text);

// Case-insensitive order of the reserved-word list.
void SortReserveWords(QStringList& words);

// The section routines, in the order LoadSettings and SaveSettings call them.
void LoadShortcutSection(const QHash<QString, QAction*>& actionsByValueName);
void SaveShortcutSection(const QHash<QString, QAction*>& actionsByValueName);
void LoadReserveSection();
void SaveReserveSection();
void LoadEditorSection(TEditorProp& editorProp);
void SaveEditorSection(const TEditorProp& editorProp);
