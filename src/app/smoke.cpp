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
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_objtype.h"
#include "services/qosub_readscope.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

// QtGui's entry for a key as the window system hands it over, before the focused control sees
// it: the control's shortcut override, then the shortcut map, which decides which command the key
// runs and warns when two would (QTest presses keys through it too). True when a shortcut took
// the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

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

// ---- Keys pressed, and what Qt says meanwhile ----

// Every warning printed during a smoke run (Qt's and the program's), still printed as before and
// kept for the verdict.
struct TMessageLog {
  QStringList Warnings;
  QtMessageHandler Previous = nullptr;
};

TMessageLog& Messages() {
  static TMessageLog log;
  return log;
}

void RecordMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Type == QtWarningMsg || Type == QtCriticalMsg || Type == QtFatalMsg)
    Messages().Warnings << Text;
  if (Messages().Previous) Messages().Previous(Type, Context, Text);
}

// While it lives, every command a pressed key would run is stopped before it runs. A key that
// two commands hold is let through: Qt runs neither and warns, as it would for the user, and the
// probe records where it was pressed.
class TKeyProbe : public QObject {
 public:
  TKeyProbe() { QCoreApplication::instance()->installEventFilter(this); }
  ~TKeyProbe() override { QCoreApplication::instance()->removeEventFilter(this); }
  QString Where;
  QStringList Ambiguous;
  int Taken = 0;

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::Shortcut) return false;
    const auto* shortcut = static_cast<QShortcutEvent*>(Event);
    if (!shortcut->isAmbiguous()) {
      ++Taken;
      return true;
    }
    Ambiguous << shortcut->key().toString() + QStringLiteral(" on ") + Where;
    return false;
  }
};

// Every key sequence that a command of the program holds: the actions and shortcut objects of
// every window.
QList<QKeySequence> RegisteredKeys() {
  QSet<QKeySequence> keys;
  const auto add = [&keys](const QKeySequence& Keys) {
    if (!Keys.isEmpty()) keys << Keys;
  };
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (const QAction* action : top->findChildren<QAction*>())
      for (const QKeySequence& k : action->shortcuts()) add(k);
    for (const QAction* action : top->actions())
      for (const QKeySequence& k : action->shortcuts()) add(k);
    for (const QShortcut* shortcut : top->findChildren<QShortcut*>()) add(shortcut->key());
  }
  QList<QKeySequence> sorted(keys.cbegin(), keys.cend());
  std::sort(sorted.begin(), sorted.end(), [](const QKeySequence& a, const QKeySequence& b) {
    return a.toString() < b.toString();
  });
  return sorted;
}

// Presses each chord of Keys on Control the way the window system hands a key over: the
// shortcut map decides, the control itself is not typed into.
// Lets the work the run started end (a page's read runs as work of its own and holds the
// connection meanwhile), as a user would wait for it before the next click.
void AwaitWork() {
  const QDeadlineTimer deadline(60000);
  while (jobs::Running() > 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void Press(QWidget* Control, const QKeySequence& Keys) {
  for (int i = 0; i < Keys.count(); ++i)
    qt_sendShortcutOverrideEvent(Control, 0, Keys[i].key(), Keys[i].keyboardModifiers());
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
    // The work the last step started ends before the next step looks.
    if (jobs::Running() > 0 && !deadline_.hasExpired()) return;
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
    // Every warning printed so far is a fault: the run's own set-up causes none.
    for (const QString& warning : Messages().Warnings) Fail(QStringLiteral("warning: ") + warning);
    Say(QStringLiteral("%1 warning(s)").arg(Messages().Warnings.size()));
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

  // The rows of a catalog statement with the table's oid as :oid, each its first column.
  QStringList CatalogRows(const QString& Sql) {
    TFDQuery query;
    query.SetConnection(form_->dbsMain);
    query.SQL.SetText(Sql);
    query.ParamByName(QStringLiteral("oid")).SetAsString(QString::number(oid_));
    query.Open();
    QStringList rows;
    for (; !query.Eof(); query.Next()) rows << query.Fields()[0]->AsString();
    query.Close();
    return rows;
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

  // The page shows the rows the catalog holds, no more and no fewer; in the catalog's order when
  // Ordered.
  void CheckPage(const QString& Page, QStringList Catalog, QStringList Shown, bool Ordered) {
    if (!Ordered) {
      Catalog.sort();
      Shown.sort();
    }
    Say(QStringLiteral("  %1: catalog %2 [%3], shown %4 [%5]")
            .arg(Page)
            .arg(Catalog.size())
            .arg(Catalog.join(QStringLiteral(", ")))
            .arg(Shown.size())
            .arg(Shown.join(QStringLiteral(", "))));
    if (Catalog != Shown)
      Fail(QStringLiteral("page %1 does not show what the catalog holds").arg(Page));
  }

  // Presses every key sequence a command of the program holds on each control of Page that
  // takes the focus, as the user's click puts the focus there.
  void PressKeysOn(QWidget* Page, const QString& Name);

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

// The first-level entries of a tree of the dependency page whose kind is one of Kinds.
QStringList FirstLevel(const TqoTreeView* Tree, const QSet<int>& Kinds) {
  QStringList texts;
  for (const TqoTreeNode* node : Tree->Nodes())
    if (node->Level() == 1 && Kinds.contains(node->ImageIndex())) texts << node->Text();
  return texts;
}

void TSmokeRun::CheckPages(int Index) {
  QWidget* page = editor_->pagObject->widget(Index);
  const QString name = editor_->pagObject->tabText(Index);
  editor_->pagObject->setCurrentIndex(Index);
  AwaitWork();
  QCoreApplication::processEvents();
  if (editor_->pagObject->currentIndex() != Index)
    return Fail(QStringLiteral("page %1 does not show").arg(name));
  const auto treeTexts = [](const QList<TqoTreeNode*>& Nodes) {
    QStringList texts;
    for (const TqoTreeNode* node : Nodes) texts << node->Text();
    return texts;
  };
  if (page == editor_->tabDefine) {
    QStringList columns;
    for (int row = 1; row <= editor_->LastDataRow(); ++row)
      columns << editor_->grdColumn->Cells(colName, row);
    CheckPage(name + QStringLiteral(" (columns)"),
              CatalogRows(QStringLiteral(
                  "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = :oid "
                  "AND attnum > 0 AND NOT attisdropped ORDER BY attnum")),
              columns, true);
    CheckPage(name + QStringLiteral(" (constraints)"),
              CatalogRows(QStringLiteral(
                  "SELECT conname FROM pg_catalog.pg_constraint WHERE conrelid = :oid "
                  "AND contype IN ('p', 'u', 'f', 'c', 'x')")),
              treeTexts(editor_->TreeEntries(ot::Constraint)), false);
    // The indexes of their own: those of a key or an exclusion stand under their constraint.
    CheckPage(name + QStringLiteral(" (indexes)"),
              CatalogRows(QStringLiteral(
                  "SELECT c.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid "
                  "= i.indexrelid "
                  "WHERE i.indrelid = :oid AND NOT EXISTS (SELECT FROM pg_catalog.pg_constraint k "
                  "WHERE k.conindid = i.indexrelid AND k.conrelid = :oid)")),
              treeTexts(editor_->TreeEntries(ot::Index)), false);
    CheckPage(name + QStringLiteral(" (triggers)"),
              CatalogRows(QStringLiteral(
                  "SELECT tgname FROM pg_catalog.pg_trigger WHERE tgrelid = :oid AND "
                  "NOT tgisinternal")),
              treeTexts(editor_->TreeEntries(ot::Trigger)), false);
  } else if (page == editor_->tabSource) {
    // The table's text names the table and each of its columns.
    const QString text = editor_->txtSource->text();
    QStringList named;
    const QStringList names =
        CatalogRows(QStringLiteral("SELECT pg_catalog.quote_ident(relname) FROM "
                                   "pg_catalog.pg_class WHERE oid = :oid UNION ALL (SELECT "
                                   "pg_catalog.quote_ident(attname) FROM pg_catalog.pg_attribute "
                                   "WHERE attrelid = :oid AND attnum > 0 "
                                   "AND NOT "
                                   "attisdropped ORDER BY attnum)"));
    for (const QString& n : names)
      if (text.contains(n)) named << n;
    if (!text.contains(QStringLiteral("CREATE TABLE"))) named.clear();
    CheckPage(name, names, named, true);
  } else if (page == editor_->tabData) {
    TFDQuery* data = editor_->fraDataPage->fraData->qryData;
    CheckPage(name,
              CatalogRows(QStringLiteral(
                  "SELECT (pg_catalog.xpath('/row/c/text()', "
                  "pg_catalog.query_to_xml(pg_catalog.format('SELECT pg_catalog.count(*) AS c "
                  "FROM %s', :oid::pg_catalog.regclass), false, true, '')))[1]::text")),
              {QString::number(data->Active() ? data->RecordCount() : 0)}, true);
  } else if (page == editor_->tabPartition) {
    // The table's family: the table at its top and every partition below, at any depth.
    QStringList shown;
    for (const TqoTreeNode* node : editor_->fraPartition->lstTables->Nodes())
      shown << node->SubItems().value(0);
    CheckPage(name,
              CatalogRows(QStringLiteral(
                  "WITH RECURSIVE members(oid) AS (SELECT :oid::oid UNION ALL SELECT i.inhrelid "
                  "FROM pg_catalog.pg_inherits i JOIN members f ON i.inhparent = f.oid) "
                  "SELECT oid::text FROM members")),
              shown, false);
  } else if (page == editor_->tabPolicy) {
    QStringList shown;
    for (int i = 0; i < editor_->lstPolicy->ItemCount(); ++i)
      shown << editor_->lstPolicy->Item(i)->Caption();
    CheckPage(name,
              CatalogRows(
                  QStringLiteral("SELECT polname FROM pg_catalog.pg_policy WHERE polrelid = :oid")),
              shown, false);
  } else if (page == editor_->tabGrant) {
    // Each privilege a role holds, "role: PRIVILEGE" (with " *" for the grant option); without
    // an access list the owner holds every one.
    const TqoListView* list = editor_->fraGrant->lstGrant;
    QStringList shown;
    for (int i = 0; i < list->ItemCount(); ++i)
      for (int column = 1; column < list->ColumnCount(); ++column) {
        const QString cell = list->Item(i)->SubItem(column - 1);
        if (cell.isEmpty()) continue;
        shown << QStringLiteral("%1: %2%3")
                     .arg(list->Item(i)->Caption(), list->ColumnCaption(column).trimmed(),
                          cell == QStringLiteral("G") ? QStringLiteral(" *") : QString());
      }
    CheckPage(name,
              CatalogRows(QStringLiteral(
                  "SELECT CASE a.grantee WHEN 0 THEN 'public' ELSE "
                  "pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text "
                  "END || ': ' || a.privilege_type || CASE WHEN a.is_grantable THEN ' *' ELSE "
                  "'' END FROM pg_catalog.pg_class c, pg_catalog.aclexplode(coalesce(c.relacl, "
                  "pg_catalog.acldefault('r', "
                  "c.relowner))) a WHERE c.oid = :oid")),
              shown, false);
  } else if (page == editor_->tabCross) {
    // The relations on either side. What the table refers to: what its columns, column
    // defaults, constraints and indexes refer to, but the table and its own indexes. What
    // refers to it: the relations, views (through their rules) and other tables (through their
    // foreign keys, not the copies the server makes in partitions) that refer to the table or
    // to one of its constraints (the index of a key).
    const QSet<int> relations = {ot::Table, ot::View, ot::MView, ot::Index, ot::Sequence};
    CheckPage(
        name + QStringLiteral(" (refers to)"),
        CatalogRows(QStringLiteral(
            "SELECT DISTINCT n.nspname::pg_catalog.text || '.' || c.relname FROM "
            "pg_catalog.pg_depend d JOIN "
            "pg_catalog.pg_class "
            "c ON c.oid = d.refobjid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE "
            "d.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND "
            "d.refobjid <> :oid AND NOT EXISTS "
            "(SELECT 1 FROM pg_catalog.pg_index x WHERE x.indexrelid = d.refobjid AND x.indrelid = "
            ":oid) AND ((d.classid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid "
            "AND (d.objid = :oid OR d.objid "
            "IN (SELECT indexrelid FROM pg_catalog.pg_index WHERE indrelid = :oid))) OR (d.classid "
            "= "
            "'pg_catalog.pg_attrdef'::pg_catalog.regclass::pg_catalog.oid AND d.objid IN (SELECT "
            "oid FROM pg_catalog.pg_attrdef WHERE "
            "adrelid = :oid)) OR (d.classid = "
            "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid AND d.objid IN "
            "(SELECT oid FROM pg_catalog.pg_constraint WHERE conrelid = :oid)))")),
        FirstLevel(editor_->fraCross->lstTree1, relations), false);
    CheckPage(name + QStringLiteral(" (referred to by)"),
              CatalogRows(QStringLiteral(
                  "SELECT DISTINCT n.nspname::pg_catalog.text || '.' || c.relname FROM "
                  "pg_catalog.pg_depend d "
                  "JOIN pg_catalog.pg_class "
                  "c ON c.oid = CASE WHEN d.classid = "
                  "'pg_catalog.pg_rewrite'::pg_catalog.regclass::pg_catalog.oid THEN (SELECT "
                  "ev_class FROM pg_catalog.pg_rewrite r WHERE r.oid = d.objid) WHEN d.classid = "
                  "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid THEN (SELECT "
                  "conrelid FROM pg_catalog.pg_constraint k WHERE "
                  "k.oid = d.objid) ELSE d.objid END JOIN pg_catalog.pg_namespace n ON n.oid = "
                  "c.relnamespace WHERE ((d.refclassid = "
                  "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND d.refobjid = "
                  ":oid) OR (d.refclassid = "
                  "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid AND d.refobjid "
                  "IN (SELECT "
                  "oid FROM pg_catalog.pg_constraint WHERE conrelid = :oid))) AND d.classid IN "
                  "('pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid, "
                  "'pg_catalog.pg_rewrite'::pg_catalog.regclass::pg_catalog.oid, "
                  "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid) AND "
                  "c.oid <> :oid AND c.relkind <> 't' AND NOT EXISTS (SELECT 1 FROM "
                  "pg_catalog.pg_depend p "
                  "WHERE d.classid = "
                  "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid AND p.classid = "
                  "d.classid AND p.objid = d.objid AND "
                  "p.deptype IN ('P', 'I'))")),
              FirstLevel(editor_->fraCross->lstTree2, relations), false);
  } else {
    Say(QStringLiteral("  %1: shown").arg(name));
  }
  PressKeysOn(page, name);
  CheckShortcuts(name);
  Shoot(QStringLiteral("page%1").arg(Index));
}

void TSmokeRun::PressKeysOn(QWidget* Page, const QString& Name) {
  const QList<QKeySequence> keys = RegisteredKeys();
  TKeyProbe probe;
  int controls = 0;
  // A key may take a control away (the veil of work that ends meanwhile goes with its button).
  QList<QPointer<QWidget>> found;
  for (QWidget* control : Page->findChildren<QWidget*>()) found << control;
  for (const QPointer<QWidget>& control : found) {
    if (!control || !control->isVisible() || !control->isEnabled() ||
        !(control->focusPolicy() & Qt::TabFocus) || control->focusProxy())
      continue;
    control->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    if (!control->hasFocus()) continue;
    ++controls;
    probe.Where = QStringLiteral("%1 / %2 %3")
                      .arg(Name, control->metaObject()->className(), control->objectName());
    for (const QKeySequence& k : keys)
      if (control) Press(control, k);
  }
  Say(QStringLiteral("  %1: %2 keys pressed on %3 controls, %4 commands would run")
          .arg(Name)
          .arg(keys.size())
          .arg(controls)
          .arg(probe.Taken));
  if (controls == 0) Fail(QStringLiteral("no control of page %1 takes the focus").arg(Name));
  for (const QString& clash : probe.Ambiguous)
    Fail(QStringLiteral("a key two commands hold: ") + clash);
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
                    // The list shows its rows while the rest still comes: it is done when its
                    // work has ended.
                    if (jobs::Running() > 0) return false;
                    for (int i = 0; i < form_->lstObject->ItemCount(); ++i)
                      if (form_->lstObject->Item(i)->Caption() == table_) return true;
                    return false;
                  },
                  [this] {
                    // The main window as a user first meets it: a schema's tables listed (the
                    // README's picture, scripts/smoke.sh --readme).
                    Shoot(QStringLiteral("schema-list"));
                    PressKeysOn(form_, QStringLiteral("the connection window"));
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
                    query.SQL.SetText(
                        QStringLiteral("SELECT c.oid FROM pg_catalog.pg_class c JOIN "
                                       "pg_catalog.pg_namespace n ON n.oid = "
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
                    AwaitWork();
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
        query.SQL.SetText(QStringLiteral("SELECT coalesce(") +
                          CommentOf(QStringLiteral("CAST(:oid AS pg_catalog.oid)"), "pg_class") +
                          QStringLiteral(", '')"));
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

void WatchSmokeMessages() {
  if (qEnvironmentVariableIsEmpty("TARVENIX_SMOKE")) return;
  Messages().Previous = qInstallMessageHandler(RecordMessage);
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
