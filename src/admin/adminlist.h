#pragma once

// Pieces shared by the administration list windows: the connection selector on their tool bar,
// row colours of a list and the size kept under GUI\<WINDOW>.

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;
class QToolBar;
class QWidget;
class TqoForm;
class TfrmObject;

// Draws the text of each row in the colour RowColor gives for it (an invalid colour: the
// list's own). A failure of RowColor leaves the row as it is: colouring never stops painting.
class TRowColorDelegate : public QStyledItemDelegate {
 public:
  TRowColorDelegate(std::function<QColor(int Row)> RowColor, QObject* parent)
      : QStyledItemDelegate(parent), rowColor_(std::move(RowColor)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  std::function<QColor(int Row)> rowColor_;
};

// The panel "データベース" with its selector at the end of a window's tool bar; Selector gets
// the panel as its parent. Returns the panel.
QWidget* AddConnectionPanel(QToolBar* Bar, const QString& Caption, QComboBox* Selector);

// Gives the tool bar's buttons their width of 78 pixels.
void SetToolButtonWidths(QToolBar* Bar);

// Width and Height of a window under GUI\<Window>: read at creation, written on closing while
// the window is neither maximised nor minimised.
void LoadWindowSize(TqoForm* Form, const QString& Window);
void SaveWindowSize(TqoForm* Form, const QString& Window);

// Makes the next read of the server's statistics views on Connection's main connection (the
// sessions of pg_stat_activity, the counters of pg_stat_database and of tables and indexes) see
// them as they are now. The server keeps the statistics a transaction read first until that
// transaction ends, so on a connection held in a transaction (automatic commit off) every
// refresh would otherwise show the same old state.
void ReadFreshStatistics(TfrmObject* Connection);
