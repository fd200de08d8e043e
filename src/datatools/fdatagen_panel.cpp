// The settings panel of the generator: the kinds a selected column offers, the page of each
// kind, and the exchange between the panel and the column's settings record.
#include "datatools/fdatagen.h"

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/textfile.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QDateEdit>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimeEdit>

namespace {

// The display name of the kind chosen in the kind box; -1 when none is.
int ChosenKind(const TqoComboBox* combo) {
  // Goes by the text, not the index, because the box lists only the kinds offered for the selected
  // column, so the same index can mean different kinds.
  return combo->currentIndex() < 0 ? -1 : SetTypeOfName(combo->currentText());
}

}  // namespace

// Refreshes the kind and summary cells of a list row. StoreColumnSetting writes the same two
// cells, so their positions must stay in step.
void TfrmDataGenerate::ItemTexts(TqoListItem* Item, const TColParams& Column) {
  if (!Item) return;
  // Outside the parent mode a parent-table value shows as unset.
  const bool hidden = EffectiveKind(Column) != Column.SetType;
  Item->SetSubItem(2, hidden ? QString() : SetTypeName(Column.SetType));
  Item->SetSubItem(3, hidden ? QString() : ColumnSummary(Column));
}

// Refills the kind box for the newly selected column, then loads the panel. The box must be filled
// first, because ShowColumnSetting selects the record's kind among its items.
void TfrmDataGenerate::lstColumnSelectItem() {
  const int record = SelectedRecord();
  lblSetType->setEnabled(record >= 0);
  cmbSetType->setEnabled(record >= 0);
  // While FChanging is set, PanelChanged and StoreColumnSetting return at once, so refilling the
  // box cannot overwrite the record. The old value is put back, not simply false, so that an outer
  // guard stays in force.
  const bool changing = FChanging;
  FChanging = true;
  cmbSetType->clear();
  if (record >= 0) {
    const TColParams& c = ColParams[size_t(record)];
    for (TSetType kind : OfferedKinds(c, IsKeyColumn(c), rdoMaster->isChecked()))
      cmbSetType->addItem(SetTypeName(kind));
  }
  FChanging = changing;
  ShowColumnSetting();
}

// Clears what the previous column left behind. ShowRecord fills only some controls for each kind,
// and StoreColumnSetting reads the controls, so leftovers could end up in another column's record.
// Call it with FChanging set.
void TfrmDataGenerate::ResetPanel() {
  for (TqoNumEdit* edit : {txtNumFrom, txtNumTo, txtMarume, txtStrDigit}) edit->clear();
  for (TqoCheckBox* check : {chkZeros, chkStrFull, chkPrefix}) check->setChecked(false);
  txtVariable->Lines().Clear();
  cmbColumn->setCurrentIndex(-1);
  cmbStrType->setCurrentIndex(0);
  txtPrefix->clear();
  const QDate today = QDate::currentDate();
  for (QDateEdit* picker : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt}) picker->setDate(today);
  for (QTimeEdit* picker : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
    picker->setTime(QTime(0, 0));
  // The single blank row is where the first value is typed; grdInSetEditText adds the next one.
  grdIn->SetRowCount(1);
  grdIn->SetCells(0, 0, QString());
  grdIn->InvalidateEditor();
  cmbTemplate1->setCurrentIndex(-1);
  cmbTemplate2->setCurrentIndex(-1);
  txtTemplateSep->clear();
  for (TqoComboBox* combo : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn}) combo->setEditText({});
}

void TfrmDataGenerate::ShowRecord(const TColParams& c) {
  txtNumFrom->setText(FormatPanelNumber(c.NumFrom));
  txtNumTo->setText(FormatPanelNumber(c.NumTo));
  txtMarume->setText(FormatPanelNumber(c.Marume));
  // Some record fields serve several kinds, so the kind decides which control receives them:
  // Variable goes to the grid for stIn and to the memo for stVar, and LinkColumn to cmbLinkColumn
  // or cmbColumn.
  switch (c.SetType) {
    case stSeqNum:
    case stRandNum:
      chkZeros->setChecked(c.StrFull);
      chkPrefix->setChecked(c.FlgPrefix);
      txtPrefix->setText(c.StrPrefix);
      break;
    case stRandStr:
      // StrType comes from the settings file without a range check, so an index the box does not
      // have, such as 99, falls back to the first entry.
      cmbStrType->setCurrentIndex(c.StrType >= 0 && c.StrType < cmbStrType->count() ? c.StrType
                                                                                    : 0);
      chkStrFull->setChecked(c.StrFull);
      txtStrDigit->setText(c.StrDigit);
      break;
    case stIn:
      // One row more than the values: three values give four rows, the last one blank for typing.
      // StoreColumnSetting drops that blank again.
      grdIn->SetRowCount(int(c.Variable.size()) + 1);
      for (int i = 0; i < c.Variable.size(); ++i) grdIn->SetCells(0, i, c.Variable.at(i));
      grdIn->SetCells(0, int(c.Variable.size()), QString());
      grdIn->InvalidateEditor();
      break;
    case stVar:
      txtVariable->Lines().SetText(c.Variable.join(u'\n'));
      break;
    case stTemplate:
      SelectComboItem(cmbTemplate1, c.TemplateName1);
      SelectComboItem(cmbTemplate2, c.TemplateName2);
      txtTemplateSep->setText(c.TemplateSep);
      break;
    case stLink:
      cmbLinkOwner->setEditText(c.LinkOwner.isEmpty() ? FSchema : c.LinkOwner);
      cmbLinkTable->setEditText(c.LinkTable);
      cmbLinkColumn->setEditText(c.LinkColumn);
      break;
    case stMaster:
      SelectComboItem(cmbColumn, c.LinkColumn);
      break;
    default:
      break;
  }
  // Both the date page and the date-time page get the value, so it is there whichever page the
  // kind shows. An invalid date leaves today and midnight from ResetPanel.
  if (c.DateFrom.isValid()) {
    for (QDateEdit* picker : {dtpFromDate, dtpFromDt}) picker->setDate(c.DateFrom.date());
    for (QTimeEdit* picker : {dtpFromTime, dtpFromTm}) picker->setTime(c.DateFrom.time());
  }
  if (c.DateTo.isValid()) {
    for (QDateEdit* picker : {dtpToDate, dtpToDt}) picker->setDate(c.DateTo.date());
    for (QTimeEdit* picker : {dtpToTime, dtpToTm}) picker->setTime(c.DateTo.time());
  }
}

void TfrmDataGenerate::ShowColumnSetting() {
  // The guard covers the whole load. ShowRecord reads the live record through a reference, and a
  // store set off by a half-filled panel would reset that record in the middle of the reading.
  FChanging = true;
  ResetPanel();
  const int record = SelectedRecord();
  if (record < 0) {
    cmbSetType->setCurrentIndex(-1);
    txtNull->SetValueInt(0);
    updNull->setValue(0);
  } else {
    const TColParams& c = ColParams[size_t(record)];
    SelectComboItem(cmbSetType, SetTypeName(c.SetType));
    ShowRecord(c);
    txtNull->SetValueInt(c.NullPar);
    updNull->setValue(c.NullPar);
  }
  // Must be cleared before the call below, which ends in StoreColumnSetting; that would return
  // early under the guard. As a result, merely selecting a column writes its record back from the
  // panel, including defaults such as FSchema for an empty link owner.
  FChanging = false;
  cmbSetTypeSelect();
}

// Brings up the page of the chosen kind, adapts the controls that kinds share, settles the NULL
// share and finally stores the panel. It runs after a record is loaded as well as for a new
// choice, so it must cope with no selection.
void TfrmDataGenerate::cmbSetTypeSelect() {
  const int record = SelectedRecord();
  const int kind = ChosenKind(cmbSetType);
  const TColParams* c = record >= 0 ? &ColParams[size_t(record)] : nullptr;
  const QString typeText = record >= 0 ? lstColumn->Selected()->SubItem(0) : QString();
  const bool changing = FChanging;
  FChanging = true;
  QWidget* page = tabNone;
  switch (kind) {
    case stSeqNum:
      page = tabNumber;
      lblNumFrom->setText(QStringLiteral("開始値"));
      // A sequence has a start and an increment but no upper end, so the second number is emptied
      // and locked. stRandNum uses the same page and has to unlock it again.
      txtNumTo->clear();
      txtNumTo->setEnabled(false);
      lblNumTo->setEnabled(false);
      lblMarume->setText(QStringLiteral("増分値"));
      chkZeros->setVisible(typeText != QLatin1String("text"));
      break;
    case stRandNum:
      page = tabNumber;
      lblNumFrom->setText(QStringLiteral("値範囲"));
      txtNumTo->setEnabled(true);
      lblNumTo->setEnabled(true);
      lblMarume->setText(QStringLiteral("丸め単位"));
      chkZeros->setVisible(false);
      break;
    case stRandStr:
      page = tabStr;
      if (cmbStrType->currentIndex() < 0) cmbStrType->setCurrentIndex(0);
      break;
    case stSeqDate:
    case stRandDate:
      page = tabDate;
      // A sequence needs only its start, so the end picker is hidden. Its date is still stored in
      // DateTo.
      lblToDate->setVisible(kind == stRandDate);
      dtpToDate->setVisible(kind == stRandDate);
      break;
    case stSeqTime:
    case stRandTime:
      page = tabTime;
      lblToTime->setVisible(kind == stRandTime);
      dtpToTime->setVisible(kind == stRandTime);
      break;
    case stSeqDtTm:
    case stRandDtTm:
      page = tabDtTm;
      for (QWidget* w : QList<QWidget*>{lblToDtTm, dtpToDt, dtpToTm})
        w->setVisible(kind == stRandDtTm);
      break;
    case stIn:
      page = tabIn;
      break;
    case stVar:
      page = tabVariable;
      break;
    case stTemplate:
      page = tabTemplate;
      break;
    case stLink:
      page = tabLinkColumn;
      if (cmbLinkOwner->IsNull()) cmbLinkOwner->setEditText(FSchema);
      break;
    case stMaster:
      page = tabMasterColumn;
      break;
    default:
      break;
  }
  // Has to come before UpdateStrControls, which asks whether chkStrFull is visible; Qt answers yes
  // only when the page around it is showing too.
  pagSetType->setCurrentWidget(page);
  // The NULL share: only for nullable columns outside the unique constraints, and never for an
  // unset column or a fixed value.
  const bool nullable = c && !c->NotNull && !FUnique.contains(c->ColumnName) && kind != stNone &&
                        kind != stVar && kind >= 0;
  // The share is zeroed before the store below reads updNull. A column with 30 percent that is
  // switched to a fixed value loses the 30, and switching back does not restore it.
  if (!nullable) {
    txtNull->SetValueInt(0);
    updNull->setValue(0);
  }
  for (QWidget* w : QList<QWidget*>{lblNull, txtNull, updNull}) w->setEnabled(nullable);
  UpdateStrControls();
  FChanging = changing;
  StoreColumnSetting();
}

// Shows, locks and clears the length and prefix controls according to the string type and the
// column's type. It changes edit fields, so both callers set FChanging first and store afterwards.
void TfrmDataGenerate::UpdateStrControls() {
  const int record = SelectedRecord();
  const TColParams* c = record >= 0 ? &ColParams[size_t(record)] : nullptr;
  const int strType = cmbStrType->currentIndex();
  const bool unbounded = c && IsUnboundedText(*c);
  // The first four entries of cmbStrType take a length. For a later entry, or none, the length
  // controls are hidden and the length text is emptied.
  const bool lengthKinds = strType >= 0 && strType <= 3;
  chkStrFull->setVisible(lengthKinds && !unbounded);
  lblStrDigit->setVisible(lengthKinds);
  txtStrDigit->setVisible(lengthKinds);
  // A ticked chkStrFull makes a length pointless, but only while the box is visible: on an
  // unbounded text column it is hidden and its tick is ignored.
  const bool digits = !(chkStrFull->isChecked() && chkStrFull->isVisible());
  lblStrDigit->setEnabled(digits);
  txtStrDigit->setEnabled(digits);
  if (!digits || !lengthKinds) txtStrDigit->clear();
  // The prefix is stored for the number kinds. ResetPanel puts cmbStrType at 0, so for a freshly
  // loaded number column the data type alone decides whether the prefix shows.
  const bool prefix = strType == 0 && c && IsCharType(c->DataType);
  chkPrefix->setVisible(prefix);
  txtPrefix->setVisible(prefix);
  txtPrefix->setEnabled(chkPrefix->isChecked());
  // Emptying the text when the box is not ticked means StrPrefix is stored empty whenever
  // FlgPrefix is false.
  if (!txtPrefix->isEnabled()) txtPrefix->clear();
}

// Handles edits by the user; changes made by the code itself are stopped by the guard. The
// controls are updated before storing, so a text cleared by UpdateStrControls is saved as cleared.
void TfrmDataGenerate::PanelChanged() {
  if (FChanging) return;
  FChanging = true;
  UpdateStrControls();
  FChanging = false;
  StoreColumnSetting();
}

// Rebuilds the selected record from the panel and refreshes its list row. The panel must already
// show that record, since whatever the controls hold replaces its settings.
void TfrmDataGenerate::StoreColumnSetting() {
  if (FChanging) return;
  const int record = SelectedRecord();
  if (record < 0) return;
  TColParams& c = ColParams[size_t(record)];
  const int kind = ChosenKind(cmbSetType);
  // A parent-table value outside the parent mode is only shown as unset; it keeps its kind.
  if (kind < 0 && c.SetType == stMaster && !rdoMaster->isChecked()) return;
  // Reset first, because the switch fills only the fields of the chosen kind. With no kind chosen,
  // none of the cases applies.
  c.ResetSettings();
  const QDate today = QDate::currentDate();
  switch (kind) {
    case stSeqNum:
    case stRandNum:
      c.SetType = TSetType(kind);
      c.NumFrom = txtNumFrom->ValueFloat();
      c.NumTo = txtNumTo->ValueFloat();
      c.Marume = txtMarume->ValueFloat();
      c.StrFull = chkZeros->isChecked();
      chkZeros->setEnabled(!IsNumericType(c.DataType));
      c.FlgPrefix = chkPrefix->isChecked();
      c.StrPrefix = txtPrefix->text();
      break;
    case stRandStr:
      c.SetType = stRandStr;
      c.StrType = cmbStrType->currentIndex();
      c.StrFull = chkStrFull->isChecked();
      c.StrDigit = txtStrDigit->text();
      // Only the record gets the default length; the edit stays blank until the column is shown
      // again.
      if (IsUnboundedText(c) && c.StrDigit.trimmed().isEmpty()) c.StrDigit = QStringLiteral("100");
      break;
    case stSeqDate:
    case stRandDate:
      c.SetType = TSetType(kind);
      c.DateFrom = QDateTime(dtpFromDate->date(), QTime(0, 0));
      c.DateTo = QDateTime(dtpToDate->date(), QTime(0, 0));
      break;
    case stSeqTime:
    case stRandTime:
      c.SetType = TSetType(kind);
      // Today is only a carrier for the time: a QDateTime without a date would be invalid, and
      // ShowRecord skips invalid values.
      c.DateFrom = QDateTime(today, dtpFromTime->time());
      c.DateTo = QDateTime(today, dtpToTime->time());
      break;
    case stSeqDtTm:
    case stRandDtTm:
      c.SetType = TSetType(kind);
      c.DateFrom = QDateTime(dtpFromDt->date(), dtpFromTm->time());
      c.DateTo = QDateTime(dtpToDt->date(), dtpToTm->time());
      break;
    case stIn: {
      c.SetType = stIn;
      // Trailing blanks, such as the typing row, are dropped but inner ones are kept: "A", "",
      // "B", "" is stored as "A", "", "B".
      QStringList values = grdIn->Cols(0);
      while (!values.isEmpty() && values.last().isEmpty()) values.removeLast();
      c.Variable = values;
      break;
    }
    case stVar:
      c.SetType = stVar;
      c.Variable = SplitLines(txtVariable->Lines().Text());
      break;
    case stTemplate:
      c.SetType = stTemplate;
      c.TemplateName1 = cmbTemplate1->currentText();
      c.TemplateName2 = cmbTemplate2->currentText();
      c.TemplateSep = txtTemplateSep->text();
      break;
    case stMaster:
      c.SetType = stMaster;
      c.LinkColumn = cmbColumn->currentText();
      break;
    case stLink:
      c.SetType = stLink;
      c.LinkOwner = cmbLinkOwner->currentText();
      c.LinkTable = cmbLinkTable->currentText();
      c.LinkColumn = cmbLinkColumn->currentText();
      break;
    default:
      break;
  }
  // Read from updNull, not from the edit; txtNullChange keeps the two equal and within 0 to 100.
  c.NullPar = updNull->value();
  // Seconds are the finest step of the pickers and of the settings file.
  for (QDateTime* date : {&c.DateFrom, &c.DateTo})
    if (date->isValid())
      date->setTime(QTime(date->time().hour(), date->time().minute(), date->time().second()));
  TqoListItem* item = lstColumn->Selected();
  item->SetSubItem(2, kind >= 0 ? SetTypeName(TSetType(kind)) : QString());
  item->SetSubItem(3, ColumnSummary(c));
}

void TfrmDataGenerate::txtNullChange() {
  const int value = std::clamp(txtNull->ValueInt(), 0, 100);
  // Typing 150 puts 100 in the edit and then in updNull. Writing only on a difference stops the
  // two controls from setting each other off without end.
  if (txtNull->ValueInt() != value) txtNull->SetValueInt(value);
  if (updNull->value() != value) updNull->setValue(value);  // takes the panel over
}

void TfrmDataGenerate::grdInSetEditText(int /*ACol*/, int ARow) {
  // Keeps a blank row at the end: with three rows, typing in row 2 adds a fourth, while editing
  // row 0 or 1 adds none.
  if (ARow == grdIn->RowCount() - 1 && !grdIn->Cells(0, ARow).isEmpty())
    grdIn->SetRowCount(grdIn->RowCount() + 1);
  PanelChanged();
}

void TfrmDataGenerate::cmbLinkOwnerDropDown() {
  QStringList names;
  // The names are fetched before FChanging is set, so an exception from the lookup cannot leave
  // the panel locked against storing.
  FOwner->GetSchemaInfo(names, false);
  const QString text = cmbLinkOwner->currentText();
  const bool changing = FChanging;
  FChanging = true;
  cmbLinkOwner->clear();
  cmbLinkOwner->addItems(names);
  // clear() also empties the edit part, so the typed owner is put back, even when the list does
  // not contain it.
  cmbLinkOwner->setEditText(text);
  FChanging = changing;
}

void TfrmDataGenerate::cmbLinkTableDropDown() {
  QStringList tables, views;
  // The lookup uses the owner as it stands now, so the list follows a changed owner at the next
  // drop-down. Tables come before views.
  FOwner->GetObject(tables, cmbLinkOwner->currentText(), ObjectTypeToName(ot::Table));
  FOwner->GetObject(views, cmbLinkOwner->currentText(), ObjectTypeToName(ot::View));
  const QString text = cmbLinkTable->currentText();
  const bool changing = FChanging;
  FChanging = true;
  cmbLinkTable->clear();
  cmbLinkTable->addItems(tables + views);
  cmbLinkTable->setEditText(text);
  FChanging = changing;
}

void TfrmDataGenerate::cmbLinkColumnDropDown() {
  // The query is closed before new parameters are set, so that Open runs it again for the current
  // owner and table.
  qryColumn->Close();
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbLinkOwner->currentText());
  qryColumn->ParamByName(QStringLiteral("TBLNAME")).SetAsString(cmbLinkTable->currentText());
  qryColumn->Open();
  QStringList names;
  for (; !qryColumn->Eof(); qryColumn->Next()) names << qryColumn->Fields()[0]->AsString();
  qryColumn->Close();
  const QString text = cmbLinkColumn->currentText();
  const bool changing = FChanging;
  FChanging = true;
  cmbLinkColumn->clear();
  cmbLinkColumn->addItems(names);
  cmbLinkColumn->setEditText(text);
  FChanging = changing;
  // Comes after FChanging is restored, because under the guard the call would do nothing.
  StoreColumnSetting();
}
