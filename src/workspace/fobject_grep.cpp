// The full-text search of the connection window: the objects whose script holds a text replace
// the content of the object list.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fgrep.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_output.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QBuffer>
#include <QComboBox>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>

#include <memory>

namespace {

void CopyRow(const TqoListItem& from, TqoListView& to) {
  TqoListItem* row = to.AddItem(from.Caption());
  row->SetImageIndex(from.ImageIndex());
  row->SetSubItems(from.SubItems());
  row->SetNote(from.Note());
}

}  // namespace

void TfrmObject::actGrepExecute(QObject*) {
  if (!frmMain) return;
  const QMdiSubWindow* active = frmMain->MdiArea()->currentSubWindow();
  if (!active || !qobject_cast<TfrmObject*>(active->widget())) return;

  QString text = cmbFind->currentText();
  int mode = lstObject->SelCount() > 0 ? TfrmGrep::gmSelected : TfrmGrep::gmListed;
  bool charCase = false;
  if (!TfrmGrep::ShowWindow(text, mode, charCase) || text.isEmpty()) return;

  // Tables are searched in their definitions, not in their rows; the option, the cursor, the
  // status text and the change handlers of the list and the tree come back however the search
  // ends.
  struct TRestore {
    TfrmObject& form;
    bool insert = ScriptOption.Insert;
    explicit TRestore(TfrmObject& f) : form(f) { ScriptOption.Insert = false; }
    ~TRestore() {
      ScriptOption.Insert = insert;
      if (frmMain) frmMain->SetDefMessage();
    }
  } restore(*this);
  const TWaitCursor wait;

  // The objects to search, in a list of the object list's own row layout that nobody sees.
  TqoListView work;
  switch (mode) {
    case TfrmGrep::gmSelected:
      for (const TqoListItem* item : lstObject->SelectedItems()) CopyRow(*item, work);
      break;
    case TfrmGrep::gmRelisted:
    case TfrmGrep::gmAll: {
      if (mode == TfrmGrep::gmAll) {
        if (lstTree->Nodes().isEmpty()) break;
        const QSignalBlocker quiet(lstTree);
        lstTree->SetSelected(lstTree->Nodes().front());
      }
      // "All objects" lists the database node's objects even where the options leave that
      // node without a list.
      const bool showLevel0 = AppOption.ShowLevel0;
      if (mode == TfrmGrep::gmAll) AppOption.ShowLevel0 = true;
      struct TLevel0 {
        bool value;
        ~TLevel0() { AppOption.ShowLevel0 = value; }
      } level0{showLevel0};
      ShowObject(true);
    }
      [[fallthrough]];
    case TfrmGrep::gmListed:
      for (int i = 0; i < lstObject->ItemCount(); ++i) CopyRow(*lstObject->Item(i), work);
      break;
    default:
      break;
  }
  if (work.ItemCount() == 0) return;

  lstObject->ClearItems();
  struct TChangeHold {
    TfrmObject& form;
    explicit TChangeHold(TfrmObject& f) : form(f) { ++form.FObjectChangeHold; }
    ~TChangeHold() { --form.FObjectChangeHold; }
  } changeHold(*this);
  const QSignalBlocker quietTree(lstTree);
  const TEscapeScope escape;
  const QLocale locale;
  for (int i = 0; i < work.ItemCount(); ++i) {
    if (IsEscapePressed()) return;
    frmMain->SetLoopMessage(i + 1, work.ItemCount());
    const TqoListItem& item = *work.Item(i);
    const TObjectRow row = ObjectRowOf(item);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteObjectScript(*this, row.Kind, row, buffer);
    QString script = ScriptBufferText(buffer.data());
    if (!charCase) script = locale.toUpper(script);
    if (script.contains(text)) CopyRow(item, *lstObject);
  }
  ShowMessageBox(QStringLiteral("検索を完了しました。"), MB_OK | MB_ICONINFORMATION);
}
