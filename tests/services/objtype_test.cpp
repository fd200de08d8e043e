// Object-type codes and their keywords: the two directions agree, case is ignored only for ASCII
// letters, blanks are significant.
#include "services/qosub_objtype.h"

#include <gtest/gtest.h>

#include <set>

TEST(ObjectTypeNames, EveryKeywordRoundTripsAndOnlyTableCodesHaveOne) {
  const std::set<int> withKeyword{2,  3,  45, 46, 47, 48, 49, 50,  51,  52, 53, 54,
                                  55, 56, 57, 58, 59, 60, 61, 62,  63,  64, 65, 66,
                                  67, 68, 69, 70, 72, 73, 74, 127, 128, 130};
  for (int code = -1; code <= 300; ++code) {
    const QString name = ObjectTypeToName(code);
    SCOPED_TRACE(code);
    if (!withKeyword.count(code)) {
      EXPECT_TRUE(name.isEmpty());
      continue;
    }
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(name, name.toUpper());
    // Both user pictures share "USER", which reads back as 2.
    EXPECT_EQ(NameToObjectType(name), code == 3 ? 2 : code);
    EXPECT_EQ(NameToObjectType(name.toLower()), code == 3 ? 2 : code);
  }
}

TEST(ObjectTypeNames, LookupCases) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"table", 45},
      {"Materialized View", 61},
      {"mAtErIaLiZeD vIeW lOg", 62},
      {"PACKAGE BODY", 54},
      {"user", 2},
      {"aggregate", 128},
      {"rule", 127},
      {"Domain", 130},
      {"SCHEMA", 255},
      {"POLICY", 255},
      {" TABLE", 255},
      {"TABLE ", 255},
      {"PACKAGE  BODY", 255},
      {"", 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameToObjectType(QString::fromUtf8(c.name)), c.code) << c.name;

  // Look-alikes that full Unicode case folding would turn into a keyword stay unknown.
  EXPECT_EQ(NameToObjectType(QStringLiteral("ſequence")), 255);
  EXPECT_EQ(NameToObjectType(QStringLiteral("ｔａｂｌｅ")), 255);

  EXPECT_EQ(ObjectTypeToName(3), "USER");
  EXPECT_EQ(ObjectTypeToName(45), "TABLE");
  EXPECT_EQ(ObjectTypeToName(64), "DATABASE LINK");
  EXPECT_EQ(ObjectTypeToName(129), "");
  EXPECT_EQ(ObjectTypeToName(4), "");
  EXPECT_EQ(ObjectTypeToName(126), "");
  EXPECT_EQ(ObjectTypeToName(255), "");
}
