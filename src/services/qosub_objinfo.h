#pragma once

#include <QString>

// What the inheritance page reads of each table of a family.
struct TObjInfo {
  qint64 nOid = -1;  // the table's oid (unsigned 32-bit); -1 when the table was not found
  QString sName;
  QString sSchema;
  bool bExistPKey = false;
  int nConstCount = 0;
  int nIndexCount = 0;
  int nTriggerCount = 0;
  QString sTableSpace;
};
