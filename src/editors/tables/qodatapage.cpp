/*
 * Builds a condition panel over a data frame, turns the panel's entries into a SELECT and has the
 * frame run it. The constructor makes the controls, and Setup then applies the options and the
 * history. For a load, RebuildConditions lays out one grid row per column, and OpenData takes the
 * text from MakeSelectSQL and opens the query. The show button, the column chooser and the Enter
 * key ask the host for the reload instead of loading here. The panel can move to another splitter,
 * and btnWhereClick sizes it wherever it sits.
 */
#include "editors/tables/qodatapage.h"

#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/ffldlist.h"
#include "editors/tables/qotableform.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The order is relied on: colEqual to colLike are looped over as the condition columns, colSort
// comes last, and the header titles follow the same sequence.
enum { colName, colEqual, colNotEqual, colFrom, colTo, colLike, colSort, colCount };

// A name in double quotes, inner double quotes doubled, whatever it holds.
QString DoubleQuoted(const QString& Name) {
  // Inner quotes are doubled before the outer ones are added, or those would be doubled too: a"b
  // becomes "a""b".
  QString inner = Name;
  inner.replace(u'"', QStringLiteral("\"\""));
  return u'"' + inner + u'"';
}

// A cell of blanks counts as empty, but the trimming is for this test only; a filled cell enters
// the statement as typed.
bool Filled(const QString& Cell) {
  return !Cell.trimmed().isEmpty();
}

}  // namespace

TqoDataPage::TqoDataPage(TqoTableForm* Host) : QWidget(Host), FHost(Host) {
  setObjectName(QStringLiteral("pnlData"));
  CreateComponents();
}

void TqoDataPage::CreateComponents() {
  pnlWhere = new QWidget(this);
  pnlWhere->setObjectName(QStringLiteral("pnlWhere"));

  tolField = new QWidget(pnlWhere);
  tolField->setObjectName(QStringLiteral("tolField"));
  auto* tools = new QHBoxLayout(tolField);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(1);
  const auto tool = [this, tools](const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(tolField);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    if (frmMain && frmMain->imgMain) button->setIcon(frmMain->imgMain->Icon(image));
    tools->addWidget(button);
    return button;
  };
  btnExec = tool("btnExec", QStringLiteral("データを表示"), 28);
  btnField = tool("btnField", QStringLiteral("表示項目の指定"), 12);
  btnWhere = tool("btnWhere", QStringLiteral("抽出条件・ソート順設定"), 96);
  // The grid follows the button's toggled signal, so setChecked from code would run the handler as
  // well as a click; Setup blocks the signal for that reason.
  btnWhere->setCheckable(true);
  btnGrdWhereClear = tool("btnGrdWhereClear", QStringLiteral("抽出条件・ソート順設定クリア"), 117);
  btnExecSQL =
      tool("btnExecSQL", QStringLiteral("指定した条件のSELECT文をクリップボードに出力"), 10);

  pnlCondition = new QWidget(pnlWhere);
  pnlCondition->setObjectName(QStringLiteral("pnlCondition"));
  lblWhere = new QLabel(QStringLiteral(" 条件"), pnlCondition);
  lblWhere->setObjectName(QStringLiteral("lblWhere"));
  cmbWhere = new TqoComboBox(pnlCondition);
  cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
  cmbWhere->setInsertPolicy(QComboBox::NoInsert);
  cmbWhere->setMaxVisibleItems(20);
  lblRecord = new QLabel(QStringLiteral("表示件数"), pnlCondition);
  lblRecord->setObjectName(QStringLiteral("lblRecord"));
  txtRecord = new TqoNumEdit(pnlCondition);
  txtRecord->setObjectName(QStringLiteral("txtRecord"));
  // Nine characters also keep the number far below the range of the 64-bit conversion in
  // MakeSelectSQL.
  txtRecord->setMaxLength(9);
  txtRecord->setAlignment(Qt::AlignRight);
  txtRecord->setFixedWidth(80);
  auto* strip = new QHBoxLayout(pnlCondition);
  strip->setContentsMargins(4, 0, 4, 0);
  strip->setSpacing(5);
  strip->addWidget(lblWhere);
  strip->addWidget(cmbWhere, 1);
  strip->addSpacing(3);
  strip->addWidget(lblRecord);
  strip->addWidget(txtRecord);
  for (QObject* control : {static_cast<QObject*>(txtRecord), static_cast<QObject*>(cmbWhere)})
    control->installEventFilter(this);
  // In an editable combo box the inner line edit receives the typed keys, so it needs the filter
  // itself for Enter to be seen.
  if (cmbWhere->lineEdit()) cmbWhere->lineEdit()->installEventFilter(this);

  grdWhere = new TqoStringGrid(pnlWhere);
  grdWhere->setObjectName(QStringLiteral("grdWhere"));
  grdWhere->SetColCount(colCount);
  // One header row and one blank row, the same minimum that RebuildConditions keeps for an object
  // without columns.
  grdWhere->SetRowCount(2);
  grdWhere->SetFixedRows(1);
  // The column names stay in view while the conditions scroll; they cannot be edited.
  grdWhere->SetFixedCols(1);
  grdWhere->SetGridMode(geAccess);
  grdWhere->SetOptions(grdWhere->Options() + goEditing + goColSizing);
  const QStringList titles{QStringLiteral("項目名"),       QStringLiteral("＝(一致)"),
                           QStringLiteral("＜＞(不一致)"), QStringLiteral("≦(下限値)"),
                           QStringLiteral("≧(上限値)"),    QStringLiteral("LIKE(部分一致)"),
                           QStringLiteral("ソート順序")};
  grdWhere->SetHeader(titles);
  grdWhere->SetColWidths(colName, 200);
  for (int col = colEqual; col <= colLike; ++col) grdWhere->SetColWidths(col, 120);
  grdWhere->SetColWidths(colSort, 80);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(2);
  top->addWidget(tolField);
  top->addWidget(pnlCondition, 1);
  auto* panel = new QVBoxLayout(pnlWhere);
  panel->setContentsMargins(0, 1, 0, 1);
  panel->setSpacing(1);
  panel->addLayout(top);
  panel->addWidget(grdWhere, 1);

  fraData = new TfraData(FHost);
  fraData->setObjectName(QStringLiteral("fraData"));
  splWhere = new QSplitter(Qt::Vertical, this);
  splWhere->setObjectName(QStringLiteral("splWhere"));
  splWhere->setChildrenCollapsible(false);
  splWhere->addWidget(pnlWhere);
  splWhere->addWidget(fraData);
  // Extra height goes to the data frame when the window grows, while the condition panel keeps its
  // own.
  splWhere->setStretchFactor(0, 0);
  splWhere->setStretchFactor(1, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(splWhere);

  connect(btnExec, &QToolButton::clicked, this, Guarded([this](bool) { FHost->Reload(btnExec); }));
  connect(btnField, &QToolButton::clicked, this, Guarded([this](bool) { btnFieldClick(); }));
  connect(btnWhere, &QToolButton::toggled, this, Guarded([this](bool) { btnWhereClick(); }));
  connect(btnGrdWhereClear, &QToolButton::clicked, this,
          Guarded([this](bool) { btnGrdWhereClearClick(); }));
  connect(btnExecSQL, &QToolButton::clicked, this, Guarded([this](bool) { btnExecSQLClick(); }));
  // The button starts unchecked, so this hides the grid and shrinks the panel to its strip until
  // Setup applies the option.
  btnWhereClick();
}

void TqoDataPage::Setup(int DefTopRecord, const QString& Schema, const QString& Name) {
  {
    // With the signal blocked, the explicit call below runs the layout exactly once, also when the
    // checked state does not change.
    const QSignalBlocker block(btnWhere);
    btnWhere->setChecked(AppOption.ShowWhereGrid);
  }
  btnWhereClick();
  // A value of 0 or less leaves the field untouched, since MakeSelectSQL would refuse a 0.
  if (DefTopRecord > 0) txtRecord->setText(QString::number(DefTopRecord));
  QStringList history;
  LoadWhereConditions(Schema, Name, history);
  const QSignalBlocker block(cmbWhere);
  cmbWhere->clear();
  cmbWhere->addItems(history);
  // Filling an empty combo box selects its first item, so without this the newest stored condition
  // would filter the first load unasked.
  cmbWhere->setEditText(QString());
}

// ---- Layout ----

void TqoDataPage::btnWhereClick() {
  // The state is read from the button and not passed in, so the method can be called at any time
  // to apply the layout again, as Setup and the two placing methods do.
  const bool down = btnWhere->isChecked();
  grdWhere->setVisible(down);
  btnGrdWhereClear->setVisible(down);
  btnExecSQL->setVisible(down);
  const int strip = qMax(24, pnlCondition->sizeHint().height() + 2);
  // The panel sits above the data frame or, on the view editor's plan page, above the plan.
  QSplitter* split = qobject_cast<QSplitter*>(pnlWhere->parentWidget());
  if (!split) split = splWhere;
  // Handle 1 lies between the first and the second pane; a splitter with a single pane has none to
  // drag.
  QSplitterHandle* handle = split->count() > 1 ? split->handle(1) : nullptr;
  if (down) {
    // Both limits are set because setFixedHeight in the other branch pins minimum and maximum
    // alike; leaving either would keep the panel stuck at the strip's height.
    pnlWhere->setMinimumHeight(strip + 40);
    pnlWhere->setMaximumHeight(QWIDGETSIZE_MAX);
    if (handle) handle->setEnabled(true);
    // The grid starts as high as the condition columns of a few rows need.
    const int height = qMax(strip + 150, pnlWhere->sizeHint().height());
    // The lower pane gets at least 100 in the sizes asked for. With a height of 174 and a splitter
    // not laid out yet, at 0, the total is 274 and the sizes are 174 and 100.
    const int total = qMax(split->height(), height + 100);
    if (split->count() > 1) split->setSizes({height, total - height});
  } else {
    pnlWhere->setFixedHeight(strip);
    if (handle) handle->setEnabled(false);
  }
}

void TqoDataPage::PlacePanel(QSplitter* Splitter) {
  // Inserting the panel takes it out of the splitter it was in, and btnWhereClick then finds the
  // new one through the panel's parent.
  Splitter->insertWidget(0, pnlWhere);
  Splitter->setStretchFactor(0, 0);
  btnWhereClick();
}

void TqoDataPage::PlacePanelHome() {
  // A panel already at home is left alone, so a height the user has dragged survives each
  // OpenData.
  if (splWhere->indexOf(pnlWhere) == 0) return;
  splWhere->insertWidget(0, pnlWhere);
  btnWhereClick();
}

// ---- Loading ----

void TqoDataPage::RebuildConditions(const QStringList& Names, const QStringList& Types) {
  // The cells are saved by column name before the grid is cleared, so conditions follow their
  // column when its position changes. The sort cell is saved with them.
  QHash<QString, QStringList> kept;
  for (int row = grdWhere->FixedRows(); row < grdWhere->RowCount(); ++row) {
    const QString name = grdWhere->Cells(colName, row);
    if (name.isEmpty()) continue;
    QStringList cells;
    for (int col = colEqual; col < colCount; ++col) cells << grdWhere->Cells(col, row);
    kept.insert(name, cells);
  }

  grdWhere->Clear();
  grdWhere->SetRowCount(qMax(2, int(Names.size()) + 1));
  const bool table = FHost->ObjType() == ot::Table;
  const QStringList viewCharTypes{QStringLiteral("character"), QStringLiteral("char"),
                                  QStringLiteral("character varying"), QStringLiteral("varchar")};
  for (int i = 0; i < Names.size(); ++i) {
    const int row = i + 1;
    grdWhere->SetCells(colName, row, Names[i]);
    // The saved list starts at colEqual, hence the index col - 1. A column not seen before gets
    // colCount - 1 empty cells.
    const QStringList cells = kept.value(Names[i], QStringList(colCount - 1, QString()));
    for (int col = colEqual; col < colCount; ++col) grdWhere->SetCells(col, row, cells[col - 1]);

    // A type missing from a shorter Types list reads as empty, and its column is then not quoted.
    const QString type = Types.value(i);
    if (!AppOption.WhereAutoQuote ||
        !(table ? CharTypeNames.contains(type) : viewCharTypes.contains(type)))
      continue;
    for (int col = colEqual; col <= colLike; ++col) {
      const QString text = grdWhere->Cells(col, row);
      // Text that already starts with a quote is left as it is, so repeated loads do not quote it
      // again: abc becomes 'abc' once and stays so.
      if (text.isEmpty() || text.startsWith(u'\'')) continue;
      // For a table, a LIKE text without a wildcard is made a substring search: abc becomes
      // '%abc%', while a_c becomes 'a_c'. For a view abc becomes 'abc' and matches the whole value
      // only.
      if (table && col == colLike && !text.contains(u'%') && !text.contains(u'_'))
        grdWhere->SetCells(col, row, QuoteLiteral(u'%' + text + u'%'));
      else
        grdWhere->SetCells(col, row, QuoteLiteral(text));
    }
  }

  FShowFld.erase(std::remove_if(FShowFld.begin(), FShowFld.end(),
                                [&](const QString& name) { return !Names.contains(name); }),
                 FShowFld.end());
  // Columns new to the object join the choice only here, when nothing chosen is left; a choice
  // that still holds a column is not extended.
  if (FShowFld.isEmpty()) FShowFld = Names;
}

// ---- The statement ----

QString TqoDataPage::MakeSelectSQL() {
  // An empty field passes as no limit. The number is only checked here and does not enter the
  // text, so the statement copied to the clipboard has no LIMIT.
  if (!txtRecord->text().isEmpty() && txtRecord->text().toLongLong() == 0) {
    ShowMessageBox(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), MB_ICONWARNING);
    txtRecord->setFocus();
    Abort();
  }
  const QString schema = FHost->SchemaText();
  const QString name = FHost->NameText();

  QStringList columns;
  for (const QString& column : FShowFld) columns << DoubleQuoted(column);
  QString text = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM ") + DoubleQuoted(schema) + u'.' + DoubleQuoted(name);

  bool conditions = false;
  for (int row = grdWhere->FixedRows(); row < grdWhere->RowCount(); ++row) {
    const QString column = grdWhere->Cells(colName, row);
    const auto cell = [&](int col) { return grdWhere->Cells(col, row); };
    bool any = false;
    for (int col = colEqual; col <= colLike; ++col) any = any || Filled(cell(col));
    if (column.isEmpty() || !any) continue;
    // WHERE is written once, before the first row that has a condition; the flag later decides
    // whether the free condition starts with AND or WHERE.
    if (!conditions) text += QStringLiteral(" WHERE ");
    conditions = true;
    const QString n = QuoteObjectName(column, FHost->UseLowerName());
    if (Filled(cell(colEqual))) text += n + QStringLiteral(" = ") + cell(colEqual) + " AND ";
    if (Filled(cell(colNotEqual))) text += n + QStringLiteral(" <> ") + cell(colNotEqual) + " AND ";
    if (Filled(cell(colLike))) text += n + QStringLiteral(" LIKE ") + cell(colLike) + " AND ";
    // Both bounds together become one BETWEEN: 10 and 20 on column n give n BETWEEN 10 AND 20,
    // again followed by " AND " like every other condition.
    if (Filled(cell(colFrom)) && Filled(cell(colTo)))
      text += n + QStringLiteral(" BETWEEN ") + cell(colFrom) + QStringLiteral(" AND ") +
              cell(colTo) + " AND ";
    else if (Filled(cell(colFrom)))
      text += n + QStringLiteral(" >= ") + cell(colFrom) + " AND ";
    else if (Filled(cell(colTo)))
      text += n + QStringLiteral(" <= ") + cell(colTo) + " AND ";
  }
  // The last " AND " goes; its leading blank stays.
  QString trimmed = text;
  while (trimmed.endsWith(u' ')) trimmed.chop(1);
  // The trimmed copy serves the test alone, and the cut is made on the text itself, whose end is
  // exactly "AND ". Without conditions the text ends in a double quote, so even a table named AND
  // is not cut.
  if (trimmed.endsWith(QLatin1String("AND"), Qt::CaseInsensitive)) text.chop(4);

  const QString free = cmbWhere->currentText();
  if (!free.isEmpty()) {
    // In parentheses, so that an OR in it cannot widen the grid's conditions; a "--" comment
    // at its end would swallow the closing parenthesis on the same line.
    text += (conditions ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + u'(' + free +
            (HasLineComment(free) ? QStringLiteral("\n)") : QStringLiteral(")"));
    // The condition heads the object's history.
    QStringList history;
    // An equal entry is left out before the condition is put in front, so reusing one moves it up
    // instead of storing it twice.
    for (int i = 0; i < cmbWhere->count(); ++i)
      if (cmbWhere->itemText(i) != free) history << cmbWhere->itemText(i);
    history.prepend(free);
    {
      const QSignalBlocker block(cmbWhere);
      cmbWhere->clear();
      cmbWhere->addItems(history);
      // Clearing the box also emptied its edit field; selecting the first item puts the condition
      // back.
      cmbWhere->setCurrentIndex(0);
    }
    SaveWhereConditions(schema, name, history);
  }

  struct TSortKey {
    qint64 Key;
    int Row;
    bool Desc;
  };
  QList<TSortKey> sort;
  for (int row = grdWhere->FixedRows(); row < grdWhere->RowCount(); ++row) {
    const QString cell = grdWhere->Cells(colSort, row).trimmed();
    if (cell.isEmpty()) continue;
    const bool desc = cell.toUpper().contains(QLatin1String("DESC"));
    // Digits are collected from anywhere in the cell, so "2 desc" and "desc2" both give key 2.
    QString digits;
    for (const QChar c : cell)
      if (c >= u'0' && c <= u'9') digits += c;
    // A number too long for a key sorts after every other one.
    bool ok = true;
    const qint64 key = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
    // DESC without a number has key 0 and sorts ahead of 1. A cell with neither digits nor DESC
    // gives no key, and the line below empties it.
    if (!digits.isEmpty() || desc)
      sort.append({ok ? key : std::numeric_limits<qint64>::max(), row, desc});
    grdWhere->SetCells(colSort, row, QString());
  }
  if (!sort.isEmpty()) {
    // Equal keys keep their row order because the sort is stable. With a at 10, b at desc and c at
    // 2, the clause is b DESC,c,a and the cells become 1 DESC for b, 2 for c and 3 for a.
    std::stable_sort(sort.begin(), sort.end(),
                     [](const TSortKey& a, const TSortKey& b) { return a.Key < b.Key; });
    QStringList items;
    for (int i = 0; i < sort.size(); ++i) {
      const TSortKey& entry = sort[i];
      items << QuoteObjectName(grdWhere->Cells(colName, entry.Row), FHost->UseLowerName()) +
                   (entry.Desc ? QStringLiteral(" DESC") : QString());
      grdWhere->SetCells(
          colSort, entry.Row,
          QString::number(i + 1) + (entry.Desc ? QStringLiteral(" DESC") : QString()));
    }
    text += QStringLiteral(" ORDER BY ") + items.join(u',');
  }
  return text;
}

// ---- Showing the data ----

void TqoDataPage::CloseConditionEditor() {
  if (grdWhere->IsActiveControl()) grdWhere->SetEditorMode(false);
}

void TqoDataPage::OpenData() {
  PlacePanelHome();
  fraData->SetTableName(FHost->SchemaText() + u'.' + FHost->NameText());
  // A refused row limit aborts inside MakeSelectSQL, before the frame is given a new statement or
  // opened.
  fraData->SetSQL(MakeSelectSQL());
  if (!fraData->SQL().isEmpty()) {
    fraData->Prepare();
    fraData->Open();
  }
  if (grdWhere->RowCount() > 1) grdWhere->FocusCell(colEqual, 1, true);
}

void TqoDataPage::CloseData() {
  fraData->qryData->Close();
  fraData->grdData1->SetDataSource(nullptr);
  fraData->grdData2->SetDataSource(nullptr);
}

// ---- Controls ----

bool TqoDataPage::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    const bool condition =
        Watched == txtRecord || Watched == cmbWhere || Watched == cmbWhere->lineEdit();
    if (condition && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      // The shown page is loaded again at once, without the revert question.
      RunGuarded([this] { FHost->ReloadPage(); });
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TqoDataPage::btnFieldClick() {
  TfrmFieldList::ShowWindow(FHost->OwnerForm(), FHost->SchemaText(), FHost->NameText(), FShowFld);
  // The reload is requested without comparing the old and the new choice.
  FHost->Reload(btnField);
}

void TqoDataPage::btnGrdWhereClearClick() {
  if (ShowMessageBox(QStringLiteral("抽出条件・ソート順をクリアしますか？"),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Column names, the free condition, the row limit and the chosen columns stay. Nothing is
  // reloaded, so the rows shown remain until the next load.
  for (int row = grdWhere->FixedRows(); row < grdWhere->RowCount(); ++row)
    for (int col = colEqual; col < colCount; ++col) grdWhere->SetCells(col, row, QString());
}

void TqoDataPage::btnExecSQLClick() {
  // Building the text has its usual effects: sort cells are renumbered and a free condition enters
  // the history. A refused limit aborts before the clipboard is touched.
  QApplication::clipboard()->setText(MakeSelectSQL());
  ShowMessageBox(QStringLiteral("指定した条件のSELECT文を、") + QStringLiteral("\r\n") +
                     QStringLiteral("クリップボードに出力しました。"),
                 MB_ICONINFORMATION);
}
