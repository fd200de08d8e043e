#pragma once

// The editor window of one materialized view (object-type code 61): its comment, its columns with
// their comments, the CREATE text, its rows (read only) under the condition panel, its storage
// parameters and tablespace, its privileges and its dependencies, and the REFRESH command.
// Comments and storage change in place; the source page of an existing materialized view drops
// it and creates it from the typed text, with its indexes and privileges made again. The
// statements run in one transaction without the execution window. Without a window the editor
// writes the script and the Excel reports.

#include "editors/tables/qotableform.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QIODevice;
class TExcelWorksheet;
class TfraCross;
class TfraGrant;
class TfraStorage;
class TqoDataPage;
class TqoStringGrid;
struct TObjReportData;

// The catalog statements of the materialized-view editor.
QString MViewDefinitionSQL();
QString MViewCommentSQL();
QString MViewColumnSQL();

class TfrmMView : public TqoTableForm {
  Q_OBJECT

 public:
  static const TEditorValues Values;

  static TfrmMView* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, int DefTopRecord);
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName);
  static void GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                           const QString& ObjectName, const QString& Path);
  static void GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                            const QString& ObjectName, const QVariant& Sheet);

  // ---- Components ----
  QAction* actSendCommand = nullptr;  // "最新(&A)": REFRESH MATERIALIZED VIEW
  QWidget* tabDefine = nullptr;
  QWidget* tabStorage = nullptr;
  QWidget* tabGrant = nullptr;
  QWidget* tabCross = nullptr;
  TqoStrEdit* txtComment = nullptr;
  TqoStringGrid* grdColumn = nullptr;  // "項目名", "型", "長さ", "コメント"
  TqoDataPage* fraDataPage = nullptr;
  TfraStorage* fraStorage = nullptr;
  TfraGrant* fraGrant = nullptr;
  TfraCross* fraCross = nullptr;
  TFDQuery* qryMView = nullptr;
  TFDQuery* qryComment = nullptr;
  TFDQuery* qryColumn = nullptr;

  // ---- Fields ----
  QString CopySchema;
  QString CopyView;

  // ---- Operations ----
  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  void InitQueries();
  void GetSourceCreate(QStringList& Lines);
  QString GetSourceDrop() const;
  void SourceSkeleton(bool Schema);
  void actSendCommandExecute();

  void SetReportList();
  void ReportClick(QAction* Sender);
  void WriteExcelFile(const QString& RepName, const QString& FileName);
  void WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet);

 protected:
  void actDeleteExecute() override;
  void actPrintExecute() override;
  void actSaveExecute() override;
  void pagObjectChange() override;
  bool FormCloseQuery() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  explicit TfrmMView(TfrmObject* AOwner);
  static std::unique_ptr<TfrmMView> CreateHidden(TfrmObject* AOwner, const QString& Schema,
                                                 const QString& ObjectName);
  void CreateDefinePage();
  void ReadColumns();
  QStringList ScriptLines();
  // What a drop takes with it and the re-creation must make again: index scripts and grants.
  QStringList ReplayAfterRecreate();
  TObjReportData ReportData();

  QList<QAction*> FReportItems;
  QString FSavedSchema;
  QString FSavedName;
};
