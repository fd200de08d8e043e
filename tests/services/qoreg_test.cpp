// Typed reads of the program's registry class: the caller's default on every failure.
#include "services/qoreg.h"

#include <gtest/gtest.h>

#include <QtEndian>

TEST(TqoRegistry, TypedReadsFallBackToTheDefault) {
  TqoRegistry reg;
  // No key open yet: every read gives the default.
  EXPECT_EQ(reg.GetInteger("x", 5), 5);
  EXPECT_EQ(reg.GetString("x", "d"), "d");

  ASSERT_TRUE(reg.OpenKey("\\Software\\Morvane\\QZT19R", true));
  reg.WriteInteger("two", 2);
  reg.WriteInteger("zero", 0);
  reg.WriteString("text", "abc");
  reg.WriteString("empty", "");
  reg.WriteString("digits", "1");
  reg.WriteFloat("float", 2.25);
  reg.WriteDateTime("when", 45000.5);
  reg.WriteBinaryData("short", QByteArray(4, '\0'));
  const qint64 cents = qToLittleEndian<qint64>(123456789);  // 12345.6789
  reg.WriteBinaryData("money", QByteArray(reinterpret_cast<const char*>(&cents), 8));

  EXPECT_TRUE(reg.GetBool("two", false));  // any non-zero integer is true
  EXPECT_FALSE(reg.GetBool("zero", true));
  EXPECT_TRUE(reg.GetBool("digits", true));  // a text is not a Boolean: default
  EXPECT_FALSE(reg.GetBool("digits", false));
  EXPECT_FALSE(reg.GetBool("missing", false));

  EXPECT_EQ(reg.GetInteger("two", 9), 2);
  EXPECT_EQ(reg.GetInteger("digits", 9), 9);
  EXPECT_EQ(reg.GetInteger("float", 9), 9);

  EXPECT_EQ(reg.GetString("text", "d"), "abc");
  EXPECT_EQ(reg.GetString("empty", "d"), "d");  // an empty text is never read back
  EXPECT_EQ(reg.GetString("two", "d"), "d");
  EXPECT_EQ(reg.GetString("missing", "d"), "d");

  EXPECT_EQ(reg.GetFloat("float", -1), 2.25);
  EXPECT_EQ(reg.GetFloat("short", -1), -1);
  EXPECT_EQ(reg.GetFloat("text", -1), -1);
  EXPECT_EQ(reg.GetCurrency("money", -1), 12345.6789);
  EXPECT_EQ(reg.GetCurrency("short", -1), -1);
  for (auto read : {&TqoRegistry::GetDate, &TqoRegistry::GetDateTime, &TqoRegistry::GetTime}) {
    EXPECT_EQ((reg.*read)("when", -1), 45000.5);
    EXPECT_EQ((reg.*read)("short", -1), -1);
    EXPECT_EQ((reg.*read)("missing", -1), -1);
  }
}
