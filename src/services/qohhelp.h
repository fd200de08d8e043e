#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QWidget;

// Help of the program: HTML pages under "help/" in the program folder, shown in the desktop's
// default browser. "index.html" is the contents; every help context number of a window has
// its own page. The main window owns the one help component `hlpMain`.

// Help commands (the numbers callers have always passed).
inline constexpr quint16 HELP_CONTEXT = 1;        // the page of context number Data
inline constexpr quint16 HELP_CONTENTS = 3;       // the contents
inline constexpr quint16 HELP_CONTEXTPOPUP = 8;   // the page of Data, else its pop-up text
inline constexpr quint16 HELP_FINDER = 11;        // the contents
inline constexpr quint16 HELP_SETPOPUP_POS = 13;  // where pop-up texts appear: x low, y high word

// The help context of a widget is its own (set by SetHelpContext) or else that of the nearest
// parent that has one; 0 when there is none.
void SetHelpContext(QWidget* widget, int context);
int HelpContextOf(const QWidget* widget);

// The folder of the help pages, ending with "/".
QString HelpFolder();
// The page of a help context number inside HelpFolder ("logon.html"); empty for a number
// without a page.
QString HelpPageOf(int context);

// The help component. While it lives it is the application's help handler: F1 opens the page
// of the focused window's help context, and HelpCommand / HelpContext reach it from anywhere.
class THTMLHelp : public QObject {
  Q_OBJECT

 public:
  explicit THTMLHelp(QObject* owner = nullptr);
  ~THTMLHelp() override;

  // Carries out a help command (see above; other commands do nothing). A page that is missing
  // or cannot be shown gives the help error message; the pop-up command falls back to the
  // pop-up text of "cshelp.txt" in the help folder (".topic <number>" lines open each text) and
  // reports nothing. CallHelp is set false: nothing is left for anyone else to do. The answer
  // is always false.
  bool HelpHandler(quint16 Command, qintptr Data, bool& CallHelp);

  QPoint PopupPos() const { return FPopupPos; }

  // The application's help handler: the newest help component that still lives, or nullptr.
  static THTMLHelp* Application();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPopupText(int topic) const;

  QPoint FPopupPos;
  QPointer<THTMLHelp> previous_;  // the handler before this one, when it still lives
};

// Hands a help command to the application's help handler; nothing when there is none.
void HelpCommand(quint16 Command, qintptr Data);
// HelpCommand(HELP_CONTEXT, context).
void HelpContext(int context);
