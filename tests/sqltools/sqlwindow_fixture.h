// The SQL window as a user drives it: opened for a connection window, a text typed and run, and
// the rows and pages of its results read back.
#pragma once

#include "controls/qomemo.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "sqltools/fsql.h"

#include <QStringList>
#include <QTabWidget>

namespace tvxtest::sqlwindow {

inline TfrmSQL* Open(TfrmObject* owner) {
  return static_cast<TfrmSQL*>(TfrmSQL::Create(owner));
}

// Types Text into the editor and runs it.
inline void Run(TfrmSQL* window, const QString& text) {
  window->txtSQL->Lines().SetText(text);
  window->actExecExecute(nullptr);
}

// The rows of a frame's result, columns joined by "|".
inline QStringList Values(const TfraData* frame) {
  QStringList out;
  if (!frame) return {"<no frame>"};
  TFDQuery* q = frame->qryData;
  if (!q->Active()) return {"<closed>"};
  for (q->First(); !q->Eof(); q->Next()) {
    QStringList row;
    for (int i = 0; i < q->FieldCount(); ++i) row << q->Fields()[i]->AsString();
    out << row.join("|");
  }
  return out;
}

inline QStringList Tabs(const TfrmSQL* window) {
  QStringList out;
  for (int i = 0; i < window->pagData->count(); ++i) out << window->pagData->tabText(i);
  return out;
}

}  // namespace tvxtest::sqlwindow
