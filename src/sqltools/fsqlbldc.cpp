// The query builder's join dialog.
#include "sqltools/fsqlbldc.h"

#include "controls/qostdctl.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qohhelp.h"
#include "sqltools/qosqlbld.h"
#include "workspace/fmain.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 51100;

// The "*" entry is left out because a join compares one named column with another. Column is
// matched exactly, including case; if it is not among the columns, findText returns -1 and the box
// starts with nothing selected.
void FillColumns(TqoComboBox* Combo, const TqoSQLBuildTable* Box, const QString& Column) {
  Combo->clear();
  for (const QString& c : Box->Columns())
    if (c != u"*") Combo->addItem(c);
  Combo->setCurrentIndex(Combo->findText(Column, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

}  // namespace

// Runs the dialog modally and copies the widgets' values into the join only after exec returns, so
// cancelling leaves the join as it was. The delete button also ends with Accepted; FConnect is
// null then, which skips the copying while the result stays true.
bool TfrmSQLBldConnect::ShowWindow(TqoSQLBuildConnect* AConnect) {
  TfrmSQLBldConnect dialog(AConnect, frmMain);
  const bool ok = dialog.exec() == QDialog::Accepted;
  TqoSQLBuildConnect* join = dialog.FConnect;
  if (ok && join && join->FromTable()->Owner()->Connects().contains(join)) {
    join->FromColumn = dialog.cmbColumn1->currentText();
    join->ToColumn = dialog.cmbColumn2->currentText();
    // The radio index is cast straight to the enum, so choosing "＜" stores the value 3. A negative
    // index, meaning no choice, becomes 0, the "＝" entry.
    join->ConnectType = TqoSQLBuildConnectType(qMax(0, dialog.rdoConnectType->ItemIndex()));
    // Inner is the starting value and a ticked box replaces it. The toggled handlers keep both
    // boxes from being ticked together, so the order of the two tests does not matter.
    join->JoinType = jtInner;
    if (dialog.chkLeftFull->isChecked()) join->JoinType = jtLeftOuter;
    if (dialog.chkRightFull->isChecked()) join->JoinType = jtRightOuter;
  }
  return ok;
}

// AConnect must not be null, since FillFromConnect reads its tables. The widgets have to exist
// before they are filled, and the size is adjusted after that because the group titles contain the
// table names; centring on the owner needs the final size.
TfrmSQLBldConnect::TfrmSQLBldConnect(TqoSQLBuildConnect* AConnect, QWidget* AOwner)
    : QDialog(AOwner), FConnect(AConnect) {
  setObjectName(QStringLiteral("frmSQLBldConnect"));
  setWindowTitle(QStringLiteral("結合"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  SetHelpContext(this, kHelpContext);
  CreateComponents();
  FillFromConnect();
  adjustSize();
  if (AOwner) move(AOwner->geometry().center() - rect().center());
}

void TfrmSQLBldConnect::CreateComponents() {
  // Builds one side of the dialog. The combo and check box parameters are references to the member
  // pointers, so the call sets those fields as well as returning the box.
  auto group = [this](const char* name, TqoComboBox*& combo, const char* comboName,
                      TqoCheckBox*& check, const char* checkName) {
    auto* box = new QGroupBox(this);
    box->setObjectName(QLatin1String(name));
    combo = new TqoComboBox(box);
    combo->setObjectName(QLatin1String(comboName));
    combo->SetStyle(csDropDownList);
    combo->setMinimumWidth(160);
    check = new TqoCheckBox(QStringLiteral("全行表示"), box);
    check->setObjectName(QLatin1String(checkName));
    // Although hidden, the box carries the outer join from FillFromConnect to ShowWindow, so
    // confirming the dialog does not turn such a join into an inner one.
    check->setVisible(false);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(combo);
    layout->addWidget(check);
    layout->addStretch(1);
    return box;
  };
  grpTable1 = group("grpTable1", cmbColumn1, "cmbColumn1", chkLeftFull, "chkLeftFull");
  grpTable2 = group("grpTable2", cmbColumn2, "cmbColumn2", chkRightFull, "chkRightFull");
  // One outer side at most.
  connect(chkLeftFull, &QCheckBox::toggled, this, [this](bool on) {
    // Clearing the other box fires its toggled signal with false, which its handler ignores, so
    // the two handlers cannot call each other endlessly.
    if (on) chkRightFull->setChecked(false);
  });
  connect(chkRightFull, &QCheckBox::toggled, this, [this](bool on) {
    if (on) chkLeftFull->setChecked(false);
  });

  rdoConnectType = new TRadioGroup(QStringLiteral(" 結合条件 "), this);
  rdoConnectType->setObjectName(QStringLiteral("rdoConnectType"));
  // The order of these items is the numbering of TqoSQLBuildConnectType; moving one changes the
  // meaning of the stored index.
  rdoConnectType->SetItems({QStringLiteral("＝"), QStringLiteral("＞"), QStringLiteral(">="),
                            QStringLiteral("＜"), QStringLiteral("<="), QStringLiteral("!=")});

  auto button = [this](const char* name, const QString& caption, void (TfrmSQLBldConnect::*h)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    // Without this a focused button would take over as the default; now Enter stays with btnOk.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, Guarded([this, h](bool) { (this->*h)(); }));
    return b;
  };
  btnOk = button("btnOk", QStringLiteral("OK"), &TfrmSQLBldConnect::btnOkClick);
  btnOk->setDefault(true);
  btnDelete = button("btnDelete", QStringLiteral("削除"), &TfrmSQLBldConnect::btnDeleteClick);
  btnCancel = button("btnCancel", QStringLiteral("キャンセル"), &TfrmSQLBldConnect::btnCancelClick);
  btnHelp = button("btnHelp", QStringLiteral("ヘルプ"), &TfrmSQLBldConnect::btnHelpClick);

  auto* tables = new QHBoxLayout;
  tables->addWidget(grpTable1);
  tables->addWidget(rdoConnectType);
  tables->addWidget(grpTable2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btnOk, btnDelete, btnCancel, btnHelp}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tables);
  layout->addLayout(buttons);
}

void TfrmSQLBldConnect::FillFromConnect() {
  const TqoSQLBuildTable* from = FConnect->FromTable();
  const TqoSQLBuildTable* to = FConnect->ToTable();
  grpTable1->setTitle(u' ' + from->TableName() + QStringLiteral(" の列選択 "));
  grpTable2->setTitle(u' ' + to->TableName() + QStringLiteral(" の列選択 "));
  FillColumns(cmbColumn1, from, FConnect->FromColumn);
  FillColumns(cmbColumn2, to, FConnect->ToColumn);
  rdoConnectType->SetItemIndex(int(FConnect->ConnectType));
  // A join type other than left or right outer leaves both boxes clear, and OK then stores
  // jtInner.
  chkLeftFull->setChecked(FConnect->JoinType == jtLeftOuter);
  chkRightFull->setChecked(FConnect->JoinType == jtRightOuter);
}

void TfrmSQLBldConnect::btnOkClick() {
  done(QDialog::Accepted);
}

void TfrmSQLBldConnect::btnDeleteClick() {
  // The join is destroyed here, so the pointer the caller gave to ShowWindow is dead afterwards.
  // Clearing FConnect before closing is what tells ShowWindow not to write to it.
  delete FConnect;
  FConnect = nullptr;
  done(QDialog::Accepted);
}

void TfrmSQLBldConnect::btnCancelClick() {
  done(QDialog::Rejected);
}

void TfrmSQLBldConnect::btnHelpClick() {
  HelpContext(kHelpContext);
}
