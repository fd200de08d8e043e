#pragma once

// The editor window of one table constraint (object-type code 66): PRIMARY KEY, UNIQUE, FOREIGN
// KEY, CHECK or EXCLUDE. A new constraint is added with ALTER TABLE ... ADD CONSTRAINT; an
// existing one is dropped and added again in one transaction. Without a window it writes the
// whole ADD CONSTRAINT statement for script output, and the index storage clause of a primary
// or unique key for the CREATE TABLE text of the table editor.

#include "editors/tables/fconst_text.h"
#include "editors/tables/qotableform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QStackedWidget;
class QToolButton;
class TRadioGroup;
class TfraStorage;
class TqoListBox;
class TqoStringGrid;

// The catalog statements of the constraint editor.
QString ConstraintTableColumnsSQL();
QString ConstraintIndexColumnsSQL();
QString ConstraintIndexColumnTextSQL();
QString ConstraintReferencedIndexSQL();
QString ConstraintAccessMethodSQL(int ServerVersion);
QString ConstraintOperatorClassSQL();
QString ConstraintOperatorSQL();

class TfrmConst : public TqoTableForm {
  Q_OBJECT

 public:
  static const TEditorValues Values;

  // The constraint types, as the items of the type box.
  enum TConstType { ctPrimary, ctUnique, ctForeign, ctCheck, ctExclude };

  // Opens the editor of the constraint ObjectName of Schema.TableName on AOwner's connection; an
  // empty ObjectName opens a new constraint on TableName. A window of the same caption comes to
  // the front instead (silent abort).
  static TfrmConst* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           const QString& TableName);
  // Appends the constraint's ADD CONSTRAINT statement to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& p_strTblNm);
  // Appends to S the index storage clause lines of a primary or unique key of the table
  // TblName, each indented by eight blanks, in the source mode of the table editor AOwner;
  // nothing for the other types. Ends with a silent abort.
  static void GetStorageScript(TqoForm* AOwner, const QString& Schema, const QString& ObjectName,
                               const QString& TblName, QStringList& S);

  // ---- Components ----
  QWidget* tabDefine = nullptr;
  QWidget* tabStorage = nullptr;
  QWidget* pnlType = nullptr;
  TqoComboBox* cmbConstType = nullptr;
  QStackedWidget* pagType = nullptr;
  QWidget* tabPrimary = nullptr;
  QWidget* tabUnique = nullptr;
  QWidget* tabForeign = nullptr;
  QWidget* tabCheck = nullptr;
  QWidget* tabExclude = nullptr;
  // The column picker of the primary and unique keys, moved onto the page shown.
  QWidget* pnlIndex = nullptr;
  TqoListBox* lstTabCol = nullptr;  // "テーブルの列"
  TqoListBox* lstIdxCol = nullptr;  // "インデックスの列", in key order
  QToolButton* btnAddAll = nullptr;
  QToolButton* btnAdd = nullptr;
  QToolButton* btnDel = nullptr;
  QToolButton* btnDelAll = nullptr;
  TqoMemo* txtCheck = nullptr;
  TqoComboBox* cmbRefSchema = nullptr;  // "スキーマ"
  TqoComboBox* cmbRefTable = nullptr;   // "テーブル"
  TqoComboBox* cmbRefIndex = nullptr;   // "インデックス"
  TRadioGroup* rdoDeleteAction = nullptr;
  TRadioGroup* rdoUpdateAction = nullptr;
  TqoStringGrid* grdForeign = nullptr;  // 0 referenced column, 1 column of this table
  QWidget* pnlAccessMethod = nullptr;
  TqoComboBox* cmbAccessMethod = nullptr;
  TqoStringGrid* grdExclude = nullptr;  // column, order, NULL order, operator class, operator
  QToolButton* btnAddRow = nullptr;
  QToolButton* btnDelRow = nullptr;
  TfraStorage* fraStorage = nullptr;
  TFDQuery* qryTabCol = nullptr;
  TFDQuery* qryIdxCol = nullptr;
  TFDQuery* qryIdxCol2 = nullptr;

  // The table name given to the constructor; an empty table box gets it before a load.
  QString FTableName;
  // The constraint as last read from the catalogs: what the controls do not show (included
  // columns, DEFERRABLE, MATCH FULL, NOT VALID, a predicate, storage parameters, the comment)
  // goes from here into the texts.
  TConstraintFacts FFacts;
  bool FFactsRead = false;
  // The facts the window shows: the loaded facts with the controls' values.
  TConstraintFacts ShownFacts() const;

  TConstType ConstType() const;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;

  void GetSourceCreate(QStringList& Source);
  void GetSourceDrop(QStringList& Source) const;
  void LoadTableColumns();
  void LoadIndexColumns();

  // ---- Handlers ----
  void cmbConstTypeChange();
  void cmbTableDropDown();
  void cmbTableExit();
  void btnAddAllClick();
  void btnAddClick();
  void btnDelClick();
  void btnDelAllClick();
  void cmbRefTableDropDown();
  void cmbRefIndexDropDown();
  // Leaving or choosing in a reference box: the grid gets the columns of the referenced index.
  void RefBoxExit();
  void cmbAccessMethodDropDown();
  void cmbAccessMethodChange();
  void btnAddRowClick();
  void btnDelRowClick();

 protected:
  void actDeleteExecute() override;
  QWidget* FirstFocusControl() const override;
  TqoMemo* CodeAssistMemo() const override { return nullptr; }

 private:
  explicit TfrmConst(TfrmObject* AOwner);
  void CreateDefinePage();
  void CreateKeyPicker();
  void CreateForeignPage();
  void CreateExcludePage();
  void InitQueries();
  void ReadConstraint();
  // A refusal that brings the definition page to the front.
  [[noreturn]] void RefuseOnDefine(const QString& Text, QWidget* Focus);
  bool ExcludeDetailsOff() const;
  void ExcludePickList(int ACol, int ARow, QStringList& Items);
  QStringList TableColumns() const;

  // The schema and table the table column list was last loaded for.
  QString FColumnsTable;
};
