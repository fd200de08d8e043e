// Comments kept in pg_description under another catalog with a table's oid are no comments of
// the table's columns: the column browser and the ANALYZE window list each column once, and the
// browser shows the column's own comment or none.
#include "admin/fanalyze.h"
#include "admin/ffield.h"
#include "admin_fixture.h"
#include "controls/qostdctl.h"

#include <QCheckBox>

namespace tvxtest {
namespace {

class ForeignColumnComments : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    // Rows planted straight into the catalog by the superuser under the catalogs of types and
    // routines, for the table's oid and each of its column numbers.
    observer().exec(R"SQL(
      CREATE SCHEMA app;
      CREATE TABLE app.orders (id int, note text, qty int);
      COMMENT ON COLUMN app.orders.note IS 'the note';
      INSERT INTO pg_catalog.pg_description
        SELECT 'app.orders'::regclass, K.catalog, S.subid, K.catalog::text || ' ' || S.subid
        FROM (VALUES ('pg_catalog.pg_type'::regclass), ('pg_catalog.pg_proc'::regclass)) K(catalog),
             generate_series(0, 3) S(subid);
    )SQL");
    AppOption.UseLowerName = false;
    form = connect("app");
    ASSERT_NE(form, nullptr);
  }

  TfrmObject* form = nullptr;
};

TEST_F(ForeignColumnComments, EachColumnOnceWithItsOwnComment) {
  TfrmField::ShowWindow(form, "", "orders");
  auto* field = qobject_cast<TfrmField*>(form->FieldWindow.data());
  ASSERT_NE(field, nullptr);
  QStringList browsed;
  for (int i = 0; i < field->lstColumn->ItemCount(); ++i)
    browsed << field->lstColumn->Item(i)->Caption() + '|' + field->lstColumn->Item(i)->SubItem(1);
  EXPECT_EQ(browsed, (QStringList{"id|", "note|the note", "qty|"}));
  field->close();

  TfrmAnalyze analyze(form);
  analyze.Prepare("app", "orders");
  // The table as the user picks it from the list (nothing is selected in the connection window).
  analyze.cmbTableName->setCurrentIndex(analyze.cmbTableName->findText("orders"));
  ASSERT_EQ(analyze.cmbTableName->currentText(), "orders");
  analyze.chkColumn->click();
  QStringList analysed;
  for (int i = 0; i < analyze.lstColumn->ItemCount(); ++i)
    analysed << analyze.lstColumn->Item(i)->Caption();
  EXPECT_EQ(analysed, (QStringList{"id", "note", "qty"}));
}

}  // namespace
}  // namespace tvxtest
