/*
 * Pushes an override cursor on construction and pops it on destruction; set_ records whether the
 * push happened, so the two stay balanced.
 */
#include "platform/ui/busycursor.h"

#include "platform/ui/jobs.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

TBusyCursor::TBusyCursor(Qt::CursorShape Shape)
    : set_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           !jobs::CanSuspend()) {
  if (set_) QGuiApplication::setOverrideCursor(QCursor(Shape));
}

TBusyCursor::~TBusyCursor() {
  if (set_) QGuiApplication::restoreOverrideCursor();
}
