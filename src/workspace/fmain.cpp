#include "workspace/fmain.h"

#include "controls/qomemo.h"
#include "platform/excel/excel.h"
#include "platform/formatsettings.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_sqlhistory.h"
#include "workspace/flogon.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QTimer>

TfrmMain* frmMain = nullptr;
QString ExcelFilter;

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine line;
  const struct {
    QLatin1String prefix;
    QString TCommandLine::*field;
  } prefixes[] = {
      {QLatin1String("/U="), &TCommandLine::User},
      {QLatin1String("/PS="), &TCommandLine::Password},
      {QLatin1String("/D="), &TCommandLine::Database},
      {QLatin1String("/H="), &TCommandLine::Host},
      {QLatin1String("/P="), &TCommandLine::Port},
      {QLatin1String("/S="), &TCommandLine::Schema},
  };
  for (const QString& argument : arguments) {
    // Upper case only for the test: the value keeps the case it was typed in.
    const QString upper = argument.toUpper();
    for (const auto& [prefix, field] : prefixes)
      if (upper.startsWith(prefix)) line.*field = argument.mid(prefix.size());
  }
  return line;
}

TfrmMain::TfrmMain(QStringList arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)) {
  frmMain = this;
  setObjectName(QStringLiteral("frmMain"));
  CreateComponents();
  BindMessagePanel();
  resize(852, 729);

  // The first paint of any part of the window starts the log-on steps.
  installEventFilter(this);
  mdiMain_->viewport()->installEventFilter(this);

  FormCreate();
}

TfrmMain::~TfrmMain() {
  // The windows of the area go before the area: nothing may reach the half-destroyed window.
  mdiMain_->disconnect(this);
  // Focus moves while the children go; the editor commands no longer follow it.
  qApp->disconnect(this);
  QGuiApplication::clipboard()->disconnect(this);
  if (watchedMemo_) watchedMemo_->disconnect(this);
  // The windows outlive the texts of the message panel: they no longer tell of their going.
  for (auto it = windowMessages_.keyBegin(); it != windowMessages_.keyEnd(); ++it)
    if (*it) QObject::disconnect(*it, &QObject::destroyed, this, nullptr);
  if (frmMain == this) frmMain = nullptr;
  SetRegistryFailureReporter(nullptr);
}

void TfrmMain::FormCreate() {
  SetApplicationTitle(QStringLiteral("Tarvenix") + QStringLiteral(" for Postgres"));
  setWindowTitle(ApplicationTitle());
  setWindowIcon(imgMain->Icon(0));

  LoadSettings(prpEditor, ShortcutActions);

  FormatSettings.ShortDateFormat = AppOption.DateFormat;
  FormatSettings.LongDateFormat = AppOption.DateFormat;
  FormatSettings.ShortTimeFormat = AppOption.TimeDelphi;
  FormatSettings.LongTimeFormat = AppOption.TimeDelphi;

  // A missing or unreadable index leaves the history empty or partial.
  LoadSQLHistoryIndex();

  SetCommandList();
  SetReportList();
  SetHomePage();

  if (AppOption.ExcelExt.isEmpty()) SetExcelExt();
  // The comparison is exact: an extension stored in lower case gets the .xls filter.
  ExcelFilter = AppOption.ExcelExt == QLatin1String(".XLSX")
                    ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                    : QStringLiteral("Excelファイル(*.xls)|*.xls");

  SetBarColors();

  // No connection yet: every command that needs one is disabled.
  cmbDBNameChange();
}

QString ExcelExtOfVersion(const QString& Version) {
  // "major.minor" in the scheme of server versions: major × 10000 + minor × 100.
  const QStringList parts = Version.trimmed().split(u'.');
  bool majorOk = false;
  bool minorOk = parts.size() < 2;
  const int major = parts.value(0).toInt(&majorOk);
  const int minor = parts.size() < 2 ? 0 : parts.value(1).toInt(&minorOk);
  if (!majorOk || !minorOk) return QStringLiteral(".XLS");
  return major * 10000 + minor * 100 >= 120000 ? QStringLiteral(".XLSX") : QStringLiteral(".XLS");
}

void TfrmMain::SetExcelExt() {
  TExcelApplication excel;
  try {
    excel = TExcelApplication::Create();
    AppOption.ExcelExt = ExcelExtOfVersion(excel.Version());
  } catch (const std::exception&) {
    AppOption.ExcelExt = QStringLiteral(".XLS");
  }
  // Quit in every case; nothing is reported.
  try {
    if (!excel.IsEmpty()) excel.Quit();
  } catch (const std::exception&) {
  }
}

void TfrmMain::SetBarColors() {
  static const char* const bars[] = {"ctlTop",    "pnlAdmin", "pnlDB",    "pnlEdit",
                                     "pnlNewObj", "pnlTool",  "pnlTool2", "scrTask"};
  const QColor color = ToQColor(ToolBarColor);
  for (const char* name : bars) {
    if (auto* bar = findChild<QWidget*>(QLatin1String(name))) {
      QPalette palette = bar->palette();
      palette.setColor(QPalette::Window, color);
      palette.setColor(QPalette::Button, color);
      bar->setPalette(palette);
      bar->setAutoFillBackground(true);
    }
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    removeEventFilter(this);
    mdiMain_->viewport()->removeEventFilter(this);
    // Dialogs must not open inside a paint: the steps run as soon as this paint is done.
    QTimer::singleShot(0, this, Guarded([this] { FormPaint(); }));
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormPaint() {
  if (exited_) return;  // closed before its first paint was done
  const QString warning = TakeRegistryWarning();
  if (!warning.isEmpty()) ShowMessageBox(warning, MB_OK | MB_ICONWARNING);
  // From now on a settings write that fails is told when the work that wrote it has ended; the
  // writes of the exit tell their failures in the exit's own message.
  SetRegistryFailureReporter([this](const QString& text) {
    QTimer::singleShot(0, this, [this, text] {
      if (!exiting_ && !exited_) ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    });
  });

  // A layout that cannot be restored is reported; the log-on follows all the same.
  RunGuarded([this] { LoadMainLayout(); });
  if (exited_) return;

  CommandLine = ParseCommandLine(arguments_);
  if (CommandLine.User.isEmpty()) {
    // The dialog fills itself from the last successful log-on.
    TfrmLogon::ShowWindow(QString(), QString(), QString(), QString(), QString(), QString(), false);
  } else {
    // The main window finishes painting before the connection blocks it.
    QCoreApplication::processEvents();
    if (exited_) return;
    TfrmLogon::ShowWindow(CommandLine.Host, CommandLine.Port, CommandLine.Database,
                          CommandLine.Schema, CommandLine.User, CommandLine.Password, true);
  }
}
