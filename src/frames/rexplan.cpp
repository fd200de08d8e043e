#include "frames/rexplan.h"

#include "controls/qocomctrls.h"
#include "frames/rframes.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

const QString kArrow = QStringLiteral("->");

bool IsBlank(QChar c) {
  return c.isSpace();
}

// A plan node's row begins with the arrow; an arrow further on belongs to an expression (the
// JSON operators), not to the tree.
int ArrowPosition(const QString& Line) {
  qsizetype i = 0;
  while (i < Line.size() && IsBlank(Line[i])) ++i;
  return Line.mid(i, 2) == kArrow ? int(i) : -1;
}

// The text between Key and the next of the later keys (or the end), trimmed, Key removed.
QString GroupValue(const QString& Group, const QString& Key, const QString& NextKey) {
  const QString upper = Group.toUpper();
  const qsizetype start = upper.indexOf(Key);
  if (start < 0) return QString();
  qsizetype end = NextKey.isEmpty() ? -1 : upper.indexOf(NextKey, start + Key.size());
  if (end < 0) end = Group.size();
  return Group.mid(start + Key.size(), end - start - Key.size()).trimmed();
}

TTreDtlInf SplitPlanLine(const QString& Line) {
  TTreDtlInf info;
  const QString upper = Line.toUpper();
  // The estimate group "(cost=... rows=... width=...)" is found by its own opening, so that an
  // operation whose name holds parentheses, or a word such as "rows", keeps both its name and
  // its figures.
  const qsizetype group = upper.indexOf(QStringLiteral("(COST="));
  QString operation = Line;
  if (group >= 0) {
    qsizetype close = Line.indexOf(u')', group);
    if (close < 0) close = Line.size();
    const QString figures = Line.mid(group + 1, close - group - 1);
    QString before = Line.left(group);
    while (!before.isEmpty() && IsBlank(before.back())) before.chop(1);
    operation = before + Line.mid(close + 1);
    info.strCost = GroupValue(figures, QStringLiteral("COST="), QStringLiteral("ROWS="));
    info.strRows = GroupValue(figures, QStringLiteral("ROWS="), QStringLiteral("WIDTH="));
    info.strWidth = GroupValue(figures, QStringLiteral("WIDTH="), QString());
  }
  const int arrow = ArrowPosition(operation);
  if (arrow >= 0) operation = operation.mid(arrow + 2).trimmed();
  info.strOperation = operation;
  return info;
}

QString OneLine(QString Text) {
  Text.replace(u'\t', u' ');
  Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  Text.replace(u'\n', u' ');
  return Text;
}

// Restores the status bar's default text however the copy ends.
struct TDefMessageScope {
  ~TDefMessageScope() {
    if (frmMain) frmMain->SetDefMessage();
  }
};

}  // namespace

QString PlanRootText(const QString& Statement) {
  const QString trimmed = Statement.trimmed();
  qsizetype end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end])) ++end;
  QString word = trimmed.left(end);
  if (word.toUpper() == QLatin1String("CREATE")) word = QStringLiteral("CREATE TABLE AS");
  return word + QStringLiteral(" STATEMENT");
}

QStringList CollectPlanLines(const QString& Statement, const QStringList& Rows) {
  QStringList lines{PlanRootText(Statement)};
  for (qsizetype i = 0; i < Rows.size(); ++i) {
    const QString& row = Rows[i];
    if (i == 0 || ArrowPosition(row) >= 0 ||
        row.toUpper().contains(QStringLiteral("PLANNING TIME:")))
      lines.append(row);
    else
      lines.last() += u' ' + row.trimmed();
  }
  return lines;
}

TTreInf SplitPlanLines(const QStringList& Lines) {
  TTreInf plan;
  int base = -1;  // characters before the first node arrow
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    TTreDtlInf info = SplitPlanLine(Lines[i]);
    const int arrow = ArrowPosition(Lines[i]);
    if (i == 0) {
      info.intLv = 0;
    } else if (arrow < 0) {
      info.intLv = 1;
    } else {
      if (base < 0) base = arrow;
      // Each level below the first arrow is indented by six more characters.
      const int offset = arrow - base;
      info.intLv = arrow == 0 || offset < 0 || offset % 6 != 0 ? 1 : offset / 6 + 2;
    }
    plan.append(std::move(info));
  }
  return plan;
}

TfraExplan::TfraExplan(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("fraExplan"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tolLeft = new QToolBar(this);
  tolLeft->setObjectName(QStringLiteral("tolLeft"));
  tolLeft->setOrientation(Qt::Vertical);
  tolLeft->setFixedWidth(24);
  tolLeft->setIconSize(QSize(16, 16));
  auto addButton = [this](const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(tolLeft);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(frames::MainIcon(image));
    button->setAutoRaise(true);
    tolLeft->addWidget(button);
    return button;
  };
  btnPlan = addButton("btnPlan", QStringLiteral("実行計画を表示する"), 89);
  btnPlan->setCheckable(true);
  btnPlan->setChecked(true);
  btnCopy = addButton("btnCopy", QStringLiteral("結果をクリップボードにコピーする"), 21);
  btnExcel = addButton("btnExcel", QStringLiteral("結果をExcelファイルに出力する"), 44);
  layout->addWidget(tolLeft);

  pnlBody = new QWidget(this);
  pnlBody->setObjectName(QStringLiteral("pnlBody"));
  auto* body = new QVBoxLayout(pnlBody);
  body->setContentsMargins(0, 0, 0, 0);
  pnlPlan = new QWidget(pnlBody);
  pnlPlan->setObjectName(QStringLiteral("pnlPlan"));
  auto* plan = new QVBoxLayout(pnlPlan);
  plan->setContentsMargins(0, 0, 0, 0);
  plan->setSpacing(0);
  hedPlan = new THeaderControl(pnlPlan);
  hedPlan->setObjectName(QStringLiteral("hedPlan"));
  hedPlan->AddSection(QStringLiteral("操作"), 180, Qt::AlignLeft);
  hedPlan->AddSection(QStringLiteral("COST"), 80, Qt::AlignRight);
  // The planner's row estimate, under its own name: a "BYTE" heading over it misread the plan.
  hedPlan->AddSection(QStringLiteral("ROWS"), 80, Qt::AlignRight);
  hedPlan->AddSection(QStringLiteral("WIDTH"), 80, Qt::AlignRight);
  lstPlan = new TqoTreeView(pnlPlan);
  lstPlan->setObjectName(QStringLiteral("lstPlan"));
  lstPlan->SetHeaderControl(hedPlan);
  lstPlan->SetRowSelect(true);
  lstPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The selected node in white on the highlight colour; its figures keep the tree's colour.
  QPalette palette = lstPlan->palette();
  palette.setColor(QPalette::HighlightedText, Qt::white);
  lstPlan->setPalette(palette);
  lstPlan->OnCustomDrawSubItem = [](TqoTreeView* Sender, TqoTreeNode* Node, QPainter* Canvas,
                                    bool& DefaultDraw, const QRect& Rect, QStyle::State,
                                    int SubItemIndex) {
    DefaultDraw = false;
    const THeaderControl* header = Sender->HeaderControl();
    Canvas->setPen(Sender->palette().color(QPalette::Text));
    const QRect inner = Rect.adjusted(5, 0, -5, 0);
    Canvas->drawText(
        inner, header->SectionAlignment(SubItemIndex + 1) | Qt::AlignVCenter | Qt::TextSingleLine,
        Sender->fontMetrics().elidedText(Node->SubItems().value(SubItemIndex), Qt::ElideRight,
                                         inner.width()));
  };
  plan->addWidget(hedPlan);
  plan->addWidget(lstPlan, 1);
  body->addWidget(pnlPlan);
  layout->addWidget(pnlBody, 1);

  qryData = new TFDQuery(this);
  qryData->setObjectName(QStringLiteral("qryData"));
  qryPlan = new TFDQuery(this);
  qryPlan->setObjectName(QStringLiteral("qryPlan"));

  connect(btnPlan, &QToolButton::toggled, this, Guarded([this](bool) { btnPlanClick(); }));
  connect(btnCopy, &QToolButton::clicked, this, Guarded([this](bool) { btnCopyClick(); }));
  connect(btnExcel, &QToolButton::clicked, this, Guarded([this](bool) { btnExcelClick(); }));
}

void TfraExplan::SetSQL(const QString& Value) {
  qryData->Close();
  qryData->ResourceOptions.ParamCreate = Value.left(6).toUpper() != QLatin1String("CREATE");
  qryData->SQL.SetText(Value);
  FSQL = qryData->SQL.Text();
}

void TfraExplan::ShowData() {
  if (btnPlan->isChecked()) ShowPlan();
}

void TfraExplan::ShowPlan() {
  frames::BindQuery(qryPlan, frames::OwnerConnection(FOwner));
  // Values the window gave the statement's parameters stay with them.
  std::vector<std::pair<QString, QVariant>> values;
  for (const auto& param : qryPlan->Params()) values.emplace_back(param->Name(), param->Value());
  qryPlan->Close();
  fd::WrappedSql plan;
  plan.Own(QStringLiteral(" EXPLAIN (FORMAT TEXT) ")).User(FSQL);
  qryPlan->SQL.SetText(plan.Text());
  for (const auto& [name, value] : values)
    if (TFDParam* param = qryPlan->FindParam(name)) param->SetValue(value);

  struct TClose {
    TFDQuery* query;
    ~TClose() { query->Close(); }
  } close{qryPlan};
  const frames::TUpdateScope updates(lstPlan);
  lstPlan->clear();
  plan.Run([this] { qryPlan->Open(); });
  QStringList rows;
  for (qryPlan->First(); !qryPlan->Eof(); qryPlan->Next())
    rows.append(qryPlan->Fields()[0]->AsString());
  BuildTree(SplitPlanLines(CollectPlanLines(FSQL, rows)));
}

void TfraExplan::BuildTree(const TTreInf& Plan) {
  // The nodes from the root to the previous one, with their levels: a deeper level becomes a
  // child of the previous node, the same or a higher one a child of the nearest node above it.
  std::vector<std::pair<TqoTreeNode*, int>> path;
  for (const TTreDtlInf& line : Plan) {
    while (!path.empty() && path.back().second >= line.intLv) path.pop_back();
    TqoTreeNode* parent = line.intLv == 0 || path.empty() ? nullptr : path.back().first;
    TqoTreeNode* node = lstPlan->AddChild(parent, line.strOperation);
    node->SetSubItems({line.strCost, line.strRows, line.strWidth});
    path.emplace_back(node, line.intLv);
  }
  if (QTreeWidgetItem* first = lstPlan->topLevelItem(0))
    lstPlan->expandRecursively(lstPlan->indexFromItem(first));
  // Operations (indented by their level) and costs are read whole: their columns grow from the
  // designed widths to the longest text.
  const QFontMetrics metrics = lstPlan->fontMetrics();
  int operation = 180, cost = 80;
  for (const TqoTreeNode* node : lstPlan->Nodes()) {
    operation = qMax(operation, lstPlan->indentation() * (node->Level() + 1) +
                                    metrics.horizontalAdvance(node->Text()) + 12);
    cost = qMax(cost, metrics.horizontalAdvance(node->SubItems().value(0)) + 12);
  }
  hedPlan->resizeSection(0, qMin(operation, 900));
  hedPlan->resizeSection(1, qMin(cost, 300));
}

void TfraExplan::btnPlanClick() {
  const bool shown = btnPlan->isChecked();
  pnlPlan->setVisible(shown);
  btnCopy->setEnabled(shown);
  btnExcel->setEnabled(shown);
}

void TfraExplan::btnCopyClick() {
  bool comma = AppOption.PasteColumn == 1;
  if (AppOption.PasteDialog) {
    const int answer = ShowCheckMessageBox(
        QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION,
        {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
    if (answer != IDYES) return;
  }
  AppOption.PasteColumn = comma ? 1 : 0;
  const QChar delimiter = comma ? u',' : u'\t';

  const TDefMessageScope status;
  const TEscapeScope escape;
  const QList<TqoTreeNode*> nodes = lstPlan->Nodes();
  QString text;
  for (int i = 0; i < nodes.size(); ++i) {
    // A copy stopped half-way would pass for the whole plan: the clipboard keeps what it held.
    if (IsEscapePressed()) return;
    if (frmMain) frmMain->SetLoopMessage(i + 1, int(nodes.size()));
    const TqoTreeNode* node = nodes[i];
    const int level = node->Level();
    QString line = QString(level * 2, u' ') + (level > 0 ? QStringLiteral("┗") : QString()) +
                   OneLine(node->Text());
    const QStringList subItems = node->SubItems();
    for (int s = 1; s < hedPlan->SectionCount(); ++s)
      line += delimiter + OneLine(subItems.value(s - 1));
    text += line + QStringLiteral("\r\n");
  }
  QApplication::clipboard()->setText(text);
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
}
