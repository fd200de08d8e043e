#pragma once

// The settings file of the test-data generator: the last run options and column settings of a
// table, "DATAGEN/<table>.prm" in the data folder (one file per table name, whatever its schema).
// An XML document without declaration, UTF-8, root "QODOC" with "QODOC-VERSION"="2", one element
// "DATAGEN" whose attributes hold the run options and whose elements "COL0", "COL1", ... hold the
// column settings; every value is an attribute.

#include "datatools/fdatagen_params.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace datatools {

// The run options of the window as the file keeps them.
struct TDataGenOptions {
  int Mode = 0;  // 0 normal, 1 parent table, 2 update
  int Count = 0;
  QString MastOwner;
  QString MastTable;
  int CountFrom = 0;
  int CountTo = 0;
  QString UpdWhere;  // lines joined by CR LF
};

// One "DATAGEN" element as read: its options and its columns, each under the name it gives.
struct TDataGenSection {
  TDataGenOptions Options;
  QList<TColParams> Columns;  // ColumnName from "NAME" (from version 2) or the element name
};

}  // namespace datatools
using datatools::TDataGenOptions;
using datatools::TDataGenSection;

// The file of a table: the data folder's "DATAGEN/" + the name without the characters a file
// name cannot hold + ".prm".
QString DataGenFileName(const QString& TableName);

// Writes the file, creating its folder, replacing an earlier file. Throws Exception when the
// file cannot be written.
void WriteDataGenFile(const QString& FileName, const TDataGenOptions& Options,
                      const std::vector<TColParams>& Columns);

// Reads the file. Nothing (nullopt) when it cannot be read or parsed, when its root is not
// "QODOC", or when its "QODOC-VERSION" read as a number is above 2 or missing. Attributes that
// are missing or unreadable take their defaults.
std::optional<QList<TDataGenSection>> ReadDataGenFile(const QString& FileName);
