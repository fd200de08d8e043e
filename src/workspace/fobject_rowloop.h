#pragma once

// What the connection window's loops over the rows of its object list hold while they run.

#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "platform/ui/escape.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QElapsedTimer>

namespace workspace {

// What a loop over rows of the list holds while it runs, and gives back however it ends: the
// hourglass, the list's change handler at rest (it runs once at the end for the rows left
// selected: the default status text), the input held back but Esc, the rows it is done with
// deselected in groups (each row then costs the same at any size of the list).
class TRowLoopScope {
 public:
  TRowLoopScope(TfrmObject& Form, int& Hold) : hold_(Form, Hold), deselect_(Form.lstObject) {}

 private:
  struct TChangeHold {
    TChangeHold(TfrmObject& Form, int& Hold) : form(Form), hold(Hold) { ++hold; }
    ~TChangeHold() {
      --hold;
      try {
        form.lstObjectChange();
      } catch (...) {
        // Only the status text and the menu state were at stake.
      }
    }
    TChangeHold(const TChangeHold&) = delete;
    TChangeHold& operator=(const TChangeHold&) = delete;
    TfrmObject& form;
    int& hold;
  };
  // In this order: the rows done leave the selection model, the input comes back, then the
  // change handler runs, then the cursor.
  const TWaitCursor wait_;
  const TChangeHold hold_;
  const TEscapeScope escape_;
  const TDeselectBatch deselect_;
};

// Scrolls the rows a loop reaches into view, at most as often as a screen can show it: a run of
// thousands of steps would otherwise scroll the list (and start its scroll bars' timers) at
// every step.
class TScrollFollower {
 public:
  explicit TScrollFollower(bool On) : on_(On) {}
  void Follow(TqoListItem& Item) {
    if (!on_ || (shown_.isValid() && shown_.elapsed() < 40)) return;
    Item.MakeVisible();
    shown_.start();
  }

 private:
  bool on_;
  QElapsedTimer shown_;
};

}  // namespace workspace
using workspace::TRowLoopScope;
using workspace::TScrollFollower;
