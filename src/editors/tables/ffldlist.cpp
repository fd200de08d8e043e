/*
 * Runs a modal dialog that splits the columns of one table between two lists, chosen and
 * available, and hands the chosen ones back to the caller. ShowWindow does the whole job: it
 * builds the dialog, runs the column query, sorts each column into a list, waits for the answer
 * and rewrites the caller's list only on acceptance. Buttons, double clicks and keys all end in
 * the four click methods, which share MoveEntries. The two list widgets are the only record of the
 * choice, so their order is the order of the result.
 */
#include "editors/tables/ffldlist.h"

#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kSettings = QStringLiteral("FIELDLIST");
const QSize kDesignedSize(353, 380);

// Moves all entries of From, or its selected ones, to the end of To, in their order.
void MoveEntries(QListWidget* From, QListWidget* To, bool All) {
  // The index advances only past entries that stay, because taking one moves the next into its
  // place. With A, B, C, D and B and D selected: A stays, B goes at 1, C is now at 1 and stays, D
  // goes at 2, and To receives B, D.
  for (int i = 0; i < From->count();) {
    if (!All && !From->item(i)->isSelected()) {
      ++i;
      continue;
    }
    // takeItem leaves the item without an owner and addItem makes To its owner, so nothing is
    // copied or deleted here.
    QListWidgetItem* item = From->takeItem(i);
    To->addItem(item);
    // Selection belongs to the list that holds the item, so it is cleared after the item has
    // joined To; otherwise a later move could take it straight back.
    item->setSelected(false);
  }
}

// Whether the caller's list names Column, plainly or quoted, without regard to letter case.
bool Names(const QStringList& List, const QString& Column) {
  // The caller may hold names as SQL text or as the catalog spells them, so both spellings of the
  // column are compared with each entry.
  const QString quoted = QuoteObjectName(Column);
  for (const QString& entry : List)
    if (entry.compare(Column, Qt::CaseInsensitive) == 0 ||
        entry.compare(quoted, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

}  // namespace

QString TfrmFieldList::FieldSQL(int ServerVersion) {
  // The relation kinds follow the server version: 90603 takes the middle list, with materialized
  // views but no partitioned tables, and 0, used without an owner, takes the shortest. Dropped
  // columns keep their rows in pg_attribute and system columns have numbers below 1, so both are
  // filtered out. ShowWindow fills SCHEMA and TBLNAME by name.
  return QStringLiteral(
             "SELECT A.attname FROM pg_catalog.pg_class C"
             " LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = N.oid"
             " LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid"
             " WHERE A.attisdropped = 'false' AND C.relkind IN ") +
         // Partitioned tables (10 and later) have columns like any other table.
         (ServerVersion >= 100000  ? QStringLiteral("( 'r' , 'v' , 't' , 'f' , 'm' , 'p' )")
          : ServerVersion >= 90300 ? QStringLiteral("( 'r' , 'v' , 't' , 'f' , 'm' )")
                                   : QStringLiteral("( 'r' , 'v' , 't' , 'f' )")) +
         QStringLiteral(
             " AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0"
             " ORDER BY A.attnum");
}

TfrmFieldList::TfrmFieldList(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("frmFieldList"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(kDesignedSize);

  const auto list = [this](const char* name) {
    auto* box = new TqoListBox(this);
    box->setObjectName(QLatin1String(name));
    box->SetMultiSelect(true);
    // The dialog sees the keys of both lists first, which is what lets eventFilter turn Enter and
    // Delete into moves.
    box->installEventFilter(this);
    return box;
  };
  const auto title = [this](const char* name, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
  };
  lblSelect = title("lblSelect", QStringLiteral("表示する項目"));
  lstSelect = list("lstSelect");
  lblAll = title("lblAll", QStringLiteral("選択可能な項目"));
  lstAll = list("lstAll");

  tolInsDel = new QWidget(this);
  tolInsDel->setObjectName(QStringLiteral("tolInsDel"));
  auto* buttons = new QVBoxLayout(tolInsDel);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(2);
  buttons->addStretch(1);
  const auto button = [this, buttons](const char* name, const QString& hint, int image,
                                      void (TfrmFieldList::*handler)()) {
    auto* b = new QToolButton(tolInsDel);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // Without the main window's image list the buttons have no icon and only the tooltip tells
    // them apart.
    if (frmMain && frmMain->imgMain) b->setIcon(frmMain->imgMain->Icon(image));
    buttons->addWidget(b);
    connect(b, &QToolButton::clicked, this, Guarded([this, handler](bool) { (this->*handler)(); }));
    return b;
  };
  btnAddAll = button("btnAddAll", QStringLiteral("全て追加"), 31, &TfrmFieldList::btnAddAllClick);
  btnAdd = button("btnAdd", QStringLiteral("追加"), 32, &TfrmFieldList::btnAddClick);
  btnDel = button("btnDel", QStringLiteral("削除"), 33, &TfrmFieldList::btnDelClick);
  btnDelAll = button("btnDelAll", QStringLiteral("全て削除"), 34, &TfrmFieldList::btnDelAllClick);
  buttons->addStretch(1);
  // A double click runs the same method as the button, so it moves the whole selection of that
  // list.
  connect(lstAll, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { btnAddClick(); }));
  connect(lstSelect, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { btnDelClick(); }));

  btnSelect = new QPushButton(QStringLiteral("選択(&S)"), this);
  btnSelect->setObjectName(QStringLiteral("btnSelect"));
  btnExit = new QPushButton(QStringLiteral("閉じる(&X)"), this);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  // Push buttons in a dialog answer Enter by default. With that off for both, Enter in a list
  // cannot close the dialog.
  btnSelect->setAutoDefault(false);
  btnExit->setAutoDefault(false);
  connect(btnSelect, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

  auto* left = new QVBoxLayout;
  left->setSpacing(1);
  left->addWidget(lblSelect);
  left->addWidget(lstSelect, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(1);
  right->addWidget(lblAll);
  right->addWidget(lstAll, 1);
  auto* lists = new QHBoxLayout;
  lists->setSpacing(4);
  lists->addLayout(left, 1);
  lists->addWidget(tolInsDel);
  lists->addLayout(right, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnSelect);
  bottom->addWidget(btnExit);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->addLayout(lists, 1);
  column->addLayout(bottom);

  qryField = new TFDQuery(this);
  qryField->setObjectName(QStringLiteral("qryField"));
}

bool TfrmFieldList::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (Watched == lstAll && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      RunGuarded([this] { btnAddClick(); });
      // Returning true consumes the key, so neither the list nor the dialog acts on it as well.
      return true;
    }
    if (Watched == lstSelect && key == Qt::Key_Delete) {
      RunGuarded([this] { btnDelClick(); });
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TfrmFieldList::btnAddAllClick() {
  MoveEntries(lstAll, lstSelect, true);
}

void TfrmFieldList::btnAddClick() {
  MoveEntries(lstAll, lstSelect, false);
}

void TfrmFieldList::btnDelClick() {
  // A removed column goes to the end of the available list, not back to its place in the table:
  // removing A when B and C are available gives B, C, A.
  MoveEntries(lstSelect, lstAll, false);
}

void TfrmFieldList::btnDelAllClick() {
  MoveEntries(lstSelect, lstAll, true);
}

void TfrmFieldList::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kSettings), true)) return;
  // A minimised state comes back as the normal one.
  const int state = AppRegistry->GetInteger(QStringLiteral("WindowState"), 0);
  // Only state 2 is restored as such; 0, 1 and any other number take the stored size, or the
  // designed size where none is stored.
  if (state == 2) {
    setWindowState(Qt::WindowMaximized);
  } else {
    resize(AppRegistry->GetInteger(QStringLiteral("Width"), kDesignedSize.width()),
           AppRegistry->GetInteger(QStringLiteral("Height"), kDesignedSize.height()));
  }
  AppRegistry->CloseKey();
}

void TfrmFieldList::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kSettings), true)) return;
  // The state numbers of the settings: 0 normal, 1 minimised, 2 maximised.
  const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
  // The size of a maximised or minimised window is not a size to return to, so the last normal one
  // stays stored: after 600 by 500 and then a maximised close, the settings hold state 2 with 600
  // by 500.
  if (state == 0) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->CloseKey();
}

void TfrmFieldList::ShowWindow(TfrmObject* AOwner, const QString& Schema, const QString& TableName,
                               QStringList& FieldList) {
  std::unique_ptr<TfrmFieldList> form(new TfrmFieldList(AOwner));
  // The settings are kept however the dialog ends.
  struct TSave {
    // Declared after the dialog's owner, this object is destroyed before it, so the window still
    // exists when its size is read. The call is guarded because an exception must not leave a
    // destructor.
    TfrmFieldList* form;
    ~TSave() {
      RunGuarded([this] { form->SaveWindowSettings(); });
    }
  } save{form.get()};

  const auto param = [AOwner](const char* name) {
    // Without an owner each connection value is empty, and the title is built from the schema and
    // table alone.
    return AOwner ? AOwner->dbsMain->Params.Values(QLatin1String(name)) : QString();
  };
  form->setWindowTitle(
      QStringLiteral("項目一覧 - ") +
      FormatWindowCaption(
          MakeRecParam(param("Server"), param("Database"), Schema, param("Port"),
                       param("User_Name"), param("Password"), TableName, QString(), QString()),
          4, false));
  if (frmMain && frmMain->imgMain) form->setWindowIcon(frmMain->imgMain->Icon(12));
  if (AOwner) {
    const QPoint origin = AOwner->mapToGlobal(QPoint(0, 0));
    form->move(origin.x() + form->style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
  }

  form->lstAll->clear();
  form->qryField->SetConnection(AOwner ? AOwner->dbsMain : nullptr);
  // The text has to be set before the parameters are filled, since they are looked up by the names
  // in it.
  form->qryField->SQL.SetText(FieldSQL(AOwner ? AOwner->DBVer : 0));
  form->qryField->ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
  form->qryField->ParamByName(QStringLiteral("TBLNAME")).SetAsString(TableName);
  form->qryField->Open();
  for (; !form->qryField->Eof(); form->qryField->Next()) {
    // Rows come in column order, so both lists start in that order whatever the order in
    // FieldList. An entry of FieldList that matches no column lands in neither list and is gone
    // after acceptance.
    const QString column = form->qryField->Fields()[0]->AsString();
    (Names(FieldList, column) ? form->lstSelect : form->lstAll)->addItem(column);
  }
  form->qryField->Close();
  // Every column chosen already, or none at all: the choice starts from scratch.
  if (form->lstAll->count() == 0) form->btnDelAllClick();

  form->LoadWindowSettings();
  // Cancelling, or accepting an empty choice, returns before FieldList is touched, so a caller
  // never gets an empty list from here.
  if (form->exec() != QDialog::Accepted || form->lstSelect->count() == 0) return;
  // Names come back as the catalog spells them, without quotes, even where the caller passed the
  // quoted form; SQL text built from them needs quoting again.
  FieldList.clear();
  for (int i = 0; i < form->lstSelect->count(); ++i) FieldList << form->lstSelect->item(i)->text();
}
