#pragma once

// The large-object editor: the content of one byte-string cell of the result-data frame as
// text, as an image, as a hexadecimal dump, or through files.

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class TField;
class TqoMemo;

// The format of an image content: "BMP", "PNG", "JPG", "GIF", "TIF", "WMPHOTO", "OTHER" for
// another picture this system can decode, "UNKNOWN" for anything that is no picture.
QString LobImageFormat(const QByteArray& Content);

// The content as text: UTF-8, else the locale's encoding, UTF-16 big-endian, ASCII, UTF-16
// little-endian, the first that decodes the bytes cleanly to a text that is not blank; UTF-8
// with replacement characters when none does.
QString LobText(const QByteArray& Content);

// The hexadecimal dump: 16 bytes per line, two upper-case digits each, separated by one blank.
// The dump reads 16 bytes at a time and ends after the first read that gets fewer, whose line
// is still written: a content whose size is a multiple of 16 ends with an empty line.
QString LobHexDump(const QByteArray& Content);

class TfrmLob : public QDialog {
  Q_OBJECT

 public:
  // Shows the value of AField in a modal dialog over AOwner's window and returns true when the
  // user confirmed it; AStream then holds the content to write. With ReadOnly (or a read-only
  // field) the user can look and save to a file but not change anything. ASetNull, when
  // given, tells whether the user asked for NULL ("内容を削除"). A value that cannot be read
  // gives a warning and a silent abort.
  static bool ShowWindow(QWidget* AOwner, TField* AField, QByteArray& AStream, bool ReadOnly,
                         bool* ASetNull = nullptr);

  TfrmLob(QWidget* parent, QByteArray& Stream);

  QWidget* pnlBottom = nullptr;
  QTabWidget* pagData = nullptr;
  QWidget* tabText = nullptr;
  QWidget* tabOther = nullptr;
  QPushButton* btnSaveToFile = nullptr;
  QPushButton* btnLoadFromFile = nullptr;
  QLabel* lblComment1 = nullptr;
  QLabel* lblComment2 = nullptr;
  QWidget* pnlButton = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QWidget* tabBinary = nullptr;
  TqoMemo* txtData = nullptr;
  TqoMemo* txtBinary = nullptr;
  QLabel* lblComment = nullptr;
  QPushButton* btnHelp = nullptr;
  QWidget* tabImage = nullptr;
  QLabel* ImgBytes = nullptr;
  QWidget* pnlImageHead = nullptr;
  QToolButton* btnImageOpen = nullptr;
  QToolButton* btnClipCopy = nullptr;
  QToolButton* btnImageSave = nullptr;
  QPushButton* btnDataDelete = nullptr;
  QScrollArea* scrollbox_Image = nullptr;

  // The content's image format (see LobImageFormat).
  QString ImageFormatName() const { return LobImageFormat(FStream); }
  // Shows the image page for a picture, else the text page and, for a content that is not
  // empty, the hexadecimal page; then fills the active page.
  void ChoosePage();
  void ShowActivePage();
  // The content becomes the text page's text in UTF-8 when the user changed that text.
  void TakeTextEdits();
  // Tells the user that the page shows only the first Shown bytes of the content (the text page
  // is then read-only).
  void ShowCutNote(qint64 Shown, bool Text);

  void btnSaveToFileClick();
  void btnLoadFromFileClick();
  void btnDataDeleteClick();
  void btnClipCopyClick();
  void btnHelpClick();
  // Replaces the content by the bytes of a file; the content stays when it cannot be read.
  void LoadFile(const QString& FileName);
  // Files dropped on the window: exactly one is loaded, more are refused.
  void DropFiles(const QStringList& FileNames);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  QByteArray& FStream;
  QImage FImage;
  bool FSetNull = false;
  bool FReadOnly = false;  // the caller's read-only
  bool FChoosing = false;
  int FShownPage = -1;
};
