// The full-text search: its dialog driven as a user drives it, and the search over the scripts
// of the objects of a real server.
#include "controls/qostdctl.h"
#include "object_actions_fixture.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "script_writers.h"
#include "services/qosub_globals.h"
#include "services/qosub_tooloptions.h"
#include "support/prompts.h"
#include "workspace/fgrep.h"
#include "workspace/fobject_browse.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPushButton>

#include <cstdlib>

namespace tvxtest {
namespace {

const QString kDone = QStringLiteral("検索を完了しました。");

// Types text into an edit as a user does: ASCII by keys, anything else by an input method.
void typeText(QWidget* edit, const QString& text) {
  bool ascii = true;
  for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
  if (ascii) {
    QTest::keyClicks(edit, text);
    return;
  }
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(edit, &commit);
}

// Fills the dialog as a user does and presses "開始".
void answerGrep(const QString& text, int mode, bool charCase) {
  whenModal([=](QWidget* w) {
    auto* dialog = qobject_cast<TfrmGrep*>(w);
    ASSERT_TRUE(dialog);
    dialog->txtGrepWord->clear();
    typeText(dialog->txtGrepWord, text);
    dialog->rdoObject->SetItemIndex(mode);
    dialog->chkCharCase->setChecked(charCase);
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
}

class GrepDialog : public FrameTest {};

TEST_F(GrepDialog, GivesBackItsValuesOrLeavesThemOnCancel) {
  QString word = "Orders";
  int mode = TfrmGrep::gmListed;
  bool charCase = true;
  // The values come in; cancel leaves them untouched.
  whenModal([](QWidget* w) {
    auto* dialog = qobject_cast<TfrmGrep*>(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "GREP");
    EXPECT_EQ(dialog->size(), QSize(392, 193));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->txtGrepWord->text(), "Orders");
    EXPECT_EQ(dialog->rdoObject->ItemIndex(), TfrmGrep::gmListed);
    EXPECT_FALSE(dialog->chkCharCase->isChecked());  // whatever the caller passed
    EXPECT_EQ(dialog->rdoObject->title(), " 対象オブジェクト ");
    EXPECT_EQ(dialog->rdoObject->Items(),
              (QStringList{"現在選択中のオブジェクト", "現在一覧表示されているオブジェクト",
                           "現在選択中のスキーマ、タイプで再検索したオブジェクト",
                           "全てのオブジェクト"}));
    if (const char* shot = std::getenv("TARVENIX_TEST_SCREENSHOT"))
      dialog->grab().save(QString::fromLocal8Bit(shot) + "-grep.png");
    dialog->btnCancel->click();
  });
  EXPECT_FALSE(TfrmGrep::ShowWindow(word, mode, charCase));
  EXPECT_EQ(word, "Orders");
  EXPECT_EQ(mode, TfrmGrep::gmListed);
  EXPECT_TRUE(charCase);

  // Without case matching the text comes back upper-cased, with it unchanged; blanks stay.
  struct Case {
    const char* typed;
    bool charCase;
    int mode;
    const char* word;
  };
  for (const Case& c : {Case{"abc ", false, TfrmGrep::gmAll, "ABC "},
                        Case{"ｅｍｐ受注", false, TfrmGrep::gmSelected, "ＥＭＰ受注"},
                        Case{"abc", true, TfrmGrep::gmRelisted, "abc"}}) {
    answerGrep(c.typed, c.mode, c.charCase);
    ASSERT_TRUE(TfrmGrep::ShowWindow(word, mode, charCase)) << c.typed;
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(charCase, c.charCase);
  }

  // Blanks only: the warning, the dialog stays open with the focus in the text.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  bool stayed = false;
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TfrmGrep*>(w);
    ASSERT_TRUE(dialog);
    dialog->txtGrepWord->setText("   ");
    dialog->btnOk->click();
    stayed = dialog->isVisible() && dialog->txtGrepWord->hasFocus();
    dialog->reject();
  });
  EXPECT_FALSE(TfrmGrep::ShowWindow(word, mode, charCase));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "検索する文字列を指定して下さい。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
}

class GrepRun : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    registerScriptWriters();
    AppOption.UseLowerName = false;
    AppOption.Find = true;
    observer().exec(
        "CREATE VIEW app.v_emp AS SELECT id AS \"Emp_Id\" FROM app.orders;"
        "CREATE FUNCTION app.f_upper() RETURNS text LANGUAGE sql AS $$SELECT 'EMP'$$;"
        "CREATE FUNCTION app.f_lower() RETURNS text LANGUAGE sql AS $$SELECT 'emp'$$;"
        "CREATE SCHEMA other;"
        "CREATE VIEW other.v_emp2 AS SELECT 1 AS emp");
  }

  void activate() {
    main->MdiArea()->setActiveSubWindow(form->MdiWindow());
    form->mnuObjectClick();
    ASSERT_TRUE(form->actGrep->isEnabled());
  }

  // Runs the search with these answers and gives the text of the message it ended with.
  QString grep(const QString& text, int mode, bool charCase) {
    answerGrep(text, mode, charCase);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actGrep->trigger();
    return prompts.count() == 1 ? prompts.asked()[0].Text : QString();
  }

  QStringList listed() const {
    QStringList rows;
    for (int i = 0; i < form->lstObject->ItemCount(); ++i)
      rows << form->lstObject->Item(i)->SubItem(0) + "." + form->lstObject->Item(i)->Caption();
    return rows;
  }
};

TEST_F(GrepRun, KeepsTheObjectsWhoseScriptHoldsTheText) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(activate());
  // The listed objects: the find box's text is proposed, the listed set preset.
  form->cmbFind->setCurrentText("emp");
  form->lstObject->clearSelection();
  whenModal([](QWidget* w) {
    auto* dialog = qobject_cast<TfrmGrep*>(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->txtGrepWord->text(), "emp");
    EXPECT_EQ(dialog->rdoObject->ItemIndex(), TfrmGrep::gmListed);
    dialog->btnOk->click();
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actGrep->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "検索を完了しました。");
    EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Information);
  }
  // The view's ON SELECT rule, listed with the rules, holds the view's query: both are hits.
  EXPECT_EQ(listed(), (QStringList{"app._RETURN", "app.f_lower", "app.f_upper", "app.v_emp"}));
  EXPECT_EQ(statusText(), "4個のオブジェクトがあります。");

  // With case matching "emp" is not in f_upper's script; the selected set searches only those.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"f_upper", ot::Function}, {"v_emp", ot::View}}));
  ASSERT_EQ(kDone, grep("Emp", TfrmGrep::gmSelected, true));
  EXPECT_EQ(listed(), QStringList{"app.v_emp"});

  // Listed again for the selected node: the whole schema once more.
  ASSERT_EQ(kDone, grep("emp", TfrmGrep::gmRelisted, true));
  EXPECT_EQ(listed(), (QStringList{"app._RETURN", "app.f_lower", "app.v_emp"}));

  // Every object of the database (of the configured schemas, not the system's), even where the
  // database node lists nothing by itself.
  ASSERT_TRUE(AppRegistry->OpenKey(ObjectTreeKey(database()), true));
  AppRegistry->WriteString("Schema", "app\nother");
  AppRegistry->CloseKey();
  form->Disp = 2;
  AppOption.ShowLevel0 = false;
  ASSERT_EQ(kDone, grep("EMP", TfrmGrep::gmAll, false));
  EXPECT_EQ(listed(), (QStringList{"app._RETURN", "other._RETURN", "app.f_lower", "app.f_upper",
                                   "app.v_emp", "other.v_emp2"}));
  EXPECT_FALSE(AppOption.ShowLevel0);
  EXPECT_EQ(form->lstTree->Selected(), form->lstTree->Nodes().front());

  // Nothing to search: no message.
  form->lstObject->ClearItems();
  answerGrep("emp", TfrmGrep::gmListed, false);
  ScriptedPrompts none;
  form->actGrep->trigger();
  EXPECT_EQ(none.count(), 0);
}

TEST_F(GrepRun, EscKeepsTheHitsSoFarAndErrorsEndTheSearch) {
  ScriptOption.Insert = true;
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(activate());
  // Esc while the second script is written: the first row was searched, nothing more.
  int scripts = 0;
  const auto writer = Neighbours.frmSource.GetScript;
  Neighbours.frmSource.GetScript = [&](TfrmObject* o, const QString& s, const QString& n, int kind,
                                       QIODevice& stream, int oid) {
    EXPECT_FALSE(ScriptOption.Insert);  // tables are searched without their rows
    if (++scripts == 2)
      QCoreApplication::postEvent(form->lstObject,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    writer(o, s, n, kind, stream, oid);
  };
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function},
                                      {"f_lower", ot::Function},
                                      {"f_upper", ot::Function},
                                      {"v_emp", ot::View}}));
  answerGrep("SELECT", TfrmGrep::gmSelected, false);
  {
    ScriptedPrompts none;
    form->actGrep->trigger();
    EXPECT_EQ(none.count(), 0);
  }
  EXPECT_EQ(listed(), (QStringList{"app.calc", "app.f_lower"}));
  EXPECT_TRUE(ScriptOption.Insert);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A script that cannot be made ends the search with its error.
  Neighbours.frmSource.GetScript = writer;
  observer().exec("DROP FUNCTION app.f_lower()");
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function}, {"f_lower", ot::Function}}));
  answerGrep("SELECT", TfrmGrep::gmSelected, false);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actGrep->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("が見つかりません")) << describe(prompts.asked()[0]);
  EXPECT_EQ(listed(), QStringList{"app.calc"});
  EXPECT_TRUE(ScriptOption.Insert);
}

}  // namespace
}  // namespace tvxtest
