#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QVector>

// One panel of a TqoStatusBar: plain text (never read as markup) in a sunken frame.
class TStatusPanel : public QLabel {
  Q_OBJECT
 public:
  explicit TStatusPanel(int width, Qt::Alignment alignment, QWidget* parent = nullptr);

  QString Text() const { return text(); }
  void SetText(const QString& value) {
    setText(value);
    emit TextSet(value);
  }
  int Width() const { return width_; }
  Qt::Alignment Alignment() const { return alignment() & Qt::AlignHorizontal_Mask; }

 signals:
  // Every SetText, whoever writes: the main window learns which window's text it is.
  void TextSet(const QString& Text);

 private:
  friend class TqoStatusBar;
  int width_;
};

// The status bar of the main window and of the test-data window: fixed panels whose texts the
// windows write themselves; the last panel takes the rest of the width. Hints of actions and
// menu items are not shown in it.
class TqoStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit TqoStatusBar(QWidget* parent = nullptr);

  TStatusPanel* AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft);
  int PanelCount() const { return int(panels_.size()); }
  TStatusPanel* Panel(int index) const { return panels_.value(index); }

 private:
  QVector<TStatusPanel*> panels_;
};
