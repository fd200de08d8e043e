/*
 * Ties report items to a Japanese label and a keyword, and finds the item that belongs to either
 * text. The table is built once at program start and is constant afterwards; the lookup scans it
 * row by row, an item's enumeration value being its row number. The word constants have to stay
 * above the table, because the objects of one source file are initialised from top to bottom and
 * the table's keywords are joined from them.
 */
#include "services/qoxls.h"

namespace {

// Keywords are made of the report writers' words; some join two of them.
const QString kObject = QStringLiteral("OBJECT");
const QString kType = QStringLiteral("TYPE");
const QString kName = QStringLiteral("NAME");
const QString kTable = QStringLiteral("TABLE");
const QString kView = QStringLiteral("VIEW");
const QString kIndex = QStringLiteral("INDEX");
const QString kStorage = QStringLiteral("STORAGE");
const QString kConst = QStringLiteral("CONST");

// Items without a set call, such as rtLogging, keep two null texts, as the array
// default-constructs its strings.
std::array<std::array<QString, 2>, ReportItemCount> MakeTable() {
  std::array<std::array<QString, 2>, ReportItemCount> t;
  auto set = [&](TqoRepData item, const QString& label, const QString& keyword) {
    // Joined keywords are plain concatenations: kStorage + kType gives "STORAGETYPE" for
    // rtStorageType, while kStorage alone is the keyword of rtTableSpace.
    t[item] = {label, keyword};
  };
  set(rtObject, QStringLiteral("オブジェクト一覧"), kObject);
  set(rtTable, QStringLiteral("テーブル定義"), kTable);
  set(rtView, QStringLiteral("ビュー定義"), kView);
  set(rtIndex, QStringLiteral("インデックス定義"), kIndex);
  set(rtObjectType, QStringLiteral("オブジェクトタイプ"), kObject + kType);
  set(rtSeq, QStringLiteral("連番"), QStringLiteral("SEQ"));
  set(rtObjectName, QStringLiteral("オブジェクト名"), kObject + kName);
  set(rtSchema, QStringLiteral("スキーマ"), QStringLiteral("SCHEMA"));
  set(rtMaker, QStringLiteral("作成者"), QStringLiteral("MAKER"));
  set(rtComment, QStringLiteral("コメント"), QStringLiteral("COMMENT"));
  set(rtTableName, QStringLiteral("テーブル名"), kTable + kName);
  set(rtStorageType, QStringLiteral("格納タイプ"), kStorage + kType);
  set(rtTableSpace, QStringLiteral("表領域名"), kStorage);
  set(rtCross, QStringLiteral("参照"), QStringLiteral("CROSS"));
  set(rtCoverCross, QStringLiteral("被参照"), QStringLiteral("COVERCROSS"));
  set(rtViewName, QStringLiteral("ビュー名"), kView + kName);
  set(rtDDL, QStringLiteral("DDL文"), QStringLiteral("DDL"));
  set(rtIndexName, QStringLiteral("インデックス名"), kIndex + kName);
  set(rtIndexType, QStringLiteral("インデックスタイプ"), kIndex + kType);
  set(rtColumnName, QStringLiteral("カラム名"), QStringLiteral("COLUMN") + kName);
  set(rtDataType, QStringLiteral("データ型"), QStringLiteral("DTYPE"));
  set(rtDataLength, QStringLiteral("長さ"), QStringLiteral("LENGTH"));
  set(rtDataScale, QStringLiteral("精度"), QStringLiteral("SCALE"));
  set(rtNotNull, QStringLiteral("必須"), QStringLiteral("NOTNULL"));
  set(rtDefaultValue, QStringLiteral("デフォルト値"), QStringLiteral("DEFAULT"));
  set(rtIsPrimaryKey, QStringLiteral("主キー"), QStringLiteral("PK"));
  set(rtConstName, QStringLiteral("制約・索引名"), kConst + kName);
  set(rtConstValue, QStringLiteral("制約・索引情報"), kConst + QStringLiteral("VALUE"));
  return t;
}

}  // namespace

const std::array<std::array<QString, 2>, ReportItemCount> ReportItemTable = MakeTable();

TqoRepData FindReportItem(const QString& Text, int Column) {
  // A column outside the table is answered like a failed search. As rtObject is also a real item,
  // the result alone does not tell a miss from a hit on "OBJECT".
  if (Column < 0 || Column > 1) return rtObject;
  for (int i = 0; i < ReportItemCount; ++i)
    if (ReportItemTable[i][Column] == Text) return static_cast<TqoRepData>(i);
  return rtObject;
}
