#pragma once

// The texts a status panel was painted with, in order: what the user saw, as against what the
// panel holds.

#include "controls/qostsbar.h"

#include <QEvent>
#include <QObject>
#include <QStringList>

namespace tvxtest {

class TPaintedTexts : public QObject {
 public:
  explicit TPaintedTexts(TStatusPanel* panel) : panel_(panel) { panel->installEventFilter(this); }
  QStringList Texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == panel_ && event->type() == QEvent::Paint) Texts.append(panel_->Text());
    return false;
  }

 private:
  TStatusPanel* panel_;
};

}  // namespace tvxtest
