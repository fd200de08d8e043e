// The in-place editors of the painted grid.
#include "platform/grids/grids.h"

#include "platform/ui/application.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Returns the first UTF-16 unit of the key's text, or a null character when the key types nothing.
// Control characters survive only for the listed keys or with Ctrl held, so Ctrl+V comes back as
// 0x16 and can be handled as a clipboard key in keyPressEvent.
QChar TypedEditorChar(const QKeyEvent* e) {
  const QString t = e->text();
  if (t.isEmpty()) return {};
  const QChar c = t.at(0);
  if (c.unicode() == 0x7f) return {};
  if (c.unicode() < 0x20) {
    switch (e->key()) {
      case Qt::Key_Backspace:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        return c;
      default:
        return (e->modifiers() & Qt::ControlModifier) ? c : QChar();
    }
  }
  // With Ctrl (and without Alt, which some layouts need for their characters) a key types no
  // printable character: Ctrl+0 is a command, not a "0".
  const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  // Keypad and Shift are masked out first, so Ctrl+Shift+0 types nothing either, while Ctrl+Alt
  // combinations still deliver their character.
  if (mods == Qt::ControlModifier) return {};
  return c;
}

// A Ctrl+letter character is the letter's place in the alphabet: C is 3, V is 22 (0x16) and X is
// 24 (0x18).
constexpr ushort kCtrlC = 0x03, kCtrlV = 0x16, kCtrlX = 0x18;

}  // namespace

// ---- TInplaceEdit ----

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : QLineEdit(grid->viewport()), grid_(grid) {
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // QLineEdit starts with a limit of 32767 characters, which would cut long cell texts.
  setMaxLength(INT_MAX);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  hide();
  // textChanged fires for setText as well as for typing, so code that loads text must set loading_
  // or block signals to keep the change from going back to the grid.
  connect(this, &QLineEdit::textChanged, this, [this] { TextEdited(); });
}

void TInplaceEdit::TextEdited() {
  if (loading_) return;
  RunGuarded([this] { grid_->UpdateText(); });
}

// Loads the current cell. The old text is emptied before the limit changes, and the limit is in
// place before the new text arrives, so setText applies the new cell's limit. A limit of 0 or less
// means unlimited.
void TInplaceEdit::UpdateContents() {
  loading_ = true;
  try {
    setText(QString());
    editLimit_ = grid_->GetEditLimit();
    setMaxLength(editLimit_ > 0 ? editLimit_ : INT_MAX);
    setText(grid_->GetEditText(grid_->Col(), grid_->Row()));
  } catch (...) {
    // If loading_ stayed true after a failed load, TextEdited would ignore all later typing and
    // the grid would not see the edits.
    loading_ = false;
    throw;
  }
  loading_ = false;
  setFont(grid_->font());
}

void TInplaceEdit::Deselect() {
  setSelection(text().size(), 0);
  deselect();
  setCursorPosition(text().size());
}

void TInplaceEdit::Move(const QRect& rect) {
  // An empty rectangle leaves the editor's position and visibility as they were.
  if (rect.isEmpty()) return;
  setGeometry(rect);
  show();
  // The editor takes the focus only from the grid itself; moving it while another control is
  // active must not steal the focus.
  if (grid_->hasFocus()) setFocus();
}

// Entry for a character typed while the grid still had the focus; CharTyped calls it after showing
// the editor. KeyPress may replace the character or null it, and only what remains is applied.
// Control characters other than Backspace insert nothing.
void TInplaceEdit::SendChar(QChar c) {
  KeyPress(c);
  if (c.isNull()) return;
  if (c == QChar('\b'))
    backspace();
  else if (c.unicode() >= 0x20)
    insert(QString(c));
}

bool TInplaceEdit::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // QWidget::event would use Tab to change the focus before keyPressEvent saw it, so with goTabs
    // the key is delivered directly. Alt+Tab combinations keep the default handling.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
        grid_->Options().Contains(goTabs) && !(k->modifiers() & Qt::AltModifier)) {
      keyPressEvent(k);
      return true;
    }
  }
  if (e->type() == QEvent::ShortcutOverride) {
    // The window's clipboard and undo commands win over the edit's own keys, as they do for
    // every control of the program; without such a command the key arrives here as usual.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
        k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Undo) ||
        k->matches(QKeySequence::Redo) || k->matches(QKeySequence::SelectAll)) {
      // QLineEdit would accept the override for these keys and so keep the window's shortcuts from
      // firing.
      e->ignore();
      return true;
    }
  }
  if (e->type() == WM_CUT || e->type() == WM_COPY || e->type() == WM_PASTE ||
      e->type() == WM_CLEAR) {
    RunGuarded([&] { ClipboardMessage(static_cast<TMessageEvent*>(e)); });
    return true;
  }
  return QLineEdit::event(e);
}

// Copying needs no permission; the requests that change the text ask CanEditModify first.
void TInplaceEdit::ClipboardMessage(TMessageEvent* m) {
  if (m->type() == WM_COPY) {
    copy();
  } else if (m->type() == WM_CUT) {
    if (grid_->CanEditModify()) cut();
  } else if (m->type() == WM_PASTE) {
    if (grid_->CanEditModify()) paste();
  } else if (m->type() == WM_CLEAR) {
    if (grid_->CanEditModify()) del();
  }
}

// A key passes three stages: KeyDown may consume it by zeroing key, KeyPress may change or null
// its character, and QLineEdit gets the event only if neither stage dealt with it.
void TInplaceEdit::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  Qt::KeyboardModifiers shift = e->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift |= Qt::ShiftModifier;
  }
  if (key == Qt::Key_Enter) key = Qt::Key_Return;
  // Taken from the event before KeyDown runs, so the character still reaches KeyPress when the key
  // was consumed. Esc, for example, is sent to the grid and zeroed, then its 0x1b is nulled in
  // KeyPress, which sets done.
  const QChar typed = TypedEditorChar(e);
  bool done = false;
  const bool ok = RunGuarded([&] {
    KeyDown(key, shift);
    QChar c = typed;
    if (!c.isNull()) KeyPress(c);
    if (!typed.isNull() && c.isNull()) {
      done = true;  // the character was consumed
      return;
    }
    if (!c.isNull()) {
      // The edit's own clipboard keys, as the clipboard requests.
      const ushort u = c.unicode();
      if (u == kCtrlV || u == kCtrlC || u == kCtrlX) {
        SendMessage(this, u == kCtrlV ? WM_PASTE : u == kCtrlC ? WM_COPY : WM_CUT);
        done = true;
        return;
      }
      // QLineEdit would insert the text stored in the event, so a changed character has to be
      // inserted here. If KeyPress turns "a" into "A", "A" is inserted and the event goes no
      // further.
      if (key == 0 || c != typed) {
        if (c == QChar('\b'))
          backspace();
        else if (c.unicode() >= 0x20)
          insert(QString(c));
        done = true;
        return;
      }
    }
    if (key == 0) done = true;
  });
  // A handler may have hidden the editor, as the grid does on Enter; the key must not then edit
  // the hidden text.
  if (!ok || done || isHidden()) return;
  QLineEdit::keyPressEvent(e);
}

// Text committed by an input method has no key events, so each unit goes through KeyPress here. If
// "a1" is committed and KeyPress nulls the "1", only "a" is inserted. A pure composition update
// has nothing to filter and passes unchanged.
void TInplaceEdit::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (commit.isEmpty()) {
    QLineEdit::inputMethodEvent(e);
    return;
  }
  QString accepted;
  RunGuarded([&] {
    for (QChar c : commit) {
      KeyPress(c);
      if (!c.isNull() && c.unicode() >= 0x20) accepted += c;
    }
  });
  // The event is rebuilt with the same preedit text, attributes and replacement range; only the
  // commit string differs.
  QInputMethodEvent filtered(e->preeditString(), e->attributes());
  filtered.setCommitString(accepted, e->replacementStart(), e->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  RunGuarded([this] { DblClick(); });
  QLineEdit::mouseDoubleClickEvent(e);
}

void TInplaceEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  grid_->InvalidateGrid();
}

void TInplaceEdit::DblClick() {
  grid_->DblClick();
}

void TInplaceEdit::SendToParent(int& Key, Qt::KeyboardModifiers Shift) {
  grid_->KeyDown(Key, Shift);
  // Zeroed even if the grid did nothing with the key, so the editor never acts on a key it has
  // handed over.
  Key = 0;
}

// Decides whether a key belongs to the grid or the text. TCustomGrid::KeyDown raises OnKeyDown
// itself, so keys sent there must not reach parentEvent as well; the zeroed Key ensures that.
void TInplaceEdit::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  const bool ctrl = Shift & Qt::ControlModifier;
  const bool forwardMovement = grid_->Options().Contains(goAlwaysShowEditor);
  const int len = text().size();
  int start = cursorPosition(), end = cursorPosition();
  if (hasSelectedText()) {
    start = selectionStart();
    end = selectionEnd();
  }
  // Tells whether the cursor is at an outer edge, with a fully selected text counting as both
  // edges. For "abc", a cursor at 0 is left only, a cursor at 3 is right only, a selection of 0 to
  // 3 is both, and 1 to 3 is neither.
  const bool leftSide = start == 0 && (end == 0 || end == len);
  const bool rightSide = (start == 0 || end == start) && end == len;
  auto parentEvent = [&] {
    if (grid_->OnKeyDown) grid_->OnKeyDown(grid_, Key, Shift);
  };
  switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
      SendToParent(Key, Shift);
      break;
    case Qt::Key_Insert:
      if (Shift == Qt::NoModifier)
        SendToParent(Key, Shift);
      else if (Shift == Qt::ShiftModifier && !grid_->CanEditModify())
        Key = 0;
      break;
    case Qt::Key_Left:
    case Qt::Key_Home:
      // Arrows leave the cell only when the editor is always shown; otherwise they just move the
      // text cursor.
      if (forwardMovement && (ctrl || leftSide)) SendToParent(Key, Shift);
      break;
    case Qt::Key_Right:
    case Qt::Key_End:
      if (forwardMovement && (ctrl || rightSide)) SendToParent(Key, Shift);
      break;
    case Qt::Key_F2:
      // The handler runs first and may take or change F2. Zeroing Key afterwards also keeps the
      // last line of the method from raising the event twice.
      parentEvent();
      if (Key == Qt::Key_F2) {
        Deselect();
        Key = 0;
      }
      break;
    case Qt::Key_Tab:
      if (!(Shift & Qt::AltModifier)) SendToParent(Key, Shift);
      break;
    case Qt::Key_Delete:
      if (ctrl)
        SendToParent(Key, Shift);
      else if (!grid_->CanEditModify())
        Key = 0;
      break;
    default:
      break;
  }
  if (Key != 0) parentEvent();
}

// The grid's KeyPress runs first, so its OnKeyPress handler can replace the character before
// CanEditAcceptKey judges it. Control characters skip that check.
void TInplaceEdit::KeyPress(QChar& Key) {
  grid_->KeyPress(Key);
  if (!Key.isNull() && Key.unicode() >= 0x20 && !grid_->CanEditAcceptKey(Key)) {
    Key = QChar();
    QApplication::beep();
  }
  switch (Key.unicode()) {
    case 0:
      break;
    case '\t':
    case 0x1b:
      Key = QChar();
      break;
    case '\r':
      // Enter toggles between everything selected and the cursor at the end. It gets this far only
      // with goAlwaysShowEditor, because TCustomGrid::KeyPress otherwise uses it to close the
      // editor.
      if (selectionStart() == 0 && selectedText().size() == text().size())
        Deselect();
      else
        selectAll();
      Key = QChar();
      break;
    default:
      // Ctrl+C is absent from the list, so copying still works in a cell that may not be changed.
      if ((Key == QChar('\b') || Key.unicode() == kCtrlV || Key.unicode() == kCtrlX ||
           Key.unicode() >= 0x20) &&
          !grid_->CanEditModify())
        Key = QChar();
      break;
  }
}

// ---- TInplaceEditList ----

// The button at the right end of the editor: "..." for the ellipsis style, an arrow for the
// pick list.
class TInplaceEditList::TEditButton : public QWidget {
 public:
  explicit TEditButton(TInplaceEditList* edit) : QWidget(edit), edit_(edit) {
    // Without its own cursor the button would inherit the text cursor of the edit around it.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionButton o;
    o.initFrom(this);
    o.rect = rect();
    o.state |= pressed_ ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &o, &p, this);
    if (edit_->EditStyle() == esEllipsis) {
      p.setPen(palette().color(QPalette::ButtonText));
      p.drawText(rect(), Qt::AlignCenter, QStringLiteral("..."));
    } else {
      QStyleOption a;
      a.initFrom(this);
      a.rect = rect().adjusted(3, 3, -3, -3);
      style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &a, &p, this);
    }
  }
  // The button acts on press, not on release. A press while the list is open closes it without
  // taking a value.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
    RunGuarded([this] {
      if (edit_->EditStyle() == esEllipsis) {
        edit_->DoEditButtonClick();
      } else if (edit_->ListVisible()) {
        edit_->CloseUp(false);
      } else {
        edit_->setFocus();
        edit_->DropDown();
      }
    });
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    pressed_ = false;
    update();
  }

 private:
  TInplaceEditList* edit_;
  bool pressed_ = false;
};

TInplaceEditList::TInplaceEditList(TCustomGrid* grid) : TInplaceEdit(grid) {}

TInplaceEditList::~TInplaceEditList() {
  // Cleared before the list goes: its own destruction still passes events through eventFilter.
  delete std::exchange(pickList_, nullptr);
}

QListWidget* TInplaceEditList::PickList() {
  if (!pickList_) {
    // The list has no parent, so the destructor must delete it.
    pickList_ = new QListWidget();
    pickList_->setWindowFlags(Qt::Popup);
    pickList_->setFocusPolicy(Qt::NoFocus);
    pickList_->setUniformItemSizes(true);
    pickList_->installEventFilter(this);
    // Mouse events arrive at the viewport, but keys and Hide arrive at the list itself, so both
    // are filtered.
    pickList_->viewport()->installEventFilter(this);
  }
  return pickList_;
}

void TInplaceEditList::SetEditStyle(TEditStyle value) {
  editStyle_ = value;
  if (value == esSimple) {
    if (button_) button_->hide();
    setTextMargins(0, 0, 0, 0);
  } else {
    if (!button_) button_ = new TEditButton(this);
    button_->show();
    PlaceButton();
  }
}

void TInplaceEditList::PlaceButton() {
  if (!button_ || editStyle_ == esSimple) return;
  // The button takes at most half the editor: with a scroll bar extent of 16 and a width of 20 it
  // gets 10. The equal right margin keeps text from running under it.
  const int w = std::min(width() / 2, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  button_->setGeometry(width() - w, 0, w, height());
  setTextMargins(0, 0, w, 0);
  button_->update();
}

void TInplaceEditList::resizeEvent(QResizeEvent* e) {
  TInplaceEdit::resizeEvent(e);
  PlaceButton();
}

void TInplaceEditList::UpdateContents() {
  TInplaceEdit::UpdateContents();
  // The items may differ for each cell, so they are requested again.
  PickListLoaded = false;
  SetEditStyle(Grid()->GetEditStyle(Grid()->Col(), Grid()->Row()));
}

void TInplaceEditList::DoEditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(this);
}

void TInplaceEditList::DoGetPickListItems() {
  if (PickListLoaded) return;
  if (OnGetPickListItems) OnGetPickListItems(Grid()->Col(), Grid()->Row(), PickItems);
  // An empty answer does not count as loaded, so the next drop-down asks again.
  PickListLoaded = !PickItems.isEmpty();
}

void TInplaceEditList::DropDown() {
  if (listVisible_ || editStyle_ != esPickList) return;
  DoGetPickListItems();
  QListWidget* list = PickList();
  list->clear();
  list->addItems(PickItems);
  // The first item equal to the text, ignoring case, is preselected. With no match the row is -1,
  // and closing with Enter then changes nothing.
  int index = -1;
  for (int i = 0; i < PickItems.size(); ++i)
    if (PickItems[i].compare(text(), Qt::CaseInsensitive) == 0) {
      index = i;
      break;
    }
  list->setCurrentRow(index);
  const int rowHeight = std::max(
      1, list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : fontMetrics().height() + 2);
  // With DropDownRows at 8, 3 items give 3 rows, 20 give 8, and an empty list still gets one.
  const int rows = std::clamp(int(PickItems.size()), 1, std::max(1, DropDownRows));
  const int height = rows * rowHeight + 2 * list->frameWidth();
  const int width = std::max(
      this->width(),
      list->sizeHintForColumn(0) + 2 * list->frameWidth() +
          (int(PickItems.size()) > rows ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
  QPoint at = mapToGlobal(QPoint(0, this->height()));
  if (const QScreen* s = screen()) {
    const QRect avail = s->availableGeometry();
    // A list that does not fit below opens above. With the editor's top at 980, height 20, list
    // height 100 and a screen bottom of 1039, 1000 + 100 is too low, so the list starts at 880.
    if (at.y() + height > avail.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - height);
  }
  list->setFont(font());
  list->setGeometry(QRect(at, QSize(width, height)));
  listVisible_ = true;
  list->show();
  if (index >= 0) list->scrollToItem(list->item(index));
}

// Signals are blocked so that textChanged does not trigger UpdateText; the callers store the value
// with SetEditText themselves. The earlier blocking state is restored rather than cleared.
void TInplaceEditList::SetTextQuietly(const QString& value) {
  const bool hold = signalsBlocked();
  blockSignals(true);
  setText(value);
  blockSignals(hold);
}

void TInplaceEditList::CloseUp(bool Accept) {
  if (!listVisible_) return;
  QListWidget* list = PickList();
  const int index = list->currentRow();
  const bool chosen = index >= 0 && index < list->count();
  const QString value = chosen ? list->item(index)->text() : QString();
  // hide() sends a Hide event while listVisible_ is still true; closing_ keeps eventFilter from
  // taking it for an outside dismissal and calling CloseUp again.
  closing_ = true;
  list->hide();
  closing_ = false;
  listVisible_ = false;
  update();
  if (Accept && chosen && value != text()) {
    SetTextQuietly(value);
    Grid()->SetEditText(Grid()->Col(), Grid()->Row(), value);
  }
}

void TInplaceEditList::DoDropDownKeys(int& Key, Qt::KeyboardModifiers Shift) {
  switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (Shift & Qt::AltModifier) {
        if (listVisible_)
          CloseUp(true);
        else
          DropDown();
        Key = 0;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Escape:
      if (listVisible_ && !(Shift & Qt::AltModifier)) {
        CloseUp(Key == Qt::Key_Return);
        Key = 0;
      }
      break;
    default:
      break;
  }
}

void TInplaceEditList::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (editStyle_ == esEllipsis && Key == Qt::Key_Return && Shift == Qt::ControlModifier) {
    DoEditButtonClick();
    Key = 0;
    return;
  }
  // The drop-down keys come first, so Esc or Enter closes an open list instead of reaching the
  // grid.
  if (editStyle_ == esPickList) DoDropDownKeys(Key, Shift);
  if (Key != 0) TInplaceEdit::KeyDown(Key, Shift);
}

void TInplaceEditList::DblClick() {
  if (editStyle_ == esSimple || Grid()->OnDblClick) {
    TInplaceEdit::DblClick();
  } else if (editStyle_ == esPickList) {
    DoGetPickListItems();
    if (PickItems.isEmpty()) return;
    int index = -1;
    for (int i = 0; i < PickItems.size(); ++i)
      if (PickItems[i] == text()) {
        index = i;
        break;
      }
    // Steps to the next item and wraps: with 3 items, index 2 gives 3 % 3 = 0. A text not in the
    // list has index -1 and moves to item 0.
    index = (index + 1) % int(PickItems.size());
    const QString value = PickItems[index];
    SetTextQuietly(value);
    Grid()->SetEditText(Grid()->Col(), Grid()->Row(), value);
    selectAll();
  } else if (editStyle_ == esEllipsis) {
    DoEditButtonClick();
  }
}

bool TInplaceEditList::eventFilter(QObject* watched, QEvent* e) {
  if (!pickList_ || (watched != pickList_ && watched != pickList_->viewport()))
    return TInplaceEdit::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      int key = k->key() == Qt::Key_Enter ? int(Qt::Key_Return) : k->key();
      const int before = key;
      RunGuarded([&] { DoDropDownKeys(key, k->modifiers()); });
      // A zeroed key was used by the list handling, so the list widget must not see it too.
      if (key == 0 && before != 0) return true;
      break;
    }
    case QEvent::MouseButtonRelease:
      if (watched == pickList_->viewport()) {
        auto* m = static_cast<QMouseEvent*>(e);
        QListWidgetItem* item = pickList_->itemAt(m->position().toPoint());
        if (item) {
          pickList_->setCurrentItem(item);
          RunGuarded([this] { CloseUp(true); });
          return true;
        }
      }
      break;
    case QEvent::Hide:
      // The popup can also be hidden from outside, for instance by a click elsewhere; CloseUp then
      // brings listVisible_ back in step without taking a value.
      if (watched == pickList_ && listVisible_ && !closing_) RunGuarded([this] { CloseUp(false); });
      break;
    default:
      break;
  }
  return false;
}
