// The table editor's Excel reports.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qoobjreport.h"
#include "frames/rcross.h"
#include "frames/rstorage.h"
#include "platform/excel/excel.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "workspace/waitcursor.h"

#include <QDir>
#include <QMenu>

namespace {

bool Uses(const QList<TObjReportItem>& Items, TqoRepData Item) {
  for (const TObjReportItem& i : Items)
    if (i.Item == Item) return true;
  return false;
}

}  // namespace

// Each entry built here calls back into ReportClick with its own action, whose text is all that
// identifies the chosen report.
void TfrmTable::SetReportList() {
  FReportItems = BuildReportItems(
      {mnuObject, popOutput}, {actCompile, actDelete, actDataGenerate, actPrint, actSave},
      ObjReportNames({rtTable}), IsNew(), [this](QAction* item) { ReportClick(item); });
}

void TfrmTable::ReportClick(QAction* Sender) {
  const QString report = Sender->text();
  // The callback holds the local report name by reference, so it has to run before this method
  // returns.
  RunObjReport(this, NameText(),
               [this, &report](const QString& file) { WriteExcelFile(report, file); });
}

// Takes its values from the editor's controls, grid and constraint and index tree as they stand,
// so these must be filled before the call. Records gets one entry per named column, Records2 the
// constraints and indexes.
TObjReportData TfrmTable::ReportData() {
  TObjReportData data;
  data.Header.insert(rtSchema, ReportText(SchemaText()));
  data.Header.insert(rtTableName, ReportText(NameText()));
  data.Header.insert(rtComment, ReportText(txtComment->text()));
  data.Header.insert(rtStorageType, ReportText(fraStorage->cmbStorageType->currentText()));
  data.Header.insert(rtTableSpace, ReportText(fraStorage->cmbTBS->currentText()));

  int seq = 0;
  for (int row = 1; row < grdColumn->RowCount(); ++row) {
    const QString name = grdColumn->Cells(colName, row);
    // A row without a name is passed over before seq is raised, so the numbers in the report have
    // no gaps.
    if (name.isEmpty()) continue;
    const QString length = grdColumn->Cells(colLength, row);
    // Length and scale share one cell: "10,2" gives length 10 and scale 2, while "20" has no comma
    // and gives length 20 and an empty scale.
    const qsizetype comma = length.indexOf(u',');
    const int key = int(FPrimary.indexOf(name));
    TObjReportRecord record;
    record.insert(rtSeq, ++seq);
    record.insert(rtColumnName, ReportText(name));
    record.insert(rtDataType, ReportText(grdColumn->Cells(colType, row)));
    record.insert(rtDataLength, ReportText(comma < 0 ? length : length.left(comma)));
    record.insert(rtDataScale, ReportText(comma < 0 ? QString() : length.mid(comma + 1)));
    record.insert(rtNotNull,
                  grdColumn->Cells(colNotNull, row) == u"1" ? QStringLiteral("Y") : QString());
    record.insert(rtDefaultValue, ReportText(grdColumn->Cells(colDefault, row)));
    record.insert(rtComment, ReportText(grdColumn->Cells(colComment, row), true));
    // The column's place within the key, counted from 1: with FPrimary holding b, a, column a gets
    // 2. A column outside the key gets an empty text, not 0.
    record.insert(rtIsPrimaryKey, key >= 0 ? QVariant(key + 1) : QVariant(QString()));
    data.Records << record;
  }

  // Constraints, then indexes, each kind after an empty record.
  seq = 0;
  // The numbering runs on from constraints to indexes: two constraints and one index give an empty
  // record, 1, 2, an empty record, 3. A kind without entries adds no empty record either.
  for (int kind : {ot::Constraint, ot::Index}) {
    const QList<TqoTreeNode*> entries = TreeEntries(kind);
    if (entries.isEmpty()) continue;
    data.Records2 << TObjReportRecord();
    for (TqoTreeNode* node : entries) {
      TObjReportRecord record;
      record.insert(rtSeq, ++seq);
      record.insert(rtConstName, ReportText(node->Text()));
      record.insert(rtConstValue, ReportText(node->SubItems().value(1)));
      data.Records2 << record;
    }
  }
  return data;
}

void TfrmTable::WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet) {
  // The data is gathered inside the callback because what must be read depends on the report's
  // definition.
  WriteObjReportSheetOf(
      RepName, true,
      [this](const TObjReportDef& def) {
        TObjReportData data = ReportData();
        // The dependency trees are read only for a report that shows them.
        if (Uses(def.Header, rtCross) || Uses(def.Header, rtCoverCross))
          AddCrossItems(data, fraCross, SchemaText(), NameText());
        return data;
      },
      Sheet);
}

void TfrmTable::WriteExcelFile(const QString& RepName, const QString& FileName) {
  // Filling goes through WriteExcelSheet, so a report in its own file and one on a caller's sheet
  // get the same content.
  WriteObjReportFileOf(RepName, true, FileName, [this, &RepName](TExcelWorksheet& sheet) {
    WriteExcelSheet(RepName, sheet);
  });
}

void TfrmTable::GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                             const QString& ObjectName, const QString& Path) {
  std::unique_ptr<TfrmTable> form = CreateHidden(AOwner, Schema, ObjectName);
  // ShowDefine has to come before the writing, which reads the hidden form's controls.
  form->ShowDefine();
  form->WriteExcelFile(RepName, ObjReportFileIn(Path, ObjectName));
  // Leaves by the silent abort even after success, so callers must expect it; unwinding frees the
  // hidden form.
  Abort();
}

void TfrmTable::GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                              const QString& ObjectName, const QVariant& Sheet) {
  std::unique_ptr<TfrmTable> form = CreateHidden(AOwner, Schema, ObjectName);
  form->ShowDefine();
  // A variant that holds no worksheet yields a default-constructed one here, without an error.
  TExcelWorksheet sheet = Sheet.value<TExcelWorksheet>();
  form->WriteExcelSheet(RepName, sheet);
  Abort();
}
