#include "controls/qostdctl.h"

#include "platform/ui/colors.h"
#include "services/qosub_options.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QValidator>

#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>

namespace {

bool IsBlankText(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > u' ') return false;
  return true;
}

// The forms ask for lower-case name input; the name-case option lets every name keep the case
// it was typed in (and quotes it).
TEditCharCase EffectiveCase(TEditCharCase requested) {
  return AppOption.UseLowerName ? ecNormal : requested;
}

QString ApplyCase(const QString& s, TEditCharCase charCase) {
  switch (charCase) {
    case ecUpperCase:
      return s.toUpper();
    case ecLowerCase:
      return s.toLower();
    default:
      return s;
  }
}

// What a key does to the focus before (or instead of) the control's own handling.
enum class TFocusMove { None, NextAndConsume, Next, Previous };

TFocusMove ReturnMove(const QKeyEvent* e, bool wantReturns) {
  if (wantReturns && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
    return TFocusMove::NextAndConsume;
  return TFocusMove::None;
}

bool IsTabKey(const QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const auto* k = static_cast<const QKeyEvent*>(e);
  return (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
         !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// A Tab or Backtab the control wants goes to its own key handling (Keys) instead of moving the
// focus.
bool SendTabToKeys(bool WantTabs, QEvent* e, const std::function<void(QKeyEvent*)>& Keys) {
  if (!WantTabs || !IsTabKey(e)) return false;
  Keys(static_cast<QKeyEvent*>(e));
  e->accept();
  return true;
}

// Enter in a control that takes it as Tab: the focus moves on (Next) and the key is used up.
bool ReturnMovesOn(QKeyEvent* e, bool WantReturns, const std::function<void()>& Next) {
  if (ReturnMove(e, WantReturns) != TFocusMove::NextAndConsume) return false;
  Next();
  e->accept();
  return true;
}

// The same key with its text in the forced case; nullopt when nothing changes.
std::unique_ptr<QKeyEvent> CasedKey(const QKeyEvent* e, TEditCharCase charCase) {
  if (charCase == ecNormal || e->text().isEmpty()) return nullptr;
  const QString cased = ApplyCase(e->text(), charCase);
  if (cased == e->text()) return nullptr;
  return std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                                     e->nativeVirtualKey(), e->nativeModifiers(), cased,
                                     e->isAutoRepeat(), quint16(e->count()));
}

std::unique_ptr<QInputMethodEvent> CasedInput(const QInputMethodEvent* e, TEditCharCase charCase) {
  if (charCase == ecNormal || e->commitString().isEmpty()) return nullptr;
  const QString cased = ApplyCase(e->commitString(), charCase);
  if (cased == e->commitString()) return nullptr;
  auto copy = std::make_unique<QInputMethodEvent>(e->preeditString(), e->attributes());
  copy->setCommitString(cased, e->replacementStart(), e->replacementLength());
  return copy;
}

// Text that reaches the edit by other roads (paste, drop, the context menu) is put into the
// forced case afterwards.
void ForceCaseOnEdit(QLineEdit* edit, const std::function<TEditCharCase()>& charCase) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, charCase](const QString& text) {
    const QString cased = ApplyCase(text, charCase());
    if (cased == text) return;
    const int pos = edit->cursorPosition();
    edit->setText(cased);
    edit->setCursorPosition(pos);
  });
}

// Disabled input fields show the button face, enabled ones the window colour.
void SetFieldColours(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Active, QPalette::Base, ToQColor(clWindow));
  pal.setColor(QPalette::Inactive, QPalette::Base, ToQColor(clWindow));
  pal.setColor(QPalette::Disabled, QPalette::Base, ToQColor(clBtnFace));
  w->setPalette(pal);
}

// Keeps a number edit's text filtered, whatever road the text takes.
class TNumFilter : public QValidator {
 public:
  explicit TNumFilter(TqoNumEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int& pos) const override {
    int kept = 0;
    for (int i = 0; i < pos && i < input.size(); ++i) {
      // Only characters that survive the filter count for the caret.
      const QChar c = input.at(i);
      if (c.isDigit() && c.unicode() < 128) ++kept;
      if (c == u'.' && input.indexOf(u'.', i + 1) < 0) ++kept;
    }
    const QString filtered = TqoNumEdit::FilterText(input, edit_->AllowMinus());
    if (filtered != input) {
      const bool minus = filtered.startsWith(u'-');
      input = filtered;
      pos = std::min<int>(kept + (minus ? 1 : 0), int(filtered.size()));
    }
    return Acceptable;
  }

 private:
  TqoNumEdit* edit_;
};

// The shortest decimal text that reads back as `value`, never in exponent form.
QString DecimalText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  if (value == 0) value = 0;  // no "-0"
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return QStringLiteral("0");
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The end of an edit's key handling, after the focus move Move was found: the focus moves
// (Focus; Enter taken as Tab is used up, an arrow key reaches the base handling too) or the key
// goes in the control's case to the base handling (Base). The key never reaches the window
// behind once the focus moved.
void FinishEditKey(QKeyEvent* e, TFocusMove Move, TEditCharCase CharCase,
                   const std::function<void(bool Next)>& Focus,
                   const std::function<void(QKeyEvent*)>& Base) {
  if (Move == TFocusMove::NextAndConsume) {
    Focus(true);
    e->accept();
    return;
  }
  if (Move != TFocusMove::None) {
    Focus(Move == TFocusMove::Next);
    Base(e);
    e->accept();
    return;
  }
  if (auto cased = CasedKey(e, CharCase)) {
    Base(cased.get());
    e->setAccepted(cased->isAccepted());
    return;
  }
  Base(e);
}

// Input-method text in the control's case, handed to the base handling (Base).
void SendCasedInput(QInputMethodEvent* e, TEditCharCase CharCase,
                    const std::function<void(QInputMethodEvent*)>& Base) {
  if (auto cased = CasedInput(e, CharCase)) {
    Base(cased.get());
    e->setAccepted(cased->isAccepted());
    return;
  }
  Base(e);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TqoStrEdit

TqoStrEdit::TqoStrEdit(QWidget* parent) : QLineEdit(parent) {
  SetFieldColours(this);
  ForceCaseOnEdit(this, [this] { return charCase_; });
}

bool TqoStrEdit::IsNull() const {
  return IsBlankText(text());
}

void TqoStrEdit::SetCharCase(TEditCharCase value) {
  charCase_ = EffectiveCase(value);
}

void TqoStrEdit::SetPasswordChar(QChar c) {
  passwordChar_ = c;
  if (c.isNull()) {
    setEchoMode(QLineEdit::Normal);
    setStyleSheet({});
  } else {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(c.unicode()));
  }
}

bool TqoStrEdit::event(QEvent* e) {
  if (SendTabToKeys(WantTabs, e, [this](QKeyEvent* k) { keyPressEvent(k); })) return true;
  return QLineEdit::event(e);
}

void TqoStrEdit::keyPressEvent(QKeyEvent* e) {
  TFocusMove move = ReturnMove(e, WantReturns);
  if (move == TFocusMove::None && WantArrow) {
    switch (e->key()) {
      case Qt::Key_Left:
        if (cursorPosition() == 0 && !hasSelectedText()) move = TFocusMove::Previous;
        break;
      case Qt::Key_Right:
        if (cursorPosition() == text().size()) move = TFocusMove::Next;
        break;
      case Qt::Key_Up:
        move = TFocusMove::Previous;
        break;
      case Qt::Key_Down:
        move = TFocusMove::Next;
        break;
      default:
        break;
    }
  }
  FinishEditKey(
      e, move, charCase_, [this](bool Next) { focusNextPrevChild(Next); },
      [this](QKeyEvent* k) { QLineEdit::keyPressEvent(k); });
}

void TqoStrEdit::inputMethodEvent(QInputMethodEvent* e) {
  SendCasedInput(e, charCase_, [this](QInputMethodEvent* i) { QLineEdit::inputMethodEvent(i); });
}

void TqoStrEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (AutoSave) Save();
}

// ---------------------------------------------------------------------------------------------
// TqoNumEdit

TqoNumEdit::TqoNumEdit(QWidget* parent) : TqoStrEdit(parent) {
  setValidator(new TNumFilter(this));
}

QString TqoNumEdit::FilterText(const QString& text, bool allowMinus) {
  // From the end: digits stay, and of the decimal points only the right-most one.
  QString kept;
  kept.reserve(text.size() + 1);
  bool pointKept = false;
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const QChar c = text.at(i);
    if (c >= u'0' && c <= u'9') {
      kept.prepend(c);
    } else if (c == u'.' && !pointKept) {
      kept.prepend(c);
      pointKept = true;
    }
  }
  if (allowMinus && text.contains(u'-')) kept.prepend(u'-');
  return kept;
}

double TqoNumEdit::ValueFloat() const {
  bool ok = false;
  const double v = QLocale::c().toDouble(text(), &ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

int TqoNumEdit::ValueInt() const {
  const double v = ValueFloat();
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(std::lround(v));
}

void TqoNumEdit::SetValueFloat(double value) {
  SetValueText(DecimalText(value));
}

void TqoNumEdit::SetValueInt(int value) {
  SetValueText(QString::number(value));
}

void TqoNumEdit::SetValueText(const QString& valueText) {
  if (!text().isEmpty() || valueText != QLatin1String("0")) setText(valueText);
}

void TqoNumEdit::focusInEvent(QFocusEvent* e) {
  TqoStrEdit::focusInEvent(e);
  selectAll();
}

// ---------------------------------------------------------------------------------------------
// TqoComboBox

TqoComboBox::TqoComboBox(QWidget* parent) : QComboBox(parent) {
  setMaxVisibleItems(20);
  SetFieldColours(this);
  SetStyle(csDropDown);
}

bool TqoComboBox::IsNull() const {
  return IsBlankText(currentText());
}

void TqoComboBox::SetCharCase(TEditCharCase value) {
  charCase_ = EffectiveCase(value);
}

void TqoComboBox::SetStyle(TComboBoxStyle style) {
  setEditable(style == csDropDown);
  PrepareLineEdit();
}

void TqoComboBox::showPopup() {
  emit DropDown();
  QComboBox::showPopup();
}

void TqoComboBox::PrepareLineEdit() {
  QLineEdit* edit = lineEdit();
  if (!edit || edit->property("tqoPrepared").toBool()) return;
  edit->setProperty("tqoPrepared", true);
  // No automatic completion, and Enter adds nothing to the list.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  ForceCaseOnEdit(edit, [this] { return charCase_; });
}

bool TqoComboBox::event(QEvent* e) {
  if (SendTabToKeys(WantTabs, e, [this](QKeyEvent* k) { keyPressEvent(k); })) return true;
  return QComboBox::event(e);
}

void TqoComboBox::keyPressEvent(QKeyEvent* e) {
  TFocusMove move = ReturnMove(e, WantReturns);
  if (move == TFocusMove::None && WantArrow) {
    const QLineEdit* edit = lineEdit();
    const bool list = !edit;
    switch (e->key()) {
      case Qt::Key_Left:
        if (list || (edit->cursorPosition() == 0 && !edit->hasSelectedText()))
          move = TFocusMove::Previous;
        break;
      case Qt::Key_Right:
        if (list || edit->cursorPosition() == edit->text().size()) move = TFocusMove::Next;
        break;
      default:
        break;
    }
  }
  FinishEditKey(
      e, move, charCase_, [this](bool Next) { focusNextPrevChild(Next); },
      [this](QKeyEvent* k) { QComboBox::keyPressEvent(k); });
}

void TqoComboBox::inputMethodEvent(QInputMethodEvent* e) {
  SendCasedInput(e, charCase_, [this](QInputMethodEvent* i) { QComboBox::inputMethodEvent(i); });
}

void TqoComboBox::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  if (AutoSave) Save();
}

// ---------------------------------------------------------------------------------------------
// TqoCheckBox, TqoRadioButton

TqoCheckBox::TqoCheckBox(QWidget* parent) : TqoCheckBox(QString(), parent) {}

TqoCheckBox::TqoCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  connect(this, &QCheckBox::stateChanged, this, &TqoCheckBox::Click);
}

bool TqoCheckBox::event(QEvent* e) {
  if (SendTabToKeys(WantTabs, e, [this](QKeyEvent* k) { keyPressEvent(k); })) return true;
  return QCheckBox::event(e);
}

void TqoCheckBox::keyPressEvent(QKeyEvent* e) {
  if (ReturnMovesOn(e, WantReturns, [this] { focusNextPrevChild(true); })) return;
  QCheckBox::keyPressEvent(e);
}

void TqoCheckBox::focusInEvent(QFocusEvent* e) {
  QCheckBox::focusInEvent(e);
  if (AutoSave) Save();
}

TqoRadioButton::TqoRadioButton(QWidget* parent) : QRadioButton(parent) {}

TqoRadioButton::TqoRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

bool TqoRadioButton::event(QEvent* e) {
  if (SendTabToKeys(WantTabs, e, [this](QKeyEvent* k) { keyPressEvent(k); })) return true;
  return QRadioButton::event(e);
}

void TqoRadioButton::keyPressEvent(QKeyEvent* e) {
  if (ReturnMovesOn(e, WantReturns, [this] { focusNextPrevChild(true); })) return;
  QRadioButton::keyPressEvent(e);
}

void TqoRadioButton::focusInEvent(QFocusEvent* e) {
  QRadioButton::focusInEvent(e);
  if (AutoSave) Save();
}

// ---------------------------------------------------------------------------------------------
// TqoListBox

TqoListBox::TqoListBox(QWidget* parent) : QListWidget(parent) {}

bool TqoListBox::MultiSelect() const {
  return selectionMode() == QAbstractItemView::ExtendedSelection ||
         selectionMode() == QAbstractItemView::MultiSelection;
}

void TqoListBox::SetMultiSelect(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

void TqoListBox::selectAll() {
  if (!MultiSelect() || state() == QAbstractItemView::EditingState) return;
  setUpdatesEnabled(false);
  QListWidget::selectAll();
  setUpdatesEnabled(true);
}
