#pragma once

// The windows that choose their connection themselves (sessions, locks, server information,
// users, storage, database links, ...): the tool bar tolCmd whose end is the connection panel
// with the selector cmbDBName, the answers to the selector and to the main window's connection
// list, the caption that names the connection, and the window's size kept under
// GUI\<WINDOW>. The selector's entries are those of connselector.h.

#include "workspace/qoforms.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TfrmObject;

// The panel "データベース" with its selector at the end of a window's tool bar; Selector gets
// the panel as its parent. Returns the panel.
QWidget* AddConnectionPanel(QToolBar* Bar, const QString& Caption, QComboBox* Selector);

// Gives the tool bar's buttons their width of 78 pixels.
void SetToolButtonWidths(QToolBar* Bar);

// Width and Height of a window under GUI\<Window>: read at creation, written on closing while
// the window is neither maximised nor minimised.
void LoadWindowSize(TqoForm* Form, const QString& Window);
void SaveWindowSize(TqoForm* Form, const QString& Window);

class TqoSelectorForm : public TqoForm {
  Q_OBJECT

 public:
  // The selector's choice: its connection becomes the owner, then the window reads it.
  virtual void cmbDBNameChange();

  // The main window's connection list changed: the selector copies it again and keeps its
  // connection; the window closes when that connection is gone.
  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  QToolBar* tolCmd = nullptr;
  QComboBox* cmbDBName = nullptr;

 protected:
  // Title is the caption before the connection text (and the window's title until the
  // connection is shown), WindowKey the settings key of the size, ObjectName the window's
  // object name and HelpContext its help page.
  TqoSelectorForm(QWidget* AOwner, const QString& Title, const QString& WindowKey,
                  const QString& ObjectName, int HelpContext);

  // tolCmd with Actions (each button at least 78 pixels wide), then the connection panel
  // titled PanelCaption with cmbDBName, whose choice calls cmbDBNameChange. Returns the panel.
  QWidget* CreateCommandBar(const QList<QAction*>& Actions, const QString& PanelCaption);
  // The window's own menu bar (never the platform's) with one menu, mnuObject, titled Caption.
  void CreateObjectMenu(const QString& Caption, QMenuBar*& Bar, QMenu*& Menu);
  // The window's layout without margins: Menu (when given), tolCmd, then what the caller adds.
  QVBoxLayout* LayOutWindow(QMenuBar* Menu);
  // The caption and the task button's caption for the owner connection.
  void ShowConnection(const TfrmObject* Owner);
  // Reads the owner connection again: with the hourglass, the caption names it, then Fill
  // fills the window. Nothing happens without an owner.
  void ReadOwner(const std::function<void(TfrmObject* Owner)>& Fill);

 private:
  QString title_;
  QString windowKey_;
};
