// The object editor frame on a small editor of its own: captions and the one-window rule, the
// change question of a page change, the road of a change with its transaction and kept scripts,
// failures on that road, delete, the kept window size and script output.
#include "editors/tables/qotableform.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "services/qosub_files.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <QDir>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <memory>

using namespace tvxtest;

namespace {

const TEditorValues kProbeValues{ot::Rule, QStringLiteral("RULE"), 6, QStringLiteral("PROBE")};

// An editor whose compile runs the lines it is given on the road of a change.
class TProbeEditor : public TqoTableForm {
 public:
  explicit TProbeEditor(TfrmObject* owner) : TqoTableForm(owner, kProbeValues) {
    setObjectName(QStringLiteral("frmProbe"));
    CreateStandardActions();
    CreateOutputActions();
    CreateMenu({actCompile, actDelete, nullptr, actPrint, actSave});
    CreateCommandBar({actCompile, actOutput, actDelete, actRefresh, actExit});
    CreateNamePanel({nfSchema, nfTable, nfName});
    CreatePages();
    tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
    AddSourcePage();
    LayOut();
  }

  static TProbeEditor* Create(TfrmObject* owner, const QString& schema, const QString& table,
                              const QString& name, bool missing = false) {
    AbortIfWindowOpen<TProbeEditor>(ObjectCaption(owner, kProbeValues, schema, table, name));
    auto form = std::make_unique<TProbeEditor>(owner);
    form->InitForm();
    form->CreateTaskButton();
    form->missing = missing;
    form->cmbSchema->setEditText(schema);
    form->cmbTable->setEditText(table);
    form->txtName->setText(name);
    form->SetIsNew(name.isEmpty());
    form->ReloadPage();
    form->Show();
    return form.release();
  }

  void ShowDefine() override {
    ++loads;
    if (missing) DefinitionNotFound();
    SetModified(false);
  }
  void Compile(QObject*) override {
    QStringList lines = script;
    committed = RunChangeRoad(lines, road);
  }
  void actDeleteExecute() override {
    bool cascade = false;
    if (ConfirmDelete(&cascade))
      RunDelete(dropSql + (cascade ? QStringLiteral(" CASCADE") : QString()), true);
  }

  using TqoTableForm::WriteScript;
  // A change as the controls report one.
  void Modify() { OnChange(); }

  QWidget* tabDefine = nullptr;
  int loads = 0;
  bool missing = false;
  QStringList script;
  TChangeRoad road;
  bool committed = false;
  QString dropSql;
};

class ObjectEditorFrame : public TablesTest {
 protected:
  QString connectionText() const {
    return QStringLiteral(" @ ") + database() + u'/' + host() + u':' + port();
  }
};

TEST_F(ObjectEditorFrame, CaptionsFollowTheObjectAndOneWindowOpensPerCaption) {
  QPointer<TProbeEditor> fresh = TProbeEditor::Create(window, "public", "t", "");
  EXPECT_EQ(fresh->windowTitle(), "RULE - 新規");
  EXPECT_EQ(fresh->TaskCaption(), "新規");
  EXPECT_TRUE(fresh->pnlName->isEnabled());
  EXPECT_FALSE(fresh->actDelete->isEnabled());
  EXPECT_FALSE(fresh->actPrint->isEnabled());

  QPointer<TProbeEditor> form = TProbeEditor::Create(window, "public", "t", "r1");
  EXPECT_EQ(form->windowTitle(), "RULE - public.t.r1" + connectionText());
  EXPECT_EQ(form->TaskCaption(), "r1");
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_TRUE(form->actDelete->isEnabled());
  EXPECT_TRUE(form->actPrint->isEnabled());
  EXPECT_FALSE(form->actCompile->isEnabled());
  EXPECT_EQ(form->mnuObject->title(), "RULE(&O)");

  // The same object again brings the open window forward; another table is another window.
  EXPECT_THROW(TProbeEditor::Create(window, "public", "t", "r1"), EAbort);
  EXPECT_EQ(main->findChildren<TProbeEditor*>().size(), 2);
  QPointer<TProbeEditor> other = TProbeEditor::Create(window, "public", "t2", "r1");
  EXPECT_EQ(main->findChildren<TProbeEditor*>().size(), 3);

  // The new object becomes an existing one when the switch is written.
  fresh->txtName->setText("r9");
  fresh->SetIsNew(false);
  EXPECT_EQ(fresh->windowTitle(), "RULE - public.t.r9" + connectionText());
  EXPECT_EQ(fresh->TaskCaption(), "r9");
  EXPECT_FALSE(fresh->pnlName->isEnabled());

  // An object the catalog does not have: the message in a shown window, and no window.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(TProbeEditor::Create(window, "public", "t", "gone", true), EAbort);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "定義情報を読み込めませんでした。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONERROR);
  settle();
  EXPECT_EQ(main->findChildren<TProbeEditor*>().size(), 3);
}

TEST_F(ObjectEditorFrame, PageChangeAsksToCompileWhileModified) {
  QPointer<TProbeEditor> form = TProbeEditor::Create(window, "public", "t", "r1");
  form->SetActivePage(form->tabSource);
  ASSERT_EQ(form->ActivePage(), form->tabSource);
  EXPECT_TRUE(form->actCompile->isEnabled());  // the source page always compiles
  const int loads = form->loads;

  form->txtSource->Lines().SetText("changed");
  ASSERT_TRUE(form->Modified());
  ScriptedPrompts prompts;
  prompts.answer(IDCANCEL).answer(IDNO);
  form->SetActivePage(form->tabDefine);
  EXPECT_EQ(form->ActivePage(), form->tabSource);
  EXPECT_EQ(form->pagObject->currentWidget(), form->tabSource);
  EXPECT_EQ(form->loads, loads);
  form->SetActivePage(form->tabDefine);
  EXPECT_EQ(form->ActivePage(), form->tabDefine);
  EXPECT_EQ(form->loads, loads + 1);
  EXPECT_FALSE(form->Modified());
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "情報が変更されています。コンパイルしますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);

  // Yes compiles; a compile that fails keeps the page and the edits.
  form->Modify();
  form->script = {"CREATE TABLE public.t_bad (a nosuchtype)", ";"};
  prompts.answer(IDYES);
  form->SetActivePage(form->tabSource);
  EXPECT_EQ(form->ActivePage(), form->tabDefine);
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(closeExecutionWindows(), 1);

  // The revert question: No keeps the edits, Yes loads again.
  prompts.answer(IDNO).answer(IDYES);
  form->actRefresh->trigger();
  EXPECT_TRUE(form->Modified());
  form->actRefresh->trigger();
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(prompts.asked().last().Text, "全ての変更を取り消しますか？");
}

TEST_F(ObjectEditorFrame, ChangeRoadCommitsAndKeepsTheScriptsBeforeAndAfter) {
  QTemporaryDir before, after;
  AppOption.SaveBeforeSrc = AppOption.SaveAfterSrc = true;
  AppOption.SaveBeforeSrcDir = before.path();
  AppOption.SaveAfterSrcDir = after.path();
  // The kept script tells whether the table existed when it was written.
  Neighbours.frmRule.GetScript = [](TfrmObject* owner, const QString& schema, const QString& name,
                                    QIODevice& stream, const QString& table) {
    TFDQuery* q = owner->OpenSQL("SELECT count(*) FROM pg_class WHERE relname = 't_road'");
    WriteScriptText(stream, schema + '.' + table + '.' + name + ' ' + q->Fields()[0]->AsString());
    q->Close();
    Abort();
  };
  TReloadCounter reloads(window);
  QPointer<TProbeEditor> form = TProbeEditor::Create(window, "public", "t", "r1");
  form->script = {"CREATE TABLE public.t_road (a int)", ";", "INSERT INTO public.t_road",
                  "VALUES (1)", ";"};
  form->road.Schema = "public";
  form->road.Name = "r1";
  form->road.TableName = "t";
  form->Modify();
  const int loads = form->loads;
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, form->script);
  EXPECT_TRUE(form->committed);
  EXPECT_EQ(scalar("SELECT count(*) FROM public.t_road"), "1");
  EXPECT_EQ(form->loads, loads + 1);
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(reloads.count, 1);
  EXPECT_EQ(closeExecutionWindows(), 0);  // closed itself after a clean run
  // Each kept script begins as every script file does (every name with its schema here).
  const QString head = JoinLines(ScriptFileHead(teUTF8)) + JoinLines(ScriptSearchPath(QString()));
  EXPECT_EQ(ReadTextFile(before.path() + "/public/RULE/r1.SQL", teUTF8), head + "public.t.r1 0");
  EXPECT_EQ(ReadTextFile(after.path() + "/public/RULE/r1.SQL", teUTF8), head + "public.t.r1 1");

  // A new object keeps no script before; the road makes it an existing one.
  QPointer<TProbeEditor> fresh = TProbeEditor::Create(window, "public", "t", "");
  fresh->txtName->setText("r2");
  fresh->script = {"CREATE TABLE public.t_road2 (a int)", ";"};
  fresh->road = form->road;
  fresh->road.Name = "r2";
  fresh->actCompile->trigger();
  EXPECT_TRUE(fresh->committed);
  EXPECT_FALSE(fresh->IsNew());
  EXPECT_FALSE(QFile::exists(before.path() + "/public/RULE/r2.SQL"));
  EXPECT_TRUE(QFile::exists(after.path() + "/public/RULE/r2.SQL"));
}

TEST_F(ObjectEditorFrame, FailuresOnTheRoadRollBackAndKeepTheEdits) {
  TReloadCounter reloads(window);
  QPointer<TProbeEditor> form = TProbeEditor::Create(window, "public", "t", "r1");
  form->road.Schema = "public";
  form->road.Name = "r1";

  // An error stop of the execution window: the statements before it are taken back silently and
  // the window stays with its log.
  form->script = {"CREATE TABLE public.t_gone (a int)", ";", "SELECT 1/0", ";"};
  form->Modify();
  form->actCompile->trigger();
  EXPECT_FALSE(form->committed);
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(scalar("SELECT to_regclass('public.t_gone') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 0);
  EXPECT_EQ(closeExecutionWindows(), 1);

  // With the stop box unticked during the run every statement is tried, and a run with an error
  // is taken back as a whole: the statements that succeeded are not committed either.
  form->script = {"CREATE TABLE public.t_gone (a int)",  ";", "SELECT 1/0", ";",
                  "CREATE TABLE public.t_after (a int)", ";"};
  const QStringList log = RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  EXPECT_EQ(log.mid(log.size() - 3), RolledBackEnd(1)) << joined(log);
  EXPECT_FALSE(form->committed);
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(scalar("SELECT to_regclass('public.t_gone') IS NULL"), "t");
  EXPECT_EQ(scalar("SELECT to_regclass('public.t_after') IS NULL"), "t");
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_EQ(reloads.count, 0);

  // A commit the server refuses is reported, not passed off as a change that was made.
  form->script = {"CREATE TABLE public.p (a int PRIMARY KEY)",
                  ";",
                  "CREATE TABLE public.c (a int REFERENCES public.p DEFERRABLE INITIALLY DEFERRED)",
                  ";",
                  "INSERT INTO public.c VALUES (1)",
                  ";"};
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("violates foreign key constraint"));
  EXPECT_FALSE(form->committed);
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(scalar("SELECT to_regclass('public.c') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 0);
  closeExecutionWindows();

  // A cancelled preview sends nothing.
  AppOption.ShowDDL = true;
  whenModal([](QWidget* dialog) { qobject_cast<TfrmDDLPreview*>(dialog)->btnCancel->click(); });
  form->script = {"CREATE TABLE public.t_cancel (a int)", ";"};
  form->actCompile->trigger();
  EXPECT_FALSE(form->committed);
  EXPECT_EQ(scalar("SELECT to_regclass('public.t_cancel') IS NULL"), "t");
}

TEST_F(ObjectEditorFrame, DeleteAsksWithTheCascadeBoxAndClosesTheWindow) {
  sql("CREATE TABLE public.t_del (a int); CREATE VIEW public.v_del AS SELECT a FROM public.t_del;");
  TReloadCounter reloads(window);
  QPointer<TProbeEditor> form = TProbeEditor::Create(window, "public", "t", "r1");
  form->dropSql = "DROP TABLE public.t_del";
  ScriptedPrompts prompts;
  // No: nothing happens. Yes without the box: the server refuses, the window stays.
  prompts.answer(IDNO).answer(IDYES, {false}).answer(IDOK);
  form->actDelete->trigger();
  form->actDelete->trigger();
  EXPECT_TRUE(isOpen(form));
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  ASSERT_EQ(prompts.asked()[1].Checks.size(), 1);
  EXPECT_EQ(prompts.asked()[1].Checks[0].Caption, "CASCADE オプション");
  EXPECT_FALSE(prompts.asked()[1].Checks[0].Checked);
  EXPECT_TRUE(prompts.asked()[2].Text.contains("depend"));

  prompts.answer(IDYES, {true}).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 5);
  EXPECT_EQ(prompts.asked()[4].Text, "オブジェクトが削除されました。");
  EXPECT_EQ(prompts.asked()[4].Flags, MB_ICONINFORMATION);
  EXPECT_EQ(scalar("SELECT to_regclass('public.t_del') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(isOpen(form));
}

TEST_F(ObjectEditorFrame, WindowSizeIsKeptOnlyFromTheNormalState) {
  QPointer<TProbeEditor> form = TProbeEditor::Create(window, "public", "t", "r1");
  form->MdiWindow()->resize(760, 520);
  const QSize size = form->size();
  form->Close();
  ASSERT_TRUE(!isOpen(form));

  form = TProbeEditor::Create(window, "public", "t", "r1");
  EXPECT_EQ(form->size(), size);
  form->MdiWindow()->showMaximized();
  ASSERT_NE(form->size(), size);
  form->Close();
  ASSERT_TRUE(!isOpen(form));
  ASSERT_TRUE(AppRegistry->OpenKey(TqoForm::WindowSettingsKey("PROBE"), false));
  EXPECT_EQ(AppRegistry->GetInteger("Width", 0), size.width());
  EXPECT_EQ(AppRegistry->GetInteger("Height", 0), size.height());
  AppRegistry->CloseKey();
}

TEST_F(ObjectEditorFrame, ScriptsAreWrittenWithoutAByteOrderMark) {
  const QStringList lines{"CREATE X", "", "ああ", ";"};
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TProbeEditor::WriteScript(lines, buffer);
  EXPECT_EQ(buffer.data(), EncodeText("CREATE X\n\nああ\n;\n", teUTF16LE, false));

  QTemporaryDir dir;
  QFile file(dir.path() + "/s.sql");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  AppOption.Encoding = 2;
  ScriptOption.NullLine = true;  // empty lines go
  TProbeEditor::WriteScript(lines, file);
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QString("CREATE X\nああ\n;\n").toUtf8());
}

}  // namespace
