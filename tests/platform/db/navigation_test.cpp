// Navigation, bookmarks, data-set events, and what a data link sees.
#include "dbtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

namespace {

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    conn->ExecScript(
        "CREATE TABLE n (id int PRIMARY KEY, v text);"
        "INSERT INTO n SELECT g, 'v' || g FROM generate_series(1, 10) g");
    q.SetConnection(conn.get());
    q.Open("SELECT id, v FROM n ORDER BY id");
  }
  int Id() { return q.FieldByName("id")->AsInteger(); }

  ScratchDatabase db{"tvx_db_nav"};
  std::unique_ptr<TFDConnection> conn;
  TFDQuery q;
};

TEST_F(Navigation, MovesAndEnds) {
  EXPECT_TRUE(q.Bof());
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.RecordCount(), 10);
  EXPECT_EQ(q.RecNo(), 1);

  int walked = 0;
  while (!q.Eof()) {
    ++walked;
    q.Next();
  }
  EXPECT_EQ(walked, 10);
  EXPECT_EQ(Id(), 10);  // Eof stays on the last record
  EXPECT_FALSE(q.Bof());
  EXPECT_EQ(q.MoveBy(1), 0);

  EXPECT_EQ(q.MoveBy(-3), -3);
  EXPECT_EQ(Id(), 7);
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.MoveBy(-20), -6);
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(Id(), 1);
  q.SetRecNo(5);
  EXPECT_EQ(Id(), 5);
  q.SetRecNo(99);
  EXPECT_EQ(q.RecNo(), 10);
  q.First();
  EXPECT_TRUE(q.Bof());
  q.Last();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(Id(), 10);

  q.Open("SELECT id FROM n WHERE false");
  EXPECT_TRUE(q.Bof() && q.Eof() && q.IsEmpty());
  EXPECT_EQ(q.RecNo(), 0);
  EXPECT_TRUE(q.FieldByName("id")->IsNull());
  q.Next();
  EXPECT_TRUE(q.GetBookmark().isEmpty());

  q.Close();
  EXPECT_THROW(q.Next(), EDatabaseError);
  EXPECT_EQ(q.FieldCount(), 0);
}

TEST_F(Navigation, BookmarksFollowTheirRecords) {
  q.SetRecNo(3);
  const TBookmark three = q.GetBookmark();
  q.SetRecNo(8);
  const TBookmark eight = q.GetBookmark();
  EXPECT_LT(q.CompareBookmarks(three, eight), 0);
  EXPECT_GT(q.CompareBookmarks(eight, three), 0);
  EXPECT_EQ(q.CompareBookmarks(three, three), 0);
  EXPECT_LT(q.CompareBookmarks(TBookmark(), three), 0);

  // A record inserted before it moves the record, not the bookmark.
  q.First();
  q.Insert();
  q.FieldByName("id")->SetAsInteger(0);
  q.Post();
  q.GotoBookmark(three);
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(q.RecNo(), 4);

  // A deleted record's bookmark is no longer valid.
  q.GotoBookmark(eight);
  q.Delete();
  EXPECT_FALSE(q.BookmarkValid(eight));
  EXPECT_THROW(q.GotoBookmark(eight), EDatabaseError);
  EXPECT_TRUE(q.BookmarkValid(three));

  // Bookmarks belong to one opening.
  q.Close();
  q.Open();
  EXPECT_FALSE(q.BookmarkValid(three));
}

TEST_F(Navigation, EventsAndBrowseModeChecks) {
  QStringList log;
  auto note = [&log](const char* name) { return [&log, name](TDataSet*) { log << name; }; };
  q.BeforeOpen = note("BeforeOpen");
  q.AfterOpen = note("AfterOpen");
  q.AfterScroll = note("AfterScroll");
  q.BeforeInsert = note("BeforeInsert");
  q.AfterInsert = note("AfterInsert");
  q.BeforePost = note("BeforePost");
  q.AfterPost = note("AfterPost");
  q.BeforeDelete = note("BeforeDelete");
  q.AfterDelete = note("AfterDelete");
  q.BeforeCancel = note("BeforeCancel");
  q.OnNewRecord = [&log](TDataSet* ds) {
    log << "OnNewRecord";
    ds->FieldByName("v")->SetAsString("default");
  };
  q.Close();
  q.Open();
  EXPECT_EQ(log.join(","), "BeforeOpen,AfterOpen,AfterScroll");

  // Moving away from a modified record posts it; from an untouched insert cancels it.
  log.clear();
  q.Insert();
  q.FieldByName("id")->SetAsInteger(11);
  q.Next();
  EXPECT_EQ(log.join(","),
            "BeforeInsert,OnNewRecord,AfterInsert,AfterScroll,BeforePost,AfterPost,AfterScroll");
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM n WHERE id = 11"), "default");
  log.clear();
  q.Insert();
  q.Next();
  EXPECT_TRUE(log.contains("BeforeCancel"));
  EXPECT_FALSE(log.contains("BeforePost"));
  EXPECT_EQ(q.RecordCount(), 11);

  log.clear();
  q.Delete();
  EXPECT_EQ(log.join(","), "BeforeDelete,AfterDelete,AfterScroll");
}

// A link that records what it is told, and stores a pending edit like a grid's editor.
class RecordingLink : public TDataLink {
 public:
  QStringList log;
  QString pending;

 protected:
  void ActiveChanged() override { log << (Active() ? "active" : "inactive"); }
  void DataSetChanged() override { log << "changed"; }
  void DataSetScrolled(int distance) override { log << QString("scrolled %1").arg(distance); }
  void EditingChanged() override { log << (Editing() ? "editing" : "browsing"); }
  void RecordChanged(TField* field) override {
    log << "record " + (field ? field->FieldName() : QString("*"));
  }
  void UpdateData() override {
    log << "update";
    if (!pending.isEmpty()) DataSet()->FieldByName("v")->SetAsString(pending);
    pending.clear();
  }
};

TEST_F(Navigation, DataLinkWindowAndNotifications) {
  TDataSource source;
  RecordingLink link;
  link.SetBufferCount(3);
  q.Close();
  source.SetDataSet(&q);
  link.SetDataSource(&source);
  EXPECT_FALSE(link.Active());
  q.Open();
  EXPECT_EQ(link.log.join(","), "active");
  EXPECT_EQ(link.RecordCount(), 3);

  // The window follows the current record and keeps it inside.
  link.log.clear();
  q.MoveBy(5);
  EXPECT_EQ(link.log.join(","), "scrolled 3");
  EXPECT_EQ(link.FirstRecord(), 3);
  EXPECT_EQ(link.ActiveRecord(), 2);
  // Reading another buffered record without moving: how a grid paints its rows.
  link.SetActiveRecord(0);
  EXPECT_EQ(Id(), 4);
  link.SetActiveRecord(2);
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(q.RecNo(), 6);
  q.Last();
  EXPECT_EQ(link.FirstRecord(), 7);
  EXPECT_EQ(link.ActiveRecord(), 2);

  // Editing through the link: the pending text is stored when the record is posted.
  link.log.clear();
  ASSERT_TRUE(link.Edit());
  link.pending = "from the grid";
  q.Post();
  // (The link is not told of the field it stores itself.)
  EXPECT_EQ(link.log.join(","), "editing,record *,update,browsing,changed");
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM n WHERE id = 10"), "from the grid");

  // Disabled controls hear nothing until they are enabled again, then one change.
  link.log.clear();
  q.DisableControls();
  q.First();
  q.Next();
  EXPECT_TRUE(link.log.isEmpty());
  q.EnableControls();
  EXPECT_EQ(link.log.join(","), "changed");
  EXPECT_EQ(link.FirstRecord(), 1);
  EXPECT_EQ(link.ActiveRecord(), 0);

  // A disabled source shows an inactive data set; closing does too.
  link.log.clear();
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  source.SetEnabled(true);
  q.Close();
  EXPECT_EQ(link.log.join(","), "inactive,active,inactive");
  EXPECT_EQ(source.State(), dsInactive);

  // A data set destroyed while open leaves its links inactive and unbound.
  auto gone = std::make_unique<TFDQuery>();
  gone->SetConnection(conn.get());
  gone->Open("SELECT 1 AS one");
  gone->AfterClose = [&link](TDataSet*) { link.log << "handler ran"; };
  source.SetDataSet(gone.get());
  link.log.clear();
  gone.reset();
  EXPECT_EQ(link.log.join(","), "inactive");
  EXPECT_EQ(source.DataSet(), nullptr);
}

}  // namespace
