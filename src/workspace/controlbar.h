#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QToolBar;
class TControlBar;

// One tool bar of a control bar with the grip it is dragged by, left of the bar. Docked it is a
// child of the control bar; floating it is a tool window of its own titled with the bar's
// caption, whose close button hides the bar.
class TControlBand : public QWidget {
  Q_OBJECT

 public:
  // Width of the grip left of the bar.
  static constexpr int GripWidth = 11;

  TControlBand(TControlBar* owner, QToolBar* bar);
  QToolBar* ToolBar() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  TControlBar* owner_;
  QToolBar* bar_;
  bool dragging_ = false;
  QPoint grab_;  // where the grip was taken, in band coordinates
};

// The bar area above the documents: tool bars in rows of RowHeight pixels, each at its own place
// in its row, dragged by their grips to another place or row, out of the area to float, and
// back. Bars of one row keep their order by their left edges and never overlap. The area is as
// high as its rows; rows without a visible docked bar take no room.
//
// A bar's rectangle is its own bounds without the grip: in the area's coordinates when docked,
// the floating window's position with the bar's size when floating.
class TControlBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int RowHeight = 28;
  static constexpr int BarHeight = 24;

  explicit TControlBar(QWidget* parent = nullptr);

  // Takes Bar into a band of its own, docked at Rect and visible.
  void AddBar(QToolBar* Bar, const QRect& Rect);
  QList<QToolBar*> Bars() const;

  QRect BarRect(const QToolBar* Bar) const;
  bool IsFloating(const QToolBar* Bar) const;
  // The bar is shown (docked in the area or in its floating window).
  bool IsBarVisible(const QToolBar* Bar) const;
  void SetBarVisible(QToolBar* Bar, bool Visible);
  // Docks the bar at Rect: the row is the one Rect's top falls in, the left edge Rect's left
  // unless a bar before it in the row reaches further; the width is Rect's.
  void DockBar(QToolBar* Bar, const QRect& Rect);
  // Floats the bar in a window of its own whose position is Rect's top left (screen coordinates)
  // and whose bar gets Rect's width.
  void FloatBar(QToolBar* Bar, const QRect& Rect);
  // Docks a floating bar at the place it had before it floated.
  void DockBack(QToolBar* Bar);
  // The bar's width, where it is.
  void SetBarWidth(QToolBar* Bar, int Width);

  // The number of rows that take room.
  int RowCount() const { return rows_; }

 signals:
  // A mouse button was released over the area or a grip (global position).
  void MouseUp(Qt::MouseButton Button, const QPoint& GlobalPos);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  friend class TControlBand;
  struct TSlot {
    TControlBand* band = nullptr;
    QRect wanted;  // docked: where the bar wants to be
    QRect placed;  // docked: where it was placed last
    bool floating = false;
    bool visible = true;
  };
  TSlot* SlotOf(const QToolBar* Bar);
  const TSlot* SlotOf(const QToolBar* Bar) const;
  TSlot* SlotOf(const TControlBand* Band);
  void Relayout();
  // The grip of a docked band was dragged to Pos (global): the band moves there when Pos lies
  // over the area; Float tells the caller to float it instead.
  void DragDocked(TControlBand* Band, const QPoint& TopLeft, bool& Float);
  void ReleaseDrag(TControlBand* Band, const QPoint& GlobalPos, const QPoint& Grab);
  void BandClosed(TControlBand* Band);

  QList<TSlot> slots_;
  int rows_ = 0;
};
