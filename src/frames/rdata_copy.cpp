// The result-data frame: the whole result to the clipboard, and the figures of one column.
#include "frames/rdata.h"

#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "frames/rframes.h"
#include "platform/db/db.h"
#include "platform/db/fieldsize.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/waitcursor.h"

#include <QApplication>
#include <QClipboard>

#include <memory>

namespace {

// The status bar's default text comes back however the copy ends.
struct TDefMessageScope {
  TDefMessageScope() {
    if (frmMain) frmMain->SetLoopMessage(0, 0);
  }
  ~TDefMessageScope() {
    if (frmMain) frmMain->SetDefMessage();
  }
  TDefMessageScope(const TDefMessageScope&) = delete;
  TDefMessageScope& operator=(const TDefMessageScope&) = delete;
};

// The copy writes the field's value: not NULL, and of a kind whose value the copy carries (the
// large byte kinds of other servers stay empty, which a paste takes for NULL rather than for an
// empty value).
bool CarriesValue(const TField* Field) {
  switch (Field->DataType()) {
    case ftOraBlob:
    case ftOraClob:
      return false;
    default:
      return !Field->IsNull();
  }
}

}  // namespace

QString DataOutputValue(const TField* Field) {
  switch (Field->DataType()) {
    case ftBlob:
      // The server's text, as psql shows it and the workbook output writes it.
      return fd::ByteaHexText(Field);
    case ftOraBlob:
    case ftOraClob:
      return QString();
    case ftBytes:
    case ftVarBytes:
      return StringToHex(Field->AsString(), int(Field->AsBytes().size()));
    default:
      return FieldValueText(Field);
  }
}

QString TfraData::CommentTitle(int Index, const QString& DisplayName) const {
  int column = -1;
  switch (OwnerKind()) {
    case TDataOwnerKind::Table:
      column = 6;
      break;
    case TDataOwnerKind::View:
    case TDataOwnerKind::MView:
      column = 3;
      break;
    default:
      return DisplayName;
  }
  const auto* grid = Owner()->findChild<TqoStringGrid*>(QStringLiteral("grdColumn"));
  const QString comment = grid ? grid->Cells(column, Index + 1) : QString();
  return comment.isEmpty() ? DisplayName : comment;
}

void TfraData::ReadWholeResult() {
  qryData->CheckBrowseMode();
  qryData->FetchRest();
}

QString TfraData::CutOutputNote() const {
  switch (qryData->ReadState()) {
    case fd::StreamEnd::Cut:
    case fd::StreamEnd::Cancelled:
    case fd::StreamEnd::Failed:
      return QStringLiteral(
                 "\r\nただし、結果は %1 行目までで打ち切られていたため、出力したのはその %1 行"
                 "までです（結果の全体ではありません）。")
          .arg(qryData->RowsRead());
    default:
      return QString();
  }
}

void TfraData::btnCopyClick() {
  if (!qryData->Active()) return;
  bool title = AppOption.PasteTitle == tmColumnName || AppOption.PasteTitle == tmComment;
  bool comma = AppOption.PasteColumn == 1;
  if (AppOption.PasteDialog) {
    const int answer = ShowCheckMessageBox(
        QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION,
        {{QStringLiteral("見出しを出力する"), &title},
         {QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
    if (answer != IDYES) return;
  }
  AppOption.PasteColumn = comma ? 1 : 0;
  const QString delimiter = comma ? QStringLiteral(",") : QStringLiteral("\t");

  QString text;
  if (title) {
    QStringList items;
    for (const auto& f : qryData->Fields())
      if (f->Visible())
        items << (AppOption.PasteTitle == tmComment ? CommentTitle(f->Index(), f->DisplayName())
                                                    : f->DisplayName());
    text = items.join(delimiter) + QStringLiteral("\r\n");
  }

  {
    const TWaitCursor wait;
    const TDefMessageScope status;
    // The place the user was at comes back after the copy.
    const TBookmark place = qryData->GetBookmark();
    // The rest of the result first, with an Esc of its own: Esc there ends the reading, and the
    // copy takes the rows read.
    ReadWholeResult();
    const TEscapeScope escape;
    const TControlsDisabled frozen(qryData);
    qryData->First();
    const int count = qryData->RecordCount();
    qint64 size = text.size();
    while (!qryData->Eof()) {
      if (IsEscapePressed()) break;
      if (frmMain) frmMain->SetLoopMessage(qryData->RecNo(), count);
      // The size is known before any value is converted: a copy too large for the clipboard
      // stops before it has built a text of that size.
      for (const auto& f : qryData->Fields())
        if (f->Visible()) size += fd::StoredLength(f.get()) + 1;
      CheckClipboardSize(size);
      QStringList values;
      for (const auto& f : qryData->Fields())
        if (f->Visible())
          values << QuoteCopiedValue(DataOutputValue(f.get()), !CarriesValue(f.get()));
      text += values.join(delimiter) + QStringLiteral("\r\n");
      qryData->Next();
    }
    if (!place.isEmpty() && qryData->BookmarkValid(place)) qryData->GotoBookmark(place);
  }
  QApplication::clipboard()->setText(text);
  // A copy of a result that was cut holds its first rows only, and says so.
  const QString cut = CutOutputNote();
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。") + cut,
                 MB_OK | (cut.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// ---- column figures ----

void TfraData::ShowFigure(const QString& Function, const QString& Caption) {
  TField* field = nullptr;
  if (FGridType) {
    if (TColumn* column = SelectedColumn()) field = column->Field();
  } else if (TRow* row = SelectedRow()) {
    field = row->Field();
  }
  if (!field) return;
  const QString name = QuoteObjectName(field->FieldName());

  // The figure covers the whole statement: no sort, no row limit, the parameter values of the
  // shown result.
  TFDQuery query;
  query.SetConnection(qryData->Connection());
  query.SQL.SetText(QStringLiteral("SELECT ") + Function + u'(' + name +
                    QStringLiteral(") FROM (") + RemoveStatementTerminator(FSQL.trimmed()) +
                    QStringLiteral(") TBL"));
  for (const auto& param : query.Params())
    if (TFDParam* shown = qryData->FindParam(param->Name())) param->SetValue(shown->Value());
  // Inside the user's transaction the figure runs under a savepoint: a figure the server
  // refuses (the sum of a text) must not abort the transaction and its pending work.
  TFDConnection* connection = qryData->Connection();
  const bool guarded =
      connection && connection->InTransaction() && !connection->TransactionFailed();
  try {
    const TWaitCursor wait;
    if (guarded) connection->StartTransaction();
    try {
      query.Open();
    } catch (...) {
      if (guarded) connection->Rollback();
      throw;
    }
    if (guarded) connection->Commit();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    ShowMessageBox(QStringLiteral("集計情報を求めることができません。"), MB_OK | MB_ICONWARNING);
    return;
  }
  TField* result = query.Fields()[0];
  if (result->IsNull()) {
    query.Close();
    ShowMessageBox(QStringLiteral("レコードがありません"), MB_OK | MB_ICONWARNING);
    Abort();
  }
  const QString value = result->AsString();
  query.Close();
  ShowMessageBox(u'"' + field->FieldName() + u'"' + Caption + value, MB_OK);
}

void TfraData::mnuCountClick() {
  ShowFigure(QStringLiteral("COUNT"), QStringLiteral("列の件数 = "));
}

void TfraData::mnuSumClick() {
  ShowFigure(QStringLiteral("SUM"), QStringLiteral("列の合計 = "));
}

void TfraData::mnuAverageClick() {
  ShowFigure(QStringLiteral("AVG"), QStringLiteral("列の平均 = "));
}

void TfraData::mnuMaxClick() {
  ShowFigure(QStringLiteral("MAX"), QStringLiteral("列の最大 = "));
}

void TfraData::mnuMinClick() {
  ShowFigure(QStringLiteral("MIN"), QStringLiteral("列の最小 = "));
}
