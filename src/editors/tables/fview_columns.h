#pragma once

// What the view and the materialized-view editors share on their definition page: the grid of
// the columns, where only the comments are edited, filled from the column statement, and the
// names a copy's script is written under.

#include <QString>

#include <functional>

class QWidget;
class TFDQuery;
class TqoComboBox;
class TqoStrEdit;
class TqoStringGrid;

enum TViewColumn { vcName, vcType, vcLength, vcComment, vcCount };

// The grid "項目名", "型", "長さ", "コメント" on Parent. Only the comment column is edited, by
// typing or in the memo window of its ellipsis; Changed runs when an edit changes a cell, or on
// every edit once Modified holds.
TqoStringGrid* CreateViewColumnGrid(QWidget* Parent, std::function<bool()> Modified,
                                    std::function<void()> Changed);

// Fills Grid with the columns Query (the column statement) reads for Schema.Name; a type whose
// modifier belongs to its text (time and timestamp) is shown whole, any other with its length;
// the type column grows to show the longest type name.
void ReadViewColumns(TqoStringGrid* Grid, TFDQuery* Query, const QString& Schema,
                     const QString& Name);

// The comment column takes the width the other columns leave, once Owner's layout has run.
void FitViewCommentColumn(QWidget* Owner, TqoStringGrid* Grid);

namespace tables {

// Switches the name fields to the copy's names while the text is built, and back however it ends.
class TCopyNames {
 public:
  TCopyNames(TqoComboBox* Schema, TqoStrEdit* Name, const QString& CopySchema,
             const QString& CopyName);
  ~TCopyNames();
  TCopyNames(const TCopyNames&) = delete;
  TCopyNames& operator=(const TCopyNames&) = delete;

 private:
  void Set(const QString& s, const QString& n);
  TqoComboBox* schema_;
  TqoStrEdit* name_;
  bool active_ = false;
  QString oldSchema_, oldName_;
};

}  // namespace tables
using tables::TCopyNames;
