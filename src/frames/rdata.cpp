// The result-data frame: components, the statement with its sort, opening, the two layouts,
// paging, the enabling after every open and close, and the pop-up menus.
#include "frames/rdata.h"

#include "controls/qodbgrid.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "frames/rframes.h"
#include "platform/db/db.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"
#include "workspace/displayoptions.h"
#include "workspace/fmain.h"
#include "workspace/sqlrun.h"
#include "workspace/waitcursor.h"

#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

TDataOwnerKind DataOwnerKind(const QObject* Owner) {
  const QString name = Owner ? Owner->objectName() : QString();
  if (name.startsWith(QLatin1String("frmTable"))) return TDataOwnerKind::Table;
  if (name.startsWith(QLatin1String("frmView"))) return TDataOwnerKind::View;
  if (name.startsWith(QLatin1String("frmMView"))) return TDataOwnerKind::MView;
  if (name.startsWith(QLatin1String("frmSQL"))) return TDataOwnerKind::SQL;
  return TDataOwnerKind::Other;
}

QString RemoveStatementTerminator(const QString& Text) {
  const qsizetype end = StatementTerminator(Text);
  return end < 0 ? Text : Text.left(end) + Text.mid(end + 1);
}

int CountSelectItems(const QString& Text) {
  const qsizetype from = Text.indexOf(QLatin1String(" FROM "));
  if (from < 0) return 0;
  const QString list = Text.mid(7, from - 7).trimmed();
  if (list.isEmpty()) return 0;
  int items = 1, depth = 0;
  for (qsizetype i = 0; i < list.size();) {
    const qsizetype next = SkipQuotedOrComment(list, i);
    if (next != i) {
      i = next;
      continue;
    }
    const QChar c = list[i];
    if (c == u'(') ++depth;
    if (c == u')') --depth;
    if (c == u',' && depth == 0) ++items;
    ++i;
  }
  return items;
}

QString QuoteExportValue(const QString& Value) {
  if (!Value.contains(u'\t') && !Value.contains(u'\n') && !Value.contains(u'\r') &&
      !Value.contains(u'"'))
    return Value;
  QString v = Value;
  v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  v.replace(u'\r', u'\n');
  v.replace(QLatin1String("\""), QLatin1String("\"\""));
  return u'"' + v + u'"';
}

namespace {

// The rows that arrive while the result is read further on a worker thread, on the status bar
// every few tenths of a second: a read of the whole result can take a while, and the user sees it
// go on (and that Esc ends it). Before a change of a record it says why the rows are read at all.
class TReadProgress {
 public:
  explicit TReadProgress(TFDQuery* Query) : query_(Query) {
    timer_.setInterval(200);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Show(); });
    timer_.start();
  }
  ~TReadProgress() {
    if (shown_ && frmMain) frmMain->SetDefMessage();
  }
  TReadProgress(const TReadProgress&) = delete;
  TReadProgress& operator=(const TReadProgress&) = delete;

 private:
  void Show() {
    if (!frmMain) return;
    shown_ = true;
    const int rows = query_->RowsArrived();
    if (query_->ReadingBeforeChange())
      frmMain->SetProgressMessage(
          QStringLiteral("変更を保存する前に、結果の残りを読み込んでいます（%L1 行） "
                         "[ESC]キーを押すと読み込みを打ち切って保存します")
              .arg(rows));
    else
      frmMain->SetLoopMessage(rows, -1);
  }

  TFDQuery* query_;
  QTimer timer_;
  bool shown_ = false;
};

// Every change of the result's rows reaches the row count: a further rowset read as the grid
// scrolls, a record inserted or deleted, the result opened or closed.
class TCountLink : public TDataLink {
 public:
  explicit TCountLink(TfraData* Frame) : frame_(Frame) {}

 protected:
  void ActiveChanged() override { Update(); }
  void DataSetChanged() override { Update(); }
  void DataSetScrolled(int) override { Update(); }

 private:
  void Update() {
    RunGuarded([this] { frame_->ShowRowCount(); });
  }
  TfraData* frame_;
};

}  // namespace

// ---- construction ----

TfraData::TfraData(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("fraData"));
  CreateComponents();
  BindHandlers();
  ApplyDisplayOptions(grdData1);
  ApplyDisplayOptions(grdData2);
  btnUpdate->setEnabled(true);
  btnUpdate->setChecked(AppOption.UpdateMode);
  btnGridTypeClick();
  qryDataAfterOpenClose(qryData);
}

TfraData::~TfraData() {
  // The count has nothing to show any more.
  FCountLink.reset();
  // A table editor's widths are written on the way out as well.
  try {
    qryData->Close();
  } catch (...) {
    // A frame that goes away cannot report anything any more.
  }
  // The grids let go of the data before the queries go.
  grdData1->SetDataSource(nullptr);
  grdData2->SetDataSource(nullptr);
}

void TfraData::CreateComponents() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  scrButton = new QWidget(this);
  scrButton->setObjectName(QStringLiteral("scrButton"));
  scrButton->setFixedWidth(24);
  auto* strip = new QVBoxLayout(scrButton);
  strip->setContentsMargins(0, 0, 0, 0);
  tolLeft = new QToolBar(scrButton);
  tolLeft->setObjectName(QStringLiteral("tolLeft"));
  tolLeft->setOrientation(Qt::Vertical);
  tolLeft->setIconSize(QSize(16, 16));
  strip->addWidget(tolLeft);
  auto addButton = [this](const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(tolLeft);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(frames::MainIcon(image));
    button->setAutoRaise(true);
    tolLeft->addWidget(button);
    return button;
  };
  btnUpdate = addButton("btnUpdate", QStringLiteral("結果を編集可能にする"), 88);
  btnUpdate->setCheckable(true);
  btnGridType = addButton("btnGridType", QStringLiteral("出力方向変更"), 87);
  btnExcel = addButton("btnExcel", QStringLiteral("結果をExcelファイルに出力する"), 44);
  btnCopy = addButton("btnCopy", QStringLiteral("結果をクリップボードに出力する"), 21);
  btnS1 = tolLeft->addSeparator();
  btnIns = addButton("btnIns", QStringLiteral("レコードの挿入"), 39);
  btnDel = addButton("btnDel", QStringLiteral("レコードの削除"), 40);
  btnS2 = tolLeft->addSeparator();
  btnFirst = addButton("btnFirst", QString(), 37);
  btnPrev = addButton("btnPrev", QString(), 35);
  btnNext = addButton("btnNext", QString(), 36);
  btnLast = addButton("btnLast", QString(), 38);
  layout->addWidget(scrButton);

  auto* grids = new QVBoxLayout;
  grids->setContentsMargins(0, 0, 0, 0);
  grids->setSpacing(0);
  grdData1 = new TqoDBGridV(this);
  grdData1->setObjectName(QStringLiteral("grdData1"));
  grdData2 = new TqoDBGridH(this);
  grdData2->setObjectName(QStringLiteral("grdData2"));
  for (TqoDBGridBase* grid :
       {static_cast<TqoDBGridBase*>(grdData1), static_cast<TqoDBGridBase*>(grdData2)}) {
    grid->SetOptions({dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize,
                      dgColLines, dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit,
                      dgMultiSelect});
    grid->viewport()->installEventFilter(this);
    grids->addWidget(grid, 1);
  }
  lblRead = new QLabel(this);
  lblRead->setObjectName(QStringLiteral("lblRead"));
  // It shows the server's messages, which quote the values and names they are about.
  lblRead->setTextFormat(Qt::PlainText);
  lblRead->setWordWrap(true);
  lblRead->setContentsMargins(4, 2, 4, 2);
  lblRead->hide();
  grids->addWidget(lblRead);
  lblCount = new QLabel(this);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  lblCount->setContentsMargins(4, 1, 4, 1);
  lblCount->hide();
  grids->addWidget(lblCount);
  layout->addLayout(grids, 1);

  popRecord = new QMenu(this);
  popRecord->setObjectName(QStringLiteral("popRecord"));
  mnuIns = popRecord->addAction(QStringLiteral("レコードの挿入(&I)"));
  mnuIns->setObjectName(QStringLiteral("mnuIns"));
  mnuCopy = popRecord->addAction(QStringLiteral("レコードのコピー(&C)"));
  mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
  mnuPaste = popRecord->addAction(QStringLiteral("レコードの貼り付け(&V)"));
  mnuPaste->setObjectName(QStringLiteral("mnuPaste"));
  mnuDel = popRecord->addAction(QStringLiteral("レコードの削除(&D)"));
  mnuDel->setObjectName(QStringLiteral("mnuDel"));

  popColumn = new QMenu(this);
  popColumn->setObjectName(QStringLiteral("popColumn"));
  mnuSort = popColumn->addAction(QStringLiteral("並び替え(&S)"));
  mnuSort->setObjectName(QStringLiteral("mnuSort"));
  mnugroup = popColumn->addMenu(QStringLiteral("集計情報を表示(&T)"));
  mnugroup->setObjectName(QStringLiteral("mnugroup"));
  mnuCount = mnugroup->addAction(QStringLiteral("件数(&C)"));
  mnuCount->setObjectName(QStringLiteral("mnuCount"));
  mnuSum = mnugroup->addAction(QStringLiteral("合計(&S)"));
  mnuSum->setObjectName(QStringLiteral("mnuSum"));
  mnuAverage = mnugroup->addAction(QStringLiteral("平均(&A)"));
  mnuAverage->setObjectName(QStringLiteral("mnuAverage"));
  mnuMax = mnugroup->addAction(QStringLiteral("最大(&M)"));
  mnuMax->setObjectName(QStringLiteral("mnuMax"));
  mnuMin = mnugroup->addAction(QStringLiteral("最小(&N)"));
  mnuMin->setObjectName(QStringLiteral("mnuMin"));

  dtpInputDate = new QDateTimeEdit(this);
  dtpInputDate->setObjectName(QStringLiteral("dtpInputDate"));
  dtpInputDate->setCalendarPopup(true);
  dtpInputDate->hide();

  dsrTableData = new TDataSource(this);
  qryData = new TFDQuery(this);
  qryData->setObjectName(QStringLiteral("qryData"));
  // The grids show the first rows as soon as they arrive; further rows are read as the grid,
  // the paging buttons, a copy or an Excel output reach them. A rowset covers the tallest grid.
  qryData->FetchOptions.Mode = fmOnDemand;
  qryData->FetchOptions.RowsetSize = 200;
  qryLob = new TFDQuery(this);
  qryLob->setObjectName(QStringLiteral("qryLob"));
  qryTemp = new TFDQuery(this);
  qryTemp->setObjectName(QStringLiteral("qryTemp"));
  dsrTableData->SetDataSet(qryData);
  FCountLink = std::make_unique<TCountLink>(this);
  FCountLink->SetDataSource(dsrTableData);
}

void TfraData::BindHandlers() {
  auto click = [this](QToolButton* button, void (TfraData::*handler)()) {
    connect(button, &QToolButton::clicked, this,
            Guarded([this, handler](bool) { (this->*handler)(); }));
  };
  click(btnUpdate, &TfraData::btnUpdateClick);
  click(btnGridType, &TfraData::btnGridTypeClick);
  click(btnCopy, &TfraData::btnCopyClick);
  click(btnExcel, &TfraData::btnExcelClick);
  click(btnIns, &TfraData::btnInsClick);
  click(btnDel, &TfraData::btnDelClick);
  click(btnFirst, &TfraData::btnFirstClick);
  click(btnPrev, &TfraData::btnPrevClick);
  click(btnNext, &TfraData::btnNextClick);
  click(btnLast, &TfraData::btnLastClick);
  auto item = [this](QAction* action, void (TfraData::*handler)()) {
    connect(action, &QAction::triggered, this,
            Guarded([this, handler](bool) { (this->*handler)(); }));
  };
  item(mnuIns, &TfraData::btnInsClick);
  item(mnuCopy, &TfraData::mnuCopyClick);
  item(mnuPaste, &TfraData::mnuPasteClick);
  item(mnuDel, &TfraData::btnDelClick);
  item(mnuSort, &TfraData::mnuSortClick);
  item(mnuCount, &TfraData::mnuCountClick);
  item(mnuSum, &TfraData::mnuSumClick);
  item(mnuAverage, &TfraData::mnuAverageClick);
  item(mnuMax, &TfraData::mnuMaxClick);
  item(mnuMin, &TfraData::mnuMinClick);
  connect(popColumn, &QMenu::aboutToShow, this, Guarded([this] { popColumnPopup(); }));
  // Told on the thread that rolled back, read again on this one once the rollback has ended.
  qryData->OnRolledBack = [this] {
    QMetaObject::invokeMethod(this, Guarded([this] { RereadAfterRollback(); }),
                              Qt::QueuedConnection);
  };

  qryData->AfterOpen = [this](TDataSet* ds) { qryDataAfterOpenClose(ds); };
  qryData->AfterClose = [this](TDataSet* ds) { qryDataAfterOpenClose(ds); };
  qryData->BeforeClose = [this](TDataSet* ds) { qryDataBeforeClose(ds); };
  qryData->AfterReadEnd = [this](TDataSet*) {
    ShowReadState();
    ShowRowCount();
  };
  qryLob->AfterOpen = qryData->AfterOpen;
  qryLob->AfterClose = qryData->AfterClose;

  grdData1->OnTitleClick = [this](TColumn* Column) { grdData1TitleClick(Column); };
  grdData2->OnTitleClick = [this](TRow* Row) { grdData2TitleClick(Row); };
  grdData1->OnDrawColumnCell = [this](QObject*, const QRect& Rect, int, TColumn* Column,
                                      TGridDrawState) { grdData1DrawColumnCell(Rect, Column); };
  grdData2->OnDrawRowCell = [this](QObject*, const QRect& Rect, int, TRow* Row, TGridDrawState) {
    grdData2DrawRowCell(Rect, Row);
  };
  grdData1->OwnerDrawsCell = [this](const TField* Field) { return DrawsCell(grdData1, Field); };
  grdData2->OwnerDrawsCell = [this](const TField* Field) { return DrawsCell(grdData2, Field); };
  for (TqoDBGridBase* grid :
       {static_cast<TqoDBGridBase*>(grdData1), static_cast<TqoDBGridBase*>(grdData2)}) {
    grid->OnEditButtonClick = [this](QObject*) { grdData1EditButtonClick(); };
    grid->OnDblClick = [this](QObject*) { grdData1EditButtonClick(); };
    grid->OnKeyDown = [this](QObject*, int& Key, Qt::KeyboardModifiers Shift) {
      GridKeyDown(Key, Shift);
    };
    grid->OnMouseMove = [this, grid](QObject*, Qt::KeyboardModifiers, int X, int Y) {
      GridMouseMove(grid, X, Y);
    };
  }
}

// ---- properties ----

void TfraData::SetSQL(const QString& Value) {
  FSQL = Value;
  FSort.clear();
  FDesc = false;
}

bool TfraData::EditorOwner() const {
  const TDataOwnerKind kind = OwnerKind();
  return kind == TDataOwnerKind::Table || kind == TDataOwnerKind::View ||
         kind == TDataOwnerKind::MView;
}

TqoDBGridBase* TfraData::VisibleGrid() const {
  if (FGridType) return grdData1;
  return grdData2;
}

TColumn* TfraData::SelectedColumn() const {
  TDBGridColumns* columns = grdData1->Columns();
  if (columns->Count() == 0) return nullptr;
  return columns->Items(std::clamp(FSelectedColumn, 0, columns->Count() - 1));
}

TRow* TfraData::SelectedRow() const {
  TDBGridRows* rows = grdData2->Rows();
  if (rows->Count() == 0) return nullptr;
  return rows->Items(std::clamp(FSelectedRow, 0, rows->Count() - 1));
}

// ---- the statement ----

void TfraData::Prepare() {
  const TWaitCursor wait;
  qryData->Close();
  // The frame composes this statement (a sort, a limit): it is sent as one statement only.
  qryData->ResourceOptions.UserScript = false;
  qryData->SQL.Clear();
  qryData->SQL.SetText(FSQL);
  if (!FSort.isEmpty() && !FSQL.contains(QLatin1String("ORDER BY"))) {
    // The text ends with a line break, so the clause stands on a line of its own, after any
    // comment on the statement's last line.
    const QString text = RemoveStatementTerminator(qryData->SQL.Text());
    qryData->SQL.SetText(text + QStringLiteral(" ORDER BY ") + FSort +
                         (FDesc ? QStringLiteral(" DESC") : QString()));
  }
  const bool readOnly = !btnUpdate->isChecked();
  qryData->UpdateOptions.ReadOnly = readOnly;
  for (TqoDBGridBase* grid :
       {static_cast<TqoDBGridBase*>(grdData1), static_cast<TqoDBGridBase*>(grdData2)}) {
    if (readOnly) {
      grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing, dgAlwaysShowEditor});
      grid->SetEditorMode(false);
    } else {
      grid->SetOptions(grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor});
    }
  }
}

namespace {

// The server ended the statement because this connection asked it to: the user's Esc or stop.
bool IsUsersStop(const std::exception& e) {
  const auto* server = dynamic_cast<const EFDDBEngineException*>(&e);
  return server && server->Cancelled();
}

}  // namespace

void TfraData::RunReading(TfrmObject* Connection, const std::function<void()>& Work) {
  try {
    const TReadProgress progress(qryData);
    sqlrun::RunCancellable(Connection, Work);
  } catch (const std::exception& e) {
    // A stop the user asked for is no error: the rows read so far stay, the frame says where
    // the result ends (its reading ends here), and the status bar says that the reading stopped
    // instead of what the statement took before.
    if (!IsUsersStop(e)) throw;
    if (frmMain)
      frmMain->MessagePanel()->SetText(
          QStringLiteral("結果の読み込みを中断しました（%L1 行まで）。")
              .arg(qryData->RowsArrived()));
  }
}

void TfraData::Open() {
  const TWaitCursor wait;
  qryData->Prepare();
  const bool editor = EditorOwner();
  qryData->FetchOptions.RecsMax = 0;
  if (editor) {
    const auto* edit = Owner()->findChild<TqoNumEdit*>(QStringLiteral("txtRecord"));
    const QString limit = edit ? edit->text().trimmed() : QString();
    if (!limit.isEmpty()) {
      // Only a count goes into the statement.
      bool ok = false;
      const qint64 count = limit.toLongLong(&ok);
      if (!ok || count < 0)
        throw Exception(QStringLiteral("表示件数には1以上の整数を入力して下さい。"));
      // Setting the text builds the parameters again; their values stay.
      QList<QVariant> values;
      for (const auto& p : qryData->Params()) values << p->Value();
      qryData->SQL.SetText(qryData->SQL.Text() + QStringLiteral("LIMIT ") + QString::number(count));
      for (int i = 0; i < qryData->Params().Count() && i < values.size(); ++i)
        qryData->Params()[i].SetValue(values[i]);
      // A page that small is read to its end when its connection is needed before that.
      qryData->FetchOptions.RecsMax = int(std::min<qint64>(count, INT_MAX));
    }
    if (TfrmObject* connection = frames::OwnerConnection(Owner()))
      connection->ExecuteSQL(QStringLiteral("SET CLIENT_ENCODING TO ") +
                             QuoteLiteral(AppOption.CharacterSet));
  }
  // The statement and the rows read later run off the user-interface thread, which keeps
  // painting, and Esc asks the server to stop them: a row of hundreds of megabytes takes its time
  // to arrive, never the window with it.
  qryData->FetchOptions.Runner = [this](const std::function<void()>& Work) {
    RunReading(frames::OwnerConnection(Owner()), Work);
  };
  try {
    sqlrun::OpenQuery(frames::OwnerConnection(Owner()), qryData, dsrTableData);
  } catch (const std::exception& e) {
    // Esc before the first rows: the page stays empty and says why; no error.
    if (!IsUsersStop(e)) throw;
    const QString note = QStringLiteral("データの読み込みを中断しました。");
    lblRead->setText(note);
    lblRead->show();
    if (frmMain) frmMain->MessagePanel()->SetText(note);
    return;
  }
  if (editor) {
    const int items = CountSelectItems(qryData->SQL.Text());
    const int shown = FGridType ? grdData1->Columns()->Count() : grdData2->Rows()->Count();
    if (shown < items)
      ShowMessageBox(QStringLiteral("表示できないデータ型を持つ列が存在するため、") +
                         QStringLiteral("\n\r") + QStringLiteral("対象列は表示されません。"),
                     MB_OK | MB_ICONINFORMATION);
  }
}

void TfraData::grdData1TitleClick(TColumn* Column) {
  if (Column) SortBy(Column->Field(), Column->Index());
}

void TfraData::grdData2TitleClick(TRow* Row) {
  if (Row) SortBy(Row->Field(), Row->Index());
}

void TfraData::SortBy(TField* Field, int Index) {
  if (!qryData->Active()) return;
  // The ordinal of the field in the statement's result: the grid's order changes when the user
  // drags a column, the statement's does not.
  const QString ordinal = QString::number(Field ? Field->FieldNo() : Index + 1);
  if (ordinal == FSort) {
    FDesc = !FDesc;
  } else {
    FSort = ordinal;
    FDesc = false;
  }
  Reprepare();
  Open();
}

// Prepare copies the statement anew, which builds its parameters anew: their values (set by
// the SQL window) are kept aside in qryTemp and given back by position.
void TfraData::Reprepare() {
  qryTemp->SQL.SetText(qryData->SQL.Text());
  const int n = std::min(qryTemp->Params().Count(), qryData->Params().Count());
  auto copy = [](const TFDParam& from, TFDParam& to) {
    to.DataType = from.DataType;
    to.SetValue(from.Value());
    to.ParamType = from.ParamType;
    to.Size = from.Size;
  };
  for (int i = 0; i < n; ++i) copy(qryData->Params()[i], qryTemp->Params()[i]);
  Prepare();
  const int back = std::min(qryTemp->Params().Count(), qryData->Params().Count());
  for (int i = 0; i < back; ++i) copy(qryTemp->Params()[i], qryData->Params()[i]);
}

void TfraData::mnuSortClick() {
  if (FGridType) {
    if (TColumn* column = SelectedColumn()) grdData1TitleClick(column);
  } else if (TRow* row = SelectedRow()) {
    grdData2TitleClick(row);
  }
}

// ---- layout and paging ----

void TfraData::btnGridTypeClick() {
  FGridType = !FGridType;
  grdData1->setVisible(FGridType);
  grdData2->setVisible(!FGridType);
  grdData1->SetDataSource(dsrTableData);
  grdData2->SetDataSource(dsrTableData);
}

void TfraData::btnFirstClick() {
  if (!qryData->Active()) return;
  VisibleGrid()->SelectedRows()->Clear();
  qryData->First();
}

void TfraData::btnPrevClick() {
  if (!qryData->Active()) return;
  VisibleGrid()->SelectedRows()->Clear();
  qryData->Prior();
}

void TfraData::btnNextClick() {
  if (!qryData->Active()) return;
  VisibleGrid()->SelectedRows()->Clear();
  qryData->Next();
}

void TfraData::btnLastClick() {
  if (!qryData->Active()) return;
  VisibleGrid()->SelectedRows()->Clear();
  qryData->Last();
}

// ---- after opening and closing ----

namespace {

// Whether Label keeps its place in the layout while it is hidden.
void SetKeepsPlace(QWidget* Label, bool Keeps) {
  QSizePolicy policy = Label->sizePolicy();
  if (policy.retainSizeWhenHidden() == Keeps) return;
  policy.setRetainSizeWhenHidden(Keeps);
  Label->setSizePolicy(policy);
}

// A closed result's notes are hidden where they stand: a run closes the result and opens the
// next one, and a note that left its place would have the grid above it laid out and painted
// anew, with everything around it, twice for each run while the user waits for the rows.
void HideKeepingPlace(QWidget* Label) {
  if (Label->isHidden()) return;
  SetKeepsPlace(Label, true);
  Label->hide();
}

}  // namespace

// A result read on demand keeps its statement open on the server until its last row is read;
// one left before that ends where it was cut. The user is told both.
void TfraData::ShowReadState() {
  QString note;
  if (qryData->Active()) {
    const QString rows = QString::number(qryData->RowsRead());
    switch (qryData->ReadState()) {
      case fd::StreamEnd::Reading:
        note = QStringLiteral(
            "結果の続きはまだ読み込んでいません。この文はサーバー上で実行中のままです"
            "（最後まで読むか、結果を閉じると終わります。[ESC]キーで打ち切ります）。");
        break;
      case fd::StreamEnd::Cut:
        note =
            QStringLiteral("結果は %1 行目までで打ち切られました。文は最後まで実行されています。")
                .arg(rows);
        break;
      case fd::StreamEnd::Cancelled:
        // Whatever the result's statement did (a function it calls may write) went with its
        // cancel; the user's own edits of the result are statements of their own and stay.
        note = QStringLiteral(
                   "結果の読み込みを中断しました。結果は %1 行目までで打ち切られています。"
                   "結果を返していた文は取り消され、その文自体が行った変更はロールバックされて"
                   "います（結果に対して保存した編集は取り消されていません）。")
                   .arg(rows);
        if (!qryData->ReadError().isEmpty()) note += u'\n' + qryData->ReadError();
        break;
      case fd::StreamEnd::Failed:
        // The statement failed on its own after its first rows were shown.
        if (!qryData->ReadError().isEmpty())
          note = QStringLiteral("文はエラーで終了しました。結果は %1 行目までです。\n%2")
                     .arg(rows, qryData->ReadError());
        break;
      default:
        break;
    }
  }
  if (!qryData->Active()) return HideKeepingPlace(lblRead);
  if (note.isEmpty()) {
    // The hidden label keeps its last text: the same note shown again by the next run is not
    // laid out again (a line of Japanese text measured for its height) before its rows show.
    SetKeepsPlace(lblRead, false);
    lblRead->hide();
    return;
  }
  lblRead->setText(note);
  lblRead->show();
}

void TfraData::ShowRowCount() {
  if (!qryData->Active()) return HideKeepingPlace(lblCount);
  // Rows still to be read make the count a lower bound.
  const bool more = qryData->ReadState() == fd::StreamEnd::Reading;
  lblCount->setText(QString::number(qryData->RecordCount()) +
                    (more ? QStringLiteral(" 行以上") : QStringLiteral(" 行")));
  lblCount->show();
}

void TfraData::qryDataAfterOpenClose(TDataSet*) {
  ShowReadState();
  ShowRowCount();
  const bool open = qryData->Active();
  for (QWidget* w : {static_cast<QWidget*>(btnCopy), static_cast<QWidget*>(btnFirst),
                     static_cast<QWidget*>(btnPrev), static_cast<QWidget*>(btnNext),
                     static_cast<QWidget*>(btnLast)})
    w->setEnabled(open);
  mnuCopy->setEnabled(open);
  for (QAction* a : {mnuSort, mnuCount, mnuSum, mnuAverage, mnuMax, mnuMin}) a->setEnabled(open);
  mnugroup->setEnabled(open);
  const bool writable = open && qryData->CanModify();
  btnIns->setEnabled(writable);
  btnDel->setEnabled(writable);
  mnuIns->setEnabled(btnIns->isEnabled());
  mnuDel->setEnabled(btnDel->isEnabled());
  mnuPaste->setEnabled(btnDel->isEnabled());
  if (!open) return;

  for (const auto& f : qryData->Fields()) {
    const TFieldType type = f->DataType();
    if ((type == ftOraBlob || type == ftOraClob) && OwnerKind() != TDataOwnerKind::Table)
      f->SetReadOnly(true);
    if (type == ftBytes) f->SetReadOnly(true);
  }
  InstallDisplayTexts(qryData);
  LoadColumnWidths();

  // The kinds the dialogs edit carry an ellipsis button.
  auto ellipsis = [](TDBGridItem* item) {
    const TField* f = item->Field();
    if (!f) return;
    switch (f->DataType()) {
      case ftBlob:
      case ftMemo:
      case ftOraBlob:
      case ftOraClob:
      case ftWideMemo:
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftFixedWideChar:
      case ftDate:
      case ftDateTime:
      case ftTimeStamp:
      case ftTimeStampOffset:
        item->SetButtonStyle(cbsEllipsis);
        break;
      default:
        break;
    }
  };
  if (grdData1->DataSource())
    for (int i = 0; i < grdData1->Columns()->Count(); ++i) ellipsis(grdData1->Columns()->Items(i));
  if (grdData2->DataSource())
    for (int i = 0; i < grdData2->Rows()->Count(); ++i) ellipsis(grdData2->Rows()->Items(i));
}

// ---- pop-up menus ----

void TfraData::GridMouseMove(TqoDBGridBase* Grid, int X, int Y) {
  if (btnUpdate->isHidden()) {
    (Grid == grdData1 ? FPopup1 : FPopup2) = nullptr;
    return;
  }
  QMenu* menu = nullptr;
  if (Grid == grdData1) {
    if (X < Grid->IndicatorOffset() + 10)
      menu = popRecord;
    else if (Y < Grid->TitleOffset() + 17)
      menu = popColumn;
    FPopup1 = menu;
  } else {
    if (Y < Grid->IndicatorOffset() + 17)
      menu = popRecord;
    else if (X < Grid->ColWidths(0) + Grid->TitleOffset())
      menu = popColumn;
    FPopup2 = menu;
  }
}

void TfraData::GridContextMenu(TqoDBGridBase* Grid, const QPoint& Pos) {
  GridMouseMove(Grid, Pos.x(), Pos.y());
  QMenu* menu = Grid == grdData1 ? FPopup1 : FPopup2;
  if (menu) menu->popup(Grid->viewport()->mapToGlobal(Pos));
}

bool TfraData::eventFilter(QObject* Watched, QEvent* E) {
  if (E->type() == QEvent::ContextMenu) {
    for (TqoDBGridBase* grid :
         {static_cast<TqoDBGridBase*>(grdData1), static_cast<TqoDBGridBase*>(grdData2)}) {
      if (Watched != grid->viewport()) continue;
      const QPoint pos = static_cast<QContextMenuEvent*>(E)->pos();
      RunGuarded([&] { GridContextMenu(grid, pos); });
      return true;
    }
  }
  if (FPickerCalendar && Watched == FPickerCalendar && E->type() == QEvent::Hide)
    RunGuarded([this] { CloseDatePicker(); });
  return QWidget::eventFilter(Watched, E);
}

void TfraData::popColumnPopup() {
  if (FGridType) {
    const int index = grdData1->RawToDataColumn(grdData1->SelectedCell().X);
    FSelectedColumn = index >= 0 && index < grdData1->Columns()->Count() ? index : 0;
  } else {
    const int index = grdData2->RawToDataRow(grdData2->SelectedCell().Y);
    FSelectedRow = index >= 0 && index < grdData2->Rows()->Count() ? index : 0;
  }
}
