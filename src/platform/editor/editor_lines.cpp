// The text of the editor as rows, and loading and saving it in the system's encodings.
#include "platform/editor/editor.h"
#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/textfile.h"

#include <QDir>
#include <QFile>

namespace {

QString normalizedBreaks(QString text) {
  // CR LF is replaced before single CR: in the other order "a\r\nb" would end up with two breaks
  // and gain an empty row.
  if (text.contains(QLatin1Char('\r')))
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Code changes the rows also of a read-only editor (a log, a generated source); only the user
// is kept from editing it.
class WritableScope {
 public:
  // Scintilla ignores text changes while it is read-only, so the flag is lifted here and put back
  // by the destructor, also when an exception leaves the scope. A nested scope finds the editor
  // writable and leaves the restoring to the outer one.
  explicit WritableScope(TEditor& editor) : editor_(editor), readOnly_(editor.isReadOnly()) {
    if (readOnly_) editor_.SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 0UL);
  }
  ~WritableScope() {
    if (readOnly_) editor_.SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 1UL);
  }
  WritableScope(const WritableScope&) = delete;
  WritableScope& operator=(const WritableScope&) = delete;

 private:
  TEditor& editor_;
  bool readOnly_;
};

}  // namespace

// The caller passes the limit: access to a row's text uses Count(), the row colours use
// LineCount(), which also admits the empty line after a final break.
void TEditorStrings::checkIndex(int index, int count) const {
  if (index < 0 || index >= count)
    throw Exception(QStringLiteral("行の位置が範囲外です (%1)").arg(index));
}

// "a\nb\n" has length 4 and three editor lines, the last starting at 4, so two rows are counted;
// "a\nb" has two lines, the last starting at 2, and also gives two. An empty text gives 0 although
// the editor shows a line.
int TEditorStrings::Count() const {
  const long length = editor_.Sci(QsciScintillaBase::SCI_GETLENGTH);
  if (length == 0) return 0;
  const int lines = editor_.LineCount();
  return editor_.LineStart(lines - 1) == length ? lines - 1 : lines;
}

QString TEditorStrings::Strings(int index) const {
  checkIndex(index, Count());
  return editor_.LineText(index);
}

void TEditorStrings::SetStrings(int index, const QString& text) {
  checkIndex(index, Count());
  WritableScope writable(editor_);
  const QByteArray bytes = normalizedBreaks(text).toUtf8();
  // The target ends before the row's break, so the break survives. Breaks inside the new text
  // split the row into several and move the later ones down.
  editor_.Sci(QsciScintillaBase::SCI_SETTARGETRANGE, editor_.LineStart(index),
              editor_.LineEnd(index));
  editor_.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()),
                        bytes.constData());
}

QString TEditorStrings::Text() const {
  const long length = editor_.Sci(QsciScintillaBase::SCI_GETLENGTH);
  // Scintilla's pointer holds only until the text next changes, so it is copied into a QString at
  // once. The length counts UTF-8 bytes, not characters.
  const char* p =
      reinterpret_cast<const char*>(editor_.Sci(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  return QString::fromUtf8(p, length);
}

void TEditorStrings::SetText(const QString& text) {
  WritableScope writable(editor_);
  const QByteArray bytes = normalizedBreaks(text).toUtf8();
  editor_.SendScintilla(QsciScintillaBase::SCI_SETTEXT, bytes.constData());
}

void TEditorStrings::Add(const QString& text) {
  WritableScope writable(editor_);
  const long length = editor_.Sci(QsciScintillaBase::SCI_GETLENGTH);
  QString insert = normalizedBreaks(text);
  // Equal counts mean that the last row has no break yet: adding "b" to "a" inserts "\nb", while
  // after "a\n" plain "b" is enough.
  if (length > 0 && Count() == editor_.LineCount()) insert.prepend(QLatin1Char('\n'));
  // A text ending with a line break has no further row: an empty last row needs a break of its
  // own, or it would vanish.
  if (insert.isEmpty() || insert.endsWith(QLatin1Char('\n'))) insert.append(QLatin1Char('\n'));
  editor_.InsertAt(length, insert.toUtf8());
}

void TEditorStrings::Insert(int index, const QString& text) {
  const int count = Count();
  // The position behind the last row has no row to insert before, so Add takes over and supplies a
  // missing break.
  if (index == count) {
    Add(text);
    return;
  }
  checkIndex(index, count);
  WritableScope writable(editor_);
  editor_.InsertAt(editor_.LineStart(index), (normalizedBreaks(text) + QLatin1Char('\n')).toUtf8());
}

void TEditorStrings::Delete(int index) {
  checkIndex(index, Count());
  WritableScope writable(editor_);
  long from, to;
  // In "a\nb\n" deleting row 1 removes "b\n". In "a\nb" the same row takes the other branch and
  // removes "\nb", leaving "a" without a trailing break.
  if (index + 1 < editor_.LineCount()) {
    from = editor_.LineStart(index);
    to = editor_.LineStart(index + 1);
  } else {  // the last row has no break of its own: take the one before it
    from = index > 0 ? editor_.LineEnd(index - 1) : 0;
    to = editor_.Sci(QsciScintillaBase::SCI_GETLENGTH);
  }
  editor_.Sci(QsciScintillaBase::SCI_DELETERANGE, from, to - from);
}

void TEditorStrings::Clear() {
  WritableScope writable(editor_);
  editor_.Sci(QsciScintillaBase::SCI_CLEARALL);
}

void TEditorStrings::BeginUpdate() {
  if (updateCount_++ == 0) editor_.viewport()->setUpdatesEnabled(false);
}

void TEditorStrings::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count can't drop below zero and upset the next pair.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) {
    editor_.viewport()->setUpdatesEnabled(true);
    editor_.viewport()->update();
  }
}

TColor TEditorStrings::Objects(int index) const {
  checkIndex(index, editor_.LineCount());
  // The line state holds a heading number from bit 8 up: 0 is no heading, n stands for
  // headingColors_[n - 1]. A state of 0x200 thus reads the second colour.
  const int heading =
      static_cast<int>(editor_.Sci(QsciScintillaBase::SCI_GETLINESTATE, index) >> 8);
  return heading > 0 && heading <= editor_.headingColors_.size()
             ? editor_.headingColors_[heading - 1]
             : clNone;
}

void TEditorStrings::SetObjects(int index, TColor color) {
  checkIndex(index, editor_.LineCount());
  const int state = static_cast<int>(editor_.Sci(QsciScintillaBase::SCI_GETLINESTATE, index));
  const int heading = color == clNone ? 0 : editor_.headingStyle(color) + 1;
  // The low byte of the line state is kept as found; only the heading number above it is replaced,
  // and clNone writes 0 there.
  editor_.Sci(QsciScintillaBase::SCI_SETLINESTATE, index, (state & 0xFF) | (heading << 8));
  editor_.restyleFrom(editor_.LineStart(index));
  editor_.viewport()->update();
}

void TEditorStrings::LoadFromFile(const QString& fileName, int encoding) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("ファイル %1 を開けません。%2")
                        .arg(QDir::toNativeSeparators(fileName), file.errorString()));
  LoadFromStream(file, encoding);
}

void TEditorStrings::LoadFromStream(QIODevice& stream, int encoding) {
  const QByteArray bytes = stream.readAll();
  WritableScope writable(editor_);
  // Breaks are normalised after decoding, because they are looked for as characters, not as bytes.
  editor_.setTextNoUndo(normalizedBreaks(DecodeText(bytes, TextEncodingOf(encoding))));
}

void TEditorStrings::SaveToFile(const QString& fileName, int encoding) const {
  // A failed write is reported by the commit, with the file's name and the reason.
  TFileWriter file(fileName);
  file.write(EncodeText(Text(), TextEncodingOf(encoding), WriteBOM));
  file.Commit();
}

void TEditorStrings::SaveToStream(QIODevice& stream, int encoding) const {
  const QByteArray bytes = EncodeText(Text(), TextEncodingOf(encoding), WriteBOM);
  // A short write counts as a failure too; the stream may by then hold part of the text.
  if (stream.write(bytes) != bytes.size())
    throw Exception(QStringLiteral("書き込みに失敗しました。%1").arg(stream.errorString()));
}
