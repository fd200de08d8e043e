// The work-space list and its form in the settings.
#include "services/qosub_globals.h"
#include "services/qosub_workspace.h"

#include <gtest/gtest.h>

namespace {

// Writes the global WorkSpaceList to the settings and reads it back, checking the stored value
// names as well as the loaded entries. Each entry has its own subkey, numbered from 0 under this
// key, and its object kind decides which values beyond the common ones are stored and read. The
// fixture empties the list before each test, and its helpers close the shared AppRegistry after
// every key they open. The last test leaves the settings alone and covers how entries are compared
// and titled.
const QString kKey = SettingsKey + "\\WORKSPACE";

class WorkSpace : public ::testing::Test {
 protected:
  TqosubUnit unit;
  void SetUp() override { WorkSpaceList.clear(); }

  // A key that cannot be opened gives a marker, so it cannot pass for a key without values.
  static QStringList valueNames(const QString& sub) {
    if (!AppRegistry->OpenKey(kKey + "\\" + sub, false)) return {"<no key>"};
    QStringList names = AppRegistry->GetValueNames();
    AppRegistry->CloseKey();
    return names;
  }
  // Unlike valueNames, this gives an empty list both for a key that cannot be opened and for one
  // without subkeys.
  static QStringList subKeys() {
    if (!AppRegistry->OpenKey(kKey, false)) return {};
    QStringList names = AppRegistry->GetKeyNames();
    AppRegistry->CloseKey();
    return names;
  }
};

TqoWorkSpace entry(int kind, const QString& name, int oid = -1, const QString& table = {}) {
  TqoWorkSpace e;
  e.ObjectType = kind;
  e.Title = name + " title";
  e.Schema = "app";
  e.ObjectName = name;
  e.Connect = "alice @ sales/db1:5432";
  e.oid = oid;
  e.TableName = table;
  return e;
}

// Compares all the fields that entry() fills, including the title, which SameWorkSpaceObject
// leaves out.
bool same(const TqoWorkSpace& a, const TqoWorkSpace& b) {
  return a.ObjectType == b.ObjectType && a.Title == b.Title && a.Schema == b.Schema &&
         a.ObjectName == b.ObjectName && a.Connect == b.Connect && a.oid == b.oid &&
         a.TableName == b.TableName;
}

}  // namespace

TEST_F(WorkSpace, SavedAndLoadedWithTheValuesOfEachKind) {
  // An older, longer list is replaced as a whole.
  WorkSpaceList = {entry(45, "a"), entry(45, "b"), entry(45, "c"), entry(45, "d")};
  SaveWorkSpace();

  // An oid above the int range is kept as the negative number of the same 32 bits.
  const QList<TqoWorkSpace> saved{entry(45, "orders"), entry(52, "calc", 16384),
                                  entry(57, "trg", -1, "orders"), entry(128, "agg", -5)};
  WorkSpaceList = saved;
  SaveWorkSpace();
  EXPECT_EQ(subKeys(), (QStringList{"0", "1", "2", "3"}));
  const QStringList common{"ObjectType", "Title", "Schema", "ObjectName", "Connect"};
  // Kind 45 stores the common values only, 52 adds the oid and 57 the table name. The -5 of the
  // fourth entry stands for oid 4294967291 and is checked by the loading below.
  EXPECT_EQ(valueNames("0"), common);
  EXPECT_EQ(valueNames("1"), common + QStringList{"oid"});
  EXPECT_EQ(valueNames("2"), common + QStringList{"TableName"});

  // Emptied first, so that what is compared can only have come from the settings.
  WorkSpaceList.clear();
  LoadWorkSpace();
  ASSERT_EQ(WorkSpaceList.size(), saved.size());
  for (qsizetype i = 0; i < saved.size(); ++i)
    EXPECT_TRUE(same(WorkSpaceList[i], saved[i])) << i;

  // An empty list leaves an empty key.
  WorkSpaceList.clear();
  SaveWorkSpace();
  LoadWorkSpace();
  EXPECT_TRUE(WorkSpaceList.isEmpty());
  EXPECT_TRUE(subKeys().isEmpty());
}

TEST_F(WorkSpace, MissingValuesReadAsDefaults) {
  LoadWorkSpace();  // no key at all
  EXPECT_TRUE(WorkSpaceList.isEmpty());

  // The values are written between opening and closing, so they land in the given subkey. A failed
  // ASSERT returns from this lambda only, not from the test.
  auto store = [](const QString& sub, std::function<void()> write) {
    ASSERT_TRUE(AppRegistry->OpenKey(kKey + "\\" + sub, true));
    write();
    AppRegistry->CloseKey();
  };
  store("0", [] { AppRegistry->WriteString("Title", "no kind"); });
  store("1", [] {
    AppRegistry->WriteInteger("ObjectType", 52);  // a function without its oid
    AppRegistry->WriteString("TableName", "ignored");
  });
  store("2", [] {
    AppRegistry->WriteInteger("ObjectType", 45);  // values of other kinds are not read
    AppRegistry->WriteInteger("oid", 77);
    AppRegistry->WriteString("TableName", "ignored");
  });
  LoadWorkSpace();
  ASSERT_EQ(WorkSpaceList.size(), 3);
  // An entry without a stored kind is not dropped: it reads as kind 45, and its missing texts read
  // as empty.
  EXPECT_EQ(WorkSpaceList[0].ObjectType, 45);
  EXPECT_EQ(WorkSpaceList[0].Title, "no kind");
  EXPECT_EQ(WorkSpaceList[0].Connect, "");
  // For kind 52 a missing oid reads as -1, and the table name is ignored although it is stored.
  EXPECT_EQ(WorkSpaceList[1].oid, -1);
  EXPECT_EQ(WorkSpaceList[1].TableName, "");
  EXPECT_EQ(WorkSpaceList[2].oid, -1);
  EXPECT_EQ(WorkSpaceList[2].TableName, "");
}

TEST_F(WorkSpace, MoreThanTenEntriesComeBackInTheSettingsOrder) {
  // Twelve entries are needed to show it: the subkeys come back in text order, where "10" and "11"
  // stand before "2". Up to ten entries have one-digit names and keep their order.
  for (int i = 0; i < 12; ++i) WorkSpaceList.append(entry(45, QString::number(i)));
  SaveWorkSpace();
  LoadWorkSpace();
  QStringList order;
  for (const TqoWorkSpace& e : WorkSpaceList) order << e.ObjectName;
  EXPECT_EQ(order, (QStringList{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST_F(WorkSpace, EntriesNameOneObjectByKindAndTitlesShowIt) {
  const TqoWorkSpace fn = entry(52, "calc", 100);
  TqoWorkSpace otherUser = fn;
  otherUser.Connect = "bob @ sales/db1:5432";
  TqoWorkSpace retitled = fn;
  retitled.Title = "mine";
  // The connection counts for the comparison, the title does not. The oid separates kinds 51 and
  // 52, and the table name separates kind 57 but not 47.
  const struct {
    TqoWorkSpace a, b;
    bool same;
  } cases[] = {
      {fn, retitled, true},  // the title is no part of the object
      {fn, entry(52, "calc", 101), false},
      {fn, otherUser, false},
      {entry(51, "proc", 1), entry(51, "proc", 2), false},
      {entry(45, "t", 1), entry(45, "t", 2), true},  // only routines are known by their oid
      {entry(57, "trg", -1, "a"), entry(57, "trg", -1, "b"), false},
      {entry(47, "v", -1, "a"), entry(47, "v", -1, "b"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameWorkSpaceObject(c.a, c.b), c.same) << c.a.ObjectName.toStdString();

  // Both entries share kind, name, schema and connection, so only the oid can pick the second one.
  WorkSpaceList = {entry(52, "calc", 100), entry(52, "calc", 101)};
  EXPECT_EQ(IndexOfWorkSpaceObject(entry(52, "calc", 101)), 1);
  EXPECT_EQ(IndexOfWorkSpaceObject(entry(52, "calc", 102)), -1);

  // Kinds 51 and 52 show their arguments, with "()" when there are none. Kind 57 puts its table
  // behind the schema, and kind 45 ignores both texts.
  EXPECT_EQ(WorkSpaceTitle(52, "calc", "public", "integer", ""), "calc(integer) (public)");
  EXPECT_EQ(WorkSpaceTitle(51, "proc", "app", "", ""), "proc() (app)");
  EXPECT_EQ(WorkSpaceTitle(57, "tr", "s", "", "t"), "tr (s.t)");
  EXPECT_EQ(WorkSpaceTitle(45, "orders", "app", "ignored", "ignored"), "orders (app)");
}
