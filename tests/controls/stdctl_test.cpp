// Input controls with saved values: what the user types ends up as the Parts say, the saved value
// tells a change apart, and the keyboard moves the focus like a data-entry form.
#include "controls/qostdctl.h"
#include "services/qosub_options.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <climits>

namespace {

void Commit(QWidget* w, const QString& text) {
  QInputMethodEvent ev;
  ev.setCommitString(text);
  QApplication::sendEvent(w, &ev);
}

// A dialog with a default button and a row of controls in tab order.
struct TForm {
  QDialog dialog;
  QPushButton* ok = new QPushButton("OK");
  int accepted = 0;
  template <class T>
  T* Add(T* w) {
    dialog.layout()->addWidget(w);
    return w;
  }
  TForm() {
    new QVBoxLayout(&dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, [this] { ++accepted; });
  }
  void Show() {
    dialog.layout()->addWidget(ok);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  static void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
};

}  // namespace

TEST(NumEdit, KeepsOnlyDigitsAndTheRightMostPoint) {
  struct Case {
    const char* typed;
    bool allowMinus;
    const char* expected;
  } cases[] = {
      {"1a2.3.4", false, "123.4"},
      {"-5", false, "5"},
      {"-5", true, "-5"},
      {"5-", true, "-5"},
      {"1-2-3", true, "-123"},
      {"..1.", false, "1."},
      {"1 000,50", false, "100050"},
      {"abc", true, ""},
  };
  for (const auto& c : cases) {
    TqoNumEdit edit;
    edit.SetAllowMinus(c.allowMinus);
    QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.expected)) << c.typed << " " << c.allowMinus;
    EXPECT_EQ(TqoNumEdit::FilterText(QString::fromUtf8(c.typed), c.allowMinus), edit.text());
  }

  // Text set by the program and input-method text take the same filter; full-width digits are
  // not digits of a number.
  TqoNumEdit edit;
  edit.setText("1,234.5x");
  EXPECT_EQ(edit.text(), "1234.5");
  edit.clear();
  Commit(&edit, QStringLiteral("１２3"));
  EXPECT_EQ(edit.text(), "3");

  // A letter typed in the middle leaves the caret where the user was typing.
  edit.setText("1234");
  edit.setCursorPosition(2);
  QTest::keyClicks(&edit, "x9");
  EXPECT_EQ(edit.text(), "12934");
  EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST(NumEdit, ValueReadAndWrite) {
  struct Read {
    const char* text;
    double asFloat;
    int asInt;
  } reads[] = {
      {"", 0, 0},
      {".", 0, 0},
      {"1.", 1, 1},
      {".5", 0.5, 1},
      {"2.5", 2.5, 3},
      {"2.49", 2.49, 2},
      {"-2.5", -2.5, -3},
      {"-", 0, 0},
      {"99999999999", 99999999999.0, INT_MAX},
      {"-99999999999", -99999999999.0, INT_MIN},
  };
  for (const auto& r : reads) {
    TqoNumEdit edit;
    edit.SetAllowMinus(true);
    edit.setText(r.text);
    EXPECT_DOUBLE_EQ(edit.ValueFloat(), r.asFloat) << r.text;
    EXPECT_EQ(edit.ValueInt(), r.asInt) << r.text;
  }

  TqoNumEdit edit;
  edit.SetValueInt(0);
  EXPECT_EQ(edit.text(), "");  // an empty edit stays empty for 0
  edit.SetValueInt(7);
  EXPECT_EQ(edit.text(), "7");
  edit.SetValueInt(0);
  EXPECT_EQ(edit.text(), "0");
  edit.SetValueFloat(0.1);
  EXPECT_EQ(edit.text(), "0.1");
  edit.SetValueFloat(1e20);  // never in exponent form, which the filter would mangle
  EXPECT_EQ(edit.text(), "100000000000000000000");
  edit.SetValueFloat(-1.5);  // without AllowMinus the sign cannot stay
  EXPECT_EQ(edit.text(), "1.5");
  edit.SetAllowMinus(true);
  edit.SetValueInt(-42);
  EXPECT_EQ(edit.ValueInt(), -42);
}

TEST(SavedValues, EditsComboCheckAndRadio) {
  TqoStrEdit edit;
  QTest::keyClicks(&edit, "Name");
  Commit(&edit, QStringLiteral("表"));
  EXPECT_EQ(edit.text(), QStringLiteral("Name表"));
  EXPECT_TRUE(edit.IsChanged());
  edit.Save();
  EXPECT_EQ(edit.SaveValue, QStringLiteral("Name表"));
  EXPECT_FALSE(edit.IsChanged());
  edit.setText(QStringLiteral("name表"));  // letter case alone is a change
  EXPECT_TRUE(edit.IsChanged());

  for (const char* blank : {"", "   ", " \t "}) {
    edit.setText(blank);
    EXPECT_TRUE(edit.IsNull()) << '"' << blank << '"';
  }
  edit.setText(" x ");
  EXPECT_FALSE(edit.IsNull());
  edit.setText(QStringLiteral("　"));  // an ideographic blank is text, as a name may hold it
  EXPECT_FALSE(edit.IsNull());

  TqoComboBox combo;
  combo.addItems({"alpha", "beta"});
  combo.setCurrentIndex(0);
  combo.Save();
  EXPECT_FALSE(combo.IsChanged());
  combo.setCurrentIndex(1);
  EXPECT_TRUE(combo.IsChanged());
  combo.setEditText("  ");
  EXPECT_TRUE(combo.IsNull());

  // The list can be refilled when it drops down; the new items are the ones shown.
  QObject::connect(&combo, &TqoComboBox::DropDown, [&] {
    combo.clear();
    combo.addItems({"owner1", "owner2", "owner3"});
  });
  combo.showPopup();
  EXPECT_EQ(combo.count(), 3);
  combo.hidePopup();

  TqoCheckBox check;
  int clicks = 0;
  QObject::connect(&check, &TqoCheckBox::Click, [&] { ++clicks; });
  check.setChecked(true);  // the program's change is a click as well
  EXPECT_EQ(clicks, 1);
  check.Save();
  check.setCheckState(Qt::PartiallyChecked);
  EXPECT_TRUE(check.IsChanged());
  check.setCheckState(Qt::Checked);
  EXPECT_FALSE(check.IsChanged());

  TqoRadioButton radio;
  radio.Save();
  radio.setChecked(true);
  EXPECT_TRUE(radio.IsChanged());
  radio.Save();
  EXPECT_FALSE(radio.IsChanged());
}

TEST(SavedValues, AutoSaveOnEnteringAndNumberSelectsAll) {
  TForm f;
  auto* first = f.Add(new TqoStrEdit);
  auto* edit = f.Add(new TqoStrEdit);
  auto* number = f.Add(new TqoNumEdit);
  auto* combo = f.Add(new TqoComboBox);
  edit->AutoSave = true;
  combo->AutoSave = true;
  f.Show();
  edit->setText("before");
  number->setText("123");
  combo->setEditText("typed");
  TForm::Focus(edit);
  EXPECT_EQ(edit->SaveValue, "before");
  TForm::Focus(number);
  EXPECT_EQ(number->selectedText(), "123");
  EXPECT_EQ(number->SaveValue, "");  // not an auto-saving one
  TForm::Focus(combo);
  EXPECT_EQ(combo->SaveValue, "typed");
  (void)first;
}

TEST(FocusKeys, EnterAndArrowsMoveLikeADataEntryForm) {
  TForm f;
  auto* a = f.Add(new TqoStrEdit);
  auto* b = f.Add(new TqoNumEdit);
  auto* list = f.Add(new TqoComboBox);
  list->SetStyle(csDropDownList);
  list->addItems({"x", "y"});
  auto* check = f.Add(new TqoCheckBox("c"));
  auto* c = f.Add(new TqoStrEdit);
  f.Show();

  TForm::Focus(a);
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), b);
  EXPECT_EQ(f.accepted, 0);  // Enter went no further than the edit

  QTest::keyClick(b, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), a);
  QTest::keyClick(a, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), b);

  // Left only at the start with nothing selected, Right only at the end.
  b->setText("12");
  b->setCursorPosition(1);
  QTest::keyClick(b, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), b);
  QTest::keyClick(b, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Left);  // a drop-down list passes on at once
  EXPECT_EQ(QApplication::focusWidget(), b);
  b->setSelection(0, 1);
  b->setCursorPosition(0);
  b->setSelection(1, -1);  // selection from 1 back to 0: caret at 0, text selected
  ASSERT_EQ(b->cursorPosition(), 0);
  ASSERT_TRUE(b->hasSelectedText());
  QTest::keyClick(b, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), b);

  TForm::Focus(list);
  QTest::keyClick(list, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), check);
  EXPECT_EQ(list->currentText(), "x");  // leaving a list does not change its choice
  QTest::keyClick(check, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), c);

  // Without WantReturns Enter is the dialog's: the default button runs.
  c->WantReturns = false;
  QTest::keyClick(c, Qt::Key_Return);
  EXPECT_EQ(f.accepted, 1);

  // With WantTabs the Tab key stays in the control.
  TForm::Focus(a);
  a->WantTabs = true;
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), a);
  a->WantTabs = false;
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), b);
}

TEST(CharCase, TypedTextTakesTheCaseProgramTextIsKept) {
  TqoStrEdit edit;
  edit.SetCharCase(ecLowerCase);
  QTest::keyClicks(&edit, "MyTable");
  Commit(&edit, QStringLiteral("ＡＢ表"));
  EXPECT_EQ(edit.text(), QStringLiteral("mytableａｂ表"));

  // Pasted text is put into the case as well.
  edit.clear();
  QApplication::clipboard()->setText("PastedName");
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "pastedname");

  // A name read from the catalog keeps its letters.
  edit.setText("MixedCase");
  EXPECT_EQ(edit.text(), "MixedCase");

  TqoStrEdit upper;
  upper.SetCharCase(ecUpperCase);
  QTest::keyClicks(&upper, "abc");
  EXPECT_EQ(upper.text(), "ABC");

  TqoComboBox combo;
  combo.SetCharCase(ecLowerCase);
  combo.addItems({"MySchema", "public"});
  combo.setCurrentIndex(0);
  EXPECT_EQ(combo.currentText(), "MySchema");  // items keep their case
  combo.setEditText({});
  QTest::keyClicks(&combo, "Other");
  Commit(&combo, QStringLiteral("Ｘ"));
  EXPECT_EQ(combo.currentText(), QStringLiteral("otherｘ"));
  EXPECT_EQ(combo.count(), 2);  // typing never adds items
}

TEST(CharCase, NameCaseOptionKeepsTheCaseAsTyped) {
  const bool before = AppOption.UseLowerName;
  AppOption.UseLowerName = true;
  TqoStrEdit edit;
  edit.SetCharCase(ecLowerCase);
  TqoComboBox combo;
  combo.SetCharCase(ecUpperCase);
  AppOption.UseLowerName = before;
  EXPECT_EQ(edit.CharCase(), ecNormal);
  EXPECT_EQ(combo.CharCase(), ecNormal);
  QTest::keyClicks(&edit, "MyTable");
  QTest::keyClicks(&combo, "MySchema");
  EXPECT_EQ(edit.text(), "MyTable");
  EXPECT_EQ(combo.currentText(), "MySchema");
}

TEST(ListBox, SelectAllOnlyWithMultipleSelection) {
  TqoListBox box;
  box.addItems({"a", "b", "c"});
  box.selectAll();
  EXPECT_EQ(box.selectedItems().size(), 0);
  box.SetMultiSelect(true);
  box.selectAll();
  EXPECT_EQ(box.selectedItems().size(), 3);
  box.clearSelection();
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box.selectedItems().size(), 3);
}
