// The sections SHORTCUT, EDITOR and RESERVE, and the built-in keyword list.
#include "services/qosub_editorsettings.h"
#include "services/qosub_globals.h"
#include "services/qosub_keywords.h"
#include "services/qosub_options.h"

#include <gtest/gtest.h>

#include <QAction>

#include <memory>
#include <set>

namespace {

// Checks that shortcuts, editor properties and reserved words survive the way through the
// registry. The tests seed a section with writeSection, call LoadSettings, change something, call
// SaveSettings and then read the stored values back. valueNames and stored open a TRegistry of
// their own, so they show what was really written and not what the program holds in memory.
// ShortcutOption and ReserveWordList are globals beside the fixture's members, and the loads and
// saves work on them too.
class EditorSettings : public ::testing::Test {
 protected:
  TqosubUnit unit;
  TEditorProp prop;

  void writeSection(const QString& section, const std::vector<std::pair<QString, QString>>& texts) {
    // The last argument lets the key be created when it is absent. A failed assertion leaves only
    // this helper, not the test that called it.
    ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\" + section, true));
    for (const auto& [name, text] : texts) AppRegistry->WriteString(name, text);
    AppRegistry->CloseKey();
  }

  QStringList valueNames(const QString& section) {
    TRegistry reg;
    // EXPECT and not ASSERT, since gtest's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(reg.OpenKeyReadOnly(SettingsKey + "\\" + section));
    return reg.GetValueNames();
  }

  QString stored(const QString& section, const QString& name) {
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly(SettingsKey + "\\" + section));
    return reg.ReadString(name);
  }
};

// A few actions of the main window with the shortcuts of its form.
struct Actions {
  QAction viewSQL{"SQL"}, exec{"実行"}, comment{"コメント"}, undo{"元に戻す"};
  // The map holds the addresses of the actions above, so it is valid only as long as this object
  // lives.
  QHash<QString, QAction*> map{
      {"ViewSQL", &viewSQL}, {"ObjectExec", &exec}, {"EditComment", &comment}, {"EditUndo", &undo}};
  // exec gets no shortcut, which gives the tests an action whose form default is empty.
  Actions() {
    viewSQL.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    comment.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    undo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  }
};

}  // namespace

TEST_F(EditorSettings, ShortcutsKeepTheirFormDefaultsAndSurviveMissingActions) {
  Actions a;
  LoadSettings(prop, a.map);
  EXPECT_EQ(a.viewSQL.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_TRUE(a.exec.shortcut().isEmpty());
  SaveSettings(prop, a.map);
  EXPECT_EQ(stored("SHORTCUT", "ViewSQL"), "Ctrl+S");
  EXPECT_EQ(stored("SHORTCUT", "ObjectExec"), "");
  EXPECT_EQ(stored("SHORTCUT", "EditComment"), "Ctrl+-");
  // Actions the main window does not have yet get their form defaults all the same.
  EXPECT_EQ(stored("SHORTCUT", "EditFindPrev"), "Shift+F3");
  EXPECT_EQ(stored("SHORTCUT", "ObjectDelete"), "Del");
  EXPECT_EQ(stored("SHORTCUT", "DBCommit"), "");
  const QStringList names = valueNames("SHORTCUT");
  EXPECT_EQ(names.first(), "DBCommit");
  EXPECT_EQ(names.last(), "ToolScriptOption");
  // Counts distinct names: two table entries with the same name would share one value and leave
  // the set one short.
  EXPECT_EQ(std::set<QString>(names.begin(), names.end()).size(), size_t(ShortcutCount));
}

TEST_F(EditorSettings, StoredShortcutsApplyOrAreKeptForLater) {
  writeSection("SHORTCUT", {{"ViewSQL", "Ctrl+Shift+Q"},  // changed by the user
                            {"ObjectExec", "F9"},
                            {"EditComment", "no such key"},  // cannot be converted
                            {"EditUndo", ""},                // emptied: the form default
                            {"EditFind", "Alt+F"}});         // action not there yet
  Actions a;
  LoadSettings(prop, a.map);
  EXPECT_EQ(a.viewSQL.shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
  EXPECT_EQ(a.exec.shortcut(), QKeySequence(Qt::Key_F9));
  // A text that cannot be converted clears the shortcut and does not fall back to the form's
  // Ctrl+-, while the emptied EditUndo does get its default back.
  EXPECT_TRUE(a.comment.shortcut().isEmpty());
  EXPECT_EQ(a.undo.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  // With no action to carry it, the text waits in ShortcutOption, and the save below writes it
  // back unchanged.
  EXPECT_EQ(ShortcutOption.Text("EditFind"), "Alt+F");

  a.exec.setShortcut(QKeySequence(Qt::Key_F5));  // the options dialog changed it
  // The save takes the shortcut from the action where there is one, so F5 replaces the F9 that was
  // loaded.
  SaveSettings(prop, a.map);
  EXPECT_EQ(stored("SHORTCUT", "ObjectExec"), "F5");
  EXPECT_EQ(stored("SHORTCUT", "EditComment"), "");
  EXPECT_EQ(stored("SHORTCUT", "EditUndo"), "Ctrl+Z");
  EXPECT_EQ(stored("SHORTCUT", "EditFind"), "Alt+F");
}

TEST_F(EditorSettings, ShortcutTextsReadBackAsTheSameShortcut) {
  int withDefault = 0;
  for (const TShortcutDef& d : ShortcutTable()) {
    // Key_unknown marks an entry without a default. The 16 counted below are the rest, so giving
    // another entry a default means raising that number.
    if (d.Default.key() == Qt::Key_unknown) continue;
    ++withDefault;
    const QKeySequence seq(d.Default);
    EXPECT_EQ(TextToShortCut(ShortCutToText(seq)), seq) << d.ValueName;
  }
  EXPECT_EQ(withDefault, 16);
  // None of these is a single shortcut: nothing at all, a modifier without a key, an unknown key
  // name, and a sequence of two key strokes.
  for (const char* bad : {"", "Ctrl+", "Foo", "Ctrl+K, Ctrl+D"})
    EXPECT_TRUE(TextToShortCut(bad).isEmpty()) << bad;
  EXPECT_EQ(TextToShortCut("ctrl+shift+f3"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3));
}

TEST_F(EditorSettings, EditorPropertiesDefaultsFixedValuesAndRoundTrip) {
  // Set to wrong values first, so that the checks for false and 2 below prove the load itself
  // resets them.
  prop.Caret.LockScroll = true;  // fixed properties are set again by every load
  prop.LeftMargin = 9;
  LoadSettings(prop, {});
  EXPECT_EQ(prop.FontName, "ＭＳ ゴシック");
  EXPECT_EQ(prop.FontSize, 12);
  EXPECT_EQ(prop.FontColor, clWindowText);
  EXPECT_EQ(prop.Color, clWindow);
  EXPECT_TRUE(prop.Caret.NextLine && prop.Caret.SelMove);
  EXPECT_FALSE(prop.Caret.AutoIndent || prop.Caret.SoftTab);
  EXPECT_EQ(prop.Caret.TabSize, 8);
  EXPECT_EQ(prop.Marks.EOFColor, clNone);
  EXPECT_EQ(prop.Marks.CRColor, 0x808000);
  EXPECT_FALSE(TEditorMarkProp::Visible(prop.Marks.EOFColor));
  EXPECT_TRUE(TEditorMarkProp::Visible(prop.Marks.CRColor));
  EXPECT_EQ(prop.CommentColor, 0x008000);
  EXPECT_EQ(prop.ReserveColor, 0xFF0000);
  EXPECT_EQ(prop.SearchBkColor, 0xC0C0C0);
  EXPECT_FALSE(prop.Caret.LockScroll);
  EXPECT_TRUE(prop.Caret.AutoCursor && prop.Caret.KeepCaret && prop.FixedPitch);
  EXPECT_EQ(prop.LeftMargin, 2);
  EXPECT_EQ(prop.RecNoDigits, 5);
  EXPECT_EQ(prop.RecNoBkColor, clBtnFace);
  EXPECT_EQ(prop.LineComment, "--");
  EXPECT_EQ(prop.ReserveWordList, ReserveWordList);

  prop.FontName = "Noto Sans Mono CJK JP";
  prop.Caret.TabSize = 4;
  prop.Marks.EOFColor = 0x0000FF;  // shown now
  prop.CommentColor = 0x112233;
  prop.CommentBkColor = 0x445566;
  SaveSettings(prop, {});
  EXPECT_EQ(valueNames("EDITOR").first(), "FontName");
  EXPECT_EQ(valueNames("EDITOR").last(), "SearchBkColor");

  // A fresh object, so the changed values can only have come from the registry.
  TEditorProp again;
  LoadSettings(again, {});
  EXPECT_EQ(again.FontName, "Noto Sans Mono CJK JP");
  EXPECT_EQ(again.Caret.TabSize, 4);
  EXPECT_EQ(again.Marks.EOFColor, 0x0000FF);
  // One comment bracket pair in the comment colours read.
  ASSERT_EQ(again.Brackets.size(), 1);
  EXPECT_EQ(again.Brackets[0].Start, "/*");
  EXPECT_EQ(again.Brackets[0].End, "*/");
  EXPECT_EQ(again.Brackets[0].Color, 0x112233);
  EXPECT_EQ(again.Brackets[0].BkColor, 0x445566);
}

TEST_F(EditorSettings, ReservedWordsComeFromTheKeyOrTheBuiltInList) {
  LoadSettings(prop, {});
  ASSERT_EQ(ReserveWordList.size(), 403);  // empty key: the built-in list, sorted
  // Strictly ascending without regard to case, which also rules out two words differing only in
  // case.
  for (qsizetype i = 1; i < ReserveWordList.size(); ++i)
    EXPECT_LT(ReserveWordList[i - 1].compare(ReserveWordList[i], Qt::CaseInsensitive), 0);
  SaveSettings(prop, {});
  EXPECT_EQ(valueNames("RESERVE").size(), 403);

  // The stored list replaces the built-in one; the key is rewritten whole at exit.
  AppRegistry->OpenKey(SettingsKey, false);
  // Removes the 403 values just saved; writeSection only adds, so they would otherwise be loaded
  // together with FOO.
  AppRegistry->DeleteKey("RESERVE");
  AppRegistry->CloseKey();
  writeSection("RESERVE", {{"FOO", ""}});
  LoadSettings(prop, {});
  EXPECT_EQ(ReserveWordList, QStringList{"FOO"});

  // Five entries, of which two are stored: alpha is dropped as a twin of the earlier Alpha, and
  // the empty word and the one with a line break are left out as well. The save keeps the given
  // order, zeta before Alpha; sorting happens at the next load.
  ReserveWordList = {"zeta", "Alpha", "alpha", "", "two\nlines"};
  SaveSettings(prop, {});
  EXPECT_EQ(valueNames("RESERVE"), (QStringList{"zeta", "Alpha"}));  // case twins are one word
  LoadSettings(prop, {});
  EXPECT_EQ(ReserveWordList, (QStringList{"Alpha", "zeta"}));
  EXPECT_EQ(prop.ReserveWordList, ReserveWordList);
}

TEST(Keywords, BuiltInListAppendsWithoutClearing) {
  QStringList list{"existing"};
  GetKeywordList(list);
  // The 403 built-in words plus the one that was there before the call.
  ASSERT_EQ(list.size(), 404);
  EXPECT_EQ(list[0], "existing");
  EXPECT_EQ(list[1], "ABORT");
  EXPECT_EQ(list.last(), "MATERIALIZED");
  const QStringList words = list.mid(1);
  EXPECT_EQ(std::set<QString>(words.begin(), words.end()).size(), 403u);
  for (qsizetype i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i], words[i].toUpper());
    // The last word is left out of the order check: MATERIALIZED stands at the end of the built-in
    // list, outside its alphabetical order. LoadSettings sorts the list, this function does not.
    if (i > 0 && i < words.size() - 1) {
      EXPECT_LT(words[i - 1], words[i]);
    }
  }
  for (const char* w : {"SELECT", "LC_COLLATE", "XMLSERIALIZE", "ZONE"})
    EXPECT_TRUE(words.contains(w)) << w;
}
