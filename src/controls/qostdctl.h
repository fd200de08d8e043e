#pragma once

// Input controls with a saved value. An editor calls Save after loading an object, asks
// IsChanged before building DDL (only changed values produce statements) and calls Save again
// after a successful change. All of them move the focus like a data-entry form: Enter goes to the
// next control, and the edits pass the focus on with the arrow keys at their text edges.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

// Letter case forced on typed text.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

enum TComboBoxStyle { csDropDown, csDropDownList };

class TqoStrEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TqoStrEdit(QWidget* parent = nullptr);

  QString SaveValue;
  // Save each time the control receives the focus.
  bool AutoSave = false;
  // Left at the start, Right at the end, Up and Down move the focus.
  bool WantArrow = true;
  // Enter moves the focus to the next control and goes no further (no default button).
  bool WantReturns = true;
  // Tab stays in the control instead of moving the focus.
  bool WantTabs = false;

  void Save() { SaveValue = text(); }
  bool IsChanged() const { return text() != SaveValue; }
  // Nothing but blanks (and control characters).
  bool IsNull() const;

  // Typed, pasted and input-method text takes this case; text set by the program is kept as
  // it is, so a name read from the catalog is never altered. While the name-case option
  // (AppOption.UseLowerName) is on when the case is set, the text stays as typed (ecNormal).
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);

  // A null character shows the text; any other masks it with that character.
  QChar PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(QChar c);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  TEditCharCase charCase_ = ecNormal;
  QChar passwordChar_;
};

// A number edit: whatever is typed, pasted or set, only digits and the right-most decimal point
// stay, and with AllowMinus a "-" anywhere in the text becomes one leading minus sign.
class TqoNumEdit : public TqoStrEdit {
  Q_OBJECT
 public:
  explicit TqoNumEdit(QWidget* parent = nullptr);

  bool AllowMinus() const { return allowMinus_; }
  void SetAllowMinus(bool value) { allowMinus_ = value; }

  // The text as a number (decimal point "."); 0 when it is empty or not a number.
  double ValueFloat() const;
  // ValueFloat rounded to the nearest integer, halves away from zero, limited to the int range.
  int ValueInt() const;
  // Writes the value's decimal text. An empty edit stays empty for the value 0.
  void SetValueFloat(double value);
  void SetValueInt(int value);

  // The filter applied to every change of the text.
  static QString FilterText(const QString& text, bool allowMinus);

 protected:
  void focusInEvent(QFocusEvent* e) override;

 private:
  void SetValueText(const QString& valueText);
  bool allowMinus_ = false;
};

class TqoComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TqoComboBox(QWidget* parent = nullptr);

  QString SaveValue;
  bool AutoSave = false;
  bool WantArrow = true;
  bool WantReturns = true;
  bool WantTabs = false;

  void Save() { SaveValue = currentText(); }
  bool IsChanged() const { return currentText() != SaveValue; }
  bool IsNull() const;

  // csDropDown: free text with a list (the default); csDropDownList: a choice of the list only.
  TComboBoxStyle Style() const { return isEditable() ? csDropDown : csDropDownList; }
  void SetStyle(TComboBoxStyle style);

  // As TqoStrEdit's, for the typed text; the items keep the case they were added with.
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);

  void showPopup() override;

 signals:
  // The list is about to drop down: the last moment to refill it.
  void DropDown();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  void PrepareLineEdit();
  TEditCharCase charCase_ = ecNormal;
};

class TqoCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TqoCheckBox(QWidget* parent = nullptr);
  explicit TqoCheckBox(const QString& text, QWidget* parent = nullptr);

  Qt::CheckState SaveValue = Qt::Unchecked;
  bool AutoSave = false;
  bool WantArrow = true;
  bool WantReturns = true;
  bool WantTabs = false;

  void Save() { SaveValue = checkState(); }
  bool IsChanged() const { return checkState() != SaveValue; }

 signals:
  // The state changed, by the user or by the program (setChecked, setCheckState).
  void Click();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
};

class TqoRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit TqoRadioButton(QWidget* parent = nullptr);
  explicit TqoRadioButton(const QString& text, QWidget* parent = nullptr);

  bool SaveValue = false;
  bool AutoSave = false;
  bool WantArrow = true;
  bool WantReturns = true;
  bool WantTabs = false;

  void Save() { SaveValue = isChecked(); }
  bool IsChanged() const { return isChecked() != SaveValue; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
};

// The list box under the query designer's column lists. Select-all (the selectAll slot, which the
// main window's select-all command and Ctrl+A reach) selects every line when several lines may
// be selected, and does nothing otherwise.
class TqoListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TqoListBox(QWidget* parent = nullptr);

  bool MultiSelect() const;
  void SetMultiSelect(bool value);

 public slots:
  void selectAll() override;
};
