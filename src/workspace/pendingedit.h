#pragma once

// What a window holds that the user typed and did not apply yet, beyond its own Modified flag:
// a cell typed into a result grid, a record changed or inserted and not posted. The window's
// close question (TqoForm::CloseQuery) asks about every part of it that has such an edit,
// before anything of the window is closed.

namespace workspace {

class TPendingEdit {
 public:
  virtual ~TPendingEdit() = default;
  // A value typed, or a record changed or inserted, and not posted yet.
  virtual bool HasPendingEdit() const = 0;
  // Posts it; throws when the server refuses it (the edit stays pending then).
  virtual void PostPendingEdit() = 0;
  // Drops it.
  virtual void CancelPendingEdit() = 0;
};

}  // namespace workspace
using workspace::TPendingEdit;
