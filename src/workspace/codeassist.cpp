/*
 * Answers an editor's completion request. RunCodeAssist collects the editor's token, text and
 * reserved words into a request, together with the oid that SourceRoutine finds for the form, and
 * lets ReadCodeAssistList fill a candidate list through the query. Only then is the pop-up built,
 * filled and either shown or used to insert a lone candidate.
 */
#include "workspace/codeassist.h"

#include "controls/qomemo.h"
#include "services/qosub_codeassist.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

namespace {

// The routine of a program source editor showing an existing function, procedure or package
// body.
std::optional<quint32> SourceRoutine(QWidget* Form) {
  auto* form = qobject_cast<TqoForm*>(Form);
  // TCodeAssistSource is no QObject, so only dynamic_cast can reach it from the widget. A null
  // Form makes both casts null and ends in nullopt.
  auto* source = dynamic_cast<TCodeAssistSource*>(Form);
  if (!form || !source || form->IsNew()) return std::nullopt;
  const int kind = form->ObjType();
  if (kind != ot::Procedure && kind != ot::Function && kind != ot::PackageBody) return std::nullopt;
  return source->CodeAssistRoutineOid();
}

}  // namespace

void RunCodeAssist(TqoMemo* Memo, QWidget* Form, TFDQuery* Query, const QString& DefaultSchema,
                   int ServerVersion, bool IsEDB, bool /*DBAMode*/, int X, int Y) {
  if (!AppOption.CodeAssist || !Memo || Memo->CodeAssist || !Query) return;
  TCodeAssistRequest request;
  request.Token = Memo->GetCodeAssistToken();
  request.EditorText = Memo->Lines().Text();
  request.ReserveWords = Memo->Properties().ReserveWordList;
  request.RoutineOid = SourceRoutine(Form);
  request.DefaultSchema = DefaultSchema;
  request.ServerVersion = ServerVersion;
  request.IsEDB = IsEDB;
  TCodeAssistList list;
  // Everything is read before the pop-up exists: a failing look-up leaves no pop-up behind
  // that would turn away every later request.
  if (!ReadCodeAssistList(request, *Query, list)) return;

  auto* popup = new TqoCodeAssist(Memo, Form ? Form : Memo->window(), X, Y);
  popup->SetSmallImages(frmMain ? frmMain->imgMain : nullptr);
  // The headings depend on what was read, columns with data types or objects with their kinds; 125
  // and 90 pixels apply where CASize holds no width.
  popup->AddColumn(list.Columns ? QStringLiteral("列名") : QStringLiteral("オブジェクト名"),
                   Memo->CASize.ColumnWidth.value(0, 125));
  popup->AddColumn(list.Columns ? QStringLiteral("データ型") : QStringLiteral("タイプ"),
                   Memo->CASize.ColumnWidth.value(1, 90));
  popup->CaptionList = list.CaptionList;
  popup->SubItemList = list.SubItemList;
  popup->ImageList = list.ImageList;
  if (list.PrefixRequest) popup->SetBuffer(list.Prefix);
  popup->ShowItems();
  // A single row is committed as if Enter had been typed, and the pop-up is never shown.
  if (popup->RowCount() == 1) {
    popup->CommitChar(u'\r');
    return;
  }
  popup->show();
  popup->setFocus();
}
