// The import of connection lists saved by earlier versions, from settings written the way those
// versions left them.
#include "workspace/fconnection.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "frame_fixture.h"
#include "platform/exceptions.h"
#include "platform/registry/registry.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_scramble.h"
#include "support/prompts.h"
#include "workspace/flogon.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolButton>

namespace tvxtest {
namespace {

const QString kDatabaseKey = SettingsKey + "\\DATABASE";
const QString kPlaceKey = SettingsKey + "\\GUI\\CONNECTION";

struct Saved {
  QString code, key, user, host, database, schema, port, password;
};

// An entry as a version of code Saved::code kept it.
void store(const Saved& e) {
  ASSERT_TRUE(
      AppRegistry->OpenKey("\\Software\\Morvane\\" + e.code + "\\DATABASE\\" + e.key, true));
  AppRegistry->WriteString("UserID", e.user);
  AppRegistry->WriteString("Host", e.host);
  AppRegistry->WriteString("Database", e.database);
  AppRegistry->WriteString("Schema", e.schema);
  AppRegistry->WriteString("Port", e.port);
  AppRegistry->WriteString("Password", ScramblePassword(e.password));
  AppRegistry->CloseKey();
}

QString read(const QString& key, const QString& name) {
  if (!AppRegistry->OpenKey(key, false)) return "<no key>";
  const QString value = !AppRegistry->ValueExists(name) ? QString("<none>")
                        : AppRegistry->GetDataType(name) == rdInteger
                            ? QString::number(AppRegistry->ReadInteger(name))
                            : AppRegistry->ReadString(name);
  AppRegistry->CloseKey();
  return value;
}

QStringList keysOf(const QString& key) {
  if (!AppRegistry->OpenKey(key, false)) return {};
  const QStringList keys = AppRegistry->GetKeyNames();
  AppRegistry->CloseKey();
  return keys;
}

// The rows of a list: caption and sub items joined by "|".
QStringList rows(const TqoListView* list) {
  QStringList out;
  for (int i = 0; i < list->ItemCount(); ++i)
    out << (QStringList{list->Item(i)->Caption()} + list->Item(i)->SubItems()).join("|");
  return out;
}

// The same connection kept by two versions, one that differs only in the case of its host, one of
// this version (never offered) and one of a version after it (never offered either).
const Saved kSaved[] = {
    {"QZT17", "DB000", "alice", "db1", "sales", "", "5432", "old-pw"},
    {"QZT18R", "DB000", "alice", "db1", "sales", "", "5432", "newer-pw"},
    {"QZT18R", "DB001", "bob", "DB2", "hr", "staff", "5433", "bob-pw"},
    {"QZT19R", "DB000", "own", "db9", "own", "", "5432", "own-pw"},
    {"QZT20", "DB000", "later", "db9", "later", "", "5432", "later-pw"},
};

TEST(EarlierVersionCodes, NumbersAndWhichAreOffered) {
  const struct {
    const char* code;
    int number;
    bool offered;
  } cases[] = {{"QZT", 1, true},     {"QZT7", 7, true},     {"QZT18R", 18, true},
               {"QZT19", 19, true},  {"QZT19R", 19, false}, {"qzt19r", 19, false},
               {"QZT20", 20, false}, {"QZT20R", 20, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(VersionNumberOf(c.code), c.number) << c.code;
    EXPECT_EQ(IsEarlierVersionCode(c.code), c.offered) << c.code;
  }
}

class ConnectionImport : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    for (const Saved& e : kSaved) ASSERT_NO_FATAL_FAILURE(store(e));
  }
};

TEST_F(ConnectionImport, ListsTheEntriesOfEarlierVersionsOnly) {
  TfrmConnection dialog(main.get());
  dialog.ListOldVersionConnections();
  // Newest version first; the passwords in clear, not shown.
  EXPECT_EQ(rows(dialog.lstUserID), (QStringList{"QZT18R|alice|db1|sales||5432|newer-pw",
                                                 "QZT18R|bob|DB2|hr|staff|5433|bob-pw",
                                                 "QZT17|alice|db1|sales||5432|old-pw"}));
  EXPECT_FALSE(dialog.actImport->isEnabled());
  dialog.lstUserID->Item(1)->SetSelected(true);
  EXPECT_TRUE(dialog.actImport->isEnabled());
  // The settings are writable again afterwards.
  EXPECT_EQ(AppRegistry->RootKey(), HKEY_CURRENT_USER);
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\Probe", true));
  AppRegistry->WriteString("Value", "written");
  AppRegistry->CloseKey();
  EXPECT_EQ(read(SettingsKey + "\\Probe", "Value"), "written");
}

TEST_F(ConnectionImport, NothingToImportSaysSoWithoutTheDialog) {
  for (const char* code : {"QZT17", "QZT18R"})
    ASSERT_TRUE(AppRegistry->DeleteKey(QString("\\Software\\Morvane\\") + code));
  TqoListView list;
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(TfrmConnection::ShowWindow(&list), EAbort);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "取込可能な接続情報が見つかりません。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Information);
  EXPECT_EQ(list.ItemCount(), 0);
}

TEST_F(ConnectionImport, ImportsNewEntriesUnderFreeNames) {
  const struct {
    QStringList keys, sort, created;
  } cases[] = {
      {{"DB000", "DB002"}, {"DB000", "DB002"}, {"DB001", "DB003"}},
      // An entry the order does not name is an entry all the same: it is not overwritten.
      {{"DB000", "DB001", "DB002"}, {"DB000", "DB002"}, {"DB003", "DB004"}},
  };
  for (const auto& c : cases) {
    AppRegistry->DeleteKey(kDatabaseKey);
    // This version's list: alice on db1 (as the log-on dialog lists it), and fillers.
    TqoListView list;
    for (const QString& key : c.keys) {
      const QString host = key == "DB000" ? "db1" : "filler-" + key;
      ASSERT_NO_FATAL_FAILURE(store({"QZT19R", key, "alice", host, "sales", "", "5432", "pw"}));
      list.AddItem("alice")->SetSubItems({host, "sales", "", "5432", "pw", key});
    }
    ASSERT_TRUE(AppRegistry->OpenKey(kDatabaseKey, true));
    AppRegistry->WriteString("Sort", c.sort.join("\r\n") + "\r\n");
    AppRegistry->CloseKey();

    // Offered: alice of QZT18R and of QZT17 (both equal to this version's alice) and bob; and
    // one more equal to this version's alice but for the case of the host.
    TfrmConnection dialog(main.get());
    dialog.ListOldVersionConnections();
    dialog.lstUserID->AddItem("QZT16")->SetSubItems({"alice", "DB1", "sales", "", "5432", "up"});
    dialog.lstUserID->selectAll();
    dialog.ImportConnections(&list);

    EXPECT_EQ(dialog.lstUserID->SelCount(), 0);
    QStringList expectedKeys = c.keys + c.created;
    expectedKeys.sort();
    EXPECT_EQ(keysOf(kDatabaseKey), expectedKeys);
    EXPECT_EQ(read(kDatabaseKey, "Sort"), (c.sort + c.created).join("\r\n") + "\r\n");
    const QString bob = kDatabaseKey + "\\" + c.created[0];
    EXPECT_EQ(read(bob, "UserID"), "bob");
    EXPECT_EQ(read(bob, "Host"), "DB2");
    EXPECT_EQ(read(bob, "Database"), "hr");
    EXPECT_EQ(read(bob, "Schema"), "staff");
    EXPECT_EQ(read(bob, "Port"), "5433");
    EXPECT_EQ(UnscramblePassword(read(bob, "Password")), "bob-pw");
    const QString upper = kDatabaseKey + "\\" + c.created[1];
    EXPECT_EQ(read(upper, "Host"), "DB1");
    EXPECT_EQ(UnscramblePassword(read(upper, "Password")), "up");
    if (c.keys.contains("DB001")) {
      EXPECT_EQ(read(kDatabaseKey + "\\DB001", "Host"), "filler-DB001");
    }
    // The log-on list has the new entries at its end.
    EXPECT_EQ(rows(&list).mid(c.keys.size()),
              (QStringList{"bob|DB2|hr|staff|5433|bob-pw|" + c.created[0],
                           "alice|DB1|sales||5432|up|" + c.created[1]}));
  }
}

// The log-on dialog's command: the list is kept, the import runs, the list is read again.
TEST_F(ConnectionImport, FromTheLogOnDialog) {
  ASSERT_NO_FATAL_FAILURE(
      store({"QZT19R", "DB000", "carol", "db5", "crm", "", "5432", "carol-pw"}));
  ASSERT_TRUE(AppRegistry->OpenKey(kPlaceKey, true));
  AppRegistry->WriteInteger("Width", 700);
  AppRegistry->WriteInteger("Height", 300);
  AppRegistry->WriteInteger("Col1", 77);
  AppRegistry->CloseKey();

  TfrmLogon logon(main.get());
  logon.LoadConnectionList();
  ASSERT_TRUE(logon.actImport->isEnabled());
  // The edits name carol's entry with the password cleared: the saved one stays.
  logon.txtUserID->setText("carol");
  logon.txtHost->setText("db5");
  logon.txtDatabase->setText("crm");
  logon.txtPort->setText("5432");
  logon.txtPassword->clear();

  QList<int> widths;
  QSize size;
  whenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmConnection*>(modal);
    ASSERT_NE(dialog, nullptr);
    size = dialog->size();
    for (int i = 0; i < 5; ++i) widths << dialog->lstUserID->columnWidth(i);
    dialog->lstUserID->setColumnWidth(4, 44);
    dialog->lstUserID->setFocus();
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(dialog->lstUserID, &selectAll);
    EXPECT_EQ(dialog->lstUserID->SelCount(), 3);
    dialog->btnImport->click();
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  logon.actImport->trigger();

  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "接続情報を取り込みました。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Information);
  EXPECT_EQ(size, QSize(700, 300));
  EXPECT_EQ(widths, (QList<int>{90, 77, 120, 110, 60}));
  EXPECT_EQ(read(kPlaceKey, "Col4"), "44");
  // QZT17's alice equals QZT18R's, which came first.
  QStringList users;
  for (int i = 0; i < logon.lstUserID->ItemCount(); ++i)
    users << logon.lstUserID->Item(i)->Caption() + "@" + logon.lstUserID->Item(i)->SubItem(0);
  EXPECT_EQ(users, (QStringList{"carol@db5", "alice@db1", "bob@DB2"}));
  EXPECT_EQ(UnscramblePassword(read(kDatabaseKey + "\\DB000", "Password")), "carol-pw");
}

}  // namespace
}  // namespace tvxtest
