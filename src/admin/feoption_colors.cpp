// The colour grid and the colour manager of the editor options dialog.
#include "admin/feoption.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

// ---- TColorGrid ----

namespace {
// The grid has 4 x 4 = 16 cells. SetColors cuts its list to that, and TEditorColorManager holds
// the same limit as a literal 16, so the two must change together.
constexpr int kColumns = 4;
constexpr int kRows = 4;
}  // namespace

TColorGrid::TColorGrid(QWidget* parent) : QWidget(parent) {
  setMinimumSize(96, 96);
}

// Marks are checked against FColors when they are set, not here, so the colours have to be in
// place before an index is given.
void TColorGrid::SetColors(const QList<TColor>& Colors) {
  FColors = Colors.mid(0, kColumns * kRows);
  update();
}

// An index outside the list becomes -1, which marks no cell. Nothing is emitted, so the manager
// can move a mark without a colour being written back.
void TColorGrid::SetForegroundIndex(int Value) {
  FForegroundIndex = Value >= 0 && Value < FColors.size() ? Value : -1;
  update();
}

void TColorGrid::SetBackgroundIndex(int Value) {
  FBackgroundIndex = Value >= 0 && Value < FColors.size() ? Value : -1;
  update();
}

void TColorGrid::SetBackgroundEnabled(bool Value) {
  FBackgroundEnabled = Value;
  update();
}

// Cells are numbered row by row: in a 96 x 96 grid index 6 is column 2, row 1, so its rectangle
// starts at 48, 24. Pixels left over by the integer division belong to no cell.
QRect TColorGrid::CellRect(int Index) const {
  const int w = width() / kColumns;
  const int h = height() / kRows;
  return QRect((Index % kColumns) * w, (Index / kColumns) * h, w, h);
}

int TColorGrid::IndexAt(const QPoint& Pos) const {
  for (int i = 0; i < FColors.size(); ++i)
    if (CellRect(i).contains(Pos)) return i;
  return -1;
}

void TColorGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < FColors.size(); ++i) {
    const QRect cell = CellRect(i).adjusted(1, 1, -1, -1);
    const QColor color = ToQColor(FColors[i]);
    painter.fillRect(cell, isEnabled() ? color : color.lighter(150));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    QString mark;
    if (i == FForegroundIndex) mark += QStringLiteral("FG");
    if (FBackgroundEnabled && i == FBackgroundIndex)
      mark = mark.isEmpty() ? QStringLiteral("BG") : QStringLiteral("FB");
    if (mark.isEmpty()) continue;
    // The mark in the colour that stands out on the cell.
    painter.setPen(color.lightness() < 128 ? Qt::white : Qt::black);
    painter.drawText(cell, Qt::AlignCenter, mark);
  }
}

// The press only moves the mark. The colour is written on release, when the manager reads the
// mark's index back.
void TColorGrid::mousePressEvent(QMouseEvent* e) {
  const int index = IndexAt(e->position().toPoint());
  if (index < 0) return;
  if (e->button() == Qt::LeftButton) SetForegroundIndex(index);
  if (e->button() == Qt::RightButton && FBackgroundEnabled) SetBackgroundIndex(index);
}

// The release point decides just whether MouseUp is sent: pressing cell 2 and releasing over cell
// 5 still leaves the mark on cell 2.
void TColorGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (IndexAt(e->position().toPoint()) >= 0) emit MouseUp(e->button());
}

// ---- TEditorColorManager ----

TEditorColorManager::TEditorColorManager(TColorGrid* ColorGrid, QWidget* clNonePanel,
                                         QLabel* BGLabel, QLabel* FGLabel, QCheckBox* BoldCheckBox,
                                         QCheckBox* UnderlineCheckBox, QCheckBox* ItalicCheckBox)
    : FColorGrid(ColorGrid),
      FclNonePanel(clNonePanel),
      FBGLabel(BGLabel),
      FFGLabel(FGLabel),
      FBoldCheckBox(BoldCheckBox),
      FUnderlineCheckBox(UnderlineCheckBox),
      FItalicCheckBox(ItalicCheckBox) {
  InitColorList();
  FColorGrid->SetColors(FColorList.mid(0, 16));
  QObject::connect(FColorGrid, &TColorGrid::MouseUp, FColorGrid,
                   [this](Qt::MouseButton button) { ColorGridMouseUp(button); });
  // Styles cannot be changed here: their boxes stay hidden.
  for (QCheckBox* box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox})
    if (box) box->hide();
  Clear();
}

// The connected function holds this manager's address, so a grid that lives on must not call it
// any more. The grid itself must still exist here.
TEditorColorManager::~TEditorColorManager() {
  QObject::disconnect(FColorGrid, &TColorGrid::MouseUp, FColorGrid, nullptr);
}

void TEditorColorManager::InitColorList() {
  // The platform's named colours in their order: black, maroon, green, olive, navy, purple,
  // teal, gray, silver, red, lime, yellow, blue, fuchsia, aqua, white ($BBGGRR).
  for (TColor color :
       {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0,
        0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF})
    AddColor(color);
  // The grid shows silver before gray.
  FColorList.swapItemsAt(7, 8);
  // clNone sits at index 16, behind the grid's colours. AddColor would drop it, since the list
  // already has 16 entries.
  FColorList.append(clNone);
}

void TEditorColorManager::AddColor(TColor Color) {
  if (FColorList.size() < 16) FColorList.append(Color);
}

// clNone is found at 16 and an unlisted colour at -1; both come back as -1, meaning no cell.
int TEditorColorManager::IndexOfColor(TColor Color) const {
  const int index = int(FColorList.indexOf(Color));
  return index >= 0 && index < 16 ? index : -1;
}

void TEditorColorManager::SetState(TColorEditState Value) {
  FState = Value;
  FColorGrid->setEnabled(true);
  FclNonePanel->setEnabled(true);
  FColorGrid->SetBackgroundEnabled(Value == csFountainColor);
}

// The addresses are kept and later clicks write straight through them, so both colours must stay
// alive until another item is set or Clear is called. SetState comes before ShowMarks, which reads
// FState.
void TEditorColorManager::SetFountainColor(TColor* Color, TColor* BkColor) {
  FFountainColor = Color;
  FFountainBkColor = BkColor;
  FEditorMark = nullptr;
  SetState(csFountainColor);
  ShowMarks();
}

void TEditorColorManager::SetEditorMark(TColor* Color) {
  FEditorMark = Color;
  FFountainColor = nullptr;
  FFountainBkColor = nullptr;
  SetState(csEditorMark);
  ShowMarks();
}

// The pointers are dropped so that a later click cannot write to an item that is gone.
void TEditorColorManager::Clear() {
  FFountainColor = FFountainBkColor = FEditorMark = nullptr;
  FColorGrid->setEnabled(false);
  FclNonePanel->setEnabled(false);
  FColorGrid->SetForegroundIndex(-1);
  FColorGrid->SetBackgroundIndex(-1);
  FFGLabel->hide();
  FBGLabel->hide();
}

// The grid marks the item's colours; a colour that is none or not one of the 16 shows its mark
// on the panel instead.
void TEditorColorManager::ShowMarks() {
  TColor* fore = FState == csFountainColor ? FFountainColor : FEditorMark;
  const int foreIndex = fore ? IndexOfColor(*fore) : -1;
  FColorGrid->SetForegroundIndex(foreIndex);
  // Without a foreground pointer there is neither a mark nor a label.
  FFGLabel->setVisible(fore && foreIndex < 0);
  if (FState == csFountainColor && FFountainBkColor) {
    const int backIndex = IndexOfColor(*FFountainBkColor);
    FColorGrid->SetBackgroundIndex(backIndex);
    FBGLabel->setVisible(backIndex < 0);
  } else {
    FColorGrid->SetBackgroundIndex(-1);
    FBGLabel->hide();
  }
}

void TEditorColorManager::ColorGridMouseUp(Qt::MouseButton Button) {
  if (Button == Qt::LeftButton) {
    TColor* target = FState == csFountainColor ? FFountainColor : FEditorMark;
    if (!target || FColorGrid->ForegroundIndex() < 0) return;
    *target = FColorList[FColorGrid->ForegroundIndex()];
    FFGLabel->hide();
    Change();
  } else if (Button == Qt::RightButton) {
    if (FState != csFountainColor || !FFountainBkColor || FColorGrid->BackgroundIndex() < 0) return;
    *FFountainBkColor = FColorList[FColorGrid->BackgroundIndex()];
    FBGLabel->hide();
    Change();
  }
}

// clNone has no cell, so the mark leaves the grid and the label appears instead, the same picture
// ShowMarks would give.
void TEditorColorManager::PanelMouseUp(Qt::MouseButton Button) {
  if (!FclNonePanel->isEnabled()) return;
  if (Button == Qt::LeftButton) {
    TColor* target = FState == csFountainColor ? FFountainColor : FEditorMark;
    if (!target) return;
    *target = clNone;
    FColorGrid->SetForegroundIndex(-1);
    FFGLabel->show();
    Change();
  } else if (Button == Qt::RightButton) {
    if (FState != csFountainColor || !FFountainBkColor) return;
    *FFountainBkColor = clNone;
    FColorGrid->SetBackgroundIndex(-1);
    FBGLabel->show();
    Change();
  }
}

// Reached from the two mouse handlers after the colour is written, so showing another item does
// not count as a change.
void TEditorColorManager::Change() {
  if (OnChange) OnChange();
}
