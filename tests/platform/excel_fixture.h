// Helpers of the spreadsheet automation tests: a scratch folder, reading a saved file back with
// the independent reader, and a template workbook made with libxlsxwriter.
#pragma once

#include "platform/excel/excel.h"
#include "support/qtprint.h"
#include "support/tempenv.h"
#include "support/workbookreader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <xlsxwriter.h>

#include <ostream>

namespace tvxtest {

inline QString scratch(const QString& name) {
  return currentEnvironment().root() + u'/' + name;
}

// The saved file as the independent reader sees it; the test fails when the package has faults.
inline QJsonObject inspect(const QString& path) {
  QString error;
  const QJsonObject o = InspectXlsx(path, &error);
  EXPECT_FALSE(o.isEmpty()) << error.toStdString();
  EXPECT_EQ(o.value("problems").toArray(), QJsonArray()) << path.toStdString();
  return o;
}

inline QJsonObject sheetOf(const QJsonObject& book, const QString& name) {
  for (const QJsonValue& s : book.value("sheets").toArray())
    if (s.toObject().value("name").toString() == name) return s.toObject();
  ADD_FAILURE() << "no sheet " << name.toStdString();
  return {};
}

inline QJsonObject cellOf(const QJsonObject& sheet, const QString& ref) {
  return sheet.value("cells").toObject().value(ref).toObject();
}

inline QStringList sheetNames(const QJsonObject& book) {
  QStringList names;
  for (const QJsonValue& s : book.value("sheets").toArray())
    names << s.toObject().value("name").toString();
  return names;
}

// A report template: a merged title, a formatted header row, a two-row body block (row 4 with a
// custom height, a merged pair of cells, date and text formats, formulas), a wide column, a page
// header, a print area, a picture, a comment, a conditional format and a validation on the body;
// a second sheet refers to the first by name.
inline void makeTemplate(const QString& path) {
  const QString png = scratch("logo.png");
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(png));

  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  ASSERT_NE(wb, nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Template");
  lxw_format* title = workbook_add_format(wb);
  format_set_bold(title);
  format_set_font_size(title, 16);
  format_set_align(title, LXW_ALIGN_CENTER);
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_bg_color(head, 0xDDEEFF);
  format_set_border(head, LXW_BORDER_THIN);
  lxw_format* body = workbook_add_format(wb);
  format_set_border(body, LXW_BORDER_THIN);
  lxw_format* date = workbook_add_format(wb);
  format_set_border(date, LXW_BORDER_THIN);
  format_set_num_format(date, "yyyy/mm/dd");
  lxw_format* text = workbook_add_format(wb);
  format_set_border(text, LXW_BORDER_DOUBLE);
  format_set_num_format(text, "@");

  worksheet_merge_range(ws, 0, 0, 0, 4, "一覧表", title);
  const char* heads[] = {"No.", "名前", "作成日", "備考", ""};
  for (int c = 0; c < 5; ++c) worksheet_write_string(ws, 2, c, heads[c], head);
  for (int r = 3; r <= 4; ++r) {
    worksheet_write_formula(ws, r, 0, "=ROW()-3", body);
    worksheet_write_blank(ws, r, 1, body);
    worksheet_write_blank(ws, r, 2, date);
  }
  worksheet_merge_range(ws, 3, 3, 3, 4, "", text);
  worksheet_write_formula(ws, 4, 3, "=B5&\"B5\"&$A$1", text);
  worksheet_set_column(ws, 1, 1, 30, nullptr);
  worksheet_set_row(ws, 3, 24, nullptr);
  worksheet_set_header(ws, "&C帳票");
  worksheet_print_area(ws, 0, 0, 20, 4);
  worksheet_insert_image(ws, 0, 6, QFile::encodeName(png).constData());
  worksheet_write_comment(ws, 2, 0, "メモ");
  lxw_conditional_format stripe{};
  stripe.type = LXW_CONDITIONAL_TYPE_FORMULA;
  stripe.value_string = const_cast<char*>("=$B4=\"\"");
  stripe.format = head;
  worksheet_conditional_format_range(ws, 3, 0, 4, 4, &stripe);
  lxw_data_validation positive{};
  positive.validate = LXW_VALIDATION_TYPE_INTEGER;
  positive.criteria = LXW_VALIDATION_CRITERIA_GREATER_THAN;
  positive.value_number = 0;
  worksheet_data_validation_range(ws, 3, 0, 4, 0, &positive);

  lxw_worksheet* notes = workbook_add_worksheet(wb, "Notes");
  worksheet_write_formula(notes, 0, 0, "=Template!B3", nullptr);
  worksheet_write_formula(notes, 1, 0, "='Template'!A1&Notes!A1", nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

}  // namespace tvxtest
