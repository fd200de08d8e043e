#pragma once

// The editor window of one sequence (object-type code 58): the definition as edit fields, a
// change turned into ALTER SEQUENCE, or into DROP and CREATE SEQUENCE when the last number or
// the source text changed, run through the DDL preview and execution windows in a transaction;
// afterwards the last number is restored with setval. It also advances the sequence by one
// step and shows its current value.

#include "editors/objects/qoprogform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QLabel;
class QPushButton;
class QToolButton;
class TFDQuery;
class TfraCross;
class TfraGrant;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoNumEdit;

// ---- Texts of the sequence editor ----

// The statement that reads last number, minimum, maximum, increment, cycle and cache size of
// one sequence: from the sequence relation below 10, from pg_sequences from 10 on (the start
// value standing for the last number of a sequence not used yet, as the relation gives it).
QString SequenceDefinitionSQL(int ServerVersion, const QString& Schema, const QString& Name,
                              bool UseLowerName);
// The owning column of the sequence (:SCHEMA, :SCHEMA2 quoted, :SEQNAME "schema.name").
QString SequenceOwnerSQL();
QString SequenceTableListSQL();
QString SequenceColumnListSQL();
// The NO MAXVALUE and NO MINVALUE boxes of a definition as read: the bounds a sequence gets
// without them, for the sign of the increment (a 32-bit number, 0 when it is none).
bool SequenceNoMaxValue(const QString& Increment, const QString& Maximum);
bool SequenceNoMinValue(const QString& Increment, const QString& Minimum);

class TfrmSeq : public TqoProgramForm {
  Q_OBJECT

 public:
  // Opens the editor of a sequence of AOwner's connection; an empty ObjectName opens a new one.
  // A window of the same caption comes to the front instead (silent abort).
  static TfrmSeq* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                         TOpenMode OpenMode);
  // Appends the sequence's CREATE text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream);

  ~TfrmSeq() override;

  // ---- Components ----
  QToolButton* btnCompile = nullptr;
  QToolButton* btnDelete = nullptr;
  QToolButton* btnRollback = nullptr;
  QToolButton* btnExit = nullptr;
  QAction* actInc = nullptr;
  QWidget* tabDefine = nullptr;
  QWidget* tabGrant = nullptr;
  QWidget* tabCross = nullptr;
  QLabel* lblCurrent = nullptr;
  QLabel* pnlCurrent = nullptr;
  QPushButton* btnInc = nullptr;
  QLabel* lblLastNo = nullptr;
  TqoNumEdit* txtLastNo = nullptr;
  QLabel* lblMin = nullptr;
  TqoNumEdit* txtMin = nullptr;
  TqoCheckBox* chkNoMin = nullptr;
  QLabel* lblMax = nullptr;
  TqoNumEdit* txtMax = nullptr;
  TqoCheckBox* chkNomax = nullptr;
  QLabel* lblInc = nullptr;
  TqoNumEdit* txtInc = nullptr;
  TqoCheckBox* chkCycle = nullptr;
  QLabel* lblCache = nullptr;
  TqoNumEdit* txtCache = nullptr;
  QLabel* lblOwned = nullptr;
  TqoComboBox* cmbTable = nullptr;
  TqoComboBox* cmbColumn = nullptr;
  TqoCheckBox* chkOwned = nullptr;
  TfraGrant* fraGrant = nullptr;
  TfraCross* fraCross = nullptr;
  TFDQuery* qrySeq = nullptr;
  TFDQuery* qryTable = nullptr;
  TFDQuery* qryColumn = nullptr;
  TFDQuery* qrySeqInfo = nullptr;

  // This window has called nextval or setval on the sequence: its current value can be read.
  bool g_blnNextVal = false;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  // The DDL texts of the definition page.
  void GetSourceCreate(QStringList& Lines) const;
  void GetSourceAlter(QStringList& Lines) const;
  void GetSourceDrop(QStringList& Lines) const;
  // New, script output, the source page, or a changed last number: the sequence is dropped
  // and created anew.
  bool NeedsRecreate() const;

  void actDeleteExecute();
  void actIncExecute();
  void cmbTableDropDown();
  void cmbColumnDropDown();
  void chkNoMinClick();
  void chkNomaxClick();
  void chkOwnedClick();

 protected:
  void FormShow() override;

 private:
  explicit TfrmSeq(TfrmObject* AOwner);
  void CreateComponents();
  QWidget* CreateDefinePage();
  QString QualifiedName() const;
  void ReadDefinition();
  void ReadOwner();
  void EnableBounds();
  void SaveControls();
  // The column list of the table shown, replacing the items.
  void FillColumns();
  void cmbTableChange();
  void cmbSchemaChange();

  bool FLoading = false;
};
