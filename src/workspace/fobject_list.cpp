#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/busycursor.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_readscope.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The marks of partitioned tables and indexes and of their partitions, pictures of the main
// image list: a group of entries, a table partition, an index partition.
constexpr int kPartitionedPicture = 72;
constexpr int kTablePartitionPicture = 73;
constexpr int kIndexPartitionPicture = 74;

QString WidthKey() {
  return SettingsKey + QStringLiteral("\\GUI\\OBJECT");
}

// What the selected tree node asks for: a kind keyword (or "%") and a schema (none: every
// schema; a schema may well be named "%").
struct TNodeSelection {
  QString Kind;
  std::optional<QString> Schema;
};

std::optional<TNodeSelection> SelectionOf(const TObjectListContext& c) {
  const TqoTreeNode* node = c.Tree ? c.Tree->Selected() : nullptr;
  if (!node) return std::nullopt;
  const QString all = AllObjectKinds;
  const std::optional<QString> loginOrAll =
      c.Disp == 1 ? std::optional<QString>(c.LoginSchema) : std::nullopt;
  switch (node->Level()) {
    case 0:
      if (!AppOption.ShowLevel0) return std::nullopt;
      return TNodeSelection{all, loginOrAll};
    case 1:
      if (!AppOption.ShowLevel1) return std::nullopt;
      if (c.KindsFirst) return TNodeSelection{node->Text(), loginOrAll};
      return TNodeSelection{all, node->Text()};
    default:
      if (c.KindsFirst) return TNodeSelection{node->Parent()->Text(), node->Text()};
      return TNodeSelection{node->Text(), node->Parent()->Text()};
  }
}

// The name pattern of the find box; its history moves the text to the top and is saved.
QString NamePattern(QComboBox* find, bool IsGrep) {
  if (!AppOption.Find || !find || find->currentText().isEmpty() || IsGrep)
    return QStringLiteral("%");
  const QString text = find->currentText().trimmed();
  QString pattern = text;
  if (AppOption.FindAuto && !pattern.contains(u'%')) pattern = u'%' + pattern + u'%';
  if (!text.isEmpty()) {
    QStringList history;
    for (int i = 0; i < find->count(); ++i) history.append(find->itemText(i));
    history.removeAll(text);
    history.prepend(text);
    while (history.size() > 20) history.removeLast();
    const QSignalBlocker block(find);
    find->clear();
    find->addItems(history);
    find->setCurrentIndex(0);
    SaveWhereConditions(QStringLiteral("%"), QStringLiteral("%"), history);
  }
  return pattern;
}

// How long a list with Progress on fills before its rows show as they come: about what a person
// takes as at once.
constexpr int kShowRowsAfterMilliseconds = 100;

// Esc polling and the progress text at a pace a person can see, not once per row: each poll
// lets paint and timers run.
class TLoadPacer {
 public:
  TLoadPacer() { clock_.start(); }
  // True when the user pressed Esc.
  // Show() is called first when the time has come, to put what was read so far in view.
  bool Poll(int Count, int Total, const std::function<void()>& Show = {}) {
    if (!first_ && clock_.elapsed() < 40) return false;
    first_ = false;
    clock_.restart();
    if (Show) Show();
    if (frmMain) frmMain->SetLoopMessage(Count, Total);
    return IsEscapePressed();
  }

 private:
  QElapsedTimer clock_;
  bool first_ = true;  // an Esc typed before the loading began stops it at once
};

TTypeLookup ReadTypeLookup(TFDQuery& q, bool& Stopped) {
  TTypeLookup types;
  struct Close {
    TFDQuery& q;
    ~Close() { q.Close(); }
  } close{q};
  q.Close();
  q.ResourceOptions.ParamCreate = false;
  q.UpdateOptions.ReadOnly = true;
  q.SQL.SetText(TypeLookupSQL());
  q.Open();
  TLoadPacer pacer;
  types.reserve(q.RecordCount());
  for (q.First(); !q.Eof(); q.Next()) {
    if (pacer.Poll(0, 0)) {
      Stopped = true;
      break;
    }
    types.insert(q.Fields()[0]->AsString(), {q.Fields()[1]->AsString(), q.Fields()[2]->AsString()});
  }
  return types;
}

// How the list's query reads its rows while the list fills: on demand, a rowset at a time and
// forward only (the rows made into items leave the query as the next ones come), or the whole
// result at once; put back as it was afterwards (the query serves other reads too).
class TListFetch {
 public:
  static constexpr int kFirstRows = 500;
  // Settings: those the list's statement runs under when it is read on demand.
  TListFetch(TFDQuery& Query, bool OnDemand,
             std::vector<std::pair<QByteArray, QByteArray>> Settings)
      : query_(Query),
        mode_(Query.FetchOptions.Mode),
        rowset_(Query.FetchOptions.RowsetSize),
        unidirectional_(Query.FetchOptions.Unidirectional) {
    query_.FetchOptions.Mode = OnDemand ? fmOnDemand : fmAll;
    query_.FetchOptions.RowsetSize = kFirstRows;
    query_.FetchOptions.Unidirectional = OnDemand;
    if (OnDemand) query_.ResourceOptions.Settings = std::move(Settings);
  }
  ~TListFetch() {
    query_.FetchOptions.Mode = mode_;
    query_.FetchOptions.RowsetSize = rowset_;
    query_.FetchOptions.Unidirectional = unidirectional_;
    query_.ResourceOptions.Settings.clear();
  }
  TListFetch(const TListFetch&) = delete;
  TListFetch& operator=(const TListFetch&) = delete;

 private:
  TFDQuery& query_;
  TFDFetchMode mode_;
  int rowset_;
  bool unidirectional_;
};

// The next row of the list's query. When it has still to come from the server, the rows made so
// far are offered to the list first (TRowShow), so that they may show while it comes, and the
// next rowset is twice the last (at most kMostRows): the first rows show soon, and a long list
// waits for the server a few times only.
void NextListRow(TFDQuery& Query, TRowShow& Show) {
  if (!Query.FetchedAll() && Query.RecNo() >= Query.RecordCount()) {
    Show();
    constexpr int kMostRows = 8000;
    Query.FetchOptions.RowsetSize = std::min(kMostRows, 2 * Query.FetchOptions.RowsetSize);
  }
  Query.Next();
}

// The six values of every listed sequence, read in one statement (from PostgreSQL 10). A failure
// leaves the values empty; the sequences still list.
std::map<std::pair<QString, QString>, QStringList> ReadSequences(TFDQuery& q,
                                                                 const TObjectListStatement& st) {
  std::map<std::pair<QString, QString>, QStringList> values;
  try {
    OpenObjectListQuery(q, st);
    for (q.First(); !q.Eof(); q.Next()) {
      const QStringList v = CurrentRowValues(q);
      values[{v.value(0), v.value(1)}] = v.mid(2);
    }
  } catch (const std::exception&) {
    values.clear();
  }
  q.Close();
  return values;
}

}  // namespace

namespace workspace {

TRowShow::TRowShow(TqoListAppend& Append, const bool& Held) : append_(Append), held_(Held) {
  later_.setSingleShot(true);
  QObject::connect(&later_, &QTimer::timeout, [this] { (*this)(); });
}

void TRowShow::operator()() {
  if (held_) return;
  const qint64 since = shown_.isValid() ? shown_.elapsed() : kShowEveryMilliseconds;
  if (since < kShowEveryMilliseconds) {
    if (!later_.isActive()) later_.start(int(kShowEveryMilliseconds - since));
    return;
  }
  later_.stop();
  shown_.start();
  append_.Flush();
}

}  // namespace workspace

void SaveObjectListWidths(const TqoListView* List, const QString& ViewType) {
  if (!AppRegistry || !List || List->ColumnCount() == 0) return;
  if (!AppRegistry->OpenKey(WidthKey(), true)) return;
  for (int i = 0; i < List->ColumnCount(); ++i)
    AppRegistry->WriteInteger(ViewType + QString::number(i), List->columnWidth(i));
  AppRegistry->CloseKey();
}

namespace {

// Beyond the sub items of every layout of the list.
constexpr int kExtensionSubItem = 24;

}  // namespace

void MarkExtensionMember(TqoListItem& Item, const QString& Extension) {
  Item.SetSubItem(kExtensionSubItem, Extension);
  Item.SetNote(
      QStringLiteral("拡張機能 %1 のオブジェクト（スクリプト出力・比較の対象外）").arg(Extension));
}

QString ListedExtension(const TqoListItem& Item) {
  return Item.SubItem(kExtensionSubItem);
}

void FillObjectList(const TObjectListContext& c, bool IsGrep) {
  const TBusyCursor wait;
  TqoListView* list = c.List;
  SaveObjectListWidths(list, *c.ViewType);

  auto setHandler = [&](bool attached) {
    if (c.SetChangeHandler) c.SetChangeHandler(attached);
  };
  setHandler(false);
  c.Query->Close();
  c.Query->SQL.Clear();
  list->ClearItems();
  list->ClearColumns();
  setHandler(true);

  const std::optional<TNodeSelection> sel = SelectionOf(c);
  if (!sel) return;
  const QStringList configured = ReadConfiguredSchemas(c.Database);

  TObjectListFilter filter;
  if (!sel->Schema && c.Disp == 2 && !configured.isEmpty())
    filter.Schemas = configured;
  else
    filter.Schema = sel->Schema;
  filter.NamePattern = NamePattern(c.Find, IsGrep);

  const QString kind = sel->Kind;
  *c.TreeDispState = kind;
  const bool treeData = AppOption.TreeData;
  const TObjectListStatement st = ObjectListStatement(kind, treeData, c.DBVer, c.IsEDB, filter);
  if (st.IsEmpty()) return;

  const QString viewType = ObjectListViewType(kind, treeData);
  {
    const bool opened = AppRegistry && AppRegistry->OpenKeyReadOnly(WidthKey());
    int i = 0;
    for (const TObjectListColumn& col : ObjectListColumns(kind, treeData)) {
      const int width =
          opened ? AppRegistry->GetInteger(viewType + QString::number(i), col.Width) : col.Width;
      list->AddColumn(col.Caption, width, col.Alignment);
      ++i;
    }
    if (opened) AppRegistry->CloseKey();
  }
  *c.ViewType = viewType;

  // From here on the list, the query, the status text and the handler are put back whatever
  // happens.
  setHandler(false);
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  // The list's updates are held while it fills. With Progress on they are let go once the fill
  // has lasted long enough to be seen, and the rows then show as they come: a list that is done
  // before that paints once, at its end, not a rowset at a time (each paint of a growing list
  // lays it out and paints it whole, while the rows wait to be read).
  bool held = true;
  list->BeginUpdate();
  struct Finish {
    const TObjectListContext& c;
    const bool& held;
    std::function<void(bool)> setHandler;
    ~Finish() {
      if (held) c.List->EndUpdate();
      c.Query->Close();
      if (frmMain) frmMain->SetDefMessage();
      setHandler(true);
    }
  } finish{c, held, setHandler};
  // The rows' show while the loop runs: the rows kept back go in as the list is let go.
  TRowShow* rows = nullptr;
  QTimer letGo;
  if (AppOption.Progress) {
    letGo.setSingleShot(true);
    QObject::connect(&letGo, &QTimer::timeout, list, [list, &held, &rows] {
      held = false;
      list->EndUpdate();
      if (rows) (*rows)();
    });
    letGo.start(kShowRowsAfterMilliseconds);
  }

  TEscapeScope escape;
  const TObjectListLayout layout = ObjectListLayout(kind, treeData);
  const int code = NameToObjectType(kind);
  const bool withTypes = layout == TObjectListLayout::AllKindsList || code == ot::Function ||
                         code == ot::Procedure || code == ot::Aggregate;
  const bool withSequences = layout == TObjectListLayout::KindList && code == ot::Sequence;
  // A list of thousands of objects must not pay JIT compilation nor cold parallel workers. A
  // list that is one statement read on demand takes the settings with it; one that reads more
  // (the types, the sequences' values) sets them for all its reads and back afterwards.
  std::optional<TCatalogReadScope> readScope;
  if (withTypes || withSequences) readScope.emplace(c.Query->Connection(), c.DBVer);
  bool stopped = false;
  TTypeLookup types;
  if (withTypes) types = ReadTypeLookup(*c.TypeQuery, stopped);

  TObjectListRowContext rowContext;
  rowContext.Layout = layout;
  rowContext.TreeData = treeData;
  rowContext.LoginSchema = c.LoginSchema;
  rowContext.Types = &types;
  std::map<std::pair<QString, QString>, QStringList> sequences;
  bool readsPerRow = false;  // the fill reads the server for each row
  if (withSequences) {
    const TObjectListStatement seq = SequenceValuesStatement(c.DBVer, filter);
    if (!seq.IsEmpty()) {
      sequences = ReadSequences(*c.Query, seq);
      rowContext.SequenceValues = [&](const QString& s, const QString& n) {
        auto it = sequences.find({s, n});
        return it == sequences.end() ? QStringList() : it->second;
      };
    } else {
      rowContext.SequenceValues = c.ReadSequence;
      readsPerRow = true;
    }
  }

  bool marked = false;
  if (!stopped) {
    // The rows are read in rowsets as the loop reaches them, and made into items while the server
    // still sends the later ones: the list is ready soon after the last row has come, and the
    // whole result is never held beside the items. A fill that reads the server for each row
    // (the values of sequences before PostgreSQL 10) reads the whole result first: the
    // connection serves one statement at a time.
    std::vector<std::pair<QByteArray, QByteArray>> settings;
    if (!readScope) settings = CatalogReadSettings(c.DBVer);
    const TListFetch fetch(*c.Query, !readsPerRow, std::move(settings));
    OpenObjectListQuery(*c.Query, st);
    // The total is known once the last row has been read.
    const auto total = [&] { return c.Query->FetchedAll() ? c.Query->RecordCount() : 0; };
    TLoadPacer pacer;
    TqoListAppend append(list);
    TRowShow show(append, held);
    rows = &show;
    struct Unset {
      TRowShow*& rows;
      ~Unset() { rows = nullptr; }
    } unset{rows};
    TRowTexts texts;
    int n = 0;
    for (c.Query->First(); !c.Query->Eof(); NextListRow(*c.Query, show)) {
      // The rows made so far show as the status counts them.
      if (pacer.Poll(n, total(), [&] { show(); })) break;
      const TObjectListRow row = MakeObjectListRow(texts.Read(*c.Query), rowContext);
      TqoListItem* item = append.Add(row.Caption, row.SubItems);
      item->SetImageIndex(row.ImageIndex);
      if (!row.Extension.isEmpty()) MarkExtensionMember(*item, row.Extension);
      // A partitioned table or index shows a folder before its picture, a partition the
      // partition's picture: the same kind, told apart at a glance.
      if (!row.Partition.isNull()) {
        const bool partitioned = row.Partition == u'p';
        item->SetStateIndex(partitioned                   ? kPartitionedPicture
                            : row.ImageIndex == ot::Index ? kIndexPartitionPicture
                                                          : kTablePartitionPicture);
        marked = true;
      }
      ++n;
    }
  }
  // The rows are in the list: the result goes before the sort, so that the two are not held at
  // once.
  c.Query->Close();
  // The room for the marks only where a row has one.
  list->SetStateImages(marked ? list->SmallImages() : nullptr);
  list->CustomSort();
  // The list is laid out for its first paint as it is let go (Finish), a hundred thousand rows
  // tens of milliseconds: the events that came while the rows went into their order are served
  // first, not after both.
  if (jobs::CanSuspend()) jobs::Yield();
}

void TfrmObject::ShowObject(bool IsGrep) {
  TObjectListContext c;
  c.Tree = lstTree;
  c.List = lstObject;
  c.Find = cmbFind;
  c.Query = qryObject;
  c.TypeQuery = qryObject2;
  c.Database = dbsMain->Params.Values(QStringLiteral("Database"));
  c.LoginSchema = dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  c.Disp = Disp;
  c.KindsFirst = btnTree2->isChecked();
  c.DBVer = DBVer;
  c.IsEDB = g_bPostgresPlus;
  c.ViewType = &FViewType;
  c.TreeDispState = &g_TreeDispState;
  // Rows in the making send no selection changes to the window.
  c.SetChangeHandler = [this](bool attached) {
    lstObject->selectionModel()->blockSignals(!attached);
  };
  c.ReadSequence = [this](const QString& Schema, const QString& Name) {
    TFDQuery* q = OpenSQL(SequenceValuesRowSQL(Schema, Name));
    const QStringList values = q->Eof() ? QStringList() : CurrentRowValues(*q);
    q->Close();
    return values;
  };
  FillObjectList(c, IsGrep);
}
