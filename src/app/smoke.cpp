#include "app/smoke.h"

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "frames/rcross.h"
#include "frames/rdata.h"
#include "frames/rgrant.h"
#include "frames/rpartition.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_objtype.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

void Say(const QString& Text) {
  std::fprintf(stderr, "smoke: %s\n", qPrintable(Text));
  std::fflush(stderr);
}

// ---- Shortcut contexts, as Qt decides whether a command's shortcut is live ----

bool LiveForWidget(Qt::ShortcutContext Context, QWidget* W, QWidget* ActiveWindow) {
  if (!W->isVisible() || !W->isEnabled()) return false;
  if (Context == Qt::ApplicationShortcut) return true;
  QWidget* focus = QApplication::focusWidget();
  if (Context == Qt::WidgetShortcut) return W == focus;
  if (Context == Qt::WidgetWithChildrenShortcut) {
    const QWidget* w = focus;
    while (w && w != W &&
           (w->windowType() == Qt::Widget || w->windowType() == Qt::Popup ||
            w->windowType() == Qt::SubWindow))
      w = w->parentWidget();
    return w == W;
  }
  // A window's shortcut: in the active window, and inside a work-area window only while that
  // window holds the focus.
  QWidget* active = ActiveWindow;
  if (active && active != W->window()) {
    if (active->windowType() == Qt::Tool && active->parentWidget())
      active = active->parentWidget()->window();
    else if (active->windowType() == Qt::Popup && active->focusProxy())
      active = active->focusProxy()->window();
  }
  if (active != W->window()) return false;
  const QWidget* sub = W;
  while (sub && sub->windowType() != Qt::SubWindow && !sub->isWindow()) sub = sub->parentWidget();
  if (sub && sub->windowType() == Qt::SubWindow) {
    const QWidget* w = focus;
    while (w && w != sub) w = w->parentWidget();
    return w == sub;
  }
  return true;
}

bool LiveAction(Qt::ShortcutContext Context, const QAction* Action, QWidget* ActiveWindow) {
  for (QObject* object : Action->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(object)) {
      if (menu->menuAction() != Action && LiveAction(Context, menu->menuAction(), ActiveWindow))
        return true;
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
      if (LiveForWidget(Context, widget, ActiveWindow)) return true;
    }
  }
  return false;
}

QString CommandName(const QObject* Command) {
  QString name = Command->objectName();
  if (name.isEmpty()) {
    if (auto* action = qobject_cast<const QAction*>(Command)) name = action->text();
  }
  const QObject* owner = Command->parent();
  while (owner && !qobject_cast<const QWidget*>(owner)) owner = owner->parent();
  const QWidget* window = owner ? static_cast<const QWidget*>(owner) : nullptr;
  while (window && window->parentWidget() && window->windowType() != Qt::SubWindow &&
         !window->isWindow())
    window = window->parentWidget();
  if (window && window->windowType() == Qt::SubWindow) {
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget())
      window = sub->widget();
  }
  return window ? QStringLiteral("%1 (%2)").arg(name, window->metaObject()->className()) : name;
}

// ---- The run ----

// One step: it waits until Ready (none: at once), then does Act.
struct TStep {
  QString Name;
  std::function<bool()> Ready;
  std::function<void()> Act;
};

class TSmokeRun : public QObject {
 public:
  TSmokeRun(TfrmMain& Window, QString Schema, QString Table, QString Shots)
      : QObject(QCoreApplication::instance()),
        window_(&Window),
        schema_(std::move(Schema)),
        table_(std::move(Table)),
        shots_(std::move(Shots)),
        prompts_([this](const TPrompt& Prompt) { return Answer(Prompt); }) {
    // The run ends the program itself, with its verdict, also after the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    Plan();
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
    deadline_ = QDeadlineTimer(kStepTime);
  }

 private:
  static constexpr int kStepTime = 60000;

  void Fail(const QString& Text) {
    ++failures_;
    Say(QStringLiteral("FAILED: ") + Text);
  }

  void Tick() {
    if (busy_) return;
    if (next_ >= steps_.size()) return Finish();
    const TStep& step = steps_[next_];
    bool ready = true;
    busy_ = true;
    const bool ran = RunGuarded([&] { ready = !step.Ready || step.Ready(); });
    busy_ = false;
    if (!ran) ready = false;
    if (!ready) {
      if (!deadline_.hasExpired()) return;
      Fail(QStringLiteral("timed out: ") + step.Name);
      return Finish();
    }
    Say(step.Name);
    busy_ = true;
    if (!RunGuarded([&] { step.Act(); })) Fail(QStringLiteral("error in: ") + step.Name);
    busy_ = false;
    ++next_;
    deadline_ = QDeadlineTimer(kStepTime);
  }

  void Finish() {
    timer_.stop();
    if (finished_) return;
    finished_ = true;
    Say(failures_ ? QStringLiteral("%1 fault(s)").arg(failures_) : QStringLiteral("passed"));
    QCoreApplication::exit(failures_ ? 1 : 0);
  }

  // Every message is a fault, except the question of the pending change when the editor closes.
  TPromptAnswer Answer(const TPrompt& Prompt) {
    if (!closeAnswers_.isEmpty() &&
        Prompt.Text == QStringLiteral("情報が変更されています。コンパイルしますか？")) {
      const int result = closeAnswers_.takeFirst();
      Say(QStringLiteral("asked \"%1\", answered %2").arg(Prompt.Text).arg(result));
      return {result, std::nullopt, std::nullopt};
    }
    Fail(QStringLiteral("unexpected message: ") + Prompt.Text);
    return {Prompt.Buttons.value(Prompt.DefaultButton), std::nullopt, std::nullopt};
  }

  // A figure of the catalog, by a statement with the table's oid as :oid.
  int CatalogCount(const QString& Sql) {
    TFDQuery query;
    query.SetConnection(form_->dbsMain);
    query.SQL.SetText(Sql);
    query.ParamByName(QStringLiteral("oid")).SetAsString(QString::number(oid_));
    query.Open();
    const int count = query.Fields()[0]->AsString().toInt();
    query.Close();
    return count;
  }

  void CheckShortcuts(const QString& Where) {
    for (const QString& clash : AmbiguousShortcuts())
      Fail(QStringLiteral("ambiguous shortcut in %1: %2").arg(Where, clash));
  }

  void Shoot(const QString& Name) {
    if (shots_.isEmpty()) return;
    QDir().mkpath(shots_);
    const QString file =
        QStringLiteral("%1/%2-%3.png").arg(shots_).arg(++shot_, 2, 10, QChar(u'0')).arg(Name);
    if (!window_->grab().save(file, "PNG")) Fail(QStringLiteral("cannot write ") + file);
  }

  TfrmTable* Editor() const {
    for (QMdiSubWindow* sub : window_->MdiArea()->subWindowList())
      if (auto* editor = qobject_cast<TfrmTable*>(sub->widget())) return editor;
    return nullptr;
  }

  // The page shows rows where the catalog has them.
  void CheckPage(const QString& Page, int Catalog, int Shown) {
    Say(QStringLiteral("  %1: catalog %2, shown %3").arg(Page).arg(Catalog).arg(Shown));
    if (Catalog > 0 && Shown == 0) Fail(QStringLiteral("page %1 is empty").arg(Page));
  }

  void CheckPages(int Index);
  void Plan();

  QPointer<TfrmMain> window_;
  QString schema_, table_, shots_;
  TPromptAnswererScope prompts_;
  QList<int> closeAnswers_;
  QList<TStep> steps_;
  qsizetype next_ = 0;
  QTimer timer_;
  QDeadlineTimer deadline_;
  bool busy_ = false;
  bool finished_ = false;
  int failures_ = 0;
  int shot_ = 0;
  QPointer<TfrmObject> form_;
  QPointer<TfrmTable> editor_;
  qint64 oid_ = 0;
  QString comment_;
};

void TSmokeRun::CheckPages(int Index) {
  QWidget* page = editor_->pagObject->widget(Index);
  const QString name = editor_->pagObject->tabText(Index);
  editor_->pagObject->setCurrentIndex(Index);
  QCoreApplication::processEvents();
  if (editor_->pagObject->currentIndex() != Index)
    return Fail(QStringLiteral("page %1 does not show").arg(name));
  if (page == editor_->tabDefine) {
    CheckPage(name,
              CatalogCount(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                          ":oid AND attnum > 0 AND NOT attisdropped")),
              editor_->LastDataRow());
    CheckPage(name + QStringLiteral(" (constraints)"),
              CatalogCount(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conrelid = "
                                          ":oid AND contype IN ('p', 'u', 'f', 'c', 'x')")),
              editor_->TreeEntries(66).size());
  } else if (page == editor_->tabSource) {
    CheckPage(name, 1, editor_->txtSource->text().contains(QStringLiteral("CREATE")) ? 1 : 0);
  } else if (page == editor_->tabData) {
    TFDQuery* data = editor_->fraDataPage->fraData->qryData;
    CheckPage(name,
              CatalogCount(QStringLiteral(
                  "SELECT (xpath('/row/c/text()', query_to_xml(format('SELECT count(*) AS c "
                  "FROM %s', :oid::regclass), false, true, '')))[1]::text::int")),
              data->Active() ? data->RecordCount() : 0);
  } else if (page == editor_->tabPartition) {
    CheckPage(name,
              CatalogCount(QStringLiteral("SELECT count(*) FROM pg_inherits WHERE inhparent = :oid "
                                          "OR inhrelid = :oid")),
              editor_->fraPartition->lstTables->Nodes().size() - 1);
  } else if (page == editor_->tabPolicy) {
    CheckPage(name,
              CatalogCount(QStringLiteral("SELECT count(*) FROM pg_policy WHERE polrelid = :oid")),
              editor_->lstPolicy->ItemCount());
  } else if (page == editor_->tabGrant) {
    CheckPage(name,
              CatalogCount(QStringLiteral("SELECT count(*) FROM pg_class c, aclexplode(c.relacl) "
                                          "WHERE c.oid = :oid")),
              editor_->fraGrant->lstGrant->ItemCount());
  } else if (page == editor_->tabCross) {
    // What depends on the table beyond its own parts: views (through their rules) and
    // partitions.
    CheckPage(name + QStringLiteral(" (referring)"),
              CatalogCount(QStringLiteral(
                  "SELECT count(*) FROM pg_depend WHERE refobjid = :oid AND refclassid = "
                  "'pg_class'::regclass AND classid IN ('pg_rewrite'::regclass, "
                  "'pg_class'::regclass) AND deptype IN ('n', 'a')")),
              editor_->fraCross->lstTree2->Nodes().size() - 1);
  } else {
    Say(QStringLiteral("  %1: shown").arg(name));
  }
  // The focus in the page, as the user's click puts it there.
  for (QWidget* child : page->findChildren<QWidget*>()) {
    if (child->isVisible() && child->focusPolicy() != Qt::NoFocus) {
      child->setFocus();
      break;
    }
  }
  QCoreApplication::processEvents();
  CheckShortcuts(name);
  Shoot(QStringLiteral("page%1").arg(Index));
}

void TSmokeRun::Plan() {
  steps_ << TStep{QStringLiteral("logged on"),
                  [this] {
                    form_ = window_->CurrentForm();
                    return form_ && !form_->lstTree->Nodes().isEmpty();
                  },
                  [this] {
                    window_->activateWindow();
                    Shoot(QStringLiteral("logged-on"));
                  }};
  steps_ << TStep{QStringLiteral("tables of schema ") + schema_,
                  [this] { return QApplication::activeWindow() == window_; },
                  [this] {
                    TqoTreeNode* node = form_->lstTree->Nodes().value(0);
                    for (const QString& text : {schema_, QStringLiteral("TABLE")})
                      node = node ? node->FindName(text, false) : nullptr;
                    if (!node)
                      throw Exception(QStringLiteral("no tree node ") + schema_ + "/TABLE");
                    form_->lstTree->SetSelected(node);
                    form_->lstObject->setFocus();
                  }};
  steps_ << TStep{QStringLiteral("open the editor of ") + table_,
                  [this] {
                    for (int i = 0; i < form_->lstObject->ItemCount(); ++i)
                      if (form_->lstObject->Item(i)->Caption() == table_) return true;
                    return false;
                  },
                  [this] {
                    CheckShortcuts(QStringLiteral("the connection window"));
                    form_->lstObject->clearSelection();
                    for (int i = 0; i < form_->lstObject->ItemCount(); ++i)
                      if (form_->lstObject->Item(i)->Caption() == table_ &&
                          form_->lstObject->Item(i)->ImageIndex() == ot::Table)
                        form_->lstObject->Item(i)->SetSelected(true);
                    form_->actOpenDefine->trigger();
                  }};
  steps_ << TStep{QStringLiteral("every page of the editor"),
                  [this] { return (editor_ = Editor()) != nullptr; },
                  [this] {
                    TFDQuery query;
                    query.SetConnection(form_->dbsMain);
                    query.SQL.SetText(QStringLiteral(
                        "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = "
                        "c.relnamespace WHERE n.nspname = :s AND c.relname = :t"));
                    query.ParamByName(QStringLiteral("s")).SetAsString(schema_);
                    query.ParamByName(QStringLiteral("t")).SetAsString(table_);
                    query.Open();
                    if (query.IsEmpty()) throw Exception(QStringLiteral("no table ") + table_);
                    oid_ = query.Fields()[0]->AsString().toLongLong();
                    query.Close();
                    for (int i = 0; i < editor_->pagObject->count(); ++i) CheckPages(i);
                  }};
  steps_ << TStep{QStringLiteral("close the editor with a change pending"), nullptr, [this] {
                    editor_->pagObject->setCurrentWidget(editor_->tabDefine);
                    comment_ = editor_->txtComment->text();
                    editor_->txtComment->setText(comment_ + QStringLiteral(" (smoke)"));
                    if (!editor_->Modified()) Fail(QStringLiteral("the change is not pending"));
                    closeAnswers_ = {IDCANCEL, IDNO};
                    editor_->MdiWindow()->close();
                    QCoreApplication::processEvents();
                    if (!editor_ || !editor_->Modified())
                      return Fail(QStringLiteral("Cancel did not keep the window and its change"));
                    editor_->MdiWindow()->close();
                  }};
  steps_ << TStep{
      QStringLiteral("close the main window"), [this] { return editor_.isNull(); },
      [this] {
        if (!closeAnswers_.isEmpty()) Fail(QStringLiteral("the change was not asked about"));
        TFDQuery query;
        query.SetConnection(form_->dbsMain);
        query.SQL.SetText(QStringLiteral("SELECT coalesce(obj_description(:oid, 'pg_class'), '')"));
        query.ParamByName(QStringLiteral("oid")).SetAsString(QString::number(oid_));
        query.Open();
        if (query.Fields()[0]->AsString() != comment_)
          Fail(QStringLiteral("No changed the table's comment"));
        query.Close();
        window_->close();
      }};
  steps_ << TStep{QStringLiteral("closed"), [this] { return !window_ || !window_->isVisible(); },
                  [] {}};
}

}  // namespace

QStringList AmbiguousShortcuts() {
  QWidget* active = QApplication::activePopupWidget();
  if (!active) active = QApplication::activeWindow();
  QStringList clashes;
  if (!active) return clashes;
  // Every command that would take each key sequence now.
  QMap<QString, QStringList> takers;
  QSet<const QObject*> seen;
  for (QWidget* widget : QApplication::allWidgets()) {
    for (QAction* action : widget->actions()) {
      if (seen.contains(action)) continue;
      seen.insert(action);
      if (!action->isEnabled() || !action->isVisible()) continue;
      if (!LiveAction(action->shortcutContext(), action, active)) continue;
      for (const QKeySequence& keys : action->shortcuts())
        if (!keys.isEmpty()) takers[keys.toString()] << CommandName(action);
    }
    for (QShortcut* shortcut : widget->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
      if (seen.contains(shortcut)) continue;
      seen.insert(shortcut);
      if (!shortcut->isEnabled() || shortcut->key().isEmpty()) continue;
      if (!LiveForWidget(shortcut->context(), widget, active)) continue;
      takers[shortcut->key().toString()] << CommandName(shortcut);
    }
  }
  for (auto it = takers.cbegin(); it != takers.cend(); ++it)
    if (it.value().size() > 1)
      clashes << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
  return clashes;
}

void ScheduleSmokeRun(TfrmMain& Window) {
  const QString target = qEnvironmentVariable("TARVENIX_SMOKE");
  if (target.isEmpty()) return;
  const qsizetype dot = target.indexOf(u'.');
  if (dot <= 0) {
    Say(QStringLiteral("TARVENIX_SMOKE is not schema.table: ") + target);
    QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
    return;
  }
  new TSmokeRun(Window, target.left(dot), target.mid(dot + 1),
                qEnvironmentVariable("TARVENIX_SMOKE_SHOTS"));
}
