// The page an editor opens on, for every open mode, for a value no caller should send and for a
// mode whose page the editor does not have.
#include "frames/openpage.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

TEST(OpenModePage, EachModeNamesItsPage) {
  QWidget define, source, data, cross, grant;
  const TOpenModePages pages{&define, &source, &data, &cross, &grant};
  const struct {
    int Mode;
    QWidget* Page;
  } cases[] = {{omDefine, &define}, {omSource, &source}, {omData, &data},
               {omCross, &cross},   {omGrant, &grant},   {17, &define}};
  for (const auto& c : cases)
    EXPECT_EQ(OpenModePage(TOpenMode(c.Mode), pages), c.Page) << "mode " << c.Mode;
}

TEST(OpenModePage, AModeWithoutItsPageOpensTheDefinitionPage) {
  // The program editors have no data page; a sequence's definition page is its own.
  QWidget define, source, cross, grant;
  const TOpenModePages pages{&define, &source, nullptr, &cross, &grant};
  EXPECT_EQ(OpenModePage(omData, pages), &define);
  EXPECT_EQ(OpenModePage(omSource, pages), &source);
}

}  // namespace
