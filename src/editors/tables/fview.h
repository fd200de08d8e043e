#pragma once

// The editor window of one view (object-type code 47): its comment, the options security_barrier
// and check_option, its columns with their comments, the CREATE text, its rows under the
// condition panel, the plan of that query, its privileges and its dependencies. Comments and
// options change in place; the source page sends its CREATE OR REPLACE VIEW text as typed. The
// transaction of a change is committed only once the execution window has been closed. Without a
// window the editor writes the view's script and its Excel reports.

#include "editors/tables/qoviewform.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QIODevice;
class QPushButton;
class QSplitter;
class TfraExplan;

// The catalog statements of the view editor.
QString ViewDefinitionSQL();
QString ViewCommentSQL();
QString ViewOptionsSQL();
QString ViewColumnSQL();

class TfrmView : public TqoViewForm, public TViewEditorEntries<TfrmView> {
  Q_OBJECT
  friend class TViewEditorEntries<TfrmView>;

 public:
  static const TEditorValues Values;

  struct TViewOptions {
    bool bEnable = false;  // the server has view options (9.4 on)
    bool bUseSecurityBarrier = false;
    bool bUseCheckOption = false;
  };

  // The class-level Create, GetExcelFile and GetExcelSheet come from TViewEditorEntries.

  // Appends the view's CREATE text to Stream, under NewSchema.NewObjectName when both are given,
  // and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName);

  // ---- Components ----
  QAction* actDataGenerate = nullptr;  // "生成(&W)"
  QWidget* tabExplan = nullptr;
  QWidget* pnlFieldTop = nullptr;
  QPushButton* btnOptionOpener = nullptr;  // "▼オプション" / "▲オプション"
  QWidget* pnlOptions = nullptr;
  TqoComboBox* cmbSecurityBarrier = nullptr;
  TqoComboBox* cmbCheckOption = nullptr;
  QSplitter* splExplan = nullptr;
  TfraExplan* fraExplan = nullptr;
  TFDQuery* qryView = nullptr;
  TFDQuery* qryOptions = nullptr;

  // ---- Fields ----
  TViewOptions L_bViewOptions;
  // The stored options ("name=value") in their stored order, as last read.
  QStringList FOtherOptions;

  // ---- Operations ----
  void Compile(QObject* Sender) override;
  void UpdateActions() override;

  void InitQueries() override;
  void ReadViewOptions(const QString& Text);
  void GetSourceCreate(QStringList& Lines) override;
  void btnOptionOpenerClick();
  void actDataGenerateExecute();

 protected:
  void actDeleteExecute() override;
  // The explain page shows the plan of the data page's query, with the condition panel above it.
  void pagObjectChange() override;
  void PrepareKind() override;
  void ShowKindDefine() override;
  QAction* KindAction() const override { return actDataGenerate; }
  QStringList SkeletonLines(const QString& Schema, const QString& Name) const override;

 private:
  explicit TfrmView(TfrmObject* AOwner);
  void CreateDefinePage();
};
