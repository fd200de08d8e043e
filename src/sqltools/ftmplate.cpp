/*
 * Parses a template file into titled entries and shows them in a window with a filtered tree and a
 * text pane. TTemplateFile indexes the entry headings once and, on request, gathers an entry
 * together with the entries it refers to. TfrmTemplate loads the file of the chosen version and
 * rebuilds the tree from its lines, using the gathered text both for the filter and for display. A
 * change of the current node reaches the text pane through a short timer, and FBuilding holds that
 * timer back while the tree is being rebuilt. The search word has to be in place before the file
 * is loaded, because loading builds the tree at once.
 */
#include "sqltools/ftmplate.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/textfile.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "workspace/displayoptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"
#include "workspace/waitcursor.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kSettings = QStringLiteral("TEMPLATE");
const QString kGroupMark = QStringLiteral("%%%");
// The blank belongs to the mark: a line that has the bracket but no blank after it is not a
// heading and counts as body text.
const QString kEntryOpen = QStringLiteral("【 ");
const QString kEntryClose = QStringLiteral(" 】");
constexpr int kGroupImage = 72;
constexpr int kEntryImage = 93;
constexpr TColor kHeadingColor = 0xFF0000;  // blue ($BBGGRR)
// Marks the entry nodes (the tree keeps its pictures in the first user roles).
constexpr int kEntryRole = Qt::UserRole + 100;

}  // namespace

// ---- the file ----

TTemplateFile::TTemplateFile(QStringList Lines) : lines_(std::move(Lines)) {
  // The index is in file order. A heading without its closing mark is still entered, with an empty
  // title, and still ends the body of the entry before it.
  for (int i = 0; i < lines_.size(); ++i)
    if (IsEntryHeading(lines_.at(i))) index_.append({EntryTitle(lines_.at(i)), i});
}

bool TTemplateFile::IsGroupHeading(const QString& Line) {
  return Line.startsWith(kGroupMark);
}

bool TTemplateFile::IsEntryHeading(const QString& Line) {
  return Line.startsWith(kEntryOpen);
}

// The opening mark is two characters long, so in "【 SELECT 】" the search starts at 2 and finds the
// closing mark at 8; the title is the 6 characters from 2, "SELECT".
QString TTemplateFile::EntryTitle(const QString& Line) {
  const qsizetype end = Line.indexOf(kEntryClose, kEntryOpen.size());
  if (!IsEntryHeading(Line) || end < 0) return QString();
  return Line.mid(kEntryOpen.size(), end - kEntryOpen.size());
}

// Returns a position in index_, not a line number, or -1.
int TTemplateFile::Find(const QString& Title) const {
  for (int i = 0; i < index_.size(); ++i)
    if (index_.at(i).Title.compare(Title, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Done is both the result order and the set of visited entries. The entry is added before its body
// is scanned, which ends circular references: if A names B and C, and B names C and A, the result
// is A, B, C. Callers must pass an entry that is not yet in Done.
void TTemplateFile::Collect(int Entry, QList<int>& Done) const {
  Done.append(Entry);
  for (int i = index_.at(Entry).Line + 1; i < lines_.size(); ++i) {
    const QString& line = lines_.at(i);
    if (IsGroupHeading(line) || IsEntryHeading(line)) break;
    // Each "<" starts a name that runs to the next ">"; a comparison such as "a < b" names
    // nothing unless that text is a title.
    for (qsizetype open = line.indexOf(u'<'); open >= 0; open = line.indexOf(u'<', open + 1)) {
      // The next search starts just after this "<" and not after the ">", so in "a < b <expr>" the
      // text " b <expr" names nothing and the second "<" still yields "expr".
      const qsizetype close = line.indexOf(u'>', open + 1);
      // With no ">" left on the line, a later "<" cannot be closed either.
      if (close < 0) break;
      const int other = Find(line.mid(open + 1, close - open - 1));
      if (other >= 0 && !Done.contains(other)) Collect(other, Done);
    }
  }
}

QList<TTemplateFile::TTextLine> TTemplateFile::Collect(const QString& Title) const {
  QList<TTextLine> text;
  const int entry = Find(Title);
  if (entry < 0) return text;
  QList<int> done;
  Collect(entry, done);
  for (const int e : done) {
    const int heading = index_.at(e).Line;
    // The heading goes in as it stands in the file, marks included, and is flagged so that
    // lstTemplateChange can colour it.
    text.append({lines_.at(heading), true});
    for (int i = heading + 1; i < lines_.size(); ++i) {
      const QString& line = lines_.at(i);
      if (IsGroupHeading(line) || IsEntryHeading(line)) break;
      text.append({line, false});
    }
  }
  return text;
}

// ---- the window ----

TfrmTemplate* TfrmTemplate::ShowWindow(const QString& SelectWord) {
  // The pointer owns the form until it is shown, so an error while loading destroys it. After
  // release() the form deletes itself when it is closed.
  auto form = std::make_unique<TfrmTemplate>(frmMain);
  QStringList versions;
  // completeBaseName drops only the last suffix, so "9.6.tpl" is listed as "9.6" and
  // LoadTemplateFile can put the path together again.
  for (const QFileInfo& file :
       QDir(ProgramDir).entryInfoList({QStringLiteral("*.tpl")}, QDir::Files, QDir::Name))
    versions.append(file.completeBaseName());
  versions.sort();
  {
    // currentIndexChanged is also emitted for changes made by code. Unblocked, it would load the
    // file here, before the search word is set, and the call below would load it a second time.
    const QSignalBlocker blocker(form->cmbVersion);
    form->cmbVersion->addItems(versions);
    form->cmbVersion->setCurrentIndex(int(versions.size()) - 1);
  }
  form->txtFind->setText(TrimBlanks(SelectWord).toUpper());
  form->txtFind->Save();
  // Remembers the word the first tree is built with, so leaving the field unchanged does not
  // rebuild it.
  form->FLastFind = form->txtFind->text();
  form->LoadTemplateFile();
  form->LoadWindowSettings();
  form->show();
  form->txtFind->setFocus();
  return form.release();
}

TfrmTemplate::TfrmTemplate(QWidget* AOwner) : QWidget(AOwner, Qt::Window) {
  setObjectName(QStringLiteral("frmTemplate"));
  setWindowTitle(QStringLiteral("SQL リファレンス"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The pointer ShowWindow returns is valid only until the window is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  SetHelpContext(this, 30400);
  if (frmMain && frmMain->imgMain) setWindowIcon(frmMain->imgMain->Icon(kEntryImage));
  CreateComponents();
  resize(640, 480);
}

// The window's place is kept when it goes, also when it goes with the main window.
TfrmTemplate::~TfrmTemplate() {
  RunGuarded([this] { SaveWindowSettings(); });
}

void TfrmTemplate::CreateComponents() {
  auto* version = new QLabel(QStringLiteral("Ver."), this);
  cmbVersion = new QComboBox(this);
  cmbVersion->setObjectName(QStringLiteral("cmbVersion"));
  cmbVersion->setEditable(false);
  cmbVersion->setMinimumWidth(160);
  version->setBuddy(cmbVersion);
  connect(cmbVersion, &QComboBox::currentIndexChanged, this,
          Guarded([this](int) { LoadTemplateFile(); }));
  txtFind = new TqoStrEdit(this);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->SetCharCase(ecUpperCase);
  txtFind->WantReturns = false;
  // editingFinished comes both on Enter and when the field loses focus, so one edit can report
  // twice; the comparison with FLastFind rebuilds the tree only for a changed word.
  connect(txtFind, &QLineEdit::editingFinished, this, Guarded([this] {
            if (txtFind->text() == FLastFind) return;
            FLastFind = txtFind->text();
            BuildTemplateTree();
          }));

  lstTemplate = new TqoTreeView(this);
  lstTemplate->setObjectName(QStringLiteral("lstTemplate"));
  lstTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstTemplate->SetRowSelect(true);
  if (frmMain) lstTemplate->SetImages(frmMain->imgMain);
  // Each start() begins the 50 ms again, so running through the tree with an arrow key held down
  // collects and shows the text once, after the selection comes to rest.
  tmrChange = new QTimer(this);
  tmrChange->setSingleShot(true);
  tmrChange->setInterval(50);
  connect(tmrChange, &QTimer::timeout, this,
          [this] { RunGuarded([this] { lstTemplateChange(); }); });
  connect(lstTemplate, &QTreeWidget::currentItemChanged, this, [this] {
    if (!FBuilding) tmrChange->start();
  });

  txtSQL = new TqoMemo(this);
  txtSQL->setObjectName(QStringLiteral("txtSQL"));
  ApplyDisplayOptions(txtSQL);
  TEditorProp prop = txtSQL->Properties();
  // Replaces the first bracket pair of this view with "{ " and " }", keeping that pair's text
  // colour, or uses the reserved-word colour when there is no pair; further pairs stay. This reads
  // the properties after ApplyDisplayOptions has set the view up.
  TEditorBracket span{QStringLiteral("{ "), QStringLiteral(" }"), prop.ReserveColor,
                      prop.ReserveBkColor};
  if (!prop.Brackets.isEmpty()) span.Color = prop.Brackets.constFirst().Color;
  if (prop.Brackets.isEmpty())
    prop.Brackets.append(span);
  else
    prop.Brackets[0] = span;
  txtSQL->AssignProperties(prop);
  txtSQL->SetReadOnly(true);

  splTemplate = new QSplitter(Qt::Horizontal, this);
  splTemplate->setObjectName(QStringLiteral("splTemplate"));
  splTemplate->setChildrenCollapsible(false);
  splTemplate->addWidget(lstTemplate);
  splTemplate->addWidget(txtSQL);
  splTemplate->setStretchFactor(1, 1);
  splTemplate->setSizes({200, 440});

  auto* top = new QHBoxLayout;
  top->setContentsMargins(4, 4, 4, 4);
  top->addWidget(version);
  top->addWidget(cmbVersion);
  top->addSpacing(8);
  top->addWidget(txtFind, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(splTemplate, 1);
}

// The file is read before FTplData is assigned, so if reading throws, the previous file and its
// tree stay as they were.
void TfrmTemplate::LoadTemplateFile() {
  const QString path = ProgramDir + cmbVersion->currentText() + QStringLiteral(".tpl");
  FTplData = TTemplateFile(SplitLines(ReadTextFile(path, teSystem)));
  BuildTemplateTree();
}

QList<TTemplateFile::TTextLine> TfrmTemplate::CollectTemplateText(const TqoTreeNode* Node) const {
  // Group nodes lack the entry mark, so a group that shares its name with an entry still gives no
  // text.
  if (!Node || !Node->data(0, kEntryRole).toBool()) return {};
  return FTplData.Collect(Node->Text());
}

void TfrmTemplate::BuildTemplateTree() {
  const TWaitCursor cursor;
  FBuilding = true;
  // Clears the flag on every way out, exceptions included; left set, it would stop the text pane
  // from following the selection.
  struct TEnd {
    TfrmTemplate* form;
    ~TEnd() { form->FBuilding = false; }
  } end{this};
  // Drops a change still waiting from the old tree.
  tmrChange->stop();

  lstTemplate->clear();
  TqoTreeNode* group = nullptr;
  // Entries that come before the first group heading become top-level nodes, as group is still
  // null then. A group is expanded when the next one starts, and the last one after the loop.
  for (const QString& line : FTplData.Lines()) {
    if (TTemplateFile::IsGroupHeading(line)) {
      if (group) group->setExpanded(true);
      group = lstTemplate->AddChild(nullptr, line.mid(kGroupMark.size()));
      group->SetImageIndex(kGroupImage);
    } else if (TTemplateFile::IsEntryHeading(line)) {
      TqoTreeNode* entry = lstTemplate->AddChild(group, TTemplateFile::EntryTitle(line));
      entry->SetImageIndex(kEntryImage);
      entry->setData(0, kEntryRole, true);
    }
  }
  if (group) group->setExpanded(true);

  const QString word = TrimBlanks(txtFind->text());
  if (!word.isEmpty()) {
    const QList<TqoTreeNode*> nodes = lstTemplate->Nodes();
    // Works on a list of nodes taken beforehand, since deleting a node removes it from the tree.
    // Groups are skipped and so remain even when they lose all their entries. An entry also stays
    // when the word occurs only in an entry it refers to; the comparison is case-sensitive.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
      TqoTreeNode* node = *it;
      if (!node->data(0, kEntryRole).toBool()) continue;
      bool found = false;
      for (const TTemplateFile::TTextLine& line : CollectTemplateText(node))
        if (line.Text.contains(word)) {
          found = true;
          break;
        }
      if (!found) delete node;
    }
  }

  txtSQL->Lines().Clear();
  if (lstTemplate->topLevelItemCount() == 0) return;
  QTreeWidgetItem* first = lstTemplate->topLevelItem(0);
  lstTemplate->scrollToItem(first, QAbstractItemView::PositionAtTop);
  // FBuilding is still set, so this selection does not start the timer and the text pane stays
  // empty unless a title matches below.
  lstTemplate->setCurrentItem(first);
  if (word.isEmpty()) return;
  for (TqoTreeNode* node : lstTemplate->Nodes())
    if (node->Text().contains(word)) {
      lstTemplate->setCurrentItem(node);
      FBuilding = false;
      // Called directly, so the text of the match appears at once instead of after the timer.
      lstTemplateChange();
      break;
    }
}

void TfrmTemplate::lstTemplateChange() {
  const QList<TTemplateFile::TTextLine> text = CollectTemplateText(lstTemplate->Selected());
  QStringList lines;
  for (const TTemplateFile::TTextLine& line : text) lines.append(line.Text);
  txtSQL->Lines().BeginUpdate();
  txtSQL->Lines().SetText(lines.join(u'\n'));
  // Each collected line became one line of the view, so the index is the same in both; the colours
  // can be set only once the text is there.
  for (int i = 0; i < text.size(); ++i)
    if (text.at(i).Heading) txtSQL->Lines().SetObjects(i, kHeadingColor);
  txtSQL->Lines().EndUpdate();
  // Filling the view is not an edit: it must not count as a change or be undone.
  txtSQL->SetModified(false);
  txtSQL->ClearUndo();
  try {
    txtSQL->Jump(1);
  } catch (const Exception&) {
    // An empty text has no line to go to.
  }
}

// ---- settings ----

void TfrmTemplate::LoadWindowSettings() {
  // Without stored settings the window keeps the size from the constructor.
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(kSettings))) return;
  const int state = AppRegistry->GetInteger(QStringLiteral("WindowState"), 0);
  const int left = AppRegistry->GetInteger(QStringLiteral("Left"), x());
  const int top = AppRegistry->GetInteger(QStringLiteral("Top"), y());
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  // The normal place and size are applied before the window is maximized, so that leaving the
  // maximized state returns to them.
  move(left, top);
  if (width > 0 && height > 0) resize(width, height);
  // A minimised window comes back in its normal state.
  if (state == 2) setWindowState(Qt::WindowMaximized);
}

void TfrmTemplate::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kSettings), true)) return;
  const bool maximized = isMaximized();
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
  // A maximized or minimized window leaves the stored place and size alone, so the last normal
  // ones survive.
  if (!maximized && !isMinimized()) {
    AppRegistry->WriteInteger(QStringLiteral("Left"), x());
    AppRegistry->WriteInteger(QStringLiteral("Top"), y());
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->CloseKey();
}
