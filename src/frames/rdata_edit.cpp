// The result-data frame: the edit mode, inserting and deleting records, NULL by Ctrl+0, and
// the dialogs of long texts, dates and byte strings.
#include "frames/rdata.h"

#include "controls/qodbgrid.h"
#include "frames/flob.h"
#include "frames/fmemo.h"
#include "frames/rframes.h"
#include "platform/db/db.h"
#include "platform/db/fieldsize.h"
#include "platform/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/messages.h"
#include "services/qosub_dialogs.h"
#include "workspace/waitcursor.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// The dialog gives its text with LF line ends.
QString WithLineFeeds(QString Text) {
  Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Text.replace(u'\r', u'\n');
  return Text;
}

// A date and time as the program writes one: the date, and the time unless it is midnight.
QString DateTimeText(const QDateTime& Value) {
  if (Value.time() == QTime(0, 0)) return Value.date().toString(FormatSettings.ShortDateFormat);
  return Value.toString(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat);
}

}  // namespace

// ---- the record being edited ----

bool TfraData::HasPendingEdit() const {
  if (!qryData->Active()) return false;
  const TDataSetState state = qryData->State();
  if (state != dsEdit && state != dsInsert) return false;
  // A new record nothing was typed into is no work of the user's.
  return qryData->Modified() || grdData1->DataLink()->IsModified() ||
         grdData2->DataLink()->IsModified();
}

void TfraData::PostPendingEdit() {
  if (!HasPendingEdit()) return;
  // Posting takes the text still in a grid's cell editor into its field first.
  qryData->Post();
}

void TfraData::CancelPendingEdit() {
  if (qryData->Active()) qryData->Cancel();
}

void TfraData::RereadAfterRollback() {
  if (!qryData->Active() || !qryData->ShowsRolledBack()) return;
  // The connection is still at work (the rollback's own caller, another window's statement):
  // the result is read once it is free.
  if (qryData->Connection() && qryData->Connection()->Busy()) {
    QTimer::singleShot(100, this, Guarded([this] { RereadAfterRollback(); }));
    return;
  }
  const int recNo = qryData->RecNo();
  CancelPendingEdit();
  qryData->Close();
  Reprepare();
  Open();
  if (qryData->Active() && recNo > 1 && qryData->RecordCount() > 0)
    qryData->SetRecNo(std::min(recNo, qryData->RecordCount()));
}

// ---- edit mode, insert, delete ----

void TfraData::btnUpdateClick() {
  // While nothing is open the button alone changes; the next Prepare applies it.
  if (!qryData->Active()) return;
  qryData->Close();
  Reprepare();
  Open();
  if (btnUpdate->isChecked() && !qryData->CanModify()) {
    ShowMessageBox(QStringLiteral("この結果セットには書き込み出来ません。"),
                   MB_OK | MB_ICONWARNING);
    btnUpdate->setChecked(false);
  }
}

void TfraData::btnInsClick() {
  if (!qryData->Active()) return;
  TqoDBGridBase* grid = VisibleGrid();
  grid->SelectedRows()->Clear();
  qryData->Insert();
  grid->setFocus();
}

void TfraData::btnDelClick() {
  if (!qryData->Active()) return;
  if (ShowMessageBox(QStringLiteral("レコードを削除しますか？"), MB_OKCANCEL | MB_ICONQUESTION) !=
      IDOK)
    return;
  TqoDBGridBase* grid = VisibleGrid();
  if (grid->SelectedRows()->Count() == 0) {
    qryData->Delete();
    return;
  }
  {
    const TWaitCursor wait;
    const frames::TUpdateScope frozen(grid);
    // The selected records go from the last to the first.
    grid->SelectedRows()->Delete();
  }
  qryData->Close();
  qryData->Open();
}

void TfraData::GridKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // Esc while browsing a half-read result ends its statement; the grid's own Esc follows.
  if (Key == Qt::Key_Escape && qryData->Active() && qryData->State() == dsBrowse &&
      qryData->ReadState() == fd::StreamEnd::Reading) {
    qryData->StopReading();
    return;
  }
  if (Key != Qt::Key_0 || !(Shift & Qt::ControlModifier) || !btnUpdate->isChecked()) return;
  TField* field = VisibleGrid()->SelectedField();
  if (!field) return;
  qryData->Edit();
  field->Clear();
  Key = 0;
}

// ---- the record menu ----

void TfraData::mnuCopyClick() {
  SendMessage(QApplication::focusWidget(), WM_COPY);
}

void TfraData::mnuPasteClick() {
  grdData1->SetEditorMode(true);
  SendMessage(QApplication::focusWidget(), WM_PASTE);
}

// ---- cell dialogs ----

void TfraData::grdData1EditButtonClick() {
  if (!qryData->Active()) return;
  TField* field = VisibleGrid()->SelectedField();
  if (!field) return;
  // One handler per kind; at most one of them acts.
  if (EditLongText(field)) return;
  if (EditDate(field)) return;
  EditLob(field);
}

bool TfraData::EditLongText(TField* Field) {
  const TFieldType type = Field->DataType();
  if (type != ftString && type != ftWideString && type != ftWideMemo) return false;
  TqoDBGridBase* grid = VisibleGrid();
  const int index = grid->SelectedIndex();
  if (index < 0 || index >= grid->Items().Count() ||
      grid->Items().Item(index)->ButtonStyle() != cbsEllipsis)
    return false;

  // The grid's pending edit goes into the field before the field is read.
  tolLeft->setFocus();
  if (qryData->State() == dsEdit || qryData->State() == dsInsert) qryData->UpdateRecord();
  const bool readOnly =
      OwnerKind() == TDataOwnerKind::MView || !btnUpdate->isChecked() || !qryData->CanModify();
  // A value too large for the dialog's editor is shown in part, and cannot be changed there.
  const qint64 size = fd::StoredLength(Field);
  const bool whole = size <= fd::kEditableValueBytes;
  QString note;
  if (!whole)
    note = QStringLiteral(
               "値が大きいため (%1)、先頭の %2 文字だけを表示しています。"
               "この画面では編集できません。")
               .arg(fd::SizeText(size), QLocale(QLocale::English).toString(fd::kShownValueBytes));
  const QString text = !whole               ? fd::TextPrefix(Field, int(fd::kShownValueBytes))
                       : type == ftWideMemo ? Field->AsString()
                                            : Field->DisplayText();
  const bool wasNull = Field->IsNull();
  QString edited = text;
  bool isNull = wasNull;
  if (TfrmMemo::ShowWindow(edited, isNull, true, readOnly || !whole, note) == 1) {
    // An unchanged text is not written back: the dialog's line ends alone would change it.
    if (isNull != wasNull || (!isNull && edited != WithLineFeeds(text))) {
      qryData->Edit();
      if (isNull)
        Field->Clear();
      else
        Field->SetAsString(edited);
    }
  }
  VisibleGrid()->setFocus();
  return true;
}

bool TfraData::EditDate(TField* Field) {
  const TFieldType type = Field->DataType();
  if (type != ftDate && type != ftDateTime && type != ftTimeStamp && type != ftTimeStampOffset)
    return false;
  if (OwnerKind() == TDataOwnerKind::MView || !btnUpdate->isChecked() || !qryData->CanModify())
    return true;

  TqoDBGridBase* grid = VisibleGrid();
  const TGridCoord cell{grid->Col(), grid->Row()};
  const QRect rect = grid->GetCellRect(cell.X, cell.Y);
  const QPoint topLeft = grid->viewport()->mapTo(this, rect.topLeft());
  dtpInputDate->setGeometry(topLeft.x(), topLeft.y() + 1, grid->ColWidths(cell.X) + 1,
                            rect.height() + 2);

  QString format = FormatSettings.ShortDateFormat;
  const QString cellText = Field->Text().trimmed();
  if (cellText.size() > FormatSettings.ShortDateFormat.size())
    format += u' ' + FormatSettings.LongTimeFormat;
  // An empty cell starts on today at midnight; nothing is written until the user changes it.
  QDateTime value(QDate::currentDate(), QTime(0, 0));
  if (!cellText.isEmpty()) {
    value = QDateTime::fromString(cellText, format);
    if (!value.isValid())
      value = QDateTime(QDate::fromString(cellText, FormatSettings.ShortDateFormat), QTime(0, 0));
    if (!value.isValid()) {
      try {
        value = Field->AsDateTime();
      } catch (const std::exception&) {
        value = QDateTime(QDate::currentDate(), QTime(0, 0));  // infinity and the like
      }
    }
  }
  dtpInputDate->setDisplayFormat(format);
  dtpInputDate->setDateTime(value);
  dtpInputDate->show();
  dtpInputDate->raise();

  disconnect(FPickerChange);
  FPickerChange = connect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this,
                          Guarded([this](const QDateTime&) { dtpInputDateChange(); }));
  dtpInputDate->setFocus();
  // The calendar drops down, as a press on the picker's arrow does; its closing ends the edit.
  const QPoint arrow(dtpInputDate->width() - 4, dtpInputDate->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, arrow, dtpInputDate->mapToGlobal(arrow),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dtpInputDate, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, arrow, dtpInputDate->mapToGlobal(arrow),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(dtpInputDate, &release);
  QCalendarWidget* calendar = dtpInputDate->calendarWidget();
  FPickerCalendar = calendar ? calendar->window() : nullptr;
  if (FPickerCalendar && FPickerCalendar != window()) {
    FPickerCalendar->installEventFilter(this);
  } else {
    FPickerCalendar = nullptr;
  }
  return true;
}

void TfraData::dtpInputDateChange() {
  TField* field = VisibleGrid()->SelectedField();
  if (!field || !qryData->Active()) return;
  qryData->Edit();
  field->SetText(DateTimeText(dtpInputDate->dateTime()));
}

void TfraData::CloseDatePicker() {
  if (FPickerCalendar) FPickerCalendar->removeEventFilter(this);
  FPickerCalendar = nullptr;
  disconnect(FPickerChange);
  dtpInputDate->hide();
  VisibleGrid()->setFocus();
}

bool TfraData::EditLob(TField* Field) {
  const TFieldType type = Field->DataType();
  if (type != ftVarBytes && type != ftBlob) return false;
  const TDataOwnerKind owner = OwnerKind();
  const bool readOnly = owner == TDataOwnerKind::SQL || owner == TDataOwnerKind::View ||
                        owner == TDataOwnerKind::MView || !btnUpdate->isChecked() ||
                        !qryData->CanModify();
  QByteArray content;
  bool setNull = false;
  if (!TfrmLob::ShowWindow(Owner(), Field, content, readOnly, &setNull)) return true;
  // Only a change is written: a NULL confirmed without content stays NULL.
  const bool wasNull = Field->IsNull();
  if (setNull ? wasNull : (wasNull ? content.isEmpty() : content == Field->AsBytes())) return true;
  qryData->Edit();
  if (setNull)
    Field->Clear();
  else
    Field->SetAsBytes(content);
  return true;
}
