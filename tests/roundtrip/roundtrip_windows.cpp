/*
 * Drives the program's own actions and dialogs from test code, so that scripts are written and
 * replayed through the same windows a user works in. PrepareProgram registers the tools and fixes
 * the shared AppOption values, so it belongs before the other two. RunScriptCommand writes a
 * script file, which RunWithScriptRunner can then run against a database. Both line up their
 * dialog answers before triggering the action; the first reports through gtest assertions, the
 * second through the text it returns.
 */
#include "roundtrip/roundtrip_windows.h"

#include "admin/entrypoints.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fsoption.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/textfile.h"
#include "services/qosub_options.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fexecscr.h"
#include "support/prompts.h"
#include "support/scriptoptions.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tvxtest::roundtrip {

void PrepareProgram() {
  RegisterTableEditors();
  RegisterObjectEditors();
  RegisterSqlTools();
  RegisterDataTools();
  RegisterAdminTools();
  AppOption.KeepAliveInterval = 0;
  AppOption.UseLowerName = false;
  AppOption.Encoding = teUTF8;
  AppOption.TreeSort = 0;
  AppOption.TreeData = false;
  AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
}

void RunScriptCommand(QAction* Act, const QString& File, bool Indexes, bool Rows,
                      bool WithoutEmptyLines) {
  ASSERT_TRUE(Act->isEnabled());
  // Registered before Act->trigger(), because the option dialog is filled in while that call runs.
  WhenScriptOptions([File, Indexes, Rows, WithoutEmptyLines](TfrmScriptOption& options) {
    SetChecked(options.chkOneScript, true);
    options.txtDir->setText(File);
    SetChecked(options.chkSameName, false);
    options.rdoOwner->SetItemIndex(0);
    SetChecked(options.chkIndex, Indexes);
    // The rows, when asked, go into the same file.
    SetChecked(options.chkInsert, Rows);
    if (Rows) options.rdoInsert->SetItemIndex(0);
    SetChecked(options.chkStorage, true);
    SetChecked(options.chkListViewCol, true);
    SetChecked(options.chkGrant, true);
    options.rdoGrant->SetItemIndex(0);
    SetChecked(options.chkNullLine, WithoutEmptyLines);
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  Act->trigger();
  // A failed ASSERT leaves only this function, not the calling test, which has to check for a
  // fatal failure itself.
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, QStringLiteral("スクリプトが出力されました。"));
}

std::string RunWithScriptRunner(QWidget* Main, const QString& Host, const QString& Port,
                                const std::string& Database, const QString& User,
                                const QString& Password, const QString& File) {
  auto* target = new TfrmObject(Main, Host, Port, QString::fromStdString(Database),
                                QStringLiteral("public"), User, Password);
  TfrmExecScript* runner = TfrmExecScript::ShowWindow(target);
  runner->AddScripts({File});
  {
    ScriptedPrompts prompts;
    // Stop at the first error, keep the script in the list.
    prompts.answer(IDYES, {false, true}).answer(IDOK);
    runner->actExec->trigger();
  }
  // The log holds "《エラー》", the statement and the server's message for a failure.
  QStringList log;
  // Copied out now, because the windows are closed before the log is judged.
  for (int i = 0; i < runner->txtLog->Lines().Count(); ++i)
    log << runner->txtLog->Lines().Strings(i);
  runner->close();
  target->close();
  // Deletions left pending by the two closes are carried out here instead of waiting for an event
  // loop; nullptr means for every receiver in this thread.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const qsizetype failed = log.indexOf(QStringLiteral("《エラー》"));
  if (failed >= 0)
    return "replay: the script runner logged\n" + log.mid(failed).join('\n').toStdString();
  // A log without an error line is not enough: the normal-end line must be there too, as a whole
  // line of its own.
  if (!log.contains(QStringLiteral("《正常終了》")))
    return "replay: the script runner ran nothing\n" + log.join('\n').toStdString();
  return {};
}

}  // namespace tvxtest::roundtrip
