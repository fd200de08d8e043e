/*
 * Keeps the chosen index in FItemIndex and mirrors it in radio buttons whose group ids equal their
 * item positions. Changes to the items or columns go through Rebuild, which makes the buttons
 * anew. FUpdating is set while code checks or unchecks buttons, so ButtonToggled reacts to the
 * user alone and the setters raise OnClick themselves, after the state is complete.
 */
#include "platform/ui/radiogroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(const QString& Caption, QWidget* parent)
    : QGroupBox(Caption, parent), FButtons(new QButtonGroup(this)), FLayout(new QGridLayout(this)) {
  FButtons->setExclusive(true);
  FLayout->setContentsMargins(8, 4, 8, 4);
  FLayout->setVerticalSpacing(2);
  connect(FButtons, &QButtonGroup::idToggled, this,
          [this](int id, bool checked) { ButtonToggled(id, checked); });
}

void TRadioGroup::SetItems(const QStringList& Value) {
  FItems = Value;
  const bool had = FItemIndex >= 0;
  FItemIndex = -1;
  Rebuild();
  if (had && OnClick) OnClick();
}

void TRadioGroup::AddItem(const QString& Text) {
  FItems.append(Text);
  Rebuild();
}

void TRadioGroup::DeleteItem(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.removeAt(Index);
  bool changed = false;
  if (Index == FItemIndex) {
    FItemIndex = -1;
    changed = true;
  } else if (Index < FItemIndex) {
    // The same item stays chosen under its new position: with item 3 chosen, deleting item 1 makes
    // the index 2.
    --FItemIndex;
  }
  Rebuild();
  if (changed && OnClick) OnClick();
}

void TRadioGroup::SetItemIndex(int Value) {
  if (Value < 0 || Value >= Count()) Value = -1;
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  FUpdating = true;
  if (Value < 0) {
    // An exclusive group cannot clear its last checked button by itself.
    FButtons->setExclusive(false);
    for (QAbstractButton* button : FButtons->buttons()) button->setChecked(false);
    FButtons->setExclusive(true);
  } else if (QAbstractButton* button = FButtons->button(Value)) {
    button->setChecked(true);
  }
  FUpdating = false;
  if (OnClick) OnClick();
}

void TRadioGroup::SetColumns(int Value) {
  FColumns = std::max(1, Value);
  Rebuild();
}

QWidget* TRadioGroup::Button(int Index) const {
  return FButtons->button(Index);
}

void TRadioGroup::Rebuild() {
  FUpdating = true;
  for (QAbstractButton* button : FButtons->buttons()) {
    FButtons->removeButton(button);
    delete button;
  }
  // Rounded up, so 7 items in 3 columns give 3 rows, and item 5 lands in row 2, column 1.
  const int rows = (Count() + FColumns - 1) / FColumns;
  for (int i = 0; i < Count(); ++i) {
    auto* button = new QRadioButton(FItems[i], this);
    FButtons->addButton(button, i);
    FLayout->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    if (i == FItemIndex) button->setChecked(true);
  }
  FUpdating = false;
}

void TRadioGroup::ButtonToggled(int Index, bool Checked) {
  // A user's choice toggles two buttons, the old one off and the new one on; reacting to the
  // checked one raises OnClick once.
  if (FUpdating || !Checked || Index == FItemIndex) return;
  FItemIndex = Index;
  if (OnClick) OnClick();
}
