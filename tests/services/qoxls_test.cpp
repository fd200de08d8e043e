// The report-item table and its lookup by label or keyword.
#include "services/qoxls.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(ReportItems, FindReportItemMatchesExactlyInTheGivenColumn) {
  struct Case {
    const char* text;
    int column;
    TqoRepData item;
  };
  const Case cases[] = {
      {"DTYPE", 1, rtDataType},
      {"dtype", 1, rtObject},  // letter case counts
      {"", 1, rtCreateDate},   // the first item without texts
      {"", 0, rtCreateDate},
      {"STORAGE", 1, rtTableSpace},
      {"STORAGETYPE", 1, rtStorageType},
      {"OBJECTTYPE", 1, rtObjectType},
      {"OBJECT", 1, rtObject},
      {"COLUMNNAME", 1, rtColumnName},
      {"CONSTVALUE", 1, rtConstValue},
      {"BODY2", 1, rtObject},
      {"オブジェクト名", 0, rtObjectName},
      {"制約・索引情報", 0, rtConstValue},
      {"データ型", 1, rtObject},  // a label is no keyword
      {"DTYPE", 0, rtObject},
      {"DTYPE", 2, rtObject},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindReportItem(QString::fromUtf8(c.text), c.column), c.item)
        << c.text << " in column " << c.column;
}

TEST(ReportItems, TwentyEightItemsHaveDistinctLabelsAndKeywords) {
  QSet<QString> labels;
  QSet<QString> keywords;
  int filled = 0;
  for (const auto& [label, keyword] : ReportItemTable) {
    EXPECT_EQ(label.isEmpty(), keyword.isEmpty()) << label.toStdString();
    if (label.isEmpty()) continue;
    ++filled;
    labels.insert(label);
    keywords.insert(keyword);
    // Every item is found again by its own texts.
    EXPECT_EQ(ReportItemTable[FindReportItem(label, 0)][0], label);
    EXPECT_EQ(ReportItemTable[FindReportItem(keyword, 1)][1], keyword);
  }
  EXPECT_EQ(filled, 28);
  EXPECT_EQ(labels.size(), 28);
  EXPECT_EQ(keywords.size(), 28);
  EXPECT_EQ(ReportItemCount, 52);
}
