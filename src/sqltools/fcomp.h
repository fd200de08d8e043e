#pragma once

// The object comparison: the objects of the chosen kinds in two places (a connection window and
// a schema, or all schemas, each) are listed from the catalogs and paired; each pair is compared
// by the DDL scripts the editors write for it, and each object without a partner is reported as
// present on one side only. Rows open the objects' editors on either side and the list goes to
// a workbook or to the clipboard. The window belongs to the connection window it was opened for.

#include "services/qosub_tooloptions.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoListAppend;
class TqoListItem;
class TqoListView;
namespace workspace {
class TScriptBatch;
class TScriptPreparation;
struct TObjectRow;
}  // namespace workspace

// One object of one side.
struct RecSelInf {
  QString strSchemaNm;
  QString strObjNm;
  QString strObjTyp;  // kind text: "TABLE", "INDEX", ...
  QString strParam;   // argument type names joined by "," (routines and aggregates)
  QString strResult;  // return type name (routines and aggregates)
  int intOID = -1;    // functions, aggregates, procedures and packages; -1 otherwise
  QString strTblNm;   // the table or view of a trigger or rule
};
using ColSelInf = QList<RecSelInf>;

// The schema text that stands for every schema of a side.
extern const QString kCompAllSchemas;  // "(全て)"

// The kinds offered, in the order of the tool bar and of the list statement. A kind counts
// for a side when that side's server has it and the program can script it (Scriptable);
// with nothing pressed that counts, every such kind is listed.
QList<int> CompObjectKinds(const QList<int>& Pressed, int DBVer, bool IsEDB,
                           const std::function<bool(int Kind)>& Scriptable);
// The program can write the script of objects of Kind: the script constructor of its editor is
// registered. Without it a pair could not be told apart, so the kind is not compared.
bool CompKindScriptable(int Kind);
// The list statement of one side over Kinds (type codes), filtered to Schema unless it is
// kCompAllSchemas. Empty for no kinds.
QString CompObjectListSQL(const QList<int>& Kinds, int DBVer, bool IsEDB, const QString& Schema);

// Objects are paired regardless of schema (and scripted without schema names) when both sides
// name a schema and the places differ.
bool IsSchemaFreeComparison(const QString& Conn1, const QString& Schema1, const QString& Conn2,
                            const QString& Schema2);
// The index of Other's object that pairs with X (the last one when several do), -1 for none.
int FindCounterpart(const RecSelInf& X, const ColSelInf& Other, bool SchemaFree);

namespace sqltools {

// Two sides' lists paired as the comparison pairs them: each side-1 object, from the last to the
// first, with its counterpart (FindCounterpart) among the side-2 objects not paired yet. Found
// through an index of side 2's objects by what pairs them, so that the cost grows with the
// objects, not with their square.
struct TCompPairing {
  std::vector<std::pair<int, int>> Pairs;  // side-1 and side-2 index, in the order they pair
  std::vector<int> Only1, Only2;           // the objects without a partner, last first
};
TCompPairing PairObjectLists(const ColSelInf& List1, const ColSelInf& List2, bool SchemaFree);

// The scripts of the objects one connection's side of a comparison compares, as the script
// output writes them: what they are made of is read ahead at once, kind by kind (a few
// statements a kind and schema, however many objects), and each object's script is written from
// those facts by its kind's text builder. An object the read-ahead does not hold is written by its
// editor class's script constructor alone. Either way the server's texts are read under the
// search path the script output reads them under, schema by schema, so that both give one
// object the same text. Options are the script options its scripts are written with (what the
// read-ahead reads depends on them): the comparison's own, which no other window sees.
class TCompScripts {
 public:
  TCompScripts(TfrmObject* Connection, const std::vector<workspace::TObjectRow>& Rows,
               const TScriptOption& Options);
  ~TCompScripts();
  TCompScripts(const TCompScripts&) = delete;
  TCompScripts& operator=(const TCompScripts&) = delete;

  // The script of the object on Row (Kind set), as its editor class writes it; a failure of the
  // script constructor travels on.
  QString Script(const workspace::TObjectRow& Row) const;

 private:
  TfrmObject* connection_;
  TScriptOption options_;
  std::unique_ptr<workspace::TScriptPreparation> prepared_;
  // By schema and kind.
  std::map<std::pair<QString, int>, std::unique_ptr<workspace::TScriptBatch>> batches_;
};

}  // namespace sqltools
// The script with every mention of Schema taken out: the quoted and the plain name, each with
// its following "." first, letters compared without case, only where the name stands as a
// whole identifier.
QString StripSchemaName(const QString& Schema, const QString& Script);
// The script of an object of the kind Kind (its kind text) as its definition: a materialized
// view's script loses the WITH NO DATA of its CREATE statement, which tells only that the view
// has not been loaded, so that a loaded view and one made empty compare by what they are.
QString CompDefinitionScript(const QString& Kind, const QString& Script);

class TfrmComp : public TqoForm {
  Q_OBJECT

 public:
  // A new comparison window for AOwner (several may be open), shown.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmComp(TfrmObject* AOwner);

  // Side 2's connection window; side 1's is OwnerForm.
  TfrmObject* OwnerForm2() const { return FOwnerForm2.data(); }

  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // ---- components ----
  QGroupBox* grpOption = nullptr;
  TqoCheckBox* chkEqurl = nullptr;
  TqoCheckBox* chkNotEqurl = nullptr;
  TqoCheckBox* chkOnly1 = nullptr;
  TqoCheckBox* chkOnly2 = nullptr;
  QGroupBox* grpComp1 = nullptr;
  QComboBox* cmbDBName1 = nullptr;
  TqoComboBox* cmbSchema1 = nullptr;
  QGroupBox* grpComp2 = nullptr;
  QComboBox* cmbDBName2 = nullptr;
  TqoComboBox* cmbSchema2 = nullptr;
  QWidget* pnlNewObj = nullptr;
  QToolButton* btnTable = nullptr;
  QToolButton* btnIndex = nullptr;
  QToolButton* btnView = nullptr;
  QToolButton* btnFunc = nullptr;
  QToolButton* btnType = nullptr;
  QToolButton* btnTrigger = nullptr;
  QToolButton* btnSeq = nullptr;
  QToolButton* btnMView = nullptr;
  QToolButton* btnRule = nullptr;
  QToolButton* btnAgrg = nullptr;
  QToolButton* btnProc = nullptr;
  QToolButton* btnPack = nullptr;
  QToolButton* btnSynonym = nullptr;
  QToolButton* btnDomain = nullptr;
  QToolBar* tolCmd = nullptr;
  QAction* btnExec = nullptr;
  QAction* actOutput = nullptr;
  QMenu* popOutput = nullptr;
  QAction* actExcel = nullptr;
  QAction* actCopy = nullptr;
  QAction* btnExit = nullptr;
  TqoListView* lstComp = nullptr;
  // Says that the last run was stopped before its end, and what its rows are then; hidden
  // otherwise.
  QLabel* lblStopped = nullptr;
  QMenu* popObject = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuOpen1 = nullptr;
  QAction* mnuOpen2 = nullptr;
  TFDQuery* qryObj1 = nullptr;
  TFDQuery* qryObj2 = nullptr;
  TFDQuery* qryArgument = nullptr;

  // ---- behaviour ----
  void cmbDBName1Change();
  void cmbDBName2Change();
  // The input checks, then the comparison.
  void btnExecClick();
  void CompareObjectLists();
  // Open the objects of the selected rows: both sides, side 1 only, side 2 only.
  void mnuOpenClick();
  void mnuOpen1Click();
  void mnuOpen2Click();
  void actExcelExecute();
  void actCopyExecute();

  // The kind buttons with their type codes, in tool-bar order.
  QList<QPair<QToolButton*, int>> KindButtons() const;
  // The codes of the pressed kind buttons.
  QList<int> PressedKinds() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  void CreateKindButtons();
  void CreateOutputActions();
  void UpdateActions();
  void FillSchemaList(TqoComboBox* Schema, TfrmObject* Connection);
  bool SchemaFree() const;
  // One side's objects: the statement on Query over the side's connection, read into a list.
  // False when Esc stopped the reading (the list is then empty).
  bool LoadObjectList(TFDQuery* Query, TfrmObject* Connection, const QString& Schema,
                      ColSelInf& List);
  // Turns the argument type oids of the routines on List (strParam, one a line) into their type
  // names joined by ",", read for the whole list in one statement on the side's connection.
  void GetArgTypeNames(TfrmObject* Connection, ColSelInf& List);
  // The pairs' scripts compared and every row of the result added; false when Esc stopped it.
  bool ComparePairs(const ColSelInf& List1, const ColSelInf& List2,
                    const sqltools::TCompPairing& Pairing, bool SchemaFree, TqoListAppend& Rows);
  void AddRow(TqoListAppend& Rows, const RecSelInf& Object, const QString& Schema,
              const QString& Result, int OID1, int OID2);
  // The window says that the run was stopped before its end.
  void ShowStopped();
  void OpenSelected(bool Side1, bool Side2);

  QPointer<TfrmObject> FOwnerForm2;
  // The places of the run that made the rows: the rows open their objects there, whatever
  // has been chosen since.
  struct TRunPlaces {
    QPointer<TfrmObject> Side1, Side2;
    QString Schema1, Schema2;
    bool SchemaFree = false;
    // The rows the run shows, as the check boxes stood when it started.
    bool Equal = true, Different = true, Only1 = true, Only2 = true;
    // The script options the run writes its scripts with: the user's as the run started, without
    // indexes or rows in a table's script, and without schema names when the comparison is
    // schema-free. The user's options stay as they are.
    TScriptOption Scripts;
  } FRun;
  bool FShown = false;
};
