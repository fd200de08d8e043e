#pragma once

#include <QString>

#include <array>

// The items of the Excel reports. Report definitions (the files of the xlsdef folder) name
// them by keyword, the report-definition editor shows them by their Japanese label.
enum TqoRepData {
  rtObject,
  rtTable,
  rtView,
  rtIndex,
  rtObjectType,
  rtSeq,
  rtObjectName,
  rtSchema,
  rtCreateDate,
  rtUpdateDate,
  rtMaker,
  rtComment,
  rtTableName,
  rtStorageType,
  rtTableSpace,
  rtLogging,
  rtPctFree,
  rtPctUsed,
  rtIniTrans,
  rtMaxTrans,
  rtInitExtent,
  rtNextExtent,
  rtPctIncrease,
  rtMinExtent,
  rtMaxExtent,
  rtFreeLists,
  rtFreeGroup,
  rtBufferPool,
  rtCache,
  rtPartitionKey,
  rtInherits,
  rtWith,
  rtCross,
  rtCoverCross,
  rtRowMovement,
  rtViewName,
  rtDDL,
  rtIndexName,
  rtIndexType,
  rtColumnName,
  rtDataType,
  rtDataLength,
  rtDataScale,
  rtNotNull,
  rtDefaultValue,
  rtIsPrimaryKey,
  rtConstName,
  rtConstValue,
  rtIndexStatus,
  rtIndexMonStart,
  rtIndexMonEnd,
  rtIndexUsed,
};
inline constexpr int ReportItemCount = rtIndexUsed + 1;

// Per item: column 0 the label, column 1 the keyword. Items no report uses have neither.
extern const std::array<std::array<QString, 2>, ReportItemCount> ReportItemTable;

// The first item, in enumeration order, whose text in Column (0 label, 1 keyword) equals Text
// exactly, letter case included; rtObject when none does.
TqoRepData FindReportItem(const QString& Text, int Column);
