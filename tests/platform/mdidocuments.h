#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

namespace tvxtest {

// A shown main window with two document windows, each an edit of type TEdit; the first is active,
// its edit has the focus, and it goes when it is closed.
template <class TEdit = QLineEdit>
struct TMdiDocuments {
  QMainWindow main;
  QMdiArea* area = new QMdiArea;
  TEdit* a = new TEdit;
  TEdit* b = new TEdit;
  QPointer<QMdiSubWindow> subA, subB;
  TMdiDocuments() {
    main.setCentralWidget(area);
    subA = area->addSubWindow(a);
    subB = area->addSubWindow(b);
    subA->setAttribute(Qt::WA_DeleteOnClose);
    main.resize(800, 600);
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    QApplication::setActiveWindow(&main);
    subA->show();
    subB->show();
    area->setActiveSubWindow(subA);
    a->setFocus();
    QCoreApplication::processEvents();
  }
};

}  // namespace tvxtest
