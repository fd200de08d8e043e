#pragma once

// The page an object editor opens on, as the open mode of the caller names it.

#include "services/qosub_objtype.h"

class QWidget;

namespace frames {

struct TOpenModePages {
  QWidget* Define = nullptr;  // "定義情報"
  QWidget* Source = nullptr;  // "ソース"
  QWidget* Data = nullptr;    // "データ"
  QWidget* Cross = nullptr;   // "相関"
  QWidget* Grant = nullptr;   // "権限"
};

}  // namespace frames
using frames::TOpenModePages;

// omSource: the source page, omData: the data page, omCross: the dependency page, omGrant: the
// privilege page; omDefine, any other value and a mode whose page the editor has not (null): the
// definition page.
QWidget* OpenModePage(TOpenMode Mode, const TOpenModePages& Pages);
