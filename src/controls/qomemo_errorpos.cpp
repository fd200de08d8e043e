/*
 * Selects a failed statement's rows in the editor; a null editor or an existing selection ends it.
 */
#include "controls/qomemo_errorpos.h"

#include "controls/qomemo.h"

void LocateSQLError(TqoMemo* Memo, TFDQuery* /*Query*/, const QString& /*Schema*/, int FirstLine,
                    int LastLine, const QString& /*ErrorText*/) {
  if (!Memo || Memo->Selected()) return;
  Memo->MultiLineSelect(FirstLine, LastLine);
}
