/*
 * Gathers facts about the running program, the loaded PostgreSQL client library, the operating
 * system and the user, and shows them as one block of text. CurrentFacts collects them,
 * SupportLines turns them into lines, and ShowWindow puts these into both the text field and the
 * member Lines. Copying and printing work from Lines and not from the field, so Lines must be
 * filled before the dialog is shown.
 */
#include "admin/fsupport.h"

#include "controls/fprint.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_sysinfo.h"
#include "workspace/fmain.h"

#include <libpq-fe.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <vector>

#ifndef TARVENIX_VERSION
#define TARVENIX_VERSION "0.0.0"
#endif

namespace {

const QString kTitle = QStringLiteral("サポート情報");
// The width of the labels: further PATH entries stand under the first one.
const QString kIndent(23, u' ');

// The file of the PostgreSQL client library this process has loaded.
QString LoadedLibpq() {
  Dl_info info{};
  // dladdr finds the loaded file that contains the address of a libpq function, which tells the
  // library really in use and not merely one found on a search path. It returns 0 on failure, and
  // the path is then empty.
  if (dladdr(reinterpret_cast<void*>(&PQlibVersion), &info) == 0 || !info.dli_fname) return {};
  const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
  // Resolves symbolic links, but is empty when the file no longer exists, for instance after it
  // was removed while the program runs. The absolute path then takes its place.
  const QString canonical = file.canonicalFilePath();
  return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

// The name of a group, or an empty text when the system has no entry for the id.
QString GroupName(gid_t id) {
  long size = sysconf(_SC_GETGR_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit; the size is only a first guess in either case.
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  group entry{};
  group* found = nullptr;
  // The call returns its error code directly. ERANGE means the buffer was too small, so it is
  // doubled and tried again: 1024, 2048, 4096. The name found lies inside the buffer and is
  // therefore copied into a QString before the buffer goes.
  while (getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found ? QString::fromLocal8Bit(found->gr_name) : QString();
}

}  // namespace

// ---- Facts ----

QString TfrmSupport::FileVersion(const QString& Version) {
  QStringList parts = Version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  while (parts.size() < 4) parts << QStringLiteral("0");
  return parts.mid(0, 4).join(QLatin1Char('.'));
}

QString TfrmSupport::UserRightsName(unsigned UserId, const QString& UserName,
                                    const QStringList& GroupNames) {
  static const QStringList administrators{QStringLiteral("sudo"), QStringLiteral("wheel"),
                                          QStringLiteral("admin")};
  // The order of the tests decides. User id and groups come before the name, so a nameless account
  // in the group sudo is still "Administrator", and so is nobody when it belongs to wheel.
  if (UserId == 0) return QStringLiteral("Administrator");
  for (const QString& group : GroupNames)
    if (administrators.contains(group)) return QStringLiteral("Administrator");
  if (UserName.isEmpty()) return QStringLiteral("Unknown");
  if (UserName == QLatin1String("nobody")) return QStringLiteral("Guests");
  return QStringLiteral("Users");
}

QString TfrmSupport::CurrentUserRights() {
  // The effective user counts, as its rights are the ones the process acts with.
  const uid_t uid = geteuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  const QString name = found ? QString::fromLocal8Bit(found->pw_name) : QString();

  // A size of 0 only asks for the number of groups.
  const int count = getgroups(0, nullptr);
  if (count < 0) return QStringLiteral("Unknown");
  // The extra element keeps the buffer from being empty when the process has no supplementary
  // groups.
  std::vector<gid_t> ids(size_t(count) + 1);
  const int read = getgroups(count, ids.data());
  if (read < 0) return QStringLiteral("Unknown");
  // Cuts the list to what was really read, so that no unused element is taken for group 0.
  ids.resize(size_t(read));
  // getgroups need not include the effective group, so it is added. A duplicate does no harm,
  // since the names are only searched for a match.
  ids.push_back(getegid());
  QStringList groups;
  for (gid_t id : ids) groups << GroupName(id);
  return UserRightsName(uid, name, groups);
}

TSupportFacts TfrmSupport::CurrentFacts() {
  TSupportFacts facts;
  facts.Version = FileVersion(QStringLiteral(TARVENIX_VERSION));
  facts.ProgramPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  facts.LibpqPath = LoadedLibpq();
  facts.OSName = GetWindowsName(QStringLiteral("Unknown"));
  facts.OSVersion = GetOSVersionText(9, QStringLiteral("Unknown"));
  facts.UserRights = CurrentUserRights();
  facts.Path = qEnvironmentVariable("PATH");
  return facts;
}

QStringList TfrmSupport::SupportLines(const TSupportFacts& Facts) {
  QStringList lines{
      QStringLiteral("【Tarvenix情報】"),
      QStringLiteral("  バージョン         : ") + Facts.Version,
      QStringLiteral("  プログラムのパス   : ") + Facts.ProgramPath,
      QString(),
      QStringLiteral("【PostgreSQL情報】"),
      QStringLiteral("  libpq.dllのパス    : ") + Facts.LibpqPath,
      QString(),
      QStringLiteral("【OS情報】"),
      QStringLiteral("  OS                 : ") + Facts.OSName,
      QStringLiteral("  OSバージョン       : ") + Facts.OSVersion,
      QStringLiteral("  ユーザ権限         : ") + Facts.UserRights,
  };
  // Paths are told apart by their case here: they are shown as they stand.
  const QStringList entries = Facts.Path.split(QDir::listSeparator());
  // Splitting an empty PATH still yields one empty entry, so first() is valid. "/usr/bin:/bin"
  // gives a labelled line for the first directory and an indented one for the second.
  lines << QStringLiteral("  PATH環境変数       : ") + entries.first();
  for (qsizetype i = 1; i < entries.size(); ++i) lines << kIndent + entries.at(i);
  return lines;
}

// ---- The dialog ----

int TfrmSupport::ShowWindow() {
  QWidget* owner = frmMain;
  TfrmSupport dialog(owner);
  dialog.Lines = SupportLines(CurrentFacts());
  dialog.txtInfo->setPlainText(dialog.Lines.join(QLatin1Char('\n')));
  if (owner) {
    // Replaces the size set in the constructor, so it must come before the centre is computed.
    dialog.adjustSize();
    dialog.move(owner->geometry().center() - dialog.rect().center());
  }
  return dialog.exec();
}

TfrmSupport::TfrmSupport(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmSupport"));
  setWindowTitle(kTitle);

  actCopy = new QAction(QStringLiteral("クリップボード出力(&C)"), this);
  actCopy->setObjectName(QStringLiteral("actCopy"));
  actCopy->setToolTip(QStringLiteral("表の内容をクリップボードにコピーします。"));
  actPrint = new QAction(QStringLiteral("印刷(&P)"), this);
  actPrint->setObjectName(QStringLiteral("actPrint"));
  actPrint->setToolTip(QStringLiteral("オブジェクトの情報を印刷します。"));
  // The icons belong to the main window; without one the commands work without pictures.
  if (frmMain) {
    frmMain->SetImageIndex(actCopy, 21);
    frmMain->SetImageIndex(actPrint, 22);
  }
  connect(actCopy, &QAction::triggered, this, Guarded([this](bool) { actCopyExecute(); }));
  connect(actPrint, &QAction::triggered, this, Guarded([this](bool) { actPrintExecute(); }));

  auto* menu = new QMenu(this);
  menu->addActions({actCopy, actPrint});
  tolCmd = new QToolBar(this);
  tolCmd->setObjectName(QStringLiteral("tolCmd"));
  tolCmd->setIconSize(QSize(16, 16));
  btnOutput = new QToolButton(tolCmd);
  btnOutput->setObjectName(QStringLiteral("btnOutput"));
  btnOutput->setText(QStringLiteral("出力(&P)"));
  btnOutput->setToolTip(QStringLiteral("表の結果を外部に出力します。"));
  btnOutput->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  if (frmMain) btnOutput->setIcon(frmMain->imgMain->Icon(22));
  btnOutput->setMenu(menu);
  // A click opens the menu at once, as the button has no command of its own.
  btnOutput->setPopupMode(QToolButton::InstantPopup);
  tolCmd->addWidget(btnOutput);

  txtInfo = new QPlainTextEdit(this);
  txtInfo->setObjectName(QStringLiteral("txtInfo"));
  txtInfo->setReadOnly(true);
  // Long paths stay on one line and are reached by scrolling, which keeps one fact or PATH entry
  // per line.
  txtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A fixed-pitch Japanese font keeps the colons of the labels in one column.
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  txtInfo->setFont(font);

  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 8);
  layout->addWidget(tolCmd);
  layout->addWidget(txtInfo, 1);
  layout->addLayout(buttons);
  resize(640, 420);
}

void TfrmSupport::actCopyExecute() {
  // The lines are joined with CR LF here, while the text field gets plain LF.
  QApplication::clipboard()->setText(Lines.join(QStringLiteral("\r\n")));
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
}

// Runs as the callback of the print dialog. The output has to lie between BeginPrint and EndPrint.
void TfrmSupport::PrintLines() {
  TfrmPrint::BeginPrint();
  TfrmPrint::PrintSource(kTitle, Lines, true);
  TfrmPrint::EndPrint();
}

void TfrmSupport::actPrintExecute() {
  // Only hands the print procedure over; the print dialog calls it.
  TfrmPrint::ShowWindow(kTitle, [this] { PrintLines(); });
  setFocus();
}
