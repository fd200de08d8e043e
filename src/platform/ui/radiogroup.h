#pragma once

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;

// A titled group of radio buttons built from a list of item texts, one of which is chosen
// (ItemIndex). The items fill the columns from top to bottom, the first column first. Changing
// the chosen item, by the user or by the program, raises OnClick once.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(const QString& Caption = QString(), QWidget* parent = nullptr);

  int Count() const { return int(FItems.size()); }
  const QStringList& Items() const { return FItems; }
  void SetItems(const QStringList& Value);
  void AddItem(const QString& Text);
  // Deleting the chosen item leaves no item chosen (ItemIndex -1) and raises OnClick.
  void DeleteItem(int Index);
  int IndexOf(const QString& Text) const { return int(FItems.indexOf(Text)); }

  // -1 when no item is chosen; an index outside the items chooses none.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);

  int Columns() const { return FColumns; }
  void SetColumns(int Value);

  // The button of item Index, for tests and for the keyboard focus.
  QWidget* Button(int Index) const;

  std::function<void()> OnClick;

 private:
  void Rebuild();
  void ButtonToggled(int Index, bool Checked);

  QStringList FItems;
  int FItemIndex = -1;
  int FColumns = 1;
  QButtonGroup* FButtons = nullptr;
  QGridLayout* FLayout = nullptr;
  bool FUpdating = false;
};
