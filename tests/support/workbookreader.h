#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tvxtest {

// Reads a .xlsx file with a reader of its own (Python's zipfile and ElementTree, none of the
// program's code) and describes it as JSON:
//   problems: package faults (a part without content type, a relationship to a missing part,
//             a zip entry failing its check);
//   sheets:   [{name, state, cells: {"A1": {t, v, s, f}}, rows: {"4": {ht, customHeight}},
//              cols: [{min, max, width, ...}], merges: ["A1:E1"], views: [...],
//              selection: [...], header, rels: [relationship types],
//              conditional: [sqref of each conditional format], validations: [sqref, ...]}];
//   names:    [{name, localSheetId, text}]; activeTab; xfs: [{numFmtId, fontId, ...}];
//   numFmts:  {"164": "yyyy/mm/dd"}; fonts, fills, borders: counts; calcPr: {...}.
// Cell values: shared and inline strings as their text, other cells as the text of <v>.
// Returns an empty object when Python cannot be run; *error receives why.
QJsonObject InspectXlsx(const QString& path, QString* error);

// The value of one cell of InspectXlsx's description as a text PostgreSQL reads back, the way
// the cell shows it: std::nullopt for no cell; a text as it is (the formula ="" gives the empty
// text); TRUE/FALSE as "true"/"false"; a number as the shortest text of its double; a date-time
// serial (a cell whose number format shows dates or times) as "YYYY-MM-DD", "HH:MM:SS.mmm" or
// "YYYY-MM-DD HH:MM:SS.mmm" (1900 date system) followed by the text its format quotes (a zone's
// offset such as "+09").
std::optional<QString> CellText(const QJsonObject& book, const QJsonObject& cell);

}  // namespace tvxtest
