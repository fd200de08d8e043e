#pragma once

#include <QWidget>

class TEditor;

// The column gauge above the text: a tick per column, a longer one with the column number at
// every gauge step (the RulerSize property), and the caret's column set off.
class TEditorRuler : public QWidget {
 public:
  explicit TEditorRuler(TEditor* editor);

  QSize sizeHint() const override;
  // Lies over the strip the editor keeps free above its text.
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TEditor* editor_;
};
