// The rows of an object comparison's result as the tests read them.
#pragma once

#include "controls/qocomctrls.h"
#include "sqltools/fcomp.h"

#include <set>
#include <string>

namespace tvxtest {

// Each row as "kind name(補足①) schema: result".
inline std::multiset<std::string> CompRows(const TfrmComp* window) {
  std::multiset<std::string> out;
  for (int i = 0; i < window->lstComp->ItemCount(); ++i) {
    const TqoListItem* item = window->lstComp->Item(i);
    out.insert((item->SubItem(1) + " " + item->Caption() + "(" + item->SubItem(2) + ") " +
                item->SubItem(0) + ": " + item->SubItem(4))
                   .toStdString());
  }
  return out;
}

}  // namespace tvxtest
