// The connection window's commands open the transfer windows of this build with the objects the
// user chose.
#include "controls/qocomctrls.h"
#include "datatools/entrypoints.h"
#include "datatools/fexp.h"
#include "datatools/floader.h"
#include "platform/ui/radiogroup.h"
#include "workspace/object_actions_fixture.h"

#include <QAction>

namespace tvxtest {
namespace {

// Checks that the export and load commands open their windows already filled with the user's
// selection. Objects picked in the list pass through the object menu's handler to both windows; a
// schema node in the tree then reaches the backup window through the popup handler.
class TransferCommands : public ObjectActionsTest {
 protected:
  // A caption "app" with first subitem "orders" reads "app.orders"; without subitems it stays
  // "app".
  static QStringList rows(const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i) {
      const TqoListItem* item = list->Item(i);
      out << item->Caption() + (item->SubItems().isEmpty() ? "" : "." + item->SubItem(0));
    }
    return out;
  }
};

TEST_F(TransferCommands, ObjectListAndTreeCommandsPreselectTheirObjects) {
  RegisterDataTools();
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"orders", ot::Table}, {"v_orders", ot::View}, {"calc", ot::Function}}));
  form->mnuObjectClick();
  ASSERT_TRUE(form->actExport->isEnabled());
  ASSERT_TRUE(form->actLoad->isEnabled());

  form->actExport->trigger();
  auto* backup = main->FindWindow<TfrmExp>("バックアップ - " + form->ConnectionText(), false);
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(backup->rdoMode->ItemIndex(), 2);
  // Only the table arrives: the view and function selected with it are left out.
  EXPECT_EQ(rows(backup->lstSelect), QStringList({"app.orders"}));
  // The tree's backup is looked up by this same caption, so the first window is closed beforehand.
  backup->Close();

  form->actLoad->trigger();
  auto* loader = main->FindWindow<TfrmLoader>("ロード - " + form->ConnectionText(), false);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(rows(loader->lstSelectTo), QStringList({"app.orders"}));

  // The backup of a schema from its tree node.
  TqoTreeNode* node = form->lstTree->Nodes().front()->FindName("app", false);
  ASSERT_NE(node, nullptr);
  form->lstTree->SetSelected(node);
  form->popTreePopup();
  form->actDBExport->trigger();
  backup = main->FindWindow<TfrmExp>("バックアップ - " + form->ConnectionText(), false);
  ASSERT_NE(backup, nullptr);
  // A schema node gives mode 1 and a bare schema row, where the selected table gave mode 2.
  EXPECT_EQ(backup->rdoMode->ItemIndex(), 1);
  EXPECT_EQ(rows(backup->lstSelect), QStringList({"app"}));
}

}  // namespace
}  // namespace tvxtest
