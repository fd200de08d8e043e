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
#include <QToolButton>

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
  otherDatabase.session().exec("CREATE TABLE only_here (a int)");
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

TEST_F(TransferWindows, MoveButtonsAndKeysCarryRowsBetweenTheLists) {
  exec("CREATE SCHEMA s1; CREATE SCHEMA s2; CREATE SCHEMA s3");
  TfrmExp::ShowWindow(connection(), 1, QString(), QString());
  auto* form = main->FindWindow<TfrmExp>("バックアップ - " + connection()->ConnectionText(), false);
  ASSERT_NE(form, nullptr);
  TqoListView* selected = form->lstSelect;
  TqoListView* available = form->lstAll;
  const auto captions = [](const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i) out << list->Item(i)->Caption();
    return out;
  };
  const auto pick = [](TqoListView* list, const QStringList& names) {
    for (int i = 0; i < list->ItemCount(); ++i)
      list->Item(i)->SetSelected(names.contains(list->Item(i)->Caption()));
  };
  const int offered = available->ItemCount();

  // Enter in the available list adds its selected rows, in list order, to the end.
  pick(available, {"s3", "s1"});
  available->setFocus();
  QTest::keyClick(available, Qt::Key_Return);
  EXPECT_EQ(captions(selected), QStringList({"s1", "s3"}));
  EXPECT_FALSE(captions(available).contains("s1"));
  pick(available, {"s2"});
  form->findChild<QToolButton*>("btnAdd")->click();
  EXPECT_EQ(captions(selected), QStringList({"s1", "s3", "s2"}));

  // Delete in the selected list gives rows back to the end of the available list.
  pick(selected, {"s3"});
  selected->setFocus();
  QTest::keyClick(selected, Qt::Key_Delete);
  EXPECT_EQ(captions(selected), QStringList({"s1", "s2"}));
  EXPECT_EQ(captions(available).constLast(), "s3");

  form->findChild<QToolButton*>("btnDelAll")->click();
  EXPECT_EQ(selected->ItemCount(), 0);
  EXPECT_EQ(available->ItemCount(), offered);
  form->findChild<QToolButton*>("btnAddAll")->click();
  EXPECT_EQ(selected->ItemCount(), offered);
  EXPECT_EQ(available->ItemCount(), 0);
}

}  // namespace
}  // namespace tvxtest
