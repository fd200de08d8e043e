// New workbooks. libxlsxwriter writes the empty workbook (package, theme, default cell formats,
// document properties), which is then read like any template: every workbook the automation
// holds, new or opened, goes through the one model and the one writer, so a new workbook and a
// template behave the same when sheets are copied and cells formatted.
#include "platform/excel/xlsxmodel.h"

#include "platform/exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace xlsx {

std::shared_ptr<Book> NewBook(int SheetCount) {
  QTemporaryDir dir;
  if (!dir.isValid()) throw Exception(QStringLiteral("新しいブックの一時フォルダーを作れません。"));
  const QString path = dir.filePath(QStringLiteral("new.xlsx"));
  const QByteArray local = QFile::encodeName(path);
  lxw_workbook_options options{};
  const QByteArray tmp = QFile::encodeName(dir.path());
  options.tmpdir = const_cast<char*>(tmp.constData());
  lxw_workbook* workbook = workbook_new_opt(local.constData(), &options);
  if (!workbook) throw Exception(QStringLiteral("新しいブックを作れません。"));
  for (int i = 1; i <= std::max(1, SheetCount); ++i) {
    const QByteArray name = QStringLiteral("Sheet%1").arg(i).toUtf8();
    if (!workbook_add_worksheet(workbook, name.constData())) {
      workbook_close(workbook);
      throw Exception(QStringLiteral("新しいブックを作れません。"));
    }
  }
  const lxw_error rc = workbook_close(workbook);
  if (rc != LXW_NO_ERROR)
    throw Exception(
        QStringLiteral("新しいブックを作れません (%1)。").arg(QString::fromUtf8(lxw_strerror(rc))));
  auto book = LoadBook(Package::Read(path), path);
  book->FullName.clear();
  return book;
}

}  // namespace xlsx
