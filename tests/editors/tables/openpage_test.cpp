// The page an editor opens on, for every open mode and for a value no caller should send.
#include "editors/tables/openpage.h"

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

}  // namespace
