// The transfer windows as the rest of the program reaches them: registered entry points, one
// window per connection, the connection selector and the end of a connection.
#include "controls/qocomctrls.h"
#include "datatools/entrypoints.h"
#include "datatools/fexp.h"
#include "datatools/fimp.h"
#include "datatools/floader.h"
#include "platform/exceptions.h"
#include "transfer_fixture.h"

#include <QComboBox>
#include <QMdiSubWindow>

namespace tvxtest {
namespace {

class TransferWindows : public TransferTest {
 protected:
  static QStringList entries(const QComboBox* selector) {
    QStringList texts;
    for (int i = 0; i < selector->count(); ++i) texts << selector->itemText(i);
    return texts;
  }

  static void choose(QComboBox* selector, int index) {
    selector->setCurrentIndex(index);
    emit selector->activated(index);
  }
};

TEST_F(TransferWindows, OneWindowPerConnectionThatFollowsTheConnectionList) {
  RegisterDataTools();
  TfrmObject* first = connection();
  ScratchDatabase otherDatabase("tvx_second");
  otherDatabase.connect().exec("CREATE TABLE only_here (a int)");
  TfrmObject* second = connectTo(otherDatabase);
  const QString firstText = first->ConnectionText();
  const QString secondText = second->ConnectionText();

  Neighbours.frmExp.ShowWindow(first, 0, QString(), QString());
  Neighbours.frmImp.ShowWindow(first);
  Neighbours.frmLoader.ShowWindow(first, QString(), QString());
  auto* backup = main->FindWindow<TfrmExp>("バックアップ - " + firstText, false);
  auto* restore = main->FindWindow<TfrmImp>("リストア - " + firstText, false);
  auto* loader = main->FindWindow<TfrmLoader>("ロード - " + firstText, false);
  ASSERT_TRUE(backup && restore && loader);
  for (QWidget* window : {static_cast<QWidget*>(backup), static_cast<QWidget*>(restore),
                          static_cast<QWidget*>(loader)}) {
    // They belong to the main window, not to the connection window.
    EXPECT_EQ(static_cast<TqoForm*>(window)->Owner(), main.get());
    EXPECT_EQ(static_cast<TqoForm*>(window)->OwnerForm(), first);
  }
  EXPECT_EQ(entries(loader->cmbDBName), QStringList({firstText, secondText}));
  EXPECT_EQ(loader->cmbDBName->currentIndex(), 0);

  // A second request brings the open window to the front and ends silently.
  main->MdiArea()->setActiveSubWindow(restore->MdiWindow());
  EXPECT_THROW(Neighbours.frmExp.ShowWindow(first, 1, "public", QString()), EAbort);
  EXPECT_EQ(main->MdiArea()->activeSubWindow(), backup->MdiWindow());

  // Another connection chosen in the selector: the window works for it from then on.
  choose(loader->cmbDBName, 1);
  EXPECT_EQ(loader->OwnerForm(), second);
  EXPECT_EQ(loader->windowTitle(), "ロード - " + secondText);
  bool listed = false;
  for (int i = 0; i < loader->lstAllTo->ItemCount(); ++i)
    listed |= loader->lstAllTo->Item(i)->SubItem(0) == "only_here";
  EXPECT_TRUE(listed);

  // The end of a connection closes the windows that show it; the others keep their entry.
  second->MdiWindow()->close();
  settle();
  EXPECT_EQ(main->FindWindow<TfrmLoader>("ロード - " + secondText, false), nullptr);
  ASSERT_NE(main->FindWindow<TfrmExp>("バックアップ - " + firstText, false), nullptr);
  EXPECT_EQ(entries(backup->cmbDBName), QStringList({firstText}));
  EXPECT_EQ(backup->OwnerForm(), first);

  first->MdiWindow()->close();
  settle();
  EXPECT_EQ(main->FindWindow<TfrmExp>("バックアップ - " + firstText, false), nullptr);
  EXPECT_EQ(main->FindWindow<TfrmImp>("リストア - " + firstText, false), nullptr);
}

TEST_F(TransferWindows, WindowSizesAreKeptPerWindow) {
  TfrmLoader::ShowWindow(connection(), QString(), QString());
  auto* loader = main->FindWindow<TfrmLoader>("ロード - " + connection()->ConnectionText(), false);
  ASSERT_NE(loader, nullptr);
  loader->MdiWindow()->resize(900, 640);
  const QSize size = loader->size();
  loader->Close();
  settle();
  TfrmLoader::ShowWindow(connection(), QString(), QString());
  loader = main->FindWindow<TfrmLoader>("ロード - " + connection()->ConnectionText(), false);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->size(), size);
}

}  // namespace
}  // namespace tvxtest
