// Values of hundreds of megabytes in the SQL window's result: a click, a copy and the viewer come
// back within a bound, with the memory they add bounded.
#include "frames/largevalues.h"
#include "sqltools/fsql.h"
#include "sqltools_fixture.h"

#include <QTest>

namespace tvxtest {
namespace {

class SqlWindowLargeValues : public SqlToolsTest {};

TEST_F(SqlWindowLargeValues, AClickACopyAndTheViewerOfHugeValuesComeBackBounded) {
  largevalues::Create(observer(), "big", db->name(),
                      [this] { form->ExecuteSQL("SET statement_timeout = 0"); });
  AppOption.SQLBuf = 0;
  AppOption.UpdateMode = true;
  auto* window = static_cast<TfrmSQL*>(TfrmSQL::Create(form));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->txtSQL->Lines().SetText("select id, t, b from big order by id");
  window->actExecExecute(nullptr);
  largevalues::CheckFrame(window->fraData);
}

}  // namespace
}  // namespace tvxtest
