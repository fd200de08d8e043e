// What the script output benchmarks share: pg_dump -s -n as the reference, and the connection
// window driven as the user drives it, the main window shown and painted as the program always
// runs (the schema's node listed, rows selected, the script command run into one file or a file
// an object).
#pragma once

#include "benchkit.h"
#include "clickprobe.h"

#include "admin/entrypoints.h"
#include "controls/qocomctrls.h"
#include "datatools/entrypoints.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "platform/db/db.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "sqltools/entrypoints.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <libpq-fe.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace scriptbench {

using benchkit::Median;
using benchkit::Now;

using benchkit::Conn;
using benchkit::Connect;
using benchkit::ConnectToBenchDatabase;
using benchkit::Exec;
using benchkit::Params;
using benchkit::ParseConninfo;
using benchkit::UseHome;

// The conninfo text of Params, for a child process.
inline QString ConninfoText(const Params& params) {
  QString conninfo;
  for (const auto& [k, v] : params)
    conninfo += QString::fromStdString(k) + u'=' + QString::fromStdString(v) + u' ';
  return conninfo;
}

// Wall time of pg_dump -s -n Schema of the database of Params: the whole process.
inline double TimePgDump(const Params& params, const std::string& schema) {
  return benchkit::TimeProcess(
      QStringLiteral("pg_dump"),
      {QStringLiteral("-s"), QStringLiteral("-n"), QString::fromStdString(schema),
       QStringLiteral("-f"), QStringLiteral("/dev/null"), QStringLiteral("-d"),
       ConninfoText(params)});
}

// The program's subsystems registered and its options set for a headless run; the script output
// dialog answers with the file of the run and every prompt with OK.
class TScriptBench {
 public:
  explicit TScriptBench(const QString& File)
      : output_(File), answers_([](const TPrompt&) {
          return TPromptAnswer{IDOK, {}, {}};
        }) {
    RegisterTableEditors();
    RegisterSqlTools();
    RegisterObjectEditors();
    RegisterDataTools();
    RegisterAdminTools();
    main_ = std::make_unique<TfrmMain>(QStringList());
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.KeepAliveInterval = 0;
    benchkit::ShowMainWindow(*main_);
    Neighbours.frmScriptOption.ShowOutputWindow = [this](TfrmObject*, QString& path,
                                                         QString& table) {
      path = output_;
      table.clear();
      return true;
    };
  }

  // A connection window on Database of Params whose list shows the node at Path (texts below
  // the database node); set after the main window has read the options: one file for all. A
  // bench may open several (one a database) and run the command in each in turn.
  TfrmObject* Open(const Params& params, const std::string& database, const QStringList& Path) {
    const auto value = [&](const char* key) {
      const auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    form_ =
        new TfrmObject(main_.get(), value("host"), value("port"), QString::fromStdString(database),
                       Path.value(0), value("user"), value("password"));
    forms_.emplace_back(form_);
    // Shown as the user has it: the connection window filling the main window's area.
    if (QMdiSubWindow* sub = form_->MdiWindow())
      sub->showMaximized();
    else
      form_->show();
    QCoreApplication::processEvents();
    ScriptOption = TScriptOption{};
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    // The log-on selects its schema's node without listing it; the user's click on a node
    // does, as a click on the node already selected would.
    TqoTreeNode* node = form_->lstTree->Nodes().front();
    for (const QString& text : Path) node = node ? node->FindName(text, false) : nullptr;
    if (!node) throw std::runtime_error("no node " + Path.join(u'/').toStdString());
    if (form_->lstTree->Selected() == node)
      form_->ShowObject(false);
    else
      form_->lstTree->SetSelected(node);
    return form_;
  }

  struct TRun {
    double seconds = 0;
    quint64 statements = 0;
    qint64 bytes = 0;
    int rows = 0;
    int paints = 0;                 // paints of the list's rows while the command ran
    std::vector<double> latencies;  // of the probe's clicks while the command ran
  };

  // A probe window above the main window, clicked every 100 ms while each later run works (a
  // bench that shows nothing on a display has none).
  void AddProbe() {
    probe_ = std::make_unique<benchkit::ClickProbe>(QPoint(1300, 820), QSize(240, 120));
  }

  // How the rows are picked: as one block (a click and a shift-click, or select-all, over
  // neighbouring rows: one range a run of them), or one by one (a control-click each: one range
  // a row, however they neighbour).
  enum class TPick { Block, OneByOne };
  // Where the scripts go: one file for all, or a file an object in a folder.
  enum class TFiles { One, PerObject };

  // The script command on the rows of the list that Take selects, into File (a folder for a file
  // an object, emptied first): in Form's window, or the window opened last.
  TRun Run(const QString& File, const std::function<bool(int Row)>& Take) {
    return Run(*form_, File, Take);
  }
  TRun Run(TfrmObject& Form, const QString& File, const std::function<bool(int Row)>& Take,
           TPick Pick = TPick::Block, TFiles Files = TFiles::One) {
    ScriptOption.OneScript = Files == TFiles::One;
    output_ = File;
    if (Files == TFiles::PerObject) {
      QDir(File).removeRecursively();
      QDir().mkpath(File);
    }
    // The window of the run in front, as the user's click on its list puts it: a window behind
    // another maximized one is not painted.
    main_->BringWindowToFront(&Form);
    TqoListView* list = Form.lstObject;
    list->clearSelection();
    TRun run;
    // The rows selected by one command; each range as wide as the row: the selection model
    // widens ranges to rows by merging each into those before it, which over thousands of
    // ranges costs the square of their number (what the user's clicks, one at a time, do not).
    QItemSelection rows;
    const int last = list->model()->columnCount() - 1;
    for (int i = 0; i < list->ItemCount(); ++i) {
      if (!Take(i)) continue;
      const int first = i;
      while (Pick == TPick::Block && i + 1 < list->ItemCount() && Take(i + 1)) ++i;
      rows.append(
          QItemSelectionRange(list->model()->index(first, 0), list->model()->index(i, last)));
      run.rows += i - first + 1;
    }
    list->selectionModel()->select(rows, QItemSelectionModel::Select);
    QCoreApplication::processEvents();  // the selection painted, as the user saw it
    TPaintCounter paints(list->viewport());
    const quint64 before = Form.dbsMain->SentStatements();
    if (probe_) probe_->Start(100);
    // The command given as the user gives it, with the event loop running: it goes on as a job
    // after its handler has returned, and its end is the end of the job.
    run.seconds =
        benchkit::RunInEventLoop([&Form] { Form.actScript->trigger(); }, [] { return true; }, 3600);
    if (probe_) {
      probe_->Stop();
      run.latencies = probe_->Latencies();
    }
    run.statements = Form.dbsMain->SentStatements() - before;
    run.paints = paints.count;
    if (Files == TFiles::One) {
      if (!QFileInfo(File).isFile()) throw std::runtime_error("the script output wrote no file");
      run.bytes = QFileInfo(File).size();
    } else {
      const QFileInfoList written = QDir(File).entryInfoList(QDir::Files);
      if (written.size() != run.rows)
        throw std::runtime_error("the script output wrote " + std::to_string(written.size()) +
                                 " files for " + std::to_string(run.rows) + " objects");
      for (const QFileInfo& f : written) run.bytes += f.size();
    }
    return run;
  }

 private:
  // Counts the paints of a widget while it lives.
  struct TPaintCounter : QObject {
    explicit TPaintCounter(QWidget* Widget) : widget(Widget) { Widget->installEventFilter(this); }
    ~TPaintCounter() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == widget && event->type() == QEvent::Paint) ++count;
      return false;
    }
    QWidget* widget;
    int count = 0;
  };

  QString output_;  // the file the script output dialog answers with
  TqosubUnit unit_;
  TPromptAnswererScope answers_;
  std::unique_ptr<TfrmMain> main_;  // made once the subsystems are registered
  std::unique_ptr<benchkit::ClickProbe> probe_;
  // The connection windows, closed before the main window.
  std::vector<std::unique_ptr<TfrmObject>> forms_;
  TfrmObject* form_ = nullptr;
};

}  // namespace scriptbench
