// The editor options dialog: settings to and from the property set, the live sample, colours
// as the stored colour numbers, the reserved words, the checks of OK and what editors get.
#include "admin/feoption.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/editor/editor.h"
#include "platform/editor/editorlexer.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_editorsettings.h"
#include "services/qosub_keywords.h"
#include "workspace/displayoptions.h"
#include "workspace/frame_fixture.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

namespace tvxtest {
namespace {

// Runs the modal editor options dialog with a scripted user and checks the property set that comes
// back. show() plants the user's steps and then opens the dialog, which blocks until those steps
// click OK or Cancel. Inside, changes show up in the sample editor at once, but the caller's
// settings are read only after the dialog has closed. Some tests pass a copy of the main window's
// settings, and the colour test passes the settings themselves, because new editors take theirs
// from there. The reserved words also live in the shared ReserveWordList.
class EditorOptions : public FrameTest {
 protected:
  // whenModal has to come first because ShowWindow does not return while the dialog is open. The
  // steps in act must end by closing it. The result is true for OK and false for Cancel.
  static bool show(TEditorProp& prop, std::function<void(TfrmEditorOption*)> act) {
    whenModal([act](QWidget* dialog) { act(static_cast<TfrmEditorOption*>(dialog)); });
    return TfrmEditorOption::ShowWindow(prop);
  }

  // Presses and releases a mouse button on the colour grid's entry Index.
  static void clickColor(TfrmEditorOption* f, int Index, Qt::MouseButton Button) {
    // The left button sets the foreground and the right button the background.
    QTest::mouseClick(f->grdColors, Button, {}, f->grdColors->CellRect(Index).center());
  }
  // The caption must match exactly one entry. As in any helper, a failed ASSERT ends only this
  // function and not the steps that called it.
  static void selectItem(TfrmEditorOption* f, const QString& Caption) {
    const auto items = f->lstColors->findItems(Caption, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << Caption.toStdString();
    f->lstColors->setCurrentItem(items.first());
  }
  // Lets tests name a colour by its value instead of its place in the grid. The result is -1 for a
  // colour that is not in the list.
  static int entry(TfrmEditorOption* f, TColor Color) {
    return int(f->ColorManager()->ColorList().indexOf(Color));
  }
  // The colour Scintilla paints a style in, as $BBGGRR.
  static long styleFore(TEditor* editor, int style) {
    // Scintilla uses the same byte order as TColor here, so results compare directly: 0x0000FF is
    // red and 0xFF0000 is blue.
    return editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style);
  }
};

TEST_F(EditorOptions, ControlsShowTheSettingsAndOkHandsBackWhatTheyShow) {
  // A copy, so the changes made through the dialog land in this variable and not in the main
  // window's settings.
  TEditorProp prop = main->prpEditor;
  // The first listed font is sure to be found in the list, whatever the machine has installed.
  const QString font = TfrmEditorOption::LoadFontNames().value(0);
  prop.FontName = font;
  prop.FontSize = 14;
  // The flags alternate so that two neighbouring settings wired to each other's check box would be
  // noticed.
  prop.Caret.FreeCaret = true;
  prop.Caret.AutoIndent = false;
  prop.Caret.BackSpaceUnIndent = true;
  prop.Caret.InTab = false;
  prop.Caret.NextLine = true;
  prop.Caret.TabIndent = false;
  prop.Caret.SoftTab = true;
  prop.Caret.SelMove = false;
  prop.Caret.TabSize = 4;
  prop.ShowRecNo = false;
  prop.ShowRuler = true;
  prop.RulerSize = 8;
  prop.ReserveWordList = {"ALPHA", "BETA"};
  QString otherFont;
  ASSERT_TRUE(show(prop, [&](TfrmEditorOption* f) {
    EXPECT_EQ(f->pagOption->currentWidget(), f->tabGeneral);
    // Each box is paired with the value set above. The last two stand for ShowRecNo and ShowRuler.
    const std::pair<TqoCheckBox*, bool> boxes[] = {
        {f->chkFreeCaret, true},   {f->chkAutoIndent, false}, {f->chkBackSpaceUnIndent, true},
        {f->chkInTab, false},      {f->chkNextLine, true},    {f->chkTabIndent, false},
        {f->chkSoftTab, true},     {f->chkSelMove, false},    {f->chkLeftBarVisible, false},
        {f->chkRulerVisible, true}};
    for (const auto& [box, checked] : boxes) {
      EXPECT_EQ(box->isChecked(), checked) << box->objectName().toStdString();
      // Every box is flipped once it has been checked, so after OK each flag must be the opposite
      // of its starting value.
      box->click();
    }
    EXPECT_EQ(f->spnTabSize->value(), 4);
    EXPECT_EQ(f->rdoRulerRange->ItemIndex(), 1);
    EXPECT_EQ(f->lstFontName->currentItem()->text(), font);
    EXPECT_EQ(f->txtFontSize->text(), "14");
    EXPECT_EQ(f->txtReserve->toPlainText(), "ALPHA\nBETA");
    // Every change reaches the sample at once.
    f->spnTabSize->setValue(6);
    // Index 1 stood for a ruler size of 8, and index 0 gives 10.
    f->rdoRulerRange->SetItemIndex(0);
    otherFont = f->lstFontName->item(1)->text();
    f->lstFontName->setCurrentRow(1);
    // setCurrentRow does not emit itemClicked, so the signal is sent by hand, here and for the
    // size list. Row 12 of the sizes is 20.
    emit f->lstFontName->itemClicked(f->lstFontName->item(1));
    f->lstFontSize->setCurrentRow(12);
    emit f->lstFontSize->itemClicked(f->lstFontSize->item(12));
    const TEditorProp& sample = f->txtSample->Properties();
    EXPECT_FALSE(sample.Caret.FreeCaret);
    EXPECT_TRUE(sample.ShowRecNo);
    EXPECT_EQ(sample.Caret.TabSize, 6);
    EXPECT_EQ(sample.RulerSize, 10);
    EXPECT_EQ(sample.FontName, otherFont);
    EXPECT_EQ(sample.FontSize, 20);
    // The two empty lines after zeta become one, the single one after BETA disappears, and the
    // final break adds nothing.
    f->txtReserve->setPlainText("  zeta  \n\n\nBETA\n\nalpha\n");
    f->pagOption->setCurrentWidget(f->tabReserve);
    f->grab().save("/tmp/editor_options_reserve.png");
    f->btnOk->click();
  }));
  EXPECT_FALSE(prop.Caret.FreeCaret);
  EXPECT_TRUE(prop.Caret.AutoIndent);
  EXPECT_FALSE(prop.Caret.BackSpaceUnIndent);
  EXPECT_TRUE(prop.Caret.InTab);
  EXPECT_FALSE(prop.Caret.NextLine);
  EXPECT_TRUE(prop.Caret.TabIndent);
  EXPECT_FALSE(prop.Caret.SoftTab);
  EXPECT_TRUE(prop.Caret.SelMove);
  EXPECT_TRUE(prop.ShowRecNo);
  EXPECT_FALSE(prop.ShowRuler);
  EXPECT_EQ(prop.Caret.TabSize, 6);
  EXPECT_EQ(prop.RulerSize, 10);
  EXPECT_EQ(prop.FontName, otherFont);
  EXPECT_EQ(prop.FontSize, 20);
  // Trimmed words in the order the user gave them, a run of empty lines halved; the shared
  // list takes them.
  EXPECT_EQ(prop.ReserveWordList, QStringList({"zeta", "", "BETA", "alpha"}));
  EXPECT_EQ(ReserveWordList, prop.ReserveWordList);
}

// A run of n empty lines between words leaves n / 2, rounded down: 1 gives 0, 2 gives 1 and 4
// gives 2. Leading runs are dropped whole, so the two in the second case do not leave one behind.
// Words are trimmed, and a line of blanks counts as empty.
TEST(ReserveWordText, LinesKeepTheirOrderAndEmptyLinesAreHalved) {
  const struct {
    QStringList lines;
    QStringList words;
  } cases[] = {
      {{"b", "a", "c"}, {"b", "a", "c"}},
      {{"", "", " x ", "y"}, {"x", "y"}},                // leading empty lines go
      {{"x", "", "y"}, {"x", "y"}},                      // one empty line: none
      {{"x", "", "", "y"}, {"x", "", "y"}},              // two: one
      {{"x", "", "", "", "", "y"}, {"x", "", "", "y"}},  // four: two
      {{"x", ""}, {"x"}},                                // the final break ends the last word
      {{"", "  "}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReserveWordLines(c.lines), c.words) << c.lines.join('|').toStdString();
}

TEST_F(EditorOptions, ColoursAreStoredAsColourNumbersAndMarksFollowThem) {
  // A reference this time: ApplyDisplayOptions takes only the editor, so the new colours must
  // arrive in the main window's own settings to reach it.
  TEditorProp& prop = main->prpEditor;
  prop.ReserveColor = 0xFF0000;
  prop.ReserveBkColor = clNone;
  prop.Marks.EOFColor = clNone;
  // Built before the dialog opens, to show at the end that an existing editor is left alone.
  auto before = std::make_unique<TqoMemo>();
  ApplyDisplayOptions(before.get());

  ASSERT_TRUE(show(prop, [&](TfrmEditorOption* f) {
    // The grid's order: silver before gray, then clNone after the 16 colours.
    const QList<TColor>& colors = f->ColorManager()->ColorList();
    ASSERT_EQ(colors.size(), 17);
    EXPECT_EQ(colors[7], 0xC0C0C0);
    EXPECT_EQ(colors[8], 0x808080);
    EXPECT_EQ(colors[16], clNone);
    // The basic colours are system colours: their marks stand on the "指定なし" panel.
    EXPECT_EQ(f->lstColors->currentRow(), 0);
    // isHidden() asks for the label's own state. isVisible() would also be false for a shown label
    // on a tab page that is not in front.
    EXPECT_FALSE(f->lblFG->isHidden());
    EXPECT_FALSE(f->lblBG->isHidden());

    selectItem(f, "予約語");
    // 0xFF0000 has a cell in the grid, so the foreground mark moves there and its label goes,
    // while the background is clNone and keeps its label on the panel.
    EXPECT_EQ(f->grdColors->ForegroundIndex(), entry(f, 0xFF0000));
    EXPECT_TRUE(f->lblFG->isHidden());
    EXPECT_FALSE(f->lblBG->isHidden());
    clickColor(f, entry(f, 0x0000FF), Qt::LeftButton);   // red
    clickColor(f, entry(f, 0x00FFFF), Qt::RightButton);  // yellow
    EXPECT_TRUE(f->lblBG->isHidden());
    EXPECT_EQ(styleFore(f->txtSample, editorstyle::Reserve), 0x0000FF);

    // A mark has one colour and shows exactly while it has one.
    selectItem(f, "EOF記号");
    EXPECT_FALSE(f->grdColors->BackgroundEnabled());
    EXPECT_FALSE(f->lblFG->isHidden());
    clickColor(f, entry(f, 0x008000), Qt::LeftButton);
    EXPECT_EQ(f->txtSample->Properties().Marks.EOFColor, 0x008000);
    EXPECT_TRUE(TEditorMarkProp::Visible(f->txtSample->Properties().Marks.EOFColor));
    // With the background switched off, this right click must do nothing. The left click on the
    // panel that follows then takes the mark's colour away.
    clickColor(f, entry(f, 0xFFFFFF), Qt::RightButton);  // no background for a mark
    QTest::mouseClick(f->pnlColors, Qt::LeftButton);
    EXPECT_EQ(f->txtSample->Properties().Marks.EOFColor, clNone);
    EXPECT_FALSE(f->lblFG->isHidden());
    // The colour is set once more so that OK has a real value to hand back, rather than the clNone
    // the mark started with.
    clickColor(f, entry(f, 0x808000), Qt::LeftButton);

    // The comment colours reach the "/*" .. "*/" pair as well.
    selectItem(f, "コメント");
    clickColor(f, entry(f, 0x800080), Qt::LeftButton);
    // The right button on the panel's label clears the background, just as the left button on the
    // panel cleared the mark's colour.
    QTest::mouseClick(f->lblBG, Qt::RightButton);
    for (const TEditorBracket& b : f->txtSample->Properties().Brackets) {
      if (b.Start == "/*") {
        EXPECT_EQ(b.Color, 0x800080);
      }
    }
    f->btnOk->click();
  }));
  EXPECT_EQ(prop.ReserveColor, 0x0000FF);
  EXPECT_EQ(prop.ReserveBkColor, 0x00FFFF);
  EXPECT_EQ(prop.Marks.EOFColor, 0x808000);
  EXPECT_EQ(prop.CommentColor, 0x800080);
  EXPECT_EQ(prop.CommentBkColor, clNone);

  // An editor made afterwards gets the new colours; one made before keeps its own.
  auto after = std::make_unique<TqoMemo>();
  ApplyDisplayOptions(after.get());
  EXPECT_EQ(after->Properties().ReserveColor, 0x0000FF);
  EXPECT_EQ(styleFore(after.get(), editorstyle::Reserve), 0x0000FF);
  EXPECT_EQ(styleFore(after.get(), editorstyle::Comment), 0x800080);
  EXPECT_EQ(before->Properties().ReserveColor, 0xFF0000);
  EXPECT_EQ(styleFore(before.get(), editorstyle::Reserve), 0xFF0000);
}

TEST_F(EditorOptions, FontListHoldsFixedPitchFontsAndSizesOutsideTheListBecomeTheFirst) {
  const QStringList fonts = TfrmEditorOption::LoadFontNames();
  // This font has to close the list exactly once, although it is not a fixed-pitch font.
  EXPECT_EQ(fonts.last(), "MS UI Gothic");
  EXPECT_EQ(fonts.count("MS UI Gothic"), 1);
  for (const QString& family : QFontDatabase::families()) {
    if (family.contains("Mono")) {
      EXPECT_TRUE(fonts.contains(family)) << family.toStdString();
    }
  }
  for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Noto Sans CJK JP")}) {
    // Proportional fonts are checked only where they are installed, so the test does not depend on
    // the machine's fonts.
    if (QFontDatabase::families().contains(family)) {
      EXPECT_FALSE(fonts.contains(family)) << family.toStdString();
    }
  }

  TEditorProp prop = main->prpEditor;
  // Neither value is in its list, so the dialog falls back to the first entry of each, which is 8
  // for the size. OK then stores these fallbacks although the user chose nothing.
  prop.FontName = "no such font";
  prop.FontSize = 7;
  ASSERT_TRUE(show(prop, [&](TfrmEditorOption* f) {
    EXPECT_EQ(f->txtFontSize->text(), "8");
    EXPECT_EQ(f->lstFontName->currentRow(), 0);
    EXPECT_EQ(f->txtSample->Properties().FontSize, 8);
    f->btnOk->click();
  }));
  EXPECT_EQ(prop.FontSize, 8);
  EXPECT_EQ(prop.FontName, fonts.first());

  // A stored name the program maps onto an installed font stays the choice.
  InstallFontSubstitutions();
  prop.FontName = "ＭＳ ゴシック";
  ASSERT_TRUE(show(prop, [&](TfrmEditorOption* f) {
    EXPECT_EQ(f->lstFontName->currentItem()->text(), "ＭＳ ゴシック");
    EXPECT_EQ(f->lstFontName->item(f->lstFontName->count() - 1)->text(), "MS UI Gothic");
    f->btnOk->click();
  }));
  EXPECT_EQ(prop.FontName, "ＭＳ ゴシック");
}

TEST_F(EditorOptions, OkRefusesAnEmptySizeAndWordsWithBlanks) {
  TEditorProp prop = main->prpEditor;
  const TEditorProp before = prop;
  ScriptedPrompts prompts;
  // One answer for each of the two refusals. After each message the dialog stays open and turns to
  // the page with the faulty entry.
  prompts.answer(IDOK).answer(IDOK);
  EXPECT_FALSE(show(prop, [&](TfrmEditorOption* f) {
    f->txtFontSize->setText("0");
    f->btnOk->click();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "サイズは1以上の整数で入力して下さい。");
    EXPECT_EQ(f->pagOption->currentWidget(), f->tabColor);
    f->txtFontSize->setText("12");

    // The message quotes ORDER BY without its outer blanks: those are trimmed and do no harm, and
    // only the blank inside the entry is refused.
    f->txtReserve->setPlainText("SELECT\n  ORDER BY  \nFROM");
    f->btnOk->click();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "予約語に空白が含まれているため登録できません。(ORDER BY)");
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::None);
    EXPECT_EQ(prompts.asked()[1].Buttons, QList<int>({IDOK}));
    EXPECT_EQ(f->pagOption->currentWidget(), f->tabReserve);
    EXPECT_TRUE(f->isVisible());
    // Cancel is the only way out left for these words, and the caller's list must come back
    // unchanged.
    f->btnCancel->click();
  }));
  EXPECT_EQ(prop.ReserveWordList, before.ReserveWordList);
}

TEST_F(EditorOptions, InitialWordsComeBackOnlyOnOk) {
  TEditorProp prop = main->prpEditor;
  prop.ReserveWordList = {"ONLY"};
  // The shared list starts out equal to the property set, so the comparison at the end of each
  // round also shows that Cancel touched neither.
  ReserveWordList = prop.ReserveWordList;
  QStringList keywords;
  GetKeywordList(keywords);
  // The button fills in the default keywords in sorted order, so the expected list is sorted the
  // same way.
  SortReserveWords(keywords);
  // Cancel has to come first. After OK the property set holds the default keywords, and a further
  // round would no longer start from ONLY.
  for (const bool ok : {false, true}) {
    ScriptedPrompts prompts;
    // The first click is refused and must leave the text alone, and the second is accepted and
    // replaces it. Even then only the text box has changed until OK.
    prompts.answer(IDNO).answer(IDYES);
    const bool result = show(prop, [&](TfrmEditorOption* f) {
      f->btnInitReserveword->click();
      EXPECT_EQ(f->txtReserve->toPlainText(), "ONLY");
      f->btnInitReserveword->click();
      EXPECT_EQ(prompts.asked().value(1).Text, "予約語を初期値に戻しますか？");
      EXPECT_EQ(f->txtReserve->toPlainText(), keywords.join('\n'));
      (ok ? f->btnOk : f->btnCancel)->click();
    });
    EXPECT_EQ(result, ok);
    EXPECT_EQ(prop.ReserveWordList, ok ? keywords : QStringList({"ONLY"}));
    EXPECT_EQ(ReserveWordList, prop.ReserveWordList);
  }
}

}  // namespace
}  // namespace tvxtest
