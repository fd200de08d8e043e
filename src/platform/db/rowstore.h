#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <vector>

namespace fd {

// Rows of server text kept compactly: per block of rows one buffer of values (each followed by
// a NUL, as libpq keeps them) and two numbers per cell. Rows are added one result at a time,
// as single-row mode hands them over, and whole blocks move from one store to another without
// copying, so rows read on a worker thread can be handed to the data set in one step. A reader
// that goes forward only releases the blocks it has passed; the later rows keep their numbers.
class RowStore {
 public:
  explicit RowStore(int columns = 0) : columns_(columns) {}

  int Columns() const { return columns_; }
  // Every row added, released ones included.
  int Rows() const { return rows_; }
  bool Empty() const { return rows_ == 0; }
  // The rows whose values are still held.
  int Held() const { return held_; }
  // The rows before this one have been released.
  int FirstHeld() const { return blocks_.empty() ? rows_ : blocks_.front().firstRow; }

  // Appends every row of a tuples result (a single-row result holds one).
  void Append(const PGresult* result);
  // Appends a row without values (a place for a record the data set holds itself).
  void AppendEmpty();
  // Moves the rows of another store (of the same column count) behind these.
  void Take(RowStore& other);
  // Releases every block whose rows all come before Row (the block that holds Row stays).
  void Release(int row);

  // The value of one cell; null for a NULL, for a row added empty and for a released row.
  bool Cell(int row, int column, const char** data, int* length) const;

 private:
  struct Block {
    int firstRow = 0;
    int rows = 0;
    std::vector<char> data;
    std::vector<int32_t> cells;  // per cell: start in data, length (-1: NULL)
  };
  static constexpr int kBlockRows = 1024;

  Block& OpenBlock();
  const Block* BlockOf(int row) const;

  int columns_;
  int rows_ = 0;
  int held_ = 0;
  std::vector<Block> blocks_;
  mutable size_t lastBlock_ = 0;
};

}  // namespace fd
