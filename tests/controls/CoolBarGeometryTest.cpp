#include "controls/CoolBarGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(CoolBarGeometryTest, DockedOnASideTheGripperRunsAlongTheTop)
{
    const coolbar::GripperGeometry g = coolbar::LayOut({2, 2, 228, 300}, false);
    EXPECT_EQ(g.client, (SideRect{2, 14, 228, 300}));
    EXPECT_EQ(g.closeButton, (SideRect{216, 0, 229, 13}));
    EXPECT_EQ(g.firstLine, (SideRect{3, 3, 213, 6}));
    EXPECT_EQ(g.secondLine, (SideRect{3, 6, 213, 9}));
    // The lines end 3 pixels before the button at the strip's right end.
    EXPECT_EQ(g.firstLine.right + 3, g.closeButton.left);
}

TEST(CoolBarGeometryTest, DockedTopOrBottomTheGripperRunsDownTheLeft)
{
    const coolbar::GripperGeometry g = coolbar::LayOut({2, 2, 600, 148}, true);
    EXPECT_EQ(g.client, (SideRect{14, 2, 600, 148}));
    EXPECT_EQ(g.closeButton, (SideRect{0, 2, 13, 15}));
    EXPECT_EQ(g.firstLine, (SideRect{3, 18, 6, 147}));
    EXPECT_EQ(g.secondLine, (SideRect{6, 18, 9, 147}));
    // The lines start 16 pixels below the top of the button at the strip's top.
    EXPECT_EQ(g.firstLine.top, g.closeButton.top + 16);
}

} // namespace
