// The cell editor of the record grids: pick lists, and the clipboard requests that work on whole
// records (paste as new records, delete the selected records, copy the selection).
#include "controls/qodbgrid.h"

#include "platform/db/fieldsize.h"
#include "platform/ui/busycursor.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>

namespace {}  // namespace

QString TextToHex(const QString& Text, int ByteCount) {
  QByteArray bytes;
  bytes.reserve(Text.size() * 2);
  for (QChar c : Text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  if (ByteCount >= 0) bytes.resize(ByteCount, '\0');
  return QString::fromLatin1(bytes.toHex().toUpper());
}

QString QuoteCopiedValue(const QString& Value, bool Null) {
  if (Null) return QString();
  if (!Value.isEmpty() && !Value.contains(QLatin1Char('\t')) &&
      !Value.contains(QLatin1Char('\n')) && !Value.contains(QLatin1Char('\r')) &&
      !Value.contains(QLatin1Char('"')))
    return Value;
  QString v = Value;
  v.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + v + QLatin1Char('"');
}

bool IsByteaHexText(const QString& Value) {
  if (!Value.startsWith(QLatin1String("\\x")) || Value.size() % 2 != 0) return false;
  for (qsizetype i = 2; i < Value.size(); ++i) {
    const char16_t c = Value[i].unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return false;
  }
  return true;
}

QString ExtractPastedValue(const QString& Value) {
  if (!Value.startsWith(QLatin1Char('"'))) return Value;
  QString result;
  for (int i = 1; i < Value.size(); ++i) {
    if (Value[i] == QLatin1Char('"')) {
      if (i + 1 < Value.size() && Value[i + 1] == QLatin1Char('"')) {
        result += QLatin1Char('"');
        ++i;
        continue;
      }
      break;
    }
    result += Value[i];
  }
  return result;
}

TDBGridInplaceEdit::TDBGridInplaceEdit(TqoDBGridBase* grid) : TInplaceEditList(grid) {}

TqoDBGridBase* TDBGridInplaceEdit::Owner() const {
  return static_cast<TqoDBGridBase*>(Grid());
}

void TDBGridInplaceEdit::UpdateContents() {
  TInplaceEditList::UpdateContents();
  if (TDBGridItem* item = Owner()->CurrentItem()) {
    // A long value shows only its start here, which must never be typed into and stored.
    const TField* field = Owner()->DataLink()->Active() ? item->Field() : nullptr;
    setReadOnly(item->ReadOnly() || (field && fd::IsLongValue(field)));
    setFont(item->Font());
  }
}

void TDBGridInplaceEdit::DoEditButtonClick() {
  Owner()->EditButtonClick();
}

void TDBGridInplaceEdit::DropDown() {
  if (EditStyle() == esPickList) {
    if (TDBGridItem* item = Owner()->CurrentItem()) {
      PickItems = item->PickList();
      PickListLoaded = true;
      DropDownRows = item->DropDownRows();
    }
  }
  TInplaceEditList::DropDown();
}

void TDBGridInplaceEdit::CloseUp(bool Accept) {
  if (!ListVisible()) return;
  const int index = PickList()->currentRow();
  const bool chosen = index >= 0 && index < PickList()->count();
  const QString value = chosen ? PickList()->item(index)->text() : QString();
  TInplaceEditList::CloseUp(false);
  if (!Accept || !chosen) return;
  TqoDBGridBase* g = Owner();
  TField* f = g->SelectedField();
  if (f && g->CanEditModify()) f->SetText(value);
}

void TDBGridInplaceEdit::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  TqoDBGridBase* g = Owner();
  bool toGrid = Key == Qt::Key_Return;
  if (Key == Qt::Key_Left || Key == Qt::Key_Right) {
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    toGrid = start == 0 && length >= int(text().size());
  }
  if (toGrid) {
    g->SetEditText(g->Col(), g->Row(), text());
    g->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TInplaceEditList::KeyDown(Key, Shift);
}

void TDBGridInplaceEdit::ClipboardMessage(TMessageEvent* m) {
  if (m->type() == WM_COPY)
    ForwardCopy(m);
  else if (m->type() == WM_PASTE)
    PasteRecords(m);
  else if (m->type() == WM_CLEAR)
    DeleteSelectedRecords(m);
  else
    TInplaceEditList::ClipboardMessage(m);
}

void TDBGridInplaceEdit::ForwardCopy(TMessageEvent* m) {
  // The editor shows only the start of a long value: a copy is the grid's, of the whole value
  // (or its refusal), never of that start taken for the value.
  const TField* field = Owner()->DataLink()->Active() ? Owner()->SelectedField() : nullptr;
  if (Owner()->SelectedRows()->Count() > 0 || (field && fd::IsLongValue(field)))
    m->Result = SendMessage(Owner(), WM_COPY, m->WParam, m->LParam);
  else
    copy();
}

// Tab-separated lines become new records: values in the data set's field order, a line per
// record. A value that begins with a double quote runs to its closing quote (a doubled quote
// inside stands for one), so tabs and line breaks inside it belong to the value; this is the
// form the grid's copy writes. Nothing between two separators is NULL for every kind of field,
// as the copy writes NULL; the empty text arrives quoted ("").
void TDBGridInplaceEdit::PasteRecords(TMessageEvent*) {
  TqoDBGridBase* g = Owner();
  if (!g->CanEditModify()) return;
  QString text = QApplication::clipboard()->text();
  // Lines end in CR LF or, from other systems, in LF alone: either makes records.
  if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\t'))) {
    paste();
    return;
  }
  TDataSet* ds = g->DataSet();
  if (!ds) return;
  const TBusyCursor wait;
  TControlsDisabled disabled(ds);
  if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1String("\r\n");
  ds->Insert();
  int field = 0;
  int start = 0;
  bool quoted = false;
  auto store = [&](int end) {
    if (field >= ds->FieldCount()) return;
    TField* f = ds->Fields()[field];
    if (end == start) return f->Clear();
    const QString value = ExtractPastedValue(text.mid(start, end - start));
    // A bytea arrives as the server's hex text, as the copies write it.
    if (f->DataType() == ftBlob && IsByteaHexText(value))
      f->SetAsBytes(QByteArray::fromHex(QStringView(value).mid(2).toLatin1()));
    else
      f->SetText(value);
  };
  // Each record after the first goes right after the one pasted before it (once that is
  // posted), so the records stand in the grid in the order of the lines.
  auto nextRecord = [&] {
    ds->CheckBrowseMode();
    if (ds->MoveBy(1) == 1)
      ds->Insert();
    else
      ds->Append();
  };
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('"')) {
      if (i == start) {
        quoted = true;
      } else if (quoted) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
          ++i;  // a doubled quote inside the value
        else
          quoted = false;
      }
      continue;
    }
    if (quoted) continue;
    if (c == QLatin1Char('\t')) {
      store(i);
      start = i + 1;
      ++field;
    } else if (c == QLatin1Char('\n')) {
      int end = i;
      if (end > start && text[end - 1] == QLatin1Char('\r')) --end;
      store(end);
      start = i + 1;
      nextRecord();
      field = 0;
    }
  }
}

void TDBGridInplaceEdit::DeleteSelectedRecords(TMessageEvent*) {
  TqoDBGridBase* g = Owner();
  if (!g->CanEditModify()) return;
  TBookmarkList* rows = g->SelectedRows();
  if (rows->Count() == 0) {
    del();
    return;
  }
  TDataSet* ds = g->DataSet();
  if (!ds) return;
  const TBusyCursor wait;
  TControlsDisabled disabled(ds);
  for (int i = rows->Count() - 1; i >= 0; --i) {
    ds->GotoBookmark(rows->Items(i));
    ds->Delete();
    rows->RemoveAt(i);
  }
}
