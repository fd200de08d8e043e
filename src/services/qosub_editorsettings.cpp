/*
 * Moves the keyboard shortcuts, the reserved words and the editor properties between the settings
 * store and the live objects. Each routine opens a Section, works through AppRegistry or a field
 * table, and closes it. Shortcuts are matched by position between ShortcutTable and
 * ShortcutOption.Texts, and by value name with the caller's actions. LoadReserveSection has to run
 * before LoadEditorSection, which hands ReserveWordList on to the editor properties.
 */
#include "services/qosub_editorsettings.h"

#include "services/qosub_globals.h"
#include "services/qosub_keywords.h"
#include "services/qosub_settingsio.h"

#include <QAction>

#include <algorithm>

// Filled by LoadShortcutSection. Saving before a load would write empty texts for every value name
// that has no action.
TShortcutOption ShortcutOption;

namespace {

using namespace settings_io;

// Stands for "no shortcut" in the table; LoadShortcutSection turns it into an empty key sequence.
constexpr QKeyCombination kNone(Qt::Key_unknown);

constexpr QKeyCombination ctrl(Qt::Key key) {
  return QKeyCombination(Qt::ControlModifier, key);
}

}  // namespace

// The position of a row is also its index in ShortcutOption.Texts, and the name is the key under
// which the shortcut is stored, so renaming a row loses the user's setting. ShortcutCount must
// match the number of rows: too many do not compile, too few leave entries with a null ValueName.
const std::array<TShortcutDef, ShortcutCount>& ShortcutTable() {
  static const std::array<TShortcutDef, ShortcutCount> table = {{
      {"DBCommit", kNone},
      {"DBRollback", kNone},
      {"DBLogon", kNone},
      {"DBLogoff", kNone},
      {"FileExit", kNone},
      {"EditUndo", ctrl(Qt::Key_Z)},
      {"EditRedo", ctrl(Qt::Key_Y)},
      {"EditCut", ctrl(Qt::Key_X)},
      {"EditCopy", ctrl(Qt::Key_C)},
      {"EditPaste", ctrl(Qt::Key_V)},
      {"EditDelete", kNone},
      {"EditRename", kNone},
      {"EditSelectAll", ctrl(Qt::Key_A)},
      {"EditSelectMode", kNone},
      {"EditFind", ctrl(Qt::Key_F)},
      {"EditFindNext", QKeyCombination(Qt::Key_F3)},
      {"EditFindPrev", QKeyCombination(Qt::ShiftModifier, Qt::Key_F3)},
      {"EditReplace", ctrl(Qt::Key_R)},
      {"EditJump", ctrl(Qt::Key_G)},
      {"EditFormat", kNone},
      {"EditComment", ctrl(Qt::Key_Minus)},
      {"EditUpperCase", kNone},
      {"EditLowerCase", kNone},
      {"EditIndentF", kNone},
      {"EditIndentR", kNone},
      {"EditMacroSave", kNone},
      {"EditMacroExec", kNone},
      {"EditOpen", kNone},
      {"ObjectNew", kNone},
      {"ObjectOpen", kNone},
      {"ObjectOpenDefine", kNone},
      {"ObjectOpenSource", kNone},
      {"ObjectOpenData", kNone},
      {"ObjectOpenDataTop", kNone},
      {"ObjectExec", kNone},
      {"ObjectScript", kNone},
      {"ObjectPrint", kNone},
      {"ObjectCross", kNone},
      {"ObjectMatrix", kNone},
      {"ObjectGrant", kNone},
      {"ObjectAnalyze", kNone},
      {"ObjectDelete", QKeyCombination(Qt::Key_Delete)},
      {"ObjectGrep", kNone},
      {"ObjectExport", kNone},
      {"ObjectLoad", kNone},
      {"ViewSQL", ctrl(Qt::Key_S)},
      {"ViewScript", kNone},
      {"ViewField", ctrl(Qt::Key_T)},
      {"ViewTemplate", ctrl(Qt::Key_J)},
      {"ViewSQLCatch", kNone},
      {"ViewSQLCRUD", kNone},
      {"AdminUser", kNone},
      {"AdminStorage", kNone},
      {"AdminSession", kNone},
      {"AdminLock", kNone},
      {"AdminDatabase", kNone},
      {"AdminPerform", kNone},
      {"AdminExport", kNone},
      {"AdminImport", kNone},
      {"AdminLoad", kNone},
      {"ToolCommandSetup", kNone},
      {"ToolReportSetup", kNone},
      {"ToolOption", kNone},
      {"ViewComp", kNone},
      {"ToolIndexAdviser", kNone},
      {"ToolEditorOption", kNone},
      {"ToolScriptOption", kNone},
  }};
  return table;
}

// The comparison is exact, including case: "editcopy" finds nothing although "EditCopy" exists.
QString TShortcutOption::Text(const QString& valueName) const {
  const auto& table = ShortcutTable();
  for (int i = 0; i < ShortcutCount; ++i)
    if (valueName == QLatin1String(table[i].ValueName)) return Texts[i];
  return {};
}

// The portable form does not depend on the language of the user interface, so a stored text can be
// read back under another one.
QString ShortCutToText(const QKeySequence& shortcut) {
  return shortcut.toString(QKeySequence::PortableText);
}

QKeySequence TextToShortCut(const QString& text) {
  const QKeySequence seq = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
  // An empty text has a count of 0 and "Ctrl+K, Ctrl+C" a count of 2, so both give no shortcut.
  // Text that Qt cannot interpret may still yield one key, Key_unknown, which the second test
  // turns away.
  if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return {};
  return seq;
}

// The sort is stable, so words that differ only in case keep their relative order.
void SortReserveWords(QStringList& words) {
  std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
}

void LoadShortcutSection(const QHash<QString, QAction*>& actionsByValueName) {
  Section s(QStringLiteral("SHORTCUT"), false);
  const auto& table = ShortcutTable();
  for (int i = 0; i < ShortcutCount; ++i) {
    const QString name = QString::fromLatin1(table[i].ValueName);
    QAction* action = actionsByValueName.value(name);
    // The fallback is what the action has now; the table's default serves only for a value name
    // without an action.
    const QKeySequence current = action ? action->shortcut()
                                 : table[i].Default.key() == Qt::Key_unknown
                                     ? QKeySequence()
                                     : QKeySequence(table[i].Default);
    // An empty stored text counts as missing: the action gets its form default back.
    const QString text = AppRegistry->GetString(name, ShortCutToText(current));
    // The text is kept as stored, even if TextToShortCut cannot read it and the action ends up
    // without a shortcut.
    ShortcutOption.Texts[i] = text;
    if (action) action->setShortcut(TextToShortCut(text));
  }
  s.Close();
}

// An action's present shortcut wins over the loaded text. ShortcutOption.Texts is only read here,
// so it does not pick up shortcuts changed on the actions since loading.
void SaveShortcutSection(const QHash<QString, QAction*>& actionsByValueName) {
  Section s(QStringLiteral("SHORTCUT"), true);
  const auto& table = ShortcutTable();
  for (int i = 0; i < ShortcutCount; ++i) {
    const QString name = QString::fromLatin1(table[i].ValueName);
    const QAction* action = actionsByValueName.value(name);
    AppRegistry->WriteString(name,
                             action ? ShortCutToText(action->shortcut()) : ShortcutOption.Texts[i]);
  }
  s.Close();
}

void LoadReserveSection() {
  Section s(QStringLiteral("RESERVE"), false);
  // The words are the names of the key's values. If there are none, the built-in keywords take
  // their place, so a list saved empty comes back as the default list. Sorting follows in either
  // case.
  ReserveWordList = AppRegistry->GetValueNames();
  if (ReserveWordList.isEmpty()) GetKeywordList(ReserveWordList);
  SortReserveWords(ReserveWordList);
  s.Close();
}

void SaveReserveSection() {
  {
    // Writing only adds values, so the whole key is deleted first; otherwise words removed from
    // the list would return at the next load. The inner scope ends this section before RESERVE is
    // opened again for writing.
    Section root(QString(), true);
    AppRegistry->DeleteKey(QStringLiteral("RESERVE"));
    root.Close();
  }
  Section s(QStringLiteral("RESERVE"), true);
  for (const QString& word : ReserveWordList) {
    // Not words: an empty entry would become the key's default value, a line break cannot be a
    // value name.
    if (word.trimmed().isEmpty() || word.contains(QLatin1Char('\n')) ||
        word.contains(QLatin1Char('\r')))
      continue;
    // The word is stored unchanged as the value's name; trimming above serves only the test for
    // blank entries.
    AppRegistry->WriteString(word, QString());
  }
  s.Close();
}

namespace {

// Loading and saving share this one table, so a setting's name and member cannot drift apart
// between them. A plain member pointer cannot reach into Caret or Marks, hence the getters; they
// are generic because loading fills a mutable record and saving reads a const one. A new stored
// property needs just a row here.
const std::vector<Field<TEditorProp>>& editorFields() {
  using R = TEditorProp;
  // Members below the top level are reached through a getter usable on const and non-const.
#define TVX_AT(member)   \
  [](auto& p) -> auto& { \
    return p.member;     \
  }
  static const std::vector<Field<R>> f = {
      Text<R>("FontName", &R::FontName, QStringLiteral("ＭＳ ゴシック")),
      Int<R>("FontSize", &R::FontSize, 12),
      Int<R>("FontColor", &R::FontColor, clWindowText),
      Int<R>("Color", &R::Color, clWindow),
      Bool<R>("AutoIndent", TVX_AT(Caret.AutoIndent), false),
      Bool<R>("BackSpaceUnIndent", TVX_AT(Caret.BackSpaceUnIndent), false),
      Bool<R>("FreeCaret", TVX_AT(Caret.FreeCaret), false),
      Bool<R>("InTab", TVX_AT(Caret.InTab), false),
      Bool<R>("NextLine", TVX_AT(Caret.NextLine), true),
      Bool<R>("TabIndent", TVX_AT(Caret.TabIndent), false),
      Bool<R>("SoftTab", TVX_AT(Caret.SoftTab), false),
      Int<R>("TabSize", TVX_AT(Caret.TabSize), 8),
      Bool<R>("SelMove", TVX_AT(Caret.SelMove), true),
      Bool<R>("ShowRecNo", &R::ShowRecNo, true),
      Bool<R>("ShowRuler", &R::ShowRuler, true),
      Int<R>("RulerSize", &R::RulerSize, 10),
      Int<R>("EOFColor", TVX_AT(Marks.EOFColor), clNone),
      Int<R>("CRColor", TVX_AT(Marks.CRColor), 0x808000),
      Int<R>("ULColor", TVX_AT(Marks.ULColor), clNone),
      Int<R>("TABColor", TVX_AT(Marks.TABColor), 0xC0C0C0),
      Int<R>("SemiSpaceColor", TVX_AT(Marks.SemiSpaceColor), clNone),
      Int<R>("SpaceColor", TVX_AT(Marks.SpaceColor), 0xC0C0C0),
      Int<R>("CommentColor", &R::CommentColor, 0x008000),
      Int<R>("CommentBkColor", &R::CommentBkColor, clNone),
      Int<R>("ConstColor", &R::ConstColor, clNone),
      Int<R>("ConstBkColor", &R::ConstBkColor, clNone),
      Int<R>("ReserveColor", &R::ReserveColor, 0xFF0000),
      Int<R>("ReserveBkColor", &R::ReserveBkColor, clNone),
      Int<R>("SearchColor", &R::SearchColor, clNone),
      Int<R>("SearchBkColor", &R::SearchBkColor, 0xC0C0C0),
  };
#undef TVX_AT
  return f;
}

}  // namespace

void LoadEditorSection(TEditorProp& p) {
  Section s(QStringLiteral("EDITOR"), false);
  // Must come before the assignments below, since Brackets takes over the comment colors read
  // here.
  LoadFields(editorFields(), p);
  // The properties no setting changes.
  p.FixedPitch = true;
  p.Caret.AutoCursor = true;
  p.Caret.LockScroll = false;
  p.Caret.KeepCaret = true;
  p.ShowImageBar = false;
  p.RecNoLeftMargin = 2;
  p.RecNoRightMargin = 2;
  p.RecNoDigits = 5;
  p.RecNoBkColor = clBtnFace;
  p.LeftMargin = 2;
  p.LineComment = QStringLiteral("--");
  p.Quotation = QLatin1Char('\'');
  p.DoubleQuotation = QLatin1Char('"');
  // Block comments carry their own copy of the two colors. Code that changes CommentColor or
  // CommentBkColor later has to set this entry again as well.
  p.Brackets = {{QStringLiteral("/*"), QStringLiteral("*/"), p.CommentColor, p.CommentBkColor}};
  // Takes the list as it stands at this moment; words loaded or edited afterwards need another
  // assignment.
  p.ReserveWordList = ReserveWordList;
  s.Close();
}

// Stores just the properties in editorFields. The fixed ones are not written, as LoadEditorSection
// sets them again on each load.
void SaveEditorSection(const TEditorProp& p) {
  SaveSection(QStringLiteral("EDITOR"), editorFields(), p);
}
