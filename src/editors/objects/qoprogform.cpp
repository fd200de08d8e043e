#include "editors/objects/qoprogform.h"

#include "controls/qochklst.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "workspace/codeassist.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs Handler when the watched control loses the focus to another control of the program (not
// to its own drop-down list, and not because another window became active).
class TExitFilter : public QObject {
 public:
  TExitFilter(QObject* Parent, std::function<void(QObject*)> Handler)
      : QObject(Parent), handler_(std::move(Handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        RunGuarded([&] { handler_(watched); });
    }
    return false;
  }

 private:
  std::function<void(QObject*)> handler_;
};

// The 1-based character position Position (code points, as the server counts) of Text as a
// row and a character index (UTF-16) below the text's first row.
void PositionToRowIndex(const QString& Text, int Position, int& Row, int& Index) {
  Row = 0;
  Index = 0;
  int chars = 1;
  for (qsizetype i = 0; i < Text.size() && chars < Position; ++i) {
    if (Text[i].isHighSurrogate() && i + 1 < Text.size()) {
      ++i;
      Index += 2;
    } else if (Text[i] == u'\n') {
      ++Row;
      Index = 0;
    } else {
      ++Index;
    }
    ++chars;
  }
}

// Lays its items out in rows from left to right, a new row when the next one does not fit;
// hidden widgets take no place.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* Parent) : QLayout(Parent) {
    setContentsMargins(2, 2, 2, 2);
    setSpacing(2);
  }
  ~TFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
  }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override {
    QSize size;
    for (const QLayoutItem* item : items_)
      if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
  }

 private:
  // Places the items inside Rect (when Apply) and returns the height they need.
  int Arrange(const QRect& Rect, bool Apply) const {
    const QMargins m = contentsMargins();
    const QRect area = Rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const QSize hint = item->sizeHint();
      if (x > area.x() && x + hint.width() > area.right() + 1) {
        x = area.x();
        y += rowHeight + spacing();
        rowHeight = 0;
      }
      if (Apply) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + spacing();
      rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - Rect.y() + m.bottom();
  }

  QList<QLayoutItem*> items_;
};

}  // namespace

TWrapBar::TWrapBar(QWidget* Parent) : QWidget(Parent) {
  new TFlowLayout(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QToolButton* TWrapBar::AddButton(QAction* Action, const char* Name, int Width) {
  auto* button = new QToolButton(this);
  button->setObjectName(QLatin1String(Name));
  button->setDefaultAction(Action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  if (Width > 0) button->setFixedWidth(Width);
  layout()->addWidget(button);
  return button;
}

QWidget* TWrapBar::AddSeparator(const char* Name) {
  auto* line = new QFrame(this);
  line->setObjectName(QLatin1String(Name));
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedSize(6, 22);
  layout()->addWidget(line);
  return line;
}

void TWrapBar::AddWidget(QWidget* Widget) {
  Widget->setParent(this);
  layout()->addWidget(Widget);
}

QString QuoteName(const TqoForm* Form, const QString& Name) {
  return QuoteObjectName(Name, Form->UseLowerName());
}

bool ReplaceFirstNoCase(QString& Line, const QString& What, const QString& With) {
  const qsizetype at = Line.indexOf(What, 0, Qt::CaseInsensitive);
  if (at < 0 || What.isEmpty()) return false;
  Line.replace(at, What.size(), With);
  return true;
}

TqoProgramForm::TqoProgramForm(TfrmObject* AOwner, const QString& SettingsKey)
    : TqoForm(AOwner), FSettingsKey(SettingsKey) {
  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));
  // The enabling rules are applied whenever the program waits for input, as the commands'
  // states follow whatever changed them (a privilege box of the privilege page among them).
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { RunGuarded([this] { UpdateActions(); }); });
}

TqoProgramForm::~TqoProgramForm() = default;

QAction* TqoProgramForm::NewAction(const char* Name, const QString& Caption, const QString& Hint,
                                   int Image, std::function<void()> Handler) {
  QAction* action = NewFormAction(this, Name, Caption, Hint, Image);
  connect(action, &QAction::triggered, this, Guarded([action, Handler](bool) {
            // A command runs only while its rule allows it, also through its shortcut.
            if (action->isEnabled()) Handler();
          }));
  return action;
}

TWrapBar* TqoProgramForm::NewToolBar(const char* Name) {
  auto* bar = new TWrapBar(this);
  bar->setObjectName(QLatin1String(Name));
  return bar;
}

QWidget* TqoProgramForm::CreateNamePanel(QWidget* Parent) {
  pnlName = new QWidget(Parent);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* row = new QHBoxLayout(pnlName);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  lblOwner = new QLabel(QStringLiteral("スキーマ"), pnlName);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbSchema = new TqoComboBox(pnlName);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->SetCharCase(ecLowerCase);
  cmbSchema->setMaxVisibleItems(20);
  cmbSchema->AutoSave = true;
  cmbSchema->setMinimumWidth(140);
  lblName = new QLabel(QStringLiteral("名前"), pnlName);
  lblName->setObjectName(QStringLiteral("lblName"));
  txtName = new TqoStrEdit(pnlName);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtName->SetCharCase(ecLowerCase);
  txtName->AutoSave = true;
  txtName->setMinimumWidth(200);
  row->addWidget(lblOwner);
  row->addWidget(cmbSchema);
  row->addSpacing(6);
  row->addWidget(lblName);
  row->addWidget(txtName, 1);

  auto* exit = new TExitFilter(this, [this](QObject* sender) { txtNameExit(sender); });
  cmbSchema->installEventFilter(exit);
  txtName->installEventFilter(exit);
  connect(cmbSchema, &TqoComboBox::DropDown, this, Guarded([this] { cmbSchemaDropDown(); }));
  connect(cmbSchema, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  connect(txtName, &QLineEdit::textChanged, this, Guarded([this](const QString&) { OnChange(); }));
  return pnlName;
}

void TqoProgramForm::CreatePages() {
  pagObject = new QTabWidget(this);
  pagObject->setObjectName(QStringLiteral("pagObject"));
  connect(pagObject, &QTabWidget::currentChanged, this,
          Guarded([this](int index) { PageChanged(index); }));
}

QWidget* TqoProgramForm::AddPage(const char* Name, const QString& Caption) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  FPageGuard = true;
  pagObject->addTab(page, Caption);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
  if (QLatin1String(Name) == QLatin1String("tabSource")) {
    tabSource = page;
    txtSource = new TqoMemo(page);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(txtSource);
    // The editor announces its first change after the text was filled (its save point).
    connect(txtSource, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
              if (changed) OnChange();
            }));
  }
  return page;
}

void TqoProgramForm::FollowGrantChanges(TfraGrant* Frame) {
  for (std::function<void()>* handler :
       {&Frame->chkGrant->OnClickCheckL, &Frame->chkGrant->OnClickCheckR}) {
    std::function<void()> frame = *handler;
    *handler = [this, frame] {
      if (frame) frame();
      RunGuarded([this] { UpdateActions(); });
    };
  }
}

// ---- Pages ----

QWidget* TqoProgramForm::ActivePage() const {
  return pagObject ? pagObject->widget(FPageIndex) : nullptr;
}

void TqoProgramForm::SetActivePage(QWidget* Page) {
  pagObject->setCurrentWidget(Page);
}

void TqoProgramForm::SetInitialPage(QWidget* Page) {
  FPageGuard = true;
  pagObject->setCurrentWidget(Page);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

void TqoProgramForm::SetPageVisible(QWidget* Page, bool Visible) {
  const int index = pagObject->indexOf(Page);
  if (index < 0) return;
  FPageGuard = true;
  pagObject->setTabVisible(index, Visible);
  // A hidden page hands over to the first page; what it showed is read again by the caller.
  if (!Visible && FPageIndex == index) pagObject->setCurrentIndex(0);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

void TqoProgramForm::PageChanged(int Index) {
  if (FPageGuard || Index == FPageIndex) return;
  // Until the question is answered the page left is the window's page; refused, it comes back.
  struct TRevert {
    TqoProgramForm* form;
    bool keep = false;
    ~TRevert() {
      if (keep) return;
      form->FPageGuard = true;
      form->pagObject->setCurrentIndex(form->FPageIndex);
      form->FPageGuard = false;
    }
  } revert{this};
  if (!pagObjectChanging()) return;
  revert.keep = true;
  FPageIndex = Index;
  UpdateActions();
  pagObjectChange();
}

bool TqoProgramForm::pagObjectChanging() {
  if (Modified()) {
    const int answer =
        ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                       MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
      Compile(this);
    else if (answer == IDNO)
      SetModified(false);
    else
      return false;
  }
  return !Modified();
}

void TqoProgramForm::Reload(QObject* Sender) {
  if (Modified() && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                                   MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  ShowDefine();
  UpdateActions();
}

void TqoProgramForm::OnChange() {
  SetModified(true);
  UpdateActions();
}

// ---- Connection ----

TfrmObject* TqoProgramForm::Connection() const {
  TfrmObject* owner = OwnerForm();
  if (!owner) throw Exception(QStringLiteral("接続がありません。"));
  return owner;
}

QString TqoProgramForm::ConnectionParam(const char* Name) const {
  TfrmObject* owner = OwnerForm();
  return owner ? owner->dbsMain->Params.Values(QLatin1String(Name)) : QString();
}

QString TqoProgramForm::DefaultSchema() const {
  return ConnectionParam("MetaDefSchema");
}

int TqoProgramForm::ServerVersion() const {
  TfrmObject* owner = OwnerForm();
  return owner ? owner->DBVer : 0;
}

TRecParam TqoProgramForm::RecParam(const QString& Schema, const QString& Name,
                                   const QString& Params) const {
  return MakeRecParam(ConnectionParam("Server"), ConnectionParam("Database"), Schema,
                      ConnectionParam("Port"), ConnectionParam("User_Name"),
                      ConnectionParam("Password"), Name, Params, QString());
}

QString TqoProgramForm::SchemaText() const {
  return cmbSchema->currentText();
}

QString TqoProgramForm::NameText() const {
  return txtName->text();
}

// ---- Source text ----

QStringList TqoProgramForm::SourceLines() const {
  QStringList lines;
  const int count = txtSource->Lines().Count();
  lines.reserve(count);
  for (int i = 0; i < count; ++i) lines << txtSource->Lines()[i];
  return lines;
}

void TqoProgramForm::FillSource(const QStringList& Lines) {
  txtSource->BeginUpdate();
  txtSource->Lines().Clear();
  txtSource->Lines().SetText(Lines.join(QLatin1Char('\n')));
  txtSource->EndUpdate();
  txtSource->ClearUndo();
  txtSource->SetRowCol(0, 0);
  txtSource->SetModified(false);
}

bool TqoProgramForm::RunCompileScript(const QStringList& Script, int EditorLine) {
  TfrmObject* owner = Connection();
  TFDConnection* connection = owner->dbsMain;
  int first = 0;  // the line of Script where the statement running now begins
  try {
    connection->StartTransaction();
    QStringList statement;
    auto run = [&] {
      const QString text = statement.join(QLatin1Char('\n'));
      statement.clear();
      if (!text.trimmed().isEmpty()) owner->ExecuteSQL(text);
    };
    for (int i = 0; i < Script.size(); ++i) {
      if (statement.isEmpty()) first = i;
      if (Script[i].trimmed() == QLatin1String(";"))
        run();
      else
        statement << Script[i];
    }
    run();
    connection->Commit();
  } catch (const Exception& e) {
    try {
      connection->Rollback();
    } catch (...) {
      // The connection is gone; the first failure is the one to report.
    }
    ShowMessageBox(e.Message(), MB_ICONERROR);
    if (const auto* server = dynamic_cast<const EFDDBEngineException*>(&e);
        server && server->Position() > 0) {
      // The failed statement's text as it was sent: its lines up to the ending ";" line.
      QString text;
      for (int i = first; i < Script.size() && Script[i].trimmed() != QLatin1String(";"); ++i)
        text += (i > first ? QStringLiteral("\n") : QString()) + Script[i];
      int row = 0, index = 0;
      PositionToRowIndex(text, server->Position(), row, index);
      row += first - EditorLine;
      if (row >= 0 && row < txtSource->Lines().Count()) {
        txtSource->SetRowIndex(row, qMin(index, int(txtSource->Lines()[row].size())));
        txtSource->ScrollCaret();
        txtSource->setFocus();
      }
    }
    return false;
  }
  return true;
}

void TqoProgramForm::WriteScript(QStringList Lines, QIODevice& Stream) {
  DeleteNullLines(Lines);
  const TTextEncoding encoding = qobject_cast<QBuffer*>(&Stream) ? teUTF16LE : GetFileEncoding();
  Stream.write(EncodeText(JoinLines(Lines), encoding, false));
}

// ---- Completion, schema list, window settings ----

void TqoProgramForm::WMCodeAssist(TMessageEvent& Message) {
  if (!CodeAssistActive() || !OwnerForm()) return;
  TfrmObject* owner = OwnerForm();
  RunCodeAssist(txtSource, this, qrySQL, DefaultSchema(), owner->DBVer, owner->g_bPostgresPlus,
                owner->DBAMODE, int(Message.WParam), int(Message.LParam));
}

void TqoProgramForm::cmbSchemaDropDown() {
  QStringList names;
  Connection()->GetSchemaInfo(names, false);
  const QString text = cmbSchema->currentText();
  const QSignalBlocker block(cmbSchema);
  cmbSchema->clear();
  cmbSchema->addItems(names);
  cmbSchema->setEditText(text);
}

void TqoProgramForm::LoadWindowSettings() {
  if (!AppRegistry) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FSettingsKey), true)) return;
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  resize(width, height);
}

void TqoProgramForm::SaveWindowSettings() {
  if (!AppRegistry) return;
  if (QMdiSubWindow* sub = MdiWindow(); sub && (sub->isMaximized() || sub->isMinimized())) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FSettingsKey), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}

void TqoProgramForm::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  if (FShown) return;
  FShown = true;
  RunGuarded([this] { FormShow(); });
}
