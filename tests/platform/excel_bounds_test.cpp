// A workbook read into memory takes no more than it may: a file whose parts claim, or would
// inflate to, more than a workbook holds is refused with its name and the reason before any of it
// is inflated, and the memory stays bounded.
#include "excel_fixture.h"
#include "platform/excel/xlsxpackage.h"
#include "support/memorypeak.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtEndian>

#include <zip.h>

#include <functional>

using namespace tvxtest;

namespace {

struct Part {
  QString name;
  std::function<QByteArray(int chunk)> chunks;  // the content, a chunk at a time; empty ends it
  quint32 claimed = 0;  // when not 0, the size the directory claims instead of the true one
};

// Writes the parts as a zip file, then makes its directory claim what the parts say.
void writeZip(const QString& path, const QList<Part>& parts) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const Part& part : parts) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, part.name.toUtf8().constData(), &info, nullptr, 0, nullptr,
                                    0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0),
              ZIP_OK);
    for (int i = 0;; ++i) {
      const QByteArray chunk = part.chunks(i);
      if (chunk.isEmpty()) break;
      ASSERT_EQ(zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())), ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // Each central directory header: its uncompressed size at 24, its name's length at 28.
  qsizetype at = 0;
  for (const Part& part : parts) {
    at = bytes.indexOf(QByteArray::fromHex("504b0102"), at);
    ASSERT_GE(at, 0);
    if (part.claimed != 0) qToLittleEndian<quint32>(part.claimed, bytes.data() + at + 24);
    at += 46;
  }
  file.seek(0);
  file.write(bytes);
}

QByteArray zeros(int chunk, int chunks) {
  return chunk < chunks ? QByteArray(1 << 20, '\0') : QByteArray();
}

QByteArray noise(int chunk, int chunks) {
  if (chunk >= chunks) return {};
  QByteArray bytes(1 << 20, Qt::Uninitialized);
  QRandomGenerator(chunk + 1).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return bytes;
}

// Count small parts, each a few bytes.
QList<Part> manyParts(int Count) {
  QList<Part> parts;
  for (int n = 0; n < Count; ++n)
    parts.append({QStringLiteral("xl/media/p%1.xml").arg(n),
                  [](int i) { return i == 0 ? QByteArray("<p/>") : QByteArray(); }, 0});
  return parts;
}

}  // namespace

TEST(ExcelBounds, AWorkbookPastTheBoundsIsRefusedBeforeItIsInflated) {
  const QString sheet = "xl/worksheets/sheet1.xml";
  const struct {
    const char* what;
    QList<Part> parts;
    QString says;
  } cases[] = {
      {"a part that claims 2 GiB",
       {{sheet, [](int i) { return zeros(i, 2); }, 0x80000000u}},
       sheet + " が 2048 MB に展開されます（1 つの部品は 256 MB まで）"},
      {"parts that claim more than a book may hold together",
       {{"xl/a.xml", [](int i) { return noise(i, 1); }, 200u << 20},
        {"xl/b.xml", [](int i) { return noise(i, 1); }, 200u << 20},
        {"xl/c.xml", [](int i) { return noise(i, 1); }, 200u << 20}},
       "xl/c.xml が ほかの部品と合わせて 512 MB を超えます"},
      {"a part that truly inflates a thousandfold",
       {{sheet, [](int i) { return zeros(i, 64); }, 0}},
       sheet + " が "},  // "… バイトから 64 MB に展開されます（圧縮率が 500 倍を超えています）"
      {"more parts than a book has", manyParts(10001), "部品が 10000 個を超えています"},
  };
  TExcelApplication excel = TExcelApplication::Create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = scratch("bomb.xlsx");
    QFile::remove(path);
    writeZip(path, c.parts);
    MemoryPeak peak;
    QElapsedTimer time;
    time.start();
    try {
      excel.Workbooks().Open(path);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().startsWith("ブック " + path + " は読み込めません。" + c.says))
          << e.Message().toStdString();
    }
    EXPECT_LT(peak.Rise(), qint64(16) << 20);
    // Refused at once: the file that claimed 2 GiB took half a minute to be found broken.
    EXPECT_LT(time.elapsed(), 10000);
  }
  EXPECT_EQ(excel.Workbooks().Count(), 0);
  excel.Quit();
}
