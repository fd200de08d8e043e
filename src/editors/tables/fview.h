#pragma once

// The editor window of one view (object-type code 47): its comment, the options security_barrier
// and check_option, its columns with their comments, the CREATE text, its rows under the
// condition panel, the plan of that query, its privileges and its dependencies. Comments and
// options change in place; the source page sends its CREATE OR REPLACE VIEW text as typed. The
// transaction of a change is committed only once the execution window has been closed. Without a
// window the editor writes the view's script and its Excel reports.

#include "editors/tables/qotableform.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QIODevice;
class QPushButton;
class QSplitter;
class TExcelWorksheet;
class TfraCross;
class TfraExplan;
class TfraGrant;
class TqoDataPage;
class TqoStringGrid;
struct TObjReportData;

// The catalog statements of the view editor.
QString ViewDefinitionSQL();
QString ViewCommentSQL();
QString ViewOptionsSQL();
QString ViewColumnSQL();

class TfrmView : public TqoTableForm {
  Q_OBJECT

 public:
  static const TEditorValues Values;

  struct TViewOptions {
    bool bEnable = false;  // the server has view options (9.4 on)
    bool bUseSecurityBarrier = false;
    bool bUseCheckOption = false;
  };

  // Opens the editor of Schema.ObjectName on AOwner's connection (a new view when ObjectName is
  // empty); DefTopRecord above 0 presets the row limit of the data page. A window of the same
  // caption comes to the front instead (silent abort).
  static TfrmView* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          TOpenMode OpenMode, int DefTopRecord);
  // Appends the view's CREATE text to Stream, under NewSchema.NewObjectName when both are given,
  // and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName);
  static void GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                           const QString& ObjectName, const QString& Path);
  static void GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                            const QString& ObjectName, const QVariant& Sheet);

  // ---- Components ----
  QAction* actDataGenerate = nullptr;  // "生成(&W)"
  QWidget* tabDefine = nullptr;
  QWidget* tabExplan = nullptr;
  QWidget* tabGrant = nullptr;
  QWidget* tabCross = nullptr;
  QWidget* pnlFieldTop = nullptr;
  TqoStrEdit* txtComment = nullptr;
  QPushButton* btnOptionOpener = nullptr;  // "▼オプション" / "▲オプション"
  QWidget* pnlOptions = nullptr;
  TqoComboBox* cmbSecurityBarrier = nullptr;
  TqoComboBox* cmbCheckOption = nullptr;
  TqoStringGrid* grdColumn = nullptr;  // "項目名", "型", "長さ", "コメント"
  TqoDataPage* fraDataPage = nullptr;
  QSplitter* splExplan = nullptr;
  TfraExplan* fraExplan = nullptr;
  TfraGrant* fraGrant = nullptr;
  TfraCross* fraCross = nullptr;
  TFDQuery* qryView = nullptr;
  TFDQuery* qryComment = nullptr;
  TFDQuery* qryColumn = nullptr;
  TFDQuery* qryOptions = nullptr;

  // ---- Fields ----
  QString CopySchema;  // the script names the view so
  QString CopyView;
  TViewOptions L_bViewOptions;
  // The stored options ("name=value") in their stored order, as last read.
  QStringList FOtherOptions;

  // ---- Operations ----
  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  void InitQueries();
  void ReadViewOptions(const QString& Text);
  // The script form (script output and the source page) or the changes of the definition page.
  void GetSourceCreate(QStringList& Lines);
  // Leaving the schema or the name: a skeleton into an empty source, else the name in it patched.
  void SourceSkeleton(bool Schema);
  void btnOptionOpenerClick();
  void actDataGenerateExecute();

  // Reports.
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
  explicit TfrmView(TfrmObject* AOwner);
  static std::unique_ptr<TfrmView> CreateHidden(TfrmObject* AOwner, const QString& Schema,
                                                const QString& ObjectName);
  void CreateDefinePage();
  void ReadColumns();
  QStringList ScriptLines();
  TObjReportData ReportData();

  QList<QAction*> FReportItems;
  // The schema and name as they were when the user entered their fields.
  QString FSavedSchema;
  QString FSavedName;
};
