#pragma once

// Loops that work through the selected rows of a list view and deselect each row when they are
// done with it.

class TqoListView;

namespace controls {

// Held by a loop that deselects the rows of View one by one as it is done with them. The
// selection model copies and compares all its ranges at every command, so rows picked among
// others (every table among its indexes) and deselected one at a time would cost the square of
// their number. Inside the batch a deselected row leaves the view's answers (Selected, SelCount,
// SelectedItems) at once, and the selection model's ranges together with other rows: once the
// rows waiting are a quarter of its ranges, and when the batch ends. Each row thus costs the
// same at any size of the list. Batches nest; the view must outlive them.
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
