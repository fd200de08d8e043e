/*
 * Shows the bytes of one database field in a modal dialog, where they can be viewed as text,
 * picture or hexadecimal, edited, exchanged with files or deleted. TfrmLob::ShowWindow reads the
 * field, lets ChoosePage pick a fitting tab, runs the dialog and reports whether it was accepted.
 * FStream is the one content behind the pages: ShowActivePage draws the current page from it,
 * TakeTextEdits puts typed text back and LoadFile replaces it. Typed text therefore has to be
 * taken before another page is drawn or the dialog's result is used. The free functions that
 * recognise pictures, decode text and build the dump work on plain byte arrays without the dialog.
 */
#include "frames/flob.h"

#include "controls/qomemo.h"
#include "frames/rframes.h"
#include "platform/db/db.h"
#include "platform/db/fieldsize.h"
#include "platform/exceptions.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/filewriter.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "workspace/displayoptions.h"
#include "workspace/waitcursor.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Appended to SettingsKey; the dialog's width and height are kept under this key between runs.
const QString PlaceKey = QStringLiteral("\\GUI\\MEMO");
// The text page edits a content up to fd::kEditableValueBytes; of a larger one it shows the
// start only. The hexadecimal page shows at most kDumpBytes: a dump of hundreds of megabytes is
// millions of lines nobody reads, and would take minutes and gigabytes to build. The whole
// content goes to and from files.
constexpr qsizetype kDumpBytes = 256 * 1024;

// The first fd::kShownValueBytes of Content, not cutting a UTF-8 character.
QByteArray ShownStart(const QByteArray& Content) {
  // The byte at end is the first one left out. If it is a UTF-8 continuation byte (10xxxxxx), the
  // cut is inside a character, so end moves back to that character's lead byte. For a three-byte
  // character cut before its last byte, two steps back drop it whole. A character has at most
  // three continuation bytes, so binary data cannot pull the cut back further than that.
  qsizetype end = std::min<qsizetype>(Content.size(), fd::kShownValueBytes);
  for (int back = 0; back < 3 && end > 0 && end < Content.size() &&
                     (static_cast<unsigned char>(Content[end]) & 0xC0) == 0x80;
       ++back)
    --end;
  return Content.left(end);
}
constexpr int kHelpContext = 10200;
const QString kAllFiles = QStringLiteral("すべてのファイル(*.*)");

// The page indexes of pagData, in the order of the tabs.
enum { kTextPage, kImagePage, kBinaryPage, kOtherPage };

// Decodes Bytes strictly: empty when a byte sequence is not valid in the encoding.
QString Strict(const QByteArray& Bytes, QStringConverter::Encoding Encoding) {
  // Stateless makes a sequence broken off at the end count as an error instead of being held back
  // for a next call.
  QStringDecoder decoder(Encoding, QStringConverter::Flag::Stateless);
  // The decoding runs when the result is turned into a QString, so this has to come before
  // hasError is asked.
  const QString text = decoder.decode(Bytes);
  return decoder.hasError() ? QString() : text;
}

QString StrictUtf16(const QByteArray& Bytes, QStringConverter::Encoding Encoding) {
  // UTF-16 units are two bytes, so an odd size rules the encoding out before decoding.
  if (Bytes.size() % 2 != 0) return QString();
  return Strict(Bytes, Encoding);
}

QString StrictAscii(const QByteArray& Bytes) {
  for (const char c : Bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return QString();
  return QString::fromLatin1(Bytes);
}

}  // namespace

// Returns the short format name, or "UNKNOWN" for empty, unlisted or undecodable content. "OTHER"
// stands for pictures that can be shown but have no name of their own here.
QString LobImageFormat(const QByteArray& Content) {
  if (Content.isEmpty()) return QStringLiteral("UNKNOWN");
  QBuffer buffer;
  buffer.setData(Content);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format is taken from the content alone, as the buffer carries no file name to go by.
  const QByteArray format = reader.format().toLower();
  // Formats whose header can be told from any other content; the weak ones (TGA, PBM ...)
  // would take plain bytes for a picture.
  static const QList<QPair<QByteArray, QString>> named = {
      {"bmp", "BMP"},     {"png", "PNG"},    {"jpeg", "JPG"},  {"jpg", "JPG"},
      {"gif", "GIF"},     {"tiff", "TIF"},   {"tif", "TIF"},   {"jxr", "WMPHOTO"},
      {"wdp", "WMPHOTO"}, {"webp", "OTHER"}, {"ico", "OTHER"}, {"icns", "OTHER"},
      {"jp2", "OTHER"}};
  QString name;
  for (const auto& [key, value] : named)
    if (format == key) name = value;
  // A matching header is not enough: the picture must also decode, so a truncated or damaged file
  // that yields no image is treated as ordinary bytes.
  if (name.isEmpty() || reader.read().isNull()) return QStringLiteral("UNKNOWN");
  return name;
}

// Tries the encodings in order and takes the first that decodes without error to something other
// than white space. The order matters: UTF-8 is strict enough to reject most other text, while
// UTF-16 accepts many even-sized byte strings and so comes after it.
QString LobText(const QByteArray& Content) {
  if (Content.isEmpty()) return QString();
  const std::function<QString()> attempts[] = {
      [&] { return Strict(Content, QStringConverter::Utf8); },
      [&] { return Strict(Content, QStringConverter::System); },
      [&] { return StrictUtf16(Content, QStringConverter::Utf16BE); },
      [&] { return StrictAscii(Content); },
      [&] { return StrictUtf16(Content, QStringConverter::Utf16LE); },
  };
  for (const auto& attempt : attempts) {
    const QString text = attempt();
    if (!text.trimmed().isEmpty()) return text;
  }
  // Reached when no attempt gave visible text. Three spaces, for example, decode well but trim to
  // nothing, and come back from here as three spaces; bytes invalid in UTF-8 come back with
  // replacement characters.
  return QString::fromUtf8(Content);
}

// Writes 16 bytes a line as two-digit numbers separated by spaces, with no offsets and no
// character column.
QString LobHexDump(const QByteArray& Content) {
  static const char digits[] = "0123456789ABCDEF";
  QByteArray out;
  // A byte takes at most three characters, two digits and a space, plus one line break for each 16
  // bytes. For 17 bytes this reserves 53 and the text uses 50, so the array does not grow on the
  // way.
  out.reserve(Content.size() * 3 + Content.size() / 16 + 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(Content.constData());
  const qsizetype n = Content.size();
  // The loop has no condition of its own; a line shorter than 16 bytes ends it. Empty content
  // makes one empty line and stops.
  for (qsizetype at = 0;; at += 16) {
    const qsizetype end = std::min(n, at + 16);
    for (qsizetype i = at; i < end; ++i) {
      if (i > at) out += ' ';
      out += digits[bytes[i] >> 4];
      out += digits[bytes[i] & 0x0F];
    }
    // A content whose size is a multiple of 16 ends with an empty line.
    if (end - at < 16) break;
    out += '\n';
  }
  return QString::fromLatin1(out);
}

// ---- the dialog ----

TfrmLob::TfrmLob(QWidget* parent, QByteArray& Stream) : QDialog(parent), FStream(Stream) {
  setObjectName(QStringLiteral("frmLob"));
  setWindowTitle(QStringLiteral("値の入力"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  SetHelpContext(this, kHelpContext);

  pagData = new QTabWidget(this);
  pagData->setObjectName(QStringLiteral("pagData"));

  // The pages are made without a parent; addTab below hands them to pagData, which deletes them
  // with the dialog.
  tabText = new QWidget;
  tabText->setObjectName(QStringLiteral("tabText"));
  txtData = new TqoMemo(tabText);
  txtData->setObjectName(QStringLiteral("txtData"));
  auto* text = new QVBoxLayout(tabText);
  text->setContentsMargins(0, 0, 0, 0);
  text->addWidget(txtData);

  tabImage = new QWidget;
  tabImage->setObjectName(QStringLiteral("tabImage"));
  pnlImageHead = new QWidget(tabImage);
  pnlImageHead->setObjectName(QStringLiteral("pnlImageHead"));
  auto imageButton = [this](const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(pnlImageHead);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(frames::MainIcon(image));
    button->setAutoRaise(true);
    return button;
  };
  btnImageOpen = imageButton("btnImageOpen", QStringLiteral("ファイルから開く"), 17);
  btnClipCopy = imageButton("btnClipCopy", QStringLiteral("クリップボードに出力する"), 21);
  btnImageSave = imageButton("btnImageSave", QStringLiteral("ファイルに保存"), 18);
  auto* head = new QHBoxLayout(pnlImageHead);
  head->setContentsMargins(2, 2, 2, 2);
  head->addWidget(btnImageOpen);
  head->addWidget(btnClipCopy);
  head->addWidget(btnImageSave);
  head->addStretch(1);
  scrollbox_Image = new QScrollArea(tabImage);
  scrollbox_Image->setObjectName(QStringLiteral("scrollbox_Image"));
  ImgBytes = new QLabel;
  ImgBytes->setObjectName(QStringLiteral("ImgBytes"));
  ImgBytes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scrollbox_Image->setWidget(ImgBytes);
  // The label keeps its own size so that the scroll area can scroll it; ShowActivePage must
  // therefore call adjustSize after each change of picture.
  scrollbox_Image->setWidgetResizable(false);
  auto* image = new QVBoxLayout(tabImage);
  image->setContentsMargins(0, 0, 0, 0);
  image->setSpacing(0);
  image->addWidget(pnlImageHead);
  image->addWidget(scrollbox_Image, 1);

  tabBinary = new QWidget;
  tabBinary->setObjectName(QStringLiteral("tabBinary"));
  txtBinary = new TqoMemo(tabBinary);
  txtBinary->setObjectName(QStringLiteral("txtBinary"));
  txtBinary->SetReadOnly(true);
  auto* binary = new QVBoxLayout(tabBinary);
  binary->setContentsMargins(0, 0, 0, 0);
  binary->addWidget(txtBinary);

  tabOther = new QWidget;
  tabOther->setObjectName(QStringLiteral("tabOther"));
  btnSaveToFile =
      new QPushButton(frames::MainIcon(18), QStringLiteral("内容をファイルに保存"), tabOther);
  btnSaveToFile->setObjectName(QStringLiteral("btnSaveToFile"));
  btnLoadFromFile =
      new QPushButton(frames::MainIcon(17), QStringLiteral("ファイルの内容をセット"), tabOther);
  btnLoadFromFile->setObjectName(QStringLiteral("btnLoadFromFile"));
  lblComment1 =
      new QLabel(QStringLiteral("特殊な形式のデータにつきましては、ファイルを中継し、"), tabOther);
  lblComment1->setObjectName(QStringLiteral("lblComment1"));
  lblComment2 = new QLabel(
      QStringLiteral("他のアプリケーションにて内容の確認・修正を行ってください。"), tabOther);
  lblComment2->setObjectName(QStringLiteral("lblComment2"));
  auto* other = new QVBoxLayout(tabOther);
  other->setContentsMargins(16, 16, 16, 16);
  other->addWidget(btnSaveToFile, 0, Qt::AlignLeft);
  other->addWidget(btnLoadFromFile, 0, Qt::AlignLeft);
  other->addSpacing(12);
  other->addWidget(lblComment1);
  other->addWidget(lblComment2);
  other->addStretch(1);

  pagData->addTab(tabText, QStringLiteral("文字列"));
  pagData->addTab(tabImage, QStringLiteral("画像"));
  pagData->addTab(tabBinary, QStringLiteral("バイナリ値"));
  pagData->addTab(tabOther, QStringLiteral("その他"));

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  pnlBottom->setFixedHeight(53);
  btnDataDelete = new QPushButton(frames::MainIcon(41), QStringLiteral("内容を削除"), pnlBottom);
  btnDataDelete->setObjectName(QStringLiteral("btnDataDelete"));
  // Shown when a page holds only the start of a large content.
  lblComment = new QLabel(this);
  lblComment->setObjectName(QStringLiteral("lblComment"));
  lblComment->setWordWrap(true);
  lblComment->hide();
  pnlButton = new QWidget(pnlBottom);
  pnlButton->setObjectName(QStringLiteral("pnlButton"));
  btnOk = new QPushButton(QStringLiteral("OK"), pnlButton);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), pnlButton);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnHelp = new QPushButton(QStringLiteral("ヘルプ"), pnlButton);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  auto* buttons = new QHBoxLayout(pnlButton);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->setContentsMargins(8, 0, 8, 0);
  bottom->addWidget(btnDataDelete);
  bottom->addStretch(1);
  bottom->addWidget(pnlButton);
  bottom->addStretch(1);
  // Balances the delete button on the left, so that the two equal stretches put the OK, Cancel and
  // Help group in the middle of the dialog.
  bottom->addSpacing(btnDataDelete->sizeHint().width());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->addWidget(pagData, 1);
  layout->addWidget(lblComment);
  layout->addWidget(pnlBottom);
  resize(560, 420);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The image page and the last page share the save and load handlers, since both work on the
  // whole FStream and not on what a page shows.
  connect(btnSaveToFile, &QPushButton::clicked, this,
          Guarded([this](bool) { btnSaveToFileClick(); }));
  connect(btnImageSave, &QToolButton::clicked, this,
          Guarded([this](bool) { btnSaveToFileClick(); }));
  connect(btnLoadFromFile, &QPushButton::clicked, this,
          Guarded([this](bool) { btnLoadFromFileClick(); }));
  connect(btnImageOpen, &QToolButton::clicked, this,
          Guarded([this](bool) { btnLoadFromFileClick(); }));
  connect(btnDataDelete, &QPushButton::clicked, this,
          Guarded([this](bool) { btnDataDeleteClick(); }));
  connect(btnClipCopy, &QToolButton::clicked, this, Guarded([this](bool) { btnClipCopyClick(); }));
  connect(btnHelp, &QPushButton::clicked, this, Guarded([this](bool) { btnHelpClick(); }));
  // Connected after the tabs were added, because adding the first tab already changes the current
  // page and would run this handler on a half-built form.
  connect(pagData, &QTabWidget::currentChanged, this, Guarded([this](int Page) {
            // Text typed on the text page is the content the other pages show and save.
            if (FShownPage == kTextPage) TakeTextEdits();
            // Changed only after the edits were taken, since the test above needs the page being
            // left, not the one being entered.
            FShownPage = Page;
            // ChoosePage may cause several page changes in a row; it draws the final page itself,
            // once.
            if (!FChoosing) ShowActivePage();
          }));
}

// AStream receives the field's bytes and is the very array the dialog changes. A file loaded
// before Cancel may thus remain in it, so the caller should use the content only when the result
// is true. ASetNull may be null.
bool TfrmLob::ShowWindow(QWidget* AOwner, TField* AField, QByteArray& AStream, bool ReadOnly,
                         bool* ASetNull) {
  QWidget* parent = AOwner ? AOwner->window() : nullptr;
  TfrmLob form(parent, AStream);
  form.setWindowIcon(frames::MainIcon(86));
  if (QWidget* main = frmMain) form.move(main->geometry().center() - form.rect().center());
  // Without a registry or a saved size the form keeps the size from its constructor; each missing
  // value falls back to the current one.
  if (AppRegistry && AppRegistry->OpenKeyReadOnly(SettingsKey + PlaceKey)) {
    const int width = AppRegistry->GetInteger(QStringLiteral("Width"), form.width());
    const int height = AppRegistry->GetInteger(QStringLiteral("Height"), form.height());
    AppRegistry->CloseKey();
    form.resize(width, height);
  }
  ApplyDisplayOptions(form.txtData);
  ApplyDisplayOptions(form.txtBinary);

  // Either the caller or the field can forbid changes. Viewing, copying and saving to a file stay
  // possible, but with OK disabled the dialog is left by Cancel or by closing it.
  form.FReadOnly = ReadOnly || AField->ReadOnly();
  if (form.FReadOnly) {
    for (QWidget* w :
         {static_cast<QWidget*>(form.btnOk), static_cast<QWidget*>(form.btnDataDelete),
          static_cast<QWidget*>(form.btnLoadFromFile), static_cast<QWidget*>(form.btnImageOpen)})
      w->setEnabled(false);
    form.txtData->SetReadOnly(true);
  }
  try {
    // FStream refers to this array, so the form sees the bytes from here on; ChoosePage must not
    // run earlier, or it would judge the content by the old bytes.
    AStream = AField->AsBytes();
  } catch (const std::exception&) {
    ShowMessageBox(QStringLiteral("LOB情報を取得出来ませんでした。\r\nデータを再取得して下さい。"),
                   MB_OK | MB_ICONWARNING);
    Abort();
  }
  const QString page = HelpPageOf(kHelpContext);
  // Help is offered only if the context has a page and its file exists in the help folder.
  form.btnHelp->setEnabled(!page.isEmpty() && QFileInfo::exists(HelpFolder() + page));

  form.ChoosePage();
  const bool ok = form.exec() == QDialog::Accepted;
  // After "内容を削除" the content stays empty, whatever page is shown. The text page gives
  // the content only when the user changed the text there: a value that was only looked at
  // keeps its bytes, which its text form may not give back (a binary or non-UTF-8 value).
  if (ok && !form.FSetNull && form.pagData->currentWidget() == form.tabText) form.TakeTextEdits();
  // Deleted content and text emptied by hand both leave AStream empty; only this flag tells the
  // caller to store null.
  if (ASetNull) *ASetNull = ok && form.FSetNull;

  // A minimized or maximized window does not have the size the user chose, so it is not
  // remembered. The size is saved after Cancel too.
  if (!(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && AppRegistry) {
    try {
      if (AppRegistry->OpenKey(SettingsKey + PlaceKey, true)) {
        AppRegistry->WriteInteger(QStringLiteral("Width"), form.width());
        AppRegistry->WriteInteger(QStringLiteral("Height"), form.height());
      }
      AppRegistry->CloseKey();
    } catch (const ERegistryException&) {
      // The size is a convenience; the value the user confirmed is what counts.
    }
  }
  return ok;
}

// Shown is the number of bytes the page displays, against the full size of FStream. Text adds that
// the page cannot be edited; the hexadecimal page never can, so it leaves this out.
void TfrmLob::ShowCutNote(qint64 Shown, bool Text) {
  lblComment->setText(
      QStringLiteral("内容が大きいため (%1)、先頭の %2 だけを表示しています%3。"
                     "全体は「内容をファイルに保存」で保存して確認して下さい。")
          .arg(fd::SizeText(FStream.size()), fd::SizeText(Shown),
               Text ? QStringLiteral("（この画面では編集できません）") : QString()));
  lblComment->show();
}

void TfrmLob::TakeTextEdits() {
  // Untouched text leaves the original bytes alone. The read-only test also covers content shown
  // only in part, whose visible start would otherwise replace the whole.
  if (!txtData->Modified() || txtData->ReadOnly()) return;
  // The text is stored as UTF-8, whichever encoding LobText decoded it from.
  FStream = txtData->Lines().Text().toUtf8();
  // From now on FStream and the memo agree, so a second call does nothing until the user types
  // again.
  txtData->SetModified(false);
}

void TfrmLob::ChoosePage() {
  // The content has just been read or replaced: text typed before is no longer its text.
  txtData->SetModified(false);
  // Silences drawing during the tab changes below. The handler still calls TakeTextEdits for each
  // of them, and the cleared modified flag is what stops it from overwriting new content with the
  // old text.
  FChoosing = true;
  const bool picture = ImageFormatName() != QLatin1String("UNKNOWN");
  // Text and image pages exclude each other: a picture cannot be edited as text, and other content
  // has no image page. The hexadecimal page and the last page stay visible in both cases.
  pagData->setTabVisible(kImagePage, picture);
  pagData->setTabVisible(kTextPage, !picture);
  if (picture)
    pagData->setCurrentIndex(kImagePage);
  else
    pagData->setCurrentIndex(FStream.isEmpty() ? kTextPage : kBinaryPage);
  FChoosing = false;
  // Called directly because replacing one picture by another keeps the same tab, and then no page
  // change is signalled.
  ShowActivePage();
}

// Draws the current page afresh from FStream. Pages are filled only when entered, so the costly
// dump or picture is not made for a page nobody opens.
void TfrmLob::ShowActivePage() {
  const int page = pagData->currentIndex();
  FShownPage = page;
  // Files can be dropped only while the image page is shown.
  setAcceptDrops(page == kImagePage);
  const TWaitCursor wait;
  // The note belongs to the page left behind; the branches below show it again if their own
  // content is cut.
  lblComment->hide();
  switch (page) {
    case kTextPage: {
      // A content too large to edit here shows its start, which must never become the content.
      const bool cut = FStream.size() > fd::kEditableValueBytes;
      // Set on each drawing, as a loaded file can turn editable content into one that is too
      // large, or the reverse.
      txtData->SetReadOnly(FReadOnly || cut);
      txtData->Lines().SetText(LobText(cut ? ShownStart(FStream) : FStream));
      // Filling the memo is not an edit; only what the user types after this may reach FStream.
      txtData->SetModified(false);
      if (cut) ShowCutNote(fd::kShownValueBytes, true);
      break;
    }
    case kBinaryPage: {
      // From exactly 5000 bytes on the user is asked first, with No as the default button. Any
      // answer but Yes skips building the dump.
      if (FStream.size() >= 5000 &&
          ShowMessageBox(QStringLiteral("5000バイト以上ありますが表示しますか？"),
                         MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        break;
      const bool cut = FStream.size() > kDumpBytes;
      txtBinary->BeginUpdate();
      txtBinary->Lines().SetText(LobHexDump(cut ? FStream.left(kDumpBytes) : FStream));
      txtBinary->EndUpdate();
      if (cut) ShowCutNote(kDumpBytes, false);
      break;
    }
    case kImagePage: {
      // FImage is kept beside the label because btnClipCopyClick copies from it. It is emptied
      // first, so bytes that give no picture do not leave the previous one behind.
      FImage = QImage();
      if (!FStream.isEmpty()) FImage = QImage::fromData(FStream);
      // A null image sets an empty pixmap, which clears the label.
      ImgBytes->setPixmap(FImage.isNull() ? QPixmap() : QPixmap::fromImage(FImage));
      ImgBytes->adjustSize();
      break;
    }
    default:
      break;
  }
}

void TfrmLob::btnSaveToFileClick() {
  QFileDialog dialog(this, QStringLiteral("名前を付けて保存"));
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(kAllFiles);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString name = dialog.selectedFiles().constFirst();
  const QString format = ImageFormatName().toLower();
  // Only a name typed without an extension is completed: PNG content saved as "photo" becomes
  // "photo.png". Content that is not a picture keeps the name as typed.
  if (QFileInfo(name).suffix().isEmpty() && format != QLatin1String("unknown"))
    name += u'.' + format;
  // Writes the full content, even when a page shows only its start. Text edits are already in it,
  // because the save buttons are on other pages and leaving the text page takes them.
  WriteWholeFile(name, FStream);
  ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmLob::btnLoadFromFileClick() {
  QFileDialog dialog(this, QStringLiteral("ファイルを開く"));
  dialog.setObjectName(QStringLiteral("dlgOpen"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(kAllFiles);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadFile(dialog.selectedFiles().constFirst());
}

// Replaces the content with a file's bytes, for both the open buttons and a drop. Failures are
// thrown to the Guarded or RunGuarded wrapper around the caller.
void TfrmLob::LoadFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("ファイル %1 を開けません。").arg(FileName));
  // Read into a local array so that a failed read leaves FStream as it was. readAll gives no sign
  // of failure in its result, so the file's error state is checked next.
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Exception(QStringLiteral("ファイル %1 を読み込めません。").arg(FileName));
  FStream = bytes;
  ShowMessageBox(QStringLiteral("ファイルからデータを読込みました。"), MB_OK | MB_ICONINFORMATION);
  // The new bytes may be of another kind, so the tabs are chosen again and not merely redrawn.
  ChoosePage();
}

// After a Yes the dialog closes at once as accepted. FSetNull then keeps ShowWindow from taking
// text still in the memo, which would refill the emptied content.
void TfrmLob::btnDataDeleteClick() {
  if (ShowMessageBox(QStringLiteral("列値に null をセットしますか？"),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FStream.clear();
  FSetNull = true;
  accept();
}

void TfrmLob::btnClipCopyClick() {
  // Without a decoded picture the clipboard keeps what it had.
  if (!FImage.isNull()) QApplication::clipboard()->setImage(FImage);
}

void TfrmLob::btnHelpClick() {
  THTMLHelp* help = THTMLHelp::Application();
  if (!help) {
    ShowMessageBox(QStringLiteral("ヘルプファイルを読込めませんでした。"), MB_OK | MB_ICONERROR);
    return;
  }
  bool callHelp = true;
  help->HelpHandler(HELP_CONTEXT, kHelpContext, callHelp);
}

void TfrmLob::dragEnterEvent(QDragEnterEvent* e) {
  // Only the presence of URLs is checked here; their number and whether they can be read are
  // settled after the drop.
  if (acceptDrops() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmLob::dropEvent(QDropEvent* e) {
  QStringList files;
  // A URL that is not a local file becomes an empty path, which still counts as one file and fails
  // later when LoadFile opens it.
  for (const QUrl& url : e->mimeData()->urls()) files << url.toLocalFile();
  e->acceptProposedAction();
  // Qt does not support exceptions leaving an event handler, and LoadFile can throw, hence the
  // wrapper.
  RunGuarded([&] { DropFiles(files); });
}

void TfrmLob::DropFiles(const QStringList& FileNames) {
  // The dialog holds a single value, so a drop of several files is refused as a whole and FStream
  // stays unchanged.
  if (FileNames.size() != 1) {
    ShowMessageBox(QStringLiteral("ドロップするファイルは１個にしてください。"),
                   MB_OK | MB_ICONERROR);
    return;
  }
  LoadFile(FileNames.constFirst());
}
