#pragma once

// The frame of the view and materialized-view editors. Both show a comment and the columns of
// the query with their comments on the definition page, the CREATE text on the source page, the
// rows under the condition panel on the data page, a page of the kind's own (the plan of the
// query, or the storage), the privileges and the dependencies. What they do alike lives here:
// the pages and frames, opening by open mode, loading the comment and the columns, the source
// skeleton of a new object, print, file output and the Excel reports (also without a window),
// and the windowless script. A kind adds its own page and controls, its catalog reads beyond
// the comment and the columns, its DDL text, its compile and its delete.

#include "editors/tables/fview_text.h"
#include "editors/tables/qotableform.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;
class QVBoxLayout;
class QHBoxLayout;
class TExcelWorksheet;
class TfraCross;
class TfraGrant;
class TqoDataPage;
class TqoStringGrid;
namespace tables {
struct TObjReportData;
}
using tables::TObjReportData;

class TqoViewForm : public TqoTableForm {
  Q_OBJECT

 public:
  // ---- Components ----
  QWidget* tabDefine = nullptr;
  QWidget* tabGrant = nullptr;
  QWidget* tabCross = nullptr;
  TqoStrEdit* txtComment = nullptr;
  TqoStringGrid* grdColumn = nullptr;  // "項目名", "型", "長さ", "コメント"
  TqoDataPage* fraDataPage = nullptr;
  TfraGrant* fraGrant = nullptr;
  TfraCross* fraCross = nullptr;
  TFDQuery* qryComment = nullptr;
  TFDQuery* qryColumn = nullptr;

  // ---- Fields ----
  QString CopySchema;  // the script names the object so
  QString CopyView;

  // ---- Operations ----
  void ChangedIsNew() override;
  // Loads the columns, the comment and the kind's own facts (an existing object), saves the
  // baselines, the CREATE text into the source page when it is shown, and the privileges or
  // dependencies when their page is shown.
  void ShowDefine() override;
  virtual void InitQueries() = 0;
  // The script form (script output and the source page) or the changes of the definition page.
  virtual void GetSourceCreate(QStringList& Lines) = 0;
  // Leaving the schema or the name of a new object: a skeleton into an empty source, else the
  // name in it patched.
  void SourceSkeleton(bool Schema);

  // Reports.
  void SetReportList();
  void ReportClick(QAction* Sender);
  void WriteExcelFile(const QString& RepName, const QString& FileName);
  void WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet);

 protected:
  TqoViewForm(TfrmObject* AOwner, const TEditorValues& Values);

  // The pages in their order: "定義情報", "ソース", "データ", the kind's own page (made here
  // and returned), "権限" and "相関", with the data, privilege and dependency frames on theirs.
  QWidget* CreateViewPages(const char* KindPage, const QString& KindCaption);
  // "コメント" and txtComment on Parent, a change of it marks the window modified.
  QHBoxLayout* CreateCommentRow(QWidget* Parent);
  // The column grid below the rest of the definition page.
  void AddColumnGrid(QVBoxLayout* Page);
  // A catalog query of the definition, closed after every load.
  TFDQuery* NewDefineQuery(const char* Name);

  // The steps of the class-level Create after the construction: the kind's own settings
  // (PrepareKind), the names, the data page, the first page by OpenMode, new or existing, the
  // first load and the report items, then the window is shown.
  void Open(const QString& Schema, const QString& ObjectName, TOpenMode OpenMode, int DefTopRecord);
  virtual void PrepareKind() {}
  // The report RepName of Schema.ObjectName written without a window, as a workbook in the
  // folder Path or into Sheet; both end with a silent abort.
  [[noreturn]] void WriteHiddenReportFile(const QString& RepName, const QString& Schema,
                                          const QString& ObjectName, const QString& Path);
  [[noreturn]] void WriteHiddenReportSheet(const QString& RepName, const QString& Schema,
                                           const QString& ObjectName, const QVariant& Sheet);
  // The class-level script: the object's CREATE text from its facts (read once for a script of
  // many objects), under NewSchema.NewObjectName when both are given; ends with a silent abort.
  [[noreturn]] static void WriteViewScript(TfrmObject* AOwner, bool Materialized,
                                           bool OptionsEnabled, const QString& Schema,
                                           const QString& ObjectName, QIODevice& Stream,
                                           const QString& NewSchema, const QString& NewObjectName);

  // The kind's facts of an existing object beyond the comment and the columns, and the
  // baselines of the kind's own controls (new objects too).
  virtual void ShowKindDefine() = 0;
  // The command of the kind's own that stays in the menus beside the report items.
  virtual QAction* KindAction() const = 0;
  // The two lines a new object's empty source receives.
  virtual QStringList SkeletonLines(const QString& Schema, const QString& Name) const = 0;

  // Query opened with the schema and name texts as its parameters.
  void OpenForObject(TFDQuery* Query);
  // The object's name qualified as the DDL writes it.
  QString QualifiedName() const;
  // The rows of the column grid, and those whose comment the user changed.
  std::vector<TViewColumnFacts> GridColumns() const;
  std::vector<TViewColumnFacts> ChangedColumnComments() const;
  // The script form, whatever page is shown (print, file and report).
  QStringList ScriptLines();

  void actPrintExecute() override;
  void actSaveExecute() override;
  // The data page shows the rows after the load.
  void pagObjectChange() override;
  bool FormCloseQuery() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ReadColumns();
  void LoadHidden(const QString& Schema, const QString& ObjectName);
  TObjReportData ReportData();

  QWidget* FKindPage = nullptr;
  QList<TFDQuery*> FDefineQueries;
  QList<QAction*> FReportItems;
  // The schema and name as they were when the user entered their fields.
  QString FSavedSchema;
  QString FSavedName;
};

namespace tables {

// The class-level entries of a view editor kind TForm (derived from TqoViewForm, befriending
// this class for its private constructor).
template <class TForm>
class TViewEditorEntries {
 public:
  // Opens the editor of Schema.ObjectName on AOwner's connection (a new object when ObjectName
  // is empty); DefTopRecord above 0 presets the row limit of the data page. A window of the same
  // caption comes to the front instead (silent abort).
  static TForm* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                       TOpenMode OpenMode, int DefTopRecord) {
    AbortIfWindowOpen<TForm>(
        TqoTableForm::ObjectCaption(AOwner, TForm::Values, Schema, QString(), ObjectName));
    std::unique_ptr<TForm> form(new TForm(AOwner));
    form->Open(Schema, ObjectName, OpenMode, DefTopRecord);
    return form.release();
  }
  // The report RepName of Schema.ObjectName without a window, as a workbook in the folder Path
  // or into Sheet; both end with a silent abort.
  static void GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                           const QString& ObjectName, const QString& Path) {
    std::unique_ptr<TForm> form(new TForm(AOwner));
    form->WriteHiddenReportFile(RepName, Schema, ObjectName, Path);
  }
  static void GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                            const QString& ObjectName, const QVariant& Sheet) {
    std::unique_ptr<TForm> form(new TForm(AOwner));
    form->WriteHiddenReportSheet(RepName, Schema, ObjectName, Sheet);
  }
};

}  // namespace tables
using tables::TViewEditorEntries;
