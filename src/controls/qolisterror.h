#pragma once

#include "platform/exceptions.h"

// Raises EListError for index unless 0 <= index < count.
inline void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count) throw EListError(index);
}
