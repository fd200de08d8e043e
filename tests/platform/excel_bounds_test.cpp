// A workbook read takes no more than it may: a file whose parts claim, or would inflate to, more
// than a workbook holds is refused with its name and the reason before any of it is inflated, and
// the memory stays bounded. A worksheet larger than a part read whole is read as a stream: its
// text never takes memory.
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
  int level = Z_BEST_COMPRESSION;
};

// Writes the parts as a zip file, then makes its directory claim what the parts say.
void writeZip(const QString& path, const QList<Part>& parts) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const Part& part : parts) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, part.name.toUtf8().constData(), &info, nullptr, 0, nullptr,
                                    0, nullptr, Z_DEFLATED, part.level, 0),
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

// The parts of a workbook of one sheet, the sheet's XML given a piece at a time.
QList<Part> bookWithSheet(std::function<QByteArray(int chunk)> Sheet) {
  const auto fixed = [](const char* text) {
    return [text](int i) { return i == 0 ? QByteArray(text) : QByteArray(); };
  };
  return {
      {"[Content_Types].xml",
       fixed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://"
             "schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
             "PartName=\"/xl/workbook.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
             "PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
             "PartName=\"/xl/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>"),
       0},
      {"_rels/.rels",
       fixed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
             "schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"),
       0},
      {"xl/workbook.xml",
       fixed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://"
             "schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://"
             "schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
             "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
       0},
      {"xl/_rels/workbook.xml.rels",
       fixed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
             "schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "styles\" Target=\"styles.xml\"/></Relationships>"),
       0},
      {"xl/styles.xml",
       fixed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://"
             "schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"1\"><xf "
             "numFmtId=\"0\"/></cellXfs></styleSheet>"),
       0},
      {"xl/worksheets/sheet1.xml", std::move(Sheet), 0, Z_BEST_SPEED},
  };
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
  // Parts read whole together past the book's bound: 35 parts that claim 15 MB each.
  QList<Part> wholeParts;
  for (int n = 0; n < 35; ++n)
    wholeParts.append({QStringLiteral("xl/p%1.xml").arg(n, 2, 10, QLatin1Char('0')),
                       [](int i) { return noise(i, 1); }, 15u << 20});
  // A part the reader needs whole (the styles) that claims more than a part read whole may.
  QList<Part> bigStyles = bookWithSheet([](int i) {
    return i == 0 ? QByteArray(
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                        "spreadsheetml/2006/main\"><sheetData/></worksheet>")
                  : QByteArray();
  });
  bigStyles[4] = {"xl/styles.xml", [](int i) { return noise(i, 2); }, 300u << 20};
  const struct {
    const char* what;
    QList<Part> parts;
    QString says;
  } cases[] = {
      {"a sheet that claims 2 GiB from a few kilobytes",
       {{sheet, [](int i) { return zeros(i, 2); }, 0x80000000u}},
       sheet + " が 2049 バイトから 2048 MB に展開されます（圧縮率が 500 倍を超えています）"},
      {"parts read whole that claim more than a book may hold together", wholeParts,
       "xl/p34.xml が ほかの部品と合わせて 512 MB を超えます"},
      {"a part read whole that claims more than such a part may take", bigStyles,
       "xl/styles.xml が 300 MB に展開されます（1 つの部品は 256 MB まで）"},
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

// A worksheet of 260 MB (more than a part read whole may take: the bound a sheet of a result of a
// million rows passed) is read as a stream: the workbook opens, its cells are there, and its text
// never takes memory. The sheet holds few cells among comments the reader has no use for.
TEST(ExcelBounds, AWorksheetLargerThanAPartReadWholeIsReadAsAStream) {
  const QString path = scratch("large.xlsx");
  QFile::remove(path);
  constexpr int kChunks = 260;
  // A megabyte of comments between the rows, of digits: text of digits compresses far less than
  // the bomb ratio, also repeated, since its repeats lie further apart than the compression's
  // window reaches.
  QByteArray skipped;
  skipped.reserve((1 << 20) + 8192);
  for (quint32 n = 1; skipped.size() < (1 << 20); ++n) {
    skipped += "<!--";
    for (int k = 0; k < 400; ++k)
      skipped += QByteArray::number((n * 2654435761u + k * 40503u) % 100000000u);
    skipped += "-->";
  }
  writeZip(path, bookWithSheet([&skipped](int i) -> QByteArray {
             if (i == 0)
               return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                      "first</t></is></c></row>";
             if (i == kChunks + 1)
               return "<row r=\"1048576\"><c r=\"B1048576\"><v>42</v></c></row></sheetData>"
                      "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
                      "</worksheet>";
             return i > kChunks + 1 ? QByteArray() : skipped;
           }));
  TExcelApplication excel = TExcelApplication::Create();
  MemoryPeak peak;
  TExcelWorksheet sheet = excel.Workbooks().Open(path).ActiveSheet();
  EXPECT_LT(peak.Rise(), qint64(64) << 20);
  EXPECT_EQ(sheet.Cells(1, 1).Value().toString(), "first");
  EXPECT_EQ(sheet.Cells(1048576, 2).Value().toDouble(), 42);
  // What the sheet holds besides its cells is kept.
  const QString copy = scratch("large-copy.xlsx");
  excel.SetDisplayAlerts(false);
  excel.ActiveWorkbook().SaveAs(copy);
  excel.Quit();
  TExcelApplication again = TExcelApplication::Create();
  TExcelWorksheet reread = again.Workbooks().Open(copy).ActiveSheet();
  EXPECT_EQ(reread.Cells(1048576, 2).Value().toDouble(), 42);
  again.Quit();
  const QJsonObject book = inspect(copy);
  EXPECT_EQ(book.value("sheets").toArray().at(0).toObject().value("merges").toArray(),
            QJsonArray({"A1:B1"}));
}
