// The connection selector of the list windows: a copy of the main window's connection list
// that keeps its connection by window, also among connections that show the same text.
#include "workspace/connselector.h"
#include "frame_fixture.h"

#include <QComboBox>

namespace tvxtest {
namespace {

class ConnectionSelector : public FrameTest {};

TEST_F(ConnectionSelector, KeepsItsConnectionByWindowNotByText) {
  TTestConnection* first = addConnection("db1", "sales", "alice");
  TTestConnection* twin = addConnection("db1", "sales", "alice");
  TTestConnection* other = addConnection("db2", "hr", "bob");
  ASSERT_EQ(first->ConnectionText(), twin->ConnectionText());

  QComboBox selector;
  CopyConnectionList(&selector, twin);
  ASSERT_EQ(selector.count(), 3);
  EXPECT_EQ(selector.currentIndex(), 1);
  EXPECT_EQ(SelectedConnection(&selector), twin);
  EXPECT_EQ(ConnectionCaption("セッション情報", other), "セッション情報 - bob @ hr/db2:5432");

  // Another connection leaves: the entry shown stays selected.
  main->cmbDBName->removeItem(0);
  EXPECT_TRUE(RefreshConnectionList(&selector));
  EXPECT_EQ(selector.count(), 2);
  EXPECT_EQ(SelectedConnection(&selector), twin);

  // The shown one leaves while its twin text is still listed: the selector has lost it.
  CopyConnectionList(&selector, first);
  EXPECT_EQ(selector.currentIndex(), -1);
  main->cmbDBName->addItem(first->ConnectionText(), TfrmMain::DBFormData(first));
  CopyConnectionList(&selector, first);
  for (int i = 0; i < main->cmbDBName->count(); ++i)
    if (main->DBFormAt(i) == first) main->cmbDBName->removeItem(i);
  EXPECT_FALSE(RefreshConnectionList(&selector));

  main->cmbDBName->clear();
  CopyConnectionList(&selector, other);
  EXPECT_FALSE(RefreshConnectionList(&selector));
  EXPECT_EQ(selector.count(), 0);
}

}  // namespace
}  // namespace tvxtest
