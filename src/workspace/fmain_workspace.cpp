// The work-space panel of the main window: the user's favourite objects of the open
// connections, filled by dropping rows of a connection window's object list, opened with a
// double click, renamed, deleted, and placed at any edge of the main window.
#include "controls/qocomctrls.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_workspace.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>

#include <functional>
#include <utility>

namespace {

// Sub items of a work-space item, after the title in the caption.
enum { siObjectName, siSchema, siConnect, siOid, siTableName };

// SetWorkSpaceAlign takes the first and last of these as its range limits, so the numbers must
// stay without gaps.
enum { alTop = 1, alBottom = 2, alLeft = 3, alRight = 4 };
// The pop-up offers only vsIcon and vsReport; the two between them are reached only by passing
// their number to SetWorkSpaceStyle.
enum { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };

// Hands the events of one object to a function before the object sees them; the function
// answers true to use an event up.
class TEventHook : public QObject {
 public:
  // The watched object becomes the parent and deletes the hook with itself, which is why the
  // callers keep no pointer to it.
  TEventHook(QObject* watched, std::function<bool(QEvent*)> hook)
      : QObject(watched), hook_(std::move(hook)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // An event whose handling failed has been taken on: it goes no further.
    bool used = true;
    RunGuarded([&] { used = hook_(event); });
    return used;
  }

 private:
  std::function<bool(QEvent*)> hook_;
};

// The work-space items in the icon and list styles.
class TWorkSpaceIconView : public QListView {
 public:
  using QListView::QListView;
  // The state is protected in QAbstractItemView; this opens it to lstWorkSpaceKeyDown.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
};

// The entry an item of the panel stands for (its title aside).
TqoWorkSpace EntryOf(const TqoListItem& Item) {
  // The reverse of what ShowWorkSpace writes into an item. The sub items have to keep the same
  // order in both places and in the enumeration above.
  TqoWorkSpace entry;
  // The image index doubles as the object kind, so changing an item's picture would change what
  // the item stands for.
  entry.ObjectType = Item.ImageIndex();
  entry.Title = Item.Caption();
  entry.ObjectName = Item.SubItem(siObjectName);
  entry.Schema = Item.SubItem(siSchema);
  entry.Connect = Item.SubItem(siConnect);
  bool ok = false;
  const int oid = Item.SubItem(siOid).toInt(&ok);
  // A text that is no number gives -1. An oid above the int range was stored as a negative number
  // and comes back as that same number.
  entry.oid = ok ? oid : -1;
  entry.TableName = Item.SubItem(siTableName);
  return entry;
}

// The pop-up marks the panel's edge and style.
void MarkWorkSpaceMenu(TfrmMain& Main) {
  const struct {
    QAction* action;
    bool marked;
  } marks[] = {{Main.mnuWSAlignTop, Main.WorkSpaceAlign() == alTop},
               {Main.mnuWSAlignBottom, Main.WorkSpaceAlign() == alBottom},
               {Main.mnuWSAlignLeft, Main.WorkSpaceAlign() == alLeft},
               {Main.mnuWSAlignRight, Main.WorkSpaceAlign() == alRight},
               {Main.mnuWSIcon, Main.WorkSpaceStyle() == vsIcon},
               {Main.mnuWSReport, Main.WorkSpaceStyle() == vsReport}};
  for (const auto& mark : marks)
    if (mark.action) mark.action->setChecked(mark.marked);
}

bool IsProgram(int Kind) {
  // The range test relies on the numeric order of the kinds: one added between Procedure and
  // PackageBody would count as a program too.
  return (Kind >= ot::Procedure && Kind <= ot::PackageBody) || Kind == ot::Aggregate;
}

}  // namespace

// ---- Components ----

QWidget* TfrmMain::CreateWorkSpace(QWidget* parent) {
  // The splitter takes over mdiMain_, so the document area must exist before this is called. The
  // caller gets the splitter back to place it in the window.
  splWorkSpace = new QSplitter(Qt::Vertical, parent);
  splWorkSpace->setObjectName(QStringLiteral("splWorkSpace"));
  // The user can then not drag the panel or the document area down to nothing.
  splWorkSpace->setChildrenCollapsible(false);
  splWorkSpace->addWidget(mdiMain_);

  pnlWorkSpace = new QStackedWidget(splWorkSpace);
  pnlWorkSpace->setObjectName(QStringLiteral("pnlWorkSpace"));
  lstWorkSpace = new TqoListView(pnlWorkSpace);
  lstWorkSpace->setObjectName(QStringLiteral("lstWorkSpace"));
  lstWorkSpace->setWhatsThis(QStringLiteral(
      "頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"));
  // The columns follow the caption and the first three sub items. The oid and the table name are
  // sub items without a column, so they travel with the item unseen.
  lstWorkSpace->AddColumn(QStringLiteral("タイトル"), 200);
  lstWorkSpace->AddColumn(QStringLiteral("オブジェクト名"), 160);
  lstWorkSpace->AddColumn(QStringLiteral("スキーマ"), 160);
  lstWorkSpace->AddColumn(QStringLiteral("データベース"), 160);
  lstWorkSpace->SetMultiSelect(true);
  lstWorkSpace->SetSmallImages(imgMain);
  lstWorkSpace->OnEdited = [this](TqoListItem* Item, QString& S) { lstWorkSpaceEdited(Item, S); };

  lvwWorkSpace = new TWorkSpaceIconView(pnlWorkSpace);
  lvwWorkSpace->setObjectName(QStringLiteral("lvwWorkSpace"));
  // The icon view has no items of its own. It shares the model and the selection of lstWorkSpace,
  // so filling, deleting and opening work on lstWorkSpace alone, whichever view is in front. The
  // model must be set first: setModel gives the view a new selection model, which the next line
  // replaces.
  lvwWorkSpace->setModel(lstWorkSpace->model());
  lvwWorkSpace->setSelectionModel(lstWorkSpace->selectionModel());
  lvwWorkSpace->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Editing a title starts the same way in both views.
  lvwWorkSpace->setEditTriggers(lstWorkSpace->editTriggers());
  lvwWorkSpace->setMovement(QListView::Static);
  lvwWorkSpace->setResizeMode(QListView::Adjust);
  lvwWorkSpace->setWrapping(true);
  lvwWorkSpace->setWordWrap(true);
  lvwWorkSpace->setUniformItemSizes(false);
  pnlWorkSpace->addWidget(lvwWorkSpace);
  pnlWorkSpace->addWidget(lstWorkSpace);

  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lstWorkSpace),
                                  static_cast<QAbstractItemView*>(lvwWorkSpace)}) {
    view->setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, which is also where the second hook
    // below listens.
    view->viewport()->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The items are enabled for the present selection just before the menu opens. The position is
    // given relative to the viewport, so it is the viewport that maps it to the screen.
    connect(view, &QWidget::customContextMenuRequested, this,
            Guarded([this, view](const QPoint& pos) {
              popWorkSpacePopup();
              popWorkSpace->popup(view->viewport()->mapToGlobal(pos));
            }));
    connect(view, &QAbstractItemView::doubleClicked, this,
            Guarded([this](const QModelIndex&) { lstWorkSpaceDblClick(); }));
    // Keys reach the view itself and drags its viewport, so each view needs two hooks.
    new TEventHook(view, [this](QEvent* event) {
      return event->type() == QEvent::KeyPress &&
             lstWorkSpaceKeyDown(*static_cast<QKeyEvent*>(event));
    });
    new TEventHook(view->viewport(), [this](QEvent* event) {
      switch (event->type()) {
        // Both event classes derive from QDropEvent, so one cast serves. Answering true keeps the
        // view's own drag handling from overruling the answer given here.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
          auto* drag = static_cast<QDropEvent*>(event);
          if (lstWorkSpaceDragOver(drag->source()))
            drag->acceptProposedAction();
          else
            drag->ignore();
          return true;
        }
        case QEvent::Drop: {
          auto* drop = static_cast<QDropEvent*>(event);
          // The source is tested again at the drop, by the same rule as during the drag, before
          // anything is accepted.
          if (!lstWorkSpaceDragOver(drop->source())) {
            drop->ignore();
            return true;
          }
          drop->acceptProposedAction();
          lstWorkSpaceDragDrop(drop->source());
          return true;
        }
        default:
          return false;
      }
    });
  }

  popWorkSpace = new QMenu(this);
  popWorkSpace->setObjectName(QStringLiteral("popWorkSpace"));
  // Makes one menu item and stores it in the given member of the main window, where the enabling
  // and marking code finds it. The click function is copied into the connection, since it has to
  // outlive this call.
  auto item = [this](QMenu* menu, QAction* TfrmMain::*member, const char* name, const char* caption,
                     std::function<void()> click) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    if (click) connect(action, &QAction::triggered, this, Guarded([click](bool) { click(); }));
    this->*member = action;
    return action;
  };
  item(popWorkSpace, &TfrmMain::mnuWSDefine, "mnuWSDefine", "定義情報を開く(&O)",
       [this] { OpenWorkSpaceItems(false, false, omDefine); });
  item(popWorkSpace, &TfrmMain::mnuWSSource, "mnuWSSource", "ソースを開く(&S)",
       [this] { OpenWorkSpaceItems(false, false, omSource); });
  item(popWorkSpace, &TfrmMain::mnuWSData, "mnuWSData", "データを開く(&T)",
       [this] { OpenWorkSpaceItems(false, false, omData); });
  // The one item that asks for a record count, through the second argument.
  item(popWorkSpace, &TfrmMain::mnuWSDataTop, "mnuWSDataTop", "データを開く(件数指定)(&M)",
       [this] { OpenWorkSpaceItems(false, true, omData); });
  popWorkSpace->addSeparator();
  // When running, the open mode opens nothing; omDefine only fills the place.
  item(popWorkSpace, &TfrmMain::mnuWSExec, "mnuWSExec", "実行(&E)",
       [this] { OpenWorkSpaceItems(true, false, omDefine); });
  popWorkSpace->addSeparator();
  item(popWorkSpace, &TfrmMain::mnuWSRename, "mnuWSRename", "名前の変更(&R)",
       [this] { EditWorkSpaceTitle(); });
  item(popWorkSpace, &TfrmMain::mnuWSDelete, "mnuWSDelete",
       "ワークスペースからオブジェクトを削除する(&D)", [this] { mnuWSDeleteClick(); });
  popWorkSpace->addSeparator();
  mnuWSAlign = popWorkSpace->addMenu(QStringLiteral("表示位置(&A)"));
  mnuWSAlign->setObjectName(QStringLiteral("mnuWSAlign"));
  // An action group is exclusive by default, so one edge at a time carries the mark. The styles
  // below get a group of their own.
  auto* edges = new QActionGroup(this);
  const struct {
    QAction* TfrmMain::*member;
    const char* name;
    const char* caption;
    int align;
  } places[] = {{&TfrmMain::mnuWSAlignTop, "mnuWSAlignTop", "上(&T)", alTop},
                {&TfrmMain::mnuWSAlignBottom, "mnuWSAlignBottom", "下(&B)", alBottom},
                {&TfrmMain::mnuWSAlignLeft, "mnuWSAlignLeft", "左(&L)", alLeft},
                {&TfrmMain::mnuWSAlignRight, "mnuWSAlignRight", "右(&R)", alRight}};
  for (const auto& place : places) {
    // The click function needs its own copy of the number: the table of places is gone when the
    // user clicks.
    const int align = place.align;
    QAction* action = item(mnuWSAlign, place.member, place.name, place.caption,
                           [this, align] { SetWorkSpaceAlign(align); });
    action->setCheckable(true);
    edges->addAction(action);
  }
  popWorkSpace->addSeparator();
  auto* styles = new QActionGroup(this);
  item(popWorkSpace, &TfrmMain::mnuWSIcon, "mnuWSIcon", "アイコン表示(&V)",
       [this] { SetWorkSpaceStyle(vsIcon); });
  item(popWorkSpace, &TfrmMain::mnuWSReport, "mnuWSReport", "リスト表示(&L)",
       [this] { SetWorkSpaceStyle(vsReport); });
  for (QAction* action : {mnuWSIcon, mnuWSReport}) {
    action->setCheckable(true);
    styles->addAction(action);
  }

  // These two come last because they work on everything built above: the stacked views, the
  // splitter and the menu items they mark. They bring the panel to the style and edge already held
  // in the members.
  SetWorkSpaceStyle(workSpaceStyle_);
  SetWorkSpaceAlign(workSpaceAlign_);
  return splWorkSpace;
}

// ---- Edge and style ----

void TfrmMain::SetWorkSpaceAlign(int Align) {
  // A number outside 1 to 4 changes nothing, so an unusable stored value leaves the panel where it
  // is.
  if (Align < alTop || Align > alRight) return;
  // The panel keeps its size per direction: its height at the top and bottom, its width at the
  // sides.
  const QList<int> before = splWorkSpace->sizes();
  // The size has to be read before the orientation changes, because it is a height or a width
  // according to the old one. A size of 0, as for a hidden panel, is not kept; it would wipe out
  // the last useful size.
  const int panelAt = splWorkSpace->indexOf(pnlWorkSpace);
  if (panelAt >= 0 && before.value(panelAt) > 0) {
    if (splWorkSpace->orientation() == Qt::Vertical)
      workSpaceHeight_ = before.value(panelAt);
    else
      workSpaceWidth_ = before.value(panelAt);
  }
  workSpaceAlign_ = Align;
  const bool vertical = Align == alTop || Align == alBottom;
  const bool first = Align == alTop || Align == alLeft;
  splWorkSpace->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  // The panel is already in the splitter by now, and inserting it again moves it to the new place.
  splWorkSpace->insertWidget(first ? 0 : 1, pnlWorkSpace);
  const int panel = first ? 0 : 1;
  // When the main window is resized, the document area takes up the difference and the panel keeps
  // its size.
  splWorkSpace->setStretchFactor(panel, 0);
  splWorkSpace->setStretchFactor(1 - panel, 1);
  const int total = vertical ? splWorkSpace->height() : splWorkSpace->width();
  const int size = vertical ? workSpaceHeight_ : workSpaceWidth_;
  QList<int> sizes{0, 0};
  sizes[panel] = size;
  // The document area gets what is left. With a total width of 1000, a panel of 200 and a handle
  // of 5 it gets 795; in a splitter smaller than the panel it gets 0, not a negative number.
  sizes[1 - panel] = qMax(0, total - size - splWorkSpace->handleWidth());
  splWorkSpace->setSizes(sizes);

  MarkWorkSpaceMenu(*this);
  // With no document window open the list is left alone, and the settings are not read for it.
  if (!mdiMain_->subWindowList().isEmpty()) ShowWorkSpace(nullptr);
}

void TfrmMain::SetWorkSpaceStyle(int Style) {
  // Numbers outside 0 to 3 are ignored and the present style stays.
  if (Style < vsIcon || Style > vsReport) return;
  workSpaceStyle_ = Style;
  if (Style == vsReport) {
    pnlWorkSpace->setCurrentWidget(lstWorkSpace);
  } else {
    // Icons above their titles in rows; small icons beside their titles in rows; a list in
    // columns.
    lvwWorkSpace->setViewMode(Style == vsIcon ? QListView::IconMode : QListView::ListMode);
    lvwWorkSpace->setFlow(Style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
    // Each style sets the flow, grid and spacing anew, so nothing of the previous one lingers. The
    // empty size switches the grid off again after the icon style.
    lvwWorkSpace->setGridSize(Style == vsIcon ? QSize(120, 60) : QSize());
    lvwWorkSpace->setSpacing(Style == vsIcon ? 0 : 2);
    pnlWorkSpace->setCurrentWidget(lvwWorkSpace);
  }
  MarkWorkSpaceMenu(*this);
}

// ---- Filling ----

void TfrmMain::ShowWorkSpace(TfrmObject* EraseForm) {
  // The destructor ends the update on every way out, so a failure while loading cannot leave the
  // list with its updates held back.
  struct THeld {
    TqoListView* list;
    explicit THeld(TqoListView* l) : list(l) { list->BeginUpdate(); }
    ~THeld() { list->EndUpdate(); }
  } held(lstWorkSpace);
  lstWorkSpace->ClearItems();

  // Only entries of open connections are shown. EraseForm is a window to be left out although the
  // connection list still has it, as when it is closing. Its entries stay in view if another open
  // window has the same connection text.
  QStringList open;
  for (int i = 0; i < cmbDBName->count(); ++i)
    if (TfrmObject* form = DBFormAt(i); form && form != EraseForm)
      open.append(form->ConnectionText());

  // The list is read afresh from the settings each time, so a change has to be saved before this
  // method is called or it is lost.
  LoadWorkSpace();
  for (const TqoWorkSpace& entry : WorkSpaceList) {
    if (!open.contains(entry.Connect)) continue;
    TqoListItem* item = lstWorkSpace->AddItem(entry.Title);
    item->SetImageIndex(entry.ObjectType);
    // The order is that of the sub item enumeration, which EntryOf reads back.
    item->SetSubItems({entry.ObjectName, entry.Schema, entry.Connect, QString::number(entry.oid),
                       entry.TableName});
  }
  lstWorkSpace->SetSortID(1);
  lstWorkSpace->CustomSort();
}

// ---- Dropping ----

bool TfrmMain::lstWorkSpaceDragOver(QObject* Source) const {
  // Qt gives no source for a drag that comes from another program, so such drags are refused.
  if (!Source) return false;
  // The source must be the very object list of a listed connection window. Any other list is
  // refused, the panel's own views among them.
  for (int i = 0; i < cmbDBName->count(); ++i)
    if (TfrmObject* form = DBFormAt(i); form && form->lstObject == Source) return true;
  return false;
}

void TfrmMain::lstWorkSpaceDragDrop(QObject* Source) {
  for (int i = 0; i < cmbDBName->count(); ++i) {
    TfrmObject* form = DBFormAt(i);
    if (form && form->lstObject == Source) {
      // The connection window adds its rows itself; this method only finds the window whose list
      // was dragged.
      form->actAddWorkSpaceExecute(lstWorkSpace);
      return;
    }
  }
}

// ---- Changing entries ----

void TfrmMain::lstWorkSpaceEdited(TqoListItem* Item, QString& S) {
  // S is the new title and the caption still the old one, so an edit that changed nothing writes
  // no settings.
  if (!Item || S == Item->Caption()) return;
  // The settings hold the lasting list: the change goes onto what they hold now.
  LoadWorkSpace();
  const int at = IndexOfWorkSpaceObject(EntryOf(*Item));
  // The entry may have left the settings since the panel was filled. Then there is nothing to
  // rename and nothing is saved.
  if (at < 0) return;
  WorkSpaceList[at].Title = S;
  SaveWorkSpace();
}

void TfrmMain::EditWorkSpaceTitle() {
  TqoListItem* item = lstWorkSpace->Selected();
  if (!item) return;
  // The edit has to start in the view that is in front; an editor in the other one would stay
  // unseen.
  if (pnlWorkSpace->currentWidget() == lvwWorkSpace) {
    // Column 0 holds the title. The row comes from the item, and it is valid for both views
    // because they share the model.
    const QModelIndex index = lstWorkSpace->model()->index(item->Index(), 0);
    lvwWorkSpace->setCurrentIndex(index);
    lvwWorkSpace->edit(index);
  } else {
    lstWorkSpace->setCurrentIndex(lstWorkSpace->model()->index(item->Index(), 0));
    lstWorkSpace->EditCaption(item);
  }
}

void TfrmMain::mnuWSDeleteClick() {
  // Entries are collected, not row numbers: the panel is sorted and leaves out closed connections,
  // so its rows do not match the positions in WorkSpaceList.
  QList<TqoWorkSpace> selected;
  for (const TqoListItem* item : lstWorkSpace->SelectedItems()) selected.append(EntryOf(*item));
  LoadWorkSpace();
  for (const TqoWorkSpace& entry : selected) {
    // Looked up anew for each entry, because every removal shifts the positions behind it. An
    // entry that is already gone is passed over.
    const int at = IndexOfWorkSpaceObject(entry);
    if (at >= 0) WorkSpaceList.removeAt(at);
  }
  // Saving must come before the refill, which reads the settings again and would bring the deleted
  // entries back.
  SaveWorkSpace();
  ShowWorkSpace(nullptr);
}

// ---- Keys, mouse and pop-up ----

bool TfrmMain::lstWorkSpaceKeyDown(const QKeyEvent& Key) {
  // The keys of a title being edited belong to the edit.
  if (lstWorkSpace->IsEditing() || static_cast<TWorkSpaceIconView*>(lvwWorkSpace)->IsEditing())
    return false;
  // True tells the hook that the key is used up, so the view does not act on it as well.
  switch (Key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      lstWorkSpaceDblClick();
      return true;
    case Qt::Key_Delete:
      mnuWSDeleteClick();
      return true;
    default:
      return false;
  }
}

void TfrmMain::lstWorkSpaceDblClick() {
  // Opens the whole selection in the mode set in the options, whereas the pop-up's items each name
  // their own mode.
  OpenWorkSpaceItems(false, false, AppOption.OpenMode);
}

void TfrmMain::popWorkSpacePopup() {
  // One selected item decides what is enabled, yet the commands act on all the selected ones,
  // whatever their kinds.
  const TqoListItem* item = lstWorkSpace->Selected();
  const int kind = item ? item->ImageIndex() : -1;
  const bool data = kind == ot::Table || kind == ot::View || kind == ot::MView;
  for (QAction* action : {mnuWSDefine, mnuWSSource, mnuWSRename, mnuWSDelete})
    action->setEnabled(item != nullptr);
  mnuWSData->setEnabled(data);
  mnuWSDataTop->setEnabled(data);
  // The execution window is a window of its own: without it there is nothing to run.
  mnuWSExec->setEnabled(kind >= ot::Procedure && kind <= ot::PackageBody &&
                        bool(Neighbours.frmExecProc.Create));
  mnuWSAlign->setEnabled(pnlWorkSpace->isVisible());
  MarkWorkSpaceMenu(*this);
}

// ---- Opening ----

int TfrmMain::AskRecordCount() {
  // The stored default is offered as the first value. The result is 0 when the user cancels,
  // leaves the box empty or enters something unreadable, so the caller cannot tell these apart.
  QString count = QString::number(AppOption.DefTopRecord);
  bool asDefault = false;
  if (!InputBoxCheck(ApplicationTitle(), QStringLiteral("レコード件数"), count, /*Numeric=*/true,
                     {{QStringLiteral("既定値にする"), &asDefault}}))
    return 0;
  if (count.isEmpty()) count = QStringLiteral("0");
  bool number = false;
  // A number beyond the int range, such as 3000000000, fails here and counts as 0.
  const int rows = count.toInt(&number);
  if (!number) return 0;
  // Only a count above 0 may become the default; entering 0 with the box ticked leaves the old
  // one.
  if (rows > 0 && asDefault) AppOption.DefTopRecord = rows;
  return rows;
}

namespace {

// The routines of one kind in the schema :OWNER named :FNCNM; WithOid: only the one of the oid
// :OID.
QString RoutineSQL(TfrmObject* Form, int ObjectType, bool WithOid) {
  // The catalog call fills both texts for the kind and server version. Its clause has to name the
  // tables Prc and Nms, which the columns and conditions below use.
  QString from;
  QString where;
  GetCatalogFromClause(ObjectType, from, where, Form->DBVer, Form->g_bPostgresPlus);
  // The oid must stay the first column, since WorkSpaceOidList reads field 0. The from text is
  // joined on without a space, so it has to begin with one. An empty where text makes the name
  // test open the WHERE clause; otherwise the test is added with AND.
  QString sql = QStringLiteral("SELECT Prc.OID, Nms.nspname, Prc.proname") + from +
                QLatin1Char(' ') + where +
                (where.trimmed().isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND")) +
                QStringLiteral(" Nms.nspname = :OWNER AND Prc.proname = :FNCNM");
  // Placed last, as the callers hand over their values in the order schema, name, oid.
  if (WithOid) sql += QStringLiteral(" AND Prc.OID = :OID");
  return sql;
}

}  // namespace

// All three must match, so a routine that kept its oid but was renamed or moved to another schema
// counts as missing. A stored -1294967296, for example, is looked up as 3000000000.
bool TfrmMain::WorkSpaceOidExists(TfrmObject* Form, int ObjectType, const QString& Name,
                                  const QString& Schema, int Oid) {
  // An oid is unsigned; a stored number below 0 is one above the int range.
  TFDQuery* query = Form->OpenSQL(RoutineSQL(Form, ObjectType, true),
                                  {Schema, Name, QString::number(static_cast<quint32>(Oid))});
  const bool exists = !query->Eof();
  query->Close();
  return exists;
}

QList<int> TfrmMain::WorkSpaceOidList(TfrmObject* Form, int ObjectType, const QString& Name,
                                      const QString& Schema) {
  TFDQuery* query = Form->OpenSQL(RoutineSQL(Form, ObjectType, false), {Schema, Name});
  // The oids are kept in the same signed form as the stored ones, so 3000000000 becomes
  // -1294967296 and OpenObject gets the same form from either path.
  QList<int> oids;
  try {
    for (; !query->Eof(); query->Next())
      oids.append(static_cast<int>(query->Fields()[0]->AsString().toUInt()));
  } catch (...) {
    // The query is closed when reading fails too, and the error then goes on to the caller.
    query->Close();
    throw;
  }
  query->Close();
  return oids;
}

void TfrmMain::OpenWorkSpaceItems(bool Exec, bool AskCount, TOpenMode OpenMode) {
  // The entries are taken first: a window that opens may have the panel refilled.
  QList<TqoWorkSpace> entries;
  for (const TqoListItem* item : lstWorkSpace->SelectedItems()) entries.append(EntryOf(*item));

  // One window of a stored program; a window of that caption that is open already came to the
  // front, and the next entry follows.
  auto run = [](TfrmObject* form, const TqoWorkSpace& entry, int oid) {
    // Empty when the program has no execution window; the entry is then passed over in silence.
    const auto& create = Neighbours.frmExecProc.Create;
    if (!create) return;
    // An abort ends only this entry. Any other exception leaves the loop, and the entries after it
    // are not opened.
    try {
      create(form, entry.Schema, entry.ObjectName, entry.ObjectType, oid, /*PLPGSQL=*/true);
    } catch (const EAbort&) {
    }
  };

  bool fallback = false;
  for (const TqoWorkSpace& entry : entries) {
    TfrmObject* form = GetDBForm(entry.Connect);
    // The connection may have been closed since the entries were taken; its entries are skipped.
    if (!form) continue;
    // The count is asked for each entry, so three selected tables bring up the question three
    // times.
    const int count = OpenMode == omData && AskCount ? AskRecordCount() : 0;
    // Kinds without an oid are opened by name alone, with -1 in the oid's place and no query
    // beforehand.
    const bool byOid = WorkSpaceKindHasOid(entry.ObjectType);
    const int oid = byOid ? entry.oid : -1;
    if (!byOid || WorkSpaceOidExists(form, entry.ObjectType, entry.ObjectName, entry.Schema, oid)) {
      if (!Exec)
        form->OpenObject(entry.ObjectType, entry.Schema, entry.ObjectName, OpenMode, true, count,
                         oid, entry.TableName);
      else if (IsProgram(entry.ObjectType))
        run(form, entry, oid);
      continue;
    }
    // The routine was created again under another oid: every routine of that name opens.
    fallback = true;
    // Overloaded routines share a name, so one entry can open several windows; the oid tells them
    // apart.
    for (int other : WorkSpaceOidList(form, entry.ObjectType, entry.ObjectName, entry.Schema)) {
      if (!Exec)
        form->OpenObject(entry.ObjectType, entry.Schema, entry.ObjectName, OpenMode, true, count,
                         other, QString());
      else
        run(form, entry, other);
    }
  }
  // Shown once after the loop, however many entries had to be found by name, so that it does not
  // interrupt the opening.
  if (fallback)
    ShowMessageBox(QStringLiteral("OID番号が一致するオブジェクトが見つからなかった為、") +
                       QStringLiteral("同じ名前のオブジェクトを全て開きました。") +
                       QStringLiteral("\n") +
                       QStringLiteral("オブジェクトのOID番号が変わっている可能性がある為、") +
                       QStringLiteral("ワークスペースを登録し直して下さい。"),
                   MB_OK | MB_ICONWARNING);
}
