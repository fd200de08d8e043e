// Find, find next and previous, and replace in the focused SQL editor, with the modeless find
// and replace dialogs of the main window.
#include "controls/qomemo.h"
#include "services/qosub_dialogs.h"
#include "workspace/finddialog.h"
#include "workspace/fmain.h"

namespace {

QString NotFound(const QString& Text) {
  return QStringLiteral("検索文字列 ") + Text + QStringLiteral(" は見つかりませんでした。");
}

}  // namespace

// Makes each dialog on first request and keeps it in its member, which the reference lets the
// assignment fill. The signals are therefore connected once per dialog; connecting on each call
// would run one click several times.
TFindDialog* TfrmMain::FindDialog(bool Replace) {
  TFindDialog*& dialog = Replace ? dlgReplace : dlgFind;
  if (!dialog) {
    dialog = new TFindDialog(this, Replace);
    TFindDialog* made = dialog;
    connect(made, &TFindDialog::Find, this, [this, made] {
      // Passing the dialog that raised the signal makes a search from the replace dialog use its
      // own text and case option, not those of the find dialog.
      actEditFindNextExecute(made);
      UpdateEditCommands();
    });
    if (Replace)
      connect(made, &TFindDialog::Replace, this, [this](bool All) {
        dlgReplaceReplace(All);
        UpdateEditCommands();
      });
  }
  return dialog;
}

void TfrmMain::actEditFindExecute() {
  TqoMemo* memo = FocusedMemo();
  if (!memo) return;
  TFindDialog* dialog = FindDialog(false);
  dialog->SetFindText(memo->SelText());
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void TfrmMain::actEditReplaceExecute() {
  TqoMemo* memo = FocusedMemo();
  if (!memo || memo->ReadOnly()) return;
  TFindDialog* dialog = FindDialog(true);
  dialog->SetFindText(memo->SelText());
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void TfrmMain::actEditFindNextExecute(TFindDialog* Sender) {
  TqoMemo* memo = FocusedMemo();
  if (!memo) return;
  memo->setFocus();
  // Without a sender the find dialog supplies the text; if it was never opened, it is created here
  // but not shown.
  const TFindDialog* dialog = Sender ? Sender : FindDialog(false);
  const QString text = dialog->FindText();
  TEditorSearchOptions options;
  options.MatchCase = dialog->MatchCase();
  if (!memo->FindNext(text, options)) ShowMessageBox(NotFound(text), MB_ICONWARNING);
  // The message box may have taken the focus, so the editor gets it back.
  memo->setFocus();
}

// Reads the find dialog only, so a text entered in the replace dialog has no effect here.
void TfrmMain::actEditFindPrevExecute() {
  TqoMemo* memo = FocusedMemo();
  if (!memo) return;
  memo->setFocus();
  const TFindDialog* dialog = FindDialog(false);
  const QString text = dialog->FindText();
  TEditorSearchOptions options;
  options.MatchCase = dialog->MatchCase();
  if (!memo->FindPrev(text, options)) ShowMessageBox(NotFound(text), MB_ICONWARNING);
  memo->setFocus();
}

void TfrmMain::dlgReplaceReplace(bool All) {
  // Looked up on every click, because the modeless dialog stays open while the user moves to
  // another editor, possibly a read-only one.
  TqoMemo* memo = FocusedMemo();
  // A read-only editor keeps its text: counting replacements it refused would report a change
  // that never happened.
  if (!memo || memo->ReadOnly()) return;
  const TFindDialog* dialog = FindDialog(true);
  const QString text = dialog->FindText();
  const QString with = dialog->ReplaceText();
  TEditorSearchOptions options;
  options.MatchCase = dialog->MatchCase();
  if (All) {
    memo->SetRowIndex(0, 0);
    const int count = memo->ReplaceAll(text, with, options);
    // A count of 0 is reported here too, without the not-found message.
    ShowMessageBox(QString::number(count) + QStringLiteral("個の置換を行いました。"),
                   MB_ICONINFORMATION);
    return;
  }
  const QString selected = memo->SelText();
  // Only a selection equal to the search text is replaced. With "abc" sought and "ABC" selected,
  // the text is replaced if case is ignored; with MatchCase on, the click only moves to the next
  // match. The empty check matters because an empty selection equals an empty search text, and the
  // replacement would be inserted at the caret.
  const bool hit =
      !text.isEmpty() &&
      selected.compare(text, options.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
  if (hit) memo->SetSelText(with);
  // Runs with or without a hit, so a first click can select a match and the next one replace it.
  if (!memo->FindNext(text, options))
    ShowMessageBox(QStringLiteral("検索文字列") + text + QStringLiteral("は見つかりませんでした。"),
                   MB_ICONWARNING);
}
