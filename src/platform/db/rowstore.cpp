/*
 * Holds result rows in a list of blocks ordered by row number, with no gap between one block and
 * the next. Append and AppendEmpty fill the last block, Take moves in whole blocks from another
 * store, and Release drops rows from the front. Release lowers held_ but not rows_, so later rows
 * keep their numbers and Cell can find a row's block by number.
 */
#include "rowstore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fd {

RowStore::Block& RowStore::OpenBlock() {
  if (blocks_.empty() || blocks_.back().rows >= kBlockRows) {
    if (!blocks_.empty()) {
      // A full block keeps only what it holds.
      blocks_.back().data.shrink_to_fit();
      blocks_.back().cells.shrink_to_fit();
    }
    Block b;
    // Numbering goes on from rows_ even when all earlier blocks have been released.
    b.firstRow = rows_;
    b.cells.reserve(size_t(kBlockRows) * size_t(columns_) * 2);
    blocks_.push_back(std::move(b));
  }
  return blocks_.back();
}

void RowStore::Append(const PGresult* result) {
  if (!result) return;
  const int n = PQntuples(result);
  const int columns = std::min(columns_, PQnfields(result));
  for (int r = 0; r < n; ++r) {
    Block& b = OpenBlock();
    // Columns the result lacks are stored as NULL, so each row takes exactly columns_ * 2 numbers;
    // Cell computes its offset from that.
    for (int c = 0; c < columns_; ++c) {
      if (c >= columns || PQgetisnull(result, r, c)) {
        b.cells.push_back(0);
        b.cells.push_back(-1);
        continue;
      }
      const int length = PQgetlength(result, r, c);
      const size_t start = b.data.size();
      // Copied as it is, without zeroing the room first (a resize would, cell by cell).
      const char* value = PQgetvalue(result, r, c);
      b.data.insert(b.data.end(), value, value + length);
      b.data.push_back('\0');
      b.cells.push_back(int32_t(start));
      b.cells.push_back(length);
    }
    ++b.rows;
    ++rows_;
    ++held_;
  }
}

void RowStore::AppendEmpty() {
  Block& b = OpenBlock();
  b.cells.insert(b.cells.end(), size_t(columns_) * 2, -1);
  ++b.rows;
  ++rows_;
  ++held_;
}

void RowStore::Take(RowStore& other) {
  for (Block& b : other.blocks_) {
    // The moved rows are renumbered to follow these. The last block taken may be part full, and
    // later rows then go on filling it.
    b.firstRow = rows_;
    rows_ += b.rows;
    held_ += b.rows;
    blocks_.push_back(std::move(b));
  }
  other.blocks_.clear();
  other.rows_ = 0;
  other.held_ = 0;
  other.lastBlock_ = 0;
}

void RowStore::Release(int row) {
  size_t passed = 0;
  while (passed < blocks_.size() && blocks_[passed].firstRow + blocks_[passed].rows <= row) {
    held_ -= blocks_[passed].rows;
    ++passed;
  }
  if (passed > 0) blocks_.erase(blocks_.begin(), blocks_.begin() + std::ptrdiff_t(passed));
  // The erase shifted the block indexes, so the remembered one no longer holds.
  lastBlock_ = 0;
  if (blocks_.empty() || row <= blocks_.front().firstRow) return;
  // The block of Row keeps Row and the rows after it, copied into a block of their own: a reader
  // at the last row of a rowset holds that one row, not the rowset, while it reads the next.
  const Block& old = blocks_.front();
  // With two full blocks, Release(1030) drops rows 0 to 1023 above; here skip is 6 and rows 1030
  // to 2047 are kept.
  const size_t skip = size_t(row - old.firstRow);
  const size_t width = size_t(columns_) * 2;
  Block kept;
  kept.firstRow = row;
  kept.rows = old.rows - int(skip);
  kept.cells.reserve(size_t(kept.rows) * width);
  for (size_t at = skip * width; at < size_t(old.rows) * width; at += 2) {
    const int32_t length = old.cells[at + 1];
    if (length < 0) {
      kept.cells.push_back(0);
      kept.cells.push_back(-1);
      continue;
    }
    const size_t start = kept.data.size();
    // The extra byte is the NUL after the value.
    kept.data.insert(kept.data.end(), old.data.begin() + old.cells[at],
                     old.data.begin() + old.cells[at] + length + 1);
    kept.cells.push_back(int32_t(start));
    kept.cells.push_back(length);
  }
  held_ -= int(skip);
  blocks_.front() = std::move(kept);
}

const RowStore::Block* RowStore::BlockOf(int row) const {
  if (row < 0 || row >= rows_ || blocks_.empty() || row < blocks_.front().firstRow) return nullptr;
  if (lastBlock_ < blocks_.size()) {
    const Block& b = blocks_[lastBlock_];
    if (row >= b.firstRow && row < b.firstRow + b.rows) return &b;
  }
  // Take and Release leave blocks of different sizes, so the block is searched for, not computed
  // by division. This finds the first block that starts after the row; the one before it holds the
  // row, and the check at the top ensures there is one.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                             [](int r, const Block& b) { return r < b.firstRow; });
  --it;
  lastBlock_ = size_t(it - blocks_.begin());
  return &*it;
}

// On false, data and length are left untouched. An empty string is true with length 0. The pointer
// leads into the block, so it must not be kept past a change to the store.
bool RowStore::Cell(int row, int column, const char** data, int* length) const {
  const Block* b = BlockOf(row);
  if (!b || column < 0 || column >= columns_) return false;
  const size_t at = (size_t(row - b->firstRow) * size_t(columns_) + size_t(column)) * 2;
  const int32_t len = b->cells[at + 1];
  if (len < 0) return false;
  *data = b->data.data() + b->cells[at];
  *length = len;
  return true;
}

}  // namespace fd
