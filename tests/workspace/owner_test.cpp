// Binding an object window's queries to its owner connection, against the test server.
#include "platform/db/db.h"
#include "platform/db/dbtest.h"
#include "support/pgtest.h"
#include "testwindows.h"

#include <gtest/gtest.h>

namespace tvxtest {
namespace {

// A connection window connected to a scratch database.
std::unique_ptr<TTestConnection> Connected(const ScratchDatabase& db) {
  auto window = std::make_unique<TTestConnection>("", "", "");
  dbtest::SetParams(*window->dbsMain, db.name());
  window->dbsMain->Open();
  window->dbsMain->ExecSQL("SET statement_timeout = '30s'");
  return window;
}

QString Database(TFDQuery& query) {
  query.Open("SELECT current_database()");
  return query.Fields()[0]->AsString();
}

TEST(OwnerForm, EveryQueryOfTheWindowFollowsItsOwner) {
  requireServer();
  ScratchDatabase dbA("tvx_owner_a"), dbB("tvx_owner_b");
  auto a = Connected(dbA);
  auto b = Connected(dbB);

  TTestForm form(a.get(), "queries");
  auto* direct = new TFDQuery(&form);
  auto* frame = new QWidget(&form);  // an embedded frame with a frame of its own
  auto* inner = new QWidget(frame);
  auto* nested = new TFDQuery(inner);
  form.InitForm();
  EXPECT_EQ(form.OwnerForm(), a.get());
  EXPECT_EQ(direct->Connection(), a->dbsMain);
  EXPECT_EQ(nested->Connection(), a->dbsMain);
  EXPECT_EQ(Database(*direct), QString::fromStdString(dbA.name()));
  EXPECT_EQ(Database(*nested), QString::fromStdString(dbA.name()));

  // The same owner again touches nothing: the open query stays open on its row.
  form.SetOwnerForm(a.get());
  EXPECT_TRUE(direct->Active());
  EXPECT_EQ(direct->Fields()[0]->AsString(), QString::fromStdString(dbA.name()));

  // Another owner: every query is closed and runs on the new owner's connection.
  form.SetOwnerForm(b.get());
  EXPECT_FALSE(direct->Active());
  EXPECT_FALSE(nested->Active());
  EXPECT_EQ(direct->Connection(), b->dbsMain);
  EXPECT_EQ(nested->Connection(), b->dbsMain);
  EXPECT_EQ(Database(*direct), QString::fromStdString(dbB.name()));
  EXPECT_EQ(Database(*nested), QString::fromStdString(dbB.name()));

  // A window made for another object window works on that window's connection.
  TTestForm child(&form, "child");
  auto* childQuery = new TFDQuery(&child);
  child.InitForm();
  EXPECT_EQ(child.OwnerForm(), b.get());
  EXPECT_EQ(Database(*childQuery), QString::fromStdString(dbB.name()));
}

}  // namespace
}  // namespace tvxtest
