// The application, its workbooks and their worksheets.
#include "platform/excel/excel.h"

#include "platform/excel/excel_internal.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/offthread.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <atomic>

// SaveAs throws this when the writing was stopped. It is an EExcelError, so a caller that treats a
// stop differently from a failure has to catch it first.
EExcelStopped::EExcelStopped(const QString& FileName)
    : EExcelError(QStringLiteral("%1 への保存を中断しました。このファイルには書き込んでいません。")
                      .arg(QDir::toNativeSeparators(FileName))) {}

namespace excel {

// Never returns. Functions such as Worksheets end with a call to it and have no return statement
// after it.
void Fail(const QString& message) {
  throw EExcelError(message);
}

// Two cases fail: a handle that holds no instance, and an instance that Quit or Terminate has
// ended while handles still keep it alive.
TExcelInstance& CheckInstance(const std::shared_ptr<TExcelInstance>& app) {
  if (!app) Fail(QStringLiteral("Excel が起動されていません。"));
  if (app->Ended) Fail(QStringLiteral("Excel は終了しています。"));
  return *app;
}

// A handle shares ownership of its book, so the object outlives Close. Being in the instance's
// Books is what makes it open, and that is what is tested.
xlsx::Book& CheckBook(const std::shared_ptr<TExcelInstance>& app,
                      const std::shared_ptr<xlsx::Book>& book) {
  TExcelInstance& instance = CheckInstance(app);
  if (!book ||
      std::find(instance.Books.begin(), instance.Books.end(), book) == instance.Books.end())
    Fail(QStringLiteral("ブックは閉じられています。"));
  return *book;
}

// The same rule one level down: a deleted sheet lives on in its handles but is no longer in the
// book. The book is checked first, so a closed book is reported as such and not as a missing
// sheet.
xlsx::Sheet& CheckSheet(const std::shared_ptr<TExcelInstance>& app,
                        const std::shared_ptr<xlsx::Book>& book,
                        const std::shared_ptr<xlsx::Sheet>& sheet) {
  const xlsx::Book& b = CheckBook(app, book);
  if (!sheet || b.IndexOf(sheet.get()) < 0) Fail(QStringLiteral("シートは削除されています。"));
  return *sheet;
}

// Callers ask with OK/Cancel or with Yes/No boxes, so both positive answers count; any other
// result is a refusal.
bool Confirm(const QString& text, int flags) {
  const int result = MessageDialog(ApplicationTitle(), text, flags);
  return result == IDOK || result == IDYES;
}

}  // namespace excel

using namespace excel;

namespace {

const QString kForbiddenSheetChars = QStringLiteral(":\\/?*[]");

// `self` is the sheet being renamed, and finding that one under the new name is no clash. Throws
// before the caller has changed anything.
void ValidateSheetName(const xlsx::Book& book, const xlsx::Sheet* self, const QString& name) {
  QString fault = SheetNameFault(name);
  const auto other = book.FindSheet(name);
  if (fault.isEmpty() && other && other.get() != self)
    fault = QStringLiteral("同じ名前のシートがあります。");
  if (!fault.isEmpty()) Fail(QStringLiteral("シート名 '%1' は使えません: %2").arg(name, fault));
}

// Renames references in every formula of the workbook (cells and defined names).
void EditFormulas(xlsx::Book& book, const std::function<QString(const QString&)>& edit) {
  // Only formulas that the edit really changes are replaced; the other cells keep the object they
  // have.
  for (const auto& sheet : book.Sheets) {
    for (auto& [row, cells] : sheet->Cells) {
      for (auto& [col, cell] : cells) {
        if (!cell.HasFormula()) continue;
        const QString changed = edit(cell.Extra->Formula);
        if (changed == cell.Extra->Formula) continue;
        // After CopyTo, cells of two sheets can point to the same CellExtra. Writing into it would
        // change the other sheet too, so the new formula goes into an object of its own.
        auto extra = std::make_shared<xlsx::CellExtra>(*cell.Extra);
        extra->Formula = changed;
        cell.Extra = extra;
      }
    }
  }
  for (xlsx::DefinedName& n : book.Names) n.Formula = edit(n.Formula);
}

// Cells that carry only formatting do not count as data. Delete uses this to decide whether the
// user has to be asked.
bool HasData(const xlsx::Sheet& sheet) {
  for (const auto& [row, cells] : sheet.Cells)
    for (const auto& [col, cell] : cells)
      if (cell.Type != xlsx::CellType::Empty || cell.HasFormula()) return true;
  return false;
}

// ---- Copying a sheet's parts ----

const QString kSheetBase = QStringLiteral("xl/worksheets/sheet.xml");

// Parts already copied in one copy of a sheet, by the part they copy.
using TCopiedParts = QHash<QString, QString>;

// Declared ahead because DuplicatePart and CopyRelationships call each other.
QString DuplicatePart(xlsx::Book& book, const QString& part, TCopiedParts& done);

// Only the end of the type is compared, so the namespace in front of it does not matter.
bool IsMedia(const QString& relType) {
  for (const char* kind : {"/image", "/hdphoto", "/media", "/audio", "/video"})
    if (relType.endsWith(QLatin1String(kind))) return true;
  return false;
}

// The relationships of a part copied for a copy of the part: the parts they lead to are copied
// as well, except media, which copies share.
QList<xlsx::Relationship> CopyRelationships(xlsx::Book& book, const QString& fromBase,
                                            const QString& toBase,
                                            const QList<xlsx::Relationship>& rels,
                                            TCopiedParts& done) {
  QList<xlsx::Relationship> copies;
  // `rel` is a copy, so changing its target leaves the source sheet's list as it was.
  for (xlsx::Relationship rel : rels) {
    if (!rel.External) {
      // Table ids and names have to be unique within a workbook, which a plain copy of the part
      // would break.
      if (rel.Type.endsWith(QLatin1String("/table")) ||
          rel.Type.endsWith(QLatin1String("/pivotTable")))
        Fail(QStringLiteral("テーブルやピボットテーブルのあるシートはコピーできません。"));
      const QString target = xlsx::ResolveTarget(fromBase, rel.Target);
      // A target that the package does not hold cannot be copied; the relationship keeps pointing
      // to the same path. In both cases the target is written anew, relative to the base of the
      // copy.
      const bool shared = IsMedia(rel.Type) || !book.Parts.Has(target);
      rel.Target =
          xlsx::RelativeTarget(toBase, shared ? target : DuplicatePart(book, target, done));
    }
    copies.append(rel);
  }
  return copies;
}

QString DuplicatePart(xlsx::Book& book, const QString& part, TCopiedParts& done) {
  // A part that several relationships lead to is copied once, and all of them get the same copy.
  if (done.contains(part)) return done.value(part);
  const int slash = part.lastIndexOf(u'/');
  const int dot = part.lastIndexOf(u'.');
  // A dot counts as the start of the extension only after the last slash. Then the trailing digits
  // go: "xl/drawings/drawing12.xml" gives the stem "xl/drawings/drawing", and the first free name
  // from drawing1.xml upward is taken.
  QString stem = dot > slash ? part.left(dot) : part;
  const QString ext = dot > slash ? part.mid(dot) : QString();
  while (!stem.isEmpty() && stem.back().isDigit()) stem.chop(1);
  QString copy;
  for (int i = 1;; ++i) {
    copy = stem + QString::number(i) + ext;
    if (!book.Parts.Has(copy)) break;
  }
  book.Parts.SetPart(copy, book.Parts.Part(part));
  // Has to come before the relationships are followed. Parts that refer back to each other would
  // otherwise be copied without end.
  done.insert(part, copy);
  // An override names the part's type; a part typed by its extension needs nothing.
  for (const QDomElement& o :
       xlsx::Children(book.ContentTypes.documentElement(), QStringLiteral("Override")))
    if (o.attribute(QStringLiteral("PartName")) == u'/' + part)
      xlsx::SetContentTypeOverride(book.ContentTypes, copy,
                                   o.attribute(QStringLiteral("ContentType")));
  const QString rels = xlsx::RelsPartOf(part);
  if (book.Parts.Has(rels)) {
    // The targets are resolved from the old part and written relative to the new one. Passing
    // `done` on keeps one map for the whole copy of the sheet.
    const auto copied =
        CopyRelationships(book, part, copy, xlsx::ParseRels(book.Parts.Part(rels)), done);
    book.Parts.SetPart(xlsx::RelsPartOf(copy), xlsx::WriteRels(copied));
  }
  return copy;
}

// The name is cut so that the suffix still fits the limit: with 31 characters allowed, " (2)"
// leaves room for the first 27. "Data" becomes "Data (2)", or "Data (3)" if that exists.
QString CopyName(const xlsx::Book& book, const QString& name) {
  for (int n = 2;; ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    const QString candidate = name.left(xlsx::MaxSheetName - suffix.size()) + suffix;
    if (!book.FindSheet(candidate)) return candidate;
  }
}

}  // namespace

// ---- TExcelWorksheet ----

TExcelWorksheet::TExcelWorksheet(std::shared_ptr<TExcelInstance> App,
                                 std::shared_ptr<xlsx::Book> Book,
                                 std::shared_ptr<xlsx::Sheet> Sheet)
    : app_(std::move(App)), book_(std::move(Book)), sheet_(std::move(Sheet)) {}

// The stricter check, for work that needs a worksheet. Name, SetName, Index, Activate and Delete
// use CheckSheet and so accept the other kinds of sheet as well.
xlsx::Sheet& TExcelWorksheet::Check() const {
  xlsx::Sheet& sheet = CheckSheet(app_, book_, sheet_);
  if (!sheet.IsWorksheet) Fail(QStringLiteral("%1 はワークシートではありません。").arg(sheet.Name));
  return sheet;
}

QString TExcelWorksheet::Name() const {
  return CheckSheet(app_, book_, sheet_).Name;
}

void TExcelWorksheet::SetName(const QString& Name) {
  xlsx::Sheet& sheet = CheckSheet(app_, book_, sheet_);
  if (sheet.Name == Name) return;
  // Validation comes before the first change, so a refused name leaves the sheet and the formulas
  // as they were.
  ValidateSheetName(*book_, &sheet, Name);
  // The old name is kept because the formulas, edited after the rename, still refer to it.
  const QString old = sheet.Name;
  sheet.Name = Name;
  EditFormulas(*book_, [&](const QString& f) { return xlsx::RenameSheetInFormula(f, old, Name); });
}

// Counts from 1 over all sheets of the book, whereas Worksheets(int) counts worksheets only. With
// a chart sheet in front, the first worksheet has Index 2 but is Worksheets(1).
int TExcelWorksheet::Index() const {
  CheckSheet(app_, book_, sheet_);
  return book_->IndexOf(sheet_.get()) + 1;
}

void TExcelWorksheet::Activate() {
  xlsx::Sheet& sheet = CheckSheet(app_, book_, sheet_);
  // An empty State means visible; CopyTo leaves it empty, so a copy of a hidden sheet is visible.
  if (!sheet.State.isEmpty())
    Fail(QStringLiteral("非表示のシート %1 はアクティブにできません。").arg(sheet.Name));
  book_->Active = sheet_;
}

void TExcelWorksheet::Select() {
  Activate();
}

void TExcelWorksheet::CopyBefore(const TExcelWorksheet& Sheet) {
  CopyTo(Sheet, 0);
}

void TExcelWorksheet::CopyAfter(const TExcelWorksheet& Sheet) {
  CopyTo(Sheet, 1);
}

// Builds the copy completely before it enters the book's sheet list. Offset is 0 to insert before
// `Sheet` and 1 to insert after it.
void TExcelWorksheet::CopyTo(const TExcelWorksheet& Sheet, int Offset) {
  const xlsx::Sheet& source = Check();
  CheckSheet(Sheet.app_, Sheet.book_, Sheet.sheet_);
  if (Sheet.book_ != book_) Fail(QStringLiteral("シートは同じブックの中にだけコピーできます。"));

  auto copy = std::make_shared<xlsx::Sheet>();
  copy->Name = CopyName(*book_, source.Name);
  copy->IsWorksheet = true;
  copy->RelType = source.RelType;
  // QDom objects share their nodes when assigned, so only a deep clone lets the copy be edited
  // without touching the source.
  copy->Dom = source.Dom.cloneNode(true).toDocument();
  // A revision id names one sheet; the copy is another.
  QDomElement root = copy->Dom.documentElement();
  const QDomNamedNodeMap attrs = root.attributes();
  // The names are collected first, because removing attributes inside the loop would shift the
  // ones still to be visited.
  QStringList ids;
  for (int i = 0; i < attrs.count(); ++i)
    if (attrs.item(i).nodeName().endsWith(QLatin1String(":uid"))) ids << attrs.item(i).nodeName();
  for (const QString& id : ids) root.removeAttribute(id);
  copy->Prefix = source.Prefix;
  copy->Cells = source.Cells;
  copy->Rows = source.Rows;
  copy->Cols = source.Cols;
  copy->Merges = source.Merges;
  // A sheet from AddWorksheet has no part name until it is saved, so its targets are resolved as
  // if it lay at kSheetBase. The copy has no part name either and takes the same base.
  const QString base = source.PartName.isEmpty() ? kSheetBase : source.PartName;
  TCopiedParts done;
  copy->Rels = CopyRelationships(*book_, base, kSheetBase, source.Rels, done);

  // References of the sheet to itself follow it into the copy, and so do its local names.
  for (auto& [row, cells] : copy->Cells) {
    for (auto& [col, cell] : cells) {
      if (!cell.HasFormula()) continue;
      // The copied cells still share their CellExtra with the source sheet, hence a new object for
      // each formula changed here.
      auto extra = std::make_shared<xlsx::CellExtra>(*cell.Extra);
      extra->Formula = xlsx::RenameSheetInFormula(extra->Formula, source.Name, copy->Name);
      cell.Extra = extra;
    }
  }
  // Iterates over a copy of the list, since the loop appends to book_->Names.
  const QList<xlsx::DefinedName> names = book_->Names;
  for (const xlsx::DefinedName& n : names) {
    // Global names stay as they are; only names local to the source sheet get a second entry,
    // bound to the copy.
    if (!n.IsLocal || n.Local.lock() != sheet_) continue;
    xlsx::DefinedName local = n;
    local.Local = copy;
    local.Formula = xlsx::RenameSheetInFormula(n.Formula, source.Name, copy->Name);
    book_->Names.append(local);
  }

  // With sheets A, B, C, copying C before B inserts at 1 + 0 and gives A, copy, B, C; copying it
  // after B inserts at 1 + 1.
  const int at = book_->IndexOf(Sheet.sheet_.get()) + Offset;
  book_->Sheets.insert(book_->Sheets.begin() + at, copy);
  book_->Active = copy;
}

// Returns false only when the user declines; anything that forbids the deletion throws. All checks
// and the question come before the first change.
bool TExcelWorksheet::Delete() {
  xlsx::Sheet& sheet = CheckSheet(app_, book_, sheet_);
  int visible = 0;
  for (const auto& s : book_->Sheets) visible += s->State.isEmpty() ? 1 : 0;
  // A hidden sheet can be deleted even when only one visible sheet is left, because the visible
  // count does not drop.
  if (sheet.State.isEmpty() && visible <= 1)
    Fail(QStringLiteral("ブックには表示されたシートが少なくとも 1 つ必要です。"));
  if (app_->DisplayAlerts && sheet.IsWorksheet && HasData(sheet) &&
      !Confirm(QStringLiteral("シート %1 は完全に削除されます。続けますか？").arg(sheet.Name),
               MB_OKCANCEL | MB_ICONWARNING))
    return false;

  const int index = book_->IndexOf(&sheet);
  // The handle still owns the sheet after this, so `sheet` and its name stay usable below.
  book_->Sheets.erase(book_->Sheets.begin() + index);
  book_->Names.erase(std::remove_if(book_->Names.begin(), book_->Names.end(),
                                    [&](const xlsx::DefinedName& n) {
                                      return n.IsLocal && n.Local.lock() == sheet_;
                                    }),
                     book_->Names.end());
  // Runs after the sheet's local names are gone, so only the names that remain are edited.
  EditFormulas(*book_, [&](const QString& f) { return xlsx::DropSheetFromFormula(f, sheet.Name); });
  if (book_->Active.lock() == sheet_ || book_->Active.expired()) {
    // The next visible sheet, else the one before, becomes active.
    std::shared_ptr<xlsx::Sheet> next;
    // After the erase, `index` is the position of the sheet that followed the deleted one. If B of
    // A, B, C was active, C is tried first and then A.
    for (size_t i = index; i < book_->Sheets.size() && !next; ++i)
      if (book_->Sheets[i]->State.isEmpty()) next = book_->Sheets[i];
    for (int i = index - 1; i >= 0 && !next; --i)
      if (book_->Sheets[i]->State.isEmpty()) next = book_->Sheets[i];
    book_->Active = next;
  }
  return true;
}

// ---- TExcelWorkbook ----

TExcelWorkbook::TExcelWorkbook(std::shared_ptr<TExcelInstance> App,
                               std::shared_ptr<xlsx::Book> Book)
    : app_(std::move(App)), book_(std::move(Book)) {}

xlsx::Book& TExcelWorkbook::Check() const {
  return CheckBook(app_, book_);
}

QString TExcelWorkbook::FullName() const {
  return Check().FullName;
}

TExcelWorksheet TExcelWorkbook::ActiveSheet() const {
  xlsx::Book& book = Check();
  // Active does not own the sheet, so it may be unset or refer to one that no longer exists; lock
  // gives null in both cases.
  auto active = book.Active.lock();
  if (!active) Fail(QStringLiteral("アクティブなシートがありません。"));
  return TExcelWorksheet(app_, book_, active);
}

int TExcelWorkbook::WorksheetCount() const {
  int n = 0;
  for (const auto& s : Check().Sheets) n += s->IsWorksheet ? 1 : 0;
  return n;
}

TExcelWorksheet TExcelWorkbook::Worksheets(int Index) const {
  int n = 0;
  // The counter advances only on worksheets, so other sheets are passed over. An Index of 0, a
  // negative one or one beyond the last worksheet falls through to the error.
  for (const auto& s : Check().Sheets)
    if (s->IsWorksheet && ++n == Index) return TExcelWorksheet(app_, book_, s);
  Fail(QStringLiteral("シート %1 はありません。").arg(Index));
}

TExcelWorksheet TExcelWorkbook::Worksheets(const QString& Name) const {
  const auto sheet = Check().FindSheet(Name);
  // A sheet of another kind under this name gives the same error as a missing one.
  if (!sheet || !sheet->IsWorksheet) Fail(QStringLiteral("シート %1 はありません。").arg(Name));
  return TExcelWorksheet(app_, book_, sheet);
}

void TExcelWorkbook::Activate() {
  Check();
  app_->Active = book_;
}

// Inserts the new sheet before the active one, or at the front when none is active, and makes it
// active.
TExcelWorksheet TExcelWorkbook::AddWorksheet() {
  xlsx::Book& book = Check();
  std::shared_ptr<xlsx::Sheet> sheet;
  try {
    // The sheet is taken from a new one-sheet book. The shared pointer keeps it alive when that
    // temporary book goes away at the end of the statement.
    sheet = xlsx::NewBook(1)->Sheets.front();
  } catch (const Exception& e) {
    Fail(e.Message());
  }
  // A sheet of this workbook from now on: its part, id and relationship come with the next save.
  sheet->SheetId = 0;
  sheet->RelId.clear();
  sheet->PartName.clear();
  // Takes the lowest free number: next to Sheet1 and Sheet3 the new sheet is Sheet2.
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("Sheet%1").arg(n);
    if (!book.FindSheet(name)) {
      sheet->Name = name;
      break;
    }
  }
  const auto active = book.Active.lock();
  const int at = active ? book.IndexOf(active.get()) : 0;
  // IndexOf gives a negative value for a sheet that is not in the book; max turns that into the
  // front position.
  book.Sheets.insert(book.Sheets.begin() + std::max(0, at), sheet);
  book.Active = sheet;
  return TExcelWorksheet(app_, book_, sheet);
}

void TExcelWorkbook::SaveAs(const QString& FileName) {
  xlsx::Book& book = Check();
  if (FileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
    Fail(QStringLiteral(
             "%1: Excel 97-2003 形式 (.xls) では保存できません。.xlsx 形式の名前を指定して下さい。")
             .arg(FileName));
  // With DisplayAlerts off an existing file is replaced without a question. Declining throws, so
  // the caller cannot take a cancelled save for a finished one.
  if (app_->DisplayAlerts && QFileInfo::exists(FileName) &&
      !Confirm(QStringLiteral("%1 は既に存在します。置き換えますか？").arg(FileName),
               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2))
    Fail(QStringLiteral("%1 への保存は取り消されました。").arg(FileName));
  // Atomic because the stop function sets it while WriteBook may be reading it through the
  // pointer.
  std::atomic<bool> stop{false};
  bool written = false;
  try {
    // Both lambdas refer to locals of this call, and `written` is read right afterwards, so
    // RunOffThread must not return before the work has ended.
    RunOffThread([&] { written = xlsx::WriteBook(book, FileName, &stop); }, [&] { stop = true; });
  } catch (const EExcelError&) {
    // Errors of the expected type pass unchanged; other Exceptions are turned into EExcelError
    // with the same message, so callers have one type to catch.
    throw;
  } catch (const Exception& e) {
    Fail(e.Message());
  }
  // WriteBook returning false means that the save was stopped; the file is then not opened.
  if (!written) throw EExcelStopped(FileName);
  OpenWithDesktop(FileName);
}

// Drops the book without saving and without a question. Handles to it remain but fail in CheckBook
// from now on.
void TExcelWorkbook::Close() {
  Check();
  auto& books = app_->Books;
  // Check has made sure that the book is in the list, so find cannot return end() here.
  books.erase(std::find(books.begin(), books.end(), book_));
  // The last book in the list becomes the active one, or none when the list is empty.
  if (app_->Active.lock() == book_ || app_->Active.expired())
    app_->Active = books.empty() ? std::shared_ptr<xlsx::Book>() : books.back();
}

// ---- TExcelWorkbooks ----

int TExcelWorkbooks::Count() const {
  return static_cast<int>(CheckInstance(app_).Books.size());
}

TExcelWorkbook TExcelWorkbooks::Add() {
  TExcelInstance& app = CheckInstance(app_);
  std::shared_ptr<xlsx::Book> book;
  try {
    // The sheet count is read at this moment; changing SheetsInNewWorkbook later affects only
    // books added after that.
    book = xlsx::NewBook(app.SheetsInNewWorkbook);
  } catch (const Exception& e) {
    Fail(e.Message());
  }
  app.Books.push_back(book);
  app.Active = book;
  return TExcelWorkbook(app_, book);
}

TExcelWorkbook TExcelWorkbooks::Open(const QString& FileName) {
  TExcelInstance& app = CheckInstance(app_);
  std::shared_ptr<xlsx::Book> book;
  try {
    // The instance is changed only after the book has been read, so a file that cannot be read
    // leaves the list and the active book as they were.
    RunOffThread([&] { book = xlsx::ReadBook(FileName); });
  } catch (const Exception& e) {
    Fail(e.Message());
  }
  app.Books.push_back(book);
  app.Active = book;
  return TExcelWorkbook(app_, book);
}

// ---- TExcelWindow ----

bool TExcelWindow::Responds() const {
  // The window refers to the instance without keeping it alive. Quit sets only Ended, so the
  // instance goes on responding as long as some handle holds it; Terminate ends that.
  const auto instance = instance_.lock();
  return instance && !instance->Terminated;
}

// Unlike Quit, this does not throw when the instance has already ended or is gone. Ended is set
// too, so that handles still in use fail in CheckInstance.
void TExcelWindow::Terminate() const {
  if (const auto instance = instance_.lock()) {
    instance->Terminated = true;
    instance->Ended = true;
    instance->Books.clear();
    instance->Active.reset();
  }
}

// ---- TExcelApplication ----

TExcelApplication TExcelApplication::Create() {
  // A default-constructed application holds no instance, and its checked calls fail; only here
  // does it get one.
  TExcelApplication app;
  app.app_ = std::make_shared<TExcelInstance>();
  return app;
}

TExcelInstance& TExcelApplication::Check() const {
  return CheckInstance(app_);
}

QString TExcelApplication::Version() const {
  // The answer is fixed, but the check makes the call fail after Quit as the others do.
  Check();
  return QStringLiteral("12.0");
}

// Releases the books without saving them. Copies of this handle share the instance and see Ended
// as well, so a second Quit throws.
void TExcelApplication::Quit() {
  TExcelInstance& app = Check();
  app.Books.clear();
  app.Active.reset();
  app.Ended = true;
}

bool TExcelApplication::DisplayAlerts() const {
  return Check().DisplayAlerts;
}

void TExcelApplication::SetDisplayAlerts(bool Value) {
  Check().DisplayAlerts = Value;
}

int TExcelApplication::SheetsInNewWorkbook() const {
  return Check().SheetsInNewWorkbook;
}

void TExcelApplication::SetSheetsInNewWorkbook(int Value) {
  TExcelInstance& app = Check();
  // Checked before it is stored, so a refused value leaves the old one in force.
  if (Value < 1 || Value > 255)
    Fail(QStringLiteral("新しいブックのシート数は 1 ～ 255 の範囲で指定して下さい。"));
  app.SheetsInNewWorkbook = Value;
}

TExcelWorkbooks TExcelApplication::Workbooks() const {
  Check();
  return TExcelWorkbooks(app_);
}

// Having no active workbook is not an error here: the result is an empty handle. ActiveSheet and
// the two Worksheets calls below test for it and throw.
TExcelWorkbook TExcelApplication::ActiveWorkbook() const {
  const auto book = Check().Active.lock();
  return book ? TExcelWorkbook(app_, book) : TExcelWorkbook();
}

TExcelWorksheet TExcelApplication::ActiveSheet() const {
  const TExcelWorkbook book = ActiveWorkbook();
  if (book.IsEmpty()) Fail(QStringLiteral("開いているブックがありません。"));
  return book.ActiveSheet();
}

TExcelWorksheet TExcelApplication::Worksheets(int Index) const {
  const TExcelWorkbook book = ActiveWorkbook();
  if (book.IsEmpty()) Fail(QStringLiteral("開いているブックがありません。"));
  return book.Worksheets(Index);
}

TExcelWorksheet TExcelApplication::Worksheets(const QString& Name) const {
  const TExcelWorkbook book = ActiveWorkbook();
  if (book.IsEmpty()) Fail(QStringLiteral("開いているブックがありません。"));
  return book.Worksheets(Name);
}

TExcelWindow TExcelApplication::hwnd() const {
  Check();
  return TExcelWindow(app_);
}

// Returns the first fault found, or an empty string for a usable name. Whether the name is already
// taken depends on the book, so ValidateSheetName tests that separately.
QString SheetNameFault(const QString& Name) {
  if (Name.isEmpty()) return QStringLiteral("空です。");
  if (Name.size() > xlsx::MaxSheetName) return QStringLiteral("31 文字を超えています。");
  for (const QChar c : Name)
    if (kForbiddenSheetChars.contains(c))
      return QStringLiteral("次の文字は使えません: : \\ / ? * [ ]");
  // Formulas put sheet names between apostrophes, so one at either end is refused; inside the name
  // it is allowed, as in "it's".
  if (Name.startsWith(u'\'') || Name.endsWith(u'\''))
    return QStringLiteral("' で始まる名前と ' で終わる名前は使えません。");
  if (Name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("予約されている名前です。");
  return QString();
}

void OpenWithDesktop(const QString& FileName) {
  // Being set is enough, even to an empty value.
  if (qEnvironmentVariableIsSet("TARVENIX_NO_DESKTOP_OPEN")) return;
  // Whether a viewer starts is the desktop's affair; the file is written either way.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()));
}
