#pragma once

// The SQL reference: statement templates and syntax notes from the template files "*.tpl" in
// the program folder, one per server version. A file is a list of groups ("%%%" and the group
// name) and entries ("【 " title " 】" and the entry's body lines); a body line names another
// entry by writing its title between "<" and ">". The window lists the groups and entries of
// the chosen file as a tree, filters the entries by a search word, and shows the selected entry
// followed by every entry it refers to, directly or through others, each once.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QSplitter;
class QTimer;
class TqoMemo;
class TqoStrEdit;
class TqoTreeNode;
class TqoTreeView;

namespace sqltools {

// The lines of one template file and the entries found in them.
class TTemplateFile {
 public:
  explicit TTemplateFile(QStringList Lines = {});

  struct TEntry {
    QString Title;
    int Line = 0;  // of the heading
  };
  const QStringList& Lines() const { return lines_; }
  const QList<TEntry>& Entries() const { return index_; }

  static bool IsGroupHeading(const QString& Line);
  static bool IsEntryHeading(const QString& Line);
  // The title of an entry heading: the text between "【 " and the first " 】"; empty without it.
  static QString EntryTitle(const QString& Line);

  // One line of a collected text.
  struct TTextLine {
    QString Text;
    bool Heading = false;
  };
  // The entry Title (found without regard to case; the first of equal titles) and, after it,
  // each entry its body refers to, depth first, each entry once. Nothing for an unknown title.
  QList<TTextLine> Collect(const QString& Title) const;

 private:
  int Find(const QString& Title) const;
  void Collect(int Entry, QList<int>& Done) const;
  QStringList lines_;
  QList<TEntry> index_;
};

}  // namespace sqltools
using sqltools::TTemplateFile;

class TfrmTemplate : public QWidget {
  Q_OBJECT

 public:
  // Opens a new reference window; SelectWord (upper-cased and trimmed) becomes its search word.
  // Without template files, or when the file cannot be read, the error leaves here and no window
  // is shown.
  static TfrmTemplate* ShowWindow(const QString& SelectWord);

  explicit TfrmTemplate(QWidget* AOwner);
  ~TfrmTemplate() override;

  QComboBox* cmbVersion = nullptr;  // "Ver."
  TqoStrEdit* txtFind = nullptr;
  QSplitter* splTemplate = nullptr;
  TqoTreeView* lstTemplate = nullptr;
  TqoMemo* txtSQL = nullptr;

  // Loads the file of the chosen version, then builds the tree.
  void LoadTemplateFile();
  // Fills the tree from the file, keeps only the entries whose collected text holds the search
  // word, and selects (and shows) the first entry whose title holds it.
  void BuildTemplateTree();
  // The collected text of a node: nothing for a group.
  QList<TTemplateFile::TTextLine> CollectTemplateText(const TqoTreeNode* Node) const;
  // Shows the selected node's text in the view, from its first line.
  void lstTemplateChange();

  const TTemplateFile& Template() const { return FTplData; }

 private:
  void CreateComponents();
  void LoadWindowSettings();
  void SaveWindowSettings();
  TTemplateFile FTplData;
  QTimer* tmrChange = nullptr;
  bool FBuilding = false;
  QString FLastFind;
};
