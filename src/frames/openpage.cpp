/*
 * Maps an open mode to one page of the caller's set and falls back to the definition page when
 * that pointer is null.
 */
#include "frames/openpage.h"

QWidget* OpenModePage(TOpenMode Mode, const TOpenModePages& Pages) {
  QWidget* page = nullptr;
  switch (Mode) {
    case omSource:
      page = Pages.Source;
      break;
    case omData:
      page = Pages.Data;
      break;
    case omCross:
      page = Pages.Cross;
      break;
    case omGrant:
      page = Pages.Grant;
      break;
    default:
      break;
  }
  return page ? page : Pages.Define;
}
