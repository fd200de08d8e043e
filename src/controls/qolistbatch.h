#pragma once

// Loops that work through the selected rows of a list view and deselect each row when they are
// done with it.

class TqoListView;

namespace controls {

// Held by a loop that deselects the rows of View one by one as it is done with them. Rows picked
// among others (every table among its indexes) are as many ranges of the selection model, which
// copies and compares them all at every command and walks them for every cell the view paints:
// a loop that deselects and paints as it goes would cost the square of its rows. Inside the batch
// the selection lives in the view alone (its answers Selected, SelCount, SelectedItems and the
// rows it paints selected); the selection model is emptied once when the batch begins and given
// the rows still selected, a range per run, when it ends. Each row thus costs the same at any
// size of the list. Batches nest; the view must outlive them.
class TDeselectBatch {
 public:
  explicit TDeselectBatch(TqoListView* View);
  ~TDeselectBatch();
  TDeselectBatch(const TDeselectBatch&) = delete;
  TDeselectBatch& operator=(const TDeselectBatch&) = delete;

 private:
  TqoListView* view_;
};

}  // namespace controls
using controls::TDeselectBatch;
