// The table editor and the editors it opens for its indexes and constraints: what they make or
// drop shows in the table's list at once, and they open where the user sees them without taking
// the maximised layout of the others apart.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "tables_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

using namespace tvxtest;

namespace {

class TableParts : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql("CREATE TABLE public.items (id int PRIMARY KEY, name text, qty int)");
    table = qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", "items", omDefine, false, 0, -1, QString()));
    ASSERT_NE(table, nullptr);
  }

  // The names the table editor lists under the group of Kind.
  QStringList listed(int Kind) const {
    QStringList names;
    for (TqoTreeNode* node : table->lstConst->Nodes())
      if (node->Level() == 1 && node->ImageIndex() == Kind) names << node->Text();
    return names;
  }
  // The table editor's command for a new object of the group of Kind, as its pop-up runs it; the
  // editor it opens.
  template <class T>
  T* openNew(int Kind) {
    for (TqoTreeNode* node : table->lstConst->Nodes())
      if (node->Level() == 0 && node->ImageIndex() == Kind) table->lstConst->setCurrentItem(node);
    table->popConstPopup();
    table->mnuConstNew->trigger();
    QMdiSubWindow* active = main->MdiArea()->activeSubWindow();
    return active ? qobject_cast<T*>(active->widget()) : nullptr;
  }
  static void pick(QListWidget* list, const QString& name) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == name) list->item(i)->setSelected(true);
  }

  QPointer<TfrmTable> table;
};

// A new index and a new unique constraint made in their own editors, opened from the table
// editor, are listed there at once; so is the index's drop.
TEST_F(TableParts, TheTableListsWhatItsIndexAndConstraintEditorsMakeAndDrop) {
  ASSERT_FALSE(listed(ot::Index).contains("i_name"));

  QPointer<TfrmIndex> index = openNew<TfrmIndex>(ot::Index);
  ASSERT_FALSE(index.isNull());
  index->txtName->setText("i_name");
  pick(index->lstTabCol, "name");
  QTest::keyClick(index->lstTabCol, Qt::Key_Return);
  index->actCompile->trigger();
  ASSERT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'i_name'"), "1");
  EXPECT_TRUE(listed(ot::Index).contains("i_name")) << listed(ot::Index).join(',').toStdString();

  QPointer<TfrmConst> constraint = openNew<TfrmConst>(ot::Constraint);
  ASSERT_FALSE(constraint.isNull());
  constraint->cmbConstType->setCurrentIndex(TfrmConst::ctUnique);
  constraint->txtName->setText("u_qty");
  pick(constraint->lstTabCol, "qty");
  constraint->btnAdd->click();
  constraint->actCompile->trigger();
  ASSERT_EQ(scalar("SELECT count(*) FROM pg_constraint WHERE conname = 'u_qty'"), "1");
  EXPECT_TRUE(listed(ot::Constraint).contains("u_qty"))
      << listed(ot::Constraint).join(',').toStdString();

  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  index->actDelete->trigger();
  settle();
  ASSERT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'i_name'"), "0");
  EXPECT_FALSE(listed(ot::Index).contains("i_name"));
}

// With the table editor maximised, the editors of a new index and a new constraint open at their
// own size with their title bar in sight, and the table editor stays maximised behind them and
// after them.
TEST_F(TableParts, NewIndexAndConstraintEditorsOpenInSight) {
  QMdiSubWindow* tableSub = table->MdiWindow();
  tableSub->showMaximized();
  settle();
  for (int kind : {ot::Index, ot::Constraint}) {
    SCOPED_TRACE(kind);
    QWidget* editor = kind == ot::Index ? static_cast<QWidget*>(openNew<TfrmIndex>(kind))
                                        : static_cast<QWidget*>(openNew<TfrmConst>(kind));
    ASSERT_NE(editor, nullptr);
    settle();
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(main->MdiArea()->activeSubWindow(), sub);
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_TRUE(main->MdiArea()->viewport()->rect().contains(sub->geometry()))
        << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->width() << "x"
        << sub->height();
    EXPECT_TRUE(tableSub->isMaximized());
    main->grab().save(QString("/tmp/tvx-part-editor-%1.png").arg(kind));  // for a look at it
    sub->close();
    settle();
    EXPECT_TRUE(tableSub->isMaximized());
    EXPECT_EQ(main->MdiArea()->activeSubWindow(), tableSub);
  }
}

}  // namespace
