/*
 * Turns a help context number into an HTML page of the help folder and hands it to the desktop, or
 * shows a short text from cshelp.txt in a pop-up. A request starts either with F1, caught by an
 * application-wide event filter that looks for a number on the widget and its parents, or with a
 * call to HelpCommand. Both end in HelpHandler, which chooses page or text by the command. The
 * installed pointer links the free functions to the live component, so a component must be
 * constructed before HelpCommand has an effect.
 */
#include "services/qohhelp.h"

#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>
#include <QWhatsThis>
#include <QWidget>

#include <map>

namespace {

// Stored as a dynamic property, so any widget can carry a number without a class of its own.
const char* const kHelpContextProperty = "HelpContext";

// The help context numbers of the program's windows and their pages.
const std::map<int, const char*> kPages{
    {100, "main.html"},           {200, "logon.html"},          {10100, "connection.html"},
    {10200, "lob.html"},          {10400, "view.html"},         {10800, "procedure.html"},
    {10900, "function.html"},     {11000, "type.html"},         {11300, "sequence.html"},
    {11400, "mview.html"},        {11500, "synonym.html"},      {12100, "printpreview.html"},
    {12200, "rule.html"},         {12300, "aggregate.html"},    {12500, "package.html"},
    {20100, "execproc.html"},     {20200, "debug.html"},        {20300, "scriptoption.html"},
    {20400, "print.html"},        {20800, "grant.html"},        {21100, "grep.html"},
    {21200, "datagen.html"},      {21300, "schemafilter.html"}, {21400, "excelsql.html"},
    {30200, "execscript.html"},   {30400, "template.html"},     {40100, "users.html"},
    {40200, "user.html"},         {40300, "schema.html"},       {40400, "role.html"},
    {40500, "storage.html"},      {40600, "tablespace.html"},   {40900, "session.html"},
    {41100, "lock.html"},         {41200, "dbinfo.html"},       {42100, "dblink.html"},
    {42200, "dblinklist.html"},   {50100, "options.html"},      {50200, "editoroptions.html"},
    {50300, "scriptnames.html"},  {50700, "ddlexec.html"},      {50800, "ddlpreview.html"},
    {51100, "sqlbuildjoin.html"}, {51200, "sqlcatch.html"},
};

const QString kContentsPage = QStringLiteral("index.html");

// Not an owner: the constructor sets it and the destructor must move it on, or HelpCommand would
// call into a destroyed component.
THTMLHelp* installed = nullptr;

void showHelpError(const QString& description) {
  ShowMessageBox(description, MB_OK | MB_ICONERROR);
}

// Opens a page of the help folder in the default browser; false, after the help error message,
// when there is no such page or nothing could show it.
bool openPage(const QString& page, int context) {
  // The context number only serves this message; the contents page passes 0 because its name is
  // never empty.
  if (page.isEmpty()) {
    showHelpError(QStringLiteral("ヘルプ番号 %1 のページはありません。").arg(context));
    return false;
  }
  const QString path = HelpFolder() + page;
  if (!QFileInfo(path).isFile()) {
    showHelpError(QStringLiteral("ヘルプファイル %1 が見つかりません。").arg(path));
    return false;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    showHelpError(
        QStringLiteral("ヘルプファイル %1 を表示できません。既定のブラウザーを確かめてください。")
            .arg(path));
    return false;
  }
  return true;
}

// The pop-up text of a topic from a text-pop-up file: ".topic <number>" starts a topic, its
// text runs to the next ".topic" line.
QString popupText(int topic) {
  QStringList lines;
  try {
    lines = SplitLines(ReadTextFile(HelpFolder() + QStringLiteral("cshelp.txt"), teUTF8));
  } catch (const Exception&) {
    return {};
  }
  QStringList text;
  bool inTopic = false;
  for (const QString& line : lines) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String(".topic"), Qt::CaseInsensitive)) {
      if (inTopic) break;
      bool ok = false;
      // A heading without a valid number gives 0 from toInt, so ok keeps it from matching topic 0.
      // With topic 12, ".topic 12" opens the text, while ".topic 12 Name" does not parse and its
      // lines are skipped.
      inTopic = t.mid(6).trimmed().toInt(&ok) == topic && ok;
      continue;
    }
    if (inTopic) text << line;
  }
  return text.join(u'\n').trimmed();
}

}  // namespace

void SetHelpContext(QWidget* widget, int context) {
  if (widget) widget->setProperty(kHelpContextProperty, context);
}

// Property 0 and no property look the same here, so setting 0 makes a widget inherit again. The
// walk does not stop at a window's edge: a dialog without a number takes that of its parent
// widget.
int HelpContextOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const int context = w->property(kHelpContextProperty).toInt();
    if (context != 0) return context;
  }
  return 0;
}

QString HelpFolder() {
  QString dir = ProgramDir;
  // The slash is added only to Qt's path, which comes without one; ProgramDir has to end with its
  // own separator.
  if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + u'/';
  return dir + QStringLiteral("help/");
}

QString HelpPageOf(int context) {
  const auto it = kPages.find(context);
  return it == kPages.end() ? QString() : QString::fromLatin1(it->second);
}

THTMLHelp::THTMLHelp(QObject* owner) : QObject(owner), previous_(installed) {
  installed = this;
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

THTMLHelp::~THTMLHelp() {
  // A component destroyed while a newer one is installed must leave the pointer alone. The
  // QPointer yields nullptr when the earlier component has already gone.
  if (installed == this) installed = previous_.data();
}

THTMLHelp* THTMLHelp::Application() {
  return installed;
}

bool THTMLHelp::HelpHandler(quint16 Command, qintptr Data, bool& CallHelp) {
  CallHelp = false;
  const int context = static_cast<int>(Data);
  switch (Command) {
    case HELP_CONTEXT:
      openPage(HelpPageOf(context), context);
      break;
    case HELP_CONTENTS:
    case HELP_FINDER:
      openPage(kContentsPage, 0);
      break;
    // Each condition guards the next, and a failure at any of them leads to the pop-up text
    // instead of a message box.
    case HELP_CONTEXTPOPUP: {
      const QString page = HelpPageOf(context);
      const bool opened = !page.isEmpty() && QFileInfo(HelpFolder() + page).isFile() &&
                          QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFolder() + page));
      if (!opened) showPopupText(context);
      break;
    }
    // Data 0x0064FFF6 gives x = -10 from the low word and y = 100 from the high word. The position
    // is kept for later pop-ups, so this command has to come before HELP_CONTEXTPOPUP; until then
    // it is (0, 0).
    case HELP_SETPOPUP_POS:
      // Screen coordinates may be negative left of or above the primary screen.
      FPopupPos =
          QPoint(static_cast<qint16>(Data & 0xFFFF), static_cast<qint16>((Data >> 16) & 0xFFFF));
      break;
    default:
      break;
  }
  return false;
}

void THTMLHelp::showPopupText(int topic) const {
  const QString text = popupText(topic);
  // Escaping comes before the line breaks are replaced; the other way round, the <br> tags would
  // show as text.
  if (!text.isEmpty())
    QWhatsThis::showText(FPopupPos, text.toHtmlEscaped().replace(u'\n', QLatin1String("<br>")));
}

bool THTMLHelp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  // The application filter also sees the key on its way through the native window object, which is
  // no widget; it is let pass until it reaches the focused widget.
  if (!widget) return false;
  const int context = HelpContextOf(widget);
  // Without a number F1 goes on to the widget as an ordinary key. With one the key is consumed,
  // even when the page turns out to be missing.
  if (context == 0) return false;
  bool callHelp = true;
  HelpHandler(HELP_CONTEXT, context, callHelp);
  return true;
}

void HelpCommand(quint16 Command, qintptr Data) {
  if (THTMLHelp* help = THTMLHelp::Application()) {
    bool callHelp = true;
    help->HelpHandler(Command, Data, callHelp);
  }
}

void HelpContext(int context) {
  HelpCommand(HELP_CONTEXT, context);
}
