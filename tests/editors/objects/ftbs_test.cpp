// The tablespace editor against the test server: reading, the statements of new and changed
// tablespaces run without a transaction, the contents with their sizes, dropping and moving
// contents, deleting the tablespace.
#include "editors/objects/ftbs.h"

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "security_fixture.h"
#include "support/prompts.h"
#include "workspace/errorstop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

using tvxtest::ScriptedPrompts;

class TablespaceEditor : public tvxtest::SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (HasFailure()) return;
    grp = roleName("grp");
    grp2 = roleName("grp2");
    ts = tablespaceName("ts");
    dir = tablespaceDir(ts);
    const tvxtest::PgConn& admin = tvxtest::adminSession();
    admin.exec("CREATE ROLE " + s(grp) + "; CREATE ROLE " + s(grp2));
    admin.exec("CREATE TABLESPACE " + s(ts) + " OWNER " + s(grp) + " LOCATION '" + s(dir) +
               "' WITH (random_page_cost = 1.5)");
    admin.exec("GRANT CREATE ON TABLESPACE " + s(ts) + " TO " + s(grp2) + " WITH GRANT OPTION");
  }

  TfrmTBS* open(const QString& name, TOpenMode mode = omDefine) {
    return TfrmTBS::Create(window, name, mode);
  }
  static QString option(TfrmTBS* form, int row) { return form->grdTbsOption->Cells(1, row + 1); }
  // Types a value into an option cell as the cell editor does: it opens with the cell's text,
  // and its text goes back into the cell.
  static void typeOption(TfrmTBS* form, int row, const QString& text) {
    form->grdTbsOption->GetEditText(1, row + 1);
    form->grdTbsOption->SetEditText(1, row + 1, text);
  }
  std::string tablespaceOf(const char* relation) const {
    return scalar(std::string("SELECT coalesce(t.spcname, '-') FROM pg_class c LEFT JOIN"
                              " pg_tablespace t ON t.oid = c.reltablespace WHERE c.relname = '") +
                  relation + "'");
  }

  QString grp, grp2, ts, dir;
};

TEST_F(TablespaceEditor, ReadsOwnerLocationOptionsAndPrivilegesAndWritesItsScript) {
  TfrmTBS* form = open(ts);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(),
            "TABLESPACE - " + ts + " @ " + database() + "/" + host() + ":" + port());
  // A group role is no log-in user, and is still shown as the owner.
  EXPECT_EQ(form->cmbOwner->currentText(), grp);
  EXPECT_EQ(form->txtDir->text(), dir);
  EXPECT_EQ(option(form, 0), "1.5");
  EXPECT_EQ(option(form, 1), "");
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp2)), "xx");
  // The owner's own entry of the list.
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp)), "x-");
  EXPECT_FALSE(form->Modified());
  EXPECT_TRUE(form->GetSourceAlter().isEmpty());
  form->MdiWindow()->resize(660, 520);
  shot(form, "tablespace");

  // The script: the statement with owner and location, and the options it has, edited or not;
  // privileges come from elsewhere.
  ScriptedPrompts none;
  EXPECT_EQ(script(ot::Tablespace, ts), "CREATE TABLESPACE " + ts + "\n  OWNER " + grp +
                                            "\n  LOCATION '" + dir + "'\n;\nALTER TABLESPACE " +
                                            ts + "\n SET (random_page_cost = 1.5)\n;\n");
  EXPECT_EQ(script(ot::Tablespace, "no_such_tablespace"), "");
}

TEST_F(TablespaceEditor, NewTablespaceWithOptionsAndAGrantRunsOutsideATransaction) {
  TfrmTBS* form = open(QString());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "TABLESPACE - 新規");
  EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabContents)));
  EXPECT_EQ(form->cmbOwner->currentText(), user());
  const QString name = tablespaceName("new");
  form->txtName->setText(name);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    EXPECT_EQ(prompts.asked().value(0).Text, "ディレクトリを入力して下さい。");
  }
  const QString location = tablespaceDir(name);
  form->txtDir->setText(location);
  typeOption(form, 0, "2");
  typeOption(form, 1, "0.5");
  clickBox(form->chkRole, lineOf(form->chkRole, grp2), true);
  EXPECT_EQ(
      form->GetSourceCreate(),
      (QStringList{
          "CREATE TABLESPACE " + name, "  OWNER " + user(), "  LOCATION '" + location + "'", ";",
          "ALTER TABLESPACE " + name, " SET (random_page_cost = 2 , seq_page_cost = 0.5)", ";",
          "GRANT CREATE ON TABLESPACE " + name + " TO " + grp2 + " WITH GRANT OPTION", ";"}));
  // The server would refuse CREATE TABLESPACE inside a transaction block: none is started, even
  // when the connection holds one.
  window->dbsMain->StartTransaction();
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  EXPECT_TRUE(window->dbsMain->InTransaction());
  window->dbsMain->Commit();
  const std::string N = s(name);
  EXPECT_EQ(scalar("SELECT array_to_string(spcoptions, ',') FROM pg_tablespace WHERE spcname = '" +
                   N + "'"),
            "random_page_cost=2,seq_page_cost=0.5");
  EXPECT_EQ(scalar("SELECT has_tablespace_privilege('" + s(grp2) + "', '" + N +
                   "', 'CREATE WITH GRANT OPTION')"),
            "t");
  EXPECT_FALSE(form->IsNew());
  EXPECT_TRUE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabContents)));
}

TEST_F(TablespaceEditor, ChangesBecomeAlterStatementsAndANewLocationARecreation) {
  TfrmTBS* form = open(ts);
  ASSERT_NE(form, nullptr);
  const QString T = ts;
  const struct {
    const char* what;
    std::function<void()> change;
    QStringList lines;
  } cases[] = {
      {"value cleared",
       [&] { typeOption(form, 0, ""); },
       {"ALTER TABLESPACE " + T, " RESET (random_page_cost , seq_page_cost)", ";"}},
      {"a value that is no number goes as a literal",
       [&] { typeOption(form, 1, "1); DROP TABLE x; --"); },
       {"ALTER TABLESPACE " + T,
        " SET (random_page_cost = 1.5 , seq_page_cost = '1); DROP TABLE x; --')", ";"}},
      {"grant option withdrawn",
       [&] { clickBox(form->chkRole, lineOf(form->chkRole, grp2), true); },
       {"REVOKE CREATE ON TABLESPACE " + T + " FROM " + grp2, ";",
        "GRANT CREATE ON TABLESPACE " + T + " TO " + grp2, ";"}},
      {"owner",
       [&] { form->cmbOwner->setCurrentIndex(form->cmbOwner->findText(user())); },
       {"ALTER TABLESPACE " + T, " OWNER TO " + user(), ";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->ShowDefine();
    c.change();
    EXPECT_FALSE(form->NeedsRecreate());
    EXPECT_EQ(form->GetSourceAlter(), c.lines);
    EXPECT_TRUE(form->Modified());
  }

  // A new location: the tablespace is dropped and created again; options left alone are not
  // restated.
  form->ShowDefine();
  const QString moved = tablespaceDir(ts + "_moved");
  form->txtDir->setText(moved);
  EXPECT_TRUE(form->NeedsRecreate());
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  EXPECT_EQ(scalar("SELECT pg_tablespace_location(oid) FROM pg_tablespace WHERE spcname = '" +
                   s(ts) + "'"),
            s(moved));
  EXPECT_EQ(form->txtDir->text(), moved);
  EXPECT_FALSE(form->Modified());
}

TEST_F(TablespaceEditor, ARunWithAnErrorIsNoChangeMadeAlsoWithTheStopBoxUnticked) {
  TfrmTBS* form = open(ts);
  ASSERT_NE(form, nullptr);
  // The owner changes; the option value that follows is refused by the server.
  form->cmbOwner->setCurrentIndex(form->cmbOwner->findText(user()));
  typeOption(form, 1, "fast");
  ScriptedPrompts none;
  const QStringList log = tvxtest::RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  EXPECT_EQ(log.mid(log.size() - 2),
            (QStringList{"スクリプト実行が完了しました。", "エラー: 1 件"}));
  // Without a transaction the statement that ran stays in effect, but the editor does not take
  // the run for a change made: it keeps the user's values and stays modified.
  EXPECT_EQ(
      scalar("SELECT spcowner::regrole::text FROM pg_tablespace WHERE spcname = '" + s(ts) + "'"),
      s(user()));
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(option(form, 1), "fast");
}

TEST_F(TablespaceEditor, ContentsListTheRelationsWithTheirSizes) {
  sql("CREATE TABLE big (a int) TABLESPACE " + s(ts) +
      "; INSERT INTO big SELECT generate_series(1, 5000); CREATE INDEX big_a ON big (a) "
      "TABLESPACE " +
      s(ts) + "; ANALYZE big");
  TfrmTBS* form = open(ts);
  ASSERT_NE(form, nullptr);
  form->SetPage(form->tabContents);
  QStringList rows;
  for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
    const TqoListItem* item = form->lstObject->Item(i);
    rows << item->Caption() + " " + item->SubItem(0) + " " + item->SubItem(1) + " " +
                QString::number(item->ImageIndex());
  }
  EXPECT_EQ(rows, (QStringList{"big TABLE public 45", "big_a INDEX public 46"}));
  const qint64 pages =
      std::stoll(scalar("SELECT sum(relpages) FROM pg_class WHERE relname IN"
                        " ('big', 'big_a')"));
  EXPECT_EQ(form->lblSelfUseSize->text(), QLocale(QLocale::C).toString(pages * 8));
  EXPECT_NE(form->lblAllUseSize->text(), "(非表示)");
  form->MdiWindow()->resize(720, 520);
  EXPECT_FALSE(form->lblAllUseSize->text().isEmpty());
  shot(form, "tablespace_contents");

  // Someone who is no superuser still gets the list and its sum, not the total. (The caption
  // names no user: the window of the first connection goes first.)
  form->Close();
  settle();
  TfrmObject* alice =
      new TfrmObject(main.get(), host(), port(), database(), QString(), "tvx_alice", "alice_pw");
  TfrmTBS* other = TfrmTBS::Create(alice, ts, omDefine);
  ASSERT_NE(other, nullptr);
  other->SetPage(other->tabContents);
  EXPECT_EQ(other->lblAllUseSize->text(), "(非表示)");
  EXPECT_EQ(other->lstObject->ItemCount(), 2);
}

TEST_F(TablespaceEditor, DroppingContentsRetriesFailedItemsWhileEachPassDropsSome) {
  sql("CREATE TABLE a_parent (id int PRIMARY KEY) TABLESPACE " + s(ts) +
      "; CREATE TABLE b_child (id int REFERENCES a_parent) TABLESPACE " + s(ts) +
      "; CREATE TABLE c_held (a int) TABLESPACE " + s(ts) +
      "; CREATE TABLE d_free (a int) TABLESPACE " + s(ts) +
      "; CREATE VIEW keeps_c AS SELECT * FROM c_held");
  TfrmTBS* form = open(ts, omDefine);
  ASSERT_NE(form, nullptr);
  form->SetPage(form->tabContents);
  const auto selectOnly = [&](const QStringList& names) {
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      form->lstObject->Item(i)->SetSelected(names.contains(form->lstObject->Item(i)->Caption()));
  };
  const auto listed = [&] {
    QStringList names;
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      names << form->lstObject->Item(i)->Caption();
    return names;
  };

  // The parent fails while the child is there; the second pass drops it.
  selectOnly({"a_parent", "b_child"});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true, false}).answer(IDOK);
    form->actDelObject->trigger();
    ASSERT_EQ(prompts.count(), 2);
    ASSERT_EQ(prompts.asked()[0].Checks.size(), 2);
    EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "削除時のエラーを無視する");
    EXPECT_EQ(prompts.asked()[0].Checks[1].Caption, "CASCADE オプション");
    EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  }
  EXPECT_TRUE(AppOption.DelErr);
  EXPECT_EQ(listed(), (QStringList{"c_held", "d_free"}));

  // A table that cannot go fails again when it is left alone: its error ends the action.
  selectOnly({"c_held", "d_free"});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    EXPECT_ANY_THROW(form->actDelObjectExecute());
  }
  EXPECT_EQ(listed(), QStringList{"c_held"});
  EXPECT_EQ(form->lstObject->SelCount(), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname IN ('c_held', 'd_free')"), "1");
}

TEST_F(TablespaceEditor, MovesContentsToAnotherTablespaceButNotToItself) {
  sql("CREATE TABLE m (a int) TABLESPACE " + s(ts) + "; CREATE INDEX m_a ON m (a) TABLESPACE " +
      s(ts));
  TfrmTBS* form = open(ts);
  ASSERT_NE(form, nullptr);
  form->SetPage(form->tabContents);
  EXPECT_TRUE(form->btnMoveTBS->isVisible());

  // The same tablespace as destination is refused.
  tvxtest::whenModal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "移動");
    dialog->findChild<QComboBox*>("cmbTBS")->setEditText(ts);
    dialog->findChild<QCheckBox*>("chkTable")->setChecked(true);
    dialog->findChild<QPushButton*>("btnOK")->click();
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actMoveTBSExecute();
    EXPECT_EQ(prompts.asked().value(0).Text,
              "移動元と移動先が同じです。\n別のテーブルスペースを選択してください。");
  }
  EXPECT_EQ(tablespaceOf("m"), s(ts));

  // Tables and indexes of the database's owner move to pg_default, then the list is read again.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->MoveContents("pg_default", true, true, false, " " + user() + " ");
  EXPECT_EQ(prompts.asked().value(0).Text, "オブジェクトを移動しました。");
  EXPECT_EQ(tablespaceOf("m"), "-");
  EXPECT_EQ(tablespaceOf("m_a"), "-");
  EXPECT_EQ(form->lstObject->ItemCount(), 0);
}

TEST_F(TablespaceEditor, DeleteShowsTheServersRefusalAndDropsAnEmptyTablespace) {
  sql("CREATE TABLE keep (a int) TABLESPACE " + s(ts));
  QPointer<TfrmTBS> form = open(ts);
  ASSERT_NE(form, nullptr);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("is not empty")) << s(prompts.asked()[1].Text);
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Information);
  }
  EXPECT_FALSE(form.isNull());
  sql("DROP TABLE keep");
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  EXPECT_EQ(prompts.asked().value(1).Text, "オブジェクトが削除されました。");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_tablespace WHERE spcname = '" + s(ts) + "'"), "0");
  settle();
  EXPECT_TRUE(form.isNull());
}

}  // namespace
