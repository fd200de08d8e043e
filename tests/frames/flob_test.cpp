// The large-object editor: image formats, texts and hexadecimal dumps of contents, the page a
// content opens on, the question before a long dump, the read-only call, dropped files and the
// window size kept under GUI\MEMO.
#include "frames/flob.h"

#include "controls/qomemo.h"
#include "frames_fixture.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "support/prompts.h"

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace tvxtest {
namespace {

// The smallest GIF picture (this system reads GIF but does not write it).
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

QByteArray imageBytes(const char* Format) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, Format)) << Format;
  return bytes;
}

TEST(LobContent, ImageFormatsTextsAndDumps) {
  const struct {
    QByteArray content;
    const char* format;
  } images[] = {
      {imageBytes("PNG"), "PNG"},
      {imageBytes("JPG"), "JPG"},
      {imageBytes("BMP"), "BMP"},
      {kGif, "GIF"},
      {imageBytes("TIFF"), "TIF"},
      {QByteArray(), "UNKNOWN"},
      {"plain text, no picture", "UNKNOWN"},
      {"BM but no bitmap", "UNKNOWN"},
      {imageBytes("PNG").left(30), "UNKNOWN"},  // a cut picture decodes to nothing
  };
  for (const auto& i : images)
    EXPECT_EQ(LobImageFormat(i.content), i.format) << i.content.left(8).toHex().toStdString();

  // UTF-8 first; bytes that are not UTF-8 are tried in the other encodings in turn.
  EXPECT_EQ(LobText(QStringLiteral("日本語").toUtf8()), "日本語");
  EXPECT_EQ(LobText(QByteArray("\x65\xe5\x67\x2c", 4)), QStringLiteral("日本"));  // UTF-16BE
  EXPECT_EQ(LobText(QByteArray("\x80", 1)), QStringLiteral("\uFFFD"));            // nothing fits
  EXPECT_EQ(LobText(QByteArray()), "");

  EXPECT_EQ(LobHexDump(QByteArray()), "");
  EXPECT_EQ(LobHexDump(QByteArray("\x00\x0a\xff", 3)), "00 0A FF");
  // Sixteen bytes a line; a whole last line is followed by an empty one.
  QByteArray sixteen;
  for (int i = 0; i < 16; ++i) sixteen += char(i);
  EXPECT_EQ(LobHexDump(sixteen), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n");
  EXPECT_EQ(LobHexDump(sixteen + "\x10"), LobHexDump(sixteen) + "10");
}

class LobDialog : public FramesTest {
 protected:
  // A byte string of a table, as a field of an open query that could write it.
  TField* value(const QByteArray& Bytes) {
    exec(
        "CREATE TABLE IF NOT EXISTS blobs (id int PRIMARY KEY, b bytea); DELETE FROM blobs;"
        "INSERT INTO blobs VALUES (1, '\\x" +
        Bytes.toHex().toStdString() + "')");
    query = std::make_unique<TFDQuery>();
    query->SetConnection(connection()->dbsMain);
    query->Open("SELECT id, b FROM blobs");
    return query->FieldByName("b");
  }
  void TearDown() override {
    query.reset();
    FramesTest::TearDown();
  }
  std::unique_ptr<TFDQuery> query;
};

TEST_F(LobDialog, PageByContentAndTheQuestionBeforeALongDump) {
  ScriptedPrompts prompts;
  // Below 5000 bytes the dump comes without a question.
  QString page, dump;
  auto look = [&](TfrmLob* lob) {
    page = lob->pagData->currentWidget()->objectName();
    dump = lob->txtBinary->Lines().Text();
    lob->btnCancel->click();
  };
  QByteArray content;
  whenModal([&](QWidget* d) { look(qobject_cast<TfrmLob*>(d)); });
  EXPECT_FALSE(TfrmLob::ShowWindow(nullptr, value(QByteArray(4999, 'a')), content, false));
  EXPECT_EQ(page, "tabBinary");
  EXPECT_TRUE(dump.startsWith("61 61 61"));
  EXPECT_EQ(prompts.count(), 0);
  EXPECT_EQ(content, QByteArray(4999, 'a'));

  // From 5000 bytes the user is asked; No shows nothing.
  prompts.answer(IDNO);
  whenModal([&](QWidget* d) { look(qobject_cast<TfrmLob*>(d)); });
  TfrmLob::ShowWindow(nullptr, value(QByteArray(5000, 'a')), content, false);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "5000バイト以上ありますが表示しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
  EXPECT_EQ(dump, "");

  // A picture: the image page, without the text page.
  bool textVisible = true;
  whenModal([&](QWidget* d) {
    auto* lob = qobject_cast<TfrmLob*>(d);
    textVisible = lob->pagData->isTabVisible(0);
    look(lob);
  });
  TfrmLob::ShowWindow(nullptr, value(imageBytes("JPG")), content, false);
  EXPECT_EQ(page, "tabImage");
  EXPECT_FALSE(textVisible);

  // Text that is not UTF-8 shows decoded; OK on the text page keeps its bytes while the text
  // is only looked at, and stores the text in UTF-8 once it is changed.
  const QByteArray utf16("\x65\xe5\x67\x2c", 4);
  whenModal([&](QWidget* d) {
    auto* lob = qobject_cast<TfrmLob*>(d);
    lob->pagData->setCurrentWidget(lob->tabText);
    page = lob->txtData->Lines().Text();
    lob->btnOk->click();
  });
  EXPECT_TRUE(TfrmLob::ShowWindow(nullptr, value(utf16), content, false));
  EXPECT_EQ(page, "日本");
  EXPECT_EQ(content, utf16);
  whenModal([&](QWidget* d) {
    auto* lob = qobject_cast<TfrmLob*>(d);
    lob->pagData->setCurrentWidget(lob->tabText);
    lob->txtData->Lines().SetText(QStringLiteral("日本語"));
    lob->btnOk->click();
  });
  EXPECT_TRUE(TfrmLob::ShowWindow(nullptr, value(utf16), content, false));
  EXPECT_EQ(content, QStringLiteral("日本語").toUtf8());
}

TEST_F(LobDialog, ReadOnlyDroppedFilesAndWindowSize) {
  QTemporaryDir dir;
  const QString picture = dir.filePath("p.gif");
  {
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kGif);
  }
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  // Read-only: look, but neither load nor clear nor confirm.
  QList<bool> enabled;
  QString format;
  QByteArray content;
  whenModal([&](QWidget* d) {
    auto* lob = qobject_cast<TfrmLob*>(d);
    enabled = {lob->btnOk->isEnabled(),           lob->btnDataDelete->isEnabled(),
               lob->btnLoadFromFile->isEnabled(), lob->btnImageOpen->isEnabled(),
               lob->btnSaveToFile->isEnabled(),   lob->txtData->ReadOnly()};
    lob->btnCancel->click();
  });
  EXPECT_FALSE(TfrmLob::ShowWindow(nullptr, value("abc"), content, true));
  EXPECT_EQ(enabled, (QList<bool>{false, false, false, false, true, true}));

  // Files are taken by dropping only on the image page, one at a time.
  bool acceptedOnText = true;
  whenModal([&](QWidget* d) {
    auto* lob = qobject_cast<TfrmLob*>(d);
    acceptedOnText = lob->acceptDrops();
    lob->pagData->setCurrentWidget(lob->tabImage);
    EXPECT_TRUE(lob->acceptDrops());
    lob->DropFiles({picture, picture});
    lob->DropFiles({picture});
    format = lob->ImageFormatName();
    lob->resize(610, 450);
    lob->btnOk->click();
  });
  EXPECT_TRUE(TfrmLob::ShowWindow(nullptr, value(imageBytes("JPG")), content, false));
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "ドロップするファイルは１個にしてください。");
  EXPECT_EQ(prompts.asked()[1].Text, "ファイルからデータを読込みました。");
  EXPECT_EQ(format, "GIF");
  EXPECT_EQ(content, kGif);

  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\MEMO"));
  EXPECT_EQ(AppRegistry->GetInteger("Width", 0), 610);
  EXPECT_EQ(AppRegistry->GetInteger("Height", 0), 450);
  AppRegistry->CloseKey();
  QSize size;
  whenModal([&](QWidget* d) {
    size = d->size();
    qobject_cast<TfrmLob*>(d)->btnCancel->click();
  });
  TfrmLob::ShowWindow(nullptr, value("x"), content, false);
  EXPECT_EQ(size, QSize(610, 450));
}

}  // namespace
}  // namespace tvxtest
