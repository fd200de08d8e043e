// The sequence editor on the test server: definitions read into the controls, ALTER for changed
// values, re-creation with the last number restored, the source and privilege pages, advance,
// delete, a new sequence with its owning column, refusals and script output.
#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/radiogroup.h"
#include "programs_fixture.h"
#include "workspace/errorstop.h"
#include "workspace/fddlpreview.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tvxtest;

namespace {

const char* const kSequences = R"SQL(
CREATE SEQUENCE public.s_plain;
CREATE SEQUENCE public.s_desc INCREMENT -1;
CREATE SEQUENCE public.s_small AS smallint START 5 CACHE 3 CYCLE;
CREATE TABLE public.orders (id int, code int);
CREATE SEQUENCE public.s_owned OWNED BY public.orders.code;
)SQL";

class SequenceEditor : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    sql(kSequences);
  }
  // Runs the compile command; with ShowDDL on, the preview's lines are kept in previewed.
  void compile(TfrmSeq* form) {
    if (AppOption.ShowDDL)
      whenModal([this](QWidget* dialog) {
        auto* preview = qobject_cast<TfrmDDLPreview*>(dialog);
        ASSERT_NE(preview, nullptr);
        previewed = lines(preview->txtLog);
        preview->btnOK->click();
      });
    form->actCompile->trigger();
  }
  QString seqValue(const std::string& column, const std::string& name) const {
    return scalar("SELECT " + column + " FROM pg_sequences WHERE sequencename = '" + name + "'");
  }

  QStringList previewed;
};

TEST_F(SequenceEditor, DefinitionsReadIntoTheControls) {
  sql("SELECT nextval('public.s_owned')");
  const struct {
    const char* name;
    const char *last, *min, *max, *inc, *cache;
    bool cycle, noMin, noMax;
    const char *table, *column;
  } cases[] = {
      // A sequence not used yet shows its start value.
      {"s_plain", "1", "1", "9223372036854775807", "1", "1", false, true, true, "", ""},
      {"s_desc", "-1", "-9223372036854775808", "-1", "-1", "1", false, true, true, "", ""},
      {"s_small", "5", "1", "32767", "1", "3", true, true, false, "", ""},
      {"s_owned", "1", "1", "9223372036854775807", "1", "1", false, true, true, "orders", "code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TfrmSeq> form = openSeq(c.name);
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->txtLastNo->text(), c.last);
    EXPECT_EQ(form->txtMin->text(), c.min);
    EXPECT_EQ(form->txtMax->text(), c.max);
    EXPECT_EQ(form->txtInc->text(), c.inc);
    EXPECT_EQ(form->txtCache->text(), c.cache);
    EXPECT_EQ(form->chkCycle->isChecked(), c.cycle);
    EXPECT_EQ(form->chkNoMin->isChecked(), c.noMin);
    EXPECT_EQ(form->chkNomax->isChecked(), c.noMax);
    EXPECT_EQ(form->txtMin->isEnabled(), !c.noMin);
    EXPECT_EQ(form->txtMax->isEnabled(), !c.noMax);
    EXPECT_EQ(form->cmbTable->currentText(), c.table);
    EXPECT_EQ(form->cmbColumn->currentText(), c.column);
    EXPECT_EQ(form->chkOwned->isChecked(), QString(c.table).isEmpty());
    EXPECT_EQ(form->cmbTable->isEnabled(), !QString(c.table).isEmpty());
    EXPECT_EQ(form->pnlCurrent->text(), "(不明)");
    EXPECT_EQ(form->lblLastNo->text(), "最終番号");
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(form->actCompile->isEnabled());
    EXPECT_TRUE(form->actInc->isEnabled());
    if (QLatin1String(c.name) == QLatin1String("s_owned")) {
      QTest::qWait(20);
      EXPECT_TRUE(form->grab().save("/tmp/tvx_sequence.png"));
    }
  }
}

TEST_F(SequenceEditor, ChangedValuesBecomeOneAlterStatement) {
  TReloadSpy reloads(window);
  QPointer<TfrmSeq> form = openSeq("s_plain");
  ASSERT_FALSE(form.isNull());
  form->txtCache->setText("20");
  EXPECT_TRUE(form->Modified());
  EXPECT_TRUE(form->actCompile->isEnabled());
  EXPECT_FALSE(form->actInc->isEnabled());
  AppOption.ShowDDL = true;
  compile(form);
  EXPECT_EQ(previewed, (QStringList{"ALTER SEQUENCE public.s_plain", "CACHE 20", ";"}));
  EXPECT_EQ(seqValue("cache_size", "s_plain"), "20");
  EXPECT_EQ(form->txtCache->text(), "20");
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(reloads.count, 1);

  // An emptied cache is the default; a new maximum and the cycle box go into one statement.
  form->txtCache->setText("");
  form->chkNomax->setChecked(false);
  EXPECT_TRUE(form->txtMax->isEnabled());
  form->txtMax->setText("500");
  form->chkCycle->setChecked(true);
  compile(form);
  EXPECT_EQ(previewed, (QStringList{"ALTER SEQUENCE public.s_plain", "MAXVALUE 500", "CYCLE ",
                                    "CACHE 1", ";"}));
  EXPECT_EQ(seqValue("max_value || ' ' || cycle || ' ' || cache_size", "s_plain"), "500 true 1");

  // Unchecking NoMaxValue without a maximum of its own changes nothing.
  sql("ALTER SEQUENCE public.s_plain NO MAXVALUE NO CYCLE");
  form->actRefresh->trigger();
  ASSERT_TRUE(form->chkNomax->isChecked());
  form->chkNomax->setChecked(false);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "変更箇所が見つかりませんでした。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
  EXPECT_TRUE(form->chkNomax->isChecked());  // read again
  EXPECT_FALSE(form->Modified());
}

TEST_F(SequenceEditor, NewLastNumberIsSetAndTheSequenceStays) {
  // A sequence with a type of its own, a grant, a comment and a column that takes its numbers:
  // a new last number keeps them all, where a re-creation lost them or was refused.
  const QString role = roleName("last");
  sql("GRANT USAGE ON SEQUENCE public.s_small TO " + role.toStdString() +
      "; COMMENT ON SEQUENCE public.s_small IS 'kept';"
      " CREATE TABLE public.takes (id smallint DEFAULT nextval('public.s_small'))");
  TReloadSpy reloads(window);
  QPointer<TfrmSeq> form = openSeq("s_small");
  ASSERT_FALSE(form.isNull());
  form->txtLastNo->setText("100");
  AppOption.ShowDDL = true;
  compile(form);
  EXPECT_EQ(previewed, (QStringList{"SELECT pg_catalog.setval('public.s_small', 100, true)", ";"}));
  EXPECT_EQ(reloads.count, 1);
  EXPECT_EQ(form->txtLastNo->text(), "100");
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(scalar("SELECT nextval('public.s_small')"), "101");
  EXPECT_EQ(seqValue("data_type::text || ' ' || start_value", "s_small"), "smallint 5");
  EXPECT_EQ(scalar("SELECT has_sequence_privilege('" + role.toStdString() +
                   "', 'public.s_small', 'USAGE')"),
            "t");
  EXPECT_EQ(scalar("SELECT obj_description('public.s_small'::regclass, 'pg_class')"), "kept");

  // With another change both go out together, the ALTER first.
  form->txtLastNo->setText("200");
  form->txtCache->setText("9");
  compile(form);
  EXPECT_EQ(previewed, (QStringList{"ALTER SEQUENCE public.s_small", "CACHE 9", ";",
                                    "SELECT pg_catalog.setval('public.s_small', 200, true)", ";"}));
  EXPECT_EQ(scalar("SELECT nextval('public.s_small')"), "201");
}

TEST_F(SequenceEditor, SourcePageRecreatesFromTheEditedText) {
  const QString role = roleName("src");
  const std::string grant = "GRANT SELECT ON SEQUENCE public.s_small TO " + role.toStdString() +
                            " WITH GRANT OPTION; COMMENT ON SEQUENCE public.s_small IS 'a''b'";
  sql(grant);
  const QString acl = scalar("SELECT relacl::text FROM pg_class WHERE relname = 's_small'");
  QPointer<TfrmSeq> form = openSeq("s_small", omSource);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(lines(form->txtSource),
            (QStringList{"CREATE SEQUENCE public.s_small", "AS smallint", "INCREMENT 1", "START 5",
                         "MAXVALUE 32767", "NO MINVALUE", "CYCLE ", "CACHE 3", "OWNED BY NONE", ";",
                         "COMMENT ON SEQUENCE public.s_small IS 'a''b'", ";"}));
  EXPECT_TRUE(form->actCompile->isEnabled());  // the source page always compiles
  QString text = form->txtSource->Lines().Text();
  form->txtSource->Lines().SetText(text.replace("INCREMENT 1", "INCREMENT 10"));
  EXPECT_TRUE(form->Modified());
  compile(form);
  EXPECT_EQ(seqValue("increment_by", "s_small"), "10");
  // The sequence had handed out no number: it still starts at its start value.
  EXPECT_EQ(scalar("SELECT nextval('public.s_small')"), "5");
  // Its type, comment and privileges are those of the sequence it replaced.
  EXPECT_EQ(seqValue("data_type", "s_small"), "smallint");
  EXPECT_EQ(scalar("SELECT obj_description('public.s_small'::regclass, 'pg_class')"), "a'b");
  EXPECT_EQ(scalar("SELECT relacl::text FROM pg_class WHERE relname = 's_small'"), acl);

  // Once it has handed out numbers (the session above holds a few in its cache), a
  // re-creation continues after the last one.
  form->actRefresh->trigger();
  const int last = form->txtLastNo->text().toInt();
  EXPECT_GE(last, 5);
  text = form->txtSource->Lines().Text();
  form->txtSource->Lines().SetText(text.replace("CACHE 3", "CACHE 4"));
  compile(form);
  EXPECT_EQ(scalar("SELECT nextval('public.s_small')"), QString::number(last + 10));
}

// An unlogged sequence is written unlogged by its window's text, by a re-creation from it and by
// its script, also when a column owns it (whose table's script, coming first, makes it logged).
TEST_F(SequenceEditor, AnUnloggedSequenceStaysUnlogged) {
  if (serverMajor() < 15) GTEST_SKIP() << "unlogged sequences came with PostgreSQL 15";
  sql("CREATE UNLOGGED SEQUENCE public.s_unlogged INCREMENT 2;"
      "ALTER SEQUENCE public.s_owned SET UNLOGGED;");
  const auto persistence = [this](const std::string& name) {
    return scalar("SELECT relpersistence FROM pg_class WHERE relname = '" + name + "'");
  };
  QPointer<TfrmSeq> form = openSeq("s_unlogged", omSource);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(lines(form->txtSource).value(0), "CREATE UNLOGGED SEQUENCE public.s_unlogged");
  QString text = form->txtSource->Lines().Text();
  form->txtSource->Lines().SetText(text.replace("INCREMENT 2", "INCREMENT 3"));
  compile(form);
  EXPECT_EQ(seqValue("increment_by", "s_unlogged"), "3");
  EXPECT_EQ(persistence("s_unlogged"), "u");

  EXPECT_EQ(script(ot::Sequence, "public", "s_unlogged").value(0),
            "CREATE UNLOGGED SEQUENCE public.s_unlogged");
  // The table's script made it logged when it came first: the sequence's own sets it right.
  const QStringList owned = script(ot::Sequence, "public", "s_owned");
  sql("DROP SEQUENCE public.s_owned; CREATE SEQUENCE public.s_owned;");
  for (const QString& statement : owned.join("\n").split(";", Qt::SkipEmptyParts))
    if (!statement.trimmed().isEmpty()) sql(statement.toStdString());
  EXPECT_EQ(persistence("s_owned"), "u") << owned.join("\n").toStdString();
}

TEST_F(SequenceEditor, ARunWithAnErrorIsTakenBackWholeAlsoWithTheStopBoxUnticked) {
  QPointer<TfrmSeq> form = openSeq("s_small", omSource);
  ASSERT_FALSE(form.isNull());
  // The source page drops the sequence first; the text typed then cannot be created.
  QString text = form->txtSource->Lines().Text();
  form->txtSource->Lines().SetText(text.replace("INCREMENT 1", "INCREMENT 0"));
  ScriptedPrompts none;
  const QStringList log = RunWithoutErrorStop([&] { compile(form); });
  // Every statement after the failing one fails as well; the run is taken back whole.
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), RolledBackEnd(1).last()) << log.join("\n").toStdString();
  EXPECT_EQ(seqValue("increment_by", "s_small"), "1");
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_TRUE(form->Modified());
}

TEST_F(SequenceEditor, AdvanceShowsTheCurrentValueOfTheWindowsSession) {
  QPointer<TfrmSeq> form = openSeq("s_desc");
  ASSERT_FALSE(form.isNull());
  form->btnInc->click();
  EXPECT_EQ(form->pnlCurrent->text(), "-1");
  form->actInc->trigger();
  EXPECT_EQ(form->pnlCurrent->text(), "-2");
  EXPECT_EQ(form->txtLastNo->text(), "-2");
  form->txtInc->setText("-3");
  EXPECT_FALSE(form->actInc->isEnabled());
  EXPECT_FALSE(form->btnInc->isEnabled());
}

TEST_F(SequenceEditor, DeleteDropsTheSequenceAndClosesTheWindow) {
  TReloadSpy reloads(window);
  QPointer<TfrmSeq> form = openSeq("s_plain");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  prompts.answer(IDNO).answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  EXPECT_TRUE(isOpen(form));
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(prompts.asked()[2].Text, "オブジェクトが削除されました。");
  EXPECT_FALSE(isOpen(form));
  EXPECT_EQ(scalar("SELECT to_regclass('public.s_plain') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 1);
}

TEST_F(SequenceEditor, RefusedDropRollsBackAndKeepsTheEdit) {
  sql("CREATE TABLE public.uses (id bigint DEFAULT nextval('public.s_plain'))");
  QPointer<TfrmSeq> form = openSeq("s_plain", omSource);
  ASSERT_FALSE(form.isNull());
  QString text = form->txtSource->Lines().Text();
  form->txtSource->Lines().SetText(text.replace("CACHE 1", "CACHE 7"));
  compile(form);
  TfrmDDLExec* log = main->findChild<TfrmDDLExec*>();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->ErrorCount(), 1);
  EXPECT_EQ(seqValue("cache_size", "s_plain"), "1");
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_TRUE(form->Modified());
  EXPECT_TRUE(lines(form->txtSource).contains("CACHE 7"));
  EXPECT_EQ(form->pnlCurrent->text(), "(不明)");
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  log->btnCancel->click();
  TfrmDDLExec::WaitProc();
}

TEST_F(SequenceEditor, NewSequenceWithItsOwningColumn) {
  QPointer<TfrmSeq> form = openSeq("");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "SEQUENCE - 新規");
  EXPECT_EQ(form->TaskCaption(), "新規");
  EXPECT_EQ(form->lblLastNo->text(), "初 期 値");
  EXPECT_FALSE(tabShown(form->pagObject, form->tabSource));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabGrant));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabCross));
  EXPECT_TRUE(form->btnInc->isHidden());
  EXPECT_TRUE(form->pnlCurrent->isHidden());
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_FALSE(form->actDelete->isEnabled());

  form->txtName->setText("s_new");
  form->chkOwned->setChecked(false);
  EXPECT_TRUE(form->cmbTable->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  form->actCompile->trigger();
  form->cmbTable->setEditText("orders");
  QStringList columns;
  for (int i = 0; i < form->cmbColumn->count(); ++i) columns << form->cmbColumn->itemText(i);
  EXPECT_EQ(columns, (QStringList{"id", "code"}));
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "テーブルを選択して下さい。");
  EXPECT_EQ(prompts.asked()[1].Text, "カラムを選択して下さい。");

  form->cmbColumn->setEditText("id");
  form->txtLastNo->setText("10");
  compile(form);
  EXPECT_TRUE(isOpen(form));
  EXPECT_FALSE(form->IsNew());
  EXPECT_TRUE(form->windowTitle().startsWith("SEQUENCE - public.s_new @ "));
  EXPECT_EQ(form->lblLastNo->text(), "最終番号");
  EXPECT_EQ(form->cmbTable->currentText(), "orders");
  EXPECT_EQ(form->cmbColumn->currentText(), "id");
  EXPECT_EQ(scalar("SELECT pg_get_serial_sequence('public.orders', 'id')"), "public.s_new");
  EXPECT_EQ(scalar("SELECT start_value FROM pg_sequences WHERE sequencename = 's_new'"), "10");
  // A new sequence hands out its start value first.
  EXPECT_EQ(scalar("SELECT nextval('public.s_new')"), "10");
}

TEST_F(SequenceEditor, PrivilegePageGrantsAfterItsPreview) {
  const QString role = roleName("seq");
  QPointer<TfrmSeq> form = openSeq("s_plain", omGrant);
  ASSERT_FALSE(form.isNull());
  form->fraGrant->rdoShowMode->SetItemIndex(1);
  TfraGrant* frame = form->fraGrant;
  for (int i = 0; i < frame->lstGrant->ItemCount(); ++i)
    if (frame->lstGrant->Item(i)->Caption() == role) frame->lstGrant->Item(i)->SetSelected(true);
  TqoCheckListBox* list = frame->chkGrant;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->CellRect(list->visualItemRect(list->item(0)), false).center());
  EXPECT_TRUE(form->actCompile->isEnabled());
  AppOption.ShowDDL = true;
  compile(form);
  EXPECT_EQ(previewed, (QStringList{"GRANT SELECT ON SEQUENCE public.s_plain TO " + role, ";"}));
  EXPECT_EQ(scalar("SELECT has_sequence_privilege('" + role.toStdString() +
                   "', 'public.s_plain', 'SELECT')"),
            "t");
  EXPECT_FALSE(form->Modified());
}

TEST_F(SequenceEditor, OneWindowPerSequenceAndScriptOutput) {
  QPointer<TfrmSeq> form = openSeq("s_small");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(openSeq("s_small"), nullptr);
  EXPECT_EQ(main->findChildren<TfrmSeq*>().size(), 1);
  EXPECT_EQ(current(), form.data());

  // Closing keeps the window's size.
  form->MdiWindow()->resize(700, 480);
  const QSize size = form->size();
  form->Close();
  EXPECT_FALSE(isOpen(form));
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\SEQ"));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), size.width());
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), size.height());
  AppRegistry->CloseKey();

  ScriptOption.Owner = 1;  // schemas other than the log-on schema only
  // Never called, it stands where it hands out its start, and the replay puts it there.
  EXPECT_EQ(script(ot::Sequence, "public", "s_small"),
            (QStringList{"CREATE SEQUENCE s_small", "AS smallint", "INCREMENT 1", "START 5",
                         "MAXVALUE 32767", "NO MINVALUE", "CYCLE ", "CACHE 3", "OWNED BY NONE", ";",
                         "ALTER SEQUENCE s_small RESTART WITH 5", ";"}));
  // A sequence that is not there writes nothing and shows nothing.
  ScriptedPrompts none;
  EXPECT_TRUE(script(ot::Sequence, "public", "s_gone").isEmpty());
}

}  // namespace
