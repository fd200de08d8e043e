// The schema filter dialog against a real server: what it lists, what it keeps per database,
// and its refusal of an empty choice.
#include "admin/fproject.h"
#include "platform/ui/messagebox.h"
#include "services/qoreg.h"
#include "workspace/connection_fixture.h"
#include "workspace/fobject_browse.h"

#include <QListWidget>
#include <QPushButton>

namespace tvxtest {
namespace {

class SchemaFilter : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    observer().exec("CREATE SCHEMA zeta; CREATE SCHEMA \"Mixed\"");
    form = connect();
  }

  QString stored() {
    if (!AppRegistry->OpenKeyReadOnly(ObjectTreeKey(database()))) return "<no key>";
    const QString text = AppRegistry->ReadString("Schema");
    AppRegistry->CloseKey();
    return text;
  }

  void store(const QString& text) {
    ASSERT_TRUE(AppRegistry->OpenKey(ObjectTreeKey(database()), true));
    AppRegistry->WriteString("Schema", text);
    AppRegistry->CloseKey();
  }

  // Shows the dialog, lets act look at it and work it, and returns ShowWindow's answer.
  bool show(std::function<void(TfrmProject*)> act) {
    whenModal([act](QWidget* dialog) { act(static_cast<TfrmProject*>(dialog)); });
    return TfrmProject::ShowWindow(form, QString());
  }

  static QStringList lines(const TfrmProject* dialog, bool checkedOnly) {
    QStringList texts;
    for (int i = 0; i < dialog->chkUserList->count(); ++i) {
      const QListWidgetItem* item = dialog->chkUserList->item(i);
      if (!checkedOnly || item->checkState() == Qt::Checked) texts << item->text();
    }
    return texts;
  }

  TfrmObject* form = nullptr;
};

TEST_F(SchemaFilter, FirstChoiceNeedsOneSchemaAndIsKeptInListOrder) {
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QStringList listed;
  const bool ok = show([&](TfrmProject* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "表示スキーマ設定");
    listed = lines(dialog, false);
    EXPECT_TRUE(lines(dialog, true).isEmpty());
    dialog->btnOk->click();  // nothing checked: the warning, and the dialog stays
    EXPECT_TRUE(dialog->isVisible());
    for (const char* name : {"zeta", "Mixed"})
      dialog->chkUserList->findItems(name, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    dialog->btnOk->click();
  });
  EXPECT_TRUE(ok);
  // The tree's own schema list, with the catalog schema.
  EXPECT_TRUE(listed.contains("pg_catalog"));
  EXPECT_TRUE(listed.contains("public"));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked().front().Text, "所属するスキーマを最低一つは選択して下さい。");
  // The checked names in the list's order, each ended by CR LF.
  const QString expected = listed.indexOf("Mixed") < listed.indexOf("zeta")
                               ? QString("Mixed\r\nzeta\r\n")
                               : QString("zeta\r\nMixed\r\n");
  EXPECT_EQ(stored(), expected);
}

TEST_F(SchemaFilter, StoredNamesMatchInAnyCaseAndVanishedOnesAreDropped) {
  store("ZETA\r\ngone\r\n");
  const bool ok = show([](TfrmProject* dialog) {
    EXPECT_EQ(lines(dialog, true), QStringList{"zeta"});
    dialog->btnOk->click();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(stored(), "zeta\r\n");
}

TEST_F(SchemaFilter, CancelWritesNothing) {
  store("zeta\r\n");
  const bool ok = show([](TfrmProject* dialog) {
    dialog->chkUserList->findItems("public", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    dialog->btnCancel->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(stored(), "zeta\r\n");
}

}  // namespace
}  // namespace tvxtest
