#pragma once

#include "platform/exceptions.h"

// The error of a list, grid or page position that does not exist. Its text is the one users of
// the program have always seen for it.
class EListError : public Exception {
 public:
  explicit EListError(int index)
      : Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index)) {}
};

// Raises EListError for index unless 0 <= index < count.
inline void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count) throw EListError(index);
}
