#pragma once

// The editor window of one sequence (object-type code 58): the definition as edit fields, a
// change turned into ALTER SEQUENCE, or into DROP and CREATE SEQUENCE when the last number or
// the source text changed, run through the DDL preview and execution windows in a transaction;
// afterwards the last number is restored with setval. It also advances the sequence by one
// step and shows its current value.

#include "editors/objects/qoprogeditor.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
class QLabel;
class QPushButton;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoNumEdit;

#include "editors/objects/objecttext.h"

// ---- Texts of the sequence editor ----

namespace objects {

// What the DDL of one sequence is built from: as the catalogs hold it, or as the definition page
// shows it. Numbers are texts as read or typed; an empty one is not written.
struct TSequenceFacts {
  QString Schema, Name;
  QString Owner;     // the owning role
  QString DataType;  // the AS type ("smallint", "integer", "bigint"); empty below 10
  QString Start;     // the start value (of a new sequence: its initial value)
  QString Increment, Min, Max, Cache;
  bool NoMin = false, NoMax = false, Cycle = false;
  // The sequence's position as the sequence relation holds it (the definition page's last
  // number): the last number handed out when Called, else the number it hands out next (its
  // start, or where a RESTART or setval(..., false) put it). Known: the position could be read
  // (reading it takes the SELECT privilege on the sequence).
  QString LastValue;
  bool Called = false;
  bool Known = true;
  // OWNED BY: the table (of the sequence's own schema) and column; empty for NONE. Identity:
  // the column is an identity column, whose table makes the sequence itself.
  QString OwnedTable, OwnedColumn;
  bool Identity = false;
  QString Comment;
  // UNLOGGED (PostgreSQL 15): its changes are not written to the log.
  bool Unlogged = false;
};

}  // namespace objects
using objects::TSequenceFacts;

// The CREATE text of a sequence. A window's text is the CREATE statement with its OWNED BY and
// the comment. Script output, which a replay runs in the order of the file, lets the table's
// script own a sequence owned by a column (and create it when it comes first: IF NOT EXISTS),
// writes only a note for an identity sequence, and continues after the last number handed out.
QStringList SequenceCreateText(const TSequenceFacts& Facts, const TObjectTextOptions& Options);
// The changes from Read to Now as one ALTER SEQUENCE, and a new last number through setval, so
// the sequence keeps its type, privileges and the column that owns it.
QStringList SequenceAlterText(const TSequenceFacts& Now, const TSequenceFacts& Read,
                              const TObjectTextOptions& Options);
// The query that continues a sequence after Last (or, not Called, starts it at Last).
QString SequenceSetvalStatement(const QString& Object, const QString& Last, bool Called);
// The number nextval hands out next from the position of Facts (last value, is_called, the
// increment, the bounds and CYCLE); none when the sequence has used up its range, or a value is
// no number.
std::optional<qint64> SequenceNextValue(const TSequenceFacts& Facts);
// The statement of a script that puts a sequence where it stands: RESTART WITH the number it
// hands out next, or, for a sequence that has used up its range, setval in a DO block. Two
// sequences that hand out the same next number get the same statement, whichever of the two
// positions that hand it out each holds.
QString SequenceContinueStatement(const QString& Object, const TSequenceFacts& Facts);

// Reads the facts of the sequences Names of the schemas Schemas (pairwise) in two statements,
// whatever their number, in the order of the names; a sequence that is not found is left out.
QList<TSequenceFacts> ReadSequenceFacts(TfrmObject* Owner, const QStringList& Schemas,
                                        const QStringList& Names);

// The statement that reads schema, name, last value, minimum, maximum, increment, cycle, cache
// size, start value, the AS type (from 10), is_called, the oid and whether the position is still
// to be read from the relation, of the sequences Names of the schemas Schemas: the sequence
// relations below 10 (one SELECT each, joined by UNION ALL); from 10 on the catalog pg_sequence
// with :SCHEMAS and :NAMES as text arrays, where the last value of a sequence that handed out a
// number comes from the server's function and that of one that did not stays to be read from
// the relation itself (SequencePositionSQL).
QString SequenceDefinitionSQL(int ServerVersion, const QStringList& Schemas,
                              const QStringList& Names);
// The oid, last value and is_called of each relation of Relations (quoted schema "." quoted
// name, with its oid), one statement for them all.
QString SequencePositionSQL(const QList<QPair<quint32, QString>>& Relations);
// The owner, the owning column (OWNED BY or identity) and the comment of the sequences in
// :SCHEMAS and :NAMES (text arrays, pairwise).
QString SequenceCatalogSQL();
QString SequenceTableListSQL();
QString SequenceColumnListSQL();
// The NO MAXVALUE and NO MINVALUE boxes of a definition as read: the bounds a sequence gets
// without them, for the sign of the increment (a 32-bit number, 0 when it is none).
bool SequenceNoMaxValue(const QString& Increment, const QString& Maximum);
bool SequenceNoMinValue(const QString& Increment, const QString& Minimum);

class TfrmSeq : public TqoProgramEditor {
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
  QAction* actInc = nullptr;
  QWidget* tabDefine = nullptr;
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
  TFDQuery* qryTable = nullptr;
  TFDQuery* qryColumn = nullptr;

  // This window has called nextval or setval on the sequence: its current value can be read.
  bool g_blnNextVal = false;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  // The facts the definition page shows (in script output: as read).
  TSequenceFacts Facts() const;
  // The DDL texts of the definition page.
  void GetSourceCreate(QStringList& Lines) override;
  void GetSourceAlter(QStringList& Lines) const;
  void GetSourceDrop(QStringList& Lines) const;
  // New, script output or the source page: the sequence is dropped and created anew. A new
  // last number is set, not re-created.
  bool NeedsRecreate() const;

  void actDeleteExecute() override;
  void actIncExecute();
  void cmbTableDropDown();
  void cmbColumnDropDown();
  void chkNoMinClick();
  void chkNomaxClick();
  void chkOwnedClick();

 protected:
  void FormShow() override;
  QWidget* DefaultPage() const override { return tabDefine; }

 private:
  explicit TfrmSeq(TfrmObject* AOwner);
  void CreateComponents();
  QWidget* CreateDefinePage();
  QString QualifiedName() const;
  void ReadDefinition();
  void EnableBounds();
  void SaveControls();
  // The column list of the table shown, replacing the items.
  void FillColumns();
  void cmbTableChange();
  void cmbSchemaChange();

  TSequenceFacts FRead;  // the facts as read (for a new sequence: none)
};
