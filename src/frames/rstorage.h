#pragma once

// The storage page of the table, index, materialized-view and constraint editors: the storage
// kind of a table (standard, with parent tables, temporary), write-ahead logging, the
// tablespace, the per-relation autovacuum options of the relation and of its TOAST table, the ON
// COMMIT behaviour of a new temporary table and the parent tables. It reads the current values
// from the catalogs and writes the storage clauses of the host's CREATE statement and the ALTER
// statements of a change as DDL lines; it runs nothing but catalog queries itself.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TRadioGroup;
class TqoCheckBox;
class TqoComboBox;
class TqoForm;
class TqoNumEdit;
class TqoStringGrid;
class TqoRadioButton;

enum TStorageType { ptNormal, ptPartition, ptTemp };

namespace frames {

// The per-relation autovacuum options after autovacuum_enabled, in the order of the page: the
// option name (also the column of the option query, "toast_" before it for the TOAST table) and
// its label.
struct TVacuumOption {
  const char* Name;
  const char* Label;
};

}  // namespace frames
using frames::TVacuumOption;
extern const std::array<TVacuumOption, 9> VacuumOptions;

// The option query: the ten options of the relation, then those of its TOAST table, from the
// reloptions of the relation :TBLNAME in the schema :SCHEMA. Materialized views exist from 9.3.
QString StorageVacuumSQL(int ServerVersion);
// The direct parents of the table :TBLNAME in the schema :SCHEMA with their ordinal by name.
QString StoragePartitionSQL();
// The persistence of the relation :TBLNAME in the schema :SCHEMA, its relation kind, and
// whether it is a partition of a partitioned table.
QString StoragePersistenceSQL();
// A stored autovacuum_enabled value that means on, in any of the spellings the server accepts.
bool StorageBoolIsTrue(const QString& Value);
// A name as typed into the parent list, written with its schema: each dotted part quoted as
// needed, a part already in double quotes taken as it stands.
QString QuoteQualifiedName(const QString& Name);

// A control's own visible and enabled settings, whatever its parents' are (a page that is not
// shown keeps the settings of its controls).
bool StorageShown(const QWidget* Control);
bool StorageEnabled(const QWidget* Control);

class TfraStorage : public QWidget {
  Q_OBJECT

 public:
  // AOwner is the editor that embeds the page (an object window): its kind, new-object flag,
  // source mode and connection decide what the page offers and writes.
  explicit TfraStorage(QWidget* AOwner);

  // ---- Components the hosts touch ----
  QLabel* lblStorageType = nullptr;
  TqoComboBox* cmbStorageType = nullptr;  // "標準", "継承", "一時表"
  TqoCheckBox* chkLog = nullptr;          // written to the write-ahead log
  QLabel* lblTBS = nullptr;
  TqoComboBox* cmbTBS = nullptr;  // the tablespace; its list is filled when it drops down
  QStackedWidget* pagStorage = nullptr;
  QWidget* tabDefault = nullptr;
  QWidget* tabTemporary = nullptr;
  QWidget* tabPartition = nullptr;
  TqoCheckBox* chkAutoVacuum = nullptr;  // per-relation autovacuum options in force
  QGroupBox* grpAutoVacuum = nullptr;
  TRadioGroup* rdoVacuumTarget = nullptr;  // "テーブル", "トーストテーブル"
  TqoCheckBox* chkEnabled = nullptr;
  TqoCheckBox* chkToastEnabled = nullptr;
  // The option edits of the table and of the TOAST table, in the order of VacuumOptions.
  TqoNumEdit* txtVacuumThreshold = nullptr;
  TqoNumEdit* txtAnalyzeThreshold = nullptr;
  TqoNumEdit* txtVacuumFactor = nullptr;
  TqoNumEdit* txtAnalyzeFactor = nullptr;
  TqoNumEdit* txtVaccumDelay = nullptr;
  TqoNumEdit* txtVacuumLimit = nullptr;
  TqoNumEdit* txtFreezeMin = nullptr;
  TqoNumEdit* txtFreezeMax = nullptr;
  TqoNumEdit* txtFreezeTable = nullptr;
  TqoNumEdit* txtToastVacuumThreshold = nullptr;
  TqoNumEdit* txtToastAnalyzeThreshold = nullptr;
  TqoNumEdit* txtToastVacuumFactor = nullptr;
  TqoNumEdit* txtToastAnalyzeFactor = nullptr;
  TqoNumEdit* txtToastVaccumDelay = nullptr;
  TqoNumEdit* txtToastVacuumLimit = nullptr;
  TqoNumEdit* txtToastFreezeMin = nullptr;
  TqoNumEdit* txtToastFreezeMax = nullptr;
  TqoNumEdit* txtToastFreezeTable = nullptr;
  std::array<QLabel*, 9> lblOptions{};
  QGroupBox* grpOnCommit = nullptr;
  TqoRadioButton* rdoTransaction = nullptr;  // ON COMMIT DELETE ROWS
  TqoRadioButton* rdoSession = nullptr;      // ON COMMIT PRESERVE ROWS
  QToolBar* tolPartition = nullptr;
  // Title row 0 "親テーブル名"; data rows from 1, each with a marker (PartitionMarker): the
  // parent's ordinal for a loaded row, 0 for a row the user added.
  TqoStringGrid* grdPartition = nullptr;
  QToolButton* btnPartIns = nullptr;
  QToolButton* btnPartDel = nullptr;
  TFDQuery* qryPartition = nullptr;
  TFDQuery* qryVacuum = nullptr;
  TFDQuery* qryStorage = nullptr;

  // The object's name, bound to the catalog queries.
  QString TableName;
  // The first full Init has run.
  bool IsInit = false;

  // ---- Operations ----
  // Binds the page to the object; the first time (every time for a table) also the kinds
  // offered and the catalog queries.
  void Init(const QString& Schema, const QString& ObjectName);
  // Loads persistence, autovacuum options and parent tables and selects the storage kind.
  void ShowDefine();
  // The shown values become the baseline of every change test.
  void Save();
  // Validation before a compile; there is nothing to check.
  void Check() {}
  // The index editor's schema or table changed; nothing depends on it here.
  void ShowLocalPartInit() {}
  // A change that only a new object can apply: tablespace, ON COMMIT, or before 9.5 logging.
  bool IsCreate() const;
  // A change of the autovacuum options (for ptNormal; the other kinds have none).
  bool IsChanged(TStorageType p_Mode) const;
  // The storage clauses of CREATE: INHERITS, WITH, ON COMMIT, TABLESPACE, one per line.
  void GetSourceCreate(QStringList& Source);
  // "SET LOGGED" or "SET UNLOGGED" as a bare clause of the host's ALTER TABLE.
  void GetSourceAlterN(QStringList& Source);
  // ALTER TABLE ... INHERIT and NO INHERIT statements for the changed parents.
  void GetSourceAlterP(QStringList& Source);
  // ALTER ... SET (...) and RESET (...) statements of the autovacuum options.
  void GetSourceAlterV(QStringList& Source);

  // The marker of a data row of the parent list; 0 for a row never given one.
  int PartitionMarker(int ARow) const;

  // The kind the storage-kind list shows.
  TStorageType GetStorageType() const;

  // ---- Handlers ----
  void cmbStorageTypeChange();
  void chkAutoVacuumClick();
  void rdoVacuumTargetClick();
  void btnPartInsClick();
  void btnPartDelClick();

 private:
  TqoForm* Host() const;
  int HostVersion() const;
  void SetModified();
  bool OuterGate() const;
  bool InnerGate() const;
  bool ToastSelected() const;
  QString QualifiedName() const;
  // The parents as (ordinal, quoted schema "." quoted name).
  QList<QPair<int, QString>> ReadParents();
  void FillTablespaces();
  void FillPickList(int ACol, int ARow, QStringList& Items);
  void SetPartitionMarker(int ARow, int Value);

  QPointer<QWidget> FOwner;
  int FObjType = -1;
  QString FSchema;
  QString FObjectName;
  // The table as last read: a partitioned table has no storage of its own (no autovacuum
  // options, no logging of its own to change) and, like a partition, keeps the parents its
  // partitioning gives it.
  bool FPartitioned = false;
  bool FPartition = false;
  std::array<TqoNumEdit*, 9> FTableEdits{};
  std::array<TqoNumEdit*, 9> FToastEdits{};
};
