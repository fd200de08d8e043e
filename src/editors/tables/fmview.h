#pragma once

// The editor window of one materialized view (object-type code 61): its comment, its columns with
// their comments, the CREATE text, its rows (read only) under the condition panel, its storage
// parameters and tablespace, its privileges and its dependencies, and the REFRESH command.
// Comments and storage change in place; the source page of an existing materialized view drops
// it and creates it from the typed text, with its indexes and privileges made again. The
// statements run in one transaction without the execution window. Without a window the editor
// writes the script and the Excel reports.

#include "editors/tables/qoviewform.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QIODevice;
class TfraStorage;

// The catalog statements of the materialized-view editor.
QString MViewDefinitionSQL();
QString MViewCommentSQL();
QString MViewColumnSQL();

class TfrmMView : public TqoViewForm, public TViewEditorEntries<TfrmMView> {
  Q_OBJECT
  friend class TViewEditorEntries<TfrmMView>;

 public:
  static const TEditorValues Values;

  // The class-level Create, GetExcelFile and GetExcelSheet come from TViewEditorEntries.

  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName);

  // ---- Components ----
  QAction* actSendCommand = nullptr;  // "最新(&A)": REFRESH MATERIALIZED VIEW
  QWidget* tabStorage = nullptr;
  TfraStorage* fraStorage = nullptr;
  TFDQuery* qryMView = nullptr;

  // ---- Operations ----
  void Compile(QObject* Sender) override;
  void UpdateActions() override;

  void InitQueries() override;
  void GetSourceCreate(QStringList& Lines) override;
  QString GetSourceDrop() const;
  void actSendCommandExecute();

 protected:
  void actDeleteExecute() override;
  void actPrintExecute() override;
  void PrepareKind() override;
  void ShowKindDefine() override;
  QAction* KindAction() const override { return actSendCommand; }
  QStringList SkeletonLines(const QString& Schema, const QString& Name) const override;

 private:
  explicit TfrmMView(TfrmObject* AOwner);
  void CreateDefinePage();
  // What a drop takes with it and the re-creation must make again: index scripts and grants.
  QStringList ReplayAfterRecreate();
};
