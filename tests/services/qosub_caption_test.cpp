/*
 * Checks the two pieces of text made for a window's title: the caption that FormatWindowCaption
 * assembles from a TRecParam according to a mode number, and the encryption note that
 * EncryptionCaption derives from a session's TLS details. Results are compared as whole strings,
 * so separators, spaces and Japanese wording are fixed here too. The tests need no server or
 * window and share no state.
 */
#include "services/qosub_caption.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatWindowCaption, EightFormsAndOthersEmpty) {
  const TRecParam p = MakeRecParam("db1.example", "sales", "Public", "5432", "Alice", "secret",
                                   "注文", "integer, text", "orders");
  EXPECT_EQ(p.strPassword, "secret");
  EXPECT_EQ(p.strTblNm, "orders");
  const struct {
    int mode;
    const char* text;
  } cases[] = {
      {0, "Alice @ sales/db1.example:5432"},
      {1, "Alice.注文 @ sales/db1.example:5432"},
      {2, "Alice @ sales/db1.example:5432:Public"},
      {3, "Public @ sales/db1.example:5432"},
      {4, "Public.注文 @ sales/db1.example:5432"},
      {5, "Public.注文(integer, text) @ sales/db1.example:5432"},
      {6, "Public.orders.注文 @ sales/db1.example:5432"},
      {7, "注文 @ sales/db1.example:5432"},
      {8, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatWindowCaption(p, c.mode, false), QString::fromUtf8(c.text)) << c.mode;
    // No mode in the table may let the password reach the title, including the ones that give an
    // empty caption.
    EXPECT_FALSE(FormatWindowCaption(p, c.mode, false).contains("secret"));
  }
}

TEST(FormatWindowCaption, EmptyFieldsAndArgumentList) {
  TRecParam p;
  p.strUserNm = "u";
  // Separators stay when the fields around them are empty: database, host and port are unset here,
  // yet "@ /:" remains.
  EXPECT_EQ(FormatWindowCaption(p, 0, false), "u @ /:");
  p.strSchema = "s";
  p.strObjNm = "f";
  // With no argument list, mode 5 drops the parentheses as well and equals mode 4, giving "s.f"
  // rather than "s.f()".
  EXPECT_EQ(FormatWindowCaption(p, 5, false), FormatWindowCaption(p, 4, false));
  EXPECT_EQ(FormatWindowCaption(p, 5, false), "s.f @ /:");
}

TEST(FormatWindowCaption, ShortCutsAfterTwelve) {
  TRecParam p;
  p.strObjNm = "abc";  // "abc @ /:" is 8 characters; the database fills up the rest
  const struct {
    const char* db;
    const char* text;
  } cases[] = {
      {"1234", "abc @ 1234/:"},                   // 12: whole
      {"12345", "abc @ 1234…"},                   // 13: 10 and the ellipsis
      {"データベース名です", "abc @ データベ…"},  // counted in characters, not bytes
      {"𠮷𠮷𠮷𠮷", "abc @ 𠮷𠮷𠮷𠮷/:"},           // a surrogate pair is one character
      {"1𠮷𠮷𠮷𠮷", "abc @ 1𠮷𠮷𠮷…"},            // and is never split
  };
  for (const auto& c : cases) {
    p.strDB = QString::fromUtf8(c.db);
    EXPECT_EQ(FormatWindowCaption(p, 7, true), QString::fromUtf8(c.text)) << c.db;
  }
  p.strDB = "12345";
  // A cut caption ends up below the limit: 13 characters become 10 plus the ellipsis, 11 in all.
  // size() counts UTF-16 units, which equal characters here because this text has no surrogate
  // pairs.
  EXPECT_EQ(FormatWindowCaption(p, 7, true).size(), 11);
  EXPECT_EQ(FormatWindowCaption(p, 8, true), "");
}

// Encrypted is not verified: the caption says by which mode the session was made and how far
// that checked the server.
TEST(EncryptionCaption, SaysTheModeAndHowFarTheServerWasVerified) {
  const struct {
    const char* mode;
    const char* caption;
  } cases[] = {
      {"verify-full",
       " [SSL暗号化: TLSv1.3 TLS_AES_256_GCM_SHA384 256ビット、sslmode=verify-full: "
       "サーバー証明書とホスト名を検証済み]"},
      {"verify-ca",
       " [SSL暗号化: TLSv1.3 TLS_AES_256_GCM_SHA384 256ビット、sslmode=verify-ca: "
       "サーバー証明書を検証済み、ホスト名は未検証]"},
      {"require",
       " [SSL暗号化: TLSv1.3 TLS_AES_256_GCM_SHA384 256ビット、sslmode=require: サーバーは未検証]"},
      {"prefer",
       " [SSL暗号化: TLSv1.3 TLS_AES_256_GCM_SHA384 256ビット、sslmode=prefer: サーバーは未検証]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncryptionCaption({true, "TLSv1.3", "TLS_AES_256_GCM_SHA384", 256, c.mode}),
              QString::fromUtf8(c.caption));
  // An unencrypted session gives no note at all, even though its mode is filled in.
  EXPECT_EQ(EncryptionCaption({false, "", "", 0, "prefer"}), "");
}

}  // namespace
