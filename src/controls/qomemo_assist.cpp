// The completion pop-up of the SQL editor and the commit of a candidate.
#include "controls/qomemo_assist.h"

#include "controls/qomemo.h"
#include "platform/registry/registry.h"
#include "platform/ui/icons.h"
#include "services/qosub_codeassist.h"
#include "services/qosub_editorsettings.h"
#include "services/qosub_globals.h"
#include "services/qosub_keywords.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>
#include <exception>

namespace {

// The hidden buffer: its key handling is called directly, so a key it does not use never
// travels on to the pop-up that handed it over.
class TBuffer : public QLineEdit {
 public:
  using QLineEdit::inputMethodEvent;
  using QLineEdit::keyPressEvent;
  using QLineEdit::QLineEdit;
};

TBuffer* buffer(QLineEdit* Buf) {
  return static_cast<TBuffer*>(Buf);
}

// Width of the sizing frame, and the part of it a press grabs.
constexpr int kFrameWidth = 4;

// The characters that commit a candidate.
bool IsCommitChar(QChar c) {
  return c == u' ' || c == u',' || c == u'.' || c == u';' || c == u'%';
}

int KeyOfChar(QChar c) {
  switch (c.unicode()) {
    case u'\t':
      return Qt::Key_Tab;
    case u' ':
      return Qt::Key_Space;
    case u',':
      return Qt::Key_Comma;
    case u'.':
      return Qt::Key_Period;
    case u';':
      return Qt::Key_Semicolon;
    case u'%':
      return Qt::Key_Percent;
    default:
      return Qt::Key_Return;
  }
}

}  // namespace

TqoCodeAssist::TqoCodeAssist(TqoMemo* AEdit, QWidget* AOwner, int X, int Y)
    : QTreeView(AOwner), FOwner(AEdit) {
  hide();
  model_ = new QStandardItemModel(0, 0, this);
  setModel(model_);
  resize(AEdit->CASize.Width, AEdit->CASize.Height);
  setMinimumSize(200, 100);
  QFont face(QStringLiteral("ＭＳ ゴシック"));
  face.setPointSize(10);
  setFont(face);

  // A report of whole rows that nobody edits in place; no horizontal scroll bar.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  // A sizing frame of its own, so the user can resize the list.
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(kFrameWidth);
  setMouseTracking(true);
  setAttribute(Qt::WA_InputMethodEnabled);
  Place(X, Y);

  Buf = new TBuffer(this);
  Buf->hide();
  Buf->setFocusPolicy(Qt::NoFocus);

  // The rows further down exist once the user scrolls towards them.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
    for (int i = 0; i < 6; ++i) AddItems();
  });
  AEdit->CodeAssist = this;
}

TqoCodeAssist::~TqoCodeAssist() = default;

void TqoCodeAssist::Place(int X, int Y) {
  TqoMemo* edit = FOwner.data();
  int w = width();
  int h = height();
  const int editorWidth = edit->width();
  if (editorWidth < w) w = std::max(editorWidth, minimumWidth());
  int left = X;
  // Near the editor's right edge the list moves left, its right edge 30 pixels inside the
  // editor, and opens low.
  if (left + w > editorWidth - 30) {
    left -= left + w - (editorWidth - 30);
    h = 150;
  }
  // Below the caret's row; the editor's client point in the owner's coordinates.
  const int rowHeight = int(edit->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL, long(0)));
  const QPoint at = parentWidget()->mapFromGlobal(edit->mapToGlobal(QPoint(left, Y + rowHeight)));
  setGeometry(at.x(), at.y(), w, h);
  raise();
}

void TqoCodeAssist::SetSmallImages(const TImageList* Images) {
  images_ = Images;
  if (images_) setIconSize(QSize(images_->Width(), images_->Height()));
}

void TqoCodeAssist::AddColumn(const QString& Caption, int Width) {
  const int column = model_->columnCount();
  model_->setColumnCount(column + 1);
  model_->setHeaderData(column, Qt::Horizontal, Caption);
  setColumnWidth(column, Width);
}

void TqoCodeAssist::SetBuffer(const QString& Buffer) {
  Buf->setText(Buffer);
  Buf->setCursorPosition(int(Buffer.size()));
}

QString TqoCodeAssist::Buffer() const {
  return Buf->text();
}

int TqoCodeAssist::BufferCaret() const {
  return Buf->cursorPosition();
}

int TqoCodeAssist::RowCount() const {
  return model_->rowCount();
}

void TqoCodeAssist::AddRow(int Match) {
  const int columns = std::max(model_->columnCount(), 2);
  QList<QStandardItem*> row;
  auto* caption = new QStandardItem(CaptionListW.at(Match));
  const int image = ImageListW.at(Match);
  // A row without a picture keeps the picture's place, so the captions line up.
  if (images_) caption->setIcon(image >= 0 ? images_->Icon(image) : QIcon(images_->Pixmap(-1)));
  row << caption << new QStandardItem(SubItemListW.at(Match));
  for (int c = 2; c < columns; ++c) row << new QStandardItem();
  for (QStandardItem* item : row) item->setEditable(false);
  model_->appendRow(row);
}

void TqoCodeAssist::ShowItems() {
  if (isVisible()) setFocus();
  CaptionListW.clear();
  SubItemListW.clear();
  ImageListW.clear();
  model_->removeRows(0, model_->rowCount());
  const QString prefix = UpperCaseKeepLength(Buf->text().trimmed());
  for (int i = 0; i < CaptionList.size(); ++i) {
    if (!prefix.isEmpty() && !UpperCaseKeepLength(CaptionList.at(i)).startsWith(prefix)) continue;
    CaptionListW << CaptionList.at(i);
    SubItemListW << SubItemList.value(i);
    ImageListW << ImageList.value(i, -1);
    if (model_->rowCount() < ItemMax) AddRow(int(CaptionListW.size()) - 1);
  }
  if (model_->rowCount() > 0) {
    const QModelIndex first = model_->index(0, 0);
    selectionModel()->setCurrentIndex(
        first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToTop();
  }
}

void TqoCodeAssist::AddItems() {
  const int rows = model_->rowCount();
  if (CaptionListW.size() > rows) AddRow(rows);
}

QString TqoCodeAssist::SelectedCaption() const {
  const QModelIndexList rows = selectionModel()->selectedRows(0);
  if (rows.isEmpty()) return {};
  return model_->data(rows.first()).toString();
}

void TqoCodeAssist::Close() {
  if (FOwner) FOwner->CloseCodeAssist();
}

void TqoCodeAssist::Mirror(QEvent& e) {
  TqoMemo* edit = FOwner.data();
  if (!edit) return;
  // Straight to the editor's own handling: the key was recorded (for a macro) where it was
  // typed, and a key the editor does not use goes nowhere else.
  if (e.type() == QEvent::InputMethod) {
    QInputMethodEvent commit;
    commit.setCommitString(static_cast<QInputMethodEvent&>(e).commitString());
    edit->inputMethodEvent(&commit);
    return;
  }
  auto& key = static_cast<QKeyEvent&>(e);
  QKeyEvent copy(QEvent::KeyPress, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                 static_cast<ushort>(key.count()));
  edit->keyPressEvent(&copy);
}

void TqoCodeAssist::CommitChar(QChar Char) {
  QPointer<TqoMemo> edit = FOwner;
  if (!edit) return;
  if (!selectionModel()->selectedRows(0).isEmpty()) {
    const QString caption = SelectedCaption();
    // The prefix mirrors the text around the editor's caret: s characters before it, the rest
    // after it. It is replaced only while the editor still holds it there.
    const QString prefix = Buf->text();
    const int s = Buf->cursorPosition();
    const int row = edit->Row();
    const int index = edit->CaretIndex();
    const QString rowText = edit->Lines().Count() > row ? edit->Lines().Strings(row) : QString();
    const int start = index - s;
    const bool holds =
        start >= 0 && start + prefix.size() <= rowText.size() &&
        UpperCaseKeepLength(rowText.mid(start, prefix.size())) == UpperCaseKeepLength(prefix);
    if (holds) {
      edit->SetSelIndex(row, start);
      edit->SetSelLength(int(prefix.size()));
      edit->PutStringToLine(CodeAssistCommitText(caption, CodeAssistReserveWords()));
    }
  }
  if (edit) edit->CloseCodeAssist();
  if (!edit || Char == u'\r') return;
  // The character follows the name; a period asks for the next completion.
  QKeyEvent typed(QEvent::KeyPress, KeyOfChar(Char), Qt::NoModifier, QString(Char));
  edit->keyPressEvent(&typed);
}

bool TqoCodeAssist::event(QEvent* e) {
  if (FOwner) FOwner->RecordMacro(*e);
  // Mouse events reach the list itself only on its frame (the rows have their viewport).
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      if (FrameMouseEvent(static_cast<QMouseEvent*>(e))) return true;
      break;
    default:
      break;
  }
  // Tab commits; it must not move the focus on.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QTreeView::event(e);
}

void TqoCodeAssist::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (!FOwner) return;
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool control = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (key) {
    case Qt::Key_Down:
      AddItems();
      QTreeView::keyPressEvent(e);
      return;
    case Qt::Key_PageDown:
      for (int i = 0; i < 8; ++i) AddItems();
      QTreeView::keyPressEvent(e);
      return;
    case Qt::Key_End:
      while (model_->rowCount() < CaptionListW.size()) AddItems();
      QTreeView::keyPressEvent(e);
      return;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
      QTreeView::keyPressEvent(e);
      return;
    case Qt::Key_Left:
      if (Buf->cursorPosition() == 0) {
        Close();
        Mirror(*e);
        return;
      }
      break;
    case Qt::Key_Right:
      if (Buf->cursorPosition() == Buf->text().size()) {
        Close();
        Mirror(*e);
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CommitChar(u'\r');
      return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!control) CommitChar(u'\t');
      return;
    case Qt::Key_Escape:
      Close();
      return;
    case Qt::Key_Backspace:
      if (Buf->cursorPosition() == 0 && !Buf->hasSelectedText()) {
        Close();
        Mirror(*e);
        return;
      }
      break;
    case Qt::Key_Space:
      // Ctrl+Space while the list is open changes nothing.
      if (!(mods & Qt::ControlModifier)) CommitChar(u' ');
      return;
    default:
      break;
  }
  if ((mods & Qt::ControlModifier) && (key == Qt::Key_V || key == Qt::Key_X)) {
    // The pasted or cut text is the editor's alone; the buffer can no longer mirror what
    // stands around the caret, so the list closes rather than replace the wrong characters.
    TqoMemo* edit = FOwner.data();
    if (key == Qt::Key_V) {
      if (!edit->ReadOnly()) edit->paste();
    } else if (!edit->ReadOnly()) {
      edit->cut();
    }
    Close();
    return;
  }
  const QString text = e->text();
  if (!control && text.size() == 1 && IsCommitChar(text.at(0))) {
    CommitChar(text.at(0));
    return;
  }
  // Anything else edits the prefix as it edits the text in the editor.
  const QString before = Buf->text();
  buffer(Buf)->keyPressEvent(e);
  e->accept();
  if (Buf->text() != before) ShowItems();
  Mirror(*e);
}

void TqoCodeAssist::inputMethodEvent(QInputMethodEvent* e) {
  e->accept();
  if (!FOwner || e->commitString().isEmpty()) return;
  QInputMethodEvent commit;
  commit.setCommitString(e->commitString());
  buffer(Buf)->inputMethodEvent(&commit);
  ShowItems();
  Mirror(*e);
}

QVariant TqoCodeAssist::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The composition shows where the characters will go: at the editor's caret.
  if (query == Qt::ImEnabled) return true;
  if (query == Qt::ImCursorRectangle && FOwner) {
    const QRect caret = FOwner->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return QRect(mapFromGlobal(FOwner->mapToGlobal(caret.topLeft())), caret.size());
  }
  return QTreeView::inputMethodQuery(query);
}

void TqoCodeAssist::focusOutEvent(QFocusEvent*) {
  // The list view's own focus-loss handling does not run. The focus moving to the editor keeps
  // the list; moving anywhere else closes it, and the focus stays where it went.
  if (!isEnabled() || !FOwner) return;
  if (QApplication::focusWidget() == FOwner.data()) return;
  FOwner->closeCodeAssist(false);
}

void TqoCodeAssist::wheelEvent(QWheelEvent* e) {
  for (int i = 0; i < 8; ++i) AddItems();
  QTreeView::wheelEvent(e);
}

void TqoCodeAssist::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  CommitChar(u'\r');
}

Qt::Edges TqoCodeAssist::EdgesAt(const QPoint& p) const {
  Qt::Edges edges;
  if (p.x() < kFrameWidth) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kFrameWidth) edges |= Qt::RightEdge;
  if (p.y() < kFrameWidth) edges |= Qt::TopEdge;
  if (p.y() >= height() - kFrameWidth) edges |= Qt::BottomEdge;
  return edges;
}

bool TqoCodeAssist::FrameMouseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      const Qt::Edges edges = EdgesAt(p);
      if (e->button() != Qt::LeftButton || !edges) return false;
      resizing_ = edges;
      pressGlobal_ = e->globalPosition().toPoint();
      pressGeometry_ = geometry();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!resizing_) return false;
      resizing_ = {};
      return true;
    case QEvent::MouseMove:
      break;
    default:
      return false;
  }
  if (!resizing_) {
    const Qt::Edges edges = EdgesAt(p);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical)
      setCursor(edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)
                    ? Qt::SizeFDiagCursor
                    : Qt::SizeBDiagCursor);
    else if (horizontal || vertical)
      setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    else
      unsetCursor();
    return true;
  }
  const QPoint d = e->globalPosition().toPoint() - pressGlobal_;
  QRect r = pressGeometry_;
  const QSize min = minimumSize();
  if (resizing_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() - min.width() + 1));
  if (resizing_ & Qt::RightEdge)
    r.setRight(std::max(r.right() + d.x(), r.left() + min.width() - 1));
  if (resizing_ & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() - min.height() + 1));
  if (resizing_ & Qt::BottomEdge)
    r.setBottom(std::max(r.bottom() + d.y(), r.top() + min.height() - 1));
  setGeometry(r);
  return true;
}

QString CodeAssistCommitText(const QString& Caption, const QStringList& ReserveWords) {
  if (ReserveWords.contains(Caption, Qt::CaseSensitive)) return Caption;
  const QString trimmed = Caption.trimmed();
  bool quote = false;
  // A candidate is a name of the catalogs: one that holds a double quote is quoted as it stands,
  // never taken as quoted already.
  quote = trimmed != Caption.toLower() || Caption.contains(u'-') || Caption.contains(u'"');
  for (QChar c : {u'(', u')', u'（', u'）', u' ', u'@', u'='})
    if (Caption.contains(c)) quote = true;
  if (!quote) return Caption;
  QString inner = Caption;
  inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + inner + u'"';
}

QStringList CodeAssistReserveWords() {
  // The program's current list: a list changed in the editor options counts at once, and an
  // emptied list stays empty (every caption then goes through the quoting rule).
  QStringList words = ReserveWordList;
  SortReserveWords(words);
  return words;
}
