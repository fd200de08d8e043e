/*
 * Picks the page for an open mode; a mode without its own case gets Define.
 */
#include "editors/tables/openpage.h"

QWidget* OpenModePage(TOpenMode Mode, const TOpenModePages& Pages) {
  switch (Mode) {
    case omSource:
      return Pages.Source;
    case omData:
      return Pages.Data;
    case omCross:
      return Pages.Cross;
    case omGrant:
      return Pages.Grant;
    default:
      return Pages.Define;
  }
}
