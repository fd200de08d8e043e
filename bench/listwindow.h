#pragma once

// The program as the object list's benches drive it: its main window shown on the display
// (ShowMainWindow) with a click probe above it, and a connection window whose tree lists the
// TABLE node of a database's configured schemas, clicked through the tree's viewport as the user
// clicks it, and waited for as the program's event loop runs.

#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qocomctrls.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchkit {

// A statement with its values written in, for psql and plain libpq.
inline QString Literal(const TObjectListStatement& st) {
  QString sql = st.SQL;
  // Longer names first, so that :SCHEMA1 does not take the front of :SCHEMA10.
  auto params = st.Params;
  std::sort(params.begin(), params.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [name, value] : params)
    sql.replace(u':' + name, u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'');
  return sql;
}

// The program's main window, shown on the display, with the probe window above it.
class ListProgram {
 public:
  ListProgram() : main_(QStringList()) {
    ShowMainWindow(main_);
    probe_ = std::make_unique<ClickProbe>(QPoint(1300, 820), QSize(240, 120));
  }

  TfrmMain& Main() { return main_; }
  ClickProbe& Probe() { return *probe_; }

 private:
  TfrmMain main_;
  std::unique_ptr<ClickProbe> probe_;
};

// A connection window on Database, in the main window and maximized there as the user has it. Its
// tree shows the kinds first and under them the configured Schemas (display mode 2), so that the
// list of the TABLE node holds exactly their tables.
class ListWindow {
 public:
  ListWindow(ListProgram& program, const Params& params, const QString& database,
             const QStringList& schemas)
      : program_(program), database_(database), schemas_(schemas) {
    AppRegistry->OpenKey(ObjectTreeKey(database_), true);
    AppRegistry->WriteString(QStringLiteral("Schema"), schemas_.join(QStringLiteral("\r\n")));
    AppRegistry->WriteInteger(QStringLiteral("Disp"), 2);
    AppRegistry->CloseKey();
    AppOption.TreeSort = 1;
    auto value = [&](const char* key) {
      auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    form_ = new TfrmObject(&program.Main(), value("host"), value("port"), database_,
                           QStringLiteral("public"), value("user"), value("password"));
    if (QMdiSubWindow* sub = form_->MdiWindow())
      sub->showMaximized();
    else
      form_->show();
    root_ = form_->lstTree->Nodes().value(0);
    tables_ = root_ ? root_->FindName(QStringLiteral("TABLE"), false) : nullptr;
    first_ = tables_ ? tables_->FindName(schemas_.value(0), false) : nullptr;
    if (!first_)
      throw std::runtime_error("the tree has no node TABLE/" + schemas_.value(0).toStdString());
    // The tree's wait before a clicked node lists is the same at any size and no part of the
    // list's work.
    form_->lstTree->SetChangeDelay(0);
    Clear();
  }
  ~ListWindow() { delete form_; }
  ListWindow(const ListWindow&) = delete;
  ListWindow& operator=(const ListWindow&) = delete;

  TfrmObject& Form() const { return *form_; }
  TqoListView& List() const { return *form_->lstObject; }
  TqoTreeNode* TablesNode() const { return tables_; }

  // The list's statement for the TABLE node, with its values written in.
  QString Statement(bool treeData) const {
    TObjectListFilter all;
    all.Schemas = schemas_;
    return Literal(ObjectListStatement(ObjectTypeToName(ot::Table), treeData, form_->DBVer,
                                       form_->g_bPostgresPlus, all));
  }

  // The list emptied: the database node clicked, which lists nothing while the level 0 lists are
  // off. Untimed, so that each timed fill starts from an empty list, as the floor starts from
  // no result.
  void Clear() {
    AppOption.ShowLevel0 = false;
    if (form_->lstTree->Selected() == root_ && List().ItemCount() == 0) return;
    RunInEventLoop([this] { ClickAt(root_); }, [this] { return List().ItemCount() == 0; });
  }

  // The TABLE node clicked (every configured schema's tables), or its node of the first schema,
  // once the list is empty and the window active: the seconds from the click to the list filled
  // with Rows rows and painted, with the probe clicking every Interval milliseconds while it fills
  // (none: 0), its first click as the list starts.
  double Open(bool whole, int rows, int interval = 0, std::vector<double>* latencies = nullptr) {
    Clear();
    Activate(form_);
    const bool probed = interval > 0;
    if (probed) program_.Probe().Start(interval);
    TqoTreeNode* node = whole ? tables_ : first_;
    const double seconds =
        RunInEventLoop([this, node] { ClickAt(node, false); },
                       [this, rows] {
                         if (List().ItemCount() != rows) return false;
                         // The list's rows painted, as the user sees them.
                         QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                         return true;
                       });
    if (probed) TakeClicks(latencies);
    return seconds;
  }

  // The probe stopped; its latencies added to Latencies (when given).
  void TakeClicks(std::vector<double>* latencies) {
    program_.Probe().Stop();
    if (!latencies) return;
    const std::vector<double> round = program_.Probe().Latencies();
    latencies->insert(latencies->end(), round.begin(), round.end());
  }

  // A click on Node through the tree's viewport, as the user clicks it (its window active: the
  // user's click activates it first, unless it has been made active before).
  void ClickAt(TqoTreeNode* node, bool activate = true) {
    if (activate) Activate(form_);
    form_->lstTree->scrollToItem(node);
    QTest::mouseClick(form_->lstTree->viewport(), Qt::LeftButton, {},
                      form_->lstTree->visualItemRect(node).center());
  }

 private:
  ListProgram& program_;
  QString database_;
  QStringList schemas_;
  TfrmObject* form_ = nullptr;
  TqoTreeNode* root_ = nullptr;
  TqoTreeNode* tables_ = nullptr;
  TqoTreeNode* first_ = nullptr;
};

}  // namespace benchkit
